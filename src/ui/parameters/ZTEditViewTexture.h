#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIView.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <cstdint>
#include <string>

class ZTParameter;
class ZTParameterTexture2D;

namespace v {
class GUIButton;
class GUIPopup;
class GUITextField;
} // namespace v

// Editors of a texture parameter's sampling, image access and source. They hold the parameter by a
// weak link, follow its value-changed (new texture) and settings-changed events, and do nothing once
// it is gone. Main thread only.

// Wrap S / T and the minification / magnification filters.
class ZTEditViewTextureSampler : public v::GUIView {
public:
    explicit ZTEditViewTextureSampler(ZTParameter* parameter);
    ~ZTEditViewTextureSampler() override;

    bool UpdateValues(void* sender, v::VoidEventArg& arg);
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);

    v::GUIPopup* GetWrapSPopup() const { return mWrapS; }
    v::GUIPopup* GetWrapTPopup() const { return mWrapT; }
    v::GUIPopup* GetMinFilterPopup() const { return mMinFilter; }
    v::GUIPopup* GetMagFilterPopup() const { return mMagFilter; }

private:
    ZTParameterTexture2D* Texture() const;
    void Bind(bool bind);

    v::Link<ZTParameter> mParameter;
    v::GUIPopup* mWrapS = nullptr;
    v::GUIPopup* mWrapT = nullptr;
    v::GUIPopup* mMinFilter = nullptr;
    v::GUIPopup* mMagFilter = nullptr;
};

// The access mode of a texture bound as an image.
class ZTEditViewTextureImage : public v::GUIView {
public:
    explicit ZTEditViewTextureImage(ZTParameter* parameter);
    ~ZTEditViewTextureImage() override;

    bool UpdateValues(void* sender, v::VoidEventArg& arg);
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);

    v::GUIPopup* GetAccessPopup() const { return mAccess; }

private:
    ZTParameterTexture2D* Texture() const;
    void Bind(bool bind);

    v::Link<ZTParameter> mParameter;
    v::GUIPopup* mAccess = nullptr;
};

// Source file, resolution, preview and the choice between sampling and image use, with the matching
// sub-editor below. The editor never opens a file: it asks the application through file notifications
// that carry a weak link to the parameter under "parameter".
class ZTEditViewTexture2D : public v::GUIView {
public:
    explicit ZTEditViewTexture2D(ZTParameter* parameter);
    ~ZTEditViewTexture2D() override;

    bool UpdateValues(void* sender, v::VoidEventArg& arg);
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    bool OnBrowseClicked(void* sender, bool& pressed);
    void SetFileRowVisible(bool visible);

    v::GUITextField* GetFileField() const { return mFileField; }
    v::GUIButton* GetBrowseButton() const { return mBrowseButton; }
    // Say that the chosen picture cannot be read, and why; hidden while nothing is wrong.
    v::GUILabel* GetStatusLabel() const { return mReadError.mLabel; }
    v::GUITextArea* GetReasonArea() const { return mReadError.mReason; }
    v::GUIPopup* GetVariantPopup() const { return mVariant; }
    ZTEditViewTextureSampler* GetSamplerEditor() const { return mSamplerEditor; }
    ZTEditViewTextureImage* GetImageEditor() const { return mImageEditor; }

private:
    ZTParameterTexture2D* Texture() const;
    v::GUIView* FileRow() const;
    void Bind(bool bind);

    v::Link<ZTParameter> mParameter;
    v::GUITextField* mFileField = nullptr;
    v::GUIButton* mBrowseButton = nullptr;
    v::GUIStatusRows mReadError;
    v::GUIPopup* mVariant = nullptr;
    ZTEditViewTextureSampler* mSamplerEditor = nullptr;
    ZTEditViewTextureImage* mImageEditor = nullptr;
};
