#pragma once

#include "v/gui/dialogs/v_GUIDialog.h"

namespace v {
class GUIStandardIcon;
class GUITextArea;
class GUIView;
} // namespace v

// The body of a dialog that waits on the network: a spinner over a short message, in a column that
// takes the height its children need.
struct ZTProgressContent {
    v::GUIView* mColumn = nullptr;
    v::GUIStandardIcon* mSpinner = nullptr;
    v::GUITextArea* mMessage = nullptr;
};

// Builds it as the dialog's content view; the dialog holds the views.
ZTProgressContent ZTAddProgressContent(v::GUIDialog& dialog);
