#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUIView.h"

#include <string>

namespace v {

class GUIButton;
class GUICheckbox;
class GUITextArea;

// An input field of the find bar: the find keys reach its text area, and the search field searches as
// the user types. Losing the focus never searches or replaces.
class GUITextAreaSearchViewTextField : public GUITextField {
public:
    GUITextAreaSearchViewTextField(GUITextArea* textArea, bool searchAsYouType);
    ~GUITextAreaSearchViewTextField() override;

    bool OnKey(Display::KeyEventData& key) override;
    void OnFocus() override;
    void OnBlur() override;
    void InsertText(const std::string& text) override;

    bool mSearchAsYouType;

private:
    GUITextArea* GetTextArea() const;
    void FireChange();

    // Weak: the bar and its area die together in practice, but either may go first.
    Link<GUIView> mTextArea;
};

// The find bar under a code editor: a find row (search field, next, previous, Match Case, close) and a
// replace row shown on request. Opened and closed through the text area's find events; it removes
// every handler it added when it dies.
class GUITextAreaSearchView : public GUIView {
public:
    explicit GUITextAreaSearchView(GUITextArea* textArea);
    ~GUITextAreaSearchView() override;

    bool OnFind(void* sender, bool& showReplace);
    bool OnFindClose(void* sender, VoidEventArg& arg);
    bool OnFieldCommit(void* sender, VoidEventArg& arg);
    bool OnButton(void* sender, bool& pressed);
    bool OnMatchCase(void* sender, VoidEventArg& arg);

    // Children, held by the view tree.
    GUIView* mFindRow;
    GUITextAreaSearchViewTextField* mSearchField;
    GUICheckbox* mMatchCaseBox;
    GUIButton* mNextButton;
    GUIButton* mPreviousButton;
    GUIButton* mCloseButton;
    GUIView* mReplaceRow;
    GUITextAreaSearchViewTextField* mReplaceField;
    GUIButton* mReplaceButton;
    GUIButton* mReplaceAllButton;

private:
    GUITextArea* GetTextArea() const;
    void Bind(bool bind);

    Link<GUIView> mTextArea;
};

} // namespace v
