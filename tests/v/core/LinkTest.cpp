#include "v/core/events/v_Link.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

struct Target : v::LinkTarget<Target> {};

struct Node : v::ListElement<Node> {
    explicit Node(int id, int* deleted = nullptr) : mId(id), mDeleted(deleted) {}
    ~Node() override
    {
        if (mDeleted)
            ++*mDeleted;
    }
    int mId;
    int* mDeleted;
};

std::vector<int> Ids(const v::ListBase& list)
{
    std::vector<int> ids;
    for (auto* e = list.GetHead(); e; e = e->GetNext())
        ids.push_back(static_cast<Node*>(e)->mId);
    return ids;
}

TEST(Link, ReadsNullOnceItsTargetIsDestroyed)
{
    v::Link<Target> empty;
    EXPECT_EQ(empty.Get(), nullptr);

    auto target = std::make_unique<Target>();
    v::Link<Target> link(target.get());
    v::Link<Target> copy(link);
    EXPECT_EQ(copy.Get(), target.get());
    EXPECT_EQ(target->GetLinkList().GetSize(), 2u);

    {
        v::Link<Target> shortLived(target.get());
        EXPECT_EQ(target->GetLinkList().GetSize(), 3u);
    }
    EXPECT_EQ(target->GetLinkList().GetSize(), 2u);

    target.reset();
    EXPECT_EQ(link.Get(), nullptr);
    EXPECT_EQ(copy.Get(), nullptr);

    // Re-pointing or destroying a former link touches nothing of the dead target.
    Target other;
    link.Set(&other);
    EXPECT_EQ(link.Get(), &other);
    EXPECT_EQ(other.GetLinkList().GetSize(), 1u);
}

TEST(Link, SetKeepsOrMovesTheLink)
{
    Target a, b;
    v::Link<Target> first(&a), second(&a);
    second.Set(&a); // same target: stays where it is
    EXPECT_EQ(a.GetLinkList().GetAt(1), &second);

    v::Link<Target> onB(&b);
    first.Set(&b); // moves to the tail of b's list
    EXPECT_EQ(a.GetLinkList().GetSize(), 1u);
    EXPECT_EQ(b.GetLinkList().GetAt(1), &first);

    first.Set(nullptr);
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(b.GetLinkList().GetSize(), 1u);
}

TEST(Link, TargetsAndLinksDyingOnDifferentThreads)
{
    // Each round races a target's destruction against its links being read, re-pointed
    // and destroyed on other threads; ASan and the final reads show the outcome.
    for (int round = 0; round < 200; ++round) {
        auto target = std::make_unique<Target>();
        Target spare;
        auto links = std::make_unique<std::vector<v::Link<Target>>>(8, v::Link<Target>(target.get()));
        std::thread killer([&] { target.reset(); });
        std::thread user([&] {
            for (size_t i = 0; i < links->size(); i += 2)
                (*links)[i].Set(&spare);
            links->resize(4);
        });
        killer.join();
        user.join();
        for (size_t i = 0; i < links->size(); ++i) {
            Target* t = (*links)[i].Get();
            EXPECT_TRUE(t == nullptr || t == &spare);
        }
        links.reset();
        EXPECT_EQ(spare.GetLinkList().GetSize(), 0u);
    }
}

TEST(ListBase, InsertMoveRemoveAndDelete)
{
    int deleted = 0;
    v::ListBase list;
    EXPECT_EQ(list.GetSize(), 0u);
    auto* n1 = new Node(1, &deleted);
    auto* n2 = new Node(2, &deleted);
    auto* n3 = new Node(3, &deleted);
    list.PushBack(n1);
    list.PushBack(n2);
    list.PushFront(n3);
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(n3->GetIndex(), 0u);
    EXPECT_EQ(n2->GetIndex(), 2u);

    list.PushBack(n3); // already in this list: moves to the tail
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    list.InsertBefore(n1, nullptr); // null position appends
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1}));
    list.InsertAfter(n1, nullptr); // null position prepends
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    list.InsertBefore(n3, n2);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 2}));
    list.InsertAfter(n1, n2);
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.GetAt(3), nullptr);

    v::ListBase other;
    other.PushBack(n2); // moves between lists
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 1}));
    EXPECT_EQ(n2->GetOwner(), &other);

    n3->Remove();
    EXPECT_EQ(n3->GetOwner(), nullptr);
    EXPECT_EQ(n3->GetIndex(), 0u);
    list.RemoveAll();
    EXPECT_EQ(list.GetSize(), 0u);
    EXPECT_EQ(n1->GetOwner(), nullptr);
    EXPECT_EQ(deleted, 0);

    list.PushBack(n1);
    list.PushBack(n3);
    list.DeleteAll();
    EXPECT_EQ(deleted, 2);
    list.PushBack(new Node(4, &deleted)); // still usable
    EXPECT_EQ(list.GetSize(), 1u);
    // other and list delete their remaining nodes when destroyed; ASan checks the rest
}

} // namespace
