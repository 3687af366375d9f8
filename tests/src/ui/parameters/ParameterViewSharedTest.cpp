// The shared-image view against the test sharing source: the server list follows the registry, a
// choice stores the server's identifier, and the popup mirrors what the parameter keeps.
#include "tests/src/ui/UITestSupport.h"

#include "app/ZTLocalization.h"
#include "parameters/ZTParameterShared.h"
#include "render/ZTSharing.h"
#include "tests/support/TestSharingSource.h"
#include "ui/parameters/ZTParameterViewShared.h"

#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace uitest {
namespace {

class ParameterViewSharedTest : public UITest {
public:
    bool OnSettings(void*, v::VoidEventArg&)
    {
        ++mSettingsEvents;
        return false;
    }

protected:
    void SetUp() override
    {
        UITest::SetUp();
        mSource = std::make_unique<zt::test::TestSharingSource>();
        mParameter = ZTParameter::Create(ZTParameter::SHARED, "Shared", "shared", nullptr, nullptr);
        mShared = dynamic_cast<ZTParameterShared*>(mParameter.get());
        ASSERT_NE(mShared, nullptr);
        mShared->mSettingsChangedEvent.AddHandler(
            v::EventHandler<ParameterViewSharedTest, v::VoidEventArg>(this, &ParameterViewSharedTest::OnSettings));
    }
    void TearDown() override
    {
        mView.reset();
        mParameter.reset();
        mSource.reset();
        ZTCurrentLanguage = ZTLanguage::ENGLISH;
        UITest::TearDown();
    }

    ZTParameterViewShared* MakeView()
    {
        mView.reset(ZTCreateParameterView(mParameter.get()));
        auto* view = dynamic_cast<ZTParameterViewShared*>(mView.get());
        EXPECT_NE(view, nullptr);
        return view;
    }
    // The popup's items; the first stays first, the servers after it in a fixed order.
    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        v::GUIMenu* menu = Popup()->GetMenu();
        for (size_t i = 0; i < menu->GetItemCount(); ++i)
            items.push_back(menu->GetItemTitle(i));
        if (!items.empty())
            std::sort(items.begin() + 1, items.end());
        return items;
    }
    v::GUIPopup* Popup() const { return static_cast<ZTParameterViewShared*>(mView.get())->GetServerPopup(); }
    std::string Shown() const { return Popup()->GetSelectedTitle(); }
    // Picks an item by its title from the open menu, as a person does.
    void Choose(const std::string& title)
    {
        v::GUIMenu* menu = Popup()->GetMenu();
        for (size_t i = 0; i < menu->GetItemCount(); ++i) {
            if (menu->GetItemTitle(i) != title)
                continue;
            menu->SetHighlightedIndex(static_cast<int32_t>(i));
            menu->mChooseEvent.Notify(menu, v::VoidEventArg());
            return;
        }
        ADD_FAILURE() << "no item " << title;
    }
    int TakeSettingsEvents() { return std::exchange(mSettingsEvents, 0); }

    std::unique_ptr<zt::test::TestSharingSource> mSource;
    std::unique_ptr<ZTParameter> mParameter;
    ZTParameterShared* mShared = nullptr;
    v::RefOwner<ZTParameterView> mView;
    int mSettingsEvents = 0;
};

TEST_F(ParameterViewSharedTest, TheListShowsNoneThenEveryServerAsTheRegistryAnnouncesIt)
{
    ZTParameterViewShared* view = MakeView();
    ASSERT_NE(view, nullptr);
    // The texture editor below the server row has no caption of its own.
    EXPECT_EQ(ChildNames(view), (std::vector<std::string>{"Variable", "Server", ""}));
    EXPECT_EQ(Items(), std::vector<std::string>{"None"});
    EXPECT_EQ(Popup()->GetSelectedIndex(), 0);

    mSource->Add("1", "A", "B");
    mSource->Drain();
    EXPECT_EQ(Items(), (std::vector<std::string>{"None", "A - B"}));
    // A second caption left empty adds no dash; markup in a name from another program is shown inert.
    mSource->Add("2", "C", "");
    mSource->Add("3", "D\33s+90\33", "E");
    mSource->Drain();
    EXPECT_EQ(Items(), (std::vector<std::string>{"None", "A - B", "C", "D\xEF\xBF\xBDs+90\xEF\xBF\xBD - E"}));
    EXPECT_EQ(Shown(), "None");
    EXPECT_EQ(TakeSettingsEvents(), 0);

    // In Japanese the row and the first item are named in Japanese.
    ZTCurrentLanguage = ZTLanguage::JAPANESE;
    view = MakeView();
    EXPECT_EQ(ChildNames(view), (std::vector<std::string>{"変数", "サーバー", ""}));
    EXPECT_EQ(Shown(), "なし");
}

TEST_F(ParameterViewSharedTest, ChoosingStoresTheIdentifierOnceAndNoneClearsIt)
{
    mSource->Add("id-1", "A", "B");
    mSource->Add("id-2", "C", "D");
    mSource->Drain();
    MakeView();

    Choose("A - B");
    EXPECT_EQ(mShared->GetServerName(), "id-1");
    EXPECT_EQ(Shown(), "A - B");
    EXPECT_EQ(TakeSettingsEvents(), 1);
    // The same choice again, even when the popup reports it, stores nothing.
    Popup()->mChangeEvent.Notify(Popup(), v::VoidEventArg());
    EXPECT_EQ(TakeSettingsEvents(), 0);

    Choose("C - D");
    EXPECT_EQ(mShared->GetServerName(), "id-2");
    EXPECT_EQ(TakeSettingsEvents(), 1);

    Choose("None");
    EXPECT_EQ(mShared->GetServerName(), "");
    EXPECT_EQ(TakeSettingsEvents(), 1);
    Popup()->mChangeEvent.Notify(Popup(), v::VoidEventArg());
    EXPECT_EQ(TakeSettingsEvents(), 0);

    // Set elsewhere (another view of the parameter): the popup follows.
    mShared->SetServerName("id-2");
    EXPECT_EQ(Shown(), "C - D");
}

TEST_F(ParameterViewSharedTest, AGoneServerLeavesNoneWhichStaysWhenItComesBack)
{
    mSource->Add("1", "A", "B");
    mSource->Drain();
    MakeView();
    Choose("A - B");
    TakeSettingsEvents();

    mSource->Remove("1");
    mSource->Drain();
    EXPECT_EQ(mShared->GetServerName(), "");
    EXPECT_EQ(Items(), std::vector<std::string>{"None"});
    EXPECT_EQ(Shown(), "None");
    EXPECT_EQ(TakeSettingsEvents(), 1);

    mSource->Add("1", "A", "B");
    mSource->Drain();
    EXPECT_EQ(Items(), (std::vector<std::string>{"None", "A - B"}));
    EXPECT_EQ(Shown(), "None");
    EXPECT_EQ(TakeSettingsEvents(), 0);
}

TEST_F(ParameterViewSharedTest, ANameNoServerHasIsKeptAndSelectedWhenItsServerComes)
{
    mShared->SetServerName("later");
    TakeSettingsEvents();
    mSource->Add("other", "O", "");
    mSource->Drain();
    MakeView();
    EXPECT_EQ(Shown(), "None");
    EXPECT_EQ(mShared->GetServerName(), "later");

    mSource->Add("later", "L", "M");
    mSource->Drain();
    EXPECT_EQ(Shown(), "L - M");
    EXPECT_EQ(mShared->GetServerName(), "later");
    EXPECT_EQ(TakeSettingsEvents(), 0);
}

TEST_F(ParameterViewSharedTest, AChoiceMadeBeforeTheRegistrysNewsArrivesStoresOnlyAServerStillThere)
{
    mSource->Add("1", "A", "B");
    mSource->Add("2", "C", "D");
    mSource->Drain();
    MakeView();

    // The registry changed but its events are still queued: the items are as they were built.
    mSource->Remove("1");
    mSource->Add("3", "E", "F");
    Choose("A - B");
    EXPECT_EQ(mShared->GetServerName(), "");
    EXPECT_EQ(Shown(), "None");
    Choose("C - D");
    EXPECT_EQ(mShared->GetServerName(), "2");
    EXPECT_EQ(TakeSettingsEvents(), 1);

    mSource->Drain();
    EXPECT_EQ(Items(), (std::vector<std::string>{"None", "C - D", "E - F"}));
    EXPECT_EQ(Shown(), "C - D");
}

TEST_F(ParameterViewSharedTest, AViewLeavesTheRegistrysEventsWhenItGoes)
{
    ZTSharingClients* clients = ZTSharingClients::GetInstance(true);
    const size_t added = clients->mServerAddedEvent.GetHandlerCount();
    const size_t removed = clients->mServerRemovedEvent.GetHandlerCount();
    MakeView();
    EXPECT_EQ(clients->mServerAddedEvent.GetHandlerCount(), added + 1);
    EXPECT_EQ(clients->mServerRemovedEvent.GetHandlerCount(), removed + 1);
    mView.reset();
    EXPECT_EQ(clients->mServerAddedEvent.GetHandlerCount(), added);
    EXPECT_EQ(clients->mServerRemovedEvent.GetHandlerCount(), removed);

    // The parameter outlived by its view's queued work: nothing reaches the dead view.
    MakeView();
    mSource->Add("1", "A", "B");
    mView.reset();
    mSource->Drain();
}

} // namespace
} // namespace uitest
