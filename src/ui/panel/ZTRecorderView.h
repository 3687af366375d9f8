#pragma once

#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIView.h"

#include <memory>

class ZTDocument;
class ZTRecorder;

// The form that starts and stops recording the project output as numbered PNG files.
class ZTRecorderView : public v::GUIView {
public:
    ZTRecorderView();
    ~ZTRecorderView() override;

    // True (the press) toggles the recording; the release is ignored.
    bool OnStartButton(void* sender, bool& value);

    ZTRecorder* GetRecorder() const { return mRecorder.get(); }

private:
    // Puts back the recorder the renderer had before ours, stopping ours first.
    void Restore();

    v::Link<ZTDocument> mDocument;
    // The renderer only borrows recorders: this one is ours, the one it had before belongs to the
    // application and is handed back when we stop.
    std::unique_ptr<ZTRecorder> mRecorder;
    ZTRecorder* mPreviousRecorder = nullptr;
};
