// Sortable list: natural order, sorting that keeps the selection, pointer and key selection, the
// activation by a second press, and column resizing by the header edges.
#include "WidgetTestSupport.h"

#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIList.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <string>
#include <vector>

namespace widgettest {
namespace {

int Sign(int32_t value)
{
    return (value > 0) - (value < 0);
}

TEST(NaturalCompare, OrdersDigitRunsByValueAndOtherBytesAsSignedBytes)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {
        {"file2", "file10", -1},
        {"a10b", "a9z", 1},
        {"x01", "x1", 0},
        {"a007b", "a7b", 0},
        {"1a", "a", -1},  // a digit sorts before any other byte
        {"1", " ", -1},
        {"abc", "abcd", -1},
        {"B", "a", -1},   // byte order, case-sensitive
        {"", "", 0},
        {"", "a", -1},
        {"\xc3\xa9", "e", -1}, // bytes from 0x80 are negative
        {"99999999999999999999", "1", 1}, // a run past 64 bits wraps but still compares
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Sign(v::NaturalCompare(row.a, row.b)), row.sign) << row.a << " vs " << row.b;
        EXPECT_EQ(Sign(v::NaturalCompare(std::string(row.b), row.a)), -row.sign) << row.b << " vs " << row.a;
    }
}

class ListTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mList = new v::GUIList();
        mList->SetFrame({0, 0, 300, 200});
        mList->mSelectionEvent.AddHandler(v::EventHandler<ListTest, v::VoidEventArg>(this, &ListTest::OnSelection));
        mList->mActivateEvent.AddHandler(v::EventHandler<ListTest, v::VoidEventArg>(this, &ListTest::OnActivate));
        mList->mKeyEvent.AddHandler(v::EventHandler<ListTest, v::Display::KeyEventData>(this, &ListTest::OnKey));
    }
    void TearDown() override
    {
        mList->Release();
        WidgetTest::TearDown();
    }

    // Names and sizes in two columns; the sorter is set and sorting enabled.
    void Fill()
    {
        mList->AddColumn("Name", true);
        mList->AddColumn("Size", false);
        for (const char* name : {"file10", "file2", "File3"})
            mList->AddRow(std::vector<std::string>{name, "1"}, {{"id", std::string(name)}});
        mList->SetSorter(new v::GUIListModelSorterText<v::GUILabel>());
        mList->SetSortingEnabled(true);
        Settle(*mList);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (size_t i = 0; v::GUIView* row = mList->GetRow(i); ++i)
            names.push_back(row->GetProperty<std::string>("id", "?"));
        return names;
    }
    void Press(float x, float y, int32_t clickCount = 1, int32_t type = v::Pointer::DOWN)
    {
        std::vector<v::Pointer> pointers = Sample(type, x, y);
        pointers[0].clickCount = clickCount;
        mList->HandlePointers(pointers);
    }
    // Middle of row i, below the 25-unit header and the list's one-unit spacing.
    static float RowY(int i) { return 26.0f + 23.0f * float(i) + 11.0f; }
    v::GUIButton* TitleButton(size_t column) const
    {
        return static_cast<v::GUIButton*>(mList->GetColumn(column)->FindChild("button"));
    }
    v::GUIView* SortIcon(size_t column) const { return TitleButton(column)->FindChild("icon"); }
    void ClickTitle(size_t column)
    {
        bool pressed = true;
        TitleButton(column)->mActionEvent.Notify(TitleButton(column), pressed);
        pressed = false;
        TitleButton(column)->mActionEvent.Notify(TitleButton(column), pressed);
    }

public:
    bool OnSelection(void*, v::VoidEventArg&)
    {
        mEvents.push_back("select " + std::to_string(mList->GetSelectedIndex()));
        return false;
    }
    bool OnActivate(void*, v::VoidEventArg&)
    {
        mEvents.push_back("activate " + std::to_string(mList->GetSelectedIndex()));
        return false;
    }
    bool OnKey(void*, v::Display::KeyEventData& key)
    {
        mEvents.push_back("key " + std::to_string(key.key));
        return false;
    }

protected:
    v::GUIList* mList = nullptr;
    std::vector<std::string> mEvents;
};

TEST_F(ListTest, SortsByTheClickedSortableTitleAndKeepsTheSelectedRow)
{
    mList->AddColumn("Name", true);
    mList->AddColumn("Size", false);
    for (const char* name : {"file10", "file2", "File3"})
        mList->AddRow(std::vector<std::string>{name, "1"}, {{"id", std::string(name)}});
    mList->SetSorter(new v::GUIListModelSorterText<v::GUILabel>());
    // Sorting disabled: no icon, and title clicks do nothing.
    ClickTitle(0);
    EXPECT_FALSE(SortIcon(0)->IsVisible());
    EXPECT_EQ(Names(), (std::vector<std::string>{"file10", "file2", "File3"}));

    mList->SetSelectedIndex(0);
    mList->SetSortingEnabled(true);
    EXPECT_TRUE(SortIcon(0)->IsVisible());
    EXPECT_EQ(static_cast<v::GUIStandardIcon*>(SortIcon(0))->mType, v::GUIStandardIcon::TRIANGLE_UP);
    EXPECT_EQ(Names(), (std::vector<std::string>{"File3", "file2", "file10"}));
    // The selected row moved to the end; the event fired once for it.
    EXPECT_EQ(mList->GetSelectedIndex(), 2);
    EXPECT_TRUE(mList->GetRow(2)->GetFlag(v::GUIView::FLAG_OUTLINE));
    EXPECT_EQ(mEvents, (std::vector<std::string>{"select 2"}));

    // The sort column's title reverses the direction; a title that is not sortable does nothing.
    ClickTitle(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"file10", "file2", "File3"}));
    EXPECT_EQ(static_cast<v::GUIStandardIcon*>(SortIcon(0))->mType, v::GUIStandardIcon::TRIANGLE_DOWN);
    EXPECT_EQ(mList->GetSelectedIndex(), 0);
    ClickTitle(1);
    EXPECT_EQ(mList->GetSortColumn(), 0u);
    EXPECT_FALSE(SortIcon(1)->IsVisible());
    EXPECT_EQ(mEvents, (std::vector<std::string>{"select 2", "select 0"}));

    // A "sort" property that does not convert to a bool counts as not sortable.
    mList->GetColumn(1)->mProperties["sort"] = Poco::Dynamic::Var();
    ClickTitle(1);
    EXPECT_EQ(mList->GetSortColumn(), 0u);
}

TEST_F(ListTest, PressesSelectRowsAndASecondPressOnTheSelectedRowActivates)
{
    Fill();
    Press(50, RowY(1));
    Press(50, RowY(1), 2);
    // A press on the spacing below row 0 belongs to row 0; a press below the rows clears.
    Press(50, 26.0f + 22.5f);
    Press(50, 26.0f + 22.5f, 2);
    Press(50, RowY(2) + 30.0f);
    EXPECT_EQ(mEvents, (std::vector<std::string>{"select 1", "activate 1", "select 0", "activate 0", "select -1"}));
}

TEST_F(ListTest, UpAndDownMoveTheSelectionAndOtherKeysPassThrough)
{
    Fill();
    const struct {
        int32_t key;
        int32_t action;
    } keys[] = {{265, 2}, {264, 2}, {264, 0}, {264, 2}, {264, 2}, {264, 2}, {265, 2}, {65, 2}, {65, 0}};
    for (const auto& k : keys) {
        v::Display::KeyEventData key{k.key, k.action, 0, 0.0};
        EXPECT_TRUE(mList->OnKey(key));
    }
    EXPECT_EQ(mEvents, (std::vector<std::string>{"select 0", "select 1", "select 2", "select 1", "key 65", "key 65"}));
}

TEST_F(ListTest, DraggingAHeaderEdgeResizesTheColumnDownToFifty)
{
    Fill();
    const float edge = mList->GetColumn(0)->GetX() + mList->GetColumn(0)->GetWidth();
    ASSERT_EQ(edge, 100.0f);
    Press(edge + 1.0f, 10);
    Press(edge + 31.0f, 10, 1, v::Pointer::DRAG);
    EXPECT_EQ(mList->GetColumn(0)->GetWidth(), 130.0f);
    EXPECT_EQ(mList->GetRow(0)->GetChildren()[0]->GetWidth(), 130.0f);
    Press(edge - 200.0f, 10, 1, v::Pointer::DRAG);
    EXPECT_EQ(mList->GetColumn(0)->GetWidth(), 50.0f);
    Press(edge - 200.0f, 10, 1, v::Pointer::UP);
    Press(edge + 100.0f, 10, 1, v::Pointer::DRAG);
    EXPECT_EQ(mList->GetColumn(0)->GetWidth(), 50.0f);

    // A row with fewer cells than columns gets empty labels on the next row layout.
    mList->AddRow(std::vector<std::string>{"lonely"}, {});
    ASSERT_EQ(mList->GetRow(3)->GetChildren().size(), 2u);
    EXPECT_EQ(static_cast<v::GUILabel*>(mList->GetRow(3)->GetChildren()[1])->GetText(), "");
}

TEST_F(ListTest, RemovingAllRowsClearsTheSelectionWithOneEvent)
{
    Fill();
    mList->SetSelectedIndex(1);
    mList->RemoveAllRows();
    EXPECT_EQ(mList->GetRowCount(), 0u);
    EXPECT_EQ(mList->GetSelectedIndex(), -1);
    mList->RemoveAllRows();
    EXPECT_EQ(mEvents, (std::vector<std::string>{"select -1"}));
}

} // namespace
} // namespace widgettest
