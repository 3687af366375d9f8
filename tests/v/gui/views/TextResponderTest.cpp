/*
 * Text arriving as GUI input through OnTextInput is passed on to InsertText only while mEditable
 * is set, whereas a direct call to InsertText bypasses that check, as the recorded "ac" without
 * "b" shows.
 */
#include "v/gui/views/v_GUITextResponder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records what reaches the insert command.
class RecordingResponder : public v::GUITextResponder {
public:
    void InsertText(const std::string& text) override { mInserted += text; }

    std::string mInserted;
};

TEST(TextResponderTest, TextFromTheGUIReachesTheCommandOnlyWhileEditable)
{
    v::RefOwner<RecordingResponder> responder(new RecordingResponder());
    EXPECT_TRUE(responder->IsTextResponder());
    responder->OnTextInput("a");
    responder->mEditable = false;
    responder->OnTextInput("b");
    // Code still writes a read-only view.
    responder->InsertText("c");
    EXPECT_EQ(responder->mInserted, "ac");
}

} // namespace
