// The project's properties panel: back-end list, resolution typing and presets, output format, clear
// colour and the comments mark, each against the document it edits.
#include "tests/src/document/DocumentTestSupport.h"

#include "ui/panel/ZTDocumentPropertiesView.h"
#include "ui/panel/ZTRenderPassRenderTargetView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"

#include <string>

namespace {

// Each test has its own panel and a document of 1280 by 720 with one pass. The panel starts
// unbound, so a test decides when it meets the document. Edits are made by setting a widget's
// state and then raising its event by hand.
class PropertiesPanelTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        mView = new ZTDocumentPropertiesView();
        mDocument = std::make_unique<ZTDocument>();
        mDocument->AddRenderPass();
        mDocument->SetSize(1280, 720);
    }
    void TearDown() override
    {
        // The panel is released while the document it may be bound to still exists. The base
        // fixture goes down last, after both.
        mView->Release();
        mDocument.reset();
        DocumentTest::TearDown();
    }
    static void Fire(v::Event<v::VoidEventArg>& event, void* sender)
    {
        v::VoidEventArg arg;
        event.Notify(sender, arg);
    }
    // SetText replaces the whole content, so calls in a row do not add up. The change event stands
    // for the end of the user's edit.
    void Type(v::GUITextField* field, const std::string& text)
    {
        field->SetText(text);
        Fire(field->mChangeEvent, field);
    }
    std::string Caption() const { return mView->mCommentsButton->mLabel->GetText(); }

    ZTDocumentPropertiesView* mView = nullptr;
    std::unique_ptr<ZTDocument> mDocument;
};

TEST_F(PropertiesPanelTest, RendererItemsFollowTheSortedKeysOfTheRegisteredBackEnds)
{
    // The expected keys come from the registry itself, so the test holds for whichever back ends
    // are registered. Sorting removes any dependence on the registry's own order.
    std::vector<std::string> keys;
    for (const auto& entry : v::RenderDevice::GetFactories())
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(mView->mRendererKeys, keys);
    for (size_t i = 0; i < keys.size(); ++i) {
        // The position in the popup is the index into mRendererKeys, so both lists must keep the
        // same order.
        mView->mRendererPopup->SetSelectedIndex(static_cast<int32_t>(i));
        EXPECT_EQ(mView->mRendererPopup->GetSelectedTitle(), ZTRendererDisplayName(keys[i]));
    }
    // The display names are checked for a fixed list of four keys, whether or not each of them is
    // registered here.
    const std::vector<std::string> all{"ES2", "ES3", "GL2", "GL3"};
    std::string names;
    for (const std::string& key : all)
        names += (names.empty() ? "" : ", ") + ZTRendererDisplayName(key);
    EXPECT_EQ(names, "OpenGL ES 2, OpenGL ES 3, OpenGL Legacy, OpenGL Core");
}

TEST_F(PropertiesPanelTest, ResolutionTakesSeparatorsAndRefusesWhatIsNotAUsableSize)
{
    // Without a document the typed text simply stays. Binding then replaces it with the document's
    // width.
    Type(mView->mWidthField, "100");
    EXPECT_EQ(mView->mWidthField->GetText(), "100");
    mView->SetDocument(mDocument.get());
    EXPECT_EQ(mView->mWidthField->GetText(), "1280");

    Type(mView->mWidthField, "1,920");
    EXPECT_EQ(mDocument->GetWidth(), 1920u);
    // Each of these must leave the document at 1920 and put the field back to plain digits. "1e3"
    // is refused as a whole, neither cut to 1 nor read as 1000.
    for (const char* text : {"-5", "abc", "0", "", "1e3"}) {
        Type(mView->mWidthField, text);
        EXPECT_EQ(mDocument->GetWidth(), 1920u) << text;
        EXPECT_EQ(mView->mWidthField->GetText(), "1920") << text;
    }
    // This is the largest 32-bit unsigned number. Unlike the texts above it is accepted, but
    // limited to the largest target size.
    Type(mView->mHeightField, "4294967295");
    EXPECT_EQ(mDocument->GetHeight(), ZTMaxTargetSize());

    // The titles hold colour markup around the "x". The 800 has a space in front so that it is as
    // wide as the four-digit widths.
    const std::string x =
        " " + v::SyntaxHighlighting::ColorMarkup("ffffff77") + "x" + v::SyntaxHighlighting::kColorReset + " ";
    EXPECT_EQ(mView->mSizePresetMenu->GetItemTitle(0), "3840" + x + "2160");
    EXPECT_EQ(mView->mSizePresetMenu->GetItemTitle(6), " 800" + x + "600");
    // One pick sets both sides of the size, and the fields have to follow without being typed in.
    mView->mSizePresetMenu->SetHighlightedIndex(8);
    Fire(mView->mSizePresetMenu->mChooseEvent, mView->mSizePresetMenu);
    EXPECT_EQ(mDocument->GetWidth(), 640u);
    EXPECT_EQ(mDocument->GetHeight(), 360u);
    EXPECT_EQ(mView->mHeightField->GetText(), "360");
}

TEST_F(PropertiesPanelTest, FormatColourEnabledAndCommentsMarkFollowTheDocument)
{
    mDocument->mFormat = v::TextureFormat::RGBA16F;
    mView->SetDocument(mDocument.get());
    EXPECT_EQ(mView->mFormatPopup->GetSelectedTitle(), "RGBA16F");
    // The popup index is not the value of the format: item 2 has to arrive in the document as 17.
    mView->mFormatPopup->SetSelectedIndex(2);
    Fire(mView->mFormatPopup->mChangeEvent, mView->mFormatPopup);
    EXPECT_EQ(static_cast<int32_t>(mDocument->mFormat), 17);

    // One recorder listens to three events, so a clear colour edit that raised any of them would
    // leave a value in it.
    Recorder<v::VoidEventArg> events;
    mDocument->mInfoEvent.AddHandler(events.Handler());
    mDocument->mSizeEvent.AddHandler(events.Handler());
    mDocument->mEnabledEvent.AddHandler(events.Handler());
    mView->mClearColorChooser->SetColor({0.25f, 0.5f, 0.75f, 1.0f});
    Fire(mView->mClearColorChooser->mChangedEvent, mView->mClearColorChooser);
    EXPECT_EQ(mDocument->mClearState.mColor, (v::ColorRGBA{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(events.mValues.empty());

    // Raising the event does not tick the box, so the test flips it first. Starting from the
    // opposite of the document's state makes sure there is a change to pass on.
    mView->mEnabledBox->mChecked = !mDocument->IsEnabled();
    Fire(mView->mEnabledBox->mActionEvent, mView->mEnabledBox);
    EXPECT_EQ(mDocument->IsEnabled(), mView->mEnabledBox->mChecked);

    EXPECT_EQ(Caption(), "Show");
    // mAuthor is a plain field and tells nobody of a change, so the test raises the event itself.
    mDocument->mAuthor = "someone";
    Fire(mDocument->mInfoEvent, mDocument.get());
    // The sizes are in bytes, and the star U+2605 takes three of the 18.
    EXPECT_EQ(Caption().size(), std::string("Show").size() + 18);
    EXPECT_NE(Caption().find("\xe2\x98\x85"), std::string::npos);
    mDocument->mAuthor.clear();
    Fire(mDocument->mInfoEvent, mDocument.get());
    EXPECT_EQ(Caption(), "Show");

    // Unbound, edits reach no document and the controls show the empty state.
    mView->SetDocument(nullptr);
    // Neither 800 nor the 3840 of the first preset may reach the document, which keeps the 1280
    // from SetUp.
    Type(mView->mWidthField, "800");
    mView->mSizePresetMenu->SetHighlightedIndex(0);
    Fire(mView->mSizePresetMenu->mChooseEvent, mView->mSizePresetMenu);
    EXPECT_EQ(mDocument->GetWidth(), 1280u);
    EXPECT_EQ(mView->mFormatPopup->GetSelectedIndex(), -1);
    EXPECT_EQ(mView->mClearColorChooser->GetColor(), (v::ColorRGBA{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(PropertiesPanelTest, ADeadPanelLeavesTheDocumentEvents)
{
    mView->SetDocument(mDocument.get());
    // The fixture holds the panel's reference, so this ends a panel that is still bound. The new
    // panel takes its place so that TearDown has something to release.
    mView->Release();
    mView = new ZTDocumentPropertiesView();
    // Under the address sanitizer a handler left behind is a use after free here.
    mDocument->SetSize(800, 600);
    mDocument->SetEnabled(!mDocument->IsEnabled());
    Fire(mDocument->mInfoEvent, mDocument.get());
}

} // namespace
