#pragma once

#include "ui/ZTRootPanels.h"

#include "v/core/events/v_Link.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace v {
class GUIButton;
class GUIMenu;
class GUIPanelList;
} // namespace v
class ZTAudioPlayerView;
class ZTDocumentPropertiesView;
class ZTParameter;
class ZTParameterPanel;
class ZTPassPropertiesView;
class ZTPass;
class ZTPassesView;
class ZTPreviewView;
class ZTRecorderView;
class ZTRenderPassRenderStateView;
class ZTRenderPassRenderTargetView;
class ZTRenderPassTransformView;
class ZTShaderStage;
class ZTShaderStagePropertiesView;
class ZTShaderStagesView;

// The main window's control panel: "Project", "Pass" and "Shader Stage" tabs of collapsible panels
// with live previews, property pages and one parameter list per scope, and the menus that add
// parameters and passes. It follows the bound document's selected pass and stage by itself.
class ZTKontrolPanelView : public ZTKontrolPanel {
public:
    static constexpr size_t TAB_PROJECT = 0;
    static constexpr size_t TAB_PASS = 1;
    static constexpr size_t TAB_STAGE = 2;
    // Room for the row labels, the renderer choice and the three tab titles.
    static constexpr float kMinimumWidth = 300.0f;

    ZTKontrolPanelView();
    ~ZTKontrolPanelView() override;

    // Null unbinds; the document already bound changes nothing.
    void SetDocument(ZTDocument* document) override;
    void SavePreviewHeights() override;
    // kMinimumWidth, or more where the three tabs would cut the longest title (Japanese).
    float GetMinimumWidth() const override;

    bool OnPanelToggled(void* sender, v::VoidEventArg& arg);
    bool OnParameterRemoveRequest(void* sender, unsigned long& index);
    bool OnHeaderButton(void* sender, bool& value);
    bool OnParameterMenu(void* sender, v::VoidEventArg& arg);
    bool OnPassMenu(void* sender, v::VoidEventArg& arg);
    bool OnPassAdded(void* sender, ZTPass*& pass);
    bool OnPassRemoved(void* sender, ZTPass*& pass);
    bool OnParametersChanged(void* sender, v::VoidEventArg& arg);
    bool OnPassSelected(void* sender, v::VoidEventArg& arg);
    bool OnShaderStageSelected(void* sender, v::VoidEventArg& arg);
    bool OnPassLabelChanged(void* sender, v::VoidEventArg& arg);
    // A page picked by the user is kept with the document.
    bool OnPageSelected(void* sender, v::VoidEventArg& arg);

    // The word a parameter type code is stored and offered under.
    static std::string TypeToString(uint32_t type);
    // The title of a panel with a count after it.
    static std::string CountTitle(const std::string& title, size_t count);
    // Registers the maker of the root view's control panel.
    static void Install();

    ZTDocument* GetDocument() const { return mDocument.Get(); }
    ZTPass* GetPass() const { return mPass.Get(); }
    ZTShaderStage* GetStage() const { return mStage.Get(); }

    v::GUIPanelList* mLists[3] = {};
    ZTPreviewView* mMasterPreview = nullptr;
    ZTPreviewView* mPassPreview = nullptr;
    ZTRecorderView* mRecorderView = nullptr;
    ZTDocumentPropertiesView* mDocumentProperties = nullptr;
    ZTAudioPlayerView* mAudioPlayer = nullptr;
    ZTPassesView* mPasses = nullptr;
    ZTRenderPassRenderStateView* mRenderState = nullptr;
    ZTRenderPassTransformView* mTransform = nullptr;
    ZTRenderPassRenderTargetView* mRenderTarget = nullptr;
    ZTPassPropertiesView* mPassProperties = nullptr;
    ZTShaderStagesView* mShaderStages = nullptr;
    ZTShaderStagePropertiesView* mStageProperties = nullptr;
    // Parameter lists by scope: document, pass, stage.
    ZTParameterPanel* mParameterPanels[3] = {};

    v::GUIMenu* GetAddParameterMenu() const { return mAddMenu.get(); }
    v::GUIMenu* GetFrameMenu() const { return mFrameMenu.get(); }
    v::GUIMenu* GetTransformMenu() const { return mTransformMenu.get(); }
    v::GUIMenu* GetSubmenu(const std::string& name) const;

private:
    struct MenuRelease {
        void operator()(v::GUIMenu* menu) const;
    };
    using MenuOwner = std::unique_ptr<v::GUIMenu, MenuRelease>;

    v::GUIView* AddPreviewPane(ZTPreviewView* preview, const std::string& key);
    void AddHeaderButtons(v::GUIPanelList* list, size_t panel, const std::string& scope);
    v::GUIButton* MakeAddButton(float size, const std::string& name);
    MenuOwner MakeParameterMenu(const std::vector<std::pair<std::string, uint32_t>>& items);
    void RetitleParameters(size_t scope, size_t count);
    void SetParameters(size_t scope, const std::vector<ZTParameter*>& parameters);
    void SetPagesDocument(ZTDocument* document);
    void RetitlePassPreview();

    v::Link<ZTDocument> mDocument;
    v::Link<ZTPass> mPass;
    v::Link<ZTShaderStage> mStage;
    MenuOwner mAddMenu;
    MenuOwner mBuiltinMenu;
    MenuOwner mConstantMenu;
    MenuOwner mFrameMenu;
    MenuOwner mTransformMenu;
    MenuOwner mAudioMenu;
    MenuOwner mInputMenu;
    MenuOwner mIntegerMenu;
    MenuOwner mFloatMenu;
};
