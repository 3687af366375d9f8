// The parameter panel: one titled panel per parameter with its view, the open state kept by the
// parameters, and removal through the shared confirmation menu, with the panel rebuilt from inside
// its own handler.
#include "tests/src/ui/UITestSupport.h"

#include "app/ZTApplicationServices.h"
#include "parameters/ZTParameter.h"
#include "ui/parameters/ZTParameterPanel.h"
#include "ui/parameters/ZTParameterView.h"

#include "v/core/time/v_Clock.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include <memory>

namespace uitest {
namespace {

// The application's confirmation menu as the application builds it.
class ConfirmingServices : public ZTApplicationServices {
public:
    ConfirmingServices()
    {
        // The order fixes the indexes the tests read: the caption is item 0, the separator item 1
        // and OK item 2. A removal request overwrites the caption, so item 0 then reads "Remove
        // Parameter...".
        mMenu->AddItem("Confirm...", "", "");
        mMenu->SetItemEnabled(static_cast<size_t>(0), false);
        mMenu->AddSeparator("");
        mMenu->AddItem("OK", "", "");
    }
    v::GUIMenu* GetConfirmationMenu() override { return mMenu.get(); }
    // One menu serves every request, so a handler bound by an earlier request would still be there
    // for the next unless the panel takes it off.
    v::RefOwner<v::GUIMenu> mMenu{new v::GUIMenu()};
};

class ParameterPanelTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The clock and the services are installed as global pointers to members of this fixture,
        // so TearDown has to reset both before the fixture is destroyed.
        v::SetClockSource(&mClock);
        ZTApplicationServices::Set(&mServices);
        mPanel = new ZTParameterPanel();
        mPanel->SetFrame({0, 0, 300, 280});
        mGUI->AddView(mPanel);
        mPanel->mRemoveRequestEvent.AddHandler(
            v::EventHandler<ParameterPanelTest, unsigned long>(this, &ParameterPanelTest::OnRemoveRequest));
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            mParameters.push_back(ZTParameter::Create(ZTParameter::CONSTANT_FLOAT1, name, name, nullptr, nullptr));
    }
    void TearDown() override
    {
        // A test that gives the panel up itself sets mPanel to null, which keeps its reference
        // from being released twice.
        if (mPanel) {
            mGUI->RemoveView(mPanel);
            mPanel->Release();
        }
        mGUI->CloseAllPopups();
        ZTApplicationServices::Set(nullptr);
        v::SetClockSource(nullptr);
        UITest::TearDown();
    }
    // Builds the raw pointer list the panel takes, in the order of mParameters, so a panel's index
    // is also the parameter's index. Ownership stays with mParameters, and an entry is valid only
    // until its parameter is erased.
    std::vector<ZTParameter*> List() const
    {
        std::vector<ZTParameter*> list;
        for (const auto& parameter : mParameters)
            list.push_back(parameter.get());
        return list;
    }
    // Finds the first button among the header's children, or returns null if there is none. The
    // tests fetch it anew for each click, because SetParameters rebuilds the panels and an older
    // pointer may be stale.
    v::GUIButton* RemoveButton(size_t panel) const
    {
        for (v::GUIView* child : mPanel->GetPanelHeader(panel)->GetChildren())
            if (auto* button = dynamic_cast<v::GUIButton*>(child))
                return button;
        return nullptr;
    }
    // Sends the button's action event directly, without mouse input. True stands for the press and
    // false for the release, and it is the release that opens the menu.
    static void Release(v::GUIButton* button, bool pressed)
    {
        button->mActionEvent.Notify(button, pressed);
    }
    v::GUIMenu* Menu() const { return mServices.mMenu.get(); }

public:
    // As the owner does: the parameter goes first, then the list comes back shortened.
    bool OnRemoveRequest(void*, unsigned long& index)
    {
        mRequests.push_back(index);
        // Erasing destroys the parameter while the panel still holds the view made for it, and the
        // next call replaces that view while the panel's own event is still being delivered. Both
        // have to work without touching what is gone.
        mParameters.erase(mParameters.begin() + static_cast<std::ptrdiff_t>(index));
        mPanel->SetParameters(List());
        return false;
    }

protected:
    v::ManualClock mClock;
    ConfirmingServices mServices;
    ZTParameterPanel* mPanel = nullptr;
    std::vector<std::unique_ptr<ZTParameter>> mParameters;
    std::vector<unsigned long> mRequests;
};

TEST_F(ParameterPanelTest, EachParameterGetsATitledPanelWithItsViewAndARemoveButton)
{
    mPanel->SetParameters({});
    EXPECT_EQ(mPanel->GetPanelCount(), 0u);

    mParameters[1]->mUIExpanded = false;
    mPanel->SetParameters(List());
    ASSERT_EQ(mPanel->GetPanelCount(), 3u);
    const char* const titles[3] = {"Alpha", "Beta", "Gamma"};
    for (size_t i = 0; i < 3; ++i) {
        v::GUIPanelHeader* header = mPanel->GetPanelHeader(i);
        EXPECT_EQ(header->GetLabel()->GetText(), titles[i]);
        // 99 is the default for a missing property. It lies outside the valid indexes 0 to 2, so a
        // header without an index fails here.
        EXPECT_EQ(header->GetProperty<uint64_t>("index", 99), i);
        EXPECT_EQ(mPanel->IsPanelExpanded(i), i != 1) << "the stored state, without animation";
        auto* view = dynamic_cast<ZTParameterView*>(mPanel->GetPanelContent(i));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetParameter(), mParameters[i].get());
        v::GUIButton* button = RemoveButton(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(header->GetChildren().back(), button);
        EXPECT_EQ(button->mLabel->GetText(), "x");
        EXPECT_EQ(button->GetProperty<uint64_t>("index", 99), i);
    }

    // A click opens the closed panel and the parameter remembers it through the next rebuild.
    v::GUIPanelHeader* header = mPanel->GetPanelHeader(1);
    header->mClickEvent.Notify(header, v::VoidEventArg());
    EXPECT_TRUE(mParameters[1]->mUIExpanded);
    // Alpha started open, so the same click closes it. Together with Beta this covers both
    // directions of the toggle.
    header = mPanel->GetPanelHeader(0);
    header->mClickEvent.Notify(header, v::VoidEventArg());
    EXPECT_FALSE(mParameters[0]->mUIExpanded);
    mPanel->SetParameters(List());
    EXPECT_FALSE(mPanel->IsPanelExpanded(0));
    EXPECT_TRUE(mPanel->IsPanelExpanded(1));
}

TEST_F(ParameterPanelTest, RemovalAsksFirstAndTheRebuiltPanelKeepsTheOthersStates)
{
    mParameters[2]->mUIExpanded = false;
    mPanel->SetParameters(List());
    Settle(*mGUI);

    Release(RemoveButton(0), true);
    EXPECT_TRUE(mGUI->GetPopups().empty()) << "a press alone asks nothing";
    Release(RemoveButton(0), false);
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    // The popup has to be the shared menu itself, not a copy, since the choice is later sent
    // through that menu.
    EXPECT_EQ(mGUI->GetPopups()[0].Get(), Menu());
    EXPECT_EQ(Menu()->GetItemTitle(0), "Remove Parameter...");
    EXPECT_EQ(Menu()->GetItemTitle(2), "OK");

    // Dismissed: nothing goes. The next request replaces the stale binding.
    mGUI->CloseAllPopups();
    EXPECT_EQ(mParameters.size(), 3u);
    // The dismissed request was for index 0 and this one is for index 1. With both handlers still
    // bound, one OK would report two removals, so the count must be 1.
    Release(RemoveButton(1), false);
    EXPECT_EQ(Menu()->mChooseEvent.GetHandlerCount(), 1u);
    Menu()->mChooseEvent.Notify(Menu(), v::VoidEventArg());
    EXPECT_EQ(mRequests, std::vector<unsigned long>{1});
    // The handler is gone after the choice, even though the panel was rebuilt while it ran.
    EXPECT_EQ(Menu()->mChooseEvent.GetHandlerCount(), 0u);

    ASSERT_EQ(mPanel->GetPanelCount(), 2u);
    EXPECT_EQ(mPanel->GetPanelHeader(0)->GetLabel()->GetText(), "Alpha");
    EXPECT_EQ(mPanel->GetPanelHeader(1)->GetLabel()->GetText(), "Gamma");
    EXPECT_TRUE(mPanel->IsPanelExpanded(0));
    EXPECT_FALSE(mPanel->IsPanelExpanded(1));
    // Gamma moved from index 2 to 1, and its button must carry the new index or the next request
    // would name a parameter that no longer exists.
    EXPECT_EQ(RemoveButton(1)->GetProperty<uint64_t>("index", 99), 1u);

    // Removing the first of the rest leaves indexes starting at 0.
    Release(RemoveButton(0), false);
    Menu()->mChooseEvent.Notify(Menu(), v::VoidEventArg());
    ASSERT_EQ(mPanel->GetPanelCount(), 1u);
    EXPECT_EQ(mPanel->GetPanelHeader(0)->GetLabel()->GetText(), "Gamma");
    EXPECT_EQ(mPanel->GetPanelHeader(0)->GetProperty<uint64_t>("index", 99), 0u);
}

TEST_F(ParameterPanelTest, APanelGoneWhileItsRequestIsOpenIsNotCalledBack)
{
    mPanel->SetParameters(List());
    Settle(*mGUI);
    Release(RemoveButton(2), false);
    mGUI->RemoveView(mPanel);
    mPanel->Release();
    // The null tells TearDown that the panel's reference has already been given back.
    mPanel = nullptr;
    // The menu outlives the panel, so a handler left bound to it would now run on a destroyed
    // panel. Choosing OK must therefore reach nobody and leave all three parameters in place.
    Menu()->mChooseEvent.Notify(Menu(), v::VoidEventArg());
    EXPECT_TRUE(mRequests.empty());
    EXPECT_EQ(mParameters.size(), 3u);
}

} // namespace
} // namespace uitest
