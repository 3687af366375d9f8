#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ZTDocument;

namespace v {
class ConfigNotification;
class GUIButton;
class GUICheckbox;
class GUIColorChooser;
class GUIMenu;
class GUIPopup;
class GUITextField;
}

// The project's own settings: back end (application-wide), enabled flag, resolution with presets,
// output format, clear colour and the way to the comments. Main thread only.
class ZTDocumentPropertiesView : public v::GUIView {
public:
    ZTDocumentPropertiesView();
    ~ZTDocumentPropertiesView() override;

    void SetDocument(ZTDocument* document);
    // The renderer popup is left alone: it follows the configuration.
    void Refresh();
    void SelectCurrentRenderer();

    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    bool OnButton(void* sender, bool& pressed);
    bool OnEnabledChanged(void* sender, v::VoidEventArg& arg);
    bool OnSizeChanged(void* sender, v::VoidEventArg& arg);
    bool OnCommentsChanged(void* sender, v::VoidEventArg& arg);
    void OnConfigNotification(v::ConfigNotification* notification);

    ZTDocument* GetDocument() const { return mDocument.Get(); }

    // Item i of the renderer popup stands for key i.
    std::vector<std::string> mRendererKeys;
    v::GUIPopup* mRendererPopup = nullptr;
    v::GUIButton* mRendererInfoButton = nullptr;
    v::GUICheckbox* mEnabledBox = nullptr;
    v::GUITextField* mWidthField = nullptr;
    v::GUITextField* mHeightField = nullptr;
    v::GUIButton* mSizePresetButton = nullptr;
    // Held by the panel and shown as a pop-up, never a child.
    v::GUIMenu* mSizePresetMenu = nullptr;
    v::GUIPopup* mFormatPopup = nullptr;
    v::GUIColorChooser* mClearColorChooser = nullptr;
    v::GUIButton* mCommentsButton = nullptr;

private:
    void Unbind();

    v::Link<ZTDocument> mDocument;
};

// Display names of the back-end keys; a key without one shows as itself.
std::string ZTRendererDisplayName(const std::string& key);
// Menu item i of the size presets stands for pair i.
const std::vector<std::pair<uint32_t, uint32_t>>& ZTProjectSizePresets();
