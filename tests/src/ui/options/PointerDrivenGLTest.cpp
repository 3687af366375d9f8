// The program driven as a person drives it, with the pointer through the X server (xdotool): the
// preferences opened from the menu bar, a setting changed and the language chosen for the next start,
// and an OSC input learned onto a parameter's slider from the mapping panel. The windows are saved as
// PNGs beside the tests.
#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTShellParts.h"
#include "tests/src/ui/WindowAppSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/dialogs/ZTAboutView.h"
#include "ui/dialogs/ZTFileBrowserView.h"
#include "ui/mapping/ZTMappingView.h"
#include "ui/options/ZTOptionsView.h"
#include "ui/ZTMenubar.h"
#include "ui/ZTRootView.h"

#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIList.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Named: the test files of this executable are compiled together.
namespace pointer_driven {

// Sends one OSC message with a single float argument to a port on loopback, as a controller would:
// from a port of its own that stays the same, since a mapping is learned per sender.
const char* const kOSCSender = R"(
import socket, struct, sys
def pad(b):
    return b + b'\0' * (4 - len(b) % 4)
port, address, value = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
packet = pad(address.encode()) + pad(b',f') + struct.pack('>f', value)
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sender.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sender.bind(('127.0.0.1', port + 1))
sender.sendto(packet, ('127.0.0.1', port))
)";

class PointerDriven : public zt_test::WindowAppFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zt_test::ProgramXServer::Get().IsRunning()) << "Xvfb did not start";
        // The settings of each run go to a home of its own, where the next start finds them.
        mHome = zt::test::MakeTempDir("pointer_driven");
        setenv("HOME", mHome.c_str(), 1);
    }

    void TearDown() override { StopWindowApp(); }

    // With the panels the program's start installs besides the window's own.
    void Start(const std::vector<std::string>& extra)
    {
        ZTRootPanelMakers::Get().mFileBrowser = []() -> ZTFileBrowserPanel* { return new ZTFileBrowserView(); };
        ZTRootPanelMakers::Get().mMappingView = []() -> v::GUIView* { return new ZTMappingView(); };
        StartWindowApp({.settings = extra});
    }

    v::GUI* Gui() const { return v::GUI::Get(mApp->GetMainDisplay()); }
    ZTRootView* Root() const { return dynamic_cast<ZTRootView*>(mApp->GetRootView()); }
    ZTMenubar* Bar() const { return dynamic_cast<ZTMenubar*>(Root()->mMenubar); }

    // A click at a point of a view, in the view's own coordinates.
    void ClickAt(const v::GUIView* view, std::array<float, 2> point) { ASSERT_TRUE(mWindow->Click(view, point)); }

    void Click(const v::GUIView* view) { ASSERT_TRUE(mWindow->Click(view)); }

    // Clicks an item of an open menu, in the middle of its row.
    void ClickItem(v::GUIMenu* menu, int32_t index)
    {
        ASSERT_GE(index, 0);
        ASSERT_TRUE(mWindow->Settle());
        float top = -1.0f, bottom = -1.0f;
        for (float y = 0.0f; y < menu->GetHeight(); y += 1.0f)
            if (menu->GetItemIndexAt(y) == index) {
                if (top < 0.0f)
                    top = y;
                bottom = y;
            }
        ASSERT_GE(top, 0.0f) << "item " << index << " has no row";
        ClickAt(menu, {menu->GetWidth() / 2.0f, (top + bottom) / 2.0f});
    }

    // Opens a menu of the bar by its title and chooses an item.
    void ChooseFromBar(size_t title, v::GUIMenu* menu, const std::string& name)
    {
        Click(Bar()->GetTitle(title));
        ASSERT_TRUE(mSession.WaitUntil(name + ": the menu opens", [&] { return Gui()->GetPopups().size() == 1; }));
        ClickItem(menu, menu->FindItemByName(name));
        ASSERT_TRUE(mSession.WaitUntil(name + ": the menu closes", [&] { return Gui()->GetPopups().empty(); }));
    }

    // Opens a popup button's menu and chooses an item by its place.
    void ChooseFromPopup(v::GUIPopup* popup, size_t index)
    {
        Click(popup);
        ASSERT_TRUE(mSession.WaitUntil("the popup's menu opens", [&] { return Gui()->GetPopups().size() == 1; }));
        ClickItem(popup->GetMenu(), int32_t(index));
        ASSERT_TRUE(mSession.WaitUntil("the popup's menu closes", [&] { return Gui()->GetPopups().empty(); }));
    }

    ZTOptionsView* OpenPreferences()
    {
        ChooseFromBar(1, Bar()->mEditMenu.get(), "preferences");
        // Made when the menu's request is delivered.
        EXPECT_TRUE(mSession.WaitUntil("the preferences show", [&] {
            return mApp->GetOptionsView() && Gui()->GetModalView() == mApp->GetOptionsView();
        }));
        return mApp->GetOptionsView();
    }

    void SavePicture(const std::string& name)
    {
        ASSERT_TRUE(mWindow->Settle());
        EXPECT_FALSE(mWindow->Save(name).empty()) << name;
    }

    // Clicks each page's tab and saves the page as the window shows it.
    void CapturePages(ZTOptionsView* dialog, const std::string& language)
    {
        const char* const names[] = {"general", "editor", "output", "shader"};
        v::GUITabBar* tabs = dialog->mTabPanel->mTabBar;
        for (size_t i = 0; i < 4; ++i) {
            Click(tabs->GetTabButton(i));
            ASSERT_TRUE(mSession.WaitUntil(std::string(names[i]) + " page",
                                           [&] { return dialog->mTabPanel->GetSelectedIndex() == int32_t(i); }));
            SavePicture("preferences-" + language + "-" + names[i]);
        }
    }

    std::string mHome;
};

v::GUISlider* FindMappableSlider(v::GUIView* view)
{
    if (auto* slider = dynamic_cast<v::GUISlider*>(view))
        if (slider->mProperties.count(ZTMappingTag::TARGET) != 0 && slider->IsVisibleInHierarchy())
            return slider;
    for (v::GUIView* child : view->GetChildren())
        if (v::GUISlider* found = FindMappableSlider(child))
            return found;
    return nullptr;
}

TEST_F(PointerDriven, PreferencesFromTheMenuChangeSettingsThatTheNextStartUses)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--general.lang=0"}));
    ZTOptionsView* dialog = OpenPreferences();
    ASSERT_NE(dialog, nullptr);
    CapturePages(dialog, "en");

    // Editor page: one click, one key.
    auto* editor = static_cast<ZTOptionsEditorView*>(dialog->GetPage(1));
    Click(dialog->mTabPanel->mTabBar->GetTabButton(1));
    const bool shadow = mApp->GetConfig().Get<bool>(kConfigEditorTextShadow, true);
    Click(editor->mTextShadowCheckbox);
    EXPECT_TRUE(mSession.WaitUntil("the text shadow changes",
                                   [&] { return mApp->GetConfig().Get<bool>(kConfigEditorTextShadow, shadow) != shadow; }));

    // Output page: "Editor" as the output type opens the output window.
    auto* output = static_cast<ZTOptionsOutputView*>(dialog->GetPage(2));
    Click(dialog->mTabPanel->mTabBar->GetTabButton(2));
    ChooseFromPopup(output->mExtTypePopup, 2);
    EXPECT_EQ(mApp->GetConfig().Get<int>(kConfigOutputExtType, 0), 2);
    EXPECT_TRUE(mSession.WaitUntil("the output window opens", [&] { return mApp->GetOutputDisplay() != nullptr; }));
    // Closed again from the setting: the window would cover the dialog.
    mApp->GetConfig().Set<int>(kConfigOutputExtType, 0);
    ASSERT_TRUE(mSession.WaitUntil("the output window closes", [&] { return mApp->GetOutputDisplay() == nullptr; }));
    ASSERT_TRUE(mWindow->Focus());

    // General page: the privacy link puts the preferences away and shows the about box on its privacy tab.
    auto* general = static_cast<ZTOptionsGeneralView*>(dialog->GetPage(0));
    Click(dialog->mTabPanel->mTabBar->GetTabButton(0));
    Click(general->mPrivacyLink);
    ASSERT_TRUE(mSession.WaitUntil("the about box shows",
                                   [&] { return dynamic_cast<ZTAboutView*>(Gui()->GetModalView()) != nullptr; }));
    auto* about = dynamic_cast<ZTAboutView*>(Gui()->GetModalView());
    EXPECT_EQ(about->mTabPanel->GetSelectedIndex(), ZTAboutView::kTabPrivacy);
    SavePicture("preferences-privacy");
    ASSERT_TRUE(mWindow->Key({"Escape"}));
    ASSERT_TRUE(mSession.WaitUntil("the about box closes", [&] { return Gui()->GetModalView() == nullptr; }));

    // Back on the page it was left on; "日本語" is stored but the interface changes only at the next start.
    EXPECT_EQ(OpenPreferences(), dialog);
    EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), 0);
    ChooseFromPopup(general->mLanguagePopup, 1);
    EXPECT_EQ(mApp->GetConfig().Get<int>(kConfigGeneralLang, 0), 1);
    EXPECT_EQ(Bar()->GetTitle(0)->GetText(), "File");
    Click(dialog->mOKButton);
    ASSERT_TRUE(mSession.WaitUntil("the preferences close", [&] { return Gui()->GetModalView() == nullptr; }));

    // What quitting writes.
    mApp->SaveConfig();
    StopWindowApp();
    const std::string settings = zt::test::ReadAll(mHome + "/.Zentrope/app.cfg");
    EXPECT_NE(settings.find("\ngeneral.lang: 1\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\n" + kConfigEditorTextShadow + ": " + (shadow ? "false" : "true") + "\n"),
              std::string::npos)
        << settings;

    ASSERT_NO_FATAL_FAILURE(Start({}));
    EXPECT_EQ(Bar()->GetTitle(0)->GetText(), "ファイル");
    dialog = OpenPreferences();
    ASSERT_NE(dialog, nullptr);
    CapturePages(dialog, "ja");
}

TEST_F(PointerDriven, AnOSCInputIsLearnedOntoASliderFromTheMappingPanel)
{
    const std::string project = mHome + "/level.ztproj";
    zt::test::WriteAll(project, "<ztxml v='20'><document><params><uiExpanded>1</uiExpanded>"
                                "<param type='CONSTANT_FLOAT1'><displayName>level</displayName>"
                                "<variableName>level</variableName><uiExpanded>1</uiExpanded></param></params></document></ztxml>");
    // Fixed for the run, apart from other runs of this test on the machine.
    const int port = 47000 + int(getpid() % 1000);
    ASSERT_NO_FATAL_FAILURE(Start({"--general.ui.mappingpanel=false", "--mapping.osc.enable=true",
           "--mapping.osc.udp.port=" + std::to_string(port), "--mapping.osc.udp.advertise=false", project}));
    const auto send = [&](const std::string& value) {
        ASSERT_EQ(zt_test::RunTool({"python3", "-c", kOSCSender, std::to_string(port), "/fader/1", value}), 0);
    };

    ASSERT_FALSE(Root()->IsMappingPanelVisible());
    ChooseFromBar(3, Bar()->mViewMenu.get(), "toggle_mapping_panel");
    ASSERT_TRUE(mSession.WaitUntil("the mapping panel shows", [&] { return Root()->IsMappingPanelVisible(); }));
    auto* panel = dynamic_cast<ZTMappingView*>(Root()->mMappingView);
    ASSERT_NE(panel, nullptr);
    Click(panel->mTabBar->GetTabButton(1));
    ASSERT_TRUE(mSession.WaitUntil("the OSC page", [&] { return panel->GetSelectedIndex() == 1; }));
    ZTMappingOSCView* osc = panel->mOSCView;
    ASSERT_EQ(osc->mList->GetRowCount(), 0u);

    v::GUISlider* slider = FindMappableSlider(Root());
    ASSERT_NE(slider, nullptr) << "the parameter has no slider on screen";
    Click(osc->mLearnButton);
    ASSERT_TRUE(mSession.WaitUntil("learning starts", [&] { return mApp->GetMapping()->GetLearn(); }));
    Click(slider);
    send("0.5");
    ASSERT_TRUE(mSession.WaitUntil("a mapping row", [&] { return osc->mList->GetRowCount() == 1; }));
    Click(osc->mLearnButton);
    ASSERT_TRUE(mSession.WaitUntil("learning ends", [&] { return !mApp->GetMapping()->GetLearn(); }));

    // Further values drive the slider.
    for (const char* value : {"0.8", "0.25"}) {
        send(value);
        EXPECT_TRUE(mSession.WaitUntil(std::string("the slider at ") + value,
                                       [&] { return std::abs(slider->mValue - std::stof(value)) < 1e-4f; }))
            << value << " gave " << slider->mValue;
    }
    EXPECT_EQ(osc->mList->GetRowCount(), 1u);
    SavePicture("mapping-osc-learned");
}

} // namespace pointer_driven
