/*
 * Checks four independent helpers: reading JSON members into typed variables, intersecting lines,
 * finding words by prefix, and an undo history. The first three compare return values and output
 * variables, including what a failed call leaves in them. The undo tests share a fixture whose
 * actions log each call, and they use reference counts to see whether the manager still holds an
 * action.
 */
#include "v/core/math/v_Geometry.h"
#include "v/core/text/v_PrefixTree.h"
#include "v/core/text/v_StructValue.h"
#include "v/core/undo/v_UndoManager.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>

TEST(StructValue, ReadsMembersThroughTheirText)
{
    Poco::JSON::Parser parser;
    const Poco::DynamicStruct object =
        *parser.parse(R"({"comma":"1,024","number":1024,"flag":true,"on":"oN","mixed":"12ab",)"
                      R"("list":[3,"x"],"text":"s","none":null,"real":"2.5"})")
             .extract<Poco::JSON::Object::Ptr>();

    int i = 0;
    EXPECT_TRUE(v::GetStructValue(object, "comma", i));
    EXPECT_EQ(i, 1024);
    // Reset so that a call which returns true without writing would be noticed.
    i = 0;
    EXPECT_TRUE(v::GetStructValue(object, "number", i));
    EXPECT_EQ(i, 1024);
    // The text must be a number as a whole: "12ab" is refused, and i keeps 1024 instead of
    // becoming 12.
    EXPECT_FALSE(v::GetStructValue(object, "mixed", i));
    EXPECT_EQ(i, 1024);

    bool b = false;
    EXPECT_TRUE(v::GetStructValue(object, "flag", b));
    EXPECT_TRUE(b);
    b = false;
    EXPECT_TRUE(v::GetStructValue(object, "on", b));
    EXPECT_TRUE(b);
    std::string s;
    EXPECT_TRUE(v::GetStructValue(object, "flag", s));
    EXPECT_EQ(s, "true");
    float f = 0;
    EXPECT_TRUE(v::GetStructValue(object, "real", f));
    EXPECT_EQ(f, 2.5f);

    // Starts with an entry to show that list elements are appended, each as text, so the number 3
    // becomes "3".
    std::vector<std::string> list{"kept"};
    EXPECT_TRUE(v::GetStructValue(object, "list", list));
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "3", "x"}));
    EXPECT_FALSE(v::GetStructValue(object, "text", list));
    // A null member is merely refused for a list, while the scalar reads below throw for it.
    EXPECT_FALSE(v::GetStructValue(object, "none", list));

    EXPECT_THROW(v::GetStructValue(object, "none", i), Poco::InvalidAccessException);
    EXPECT_THROW(v::GetStructValue(object, "none", s), Poco::InvalidAccessException);
    unsigned int u = 0;
    double d = 0;
    // An absent member returns false without an exception, unlike a null one.
    EXPECT_FALSE(v::GetStructValue(object, "absent", s));
    EXPECT_FALSE(v::GetStructValue(object, "absent", u));
    EXPECT_FALSE(v::GetStructValue(object, "absent", d));
    EXPECT_FALSE(v::GetStructValue(object, "absent", list));
}

TEST(Geometry, LineIntersections)
{
    using P = v::Point2f;
    // Each row feeds the same four points to both functions, with the expected result and output
    // point for lines and for segments.
    struct Row {
        P p1, p2, p3, p4;
        bool lines;
        P lineOut;
        bool segments;
        P segmentOut;
    } rows[] = {
        // crossing segments
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}, true, {1, 1}},
        // segments that do not reach each other; the lines still cross
        {{0, 0}, {1, 1}, {3, 0}, {4, -1}, true, {1.5f, 1.5f}, false, {0, 0}},
        // parallel distinct lines: midpoint of p1 and p2
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, {1, 0}, false, {1, 0}},
        // identical lines: midpoint and true
        {{0, 0}, {2, 2}, {0, 0}, {2, 2}, true, {1, 1}, true, {1, 1}},
        // touching at an end point
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, true, {1, 1}, true, {1, 1}},
    };
    for (const Row& row : rows) {
        // A value no row expects, so the comparison also proves that the point is written when the
        // function returns false.
        P out{-7, -7};
        EXPECT_EQ(v::IntersectLines(row.p1, row.p2, row.p3, row.p4, out), row.lines);
        EXPECT_FLOAT_EQ(out.x, row.lineOut.x);
        EXPECT_FLOAT_EQ(out.y, row.lineOut.y);
        out = {-7, -7};
        // In the second row the lines y = x and y = 3 - x meet at 1.5, 1.5, beyond the first
        // segment's end at 1, 1, so the segment call returns false and gives 0, 0.
        EXPECT_EQ(v::IntersectLineSegments(row.p1, row.p2, row.p3, row.p4, out), row.segments);
        EXPECT_FLOAT_EQ(out.x, row.segmentOut.x);
        EXPECT_FLOAT_EQ(out.y, row.segmentOut.y);
    }
}

TEST(PrefixTree, FindsWordsByPrefix)
{
    v::PrefixTree tree;
    // "for" is added twice but found once, which is why the empty prefix yields 4 words.
    for (const char* word : {"float", "floor", "for", "format", "for"})
        tree.AddWord(word);

    auto find = [&](const std::string& prefix) {
        std::vector<std::string> words;
        tree.FindWords(prefix, words);
        return words;
    };
    auto sorted = [](std::vector<std::string> words) {
        std::sort(words.begin(), words.end());
        return words;
    };
    // Sorted because the order among the longer words is not part of the check.
    EXPECT_EQ(sorted(find("flo")), (std::vector<std::string>{"float", "floor"}));
    EXPECT_EQ(find("for"), (std::vector<std::string>{"for", "format"})); // the prefix itself first
    EXPECT_TRUE(find("fx").empty());
    // The search is case sensitive.
    EXPECT_TRUE(find("For").empty());
    EXPECT_EQ(find("").size(), 4u);

    std::vector<std::string> both;
    tree.FindWords("floa", both);
    // Results are appended, so "float" from the first search stays in front.
    tree.FindWords("form", both);
    EXPECT_EQ(both, (std::vector<std::string>{"float", "format"}));

    tree.Clear();
    EXPECT_TRUE(find("").empty());
    // The empty string can be a word of its own; until it is added, the empty prefix finds nothing
    // in a cleared tree.
    tree.AddWord("");
    EXPECT_EQ(find(""), std::vector<std::string>{""});
}

namespace {

// Holds the log by reference, so the log must outlive the action. The result is fixed at
// construction, which lets a test make an action that runs but reports failure.
class Action : public v::UndoableAction {
public:
    Action(std::string name, std::vector<std::string>& log, bool result = true) : mName(std::move(name)), mLog(log), mResult(result) {}
    bool Undo() override
    {
        mLog.push_back("undo " + mName);
        return mResult;
    }
    bool Redo() override
    {
        mLog.push_back("redo " + mName);
        return mResult;
    }

private:
    std::string mName;
    std::vector<std::string>& mLog;
    bool mResult;
};

} // namespace

class UndoManagerTest : public testing::Test {
protected:
    v::UndoManager::ActionPtr Make(const std::string& name, bool result = true) { return new Action(name, mLog, result); }
    std::vector<std::string> mLog;
    // Declared after mLog and so destroyed before it, together with the actions it holds that
    // refer to the log.
    v::UndoManager mManager;
};

TEST_F(UndoManagerTest, UndoRedoAndBranching)
{
    auto a = Make("A");
    auto b = Make("B");
    mManager.Push(a);
    mManager.Push(b);
    mManager.Undo();
    EXPECT_EQ(mManager.GetUndoAction(), a);
    EXPECT_EQ(mManager.GetRedoAction(), b);
    mManager.Redo();
    mManager.Redo(); // nothing left to redo
    EXPECT_EQ(mLog, (std::vector<std::string>{"undo B", "redo B"}));

    // A push after an undo drops what could have been redone.
    mManager.Undo();
    mManager.Push(Make("C"));
    // Only the test's own pointer is left, so the manager has released B. A and C remain at
    // indexes 0 and 1.
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(mManager.GetActionCount(), 2u);
    EXPECT_EQ(mManager.GetIndex(), 1);

    mManager.Undo();
    mManager.Undo();
    // With both actions undone, the push drops A and C, and D becomes the single entry at index 0.
    mManager.Push(Make("D"));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(mManager.GetActionCount(), 1u);
    EXPECT_EQ(mManager.GetIndex(), 0);
}

TEST_F(UndoManagerTest, LimitsDisablingAndFailures)
{
    v::UndoManager fresh;
    fresh.Undo();
    fresh.Redo();
    // Index -1 means there is nothing to undo; neither call on an empty manager may move it.
    EXPECT_EQ(fresh.GetIndex(), -1);

    mManager.SetMaxLevels(2);
    auto a = Make("A");
    mManager.Push(a);
    mManager.Push(Make("B"));
    // Exceeds the limit of 2, so the oldest action, A, is released while B and C take indexes 0
    // and 1.
    mManager.Push(Make("C"));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(mManager.GetActionCount(), 2u);
    EXPECT_EQ(mManager.GetIndex(), 1);

    // An action whose undo fails is still stepped over.
    v::UndoManager failing;
    failing.Push(Make("ok"));
    failing.Push(Make("fails", false));
    failing.Undo();
    failing.Undo();
    EXPECT_EQ(mLog, (std::vector<std::string>{"undo fails", "undo ok"}));

    mManager.SetEnabled(false);
    auto kept = Make("E");
    mManager.Push(kept);
    // A disabled manager does not keep what is pushed, so the test's pointer is the only one.
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_TRUE(mManager.GetUndoAction().isNull());
    mManager.Clear();
    EXPECT_EQ(mManager.GetActionCount(), 0u);
    EXPECT_EQ(mManager.GetIndex(), -1);

    v::UndoManager nulls;
    nulls.Push(v::UndoManager::ActionPtr());
    // Push accepts the null pointer; the exception comes only when Undo uses it.
    EXPECT_THROW(nulls.Undo(), Poco::NullPointerException);
}
