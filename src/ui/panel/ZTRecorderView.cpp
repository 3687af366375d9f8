/*
 * Builds the recording form and lends the renderer a recorder while a recording runs. A press on
 * the start button either stops what is recording or installs a new recorder and starts it.
 * Restore undoes the loan, and both the button and the destructor go through it.
 */
#include "ui/panel/ZTRecorderView.h"

#include "document/ZTDocument.h"
#include "render/ZTRecorder.h"
#include "render/ZTRenderer.h"

#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIRows.h"

ZTRecorderView::ZTRecorderView()
{
    v::SetupRowPanel(this);
    v::AddPopupRow(this, "Type", {"Video", "Image"});
    v::SetRowPopupIndex(this, "Type", 0);
    v::AddPopupRow(this, "Format", {"H264", "JPEG", "ProRes422", "ProRes4444"});
    v::SetRowPopupIndex(this, "Format", 0);

    auto* path = new v::GUIView();
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({0, 2, 1.0f, 1.0f});
    path->SetLayout(layout);
    auto* field = new v::GUITextField();
    field->SetSizing({2, 2, 1.0f, 1.0f});
    field->SetAlignment(3, 2);
    path->AddView(field);
    field->Release();
    auto* browse = new v::GUIButton();
    browse->SetWidth(24.0f);
    browse->mLabel->SetText("...");
    browse->mLabel->mForegroundColor = {1.0f, 1.0f, 1.0f, 1.0f};
    path->AddView(browse);
    browse->Release();
    v::AddRow(this, "Path", path);

    v::GUIButton* start = v::AddButtonRow(this, " ");
    start->mLabel->SetText("Start");
    start->mActionEvent.AddHandler(v::EventHandler<ZTRecorderView, bool>(this, &ZTRecorderView::OnStartButton));
}

ZTRecorderView::~ZTRecorderView()
{
    // The renderer must not keep a recorder that goes with this view.
    Restore();
}

// The order matters: recording stops while our recorder is still installed, the renderer then gets
// its earlier one back, and only after that is ours destroyed. If the renderer has since been
// given another recorder, it is left alone and only ours is dropped.
void ZTRecorderView::Restore()
{
    if (!mRecorder)
        return;
    ZTRenderer* renderer = ZTRenderer::GetInstance();
    if (renderer && renderer->mRecorder == mRecorder.get()) {
        renderer->SetRecording(false);
        renderer->mRecorder = mPreviousRecorder;
    }
    mRecorder.reset();
    mPreviousRecorder = nullptr;
}

bool ZTRecorderView::OnStartButton(void*, bool& value)
{
    if (!value)
        return true;
    ZTRenderer* renderer = ZTRenderer::GetInstance();
    if (!renderer)
        return true;
    if (renderer->mRecording) {
        // A press while anything records stops it; a recorder that is not ours stays its owner's.
        if (renderer->mRecorder == mRecorder.get())
            Restore();
        else
            renderer->SetRecording(false);
        return true;
    }
    // Our recorder may still be installed although recording has ended. Without this call it would
    // be saved as the previous one and then destroyed by the assignment to mRecorder, leaving
    // mPreviousRecorder dangling.
    Restore();
    auto recorder = std::make_unique<ZTRecorderIMG>();
    recorder->mProperties["fmt"] = 0;
    mPreviousRecorder = renderer->mRecorder;
    mRecorder = std::move(recorder);
    // The renderer gets a plain pointer, so mRecorder must hold the object until Restore.
    renderer->mRecorder = mRecorder.get();
    renderer->SetRecording(true);
    return true;
}
