/*
 * Shows and edits the model, view and projection transforms of the selected render pass as number
 * fields, one editor for each, stacked as sub-panels. A committed field is parsed, put in place of
 * one component in a copy of the pass's values, and the values are then written back through the
 * pass's setters. The view and projection editors first test the result and write nothing if it
 * would give no usable matrix. Each commit of a field ends in UpdateValues, so a refused or
 * unreadable entry is replaced by what the pass holds. Each editor follows its own event of the
 * pass.
 */
#include "ui/panel/ZTRenderPassTransformView.h"

#include "app/ZTLocalization.h"
#include "document/ZTRenderPass.h"

#include "v/core/text/v_NumberReader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <cmath>

namespace {

// A null value empties the three fields, which is how the model and view editors look without a
// pass.
void ShowVector(const std::array<v::GUITextField*, 3>& fields, const glm::vec3* value)
{
    for (int i = 0; i < 3; ++i)
        fields[static_cast<size_t>(i)]->SetText(value ? v::FormatShortest((*value)[i]) : std::string());
}

// Replaces the component of the vector that the sender's field stands for; false when the sender is
// none of the three fields.
bool ReplaceComponent(const std::array<v::GUITextField*, 3>& fields, const void* sender, float number,
                      glm::vec3& vector)
{
    // The same index picks the field and the component, so the arrays must hold x, y and z in that
    // order: a match at index 1 replaces y.
    for (int i = 0; i < 3; ++i) {
        if (fields[static_cast<size_t>(i)] == sender) {
            vector[i] = number;
            return true;
        }
    }
    return false;
}

// The cast is unchecked, so the sender has to be a text field. The projection editor deals with
// its popup before it calls this.
bool ReadField(void* sender, float& number)
{
    return v::ReadTypedNumber(static_cast<v::GUITextField*>(sender)->GetText(), number);
}

template <class View>
void BindFields(View* view, const std::array<v::GUITextField*, 3>& fields,
                bool (View::*handler)(void*, v::VoidEventArg&))
{
    for (v::GUITextField* field : fields)
        field->mChangeEvent.AddHandler(v::EventHandler<View, v::VoidEventArg>(view, handler));
}

// A look-at with no direction, or with the up vector along it, has no orientation: the matrix would
// hold NaNs.
bool IsDegenerateView(const glm::vec3& eye, const glm::vec3& center, const glm::vec3& up)
{
    // With the eye at (0, 0, 5), the centre at the origin and up (0, 0, 1), the direction is (0,
    // 0, -5) and the cross product is zero: degenerate. Up (0, 1, 0) gives (5, 0, 0), squared
    // length 25, and passes. A zero up vector fails like a parallel one. The isfinite test catches
    // overflow and NaN, which the comparisons with zero let through.
    const glm::vec3 direction = center - eye;
    const glm::vec3 side = glm::cross(direction, up);
    return glm::dot(direction, direction) == 0.0f || glm::dot(side, side) == 0.0f || !std::isfinite(glm::dot(side, side));
}

} // namespace

ZTRenderPassTransformModelView::ZTRenderPassTransformModelView()
    : ZTRenderPassEditorView(&ZTRenderPass::mModelTransformEvent)
{
    mResetButton = ZTAddResetRow(this);
    mResetButton->mActionEvent.AddHandler(v::EventHandler<ZTRenderPassTransformModelView, bool>(
        this, &ZTRenderPassTransformModelView::OnResetClicked));
    mScaleFields = ZTAddVectorRow(this, ZTLocalize(ZTText::SCALE));
    mRotateFields = ZTAddVectorRow(this, ZTLocalize(ZTText::ROTATE));
    mTranslateFields = ZTAddVectorRow(this, ZTLocalize(ZTText::TRANSLATE));
    for (const auto* fields : {&mScaleFields, &mRotateFields, &mTranslateFields})
        BindFields(this, *fields, &ZTRenderPassTransformModelView::OnValueCommitted);
    UpdateValues();
}

// Taking these addresses works because the getters return references. Unlike the render state
// editors, this one blanks its fields when there is no pass.
void ZTRenderPassTransformModelView::UpdateValues()
{
    ZTRenderPass* pass = GetPass();
    ShowVector(mScaleFields, pass ? &pass->GetModelScale() : nullptr);
    ShowVector(mRotateFields, pass ? &pass->GetModelRotate() : nullptr);
    ShowVector(mTranslateFields, pass ? &pass->GetModelTranslate() : nullptr);
}

bool ZTRenderPassTransformModelView::OnValueCommitted(void* sender, v::VoidEventArg&)
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return true;
    float number = 0.0f;
    if (ReadField(sender, number)) {
        // These must be copies, because the getters refer to the pass's own values, which the
        // setters below change. The || chain stops at the first group that owns the sender, and
        // its result is not needed: typing 2 in the second rotate field changes rotate.y and
        // leaves the other eight components as they were.
        glm::vec3 scale = pass->GetModelScale();
        glm::vec3 rotate = pass->GetModelRotate();
        glm::vec3 translate = pass->GetModelTranslate();
        ReplaceComponent(mScaleFields, sender, number, scale) || ReplaceComponent(mRotateFields, sender, number, rotate) ||
            ReplaceComponent(mTranslateFields, sender, number, translate);
        pass->SetModelScale(scale.x, scale.y, scale.z);
        pass->SetModelRotate(rotate.x, rotate.y, rotate.z);
        pass->SetModelTranslate(translate.x, translate.y, translate.z);
    }
    UpdateValues();
    return true;
}

// Acts on false only, so the event sent with true does not reset the transform.
bool ZTRenderPassTransformModelView::OnResetClicked(void*, bool& pressed)
{
    if (ZTRenderPass* pass = GetPass(); pass && !pressed)
        pass->ResetModelTransform();
    return true;
}

ZTRenderPassTransformViewView::ZTRenderPassTransformViewView()
    : ZTRenderPassEditorView(&ZTRenderPass::mViewTransformEvent)
{
    mResetButton = ZTAddResetRow(this);
    mResetButton->mActionEvent.AddHandler(
        v::EventHandler<ZTRenderPassTransformViewView, bool>(this, &ZTRenderPassTransformViewView::OnReset));
    mEyeFields = ZTAddVectorRow(this, ZTLocalize(ZTText::EYE));
    mCenterFields = ZTAddVectorRow(this, ZTLocalize(ZTText::VIEW_CENTER));
    mUpFields = ZTAddVectorRow(this, ZTLocalize(ZTText::UP));
    for (const auto* fields : {&mEyeFields, &mCenterFields, &mUpFields})
        BindFields(this, *fields, &ZTRenderPassTransformViewView::OnFieldCommitted);
    UpdateValues();
}

void ZTRenderPassTransformViewView::UpdateValues()
{
    ZTRenderPass* pass = GetPass();
    ShowVector(mEyeFields, pass ? &pass->GetViewEye() : nullptr);
    ShowVector(mCenterFields, pass ? &pass->GetViewCenter() : nullptr);
    ShowVector(mUpFields, pass ? &pass->GetViewUp() : nullptr);
}

bool ZTRenderPassTransformViewView::OnFieldCommitted(void* sender, v::VoidEventArg&)
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return true;
    float number = 0.0f;
    if (ReadField(sender, number)) {
        glm::vec3 eye = pass->GetViewEye();
        glm::vec3 center = pass->GetViewCenter();
        glm::vec3 up = pass->GetViewUp();
        ReplaceComponent(mEyeFields, sender, number, eye) || ReplaceComponent(mCenterFields, sender, number, center) ||
            ReplaceComponent(mUpFields, sender, number, up);
        // The test looks at the three vectors together, before any of them is written. With the
        // eye at (0, 0, 5) and the centre at the origin, typing 0 for the eye's z would put both
        // at one point; nothing is written and the field shows 5 again. As one commit changes a
        // single component, two of the three setters write back what the pass already has.
        if (!IsDegenerateView(eye, center, up)) {
            pass->SetViewEye(eye.x, eye.y, eye.z);
            pass->SetViewCenter(center.x, center.y, center.z);
            pass->SetViewUp(up.x, up.y, up.z);
        }
    }
    UpdateValues();
    return true;
}

bool ZTRenderPassTransformViewView::OnReset(void*, bool& pressed)
{
    if (ZTRenderPass* pass = GetPass(); pass && !pressed)
        pass->ResetViewTransform();
    return true;
}

ZTRenderPassTransformProjectionView::ZTRenderPassTransformProjectionView()
    : ZTRenderPassEditorView(&ZTRenderPass::mProjectionEvent)
{
    mResetButton = ZTAddResetRow(this);
    mResetButton->mActionEvent.AddHandler(v::EventHandler<ZTRenderPassTransformProjectionView, bool>(
        this, &ZTRenderPassTransformProjectionView::OnResetClicked));
    mProjectionPopup = v::AddPopupRow(this, ZTLocalize(ZTText::PROJECTION),
                                      {ZTLocalize(ZTText::ORTHOGRAPHIC), ZTLocalize(ZTText::PERSPECTIVE)});
    mProjectionPopup->SetSelectedIndex(0);
    const v::EventHandler<ZTRenderPassTransformProjectionView, v::VoidEventArg> commit(
        this, &ZTRenderPassTransformProjectionView::OnValueCommitted);
    mProjectionPopup->mChangeEvent.AddHandler(commit);
    mFovField = v::AddTextFieldRow(this, "FOV");
    mLeftField = v::AddTextFieldRow(this, ZTLocalize(ZTText::LEFT));
    mRightField = v::AddTextFieldRow(this, ZTLocalize(ZTText::RIGHT));
    mBottomField = v::AddTextFieldRow(this, ZTLocalize(ZTText::BOTTOM));
    mTopField = v::AddTextFieldRow(this, ZTLocalize(ZTText::TOP));
    mNearField = v::AddTextFieldRow(this, ZTLocalize(ZTText::Z_NEAR));
    mFarField = v::AddTextFieldRow(this, ZTLocalize(ZTText::Z_FAR));
    for (v::GUITextField* field : {mFovField, mLeftField, mRightField, mBottomField, mTopField, mNearField, mFarField})
        field->mChangeEvent.AddHandler(commit);
    UpdateValues();
}

// Without a pass the texts are emptied, while the popup and the visible rows stay as the last pass
// left them.
void ZTRenderPassTransformProjectionView::UpdateValues()
{
    ZTRenderPass* pass = GetPass();
    if (!pass) {
        for (v::GUITextField* field :
             {mLeftField, mRightField, mBottomField, mTopField, mFovField, mNearField, mFarField})
            field->SetText("");
        return;
    }
    const bool perspective = pass->IsPerspective();
    mProjectionPopup->SetSelectedIndex(perspective ? 1 : 0);
    // The vector packs the edges as left, right, bottom, top: (-2, 2, -1, 1) shows -2 to 2 across
    // and -1 to 1 upwards. OnValueCommitted relies on the same order.
    const glm::vec4& bounds = pass->GetOrthographicBounds();
    mLeftField->SetText(v::FormatShortest(bounds.x));
    mRightField->SetText(v::FormatShortest(bounds.y));
    mBottomField->SetText(v::FormatShortest(bounds.z));
    mTopField->SetText(v::FormatShortest(bounds.w));
    mFovField->SetText(v::FormatShortest(pass->GetPerspectiveFov()));
    // The near and far fields serve both projections, and the pass keeps a separate range for
    // each, so switching the type can change the numbers shown.
    const glm::vec2& range = perspective ? pass->GetPerspectiveZ() : pass->GetOrthographicZ();
    mNearField->SetText(v::FormatShortest(range.x));
    mFarField->SetText(v::FormatShortest(range.y));
    // Visibility is set on the field's parent, so that the whole row goes and not just the field.
    // Hidden fields still get their text above.
    for (v::GUITextField* field : {mLeftField, mRightField, mBottomField, mTopField})
        field->GetParent()->SetVisible(!perspective);
    mFovField->GetParent()->SetVisible(perspective);
}

bool ZTRenderPassTransformProjectionView::OnValueCommitted(void* sender, v::VoidEventArg&)
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return true;
    // Has to come before ReadField, which treats the sender as a text field. The early return
    // leaves the refresh of the rows to the pass's mProjectionEvent.
    if (sender == mProjectionPopup) {
        pass->SetProjectionType(mProjectionPopup->GetSelectedIndex() != 0);
        return true;
    }
    float number = 0.0f;
    if (ReadField(sender, number)) {
        // A degenerate projection is refused here: the pass keeps its last valid matrix.
        if (pass->IsPerspective()) {
            float fov = pass->GetPerspectiveFov();
            glm::vec2 range = pass->GetPerspectiveZ();
            if (sender == mFovField)
                fov = number;
            else if (sender == mNearField)
                range.x = number;
            else if (sender == mFarField)
                range.y = number;
            // Both ends of the angle are excluded: 179 passes, 0 and 180 do not. Equal near and
            // far are refused because the projection divides by their difference.
            if (fov > 0.0f && fov < 180.0f && range.x != range.y) {
                pass->SetPerspectiveFov(fov);
                pass->SetPerspectiveZ(range.x, range.y);
            }
        } else {
            glm::vec4 bounds = pass->GetOrthographicBounds();
            glm::vec2 range = pass->GetOrthographicZ();
            if (sender == mLeftField)
                bounds.x = number;
            else if (sender == mRightField)
                bounds.y = number;
            else if (sender == mBottomField)
                bounds.z = number;
            else if (sender == mTopField)
                bounds.w = number;
            else if (sender == mNearField)
                range.x = number;
            else if (sender == mFarField)
                range.y = number;
            // The orthographic matrix divides by the width, height and depth of the box, so none
            // may be zero: left 1 with right 1 is refused. The edges may be in reverse order,
            // since only equality is tested.
            if (bounds.x != bounds.y && bounds.z != bounds.w && range.x != range.y) {
                pass->SetOrthographicBounds(bounds.x, bounds.y, bounds.z, bounds.w);
                pass->SetOrthographicZ(range.x, range.y);
            }
        }
    }
    UpdateValues();
    return true;
}

bool ZTRenderPassTransformProjectionView::OnResetClicked(void*, bool& pressed)
{
    if (ZTRenderPass* pass = GetPass(); pass && !pressed)
        pass->ResetProjection();
    return true;
}

// Projection becomes panel 0, view 1 and model 2, in the order of the calls. The indexes in
// mSyncOrder depend on it, so the two have to change together.
ZTRenderPassTransformView::ZTRenderPassTransformView()
{
    mProjectionView = new ZTRenderPassTransformProjectionView();
    AddPassPanel(ZTLocalize(ZTText::PROJECTION), mProjectionView, &ZTRenderPass::mUIExpandedProjection);
    mViewView = new ZTRenderPassTransformViewView();
    AddPassPanel(ZTLocalize(ZTText::VIEW_MATRIX), mViewView, &ZTRenderPass::mUIExpandedView);
    mModelView = new ZTRenderPassTransformModelView();
    AddPassPanel(ZTLocalize(ZTText::MODEL), mModelView, &ZTRenderPass::mUIExpandedModel);
    // Model first, then view, then projection.
    mSyncOrder = {2, 1, 0};
}

// Runs in panel order, the reverse of mSyncOrder, which concerns opening and closing the
// sub-panels and not this call.
void ZTRenderPassTransformView::SetSubViewDocument(ZTDocument* document)
{
    mProjectionView->SetDocument(document);
    mViewView->SetDocument(document);
    mModelView->SetDocument(document);
}
