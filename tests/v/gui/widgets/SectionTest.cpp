// Section: a 20-high title row, 3 units, then a padded content box whose height follows its rows.
#include "WidgetTestSupport.h"

#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUISection.h"

namespace widgettest {
namespace {

using SectionTest = WidgetTest;

v::GUIView* Row(float height)
{
    auto* row = new v::GUIView();
    row->SetHeight(height);
    return row;
}

TEST_F(SectionTest, HeightFollowsTitleAndRows)
{
    // A parent that gives the section its width, as an option page does.
    v::GUIView page;
    page.SetFrame({0, 0, 300, 400});
    auto* layout = new v::GUILayoutVertical();
    layout->SetDefaultSizing({2, 0, 1.0f, 1.0f});
    page.SetLayout(layout);
    auto* section = new v::GUISection();
    page.AddView(section);
    section->Release();

    Settle(page);
    EXPECT_EQ(section->mTitleLabel->GetText(), "Section");
    EXPECT_EQ(section->mHeader->GetFrame(), (v::Rectangle<float>{0, 0, 300, 20}));
    EXPECT_EQ(section->mTitleLabel->GetX(), 10.0f);
    EXPECT_EQ(section->mContent->GetFrame(), (v::Rectangle<float>{0, 23, 300, 20}));
    EXPECT_EQ(section->GetHeight(), 43.0f);

    for (int i = 0; i < 2; ++i) {
        v::GUIView* row = Row(25);
        section->mContent->AddView(row);
        row->Release();
    }
    Settle(page);
    EXPECT_EQ(section->mContent->GetHeight(), 80.0f);
    EXPECT_EQ(section->GetHeight(), 103.0f);
    const v::GUIView* second = section->mContent->GetChildren()[1];
    // Rows keep their own width unless they stretch.
    EXPECT_EQ(second->GetFrame(), (v::Rectangle<float>{10, 45, 100, 25}));

    // A hidden title leaves a header of height 0, and the box starts 3 below the top.
    section->mTitleLabel->SetVisible(false);
    page.UpdateLayout();
    EXPECT_EQ(section->mHeader->GetHeight(), 0.0f);
    EXPECT_EQ(section->mContent->GetY(), 3.0f);
    EXPECT_EQ(section->GetHeight(), 83.0f);
}

TEST_F(SectionTest, ContentBoxIsRoundedGreyWithoutOutline)
{
    v::GUISection section;
    const v::ColorRGBA grey{0.33f, 0.33f, 0.33f, 1.0f};
    EXPECT_EQ(section.mContent->mBackgroundColor, grey);
    EXPECT_EQ(section.mContent->mOutlineColor, grey);
    EXPECT_TRUE(section.mContent->GetFlag(v::GUIView::FLAG_ROUNDED));
    EXPECT_FALSE(section.mContent->GetFlag(v::GUIView::FLAG_OUTLINE));
    EXPECT_TRUE(section.mTitleLabel->mShadow);
}

} // namespace
} // namespace widgettest
