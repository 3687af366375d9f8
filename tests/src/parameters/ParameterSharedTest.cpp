/*
 * Tests the registry of shared image servers and the parameter that binds a chosen server's image.
 * TestSharingSource stands behind the registry: Add and Remove put events on a queue, and Drain
 * delivers them. Journal writes down what arrives, so a test can compare content and order and see
 * that nothing comes before the drain. The parameter takes its server by identifier, and Update
 * brings its uniform in line with that choice.
 */
#include "parameters/ZTParameterShared.h"
#include "render/ZTSharing.h"

#include "tests/support/TestSharingSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names what the registry's events and a parameter's events deliver, in order.
struct Journal {
    // The added entry has the name alone, while the removed entry also reads the detail: a server
    // with name A and detail B gives "added A" and later "removed A - B".
    bool Added(void*, ZTSharingClientServerInfo*& server) { return Add("added " + server->mName); }
    // The record is still readable while its removal is delivered.
    bool Removed(void*, ZTSharingClientServerInfo*& server) { return Add("removed " + server->mName + " - " + server->mDetail); }
    bool Value(void*, v::VoidEventArg&) { return Add("value"); }
    bool Settings(void*, v::VoidEventArg&) { return Add("settings"); }
    bool Add(const std::string& what)
    {
        mEntries.push_back(what);
        return false;
    }
    void Listen(ZTSharingClients& clients)
    {
        clients.mServerAddedEvent.AddHandler(v::EventHandler<Journal, ZTSharingClientServerInfo*>(this, &Journal::Added));
        clients.mServerRemovedEvent.AddHandler(v::EventHandler<Journal, ZTSharingClientServerInfo*>(this, &Journal::Removed));
    }
    // The registry is a single object that outlives a test's locals, so a journal has to leave it
    // before going out of scope.
    void Forget(ZTSharingClients& clients)
    {
        clients.mServerAddedEvent.RemoveHandler(v::EventHandler<Journal, ZTSharingClientServerInfo*>(this, &Journal::Added));
        clients.mServerRemovedEvent.RemoveHandler(
            v::EventHandler<Journal, ZTSharingClientServerInfo*>(this, &Journal::Removed));
    }
    void Listen(ZTParameter& parameter)
    {
        parameter.mValueChangedEvent.AddHandler(v::EventHandler<Journal, v::VoidEventArg>(this, &Journal::Value));
        parameter.mSettingsChangedEvent.AddHandler(v::EventHandler<Journal, v::VoidEventArg>(this, &Journal::Settings));
    }
    std::vector<std::string> mEntries;
};

// Each test runs in a process of its own, so the registry is made here first.
TEST(SharingRegistry, TheNullRegistryIsMadeOnRequestAndKnowsNoServer)
{
    EXPECT_EQ(ZTSharingClients::GetInstance(false), nullptr);
    // Asked twice to show that the first question did not create a registry as a side effect.
    EXPECT_EQ(ZTSharingClients::GetInstance(false), nullptr);
    ZTSharingClients* clients = ZTSharingClients::GetInstance(true);
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(ZTSharingClients::GetInstance(false), clients);
    EXPECT_EQ(ZTSharingClients::GetInstance(true), clients);
    EXPECT_TRUE(clients->GetServers().empty());
    for (const char* id : {"", "server", "A - B"})
        EXPECT_EQ(clients->GetTexture(id), nullptr) << id;

    v::EventQueue queue;
    clients->SetEventQueue(&queue);
    Journal journal;
    journal.Listen(*clients);
    clients->RemoveAllServers();
    clients->AnnounceServers();
    // With no server to remove or announce, nothing may even be queued, so the check is on the
    // queue and needs no delivery.
    EXPECT_TRUE(queue.IsEmpty());
    journal.Forget(*clients);
    // The queue is a local, so the registry must let go of it before the test returns.
    clients->SetEventQueue(nullptr);
}

TEST(SharingRegistry, ServersComeAndGoThroughTheQueueAndARemovedRecordIsReadUntilReleased)
{
    zt::test::TestSharingSource source;
    // The source has to be constructed first: GetInstance(false) creates nothing, and its result
    // is dereferenced unchecked.
    ZTSharingClients& clients = *ZTSharingClients::GetInstance(false);
    Journal journal;
    journal.Listen(clients);
    v::Texture2D image(nullptr);

    EXPECT_TRUE(source.Add("1", "A", "B", &image));
    EXPECT_TRUE(source.Add("2", "C", ""));
    // The identifier decides what a duplicate is; a different name does not help. The refused call
    // queues no event, hence two entries after the drain.
    EXPECT_FALSE(source.Add("1", "Again", ""));
    EXPECT_TRUE(journal.mEntries.empty());
    source.Drain();
    EXPECT_EQ(journal.mEntries.size(), 2u);
    EXPECT_EQ(clients.GetServers().size(), 2u);
    EXPECT_EQ(clients.GetTexture("1"), &image);
    EXPECT_EQ(clients.GetTexture("2"), nullptr); // no client
    EXPECT_EQ(clients.GetTexture("A"), nullptr); // names are not identifiers

    journal.mEntries.clear();
    source.Remove("1");
    source.Remove("unknown");
    // Lookups lose the server as soon as it is removed, while the journal hears of it only at the
    // drain. The record has to stay alive in between.
    EXPECT_EQ(clients.GetTexture("1"), nullptr);
    EXPECT_EQ(clients.GetServers().size(), 1u);
    source.Drain();
    // Removing an unknown identifier leaves no entry.
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"removed A - B"}));
    journal.Forget(clients);
}

TEST(ParameterShared, BindsTheChosenServersImageAndDropsTheServerWhenItGoes)
{
    zt::test::TestSharingSource source;
    v::Texture2D image(nullptr);
    source.Add("1", "A", "B", &image);
    source.Add("2", "C", "D", &image);
    // Delivers the additions before the parameter exists, so they cannot mix with what is tested
    // below.
    source.Drain();

    auto parameter = ZTParameter::Create(ZTParameter::SHARED, "Shared", "shared", nullptr, nullptr);
    auto* shared = dynamic_cast<ZTParameterShared*>(parameter.get());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetServerName(), "");
    Journal journal;
    journal.Listen(*shared);

    // A new uniform starts dirty: the first update reports it; later ones bind nothing new.
    shared->Update();
    // Resets the flag by hand, standing in for a drawn frame. While it stays set, an update would
    // report the value again.
    shared->GetUniform()->mDirty = false;
    shared->Update();
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"value"}));

    journal.mEntries.clear();
    // The argument is the identifier "1", not the name "A". The repeated call changes nothing and
    // so adds no second settings entry.
    shared->SetServerName("1");
    shared->SetServerName("1");
    shared->Update();
    EXPECT_EQ(shared->GetTexture(), &image);
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"settings", "value"}));

    // Another server going changes nothing; the chosen one going clears the choice, then the image.
    journal.mEntries.clear();
    // With the flag cleared, the later value entry can only come from the image being unbound.
    shared->GetUniform()->mDirty = false;
    source.Remove("2");
    source.Drain();
    EXPECT_TRUE(journal.mEntries.empty());
    source.Remove("1");
    EXPECT_TRUE(journal.mEntries.empty());
    source.Drain();
    EXPECT_EQ(shared->GetServerName(), "");
    // The removal clears only the choice; the old image stays bound until the next Update.
    EXPECT_EQ(shared->GetTexture(), &image);
    shared->Update();
    EXPECT_EQ(shared->GetTexture(), nullptr);
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"settings", "value"}));

    // The server comes back: the choice stays empty.
    journal.mEntries.clear();
    shared->GetUniform()->mDirty = false;
    source.Add("1", "A", "B", &image);
    source.Drain();
    shared->Update();
    EXPECT_EQ(shared->GetServerName(), "");
    EXPECT_TRUE(journal.mEntries.empty());

    // A parameter that is gone hears no more removals.
    parameter.reset();
    source.Remove("1");
    source.Drain();
}

} // namespace
