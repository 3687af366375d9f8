/*
 * Shows the selected pass of the bound document as a column of rows and writes the user's edits
 * back to that pass. Edits arrive through one shared handler, which picks the setter by the
 * sending control, then reads the pass again so the controls show what it accepted. Changes made
 * elsewhere come in through the document's selection event and the pass's own events, and end in
 * the same refresh. Rows for render and compute passes all exist from construction on; the refresh
 * only shows or hides them. The handlers on the document and pass must be removed before either
 * link moves on.
 */
#include "ui/panel/ZTPassPropertiesView.h"

#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "document/ZTComputePass.h"
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"
#include "mapping/ZTMapping.h"
#include "project/ZTLoader.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/core/files/v_Util.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUIStepper.h"

#include <glm/glm.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

namespace Mode = v::GUISizingMode;

constexpr int32_t kMaxCount = std::numeric_limits<int32_t>::max();
// Zero-based position of the file entry in the primitive popup: five built-in shapes take 0 to 4,
// so this is 5. It must move if entries are added before it. The file type below merely has the
// same value and is used only for the open dialog.
constexpr int32_t kMeshFileItem = 5;
constexpr int32_t kMeshFileType = 5;
constexpr signed char kFunctionEnable = 1;
// Titles by primitive type code; the popup offers the first five, so a pass set to the last two
// keeps the popup on its previous entry.
constexpr const char* kPrimitiveTypeNames[v::PRIMITIVE_COUNT] = {
    "POINTS", "LINES", "LINE_STRIP", "TRIANGLES", "TRIANGLE_STRIP", "TRIANGLE_FAN", "PATCHES"};
constexpr int32_t kPrimitiveTypeItems = 5;
constexpr const char* kAxes[3] = {" X", " Y", " Z"};

using Handler = v::EventHandler<ZTPassPropertiesView, v::VoidEventArg>;
using ButtonHandler = v::EventHandler<ZTPassPropertiesView, bool>;

// The cast to ZTMappable comes before the integer conversion because a base subobject can lie at a
// different address than the pass itself. Whoever turns the number back into a pointer must
// therefore read it as ZTMappable. No pass gives 0.
int64_t TargetOf(ZTPass* pass)
{
    return pass ? static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass))) : 0;
}

// Switches the control's parent, not the control, so whatever shares the row goes with it. A null
// control or one without a parent is ignored.
void ShowRow(v::GUIView* control, bool visible)
{
    if (v::GUIView* row = control ? control->GetParent() : nullptr)
        row->SetVisible(visible);
}

glm::ivec3 Values(const std::array<v::GUIStepper<int32_t>*, 3>& steppers)
{
    return {steppers[0]->mValue, steppers[1]->mValue, steppers[2]->mValue};
}

} // namespace

ZTPassPropertiesView::ZTPassPropertiesView()
{
    v::SetupRowPanel(this);
    const Handler changed(this, &ZTPassPropertiesView::OnValueChanged);

    mTypeLabel = v::AddLabelRow(this, ZTLocalize(ZTText::PASS_TYPE));

    mEnabledBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::ENABLED));
    // Starts as a 64-bit zero, the same type TargetOf returns; each selection change overwrites it
    // with the current pass.
    mEnabledBox->mProperties[ZTMappingTag::TARGET] = int64_t{0};
    mEnabledBox->mProperties[ZTMappingTag::FUNCTION] = kFunctionEnable;
    mEnabledBox->mProperties[ZTMappingTag::MODE] = static_cast<int32_t>(ZTMappingMode::TOGGLE);
    mEnabledBox->mActionEvent.AddHandler(changed);

    mNameField = v::AddTextFieldRow(this, ZTLocalize(ZTText::NAME));
    mNameField->mChangeEvent.AddHandler(changed);

    mPrimitivePopup = v::AddPopupRow(this, ZTLocalize(ZTText::PRIMITIVE),
                                     {"Quadrilateral", "Box", "Sphere", "Teapot", "Monkey", ZTLocalize(ZTText::FILE) + "..."});
    mPrimitivePopup->SetSelectedIndex(0);
    mPrimitivePopup->mChangeEvent.AddHandler(changed);

    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({Mode::DEFAULT, Mode::STRETCH, 1.0f, 1.0f});
    auto* pathRow = new v::GUIView();
    pathRow->SetLayout(layout);
    mPathField = new v::GUITextField();
    mPathField->SetSizing({Mode::STRETCH, Mode::STRETCH, 1.0f, 1.0f});
    mPathField->SetAlignment(3, 2);
    mPathField->mChangeEvent.AddHandler(changed);
    pathRow->AddView(mPathField);
    // Drops the reference held since creation, leaving the row as owner; the member is then a
    // plain pointer that is valid as long as the row keeps the field.
    mPathField->Release();
    mBrowseButton = new v::GUIButton();
    mBrowseButton->SetWidth(24.0f);
    mBrowseButton->mLabel->SetText("...");
    mBrowseButton->mLabel->mForegroundColor = {1.0f, 1.0f, 1.0f, 1.0f};
    mBrowseButton->mActionEvent.AddHandler(ButtonHandler(this, &ZTPassPropertiesView::OnBrowsePrimitiveFile));
    pathRow->AddView(mBrowseButton);
    mBrowseButton->Release();
    v::AddRow(this, " ", pathRow);
    // Hidden until a refresh finds a render pass that uses a mesh file.
    ShowRow(pathRow, false);

    // Four lines: a reason that quotes the importer fits a narrow panel whole. Titled apart from the path row.
    mMeshReadError = v::AddStatusRows(this, ZTLocalize(ZTText::CANNOT_READ_MODEL), "  ", 64.0f);

    mPrimitiveTypePopup = v::AddPopupRow(this, ZTLocalize(ZTText::PRIMITIVE_TYPE),
                                         std::vector<std::string>(kPrimitiveTypeNames, kPrimitiveTypeNames + kPrimitiveTypeItems));
    mPrimitiveTypePopup->mChangeEvent.AddHandler(changed);

    mInstancesStepper = v::AddStepperRow(this, ZTLocalize(ZTText::INSTANCES), 1, kMaxCount);
    mInstancesStepper->mChangedEvent.AddHandler(changed);
    // A count past the pass's limit is refused, and said here, where it was typed.
    mInstancesRefused = v::AddStatusRows(this, ZTLocalize(ZTText::INSTANCES), "  ", 48.0f);
    for (size_t axis = 0; axis < 3; ++axis) {
        mGroupSteppers[axis] = v::AddStepperRow(this, ZTLocalize(ZTText::GROUPS) + kAxes[axis], 1, kMaxCount);
        mGroupSteppers[axis]->mChangedEvent.AddHandler(changed);
    }
    for (size_t axis = 0; axis < 3; ++axis) {
        mThreadSteppers[axis] = v::AddStepperRow(this, ZTLocalize(ZTText::THREADS) + kAxes[axis], 1, kMaxCount);
        mThreadSteppers[axis]->mChangedEvent.AddHandler(changed);
    }
    mDispatchRefused = v::AddStatusRows(this, ZTLocalize(ZTText::GROUPS), "  ", 48.0f);
}

ZTPassPropertiesView::~ZTPassPropertiesView()
{
    // Unbinding takes this page's handlers off the document and the pass while the controls that
    // the refresh touches still exist.
    SetDocument(nullptr);
}

// Moves the selection handler from the old document to the new one, then runs that handler by
// hand, since binding alone announces no selection. Rebinding the same document returns early,
// which keeps the handler from being added twice.
void ZTPassPropertiesView::SetDocument(ZTDocument* document)
{
    ZTDocument* old = mDocument.Get();
    if (document == old)
        return;
    const Handler selected(this, &ZTPassPropertiesView::OnSelectedPassChanged);
    if (old)
        old->mSelectedPassEvent.RemoveHandler(selected);
    mDocument.Set(document);
    if (document)
        document->mSelectedPassEvent.AddHandler(selected);
    v::VoidEventArg arg;
    OnSelectedPassChanged(nullptr, arg);
}

// Adds or removes the refresh handler on one list of events, so both directions cover the same
// set. Removal works with a newly built handler because it names the same object and method. An
// event added to this list is picked up by both.
void ZTPassPropertiesView::BindPass(ZTPass* pass, bool bind)
{
    const Handler refresh(this, &ZTPassPropertiesView::OnPassChanged);
    std::vector<v::Event<v::VoidEventArg>*> events{&pass->mEnabledEvent, &pass->mLabelEvent};
    if (auto* render = dynamic_cast<ZTRenderPass*>(pass)) {
        events.push_back(&render->mPrimitiveEvent);
        events.push_back(&render->mInstanceCountEvent);
    }
    for (v::Event<v::VoidEventArg>* event : events) {
        if (bind)
            event->AddHandler(refresh);
        else
            event->RemoveHandler(refresh);
    }
}

bool ZTPassPropertiesView::OnSelectedPassChanged(void*, v::VoidEventArg&)
{
    // The old pass is unbound even when it is selected again, and bound anew below; without this,
    // a repeated selection event would register the refresh twice.
    if (ZTPass* old = mPass.Get())
        BindPass(old, false);
    ZTDocument* document = mDocument.Get();
    ZTPass* pass = document ? document->GetSelectedPass() : nullptr;
    if (pass != mPass.Get())
        mPass.Set(pass);
    if (pass)
        BindPass(pass, true);
    mEnabledBox->mProperties[ZTMappingTag::TARGET] = TargetOf(pass);
    UpdateValues();
    return false;
}

bool ZTPassPropertiesView::OnPassChanged(void*, v::VoidEventArg&)
{
    UpdateValues();
    return false;
}

void ZTPassPropertiesView::UpdateValues()
{
    ZTPass* pass = mPass.Get();
    // With no pass the controls keep their last values, and OnValueChanged ignores edits until one
    // is selected.
    if (!pass)
        return;
    mEnabledBox->SetChecked(pass->IsEnabled());
    mNameField->SetText(pass->GetLabel());
    const bool compute = pass->GetType() == ZTPass::COMPUTE;
    mTypeLabel->SetText(compute ? "COMPUTE" : "RENDER");

    auto* render = dynamic_cast<ZTRenderPass*>(pass);
    if (render) {
        // Indices past the items (kept by the pass) show no item rather than a wrong one.
        const uint64_t index = render->mPrimitiveIndex;
        // Compared as 64-bit before narrowing, so a huge index cannot wrap into a valid item: 5
        // selects the file entry, 6 gives -1.
        mPrimitivePopup->SetSelectedIndex(index <= kMeshFileItem ? static_cast<int32_t>(index) : -1);
        mPathField->SetText(render->mPrimitivePath);
        mInstancesStepper->SetValue(render->mInstanceCount);
        const int32_t type = static_cast<int32_t>(render->mPrimitiveType);
        // A type code outside the table falls back to entry 0, "POINTS", instead of reading past
        // the array.
        mPrimitiveTypePopup->SelectByTitle(kPrimitiveTypeNames[type >= 0 && type < v::PRIMITIVE_COUNT ? type : 0]);
    }
    auto* computePass = dynamic_cast<ZTComputePass*>(pass);
    if (computePass) {
        const glm::ivec3 groups = computePass->GetGroups();
        const glm::ivec3 threads = computePass->GetThreads();
        for (int axis = 0; axis < 3; ++axis) {
            mGroupSteppers[axis]->SetValue(groups[axis]);
            mThreadSteppers[axis]->SetValue(threads[axis]);
        }
    }

    for (v::GUIView* control : {static_cast<v::GUIView*>(mPrimitivePopup), static_cast<v::GUIView*>(mPrimitiveTypePopup),
                                static_cast<v::GUIView*>(mInstancesStepper)})
        ShowRow(control, render != nullptr);
    const bool meshFile = render && render->mPrimitiveIndex == ZTRenderPass::MESH_FILE;
    // The field's parent is the inner path row, and ShowRow goes one level further up, to the
    // titled row around it.
    ShowRow(mPathField->GetParent(), meshFile);
    v::ShowStatusRows(mMeshReadError, meshFile ? ZTLocalizeText(render->GetMeshReadError()) : std::string());
    v::ShowStatusRows(mInstancesRefused, render ? ZTLocalizeText(render->GetInstanceCountRefusal()) : std::string());
    v::ShowStatusRows(mDispatchRefused,
                      computePass ? ZTLocalizeText(computePass->GetDispatchRefusal()) : std::string());
    for (size_t axis = 0; axis < 3; ++axis) {
        ShowRow(mGroupSteppers[axis], computePass != nullptr);
        ShowRow(mThreadSteppers[axis], computePass != nullptr);
    }
}

// Serves every editing control on the page. The pass kind is tested along with the sender, so a
// control of the other kind changes nothing.
bool ZTPassPropertiesView::OnValueChanged(void* sender, v::VoidEventArg&)
{
    ZTPass* pass = mPass.Get();
    if (!pass)
        return true;
    // A model handler may drop the page's last reference; the refresh below still runs on it.
    Retain();
    // Takes over the reference retained above and gives it back on every way out.
    const v::RefOwner<const v::GUIView> keepAlive(this);
    ZTDocument* document = pass->GetDocument();
    auto* render = dynamic_cast<ZTRenderPass*>(pass);
    auto* compute = dynamic_cast<ZTComputePass*>(pass);
    if (sender == mEnabledBox) {
        pass->SetEnabled(mEnabledBox->mChecked);
    } else if (sender == mNameField) {
        pass->SetLabel(mNameField->GetText());
    } else if (render && sender == mPrimitivePopup) {
        // A popup with no item selected reports a negative index, which must not be cast to
        // unsigned and stored.
        if (const int32_t index = mPrimitivePopup->GetSelectedIndex(); index >= 0)
            render->SetPrimitiveIndex(static_cast<uint64_t>(index));
    } else if (render && sender == mPrimitiveTypePopup) {
        render->SetPrimitiveType(PrimitiveTypeFromString(mPrimitiveTypePopup->GetSelectedTitle()));
    } else if (render && sender == mPathField) {
        render->SetPrimitivePath(mPathField->GetText());
    } else if (render && sender == mInstancesStepper) {
        // Passes on the number that was asked for, so the pass itself decides on it and the
        // refresh can show its refusal.
        render->SetInstanceCount(mInstancesStepper->mAsked);
    } else if (compute) {
        for (size_t axis = 0; axis < 3; ++axis) {
            // All three axes go to the pass together: with groups at 8, 8, 1, changing X to 16
            // sends 16, 8, 1.
            if (sender == mGroupSteppers[axis])
                compute->SetGroups(Values(mGroupSteppers));
            else if (sender == mThreadSteppers[axis])
                compute->SetThreads(Values(mThreadSteppers));
        }
    }
    if (document)
        document->mPropertyEditTime = v::GetElapsedMicroseconds();
    // Groups and threads fire nothing the page follows, and a refused change fires nothing at all.
    if (mPass.Get() == pass)
        UpdateValues();
    return true;
}

// Acts when the flag is false and ignores the call when it is true. The dialog request is posted
// to the main loop, so this returns before any file is chosen and leaves the path unchanged.
bool ZTPassPropertiesView::OnBrowsePrimitiveFile(void*, bool& pressed)
{
    if (!pressed)
        ZTEditorServices::Get().PostToMainLoop(new ZTFileNotification(v::FileNotification::kOpen, "", kMeshFileType));
    return true;
}
