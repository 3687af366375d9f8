// The control panel, the mapping panel and the menus in the program's window, driven by a person's
// clicks and keys through the X server: the renderer information button, the panel's rows at small and
// large window sizes, the OSC input switch, the saved page, and the small things a person sees.
#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "mapping/ZTMapping.h"
#include "project/ZTStockProjects.h"
#include "parameters/ZTParameter.h"
#include "tests/src/ui/WindowAppSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/dialogs/ZTDialogRendererInfo.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/mapping/ZTMappingView.h"
#include "ui/options/ZTOptionsView.h"
#include "ui/panel/ZTDocumentPropertiesView.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/panel/ZTPassPropertiesView.h"
#include "ui/parameters/ZTEditViewSlider.h"
#include "ui/parameters/ZTParameterPanel.h"
#include "ui/parameters/ZTParameterViewValue.h"
#include "ui/ZTMenubar.h"
#include "ui/ZTRootView.h"

#include "v/app/displays/v_Display.h"
#include "v/core/files/v_Util.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/logs/v_GUIOSCLogView.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPanelList.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUISplitView.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <Poco/Net/DatagramSocket.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Named, so that the unity build keeps these helpers apart from the other window tests'.
namespace panelwindow {
namespace {

using Colour = std::array<int, 3>;

using zt_test::FindNamedView;

// A label shows its whole text when the room inside its padding holds what it measured at its last draw.
bool ShowsWholeText(const v::GUILabel* label)
{
    // Entries 2 and 3 are the left and right padding. Before the first draw the text width is
    // zero, which counts as not shown. Half a pixel is allowed for rounding: a 60 wide label with
    // 5 on each side has room for 50, so a text of 50.4 passes and one of 50.6 does not.
    const float* padding = label->GetPadding();
    return label->IsVisible() && label->GetTextWidth() > 0.0f &&
           label->GetWidth() - padding[2] - padding[3] >= label->GetTextWidth() - 0.5f;
}

std::string ColourText(const Colour& c)
{
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

// Sends one OSC message with a float from the test's own loopback socket.
void SendOSC(int port, const std::string& address, float value)
{
    // OSC strings end in a null and fill up to a multiple of four bytes. "/fader" has 6 characters
    // and gets 2 nulls, making 8; a length already divisible by four gets 4 more, so there is
    // always a terminator.
    std::string packet = address;
    packet.append(4 - packet.size() % 4, '\0');
    // The length is given because the literal contains nulls; without it the string would end
    // after ",f".
    packet += std::string(",f\0\0", 4);
    uint32_t bits = 0;
    // The float's bits are copied and sent with the highest byte first, as OSC asks: 0.5 is
    // 3F000000, so the bytes are 3F 00 00 00. With "/fader" the whole packet has 8 + 4 + 4 = 16
    // bytes.
    std::memcpy(&bits, &value, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back(static_cast<char>((bits >> shift) & 0xFF));
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0), false);
    sender.sendTo(packet.data(), static_cast<int>(packet.size()),
                  Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
}

int FreeUDPPort()
{
    // Binding to port 0 lets the system pick a free port. The probe closes when the function
    // returns, which leaves the number for the application to bind.
    Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("0.0.0.0", 0), false);
    return probe.address().port();
}

// Keeps what the application asks the main loop for (file dialogs).
struct MainLoopRequests {
    std::vector<std::string> mSavePaths;
    void OnFile(ZTFileNotification* notification)
    {
        // Other actions pass through unrecorded; the Save Buffer test waits for this list to grow.
        if (notification->mAction == 2)
            mSavePaths.push_back(notification->mPath);
    }
};

// SetUp just checks that the X server runs. Each test calls Start itself, because the window size
// and the settings differ and some tests start the program several times.
class PanelWindow : public zt_test::WindowAppFixture {
protected:
    void SetUp() override { ASSERT_TRUE(zt_test::ProgramXServer::Get().IsRunning()) << "Xvfb did not start"; }

    void TearDown() override
    {
        Stop();
        // The makers are shared by the whole process, so the one set by Start is taken back, or a
        // later test would get a mapping panel it did not ask for.
        ZTRootPanelMakers::Get().mMappingView = nullptr;
    }

    void Stop()
    {
        // A test may have given the application a notification center that lived in its own body
        // and is gone by now. The pointer is cleared before the program stops, so nothing is
        // posted there during the shutdown.
        if (mApp)
            mApp->SetNotificationCenter(nullptr);
        StopWindowApp();
    }

    // The program started in a window of this size, with the pointer in it and its layout settled.
    void Start(int width, int height, const std::vector<std::string>& settings = {})
    {
        // Lets a test call Start repeatedly: the previous program ends before the next one begins.
        Stop();
        // Must be in place before the program starts, because the root view is built during the
        // start and takes its mapping panel from this maker.
        ZTRootPanelMakers::Get().mMappingView = []() -> v::GUIView* { return new ZTMappingView(); };
        std::vector<std::string> arguments{"--general.update=false"};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        // An assertion that fails inside the called function returns from that function alone; the
        // wrapper ends Start too, before the root view is used.
        ASSERT_NO_FATAL_FAILURE(StartWindowApp({.width = width, .height = height, .settings = arguments}));
        // Set anew at every start, since the panel of the previous program went away with it.
        mPanel = dynamic_cast<ZTKontrolPanelView*>(Root()->mKontrolPanel);
        ASSERT_NE(mPanel, nullptr);
        // Clicks are aimed at positions read from the views, so the layout has to stand still
        // before the first one.
        ASSERT_TRUE(mWindow->Settle());
    }

    ZTRootView* Root() const { return dynamic_cast<ZTRootView*>(mApp->GetRootView()); }
    ZTDocument* Document() const { return mApp->GetCurrentDocument(); }
    ZTMenubar* Menubar() const { return dynamic_cast<ZTMenubar*>(Root()->mMenubar); }

    // In the middle of a view, or at a point of it in its own coordinates.
    void Click(const v::GUIView* view, float x = -1.0f, float y = -1.0f)
    {
        ASSERT_NE(view, nullptr);
        // Each axis is handled by itself: a negative value means the middle. In a view 200 wide
        // and 20 high, the defaults click at (100, 10).
        ASSERT_TRUE(mWindow->Click(view, std::array<float, 2>{x < 0.0f ? view->GetWidth() / 2.0f : x,
                                                              y < 0.0f ? view->GetHeight() / 2.0f : y}));
    }

    // xdotool key names, pressed in turn ("ctrl+a", "Return").
    void Key(const std::vector<std::string>& keys) { ASSERT_TRUE(mWindow->Key(keys)); }

    // The row of an item of a menu, found by its name or else by its title.
    static v::GUIView* ItemRow(v::GUIMenu* menu, const std::string& item)
    {
        int32_t index = menu->FindItemByName(item);
        // The name is tried first and the title second, so tests can use "save_buffer" as well as
        // "Font".
        if (index < 0)
            index = menu->FindItemByTitle(item);
        const auto& rows = menu->GetItemsView()->GetChildren();
        // Rows stand in the order of the items, so the item's index finds its row. The negative
        // case is tested before the conversion to an unsigned type, where it would become a huge
        // index.
        return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)] : nullptr;
    }

    // A click on an item of an open menu.
    void ClickItem(v::GUIMenu* menu, const std::string& item)
    {
        ASSERT_NE(menu, nullptr);
        v::GUIView* row = ItemRow(menu, item);
        ASSERT_NE(row, nullptr) << item;
        Click(row);
    }

    // The popup on top, once it is shown.
    v::GUIMenu* TopPopup()
    {
        v::GUI* gui = mApp->GetGUI();
        // An expectation and not an assertion, because an assertion cannot end a function that
        // returns a value. A popup that is already open satisfies the wait at once, so a test must
        // let the old menu close before it asks for the next.
        EXPECT_TRUE(mSession.WaitUntil("a menu opens", [&] { return !gui->GetPopups().empty(); }));
        return gui->GetPopups().empty() ? nullptr : dynamic_cast<v::GUIMenu*>(gui->GetPopups().back().Get());
    }

    v::GUIView* TabButton(v::GUITabPanel* panel, size_t tab) const
    {
        // The strip's children are the tab buttons in tab order; a number past the last one gives
        // null, which the callers check or Click refuses.
        const auto& buttons = panel->mTabBar->mStrip->GetChildren();
        return tab < buttons.size() ? buttons[tab] : nullptr;
    }

    // The window as it shows once its layout has settled; kept beside the test program, to be looked at
    // as a person sees the window.
    zt_test::Image Picture(const std::string& name)
    {
        // Read only after the layout has settled, so the pixels match the positions the views
        // report. The name becomes part of the file name, so a test that takes several pictures
        // gives each its own.
        EXPECT_TRUE(mWindow->Settle());
        zt_test::Image pixels = mWindow->Read();
        EXPECT_FALSE(zt_test::SavePNG(pixels, "panel-window-" + name + ".png").empty()) << name;
        return pixels;
    }

    // The colour at a point of a view, in the view's own coordinates.
    static Colour PixelAt(const zt_test::Image& pixels, const v::GUIView* view, float x, float y)
    {
        // ConvertToWindow expects a point in the space of GetX and GetY, so the view's position is
        // added to the local point first. The result is cut down to a whole pixel.
        const glm::vec2 at = view->ConvertToWindow({view->GetX() + x, view->GetY() + y});
        return pixels.At(int(at.x), int(at.y));
    }

    template <class T>
    static T* FindView(v::GUIView* view)
    {
        // Depth first, with the view itself tested before its children, so the first match in tree
        // order is returned and null when there is none.
        if (auto* found = dynamic_cast<T*>(view))
            return found;
        for (v::GUIView* child : view->GetChildren())
            if (T* found = FindView<T>(child))
                return found;
        return nullptr;
    }

    ZTKontrolPanelView* mPanel = nullptr;
};

TEST_F(PanelWindow, RendererInformationButtonOpensTheDialog)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    ZTDocumentPropertiesView* properties = mPanel->mDocumentProperties;
    ASSERT_NE(properties, nullptr);
    Click(properties->mRendererInfoButton);
    v::GUI* gui = mApp->GetGUI();
    // The dialog opens some time after the click. The cast makes sure that it is this dialog and
    // not just any modal view.
    ASSERT_TRUE(mSession.WaitUntil("the renderer information dialog opens", [&] {
        return dynamic_cast<ZTDialogRendererInfo*>(gui->GetModalView()) != nullptr;
    }));
    Picture("renderer-information");
}

// The panel keeps the width its rows need; the editor side gives way in a small window.
TEST_F(PanelWindow, ThePanelsRowsAndTabsStayWholeFromSmallToLargeWindows)
{
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        ASSERT_NO_FATAL_FAILURE(Start(width, height));
        Picture("project-" + size);

        EXPECT_GE(mPanel->GetWidth(), ZTKontrolPanelView::kMinimumWidth);
        // The panel's right edge, converted to window coordinates, must not pass the window's
        // width; a panel that keeps its minimum width could otherwise hang over the edge at
        // 800x600.
        EXPECT_LE(mPanel->ConvertToWindow({mPanel->GetX() + mPanel->GetWidth(), 0.0f}).x, float(width));
        for (size_t tab = 0; tab < 3; ++tab) {
            auto* button = dynamic_cast<v::GUIButton*>(TabButton(mPanel, tab));
            ASSERT_NE(button, nullptr);
            // Checked against the text width of the last draw, which the picture taken above has
            // made sure of.
            EXPECT_TRUE(ShowsWholeText(button->mLabel)) << button->mLabel->GetText();
        }
        ZTDocumentPropertiesView* properties = mPanel->mDocumentProperties;
        EXPECT_TRUE(ShowsWholeText(properties->mRendererPopup->GetLabel()))
            << properties->mRendererPopup->GetLabel()->GetText() << " in " << properties->mRendererPopup->GetWidth();
        EXPECT_GE(properties->mRendererInfoButton->GetWidth(), 20.0f);
        for (const v::GUITextField* field : {properties->mWidthField, properties->mHeightField}) {
            EXPECT_TRUE(field->IsVisible());
            EXPECT_GE(field->GetWidth(), 40.0f) << field->GetText();
        }
    }
}

TEST_F(PanelWindow, TheOSCPageSwitchesTheInputAndNeverShowsItOnWhileNothingListens)
{
    // A port that is free now is asked for, so the test does not depend on a fixed number that
    // another program may hold.
    const int port = FreeUDPPort();
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720, {"--general.ui.mappingpanel=true", "--mapping.osc.udp.advertise=false",
                                              "--mapping.osc.udp.port=" + std::to_string(port)}));
    auto* panel = dynamic_cast<ZTMappingView*>(Root()->mMappingView);
    ASSERT_NE(panel, nullptr);
    ZTMappingOSCView* page = panel->mOSCView;
    ZTMapping* mapping = mApp->GetMapping();
    ASSERT_NE(mapping, nullptr);
    Click(TabButton(panel, 1));
    ASSERT_TRUE(mSession.WaitUntil("the OSC page shows", [&] { return panel->GetSelectedIndex() == 1; }));
    // Neither setting above turns the input on, so the switch must start unchecked while the label
    // already names the configured port.
    EXPECT_FALSE(page->mEnabledCheckbox->mChecked) << "nothing listens yet";
    EXPECT_EQ(page->mPortLabel->GetText(), "UDP " + std::to_string(port));

    Click(page->mEnabledCheckbox);
    // The click is judged by the mapping itself, then by the setting and the checkbox: all three
    // have to agree. The fallback of false makes a missing setting fail.
    ASSERT_TRUE(mSession.WaitUntil("the switch opens the input", [&] { return mapping->IsOSCInputOpen(); }));
    EXPECT_TRUE(mApp->GetConfig().Get<bool>(kConfigMappingOscEnable, false));
    EXPECT_TRUE(page->mEnabledCheckbox->mChecked);
    Click(page->mLogEnabledCheckbox);
    // The log must be on before the message goes out, as the message is sent just once.
    ASSERT_TRUE(mSession.WaitUntil("the OSC log is on", [&] { return page->mLogEnabledCheckbox->mChecked; }));
    SendOSC(port, "/fader", 0.5f);
    v::GUILogView* log = page->mLogView->GetLogView();
    // UDP gives the sender no answer, so the address appearing in the log is the proof that the
    // message arrived.
    EXPECT_TRUE(mSession.WaitUntil("the message shows in the log",
                                   [&] { return log->GetText().find("/fader") != std::string::npos; }))
        << "nothing arrived on the port: " << log->GetText();
    Picture("osc-on");

    Click(page->mEnabledCheckbox);
    ASSERT_TRUE(mSession.WaitUntil("the switch closes the input", [&] { return !mapping->IsOSCInputOpen(); }));
    EXPECT_FALSE(page->mEnabledCheckbox->mChecked);
    // Binding the same port shows that the application has let go of it. This socket is a
    // temporary and closes at the end of the statement, which frees the port again for the holder
    // below.
    EXPECT_NO_THROW(Poco::Net::DatagramSocket(Poco::Net::SocketAddress("0.0.0.0", Poco::UInt16(port)), false))
        << "the port was not given back";

    // Held by another program: the switch stays off, the page and the log say so.
    Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("0.0.0.0", Poco::UInt16(port)), false);
    // Set up before the click, since the line it looks for is written while the input is being
    // opened.
    zt::test::ScopedLogCapture capture("zt.Mapping", Poco::Message::PRIO_INFORMATION);
    Click(page->mEnabledCheckbox);
    ASSERT_TRUE(mSession.WaitUntil("the input is refused", [&] { return mapping->IsOSCInputRefused(); }));
    // The checkbox shows the state of the input, not the person's wish: after a refused click it
    // is unchecked, although it was just pressed.
    EXPECT_FALSE(page->mEnabledCheckbox->mChecked);
    EXPECT_EQ(page->mPortLabel->GetText(), "UDP " + std::to_string(port) + " unavailable");
    EXPECT_TRUE(capture->Contains("zt.Mapping", "OSC input: UDP port " + std::to_string(port) + " could not be opened"));
    Picture("osc-refused");
}

TEST_F(PanelWindow, ThePageShownIsSavedWithTheProjectAndComesBackWithIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    ZTDocument* document = Document();
    // The document must start unmodified, or the check after the page change would say nothing
    // about that change.
    ASSERT_FALSE(document->IsModified());
    Click(TabButton(mPanel, ZTKontrolPanelView::TAB_PASS));
    ASSERT_TRUE(mSession.WaitUntil("the pass page shows", [&] {
        return mPanel->GetSelectedIndex() == int32_t(ZTKontrolPanelView::TAB_PASS);
    }));
    EXPECT_FALSE(document->IsModified()) << "showing another page is no change to save";

    const std::string path = zt::test::MakeTempDir("panel-page") + "/page.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(path));
    // The write may still be under way when SaveDocument returns; the file is read right below, so
    // it has to be finished first.
    mApp->FinishWrites();
    // The project file is compressed with zlib. Python unpacks it into a file beside it, so the
    // XML is checked without the program's own loader.
    ASSERT_EQ(zt_test::RunTool({"python3", "-c",
                                "import sys, zlib; open(sys.argv[2], 'w').write("
                                "zlib.decompress(open(sys.argv[1], 'rb').read()).decode())",
                                path, path + ".xml"}),
              0);
    std::ifstream file(path + ".xml");
    std::ostringstream xml;
    xml << file.rdbuf();
    // 1 is the index of the pass tab, the page that was showing when the project was saved.
    EXPECT_NE(xml.str().find("<selectedKontrolPanelIndex>1</selectedKontrolPanelIndex>"), std::string::npos);

    // Another page is shown before the project is opened again; otherwise the pass page would
    // simply still be there, and the check below would pass without the file having any part in
    // it.
    Click(TabButton(mPanel, ZTKontrolPanelView::TAB_STAGE));
    ASSERT_TRUE(mSession.WaitUntil("the stage page shows", [&] {
        return mPanel->GetSelectedIndex() == int32_t(ZTKontrolPanelView::TAB_STAGE);
    }));
    mApp->OpenProject(path);
    // Opening puts a new document in place of the old one, so a changed pointer tells that it is
    // done. The old pointer is compared and not used again.
    ASSERT_TRUE(mSession.WaitUntil("the saved project opens", [&] { return Document() != document; }));
    ASSERT_TRUE(mWindow->Settle());
    EXPECT_EQ(mPanel->GetSelectedIndex(), int32_t(ZTKontrolPanelView::TAB_PASS));
    // Restoring the saved page must not count as an edit either.
    EXPECT_FALSE(Document()->IsModified());
}

// Typed into the field, a value of -1, 0 or 1 of the range -1..1 shows as a bar filled to the slider's
// left end, its middle or its right end.
TEST_F(PanelWindow, AFloatsSliderShowsTheTypedValueWhereItsRangePutsIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    ZTDocument* document = Document();
    // With the others gone, the search below can find no other parameter's view, and header 0 is
    // certain to belong to the new parameter.
    while (!document->GetParameters().empty())
        document->RemoveParameter(0);
    document->AddParameter(ZTParameter::CreateDefault(29, document));
    ZTParameterViewFloat1* view = nullptr;
    // The view is assigned inside the condition, so it is set once the wait succeeds.
    ASSERT_TRUE(mSession.WaitUntil("the parameter's view shows",
                                   [&] { return (view = FindView<ZTParameterViewFloat1>(mPanel)) != nullptr; }));
    v::GUITextField* field = view->GetField(0);
    // Placed below its panel's header before a click can find it.
    const v::GUIView* header = mPanel->mParameterPanels[0]->GetPanelHeader(0);
    ASSERT_NE(header, nullptr);
    // A new view may exist before it has been laid out. Until the field lies below the header's
    // lower edge, a click on its reported position could hit the header.
    ASSERT_TRUE(mSession.WaitUntil("the field lies below the header", [&] {
        return field->ConvertToWindow({field->GetX(), field->GetY()}).y >=
               header->ConvertToWindow({header->GetX(), header->GetY()}).y + header->GetHeight();
    }));
    const v::GUISlider* slider = view->GetSlider(0)->GetSlider();
    // The three typed values are the ends and the middle of this default range; with another range
    // the bar would end elsewhere.
    ASSERT_EQ(view->GetSlider(0)->GetRange(), glm::vec2(-1.0f, 1.0f));

    // Brightness along the slider's upper part, clear of the ticks, for each typed value.
    std::vector<int> brightness[3];
    const char* values[3] = {"-1", "0", "1"};
    const std::vector<std::string> keys[3] = {{"minus", "1"}, {"0"}, {"1"}};
    for (int i = 0; i < 3; ++i) {
        // Each round empties the field as a person would: the caret goes to the end, and 16
        // backspaces remove whatever stands there, up to that length. Return then commits the
        // typed value.
        Click(field);
        Key({"End"});
        Key({"--repeat", "16", "BackSpace"});
        Key(keys[i]);
        Key({"Return"});
        ASSERT_TRUE(mSession.WaitUntil(std::string("the field shows ") + values[i],
                                       [&] { return field->GetText() == values[i]; }))
            << "'" << field->GetText() << "'";
        const zt_test::Image pixels = Picture(std::string("float-") + values[i]);
        // Three pixels are left out at each end, where the slider's edge would disturb the
        // comparison, so sample 0 belongs to pixel 3.
        for (int x = 3; x < int(slider->GetWidth()) - 3; ++x) {
            const Colour c = PixelAt(pixels, slider, float(x), 4.0f);
            brightness[i].push_back(c[0] + c[1] + c[2]);
        }
    }
    // -1 leaves the track empty and 1 fills it: together they tell the bar from the track everywhere.
    const std::vector<int>& empty = brightness[0];
    const std::vector<int>& middle = brightness[1];
    const std::vector<int>& full = brightness[2];
    // A slider too narrow for a useful measurement fails here, before the loop could pass on a
    // handful of samples.
    ASSERT_GT(empty.size(), 20u);
    size_t end = 0;
    for (size_t x = 0; x < empty.size(); ++x) {
        // Proves for each sample that bar and track differ clearly, by more than 30 over the sum
        // of the three channels; without that, the comparison below would have no meaning.
        ASSERT_GT(full[x] - empty[x], 30) << "the bar does not stand out at " << x;
        // A sample counts as filled when it is nearer to the full bar than to the empty track:
        // with 150 empty and 450 full, anything above 300. The variable ends one past the last
        // filled sample.
        if (2 * middle[x] > empty[x] + full[x])
            end = x + 1;
    }
    // 0 fills the left half: the bar ends at the middle (the samples start 3 in).
    EXPECT_NEAR(float(end), slider->GetWidth() / 2.0f - 3.0f, 3.0f);
}

TEST_F(PanelWindow, ThePassPreviewTitleFollowsARenameAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    Click(TabButton(mPanel, ZTKontrolPanelView::TAB_PASS));
    v::GUITextField* name = mPanel->mPassProperties->mNameField;
    ASSERT_NE(name, nullptr);
    Click(name);
    // Selects the old name, so that typing replaces it and does not add to it.
    Key({"ctrl+a"});
    ASSERT_TRUE(mWindow->Type("Renamed"));
    Key({"Return"});
    // The wait is for the model alone. The header is then read without another wait, so its title
    // has to change together with the name.
    ASSERT_TRUE(mSession.WaitUntil("the pass is renamed",
                                   [&] { return Document()->GetSelectedPass()->GetLabel() == "Renamed"; }));
    v::GUIPanelHeader* header = mPanel->mLists[ZTKontrolPanelView::TAB_PASS]->GetPanelHeader(0);
    ASSERT_NE(header, nullptr);
    EXPECT_NE(header->GetLabel()->GetText().find("- Renamed"), std::string::npos) << header->GetLabel()->GetText();
}

TEST_F(PanelWindow, UsageStatisticsAndItsPrivacyLinkStandApart)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    Key({"ctrl+comma"});
    v::GUI* gui = mApp->GetGUI();
    ASSERT_TRUE(mSession.WaitUntil("the preferences show",
                                   [&] { return dynamic_cast<ZTOptionsView*>(gui->GetModalView()) != nullptr; }));
    auto* general = dynamic_cast<ZTOptionsGeneralView*>(FindNamedView(gui->GetModalView(), "general"));
    ASSERT_NE(general, nullptr);
    // Both checkboxes with a link beside them follow the same rule, so both pairs go through the
    // same checks.
    for (const auto& [box, link] : {std::pair<v::GUICheckbox*, v::GUIView*>{general->mUsageCheckbox, general->mPrivacyLink},
                                    std::pair<v::GUICheckbox*, v::GUIView*>{general->mDebugCheckbox, general->mLogsLink}}) {
        SCOPED_TRACE(box->mText);
        const float caption = gui->GetGraphics()->GetTextWidth(float(box->mFontSize), box->mText, box->mFont);
        // The box is a square as high as the view, followed by a gap of 5 scaled units and the
        // caption. With x at 10, a height of 20, scale 1 and an 80 wide caption, the text ends at
        // 115.
        const float captionEnd = box->GetX() + box->GetHeight() + 5.0f * box->GetScale() + caption;
        // The checkbox may take its final width after the dialog first appears, so the width is
        // waited for before the link's position is judged.
        ASSERT_TRUE(mSession.WaitUntil("the box holds its caption",
                                       [&] { return box->GetX() + box->GetWidth() >= captionEnd - 0.5f; }))
            << "the box ends at " << box->GetX() + box->GetWidth() << ", its caption at " << captionEnd;
        EXPECT_GT(link->GetX(), captionEnd) << "the link lies over the caption";
    }
    Picture("preferences-general");
}

// A disabled submenu still covers what lies under it: right of each dimmed title only the menu's own
// dark grey shows, whatever the control panel below holds there.
TEST_F(PanelWindow, TheDisabledTransformSubmenuIsOpaque)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    // Opened for the document on purpose: in that scope the Transform menu is disabled, the state
    // this test needs.
    Click(FindNamedView(mPanel, "param_add_document"));
    v::GUIMenu* add = TopPopup();
    ClickItem(add, "Built-in");
    v::GUIMenu* builtin = mPanel->GetSubmenu("Built-in");
    ASSERT_NE(builtin, nullptr);
    // A disabled submenu still opens from its row. It counts as open once it has a parent and is
    // visible.
    ClickItem(builtin, "Transform");
    v::GUIMenu* transform = mPanel->GetSubmenu("Transform");
    ASSERT_TRUE(mSession.WaitUntil("the Transform submenu opens",
                                   [&] { return transform->GetParent() && transform->IsVisible(); }));
    ASSERT_FALSE(transform->IsEnabled());
    const zt_test::Image pixels = Picture("submenu-transform");
    int checked = 0;
    for (v::GUIView* row : transform->GetItemsView()->GetChildren()) {
        auto* title = dynamic_cast<v::GUILabel*>(row->FindChild("label"));
        ASSERT_NE(title, nullptr);
        // Sampling starts 4 pixels after the title's text: the label's left edge, its left padding
        // and the measured text width added up. The letters themselves would not be dark grey.
        const float from = title->GetX() + title->GetPadding()[2] + title->GetTextWidth() + 4.0f;
        // A grid with a step of 3 keeps the number of samples small, and the margins leave out the
        // borders of the row.
        for (float x = from; x < row->GetWidth() - 6.0f; x += 3.0f)
            for (float y = 2.0f; y < row->GetHeight() - 2.0f; y += 3.0f) {
                const Colour c = PixelAt(pixels, row, x, y);
                ++checked;
                // Each channel must lie between 15 and 55. A brighter or coloured pixel means that
                // something underneath shows through; the first one ends the test and names its
                // colour and place.
                for (const int channel : c)
                    ASSERT_TRUE(channel >= 15 && channel <= 55) << ColourText(c) << " at " << x << ", " << y
                                                                << " of " << title->GetText();
            }
    }
    // Guards against passing on nothing: without rows, or with titles that fill them, the loops
    // would check no pixel at all.
    EXPECT_GT(checked, 100);
}

// The shortcut column keeps clear of the menu's edge, so the last key of "Ctrl+-" reads whole.
TEST_F(PanelWindow, FontMenuShortcutsKeepClearOfTheMenusEdge)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    ZTMenubar* bar = Menubar();
    ASSERT_NE(bar, nullptr);
    Click(bar->GetTitle(2));
    v::GUIMenu* format = TopPopup();
    // Confirms that title 2 of the menu bar really opened the format menu before an item is looked
    // for in it.
    ASSERT_EQ(format, bar->mFormatMenu.get());
    ClickItem(format, "Font");
    v::GUIMenu* font = bar->mFontMenu.get();
    ASSERT_TRUE(mSession.WaitUntil("the Font submenu opens",
                                   [&] { return font->GetParent() != nullptr && font->IsVisible(); }));
    Picture("format-font");
    for (v::GUIView* row : font->GetItemsView()->GetChildren()) {
        auto* shortcut = dynamic_cast<v::GUILabel*>(row->FindChild("shortcut"));
        ASSERT_NE(shortcut, nullptr);
        SCOPED_TRACE(shortcut->GetText());
        EXPECT_TRUE(ShowsWholeText(shortcut));
        // The right end of the text is the label's right edge less its right padding. Label and
        // menu have different parents, so both ends are converted to window coordinates before
        // they are compared.
        const float textEnd =
            shortcut->ConvertToWindow({shortcut->GetX() + shortcut->GetWidth() - shortcut->GetPadding()[3], 0.0f}).x;
        const float menuEnd = font->ConvertToWindow({font->GetX() + font->GetWidth(), 0.0f}).x;
        // The distance grows with the menu's scale, so the rule holds at any interface size: at
        // scale 2 it is 16 pixels.
        EXPECT_GE(menuEnd - textEnd, 8.0f * font->GetScale());
    }
}

TEST_F(PanelWindow, SaveBufferProposesTheStagesOwnNameAndExtension)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    v::NotificationCenter center;
    MainLoopRequests requests;
    center.AddObserver(v::NotificationHandler<MainLoopRequests, ZTFileNotification>(&requests, &MainLoopRequests::OnFile));
    // From here on the application's requests arrive in this local center, where the test can read
    // them, and no real file dialog is needed.
    mApp->SetNotificationCenter(&center);
    ZTMenubar* bar = Menubar();
    ZTPass* pass = Document()->GetSelectedPass();
    ASSERT_NE(pass, nullptr);
    // Two cases in a fixed order: a stage that watches no file proposes the pass's label with the
    // stage's extension, and a stage that does proposes the file's own name without its folder.
    const std::string expected[] = {pass->GetLabel() + ".frag", "watched.glsl"};
    for (const std::string& name : expected) {
        // The path is set in the second round only. It stays on the stage afterwards, so the case
        // without a watched file has to come first.
        if (name == "watched.glsl")
            pass->GetShaderStage(pass->GetSelectedShaderStageIndex())->mFileWatchPath = "/somewhere/watched.glsl";
        Click(bar->GetTitle(0));
        ASSERT_EQ(TopPopup(), bar->mFileMenu.get());
        // Counted before the click, so that the wait below needs a new request and is not
        // satisfied by the one from the previous round.
        const size_t asked = requests.mSavePaths.size();
        ClickItem(bar->mFileMenu.get(), "save_buffer");
        // The test stands in for the main loop, whose requests it hands out.
        ASSERT_TRUE(mSession.WaitUntil("a save dialog is asked for", [&] {
            // Posted requests wait in the center until they are dispatched, so each attempt of the
            // wait hands them out before it looks at the list.
            center.Dispatch();
            return requests.mSavePaths.size() > asked;
        }));
        EXPECT_EQ(requests.mSavePaths.back(), name);
        // The next round asks for the top popup again; a menu still closing would be taken for the
        // new one.
        ASSERT_TRUE(mSession.WaitUntil("the menu closes", [&] { return mApp->GetGUI()->GetPopups().empty(); }));
    }
    // The observer points to a local object, so it is taken out before that object goes away at
    // the end of the test.
    center.RemoveObserver(v::NotificationHandler<MainLoopRequests, ZTFileNotification>(&requests, &MainLoopRequests::OnFile));
}

// The letters of an offered word stand evenly, as in "smoothstep" after "smoo".
TEST_F(PanelWindow, CompletionWordsAreDrawnWithoutGapsBetweenTheirLetters)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    ZTEditorShaderStageView* stage = mApp->FindEditorStageView(Document(), 0, 4);
    ASSERT_NE(stage, nullptr);
    v::GUITextArea* area = stage->GetTextArea();
    // The click gives the text area the keyboard; the keys that follow would otherwise go
    // elsewhere.
    Click(area, 100.0f, 40.0f);
    Key({"ctrl+End"});
    // A new line at the end keeps the typed letters apart from the existing text, so "smoo" is a
    // word of its own.
    Key({"Return"});
    ASSERT_TRUE(mWindow->Type("smoo"));
    auto* menu = dynamic_cast<v::GUIMenu*>(FindNamedView(area, "completionMenu"));
    ASSERT_NE(menu, nullptr);
    // The menu can be visible with other words while the letters are still arriving, so the wait
    // needs the row as well.
    ASSERT_TRUE(
        mSession.WaitUntil("smoothstep is offered", [&] { return menu->IsVisible() && ItemRow(menu, "smoothstep"); }));
    auto* title = dynamic_cast<v::GUILabel*>(ItemRow(menu, "smoothstep")->FindChild("label"));
    ASSERT_NE(title, nullptr);
    const zt_test::Image pixels = Picture("completion");

    // Columns of the title that carry ink, then the blank runs between the letters.
    std::vector<bool> ink;
    for (int x = 0; x < int(title->GetWidth()); ++x) {
        bool inked = false;
        // A column has ink as soon as one of its pixels is bright; the loop then stops. Two rows
        // at the top and bottom are left out so that the row's edge is not taken for a letter.
        for (int y = 2; y < int(title->GetHeight()) - 2 && !inked; ++y) {
            const Colour c = PixelAt(pixels, title, float(x), float(y));
            // The limit is an average of 90 per channel, 270 in all, which separates the bright
            // letters from the dark menu.
            inked = c[0] + c[1] + c[2] > 3 * 90;
        }
        ink.push_back(inked);
    }
    std::vector<int> gaps;
    // -1 means that no letter has been met yet, so the blank columns before the word are not
    // counted as a gap.
    int run = -1;
    for (const bool inked : ink) {
        if (inked && run > 0)
            gaps.push_back(run);
        // Ink sets the count to 0 and a blank adds one, but only after the first letter. For the
        // columns blank, ink, ink, blank, blank, ink, blank the count runs -1, 0, 0, 1, 2, 0, 1,
        // and one gap of 2 is stored; the blanks after the last letter never become a gap.
        run = inked ? 0 : run < 0 ? -1 : run + 1;
    }
    // "smoothstep" has ten letters and so nine gaps. Fewer would mean that letters touch, more
    // that a letter was split.
    ASSERT_EQ(gaps.size(), 9u) << "ten letters";
    // The widest gap may exceed the narrowest by one pixel, the difference that rounding to whole
    // pixels can make.
    EXPECT_LE(*std::max_element(gaps.begin(), gaps.end()), *std::min_element(gaps.begin(), gaps.end()) + 1);
}

// The layout a person saved, read from the settings file at start: the editor toggles in the stacked
// layout, which is also what a number naming no layout gives.
TEST_F(PanelWindow, ToggleEditorIsOfferedExactlyInTheSavedLayoutWhereItActs)
{
    // This first start serves to learn the folder of the settings file; the loop then starts the
    // program once for each layout.
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    const std::string settings = v::JoinPath(mApp->GetConfPath(), "app.cfg");
    // 1 and 2 are the layouts where the editor does not toggle. 0 is the stacked one, and 7 and -1
    // name no layout and must behave like it.
    for (const int layout : {1, 2, 0, 7, -1}) {
        SCOPED_TRACE(layout);
        // The program is stopped before the file is written, so that nothing it saves while
        // closing can replace the line below.
        Stop();
        // The stream is a temporary: it replaces the file's old content and is closed at the end
        // of the statement, before Start reads the file.
        std::ofstream(settings) << "general.displayMode = " << layout << "\n";
        ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
        ASSERT_EQ(mApp->GetConfig().Get<int>(kConfigGeneralDisplayMode, -1), layout);
        v::GUIMenu* view = Menubar()->mViewMenu.get();
        const int32_t item = view->FindItemByName("toggle_editor");
        ASSERT_GE(item, 0);
        const bool stacked = layout != 1 && layout != 2;
        EXPECT_EQ(view->IsItemEnabled(size_t(item)), stacked);
        // What the item offers is what the command does.
        const bool shown = Root()->mEditorTabPanel->IsVisible();
        // The visibility must change exactly when the item is enabled: in a stacked layout the
        // call flips it, in layouts 1 and 2 it stays as it was.
        mApp->ToggleEditor();
        EXPECT_EQ(Root()->mEditorTabPanel->IsVisible() != shown, stacked);
    }
}

TEST_F(PanelWindow, AnExampleNamesTheWindowOnceLoaded)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    const std::vector<ZTStockEntry> entries = GetStockProjectList();
    // Takes the first entry that opens a file of the program's own: separators open nothing, and
    // entries beginning with "http" are web links.
    const auto example = std::find_if(entries.begin(), entries.end(), [](const ZTStockEntry& entry) {
        return entry.file != "separator" && entry.file.rfind("http", 0) != 0;
    });
    ASSERT_NE(example, entries.end());
    // Posts the notification with the entry's file, so the project is opened through the
    // application's own notification handling and not by a direct call.
    mApp->GetNotificationCenter()->PostNotification(new ZTStockMenuNotification(example->file));
    // Loading goes on after the post, so the title is waited for. It is built from the entry's
    // title, not from its file name.
    ASSERT_TRUE(mSession.WaitUntil("the window is named after the example",
                                   [&] { return mApp->GetMainDisplay()->mTitle == "Zentrope - " + example->title; }))
        << mApp->GetMainDisplay()->mTitle;
}

} // namespace
} // namespace panelwindow
