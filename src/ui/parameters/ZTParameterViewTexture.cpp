/*
 * Builds the panels for texture parameters and runs the controls of a video. The plain texture
 * view only hosts a texture editor. The video view sends button, slider and field input to the
 * player, and takes its display back from there: the change event sets the buttons, the path and
 * the failure rows, and UpdateValue follows the position. The speed is kept in the view and
 * becomes a rate, whose sign is the direction, when it is given to the player. The two helpers
 * that build the transport row and insert a slider are open to other views.
 */
#include "ui/parameters/ZTParameterViewTexture.h"

#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "parameters/ZTParameterAVPlayer.h"
#include "ui/parameters/ZTEditViewTexture.h"

#include "v/app/application/v_App.h"
#include "v/core/text/v_NumberReader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"
#include "v/video/player/v_AVPlayer.h"

#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <initializer_list>

namespace {

using PlayerHandler = v::EventHandler<ZTParameterViewAVPlayer, v::VoidEventArg>;
using PlayerButtonHandler = v::EventHandler<ZTParameterViewAVPlayer, bool>;

constexpr int32_t kVideoFileType = ZTFileType::VIDEO;

std::string TwoDecimals(float value)
{
    return Poco::NumberFormatter::format(static_cast<double>(value), 2);
}

v::GUIButton* AddTransportButton(v::GUIView* row, int32_t icon, const std::string& caption)
{
    // An empty caption means the button shows the icon, otherwise the icon number is ignored. The
    // row keeps the button alive after Release, so the returned pointer owns nothing.
    auto* button = new v::GUIButton();
    // The selected look comes from the owner through SetSelected; OnPlayerChanged derives it from
    // the player's rate.
    button->mManualState = true;
    button->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::DEFAULT, 1.0f, 1.0f});
    if (caption.empty()) {
        button->mLabel->SetText("");
        auto* triangle = new v::GUIStandardIcon(icon);
        triangle->SetSize(5.0f, 5.0f);
        triangle->SetSizing({v::GUISizingMode::FIXED, v::GUISizingMode::FIXED, 1.0f, 1.0f});
        triangle->SetAlignment({v::GUIAlign::CENTER, v::GUIAlign::CENTER});
        button->AddView(triangle);
        triangle->Release();
    } else {
        button->mLabel->SetText(caption);
        button->mLabel->SetFontSize(11);
    }
    button->UpdateColors();
    row->AddView(button);
    button->Release();
    return button;
}

} // namespace

ZTTransportButtons ZTAddTransportRow(v::GUIView* panel, const std::string& title)
{
    auto* row = new v::GUIView();
    // The title doubles as the row's name, under which the panel can find it.
    row->mName = title;
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    row->SetLayout(layout);
    row->SetHeight(24.0f);
    auto* label = new v::GUILabel(title);
    label->mName = "label";
    label->SetWidth(90.0f);
    label->mForegroundColor = {1.0f, 1.0f, 1.0f, 0.65f};
    row->AddView(label);
    label->Release();
    ZTTransportButtons buttons;
    // Children are added in display order, left to right. The buttons stretch with equal weight
    // over what the label's 90 units leave.
    buttons.backward = AddTransportButton(row, v::GUIStandardIcon::TRIANGLE_LEFT, "");
    buttons.pause = AddTransportButton(row, 0, "||");
    buttons.forward = AddTransportButton(row, v::GUIStandardIcon::TRIANGLE_RIGHT, "");
    panel->AddView(row);
    row->Release();
    return buttons;
}

v::GUISlider* ZTInsertRowSlider(v::GUIView* row, bool ticks)
{
    auto* slider = new v::GUISlider();
    slider->mShowTicks = ticks;
    slider->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 2.0f, 1.0f});
    // Index 1 lies just after the caption at index 0. The row must therefore exist and already
    // hold its caption.
    row->InsertView(1, slider);
    slider->Release();
    return slider;
}

ZTParameterViewTexture2D::ZTParameterViewTexture2D(ZTParameter* parameter) : ZTParameterView(parameter)
{
    // The editor lives as a child of this view; the member is only a shortcut to it.
    mTextureEditor = new ZTEditViewTexture2D(parameter);
    AddView(mTextureEditor);
    mTextureEditor->Release();
}

ZTParameterViewTexture2D::~ZTParameterViewTexture2D() = default;

ZTParameterViewAVPlayer::ZTParameterViewAVPlayer(ZTParameter* parameter) : ZTParameterView(parameter)
{
    auto* fileRow = new v::GUIView();
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    fileRow->SetLayout(layout);
    mFileField = new v::GUITextField();
    mFileField->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    mFileField->SetAlignment(3, 2);
    // The fields and sliders share OnValueChanged, and the four buttons share OnButtonClicked;
    // both go by the sender.
    mFileField->mChangeEvent.AddHandler(PlayerHandler(this, &ZTParameterViewAVPlayer::OnValueChanged));
    fileRow->AddView(mFileField);
    mFileField->Release();
    mBrowseButton = new v::GUIButton();
    mBrowseButton->SetWidth(24.0f);
    mBrowseButton->mLabel->SetText("...");
    mBrowseButton->SetForegroundColorOff({1.0f, 1.0f, 1.0f, 1.0f});
    mBrowseButton->UpdateColors();
    mBrowseButton->mActionEvent.AddHandler(PlayerButtonHandler(this, &ZTParameterViewAVPlayer::OnButtonClicked));
    fileRow->AddView(mBrowseButton);
    mBrowseButton->Release();
    v::AddRow(this, ZTLocalize(ZTText::FILE), fileRow);

    // Must exist before the first OnPlayerChanged below, which fills it through ShowPlayable.
    mFailure = v::AddStatusRows(this, ZTLocalize(ZTText::CANNOT_PLAY_FILE), " ", 96.0f);

    const ZTTransportButtons transport = ZTAddTransportRow(this, ZTLocalize(ZTText::CONTROL));
    mReverseButton = transport.backward;
    mPauseButton = transport.pause;
    mPlayButton = transport.forward;
    for (v::GUIButton* button : {mReverseButton, mPauseButton, mPlayButton})
        button->mActionEvent.AddHandler(PlayerButtonHandler(this, &ZTParameterViewAVPlayer::OnButtonClicked));

    mSpeedField = v::AddTextFieldRow(this, ZTLocalize(ZTText::SPEED));
    // FindChild looks for the caption given to the row one line earlier, so both must use the same
    // text.
    mSpeedSlider = ZTInsertRowSlider(FindChild(ZTLocalize(ZTText::SPEED)), true);
    // The slider's 0 to 1 stands for speeds 0 to 2, so the middle matches the initial speed of 1.
    mSpeedSlider->SetValue(0.5f);
    mSpeedField->SetText(TwoDecimals(mSpeed));
    mPositionField = v::AddTextFieldRow(this, ZTLocalize(ZTText::POSITION));
    mPositionSlider = ZTInsertRowSlider(FindChild(ZTLocalize(ZTText::POSITION)), true);
    mPositionField->SetText(TwoDecimals(0.0f));
    for (v::GUITextField* field : {mSpeedField, mPositionField})
        field->mChangeEvent.AddHandler(PlayerHandler(this, &ZTParameterViewAVPlayer::OnValueChanged));
    for (v::GUISlider* slider : {mSpeedSlider, mPositionSlider})
        slider->mChangeEvent.AddHandler(PlayerHandler(this, &ZTParameterViewAVPlayer::OnValueChanged));

    mTextureEditor = new ZTEditViewTexture2D(parameter);
    // This view has a file row of its own, so the editor's is hidden.
    mTextureEditor->SetFileRowVisible(false);
    AddView(mTextureEditor);
    mTextureEditor->Release();

    v::VoidEventArg arg;
    // The change event tells only of later changes, so the present state is fetched by hand. This
    // needs all controls above to exist, because ShowPlayable uses them without a test.
    ZTParameterViewAVPlayer::UpdateValue(this, arg);
    OnPlayerChanged(this, arg);
    BindPlayer(true);
}

ZTParameterViewAVPlayer::~ZTParameterViewAVPlayer()
{
    // The player can outlive the view, so its event must drop the handler first. With the
    // parameter already gone there is nothing to unbind and the call returns.
    BindPlayer(false);
    // Focused fields can commit on their blur after the view is gone.
    for (v::GUITextField* field : {mFileField, mSpeedField, mPositionField})
        field->mChangeEvent.RemoveHandler(PlayerHandler(this, &ZTParameterViewAVPlayer::OnValueChanged));
}

void ZTParameterViewAVPlayer::BindPlayer(bool bind)
{
    auto* video = dynamic_cast<ZTParameterAVPlayer*>(mParameter.Get());
    if (!video)
        return;
    const PlayerHandler handler(this, &ZTParameterViewAVPlayer::OnPlayerChanged);
    // The handler hangs on the object from GetPlayer(), whereas Player() asks for the impl anew
    // each time, so no impl pointer is kept between calls. GetPlayer() is used untested and must
    // not be null here.
    if (bind)
        video->GetPlayer()->mEvent.AddHandler(handler);
    else
        video->GetPlayer()->mEvent.RemoveHandler(handler);
}

namespace {

v::AVPlayerImpl* Player(ZTParameter* parameter)
{
    auto* video = dynamic_cast<ZTParameterAVPlayer*>(parameter);
    // Null when the parameter is gone, is not a video or has no impl; the callers then leave the
    // controls alone.
    return video ? video->GetPlayer()->GetImpl() : nullptr;
}

float Sign(float value)
{
    // Gives the direction of a rate: -1 backwards, 1 forwards, 0 stopped.
    return value < 0.0f ? -1.0f : (value > 0.0f ? 1.0f : 0.0f);
}

} // namespace

bool ZTParameterViewAVPlayer::UpdateValue(void*, v::VoidEventArg&)
{
    v::AVPlayerImpl* player = Player(mParameter.Get());
    if (!player)
        return false;
    const float position = player->GetPosition();
    // While the user holds the slider it is left alone, or playback would pull it away from the
    // pointer. The text keeps following.
    if (!mPositionSlider->mPressed)
        mPositionSlider->SetValue(position);
    mPositionField->SetText(TwoDecimals(position));
    return false;
}

bool ZTParameterViewAVPlayer::OnPlayerChanged(void*, v::VoidEventArg&)
{
    v::AVPlayerImpl* player = Player(mParameter.Get());
    if (!player)
        return false;
    const float rate = player->GetRate();
    // The buttons follow the player's rate and not the clicks, so a rate set elsewhere shows too.
    // A rate of -1 selects the reverse button alone.
    mReverseButton->SetSelected(rate < 0.0f);
    mPlayButton->SetSelected(rate > 0.0f);
    mPauseButton->SetSelected(rate == 0.0f);
    // The path is written only while the file row is shown.
    if (v::GUIView* row = FindChild(ZTLocalize(ZTText::FILE)); row && row->IsVisible())
        mFileField->SetText(player->GetPath());
    ShowPlayable(player);
    return false;
}

void ZTParameterViewAVPlayer::ShowPlayable(v::AVPlayerImpl* player)
{
    // An empty text stands for no failure.
    v::ShowStatusRows(mFailure, player->IsFailed() ? ZTLocalizeText(player->GetFailReason()) : std::string());
    // Without a path the controls are disabled too, but no failure is reported.
    const bool playable = !player->GetPath().empty() && !player->IsFailed();
    // The element type is spelled out because buttons, sliders and fields have different pointer
    // types and none could be deduced. SetEnabled is called only where the state changes.
    for (v::GUIView* control : std::initializer_list<v::GUIView*>{mReverseButton, mPauseButton, mPlayButton,
                                                                   mSpeedSlider, mSpeedField, mPositionSlider,
                                                                   mPositionField})
        if (control->IsEnabled() != playable)
            control->SetEnabled(playable);
}

bool ZTParameterViewAVPlayer::OnButtonClicked(void* sender, bool& pressed)
{
    // The event comes with true for the press and false for the release; the action happens on
    // release.
    if (pressed)
        return true;
    ZTParameter* parameter = mParameter.Get();
    v::AVPlayerImpl* player = Player(parameter);
    if (!player)
        return true;
    if (sender == mBrowseButton) {
        if (v::App* app = v::App::GetInstance()) {
            // The chosen file does not come back through this method. The request carries the
            // parameter it is meant for.
            auto* request = new ZTFileNotification(v::FileNotification::kOpen, "", kVideoFileType);
            SetFileRequestParameter(*request, parameter);
            app->PostNotification(request);
        }
    } else if (sender == mPauseButton) {
        // The first click stops the video and keeps its position; a click while it is stopped goes
        // back to the start.
        if (player->GetRate() != 0.0f)
            player->SetRate(0.0f);
        else
            player->SetPosition(0.0f);
    } else if (sender == mReverseButton) {
        // A negative rate plays backwards at the same speed.
        player->SetRate(-mSpeed);
    } else if (sender == mPlayButton) {
        player->SetRate(mSpeed);
    }
    return true;
}

bool ZTParameterViewAVPlayer::OnValueChanged(void* sender, v::VoidEventArg&)
{
    auto* video = dynamic_cast<ZTParameterAVPlayer*>(mParameter.Get());
    // A null video gives a null player, so past the next test video can be used without another
    // one.
    v::AVPlayerImpl* player = Player(video);
    if (!player)
        return true;
    if (sender == mPositionSlider) {
        player->SetPosition(mPositionSlider->mValue);
        // Once released, the slider takes the position the player reports, which need not be the
        // one asked for.
        if (!mPositionSlider->mPressed)
            mPositionSlider->SetValue(player->GetPosition());
    } else if (sender == mSpeedSlider) {
        // 0.75 on the slider is a speed of 1.5.
        mSpeed = mSpeedSlider->mValue * 2.0f;
        mSpeedSlider->SetValue(mSpeed / 2.0f);
        mSpeedField->SetText(TwoDecimals(mSpeed));
        // During a drag only the number follows; the player gets its new rate on release.
        if (mSpeedSlider->mPressed)
            return true;
        // The direction is kept: at a rate of -1, a speed of 0.5 sets -0.5. A stopped video is not
        // started.
        const float rate = player->GetRate();
        if (rate != 0.0f)
            player->SetRate(mSpeed * Sign(rate));
    } else if (sender == mSpeedField) {
        float typed = 0.0f;
        if (v::ReadTypedNumber(mSpeedField->GetText(), typed)) {
            // A typed 5 becomes 2 and a typed -1 becomes 0, so the sign typed here does not choose
            // the direction.
            mSpeed = std::clamp(typed, 0.0f, 2.0f);
            mSpeedSlider->SetValue(mSpeed / 2.0f);
        }
        // Written in either case: it shows the limited speed, or replaces unreadable text with the
        // speed still in force.
        mSpeedField->SetText(TwoDecimals(mSpeed));
        player->SetRate(mSpeed * Sign(player->GetRate()));
    } else if (sender == mPositionField) {
        float typed = 0.0f;
        if (v::ReadTypedNumber(mPositionField->GetText(), typed))
            player->SetPosition(typed);
        // Shows where the player really is, also when the text could not be read.
        mPositionField->SetText(TwoDecimals(player->GetPosition()));
    } else if (sender == mFileField) {
        // The path goes to the parameter and not to the player, unlike the other inputs here.
        video->SetPath(mFileField->GetText());
    }
    return true;
}
