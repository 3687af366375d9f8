// The stock browser over the real stock list, without a display: rows per level, their glyphs, and
// what a choice posts and when.
#include "app/ZTNotification.h"
#include "project/ZTStockProjects.h"
#include "ui/dialogs/ZTStockBrowserView.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/core/events/v_RefCounted.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string kStockGroupGlyph = "\xee\xa4\xaf";   // U+E92F
const std::string kStockLinkGlyph = "\xe2\x86\x97";    // U+2197
const std::string kStockProjectGlyph = "\xee\xa4\xa4"; // U+E924

// Replaces the real editor services: a request to show or hide the browser is only recorded, so a
// hide leaves the view as it was and the test can go on clicking in it.
class StockServices : public ZTEditorServices {
public:
    void ShowStockBrowser(bool show) override { mShown.push_back(show); }
    v::NotificationCenter* GetNotificationCenter() override { return &mCenter; }
    std::vector<bool> mShown;
    v::NotificationCenter mCenter;
};

// Gathers the entry of each stock notification in order of arrival. Nothing clears the list, so a
// later check in the same test has to name the earlier entries too.
class StockPosted {
public:
    void OnStock(ZTStockMenuNotification* n) { mEntries.push_back(n->mEntry); }
    std::vector<std::string> mEntries;
};

struct StockRow {
    std::string title;
    // The row view's mName, which is the project file or the link of an entry and is empty for
    // group rows and the ".." row.
    std::string value;
    std::string glyph;
    bool operator==(const StockRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StockRow; a failed comparison then prints the rows readably.
void PrintTo(const StockRow& row, std::ostream* out)
{
    *out << "{" << row.title << ", " << row.value << ", " << row.glyph << "}";
}

class StockBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The services are in place before the browser is made and are withdrawn only after it is
        // gone, so the view never exists without them.
        ZTEditorServices::Set(&mServices);
        mServices.mCenter.AddObserver(
            v::NotificationHandler<StockPosted, ZTStockMenuNotification>(&mPosted, &StockPosted::OnStock));
        mBrowser.reset(new ZTStockBrowserView());
    }

    void TearDown() override
    {
        mBrowser.reset();
        // The handler is built anew from the same object and method as in SetUp; the two must stay
        // alike for this to name the observer added there.
        mServices.mCenter.RemoveObserver(
            v::NotificationHandler<StockPosted, ZTStockMenuNotification>(&mPosted, &StockPosted::OnStock));
        // mServices dies with the fixture, so the global pointer must not keep its address for the
        // next test.
        ZTEditorServices::Set(nullptr);
    }

    // Reads the list as it stands now, top to bottom. A child that is no button, or whose first
    // child is no label, gives "?" and so fails the comparison instead of being left out.
    std::vector<StockRow> Rows() const
    {
        std::vector<StockRow> rows;
        for (v::GUIView* view : mBrowser->mList->GetChildren()) {
            auto* button = dynamic_cast<v::GUIButton*>(view);
            // The glyph is looked for in the button's first child only, and front() needs that
            // child to exist.
            auto* icon = button ? dynamic_cast<v::GUILabel*>(button->GetChildren().front()) : nullptr;
            rows.push_back({button ? button->mLabel->GetText() : "?", view->mName, icon ? icon->GetText() : "?"});
        }
        return rows;
    }

    // Finds the first row of the current level with this title, or null, which Click reports. The
    // tests look rows up again after each change of level.
    v::GUIButton* Row(const std::string& title) const
    {
        for (v::GUIView* view : mBrowser->mList->GetChildren())
            if (auto* button = dynamic_cast<v::GUIButton*>(view); button && button->mLabel->GetText() == title)
                return button;
        return nullptr;
    }

    // The pointer goes down and up on the button's corner, which counts as inside.
    static glm::vec2 Corner(v::GUIButton* button)
    {
        return button->ConvertToWindow({button->GetFrame().x, button->GetFrame().y});
    }
    static void Press(v::GUIButton* button) { button->OnPointerDown(0, Corner(button).x, Corner(button).y, 0); }
    static void Release(v::GUIButton* button) { button->OnPointerUp(0, Corner(button).x, Corner(button).y, 0); }
    static void Click(v::GUIButton* button)
    {
        // A fatal assertion returns from Click alone: the test is marked failed, but its next
        // statements still run.
        ASSERT_NE(button, nullptr);
        Press(button);
        Release(button);
    }

    // Delivers what has been posted so far and returns everything received since the test began,
    // not just the newest entries.
    std::vector<std::string> Dispatched()
    {
        mServices.mCenter.Dispatch();
        return mPosted.mEntries;
    }

    StockServices mServices;
    StockPosted mPosted;
    v::RefOwner<ZTStockBrowserView> mBrowser;
};

TEST_F(StockBrowserTest, TopLevelShowsOneGroupRowPerGroupInListOrder)
{
    std::vector<StockRow> expected;
    // Only the last row is compared, so neighbouring entries of a group fold into one: groups A,
    // A, B give rows A, B, while A, B, A would give three.
    for (const ZTStockEntry& entry : GetStockProjectList())
        if (expected.empty() || expected.back().title != entry.group)
            expected.push_back({entry.group, "", kStockGroupGlyph});
    // Pins the number of groups in the real list, so adding or removing a group means changing it
    // here. It is fatal because the next lines index the vector.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(expected[0].title, "Templates");
    EXPECT_EQ(expected[1].title, "Zentrope");
    EXPECT_EQ(Rows(), expected) << "no \"..\" row at the top level";
}

TEST_F(StockBrowserTest, EachGroupShowsUpRowLinksAndProjectsButNoSeparators)
{
    const std::vector<ZTStockEntry> list = GetStockProjectList();
    // Without links and separators in the list the rows below would prove little.
    ASSERT_TRUE(std::any_of(list.begin(), list.end(), [](const ZTStockEntry& e) { return e.file == "separator"; }));
    // rfind with position 0 can match only at the very start, so this asks whether the file begins
    // with "http"; a name with "http" further in gives npos.
    ASSERT_TRUE(std::any_of(list.begin(), list.end(), [](const ZTStockEntry& e) { return e.file.rfind("http", 0) == 0; }));
    std::vector<std::string> groups;
    for (const ZTStockEntry& entry : list)
        if (groups.empty() || groups.back() != entry.group)
            groups.push_back(entry.group);

    // Each round has to end back at the top level, because the next group's row is found only
    // there.
    for (const std::string& group : groups) {
        SCOPED_TRACE(group);
        Click(Row(group));
        EXPECT_EQ(mBrowser->mCurrentGroup, group);
        std::vector<StockRow> expected{{"..", "", kStockGroupGlyph}};
        for (const ZTStockEntry& entry : list) {
            if (entry.group != group || entry.file == "separator")
                continue;
            const bool link = entry.file.rfind("http", 0) == 0;
            expected.push_back({entry.title, entry.file, link ? kStockLinkGlyph : kStockProjectGlyph});
        }
        EXPECT_EQ(Rows(), expected);

        Click(Row(".."));
        EXPECT_TRUE(mBrowser->mCurrentGroup.empty());
        // A ".." row left over at the top level would make this one too many.
        EXPECT_EQ(Rows().size(), groups.size());
    }
    EXPECT_TRUE(mServices.mShown.empty()) << "moving between levels keeps the browser open";
    EXPECT_TRUE(Dispatched().empty());
}

TEST_F(StockBrowserTest, ChoosingPostsExactlyOneNotificationOnReleaseAndHides)
{
    Click(Row("Zentrope"));
    v::GUIButton* project = Row("Audio Input");
    ASSERT_NE(project, nullptr);

    Press(project);
    // Dispatching while the button is still held shows that nothing was even queued by the press.
    EXPECT_TRUE(Dispatched().empty()) << "a held press does nothing";
    EXPECT_TRUE(mServices.mShown.empty());
    Release(project);
    EXPECT_EQ(Dispatched(), std::vector<std::string>{"ZT - Audio Input.ztproj"});
    EXPECT_EQ(mServices.mShown, std::vector<bool>{false});

    // A link posts the link itself.
    mBrowser->mCurrentGroup.clear();
    // The recorded hide left the browser inside "Zentrope". With the group cleared, rebuilding
    // brings back the group rows that the next click needs.
    mBrowser->RebuildList();
    // Kept in a local because link points into it until the end of the test.
    const std::vector<ZTStockEntry> list = GetStockProjectList();
    const ZTStockEntry* link = nullptr;
    for (const ZTStockEntry& entry : list)
        if (!link && entry.file.rfind("http", 0) == 0)
            link = &entry;
    ASSERT_NE(link, nullptr);
    Click(Row(link->group));
    Click(Row(link->title));
    // The first choice is still in the list, so two entries mean that the link added exactly one.
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(Dispatched(), (std::vector<std::string>{"ZT - Audio Input.ztproj", link->file}));
}

TEST_F(StockBrowserTest, CancelPostsNothingAndTheOpenGroupSurvives)
{
    Click(Row("Templates"));
    // Taken before the cancel, to compare the rows themselves and not just the group's name.
    const std::vector<StockRow> inside = Rows();
    Click(mBrowser->mCancelButton);
    EXPECT_TRUE(Dispatched().empty());
    EXPECT_EQ(mServices.mShown, std::vector<bool>{false});
    EXPECT_EQ(mBrowser->mCurrentGroup, "Templates");
    EXPECT_EQ(Rows(), inside) << "shown again, the browser is still in the group";
}

} // namespace
