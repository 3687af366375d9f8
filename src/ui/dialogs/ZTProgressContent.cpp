/*
 * Fills a dialog with a centred column, a spinner above a read-only message, and returns borrowed
 * pointers to all three so that the caller can update them or append further views to the column.
 */
#include "ui/dialogs/ZTProgressContent.h"

#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

using namespace v::GUISizingMode;

ZTProgressContent ZTAddProgressContent(v::GUIDialog& dialog)
{
    ZTProgressContent parts;
    parts.mColumn = new v::GUIView();
    parts.mColumn->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutVertical();
    layout->SetDefaultAlignment({v::GUIAlign::CENTER, v::GUIAlign::START});
    parts.mColumn->SetLayout(layout);
    // The content area takes the height its children need.
    dialog.mContentView->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
    dialog.SetContentView(parts.mColumn);
    // Gives up the reference from new, here and for both children below; the returned pointers
    // hold none, so they are good only while the views stay in the dialog.
    parts.mColumn->Release();

    parts.mSpinner = new v::GUIStandardIcon(v::GUIStandardIcon::SPINNER);
    parts.mSpinner->mName = "spinner";
    parts.mSpinner->SetSize(50.0f, 50.0f);
    parts.mColumn->AddView(parts.mSpinner);
    parts.mSpinner->Release();

    parts.mMessage = new v::GUITextArea();
    parts.mMessage->mName = "message";
    parts.mMessage->mEditable = false;
    parts.mMessage->SetSizing({STRETCH, FIXED, 1.0f, 1.0f});
    parts.mMessage->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    parts.mMessage->SetHeight(50.0f);
    parts.mColumn->AddView(parts.mMessage);
    parts.mMessage->Release();
    return parts;
}
