/*
 * Builds three editors for one texture parameter: sampler settings, image access, and a main
 * editor for file, preview and variant that contains the other two. Each one copies the
 * parameter's state into its widgets in UpdateValues, which runs on the parameter's value and
 * settings events. Edits travel the other way through OnValueChanged, into the parameter's setters
 * or, for a file path, into a notification to the application. The constructors create the
 * widgets, bind to the parameter and then call UpdateValues once, in that order, because a refresh
 * writes to the widgets.
 */
#include "ui/parameters/ZTEditViewTexture.h"

#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "parameters/ZTParameterTexture.h"
#include "ui/parameters/ZTParameterView.h"

#include "v/app/application/v_App.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIImage.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <Poco/String.h>

#include <array>
#include <iterator>

namespace {

using SamplerHandler = v::EventHandler<ZTEditViewTextureSampler, v::VoidEventArg>;
using ImageHandler = v::EventHandler<ZTEditViewTextureImage, v::VoidEventArg>;
using TextureHandler = v::EventHandler<ZTEditViewTexture2D, v::VoidEventArg>;

constexpr int32_t kImageFileType = ZTFileType::IMAGE;

// The position in this array is the stored minFilter value, so the order must not change:
// LINEAR_NEAREST is 4. The first two names are also the titles that the filter popup offers.
const std::array<const char*, 6> kMinFilterNames = {"NEAREST",         "LINEAR",         "NEAREST_NEAREST",
                                                    "NEAREST_LINEAR", "LINEAR_NEAREST", "LINEAR_LINEAR"};

// Ignores case and returns the array position, so "linear" gives 1. A name that is not in the
// array gives 0, which is NEAREST.
int32_t MinFilterFromName(const std::string& name)
{
    const std::string upper = Poco::toUpper(name);
    for (size_t i = 0; i < kMinFilterNames.size(); ++i)
        if (upper == kMinFilterNames[i])
            return static_cast<int32_t>(i);
    return 0;
}

// The inverse of the wrap titles chosen in UpdateValues: CLAMP in any case is 1, and everything
// else counts as REPEAT, 0.
int32_t WrapFromName(const std::string& name)
{
    return Poco::toUpper(name) == "CLAMP" ? 1 : 0;
}

template <class View, class Handler>
void BindParameterEvents(ZTParameter* parameter, View* view, bool bind)
{
    // The weak link yields null once the parameter is gone, and then there are no events left to
    // connect or disconnect.
    if (!parameter)
        return;
    const Handler handler(view, &View::UpdateValues);
    // Adding and removing share one list of events, so a binding cannot lose its counterpart.
    // UpdateValues serves both events because it reads the whole state afresh.
    for (v::Event<v::VoidEventArg>* event : {&parameter->mValueChangedEvent, &parameter->mSettingsChangedEvent}) {
        if (bind)
            event->AddHandler(handler);
        else
            event->RemoveHandler(handler);
    }
}

} // namespace

// Sampler.

ZTEditViewTextureSampler::ZTEditViewTextureSampler(ZTParameter* parameter) : mParameter(parameter)
{
    v::SetupRowPanel(this);
    // These titles stay untranslated because UpdateValues selects them by their literal names and
    // OnValueChanged turns the names back into numbers.
    const auto wraps = v::AddPopupPairRow(this, ZTLocalize(ZTText::WRAP) + " S / T", {"REPEAT", "CLAMP"});
    mWrapS = wraps[0];
    mWrapT = wraps[1];
    const auto filters = v::AddPopupPairRow(this, ZTLocalize(ZTText::FILTER) + " - / +", {"NEAREST", "LINEAR"});
    mMinFilter = filters[0];
    mMagFilter = filters[1];
    for (v::GUIPopup* popup : {mWrapS, mWrapT, mMinFilter, mMagFilter})
        popup->mChangeEvent.AddHandler(SamplerHandler(this, &ZTEditViewTextureSampler::OnValueChanged));
    Bind(true);
    // UpdateValues takes its argument by non-const reference, so a temporary would not compile.
    // The call is needed because the events report later changes, not the state at construction.
    v::VoidEventArg arg;
    UpdateValues(this, arg);
}

ZTEditViewTextureSampler::~ZTEditViewTextureSampler()
{
    // The parameter can outlive this view, and a handler left on it would call a destroyed object.
    Bind(false);
}

// Null both when the parameter is gone and when it is not a 2D texture, so callers need a single
// test.
ZTParameterTexture2D* ZTEditViewTextureSampler::Texture() const
{
    return dynamic_cast<ZTParameterTexture2D*>(mParameter.Get());
}

void ZTEditViewTextureSampler::Bind(bool bind)
{
    BindParameterEvents<ZTEditViewTextureSampler, SamplerHandler>(mParameter.Get(), this, bind);
}

bool ZTEditViewTextureSampler::UpdateValues(void*, v::VoidEventArg&)
{
    const ZTParameterTexture2D* parameter = Texture();
    if (!parameter)
        return false;
    const v::SamplerState& state = parameter->GetSamplerState();
    mWrapS->SelectByTitle(state.wrapS == 1 ? "CLAMP" : "REPEAT");
    mWrapT->SelectByTitle(state.wrapT == 1 ? "CLAMP" : "REPEAT");
    // Keeps the array index in bounds: 5 shows LINEAR_LINEAR, while -1 or 6 falls back to NEAREST.
    const bool known = state.minFilter >= 0 && state.minFilter < static_cast<int32_t>(kMinFilterNames.size());
    mMinFilter->SelectByTitle(known ? kMinFilterNames[static_cast<size_t>(state.minFilter)] : "NEAREST");
    mMagFilter->SelectByTitle(state.magFilter == 1 ? "LINEAR" : "NEAREST");
    return false;
}

bool ZTEditViewTextureSampler::OnValueChanged(void* sender, v::VoidEventArg&)
{
    ZTParameterTexture2D* parameter = Texture();
    if (!parameter)
        return true;
    // Works on a copy of the whole state, so settings without a popup here keep their stored
    // values, and the result goes back in one call.
    v::SamplerState state = parameter->GetSamplerState();
    state.wrapS = WrapFromName(mWrapS->GetSelectedTitle());
    state.wrapT = WrapFromName(mWrapT->GetSelectedTitle());
    // The popup offers no mipmapped filter; a stored one stays unless this popup was changed.
    if (sender == mMinFilter)
        state.minFilter = MinFilterFromName(mMinFilter->GetSelectedTitle());
    state.magFilter = Poco::toUpper(mMagFilter->GetSelectedTitle()) == "LINEAR" ? 1 : 0;
    parameter->SetSamplerState(state);
    return true;
}

// Image access.

ZTEditViewTextureImage::ZTEditViewTextureImage(ZTParameter* parameter) : mParameter(parameter)
{
    v::SetupRowPanel(this);
    // The entry's position is stored directly as the access mode: 0 read, 1 write, 2 read and
    // write. The titles can therefore be translated, but the order must stay.
    mAccess = v::AddPopupRow(this, ZTLocalize(ZTText::ACCESS),
                             {ZTLocalize(ZTText::READ), ZTLocalize(ZTText::WRITE), ZTLocalize(ZTText::READ_WRITE)});
    mAccess->mChangeEvent.AddHandler(ImageHandler(this, &ZTEditViewTextureImage::OnValueChanged));
    Bind(true);
    v::VoidEventArg arg;
    UpdateValues(this, arg);
}

ZTEditViewTextureImage::~ZTEditViewTextureImage()
{
    Bind(false);
}

ZTParameterTexture2D* ZTEditViewTextureImage::Texture() const
{
    return dynamic_cast<ZTParameterTexture2D*>(mParameter.Get());
}

void ZTEditViewTextureImage::Bind(bool bind)
{
    BindParameterEvents<ZTEditViewTextureImage, ImageHandler>(mParameter.Get(), this, bind);
}

bool ZTEditViewTextureImage::UpdateValues(void*, v::VoidEventArg&)
{
    if (const ZTParameterTexture2D* parameter = Texture())
        mAccess->SetSelectedIndex(parameter->GetImageParams().accessMode);
    return false;
}

bool ZTEditViewTextureImage::OnValueChanged(void*, v::VoidEventArg&)
{
    ZTParameterTexture2D* parameter = Texture();
    if (!parameter)
        return true;
    // Copied and written back whole, so the other image parameters survive a change of access
    // mode.
    v::ImageParams params = parameter->GetImageParams();
    params.accessMode = mAccess->GetSelectedIndex();
    parameter->SetImageParams(params);
    return true;
}

// The whole texture editor.

ZTEditViewTexture2D::ZTEditViewTexture2D(ZTParameter* parameter) : mParameter(parameter)
{
    v::SetupRowPanel(this);

    auto* fileRow = new v::GUIView();
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    fileRow->SetLayout(layout);
    mFileField = new v::GUITextField();
    // The field takes the width left over, while the browse button keeps its fixed 24 units.
    mFileField->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    mFileField->SetAlignment(3, 2);
    mFileField->mChangeEvent.AddHandler(TextureHandler(this, &ZTEditViewTexture2D::OnValueChanged));
    fileRow->AddView(mFileField);
    mFileField->Release();
    mBrowseButton = new v::GUIButton();
    mBrowseButton->SetWidth(24.0f);
    mBrowseButton->mLabel->SetText("...");
    mBrowseButton->SetForegroundColorOff({1.0f, 1.0f, 1.0f, 1.0f});
    mBrowseButton->UpdateColors();
    mBrowseButton->mActionEvent.AddHandler(
        v::EventHandler<ZTEditViewTexture2D, bool>(this, &ZTEditViewTexture2D::OnBrowseClicked));
    fileRow->AddView(mBrowseButton);
    mBrowseButton->Release();
    // FileRow looks the row up by this caption, so both places must use the same text key.
    v::AddRow(this, ZTLocalize(ZTText::FILE), fileRow);

    // Six lines: the longest reasons (the budget's) fit a narrow panel whole.
    mReadError = v::AddStatusRows(this, ZTLocalize(ZTText::CANNOT_READ_PICTURE), " ", 96.0f);

    // No pointers to this row and the image row are kept; UpdateValues reaches both through their
    // captions.
    v::AddLabelPairRow(this, ZTLocalize(ZTText::RESOLUTION));
    v::AddImageRow(this, ZTLocalize(ZTText::IMAGE));
    // The order matches the variant number, which is stored from the selected index: 0 samples the
    // texture, 1 uses it as an image.
    mVariant = v::AddPopupRow(this, ZTLocalize(ZTText::VARIANT), {ZTLocalize(ZTText::SAMPLER), ZTLocalize(ZTText::IMAGE)});
    mVariant->mChangeEvent.AddHandler(TextureHandler(this, &ZTEditViewTexture2D::OnValueChanged));

    // Both sub-editors receive the parameter and bind to it themselves, so this view has no values
    // to pass on and just switches their visibility.
    mSamplerEditor = new ZTEditViewTextureSampler(parameter);
    AddView(mSamplerEditor);
    mSamplerEditor->Release();
    mImageEditor = new ZTEditViewTextureImage(parameter);
    AddView(mImageEditor);
    mImageEditor->Release();

    // By now both sub-editors must exist, since the refresh below shows one and hides the other.
    Bind(true);
    v::VoidEventArg arg;
    UpdateValues(this, arg);
}

ZTEditViewTexture2D::~ZTEditViewTexture2D()
{
    Bind(false);
    // A focused file field can commit on its blur after this view is gone.
    mFileField->mChangeEvent.RemoveHandler(TextureHandler(this, &ZTEditViewTexture2D::OnValueChanged));
}

ZTParameterTexture2D* ZTEditViewTexture2D::Texture() const
{
    return dynamic_cast<ZTParameterTexture2D*>(mParameter.Get());
}

v::GUIView* ZTEditViewTexture2D::FileRow() const
{
    return FindChild(ZTLocalize(ZTText::FILE));
}

void ZTEditViewTexture2D::Bind(bool bind)
{
    BindParameterEvents<ZTEditViewTexture2D, TextureHandler>(mParameter.Get(), this, bind);
}

// While the row is hidden, UpdateValues leaves the file field alone, so its text dates from the
// last refresh with the row visible.
void ZTEditViewTexture2D::SetFileRowVisible(bool visible)
{
    if (v::GUIView* row = FileRow())
        row->SetVisible(visible);
}

bool ZTEditViewTexture2D::UpdateValues(void*, v::VoidEventArg&)
{
    const ZTParameterTexture2D* parameter = Texture();
    if (!parameter)
        return false;
    v::Texture* texture = parameter->GetTexture();
    // A missing texture or one of another type gives null here, which leaves the path and the
    // resolution empty below.
    auto* texture2D = dynamic_cast<v::Texture2D*>(texture);
    const v::TextureResource* resource = texture2D ? texture2D->mResource.Get() : nullptr;
    // The id serves as the path for file-backed textures; for others the field is cleared.
    if (v::GUIView* row = FileRow(); row && row->IsVisible())
        mFileField->SetText(resource && resource->mFileBacked ? resource->mId : std::string());
    // A picture that cannot be read has no size and nothing to show.
    const std::string readError = resource && resource->mFileBacked ? resource->GetReadError() : std::string();
    v::ShowStatusRows(mReadError, ZTLocalizeText(readError));
    // Passing null takes the old preview away when the file cannot be read.
    v::SetRowTexture(this, ZTLocalize(ZTText::IMAGE), readError.empty() ? texture : nullptr);
    const std::string resolution = ZTLocalize(ZTText::RESOLUTION);
    if (texture2D && readError.empty())
        ZTSetRowLabelPair(this, resolution, std::to_string(texture2D->GetWidth()), std::to_string(texture2D->GetHeight()));
    else
        ZTSetRowLabelPair(this, resolution, "", "");
    const int32_t variant = parameter->GetVariant();
    mVariant->SetSelectedIndex(variant);
    // A variant other than 0 or 1 hides both sub-editors.
    mSamplerEditor->SetVisible(variant == 0);
    mImageEditor->SetVisible(variant == 1);
    return false;
}

bool ZTEditViewTexture2D::OnValueChanged(void* sender, v::VoidEventArg&)
{
    ZTParameterTexture2D* parameter = Texture();
    if (!parameter)
        return true;
    // Two widgets share this handler. The variant goes straight into the parameter, whereas a path
    // is merely requested from the application.
    if (sender == mVariant) {
        parameter->SetVariant(mVariant->GetSelectedIndex());
    } else if (sender == mFileField) {
        v::App* app = v::App::GetInstance();
        if (!app || !app->GetNotificationCenter())
            return true;
        // Straight to the application: a typed path loads without a dialog.
        auto* request = new ZTFileNotification(v::FileNotification::kOpen, mFileField->GetText(), kImageFileType);
        // Ties the request to the parameter that should receive the picture. It has to happen
        // before posting, since the receiver may act at once.
        SetFileRequestParameter(*request, parameter);
        // Nothing is written to the parameter here; the field keeps the typed text until a
        // parameter event refreshes it.
        app->GetNotificationCenter()->PostNotification(request);
    }
    return true;
}

bool ZTEditViewTexture2D::OnBrowseClicked(void*, bool& pressed)
{
    ZTParameterTexture2D* parameter = Texture();
    v::App* app = v::App::GetInstance();
    // The action event also arrives with the button pressed; the request goes out when the flag is
    // false, and only if both parameter and application exist.
    if (pressed || !parameter || !app)
        return true;
    auto* request = new ZTFileNotification(v::FileNotification::kOpen, "", kImageFileType);
    SetFileRequestParameter(*request, parameter);
    // Takes the route through the application object, not the direct one to the notification
    // center that lets a typed path skip the dialog.
    app->PostNotification(request);
    return true;
}
