/*
 * Implements a colour editor and the swatch that opens it as a pop-up. In the editor mColor is the
 * one source of truth: a slider, a text field or a pick in the colour field changes it,
 * UpdateControls copies it back into the controls, and FireChanged tells the listeners. The swatch
 * listens to its editor, copies a differing colour into its own background and sends its own
 * event. Both classes remove their handlers on destruction, since the objects they listen to can
 * outlive them.
 */
#include "v/gui/widgets/v_GUIColorChooser.h"

#include "v/core/text/v_NumberReader.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace v {

namespace {

using namespace GUISizingMode;

using DialogHandler = EventHandler<GUIColorChooserDialog, VoidEventArg>;
using SwatchHandler = EventHandler<GUIColorChooser, VoidEventArg>;

constexpr float kRoundedRadius = 3.0f;

// Returns a reference into the given colour, so callers can assign through it. The index must be 0
// to 3, in the order red, green, blue, alpha that the slider and number field arrays share.
float& Channel(ColorRGBA& color, size_t index)
{
    float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
    return *channels[index];
}

std::string ChannelText(float channel)
{
    // Clamped before scaling, so the text stays within 0 to 255; 0.5 gives 127.5, which roundf
    // takes to 128.
    return std::to_string(static_cast<int32_t>(std::roundf(255.0f * std::clamp(channel, 0.0f, 1.0f))));
}

float Clamp01(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; // NaN fails the first test and becomes 0
}

// Builds a row with a narrow caption at the left. The caller owns the returned reference and must
// release it after adding the row to a parent.
GUIView* MakeRow(const char* caption)
{
    auto* row = new GUIView();
    row->SetHeight(20.0f);
    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultSizing({DEFAULT, STRETCH, 1.0f, 1.0f});
    layout->SetSpacing({3.0f, 0.0f});
    row->SetLayout(layout);
    auto* label = new GUILabel();
    label->SetText(caption);
    label->mBackgroundColor = kColorTransparent;
    label->SetWidth(15.0f);
    row->AddView(label);
    label->Release();
    return row;
}

// For a view fresh from new: the parent takes its own reference, then the creator's is dropped,
// leaving the child list as the holder.
void AddAndRelease(GUIView* parent, GUIView* child)
{
    parent->AddView(child);
    child->Release();
}

GUI* CurrentRoot()
{
    Display* display = Display::GetCurrentDisplay();
    return display ? GUI::Get(display) : nullptr;
}

} // namespace

GUIColorChooserDialog::GUIColorChooserDialog()
{
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_FOCUS_GROUP, true);
    mBackgroundColor = {0.3f, 0.3f, 0.3f, 1.0f};
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing({STRETCH, DEFAULT, 1.0f, 1.0f});
    layout->SetPadding({5.0f, 5.0f, 5.0f, 5.0f});
    layout->SetSpacing({0.0f, 5.0f});
    SetLayout(layout);

    mColorField = new GUIView();
    mColorField->mBackgroundColor = kColorTransparent;
    // Stretches in both directions, so the field takes the height that the fixed rows below leave
    // over.
    mColorField->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    AddAndRelease(this, mColorField);

    const char* captions[4] = {"R", "G", "B", "A"};
    for (size_t i = 0; i < 4; ++i) {
        GUIView* row = MakeRow(captions[i]);
        if (i == 3) {
            // SetAlphaEditable finds the row by this name, so the two strings must stay the same.
            row->mName = "editAlpha";
            row->SetVisible(mAlphaEditable);
        }
        mSliders[i] = new GUISlider();
        mSliders[i]->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
        if (i == 3)
            mSliders[i]->SetValue(1.0f);
        // The four sliders share one handler, which tells them apart by the sender; the text
        // fields below do the same with OnTextCommitted.
        mSliders[i]->mChangeEvent.AddHandler(DialogHandler(this, &GUIColorChooserDialog::OnSliderChanged));
        AddAndRelease(row, mSliders[i]);

        mNumberFields[i] = new GUITextField();
        mNumberFields[i]->SetWidth(35.0f);
        mNumberFields[i]->SetAlignment(GUIAlign::END, GUIAlign::CENTER);
        mNumberFields[i]->mSelectAllOnFocus = true;
        mNumberFields[i]->SetText("255");
        mNumberFields[i]->mChangeEvent.AddHandler(DialogHandler(this, &GUIColorChooserDialog::OnTextCommitted));
        AddAndRelease(row, mNumberFields[i]);
        AddAndRelease(this, row);
    }

    GUIView* hexRow = MakeRow("#");
    hexRow->mName = "editHex";
    hexRow->SetVisible(mHexEditable);
    mHexField = new GUITextField();
    mHexField->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    mHexField->SetHeight(20.0f);
    mHexField->SetAlignment(GUIAlign::START, GUIAlign::CENTER);
    mHexField->mSelectAllOnFocus = true;
    mHexField->SetText(ColorToHexString(mColor));
    mHexField->mChangeEvent.AddHandler(DialogHandler(this, &GUIColorChooserDialog::OnTextCommitted));
    AddAndRelease(hexRow, mHexField);
    // Ends the hex field where the sliders end.
    auto* spacer = new GUIView();
    spacer->mBackgroundColor = kColorTransparent;
    spacer->SetWidth(35.0f);
    AddAndRelease(hexRow, spacer);
    AddAndRelease(this, hexRow);
}

GUIColorChooserDialog::~GUIColorChooserDialog()
{
    // The parts may outlive the editor when someone else holds them: they must not call back.
    for (size_t i = 0; i < 4; ++i) {
        // Handlers are matched by object and method, so an equal one built here removes the one
        // added in the constructor. The child pointers are still usable because the base
        // destructor has not run yet.
        mSliders[i]->mChangeEvent.RemoveHandler(DialogHandler(this, &GUIColorChooserDialog::OnSliderChanged));
        mNumberFields[i]->mChangeEvent.RemoveHandler(DialogHandler(this, &GUIColorChooserDialog::OnTextCommitted));
    }
    mHexField->mChangeEvent.RemoveHandler(DialogHandler(this, &GUIColorChooserDialog::OnTextCommitted));
}

void GUIColorChooserDialog::SetColor(const ColorRGBA& color)
{
    mColor = color;
    UpdateControls();
}

void GUIColorChooserDialog::SetAlphaEditable(bool editable)
{
    if (editable == mAlphaEditable)
        return;
    // Only the row is shown or hidden: mColor keeps its alpha, and the hex text keeps its length
    // until UpdateControls runs again.
    mAlphaEditable = editable;
    if (GUIView* row = FindChild("editAlpha"))
        row->SetVisible(editable);
}

void GUIColorChooserDialog::SetHexEditable(bool editable)
{
    if (editable == mHexEditable)
        return;
    mHexEditable = editable;
    if (GUIView* row = FindChild("editHex"))
        row->SetVisible(editable);
}

void GUIColorChooserDialog::UpdateControls()
{
    for (size_t i = 0; i < 4; ++i) {
        const float channel = Channel(mColor, i);
        mSliders[i]->SetValue(channel);
        mNumberFields[i]->SetText(ChannelText(channel));
    }
    const std::string hex = ColorToHexString(mColor);
    // With alpha hidden the last two digits are cut off, so the text shows just red, green and
    // blue.
    mHexField->SetText(mAlphaEditable ? hex : hex.substr(0, 6));
}

bool GUIColorChooserDialog::OnSliderChanged(void* sender, VoidEventArg&)
{
    for (size_t i = 0; i < 4; ++i)
        if (sender == mSliders[i])
            Channel(mColor, i) = mSliders[i]->mValue;
    // The controls are refreshed before the event, so a handler finds the slider, number and hex
    // text in agreement.
    UpdateControls();
    FireChanged();
    return true;
}

bool GUIColorChooserDialog::OnTextCommitted(void* sender, VoidEventArg&)
{
    if (sender == mHexField) {
        // A typo must not wipe the colour: unreadable text gets the previous text back, nothing fires.
        ColorRGBA color = mColor;
        if (!TryColorFromHexString(mHexField->GetText(), color)) {
            UpdateControls();
            return true;
        }
        // The alpha cannot be edited here, so a committed hex colour is made opaque whatever the
        // text says.
        if (!mAlphaEditable)
            color.a = 1.0f;
        mColor = color;
        UpdateControls();
        FireChanged();
        return true;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (sender != mNumberFields[i])
            continue;
        int64_t value = 0;
        // Unreadable or negative input puts back the text of the current channel and fires
        // nothing.
        if (!ReadTypedNumber(mNumberFields[i]->GetText(), value) || value < 0) {
            mNumberFields[i]->SetText(ChannelText(Channel(mColor, i)));
            return true;
        }
        // Larger numbers are capped while still 64 bits wide: 300 becomes 255 and so 1.0, and 128
        // becomes about 0.502, which shows as 128 again.
        Channel(mColor, i) = static_cast<float>(std::min<int64_t>(value, 255)) / 255.0f;
        UpdateControls();
        FireChanged();
    }
    return true;
}

// Converts the position into hue, left to right, and lightness, top to bottom, at full saturation.
// The point must be in the same space as the field's frame, which ToLocal provides. Alpha is left
// as it is.
void GUIColorChooserDialog::PickColorAt(float x, float y)
{
    const Rectangle<float>& field = mColorField->GetFrame();
    // An empty field picks its top-left corner rather than dividing by zero.
    const float u = field.width > 0.0f ? Clamp01((x - field.x) / field.width) : 0.0f;
    const float v = field.height > 0.0f ? Clamp01((y - field.y) / field.height) : 0.0f;
    // Hue is counted in sixths of the colour circle. The right edge gives 18 divided by pi, about
    // 5.73, so the field stops short of coming round to red again.
    const float s = u * 3.0f / std::numbers::pi_v<float> * 6.0f;
    const float lightness = 1.0f - v;
    // The colour strength is 1 at half lightness and 0 at both ends, which makes the top edge
    // white and the bottom edge black.
    const float chroma = 1.0f - std::fabs(2.0f * lightness - 1.0f);
    const float offsets[3] = {0.0f, 4.0f, 2.0f};
    for (size_t i = 0; i < 3; ++i) {
        const float h = s + offsets[i];
        // Wraps the shifted hue into 0 to 6 and centres it on zero. At the left edge red gets -3,
        // green 1 and blue -1, so k is 1, 0 and 0; at half height that yields pure red.
        const float t = (h - 6.0f * std::floor(h / 6.0f)) - 3.0f;
        const float k = std::clamp(std::fabs(t) - 1.0f, 0.0f, 1.0f);
        Channel(mColor, i) = (k - 0.5f) * chroma + lightness;
    }
    // Kept as fractions rather than a point, so DrawContent can place the marker in a field of
    // whatever size.
    mPickPosition = {u, v};
    UpdateControls();
    FireChanged();
}

glm::vec2 GUIColorChooserDialog::ToLocal(float x, float y) const
{
    const glm::vec2 p = ConvertFromWindow({x, y});
    // ConvertFromWindow gives a point in the space of the editor's own frame; taking off the
    // origin gives the space in which the children's frames are laid out.
    return {p.x - GetX(), p.y - GetY()};
}

bool GUIColorChooserDialog::InColorField(const glm::vec2& p) const
{
    const Rectangle<float>& f = mColorField->GetFrame();
    return p.x >= f.x && p.x <= f.x + f.width && p.y >= f.y && p.y <= f.y + f.height;
}

void GUIColorChooserDialog::OnPointerDown(int32_t, float x, float y, int32_t)
{
    const glm::vec2 p = ToLocal(x, y);
    // A second press during a drag is ignored, which also keeps the cursor pushes and pops paired.
    if (mDragging || !InColorField(p))
        return;
    PickColorAt(p.x, p.y);
    mDragging = true;
    // The pointer is hidden while it picks, so it does not cover the colour under it.
    if (Display* display = Display::GetCurrentDisplay())
        display->PushCursor(0);
}

void GUIColorChooserDialog::OnPointerDrag(int32_t, float x, float y, int32_t)
{
    if (!mDragging)
        return;
    const glm::vec2 p = ToLocal(x, y);
    // No inside test here: a point beyond the field is clamped to its edge, so the drag goes on
    // outside it.
    PickColorAt(p.x, p.y);
}

void GUIColorChooserDialog::OnPointerUp(int32_t, float x, float y, int32_t)
{
    if (!mDragging)
        return;
    const glm::vec2 p = ToLocal(x, y);
    PickColorAt(p.x, p.y);
    EndDrag();
}

void GUIColorChooserDialog::OnPointerCancel(int32_t, float, float, int32_t)
{
    // Unlike a release, a cancel picks nothing: the last colour stays and no change is fired.
    if (mDragging)
        EndDrag();
}

void GUIColorChooserDialog::EndDrag()
{
    mDragging = false;
    if (Display* display = Display::GetCurrentDisplay())
        display->PopCursor();
}

void GUIColorChooserDialog::OnDetached()
{
    // The parent's reference may have been the last one, and a handler may drop others, so the
    // editor holds itself until Notify returns.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    mClosedEvent.Notify(this, VoidEventArg());
}

void GUIColorChooserDialog::FireChanged()
{
    // A handler may drop the last reference (a panel rebuilt from its own change): the call finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    mChangedEvent.Notify(this, VoidEventArg());
}

void GUIColorChooserDialog::DrawContent(Graphics2D& g)
{
    // The shadow uses the editor's own frame and so comes before the translation; the field's
    // frame is relative to the editor and needs it.
    g.DrawShadow(GetFrame(), 2.0f);
    g.PushTranslation();
    g.Translate({GetX(), GetY()});
    const Rectangle<float>& field = mColorField->GetFrame();
    g.DrawColorSpace(field);
    if (mDragging) {
        const float scale = GetScale();
        const Point2f centre{field.x + mPickPosition.x * field.width, field.y + mPickPosition.y * field.height};
        // The black disc under the smaller coloured one leaves a ring two units wide at scale 1.
        // The inner colour is drawn opaque, so the marker stays visible at low alpha.
        g.FillCircle(centre, kColorBlack, 0, 0, 6.0f * scale);
        g.FillCircle(centre, {mColor.r, mColor.g, mColor.b, 1.0f}, 0, 0, 4.0f * scale);
    }
    g.PopTranslation();
}

GUIColorChooser::GUIColorChooser()
{
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    mBackgroundColor = {1.0f, 0.0f, 0.0f, 1.0f};
    // The editor is created with the swatch, not on the first press, so SetColor and the handlers
    // can rely on mDialog.
    mDialog.reset(new GUIColorChooserDialog());
    mDialog->SetColor(mBackgroundColor);
    mDialog->SetSize(180.0f, 225.0f);
    mDialog->mChangedEvent.AddHandler(SwatchHandler(this, &GUIColorChooser::OnDialogChanged));
    mDialog->mClosedEvent.AddHandler(SwatchHandler(this, &GUIColorChooser::OnDialogClosed));
}

GUIColorChooser::~GUIColorChooser()
{
    // The open pop-up keeps the editor alive after the swatch: it must not call back.
    mDialog->mChangedEvent.RemoveHandler(SwatchHandler(this, &GUIColorChooser::OnDialogChanged));
    mDialog->mClosedEvent.RemoveHandler(SwatchHandler(this, &GUIColorChooser::OnDialogClosed));
}

void GUIColorChooser::SetColor(const ColorRGBA& color)
{
    mBackgroundColor = color;
    // Both copies are set together, so the next TakeDialogColor finds no difference and fires no
    // change.
    mDialog->SetColor(color);
}

bool GUIColorChooser::TakeDialogColor()
{
    // Filters out repeats: when the pop-up closes after its last edit was already taken over, no
    // second change is fired.
    if (mDialog->mColor == mBackgroundColor)
        return false;
    // Stored before the event, so a handler calling GetColor gets the new colour.
    mBackgroundColor = mDialog->mColor;
    mChangedEvent.Notify(this, VoidEventArg());
    return true;
}

bool GUIColorChooser::OnDialogChanged(void*, VoidEventArg&)
{
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    TakeDialogColor();
    return true;
}

bool GUIColorChooser::OnDialogClosed(void*, VoidEventArg&)
{
    // The change handler may let go of the swatch, yet the closed event still has to be sent from
    // it afterwards.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    TakeDialogColor();
    // Sent after a possible change event and whether or not the colour differed, so a listener has
    // the final colour by then.
    mClosedEvent.Notify(this, VoidEventArg());
    return true;
}

void GUIColorChooser::OnPointerDown(int32_t, float, float, int32_t)
{
    GUI* root = CurrentRoot();
    if (!root)
        return;
    // The pop-up is anchored to the swatch's rectangle in window coordinates, so the origin is
    // converted first.
    const glm::vec2 origin = ConvertToWindow({GetX(), GetY()});
    root->ShowPopup(mDialog.get(), this, {origin.x, origin.y, GetWidth(), GetHeight()}, GUI::POPUP_BELOW, false);
}

void GUIColorChooser::DrawContent(Graphics2D& g)
{
    const bool rounded = GetFlag(FLAG_ROUNDED);
    const Rectangle<float>& frame = GetFrame();
    const auto fill = [&](const ColorRGBA& color) {
        if (rounded)
            g.FillRoundedRect(frame, color, kRoundedRadius);
        else
            g.FillRect(frame, color);
    };
    // The order matters: black and the checkerboard go down first and the colour last, so the
    // pattern shows through according to its alpha. An opaque colour skips this.
    if (mBackgroundColor.a < 1.0f) {
        fill(kColorBlack);
        g.DrawCheckerBoard(frame, 5.0f * GetScale());
        fill(mBackgroundColor);
    }
    if (GetFlag(FLAG_OUTLINE) && rounded)
        g.DrawRoundedRect({frame.x - 0.33f, frame.y - 0.33f, frame.width + 0.66f, frame.height + 0.66f}, mOutlineColor,
                          1.0f, kRoundedRadius);
}

} // namespace v
