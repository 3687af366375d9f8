/*
 * Builds a titled box entirely in its constructor: a vertical layout stacks a header row above a
 * content box, and the header row holds the title label. Each child is created, added to its
 * parent and then released, which leaves the parent's reference as the one that keeps it. The
 * public pointers are therefore plain views into the tree and are good only while their child
 * stays attached.
 */
#include "v/gui/widgets/v_GUISection.h"

#include "v/gui/widgets/v_GUILabel.h"

namespace v {

GUISection::GUISection()
{
    SetSizing({0, 3, 1.0f, 1.0f});
    auto* layout = new GUILayoutVertical();
    layout->SetSpacing({0.0f, 3.0f});
    SetLayout(layout);

    mHeader = new GUIView();
    mHeader->SetSizing({2, 3, 1.0f, 1.0f});
    auto* headerLayout = new GUILayoutHorizontal();
    headerLayout->SetDefaultAlignment({1, 2});
    headerLayout->SetPadding({0.0f, 0.0f, 10.0f, 0.0f});
    headerLayout->SetSpacing({5.0f, 0.0f});
    mHeader->SetLayout(headerLayout);
    AddView(mHeader);
    mHeader->Release();

    mTitleLabel = new GUILabel();
    mTitleLabel->mShadow = true;
    mTitleLabel->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    mTitleLabel->SetHeight(20.0f);
    mTitleLabel->SetText("Section");
    mTitleLabel->SetSizing({2, 1, 1.0f, 1.0f});
    mTitleLabel->SetTextAlignment({1, 2});
    mHeader->AddView(mTitleLabel);
    mTitleLabel->Release();

    mContent = new GUIView();
    mContent->mBackgroundColor = {0.33f, 0.33f, 0.33f, 1.0f};
    mContent->mOutlineColor = {0.33f, 0.33f, 0.33f, 1.0f};
    mContent->SetSizing({2, 3, 1.0f, 1.0f});
    mContent->SetFlag(FLAG_ROUNDED, true);
    AddView(mContent);
    mContent->Release();
    auto* contentLayout = new GUILayoutVertical();
    // Rows added without a sizing of their own take this default.
    contentLayout->SetDefaultSizing({0, 0, 1.0f, 1.0f});
    contentLayout->SetPadding({10.0f, 10.0f, 10.0f, 10.0f});
    contentLayout->SetSpacing({0.0f, 10.0f});
    mContent->SetLayout(contentLayout);
}

} // namespace v
