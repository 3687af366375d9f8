#pragma once

#include "ui/parameters/ZTParameterView.h"

class ZTDocument;
class ZTEditViewTexture2D;
class ZTPass;

namespace v {
class GUIButton;
class GUIPopup;
class GUITextField;
} // namespace v

// The document's frame counter, with a reset.
class ZTParameterViewFrameNumber : public ZTParameterView {
public:
    explicit ZTParameterViewFrameNumber(ZTParameter* parameter);
    ~ZTParameterViewFrameNumber() override;

    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool OnResetClicked(void* sender, bool& pressed);
    bool OnValueCommitted(void* sender, v::VoidEventArg& arg);

    v::GUITextField* GetValueField() const { return mValueField; }
    v::GUIButton* GetResetButton() const { return mResetButton; }

private:
    v::GUITextField* mValueField = nullptr;
    v::GUIButton* mResetButton = nullptr;
};

// Base of the views that pick one of the document's passes: the pass popup follows the document's
// pass list and every pass's label. The document is held by a weak link.
class ZTParameterViewPassChoice : public ZTParameterView {
public:
    ~ZTParameterViewPassChoice() override;

    bool OnPassAdded(void* sender, ZTPass*& pass);
    bool OnPassRemoved(void* sender, ZTPass*& pass);
    bool OnPassLabelChanged(void* sender, v::VoidEventArg& arg);

    v::GUIPopup* GetPassPopup() const { return mPassPopup; }

protected:
    ZTParameterViewPassChoice(ZTParameter* parameter, ZTDocument* document);
    // Binds the document and its passes; called by the derived constructor once its rows exist.
    void BindDocument();
    // Item 0, then one item per pass, selecting the item of the chosen pass.
    void FillPassPopup(const std::string& first, const ZTPass* chosen);
    // The render pass of a pass item; null for item 0, for compute passes and outside the list.
    ZTPass* PassOfItem(int32_t index) const;
    virtual void RefreshLists() = 0;

    v::Link<ZTDocument> mDocument;
    v::GUIPopup* mPassPopup = nullptr;
};

// Project size or the render-target size of one render pass.
class ZTParameterViewFrameResolution : public ZTParameterViewPassChoice {
public:
    explicit ZTParameterViewFrameResolution(ZTParameter* parameter);
    ~ZTParameterViewFrameResolution() override;

    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool UpdateLists(void* sender, v::VoidEventArg& arg) override;
    bool OnPassChanged(void* sender, v::VoidEventArg& arg);

private:
    void RefreshLists() override;
};

// The pass whose colour or depth image is sampled, over the texture editor.
class ZTParameterViewPrevPass : public ZTParameterViewPassChoice {
public:
    explicit ZTParameterViewPrevPass(ZTParameter* parameter);
    ~ZTParameterViewPrevPass() override;

    bool UpdateLists(void* sender, v::VoidEventArg& arg) override;
    bool OnPopupChanged(void* sender, v::VoidEventArg& arg);

    v::GUIPopup* GetAttachmentPopup() const { return mAttachmentPopup; }
    ZTEditViewTexture2D* GetTextureEditor() const { return mTextureEditor; }

private:
    void RefreshLists() override;

    v::GUIPopup* mAttachmentPopup = nullptr;
    ZTEditViewTexture2D* mTextureEditor = nullptr;
};
