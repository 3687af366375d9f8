/*
 * Edits the text of one shader stage, with a log panel that can appear beside it. LoadFromStage
 * brings the text in and CommitToStage takes it out; both record which text version and which
 * source string the stage holds, and DiffersFromStage compares against that record. Log and notice
 * are kept apart and joined in ShowMessages, which then decides whether the panel is shown.
 * Settings pass through ApplySetting both at construction and on later changes, with a flag to
 * tell the two apart, because some views do not exist yet during construction.
 */
#include "ui/editor/ZTEditorShaderStageView.h"

#include "app/ZTConfigKeys.h"
#include "document/ZTComputePass.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/app/application/v_App.h"
#include "v/assets/resources/v_Resources.h"
#include "v/core/math/v_Color.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaSearchView.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUISplitView.h"

#include <algorithm>

namespace {

constexpr int32_t kMinimumFontSize = 8;
constexpr int32_t kMaximumTabWidth = 16;
const v::ColorRGBA kTransparent{0.0f, 0.0f, 0.0f, 0.0f};

// Needs a running v::App, and so does everything that reads a setting, the constructor included.
v::Config& Settings()
{
    return v::App::GetInstance()->GetConfig();
}

template <class T>
T Read(const std::string& key, const T& fallback)
{
    return Settings().Get<T>(key, fallback);
}

v::ColorRGBA ReadColor(const std::string& key)
{
    return v::ColorFromHexString(Read<std::string>(key, ""));
}

v::NotificationCenter* Center()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

// Null when the stage, its shader or the shader's resource is missing; callers take that as
// nothing to load, commit or compare.
v::ShaderResource* ResourceOf(const ZTShaderStage* stage)
{
    const v::Shader* shader = stage ? stage->GetShader() : nullptr;
    return shader ? shader->mShaderResource : nullptr;
}

// The settings the text area takes at construction, in this order; paddings, scroll bars, the
// highlighter, the font size and the tab width follow separately.
const std::string* const kLookKeys[] = {
    &kConfigEditorLineHighlight,      &kConfigEditorLineHighlightColor,  &kConfigEditorLineHighlightType,
    &kConfigEditorLineHighlightPulse, &kConfigEditorGutter,              &kConfigEditorGutterColor,
    &kConfigEditorGutterLineNumbers,  &kConfigEditorWordWrap,            &kConfigEditorLineError,
    &kConfigEditorLineErrorColor,     &kConfigEditorTextBackground,      &kConfigEditorTextBackgroundType,
    &kConfigEditorTextBackgroundColor, &kConfigEditorTextShadow,         &kConfigEditorTextShadowColor,
};

} // namespace

ZTEditorShaderStageView::ZTEditorShaderStageView(ZTShaderStage* stage) : mStage(stage) {}

// The order matters: ApplySetting writes to mTextArea, so that is set first, and the message area
// and split view follow only after the settings are applied. A null stage gives an editor that is
// bound to nothing.
ZTEditorShaderStageTextView::ZTEditorShaderStageTextView(ZTShaderStage* stage) : ZTEditorShaderStageView(stage)
{
    auto* layout = new v::GUILayoutStack();
    layout->SetDefaultSizing({2, 2, 1.0f, 1.0f});
    SetLayout(layout);

    auto* area = new v::GUITextArea();
    area->mName = "code";
    mTextArea = area;
    // Called by itself because the table of look settings does not contain the background colour
    // key.
    ApplyBackground();
    for (const std::string* key : kLookKeys)
        ApplySetting(*key, true);
    area->mCursorWidth = 2.0f;
    area->mCommentToggleEnabled = true;
    area->mCommentToken = "//";
    area->mAutoIndent = true;
    area->mDuplicateLineEnabled = true;
    ApplySetting(kConfigEditorCodeComplete, true);
    area->mWheelOnlyWhenScrollable = false;
    area->mSmartHome = true;
    // One key stands for its group here: with the construction flag the top padding reads all four
    // sides, and the vertical scroll key always reads both directions.
    ApplySetting(kConfigEditorPaddingTop, true);
    ApplySetting(kConfigEditorScrollV, true);
    ApplySetting(kConfigEditorCodeHighlight, true);
    ApplySetting(kConfigEditorFontSize, true);
    ApplySetting(kConfigEditorTabSize, true);
    area->SetFont(ZTEditorServices::Get().GetCodeFont());
    area->mSelectionColor = {1.0f, 1.0f, 1.0f, 0.45f};
    area->mFindEnabled = true;

    mFindBar = new v::GUITextAreaSearchView(area);
    mFindBar->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.25f};

    // The column, the message area and the split view are held by members, not just by their
    // parents, because ShowMessagePanel takes views out of the tree and puts them back.
    mEditorColumn.reset(new v::GUIView());
    auto* column = new v::GUILayoutVertical();
    column->SetDefaultSizing({2, 2, 1.0f, 1.0f});
    mEditorColumn->SetLayout(column);
    mEditorColumn->AddView(area);
    // The column now holds the text area, so the plain pointer mTextArea is good for as long as
    // mEditorColumn lives.
    area->Release();
    mEditorColumn->AddView(mFindBar);
    mFindBar->Release();

    mMessageArea.reset(new v::GUITextArea());
    mMessageArea->mUndoManager.SetEnabled(false);
    mMessageArea->mUndoManager.Clear();
    mMessageArea->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.75f};
    mMessageArea->mEditable = false;
    // Set directly, since the font size setting was applied above, before this area existed.
    mMessageArea->SetFontSize(Read<int>(kConfigEditorFontSize, 0));
    mMessageArea->SetFont(ZTEditorServices::Get().GetCodeFont());

    mSplit.reset(new v::GUISplitView());
    mSplit->SetOrientation(1);
    mSplit->mFirstPane->RemoveAllViews();
    mSplit->mFirstPane->AddView(mEditorColumn.get());
    mSplit->mSecondPane->RemoveAllViews();
    mSplit->mSecondPane->AddView(mMessageArea.get());
    mSplit->SetSplitPosition(0.8f);
    AddView(mSplit.get());

    mMessagePanelOn = Read<bool>(kConfigEditorMessagepanel, false);
    mMessagePanelAutomatic = Read<bool>(kConfigEditorMessagepanelAuto, false);
    // Gives the same result as ApplyMessagePanelRule with an empty log: a panel that is on but
    // automatic starts hidden, one that is on and not automatic starts shown.
    ShowMessagePanel(mMessagePanelOn && !mMessagePanelAutomatic);

    if (ZTShaderStage* owned = mStage.Get()) {
        area->mEditable = !owned->mLocked;
        if (ResourceOf(owned))
            LoadFromStage(owned);
        // The thread counts are not part of the edited text, so a change to them has to be
        // reported by the pass.
        if (ZTComputePass* compute = GetComputePass()) {
            compute->mThreadsEvent.AddHandler(v::EventHandler<ZTEditorShaderStageTextView, v::VoidEventArg>(
                this, &ZTEditorShaderStageTextView::OnThreadsChanged));
            mWatchedPass.Set(compute);
        }
    }

    // Subscribed last, because a settings change can touch the message area and the split view,
    // which must exist by then.
    if (v::NotificationCenter* center = Center())
        center->AddObserver(v::NotificationHandler<ZTEditorShaderStageTextView, v::ConfigNotification>(
            this, &ZTEditorShaderStageTextView::OnConfigNotification));
}

// Both subscriptions end before the views are dropped, as their handlers write to mTextArea.
ZTEditorShaderStageTextView::~ZTEditorShaderStageTextView()
{
    if (v::NotificationCenter* center = Center())
        center->RemoveObserver(v::NotificationHandler<ZTEditorShaderStageTextView, v::ConfigNotification>(
            this, &ZTEditorShaderStageTextView::OnConfigNotification));
    // Through the pass's own link: the stage may have gone while its pass lives on.
    if (auto* compute = dynamic_cast<ZTComputePass*>(mWatchedPass.Get()))
        compute->mThreadsEvent.RemoveHandler(v::EventHandler<ZTEditorShaderStageTextView, v::VoidEventArg>(
            this, &ZTEditorShaderStageTextView::OnThreadsChanged));
    mEditorColumn.reset();
    mMessageArea.reset();
    mSplit.reset();
}

// The type tag is tested before the static_cast; a missing stage or pass gives null.
ZTComputePass* ZTEditorShaderStageTextView::GetComputePass() const
{
    ZTShaderStage* stage = mStage.Get();
    ZTPass* pass = stage ? stage->GetPass() : nullptr;
    return pass && pass->GetType() == ZTPass::COMPUTE ? static_cast<ZTComputePass*>(pass) : nullptr;
}

// Records nothing about the stage, unlike LoadFromStage. If the version moves, DiffersFromStage
// reports a difference until the text is committed or reloaded.
void ZTEditorShaderStageTextView::SetText(const std::string& text)
{
    mTextArea->SetText(text);
}

// While the version is still the one noted at loading, the loaded string itself is the answer and
// the text area need not be asked for its text.
std::string ZTEditorShaderStageTextView::GetText() const
{
    return mTextArea->GetTextVersion() == mLoadedVersion ? *mLoadedSource : mTextArea->GetText();
}

// Makes the same choice as GetText but passes the loaded string on by its shared pointer.
v::SharedText ZTEditorShaderStageTextView::GetSharedText() const
{
    return mTextArea->GetTextVersion() == mLoadedVersion ? v::SharedText::Of(mLoadedSource)
                                                         : mTextArea->GetSharedText();
}

uint64_t ZTEditorShaderStageTextView::GetTextVersion() const
{
    return mTextArea->GetTextVersion();
}

// Replaces whatever the editor holds, uncommitted edits included. Without a stage the text stays
// as it is.
void ZTEditorShaderStageTextView::ReloadFromStage()
{
    ZTShaderStage* stage = mStage.Get();
    if (!stage)
        return;
    LoadFromStage(stage);
}

// A missing source loads as an empty text. If SetText leaves the version at 7, both recorded
// versions become 7, and an edit that moves it to 8 makes the editor differ from the stage.
void ZTEditorShaderStageTextView::LoadFromStage(const ZTShaderStage* stage)
{
    const v::ShaderResource* resource = ResourceOf(stage);
    std::shared_ptr<const std::string> source = resource ? resource->GetSharedSource("") : nullptr;
    if (!source)
        source = std::make_shared<const std::string>();
    std::string stripped = ZTComputePass::StripLocalSize(*source);
    // When nothing was stripped, the editor's record and the stage share one string instead of
    // keeping two equal ones.
    mLoadedSource = stripped == *source ? source : std::make_shared<const std::string>(std::move(stripped));
    mTextArea->SetText(*mLoadedSource);
    // Must be read after SetText, so that the new text and not the previous one counts as loaded.
    mLoadedVersion = mTextArea->GetTextVersion();
    mStageVersion = mLoadedVersion;
    // Keeps the source as the stage has it, thread counts included, because DiffersFromStage first
    // compares this very pointer. Moved last, as the lines above still use it.
    mStageSource = std::move(source);
}

// Does nothing without a resource. The changed flag is left alone; SetChanged is the way to clear
// it.
void ZTEditorShaderStageTextView::CommitToStage()
{
    v::ShaderResource* resource = ResourceOf(mStage.Get());
    if (!resource)
        return;
    // As written: the compile step gives the device the compute thread counts.
    resource->SetSource(GetText(), "");
    NoteStageHolds(GetTextVersion());
}

// The version comes from the caller because the text may have moved on since the stage received
// it. With version 5 noted and the editor at 6, DiffersFromStage still reports a difference.
void ZTEditorShaderStageTextView::NoteStageHolds(uint64_t version)
{
    const v::ShaderResource* resource = ResourceOf(mStage.Get());
    mStageVersion = version;
    mStageSource = resource ? resource->GetSharedSource("") : nullptr;
}

// Goes from cheap to costly: first the version number, then the pointer, and the full texts only
// when the stage holds another string object. Without a resource there is nothing to differ from.
bool ZTEditorShaderStageTextView::DiffersFromStage() const
{
    const v::ShaderResource* resource = ResourceOf(mStage.Get());
    if (!resource)
        return false;
    if (mTextArea->GetTextVersion() != mStageVersion)
        return true;
    const std::shared_ptr<const std::string> stored = resource->GetSharedSource("");
    if (stored == mStageSource)
        return false;
    // The stage was given a text since, maybe the same one anew: compared once, and taken when it is.
    // A compute stage holds its text with the thread counts put in.
    const bool same = stored && mStageSource &&
                      ZTComputePass::StripLocalSize(*stored) == ZTComputePass::StripLocalSize(*mStageSource);
    // Adopting the new pointer lets the next call stop at the pointer test. This is a cache update
    // inside a const method.
    if (same)
        mStageSource = stored;
    return !same;
}

// Independent of DiffersFromStage: a change of thread counts or of a setting can raise this flag
// while the text stays the same.
bool ZTEditorShaderStageTextView::IsChanged() const
{
    return mTextArea->mModified;
}

double ZTEditorShaderStageTextView::GetLastEditTime() const
{
    return mTextArea->mLastEditTime;
}

void ZTEditorShaderStageTextView::SetChanged(bool changed)
{
    mTextArea->mModified = changed;
}

void ZTEditorShaderStageTextView::SetEditable(bool editable)
{
    mTextArea->mEditable = editable;
}

// Replaces the log but keeps the notice, which ShowMessages adds again.
void ZTEditorShaderStageTextView::SetMessages(const std::string& log)
{
    mMessages = log;
    ShowMessages();
    // A new report is read from its start.
    mMessageArea->ScrollToStart();
}

// Starts each message on its own line without leaving blank ones: "b" after "a" or after "a\n"
// gives "a\nb" both times. The empty test comes first because back() needs at least one character.
void ZTEditorShaderStageTextView::AppendMessage(const std::string& text)
{
    if (!mMessages.empty() && mMessages.back() != '\n')
        mMessages += '\n';
    mMessages += text;
    ShowMessages();
    // The newest in view, unless the person scrolled up to read.
    if (!mMessageArea->IsScrolledUp())
        mMessageArea->ScrollToEnd();
}

// An unchanged notice returns early, which spares setting the text and rebuilding the view tree.
// An empty one takes the notice away.
void ZTEditorShaderStageTextView::SetNotice(const std::string& notice)
{
    if (notice == mNotice)
        return;
    mNotice = notice;
    ShowMessages();
}

// The notice always goes below the log and is never stored in mMessages, so either can change
// without leaving traces of the other. The panel rule runs last because it looks at the text just
// set.
void ZTEditorShaderStageTextView::ShowMessages()
{
    if (mNotice.empty())
        mMessageArea->SetText(mMessages);
    else if (mMessages.empty())
        mMessageArea->SetText(mNotice);
    else
        mMessageArea->SetText(mMessages + (mMessages.back() == '\n' ? "" : "\n") + mNotice);
    ApplyMessagePanelRule();
}

// Writes the same flag as the error line setting, so whichever comes later wins.
void ZTEditorShaderStageTextView::SetErrorMarker(bool on)
{
    mTextArea->mShowErrorLine = on;
}

void ZTEditorShaderStageTextView::SetErrorLine(int32_t line)
{
    mTextArea->mErrorLine = line;
}

// Only the flag is raised: loading strips the counts from the text, so there is nothing in it to
// update.
bool ZTEditorShaderStageTextView::OnThreadsChanged(void*, v::VoidEventArg&)
{
    mTextArea->mModified = true;
    return false;
}

// The split view is a child of this view only in the arrangement with the panel, so its parent
// tells which one is in use.
bool ZTEditorShaderStageTextView::IsMessagePanelShown() const
{
    return mSplit->GetParent() == this;
}

// Switches between two trees: the column directly in this view, or the split view with the column
// in its first pane. The column is taken out of both possible parents before it is added to one.
// The message area stays in the second pane throughout.
void ZTEditorShaderStageTextView::ShowMessagePanel(bool show)
{
    RemoveAllViews();
    mSplit->mFirstPane->RemoveAllViews();
    if (show) {
        mSplit->mFirstPane->AddView(mEditorColumn.get());
        AddView(mSplit.get());
    } else {
        AddView(mEditorColumn.get());
    }
}

// Looks at the lines on display, so a notice alone also counts as content. An empty text can be no
// line or one empty line. Switched on and automatic, the panel hides for an empty text and shows
// for "x"; switched off, it stays hidden.
void ZTEditorShaderStageTextView::ApplyMessagePanelRule()
{
    const auto& lines = mMessageArea->mLines;
    const bool empty = lines.empty() || (lines.size() == 1 && lines[0].text.empty());
    ShowMessagePanel(mMessagePanelOn && !(mMessagePanelAutomatic && empty));
}

void ZTEditorShaderStageTextView::ApplyBackground()
{
    const int mode = Read<int>(kConfigGeneralDisplayMode, 0);
    // Stacked over the output image the editor lets the picture through.
    mTextArea->mBackgroundColor = mode == 1 || mode == 2
                                      ? v::ColorFromHexString(Read<std::string>(kConfigEditorBackgroundColor, "545454FF"))
                                      : kTransparent;
}

// A change of renderer reloads the text from the stage and fetches the highlighter and completion
// words again, as these belong to the back end's language. Other keys go on to ApplySetting
// unfiltered.
void ZTEditorShaderStageTextView::OnConfigNotification(v::ConfigNotification* notification)
{
    if (!notification)
        return;
    const std::string& key = notification->mKey;
    if (key == kConfigGeneralRenderer) {
        ReloadFromStage();
        ApplySetting(kConfigEditorCodeHighlight, false);
        ApplySetting(kConfigEditorCodeComplete, false);
    } else if (key == kConfigShaderEval) {
        // A nonzero value marks the text as changed although no character was edited; zero leaves
        // the flag as it was.
        if (Read<int>(key, 0) != 0)
            mTextArea->mModified = true;
    } else {
        ApplySetting(key, false);
    }
}

// Reads the value from the configuration, not from a notification, and ignores keys it does not
// know. The construction flag matters only for the paddings and the font size.
void ZTEditorShaderStageTextView::ApplySetting(const std::string& key, bool construction)
{
    v::GUITextArea* area = mTextArea;
    if (key == kConfigGeneralDisplayMode || key == kConfigEditorBackgroundColor)
        ApplyBackground();
    else if (key == kConfigEditorLineHighlight)
        area->mHighlightLine = Read<bool>(key, false);
    else if (key == kConfigEditorLineHighlightColor)
        area->mLineHighlightColor = ReadColor(key);
    else if (key == kConfigEditorLineHighlightType)
        area->mLineHighlightType = Read<bool>(key, false);
    else if (key == kConfigEditorLineHighlightPulse)
        area->mLineHighlightPulse = Read<bool>(key, false);
    else if (key == kConfigEditorGutter)
        area->SetShowGutter(Read<bool>(key, false));
    else if (key == kConfigEditorGutterColor)
        area->mGutterColor = ReadColor(key);
    else if (key == kConfigEditorGutterLineNumbers)
        area->mShowLineNumbers = Read<bool>(key, false);
    else if (key == kConfigEditorWordWrap)
        area->SetWordWrap(Read<bool>(key, false));
    else if (key == kConfigEditorLineError)
        area->mShowErrorLine = Read<bool>(key, false);
    else if (key == kConfigEditorLineErrorColor)
        area->mErrorLineColor = ReadColor(key);
    else if (key == kConfigEditorTextBackground)
        area->mTextBackground = Read<bool>(key, false);
    else if (key == kConfigEditorTextBackgroundType)
        area->mTextBackgroundType = Read<bool>(key, false);
    else if (key == kConfigEditorTextBackgroundColor)
        area->mTextBackgroundColor = ReadColor(key);
    else if (key == kConfigEditorTextShadow)
        area->mTextShadow = Read<bool>(key, false);
    else if (key == kConfigEditorTextShadowColor)
        area->mShadowColor = ReadColor(key);
    else if (key == kConfigEditorPaddingTop || key == kConfigEditorPaddingBottom || key == kConfigEditorPaddingLeft ||
             key == kConfigEditorPaddingRight) {
        // The two arrays run in parallel: keys[i] names the setting for sides[i], so their order
        // must match.
        const std::string* keys[] = {&kConfigEditorPaddingTop, &kConfigEditorPaddingBottom, &kConfigEditorPaddingLeft,
                                     &kConfigEditorPaddingRight};
        v::GUIMargins padding = area->mPadding;
        float* sides[] = {&padding.top, &padding.bottom, &padding.left, &padding.right};
        // A change replaces only the side named; construction reads all four.
        for (int i = 0; i < 4; ++i)
            if (construction || key == *keys[i])
                *sides[i] = static_cast<float>(Read<int>(*keys[i], 0));
        area->SetPadding(padding);
    } else if (key == kConfigEditorScrollV || key == kConfigEditorScrollH) {
        area->mScrollPolicyV = Read<int>(kConfigEditorScrollV, 0);
        area->mScrollPolicyH = Read<int>(kConfigEditorScrollH, 0);
        area->mScrollbarsDirty = true;
    } else if (key == kConfigEditorCodeHighlight)
        area->mHighlighter = Read<bool>(key, false) ? ZTEditorServices::Get().GetHighlighter() : nullptr;
    else if (key == kConfigEditorCodeComplete)
        area->mCompletionSource = Read<bool>(key, false) ? ZTEditorServices::Get().GetCompletionTree() : nullptr;
    else if (key == kConfigEditorFontSize) {
        int32_t size = Read<int>(key, 0);
        // A live change to 5 gives size 8 in both areas. At construction the stored size is used
        // as it is, and the message area must not be touched because it has not been made.
        if (!construction) {
            size = std::max(size, kMinimumFontSize);
            mMessageArea->SetFontSize(size);
        }
        area->SetFontSize(size);
    } else if (key == kConfigEditorTabSize) {
        const int32_t size = Read<int>(key, 0);
        // Keeps the width between 1 and 16: 0 becomes 1, 4 stays 4, and both 40 and -3 become 16.
        // Negative values are caught before the cast, which would make them huge.
        area->mTabWidth = static_cast<uint64_t>(size == 0 ? 1 : (size < 0 || size > kMaximumTabWidth ? kMaximumTabWidth : size));
    } else if (key == kConfigEditorMessagepanel || key == kConfigEditorMessagepanelAuto) {
        // Either key reads both settings, since the rule combines them.
        mMessagePanelOn = Read<bool>(kConfigEditorMessagepanel, false);
        mMessagePanelAutomatic = Read<bool>(kConfigEditorMessagepanelAuto, false);
        ApplyMessagePanelRule();
    }
}
