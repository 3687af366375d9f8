/*
 * Builds a side panel with three tabs, for the project, the pass and the shader stage, and binds
 * them to one document and to its selected pass and stage. SetDocument starts a cascade: it hooks
 * the document, hands it to the pages and calls OnPassSelected, which rebinds the pass and calls
 * OnShaderStageSelected. Each step unhooks the old object before it hooks the new one. Parameters
 * are added through menus, with mAddMenu->mName carrying the target from the header button to
 * OnParameterMenu. Panels are addressed by index, so the constructor must add them in the order
 * the index tables expect.
 */
#include "ui/panel/ZTKontrolPanelView.h"

#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/panel/ZTAudioPlayerView.h"
#include "ui/panel/ZTDocumentPropertiesView.h"
#include "ui/panel/ZTPassesView.h"
#include "ui/panel/ZTPassPropertiesView.h"
#include "ui/panel/ZTPreviewViews.h"
#include "ui/panel/ZTRecorderView.h"
#include "ui/panel/ZTRenderPassRenderStateView.h"
#include "ui/panel/ZTRenderPassRenderTargetView.h"
#include "ui/panel/ZTRenderPassTransformView.h"
#include "ui/panel/ZTShaderStagePropertiesView.h"
#include "ui/panel/ZTShaderStagesView.h"
#include "ui/parameters/ZTParameterPanel.h"

#include "v/app/displays/v_Display.h"
#include "v/core/logging/v_Log.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPanelList.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <algorithm>
#include <cmath>

namespace {

const v::ColorRGBA kPanelGrey{0.21f, 0.21f, 0.21f, 1.0f};
const v::ColorRGBA kHeaderGrey{0.37f, 0.37f, 0.37f, 1.0f};
const v::ColorRGBA kDark{0.1f, 0.1f, 0.1f, 1.0f};
const v::ColorRGBA kMidGrey{0.5f, 0.5f, 0.5f, 1.0f};
const v::ColorRGBA kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const v::ColorRGBA kClear{0.0f, 0.0f, 0.0f, 0.0f};
const v::Sizing kFill{2, 2, 1.0f, 1.0f};
constexpr float kDefaultPreviewHeight = 140.0f;
// Parameter codes run from 0 to 39. A new kind needs this raised: otherwise TypeToString would
// give code 40 the name of the fallback, and choosing it from a menu would make a Float, code 29.
constexpr uint32_t kTypeCount = 40;
constexpr uint32_t kFallbackType = 29;

// The scope numbers index mLists, mParameterPanels, kParameterPanel and kScopeNames alike, so they
// have to agree with the order of the tabs.
constexpr size_t kScopeDocument = 0;
constexpr size_t kScopePass = 1;
constexpr size_t kScopeStage = 2;
// The "Parameters" panel of each scope's list.
constexpr size_t kParameterPanel[3] = {4, 6, 2};
// These words end the names of the header buttons. OnParameterMenu spells the full names out, as
// in "param_add_shaderstage", so a change here needs one there.
const char* const kScopeNames[3] = {"document", "pass", "shaderstage"};

// Pass list panels.
constexpr size_t kPassPreview = 0;
constexpr size_t kPassPasses = 1;
// Render state, transform and render target must stay next to each other: OnPassSelected shows or
// hides panels 3 to 5 as one range.
constexpr size_t kPassRenderState = 3;
constexpr size_t kPassRenderTarget = 5;

using PanelHandler = v::EventHandler<ZTKontrolPanelView, v::VoidEventArg>;
using PassHandler = v::EventHandler<ZTKontrolPanelView, ZTPass*>;
using ButtonHandler = v::EventHandler<ZTKontrolPanelView, bool>;
using RemoveHandler = v::EventHandler<ZTKontrolPanelView, unsigned long>;

// Copies the pointers, not the parameters. The vector does not follow later additions or removals,
// so the handlers take a new one after each change.
template <class View>
std::vector<ZTParameter*> List(const View& view)
{
    return std::vector<ZTParameter*>(view.begin(), view.end());
}

Zentrope* Application()
{
    return dynamic_cast<Zentrope*>(v::App::GetInstance());
}

// The stored preview height as the panel uses it; unusable values are logged and give the default.
float ReadPreviewHeight(const std::string& key)
{
    double height = kDefaultPreviewHeight;
    if (v::App* app = v::App::GetInstance()) {
        try {
            // A value that cannot be converted throws, and height then keeps
            // kDefaultPreviewHeight, so one bad setting does not stop the panel from being built.
            // The fallback of 0 passed here is held to the limits below like a stored height.
            height = app->GetConfig().Get<double>(key, 0.0);
        } catch (const Poco::Exception& e) {
            v::GetLogger("zt.ZTKontrolPanelView")
                .warning(Poco::format("Setting '%s' is unusable (%s): using %d", key, e.displayText(),
                                      static_cast<int>(kDefaultPreviewHeight)));
        }
    }
    return std::clamp(static_cast<float>(height), ZTPreviewResizeView::kMinHeight, ZTPreviewResizeView::kMaxHeight);
}

} // namespace

// Menus are reference-counted, so the owning pointers give back their reference here instead of
// deleting the menu.
void ZTKontrolPanelView::MenuRelease::operator()(v::GUIMenu* menu) const
{
    if (menu)
        menu->Release();
}

// A code of 40 or more gets the name of code 29. The argument is unsigned, so there is no lower
// bound to test.
std::string ZTKontrolPanelView::TypeToString(uint32_t type)
{
    return ZTParameter::TypeToString(type >= kTypeCount ? static_cast<int>(kFallbackType) : static_cast<int>(type));
}

std::string ZTKontrolPanelView::CountTitle(const std::string& title, size_t count)
{
    // The count is dimmed by the colour sequence before it, and the second sequence ends that:
    // "Passes" and 3 show as "Passes (3)". "%?d" accepts any integer type, here size_t. An octal
    // escape takes at most three digits, so the c after \033 stays a letter; a hexadecimal escape
    // would swallow it.
    return Poco::format("%s \033cffffff77\033(%?d)\033c\033", title, count);
}

// Measures the tab titles and returns the width at which equal shares hold the widest one, but at
// least kMinimumWidth. With three tabs, a widest title of 80.4, spacing 2 and padding 1, the tabs
// need 3 * (81 + 1) + 2 * 2 + 1 = 251. Without a graphics object text cannot be measured, and the
// constant is returned.
float ZTKontrolPanelView::GetMinimumWidth() const
{
    v::Display* display = v::Display::GetCurrentDisplay();
    v::GUI* gui = display ? v::GUI::Get(display) : nullptr;
    v::Graphics2D* graphics = gui ? gui->GetGraphics() : nullptr;
    if (!graphics)
        return kMinimumWidth;
    // The tabs share the width equally, so each must hold the longest title whole.
    const auto& tabs = mTabBar->GetTabButtons();
    float widest = 0.0f;
    for (const v::GUIView* view : tabs)
        if (const auto* tab = dynamic_cast<const v::GUIButton*>(view)) {
            const v::GUILabel* label = tab->mLabel;
            widest = std::max(widest, label->GetPadding()[2] + label->GetPadding()[3] +
                                          graphics->GetTextWidth(static_cast<float>(label->GetFontSize()),
                                                                 label->GetText(), label->GetFont()));
        }
    // There is one gap fewer than there are tabs. No tabs is a case of its own below, since 0 - 1
    // in size_t would wrap to a huge number.
    const float spacing = mTabBar->mStrip->GetLayout() ? mTabBar->mStrip->GetLayout()->GetSpacing().h : 0.0f;
    const float padding = GetLayout() ? GetLayout()->GetPadding().left + GetLayout()->GetPadding().right : 0.0f;
    // One unit more per tab: the layout rounds each share to whole units.
    const float tabsWidth = static_cast<float>(tabs.size()) * (std::ceil(widest) + 1.0f) +
                            static_cast<float>(tabs.empty() ? 0 : tabs.size() - 1) * spacing + padding;
    return std::max(kMinimumWidth, tabsWidth);
}

// Registers a maker, so the code that creates the root panels gets this class without naming it.
// It has to run before the panel is asked for.
void ZTKontrolPanelView::Install()
{
    ZTRootPanelMakers::Get().mKontrolPanel = []() -> ZTKontrolPanel* { return new ZTKontrolPanelView(); };
}

// The order of the steps counts: the lists come before their pages, the pages before the buttons
// in their headers, and the inner menus before those that take them as submenus. SetDocument comes
// last because it reaches into the lists, pages and parameter panels.
ZTKontrolPanelView::ZTKontrolPanelView()
{
    mBackgroundColor = kPanelGrey;
    mContentArea->mBackgroundColor = kClear;
    SetSizing(kFill);
    if (v::GUILayout* layout = GetLayout())
        layout->SetPadding({0.0f, 0.0f, 1.0f, 0.0f});
    mTabBar->SetSelectedColor(kHeaderGrey);
    mTabBar->mStrip->SetSizing(kFill);
    if (v::GUILayout* layout = mTabBar->mStrip->GetLayout())
        layout->SetDefaultSizing(kFill);

    // The theme is shared, so these colours hold for other panel lists that read it too. They are
    // set before the lists are made, so they are in place whether a list reads them when built or
    // when drawn.
    v::GUITheme& theme = v::GUITheme::Get();
    theme.SetColor("panelList.background", kClear);
    theme.SetColor("panelList.header.icon", {1.0f, 1.0f, 1.0f, 0.65f});
    theme.SetColor("panelList.header.background", kHeaderGrey);
    theme.SetColor("panelList.header.hover", {kHeaderGrey.r * 1.1f, kHeaderGrey.g * 1.1f, kHeaderGrey.b * 1.1f, kHeaderGrey.a});

    const ZTText::Row tabTitles[3] = {ZTText::PROJECT, ZTText::PASS, ZTText::SHADER_STAGE};
    for (size_t tab = 0; tab < 3; ++tab) {
        auto* scroll = new v::GUIScrollPanel();
        scroll->SetSizing(kFill);
        AddTab(ZTLocalize(tabTitles[tab]), scroll);
        // The tab holds its own reference by now, so the scroll panel can still be used below. The
        // list is handled the same way.
        scroll->Release();
        scroll->SetScrollbarPolicy(v::GUIScrollPanel::POLICY_AUTOMATIC, v::GUIScrollPanel::POLICY_NEVER);
        auto* list = new v::GUIPanelList(0);
        list->SetSizing({2, 3, 1.0f, 1.0f});
        scroll->SetContentView(list);
        list->Release();
        list->mToggleEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnPanelToggled));
        mLists[tab] = list;
    }

    // Adds the view as the next panel, gives back the reference made by new and returns the
    // pointer, no longer owning. Taking auto* keeps the concrete type, so the page members need no
    // cast.
    auto addPage = [](v::GUIPanelList* list, const std::string& title, auto* view) {
        list->AddPanel(title, view);
        view->Release();
        return view;
    };
    auto addParameters = [&](size_t scope) {
        auto* panel = new ZTParameterPanel();
        panel->mRemoveRequestEvent.AddHandler(RemoveHandler(this, &ZTKontrolPanelView::OnParameterRemoveRequest));
        mParameterPanels[scope] = panel;
        addPage(mLists[scope], ZTLocalize(ZTText::PARAMETERS), panel);
    };

    // Project tab.
    v::GUIPanelList* project = mLists[TAB_PROJECT];
    mMasterPreview = new ZTPreviewViewMaster();
    mMasterPreview->mName = "preview_master";
    addPage(project, ZTLocalize(ZTText::PREVIEW),
            AddPreviewPane(mMasterPreview, kConfigGeneralUiKontrolpanelProjectPreviewHeight));
    mDocumentProperties = addPage(project, ZTLocalize(ZTText::PROPERTIES), new ZTDocumentPropertiesView());
    mAudioPlayer = addPage(project, ZTLocalize(ZTText::AUDIO), new ZTAudioPlayerView());
    mRecorderView = new ZTRecorderView();
    addPage(project, "Recorder", mRecorderView);
    // The recorder panel is hidden but keeps its index 3, so "Parameters" is panel 4 here, as
    // kParameterPanel and the ExpandPanel calls in SetDocument expect.
    project->SetPanelVisible(3, false);
    addParameters(kScopeDocument);

    // Pass tab.
    v::GUIPanelList* pass = mLists[TAB_PASS];
    mPassPreview = new ZTPreviewViewRenderPass();
    mPassPreview->mName = "preview_pass";
    addPage(pass, ZTLocalize(ZTText::PREVIEW),
            AddPreviewPane(mPassPreview, kConfigGeneralUiKontrolpanelPassPreviewHeight));
    mPasses = addPage(pass, ZTLocalize(ZTText::PASSES), new ZTPassesView());
    mPassProperties = addPage(pass, ZTLocalize(ZTText::PROPERTIES), new ZTPassPropertiesView());
    mRenderState = addPage(pass, ZTLocalize(ZTText::RENDER_STATE), new ZTRenderPassRenderStateView());
    mTransform = addPage(pass, ZTLocalize(ZTText::TRANSFORM), new ZTRenderPassTransformView());
    mRenderTarget = addPage(pass, ZTLocalize(ZTText::RENDER_TARGET), new ZTRenderPassRenderTargetView());
    addParameters(kScopePass);

    // Shader stage tab.
    v::GUIPanelList* stage = mLists[TAB_STAGE];
    mShaderStages = addPage(stage, ZTLocalize(ZTText::SHADER_STAGES), new ZTShaderStagesView());
    mStageProperties = addPage(stage, ZTLocalize(ZTText::PROPERTIES), new ZTShaderStagePropertiesView());
    addParameters(kScopeStage);

    for (size_t scope = 0; scope < 3; ++scope)
        AddHeaderButtons(mLists[scope], kParameterPanel[scope], kScopeNames[scope]);
    // The button goes into the header of the pass list; its name leads OnHeaderButton to the menu
    // for new passes.
    if (v::GUIView* header = pass->GetPanelHeader(kPassPasses)) {
        v::GUIButton* add = MakeAddButton(header->GetHeight(), "pass_add");
        header->AddView(add);
        add->Release();
    }

    // The tab is chosen before the handler is added, so this first selection does not reach
    // OnPageSelected.
    SetSelectedTab(static_cast<int32_t>(TAB_PROJECT));
    mSelectionChangedEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnPageSelected));

    // The inner menus are made first and stay owned by their own members, as AddSubmenu gets the
    // bare pointer. OnHeaderButton looks up "Previous Render Pass" by this title, so the two texts
    // must stay the same.
    mFrameMenu = MakeParameterMenu({{"Number", 14},
                                    {"Delta", 15},
                                    {"Resolution", 16},
                                    {"Previous Frame", 18},
                                    {"Previous Render Pass", 19},
                                    {"Editor", 17}});
    mTransformMenu =
        MakeParameterMenu({{"Model", 20}, {"Normal", 21}, {"View", 22}, {"Projection", 23}, {"MVP", 24}});
    mAudioMenu = MakeParameterMenu({{"Sample Rate", 11}, {"Spectrum Split", 12}, {"Spectrum Full", 13}});
    mInputMenu = MakeParameterMenu({{"Mouse Simple", 5}, {"MIDI Channel", 9}, {"Gamepad", 10}});
    mBuiltinMenu = MakeParameterMenu({{"Clock", 0}, {"Date", 1}, {"Time", 2}, {"Noise", 3}});
    mBuiltinMenu->AddSubmenu("Frame", mFrameMenu.get(), "");
    mBuiltinMenu->AddSubmenu("Transform", mTransformMenu.get(), "");
    mBuiltinMenu->AddSubmenu("Audio", mAudioMenu.get(), "");
    mBuiltinMenu->AddSubmenu("Input", mInputMenu.get(), "");
    mIntegerMenu = MakeParameterMenu({{"Integer", 25}, {"Integer 2", 26}, {"Integer 3", 27}, {"Integer 4", 28}});
    mFloatMenu = MakeParameterMenu({{"Float", 29},
                                    {"Float 2", 30},
                                    {"Float 3", 31},
                                    {"Float 4", 32},
                                    {"Float 2x2", 33},
                                    {"Float 3x3", 34},
                                    {"Float 4x4", 35}});
    // Starts empty, but made by MakeParameterMenu so that it has the choose handler for the items
    // added directly below.
    mConstantMenu = MakeParameterMenu({});
    mConstantMenu->AddSubmenu("Integer", mIntegerMenu.get(), "");
    mConstantMenu->AddSubmenu("Float", mFloatMenu.get(), "");
    // These kinds sit in the menu itself, below the submenus. Their names are type words like
    // those of the other items, so OnParameterMenu reads them the same way.
    for (const auto& [title, code] : std::vector<std::pair<std::string, uint32_t>>{
             {"Color", 36}, {"Texture 2D", 37}, {"Video", 39}, {"Shared Image", 4}})
        mConstantMenu->AddItem(title, "", TypeToString(code));
    // The top menu offers just a disabled heading and two submenus, so it gets no choose handler.
    // Its mName is filled in by OnHeaderButton each time it is opened.
    mAddMenu.reset(new v::GUIMenu());
    mAddMenu->SetWidth(140.0f);
    mAddMenu->AddItem(ZTLocalize(ZTText::ADD_PARAMETER), "", "");
    mAddMenu->SetItemEnabled(size_t{0}, false);
    mAddMenu->AddSeparator("");
    mAddMenu->AddSubmenu("Built-in", mBuiltinMenu.get(), "");
    mAddMenu->AddSubmenu("Constant", mConstantMenu.get(), "");

    // Titles with counts start at zero.
    SetDocument(nullptr);
}

ZTKontrolPanelView::~ZTKontrolPanelView()
{
    // Null takes this panel's handlers off the document, the pass and the stage, which may live on
    // after it. The parameter panels can still be used here, because the base class goes after
    // this body.
    SetDocument(nullptr);
    for (ZTParameterPanel* panel : mParameterPanels)
        panel->mRemoveRequestEvent.RemoveHandler(RemoveHandler(this, &ZTKontrolPanelView::OnParameterRemoveRequest));
}

// Stacks the preview and a drag handle that resizes it. The pane comes back with the reference
// made by new, which addPage gives back; the preview and the handle are kept by the pane.
v::GUIView* ZTKontrolPanelView::AddPreviewPane(ZTPreviewView* preview, const std::string& key)
{
    auto* pane = new v::GUIView();
    v::SetupRowPanel(pane);
    preview->mFitMode = v::GUIImage::FIT_INSIDE;
    preview->SetHeight(ReadPreviewHeight(key));
    pane->AddView(preview);
    preview->Release();
    auto* handle = new ZTPreviewResizeView(preview);
    handle->mBackgroundColor = kPanelGrey;
    handle->SetHeight(10.0f);
    pane->AddView(handle);
    handle->Release();
    return pane;
}

// The caller must add the button to a parent and then release it. The name decides what
// OnHeaderButton does; the size passed in is the header's height, so the button is as wide as the
// header is high.
v::GUIButton* ZTKontrolPanelView::MakeAddButton(float size, const std::string& name)
{
    auto* add = new v::GUIButton();
    add->SetBackgroundColorOff(kDark);
    add->SetWidth(size);
    add->SetSizing({0, 2, 1.0f, 1.0f});
    add->mLabel->SetFontSize(15);
    add->mLabel->SetText("+");
    add->mName = name;
    add->mActionEvent.AddHandler(ButtonHandler(this, &ZTKontrolPanelView::OnHeaderButton));
    return add;
}

void ZTKontrolPanelView::AddHeaderButtons(v::GUIPanelList* list, size_t panel, const std::string& scope)
{
    v::GUIView* header = list->GetPanelHeader(panel);
    if (!header)
        return;
    const float size = header->GetHeight();
    auto* group = new v::GUIView();
    group->SetLayout(new v::GUILayoutHorizontal());
    group->SetSizing({3, 2, 1.0f, 1.0f});
    // A margin of minus the header's spacing cancels one gap of its layout: a spacing of 4 gives
    // -4. A header without a layout counts as spacing 0.
    const float spacing = header->GetLayout() ? header->GetLayout()->GetSpacing().h : 0.0f;
    group->SetMargins({0.0f, 0.0f, -spacing, 0.0f});
    header->AddView(group);
    group->Release();

    // Makes one of the two fold buttons at half the header's height in width, so the pair takes as
    // much room as the add button. The name, such as "param_expand_all_pass", tells OnHeaderButton
    // the action and the scope.
    auto fold = [&](const char* caption, const std::string& name) {
        auto* button = new v::GUIButton();
        button->SetBackgroundColorOff(kClear);
        button->SetBackgroundColorOn(kClear);
        button->SetForegroundColorOff(kMidGrey);
        button->SetForegroundColorOn(kWhite);
        button->SetFlag(FLAG_SHADE, false);
        button->SetFlag(FLAG_HOVER_TARGET, false);
        button->mLabel->SetFontSize(8);
        button->mLabel->SetText(caption);
        button->SetWidth(size / 2.0f);
        button->SetSizing({0, 2, 1.0f, 1.0f});
        button->mName = name;
        button->mActionEvent.AddHandler(ButtonHandler(this, &ZTKontrolPanelView::OnHeaderButton));
        group->AddView(button);
        button->Release();
    };
    fold("\u25BC", "param_expand_all_" + scope);
    fold("\u25B2", "param_collapse_all_" + scope);
    auto* gap = new v::GUIView();
    gap->SetWidth(5.0f);
    group->AddView(gap);
    gap->Release();
    v::GUIButton* add = MakeAddButton(size, "param_add_" + scope);
    group->AddView(add);
    add->Release();
}

// Each item gets a title to show and, as its name, the word for its type code; {"Float 2", 30} is
// named TypeToString(30). OnParameterMenu turns that word back into the code. Each menu made here
// has its own handler, so the sender is the menu in which the choice was made.
ZTKontrolPanelView::MenuOwner ZTKontrolPanelView::MakeParameterMenu(
    const std::vector<std::pair<std::string, uint32_t>>& items)
{
    MenuOwner menu(new v::GUIMenu());
    menu->mChooseEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnParameterMenu));
    for (const auto& [title, code] : items)
        menu->AddItem(title, "", TypeToString(code));
    return menu;
}

// Matches the exact titles listed here and gives null for another name. The menu stays owned by
// the panel, so the caller must not release it.
v::GUIMenu* ZTKontrolPanelView::GetSubmenu(const std::string& name) const
{
    const std::pair<const char*, const MenuOwner*> menus[] = {
        {"Built-in", &mBuiltinMenu}, {"Constant", &mConstantMenu}, {"Frame", &mFrameMenu},
        {"Transform", &mTransformMenu}, {"Audio", &mAudioMenu}, {"Input", &mInputMenu},
        {"Integer", &mIntegerMenu}, {"Float", &mFloatMenu}};
    for (const auto& [title, menu] : menus)
        if (name == title)
            return menu->get();
    return nullptr;
}

void ZTKontrolPanelView::RetitleParameters(size_t scope, size_t count)
{
    mLists[scope]->SetPanelTitle(kParameterPanel[scope], CountTitle(ZTLocalize(ZTText::PARAMETERS), count));
}

// The rows and the count in the title come from the same vector, so they cannot differ.
void ZTKontrolPanelView::SetParameters(size_t scope, const std::vector<ZTParameter*>& parameters)
{
    mParameterPanels[scope]->SetParameters(parameters);
    RetitleParameters(scope, parameters.size());
}

// A page that follows the document has to be listed here, both to be bound and to get the null
// that unbinds it.
void ZTKontrolPanelView::SetPagesDocument(ZTDocument* document)
{
    mDocumentProperties->SetDocument(document);
    mAudioPlayer->SetDocument(document);
    mPasses->SetDocument(document);
    mPassProperties->SetDocument(document);
    mRenderState->SetDocument(document);
    mTransform->SetDocument(document);
    mRenderTarget->SetDocument(document);
    mShaderStages->SetDocument(document);
    mStageProperties->SetDocument(document);
}

void ZTKontrolPanelView::SetDocument(ZTDocument* document)
{
    ZTDocument* old = mDocument.Get();
    // Null is let through even when nothing is bound, because the constructor relies on that call
    // to write the zero counts. The same document again returns here, which keeps its handlers
    // from being added twice.
    if (old == document && old)
        return;
    // This block must mirror the one below. A handler left on the old document would go on
    // reporting changes of a document the panel no longer shows.
    if (old) {
        old->mSelectedPassEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnPassSelected));
        old->mPassAddedEvent.RemoveHandler(PassHandler(this, &ZTKontrolPanelView::OnPassAdded));
        old->mPassRemovedEvent.RemoveHandler(PassHandler(this, &ZTKontrolPanelView::OnPassRemoved));
        old->mParameterRemovedEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
        old->mParameterAddedEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
    }
    mDocument.Set(document);
    if (document) {
        document->mSelectedPassEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnPassSelected));
        document->mPassAddedEvent.AddHandler(PassHandler(this, &ZTKontrolPanelView::OnPassAdded));
        document->mPassRemovedEvent.AddHandler(PassHandler(this, &ZTKontrolPanelView::OnPassRemoved));
        document->mParameterRemovedEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
        document->mParameterAddedEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
    }
    SetPagesDocument(document);

    v::GUIPanelList* project = mLists[TAB_PROJECT];
    if (document) {
        // A stored page out of range leaves the current tab. mDocument is set by now, so if this
        // raises the selection event, OnPageSelected writes the same index back to the new
        // document and not to the old one.
        if (document->mUISelectedKontrolPanelIndex < ZTDocument::kKontrolPanelPages)
            SetSelectedTab(static_cast<int32_t>(document->mUISelectedKontrolPanelIndex));
        SetParameters(kScopeDocument, List(document->GetParameters()));
        project->ExpandPanel(0, document->mUIExpandedPreviewDocument, false);
        project->ExpandPanel(1, document->mUIExpandedProperties, false);
        project->ExpandPanel(2, document->mUIExpandedAudio, false);
        project->ExpandPanel(4, document->mUIExpandedParameters, false);
        // The fold state of the pass preview is kept in the document, so it is restored here and
        // stays the same when another pass is selected.
        mLists[TAB_PASS]->ExpandPanel(kPassPreview, document->mUIExpandedPreviewRenderPass, false);
    } else {
        SetParameters(kScopeDocument, std::vector<ZTParameter*>{});
    }
    // Done for null as well, where the count is 0.
    mLists[TAB_PASS]->SetPanelTitle(
        kPassPasses, CountTitle(ZTLocalize(ZTText::PASSES), document ? document->GetPasses().size() : 0));
    v::VoidEventArg arg;
    OnPassSelected(nullptr, arg);
}

// The model's events reach the pages and the editor too: the panel never stops their delivery.
bool ZTKontrolPanelView::OnPassSelected(void*, v::VoidEventArg&)
{
    // mPass still names the pass that was hooked last, not the new selection, so the handlers come
    // off the right one. If the selection is unchanged they are removed and added again, and do
    // not double.
    if (ZTPass* old = mPass.Get()) {
        old->mLabelEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnPassLabelChanged));
        old->mSelectedShaderStageEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnShaderStageSelected));
        old->mParameterAddedEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
        old->mParameterRemovedEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
    }
    v::GUIPanelList* list = mLists[TAB_PASS];
    ZTDocument* document = mDocument.Get();
    ZTPass* pass = document ? document->GetSelectedPass() : nullptr;
    mPass.Set(pass);
    if (pass) {
        pass->mLabelEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnPassLabelChanged));
        pass->mSelectedShaderStageEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnShaderStageSelected));
        pass->mParameterAddedEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
        pass->mParameterRemovedEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
        SetParameters(kScopePass, List(pass->GetParameters()));
        // Panel 1, the pass list, has no stored fold state, and that of panel 0 belongs to the
        // document; the others come from the pass.
        list->ExpandPanel(2, pass->mUIExpandedProperties, false);
        list->ExpandPanel(3, pass->mUIExpandedRenderState, false);
        list->ExpandPanel(4, pass->mUIExpandedTransform, false);
        list->ExpandPanel(5, pass->mUIExpandedRenderTarget, false);
        list->ExpandPanel(6, pass->mUIExpandedParameters, false);
        // These panels are for render passes. For another type they are hidden and not removed, so
        // "Parameters" keeps index 6.
        const bool render = pass->GetType() == ZTPass::RENDER;
        for (size_t panel = kPassRenderState; panel <= kPassRenderTarget; ++panel)
            list->SetPanelVisible(panel, render);
    } else {
        SetParameters(kScopePass, std::vector<ZTParameter*>{});
    }
    RetitlePassPreview();
    v::VoidEventArg arg;
    // Runs without a pass too: the old stage must be let go and its parameter list emptied.
    OnShaderStageSelected(nullptr, arg);
    return false;
}

// Gives "Preview - Blur" for a pass labelled "Blur", and an empty label after the dash when no
// pass is selected.
void ZTKontrolPanelView::RetitlePassPreview()
{
    const ZTPass* pass = mPass.Get();
    mLists[TAB_PASS]->SetPanelTitle(
        kPassPreview, Poco::format("%s - %s", ZTLocalize(ZTText::PREVIEW), pass ? pass->GetLabel() : std::string()));
}

bool ZTKontrolPanelView::OnPassLabelChanged(void*, v::VoidEventArg&)
{
    RetitlePassPreview();
    return false;
}

bool ZTKontrolPanelView::OnPageSelected(void*, v::VoidEventArg&)
{
    // Keeps the open tab in the document for SetDocument to restore. The field is unsigned, so a
    // negative index, no selection, is not stored.
    const int32_t page = GetSelectedIndex();
    if (ZTDocument* document = mDocument.Get(); document && page >= 0)
        document->mUISelectedKontrolPanelIndex = static_cast<uint32_t>(page);
    return false;
}

bool ZTKontrolPanelView::OnShaderStageSelected(void*, v::VoidEventArg&)
{
    // Works as in OnPassSelected, one level down: the stage hooked last is in mStage until it is
    // replaced below.
    if (ZTShaderStage* old = mStage.Get()) {
        old->mParameterAddedEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
        old->mParameterRemovedEvent.RemoveHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
    }
    ZTPass* pass = mPass.Get();
    ZTShaderStage* stage = pass ? pass->GetShaderStage(pass->GetSelectedShaderStageIndex()) : nullptr;
    mStage.Set(stage);
    // No pass, or no stage at the selected index, gives an empty list, and no handler is hooked.
    if (!stage) {
        SetParameters(kScopeStage, std::vector<ZTParameter*>{});
        return false;
    }
    SetParameters(kScopeStage, List(stage->GetParameters()));
    stage->mParameterAddedEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
    stage->mParameterRemovedEvent.AddHandler(PanelHandler(this, &ZTKontrolPanelView::OnParametersChanged));
    mLists[TAB_STAGE]->ExpandPanel(1, stage->mUIExpandedProperties, false);
    mLists[TAB_STAGE]->ExpandPanel(2, stage->mUIExpandedParameters, false);
    return false;
}

// One handler serves document, pass and stage, and the sender tells which list to fill again. It
// is compared with the objects bound now, so an event from another object changes nothing.
bool ZTKontrolPanelView::OnParametersChanged(void* sender, v::VoidEventArg&)
{
    if (ZTDocument* document = mDocument.Get(); document && sender == document)
        SetParameters(kScopeDocument, List(document->GetParameters()));
    if (ZTPass* pass = mPass.Get(); pass && sender == pass)
        SetParameters(kScopePass, List(pass->GetParameters()));
    if (ZTShaderStage* stage = mStage.Get(); stage && sender == stage)
        SetParameters(kScopeStage, List(stage->GetParameters()));
    return false;
}

// The count is read from the document again and not counted up, which is why OnPassRemoved can
// share this code.
bool ZTKontrolPanelView::OnPassAdded(void*, ZTPass*&)
{
    ZTDocument* document = mDocument.Get();
    mLists[TAB_PASS]->SetPanelTitle(kPassPasses,
                                    CountTitle(ZTLocalize(ZTText::PASSES), document ? document->GetPasses().size() : 0));
    return false;
}

bool ZTKontrolPanelView::OnPassRemoved(void* sender, ZTPass*& pass)
{
    return OnPassAdded(sender, pass);
}

// The counterpart of the ExpandPanel calls: stores the clicked panel's fold state in the document,
// pass or stage, so that it can be restored at the next selection.
bool ZTKontrolPanelView::OnPanelToggled(void* sender, v::VoidEventArg&)
{
    ZTDocument* document = mDocument.Get();
    ZTPass* pass = mPass.Get();
    if (!document || !pass)
        return true;
    auto* list = static_cast<v::GUIPanelList*>(sender);
    const uint64_t index = list->mLastClickedIndex;
    const bool expanded = list->IsPanelExpanded(index);
    bool* flag = nullptr;
    if (list == mLists[TAB_PROJECT]) {
        // One entry for each panel, in the order the constructor added them; null stands for the
        // hidden recorder, which stores nothing. The index is checked before the table is read.
        bool* flags[] = {&document->mUIExpandedPreviewDocument, &document->mUIExpandedProperties,
                         &document->mUIExpandedAudio, nullptr, &document->mUIExpandedParameters};
        flag = index < 5 ? flags[index] : nullptr;
    } else if (list == mLists[TAB_PASS]) {
        // Null at index 1 is the pass list. The first flag is the document's, the others the
        // pass's.
        bool* flags[] = {&document->mUIExpandedPreviewRenderPass, nullptr, &pass->mUIExpandedProperties,
                         &pass->mUIExpandedRenderState, &pass->mUIExpandedTransform,
                         &pass->mUIExpandedRenderTarget, &pass->mUIExpandedParameters};
        flag = index < 7 ? flags[index] : nullptr;
    } else if (list == mLists[TAB_STAGE]) {
        if (ZTShaderStage* stage = pass->GetShaderStage(pass->GetSelectedShaderStageIndex())) {
            if (index == 1)
                flag = &stage->mUIExpandedProperties;
            else if (index == 2)
                flag = &stage->mUIExpandedParameters;
        }
    }
    if (flag)
        *flag = expanded;
    return true;
}

// The parameter panel only asks; the removal is done on the object behind it, whose removed event
// brings the panel up to date through OnParametersChanged. The index is the position in the list
// last given to SetParameters.
bool ZTKontrolPanelView::OnParameterRemoveRequest(void* sender, unsigned long& index)
{
    if (sender == mParameterPanels[kScopeDocument]) {
        if (ZTDocument* document = mDocument.Get())
            document->RemoveParameter(index);
    } else if (sender == mParameterPanels[kScopePass]) {
        if (ZTPass* pass = mPass.Get())
            pass->RemoveParameter(index);
    } else if (sender == mParameterPanels[kScopeStage]) {
        if (ZTShaderStage* stage = mStage.Get())
            stage->RemoveParameter(index);
    }
    return true;
}

bool ZTKontrolPanelView::OnHeaderButton(void* sender, bool& value)
{
    if (value)
        return true;
    auto* button = static_cast<v::GUIButton*>(sender);
    const std::string& name = button->mName;
    const glm::vec2 origin = button->ConvertToWindow({button->GetFrame().x, button->GetFrame().y});
    const v::Rectangle<float> anchor{origin.x, origin.y, button->GetWidth(), button->GetHeight()};
    Zentrope* app = Application();
    v::GUI* gui = app ? app->GetGUI() : nullptr;

    if (name == "pass_add") {
        // The document is looked up inside the callback, not captured, so the choice applies to
        // the one bound when it is made, or to none.
        ZTEditorServices::Get().ShowAddPassMenu(button, anchor, [this](const std::string& item) {
            ZTDocument* document = mDocument.Get();
            if (!document)
                return;
            if (item == "renderpass_add")
                document->AddRenderPass();
            else if (item == "computepass_add")
                document->AddComputePass();
        });
        return true;
    }
    for (size_t scope = 0; scope < 3; ++scope) {
        const std::string suffix = kScopeNames[scope];
        if (name == "param_add_" + suffix) {
            // Pass-bound kinds mean nothing for the document's own parameters.
            const bool passScope = scope != kScopeDocument;
            // The same menus serve all three scopes, so these items are set at each opening: what
            // was disabled for the document must be enabled again for a pass or a stage.
            const int32_t previous = mFrameMenu->FindItemByTitle("Previous Render Pass");
            if (previous >= 0)
                mFrameMenu->SetItemEnabled(static_cast<size_t>(previous), passScope);
            mTransformMenu->SetEnabled(passScope);
            // The name, such as "param_add_pass", is left on the menu for OnParameterMenu, which
            // learns the target from it.
            mAddMenu->mName = name;
            if (gui)
                gui->ShowPopup(mAddMenu.get(), button, anchor, 1, false);
            return true;
        }
        // Both fold buttons share this branch; with expand false it collapses.
        const bool expand = name == "param_expand_all_" + suffix;
        if (expand || name == "param_collapse_all_" + suffix) {
            std::vector<ZTParameter*> parameters;
            if (scope == kScopeDocument && mDocument.Get())
                parameters = List(mDocument.Get()->GetParameters());
            else if (scope == kScopePass && mPass.Get())
                parameters = List(mPass.Get()->GetParameters());
            else if (scope == kScopeStage && mStage.Get())
                parameters = List(mStage.Get()->GetParameters());
            v::GUIPanelList* panel = mParameterPanels[scope];
            for (size_t i = 0; i < parameters.size(); ++i) {
                // A parameter without a panel is passed over here, but its own flag is set all the
                // same, so the state holds when the panels are made again.
                if (i < panel->GetPanelCount())
                    panel->ExpandPanel(i, expand, false);
                parameters[i]->mUIExpanded = expand;
            }
            return true;
        }
    }
    return true;
}

bool ZTKontrolPanelView::OnParameterMenu(void* sender, v::VoidEventArg&)
{
    auto* menu = static_cast<v::GUIMenu*>(sender);
    const int32_t selected = menu->GetHighlightedIndex();
    if (selected < 0)
        return true;
    const std::string word = menu->GetItemName(static_cast<size_t>(selected));
    // The word is compared with the names of codes 0 to 39 and the first match wins. A word that
    // matches none leaves code 29, a Float.
    uint32_t code = kFallbackType;
    for (uint32_t type = 0; type < kTypeCount; ++type)
        if (TypeToString(type) == word) {
            code = type;
            break;
        }
    // The target must exist before anything is made, so a missing one leaks nothing.
    const std::string& target = mAddMenu->mName;
    ZTDocument* document = mDocument.Get();
    ZTPass* pass = mPass.Get();
    ZTShaderStage* stage = mStage.Get();
    // The name and the bound object must both fit: "param_add_pass" does nothing while no pass is
    // selected.
    const bool toDocument = target == "param_add_document" && document;
    const bool toPass = target == "param_add_pass" && pass;
    const bool toStage = target == "param_add_shaderstage" && stage;
    if (!toDocument && !toPass && !toStage)
        return true;
    // The document and the pass are handed over whatever the target is; for a document parameter
    // the pass may be null. A null result adds nothing.
    std::unique_ptr<ZTParameter> parameter = ZTParameter::CreateDefault(static_cast<int>(code), document, pass);
    if (!parameter)
        return true;
    // Ownership moves to the target. The last branch can only be the stage, as the test above let
    // through nothing else.
    if (toDocument)
        document->AddParameter(std::move(parameter));
    else if (toPass)
        pass->AddParameter(std::move(parameter));
    else
        stage->AddParameter(std::move(parameter));
    return true;
}

bool ZTKontrolPanelView::OnPassMenu(void* sender, v::VoidEventArg&)
{
    auto* menu = static_cast<v::GUIMenu*>(sender);
    ZTDocument* document = mDocument.Get();
    const int32_t selected = menu->GetHighlightedIndex();
    if (!document || selected < 0)
        return true;
    const std::string item = menu->GetItemName(static_cast<size_t>(selected));
    if (item == "renderpass_add")
        document->AddRenderPass();
    else if (item == "computepass_add")
        document->AddComputePass();
    return true;
}

// Writes under the two keys from which the constructor reads the heights, so the previews come
// back at the size they were left.
void ZTKontrolPanelView::SavePreviewHeights()
{
    v::App* app = v::App::GetInstance();
    if (!app)
        return;
    auto height = [](const ZTPreviewView* preview) {
        // The scale is divided out, so the stored number does not depend on it: 280 at scale 2 is
        // stored as 140. A scale of 0 or less counts as 1, which avoids a division by zero.
        const float scale = preview->GetScale() > 0.0f ? preview->GetScale() : 1.0f;
        return static_cast<double>(preview->GetHeight() / scale);
    };
    app->GetConfig().Set<double>(kConfigGeneralUiKontrolpanelProjectPreviewHeight, height(mMasterPreview));
    app->GetConfig().Set<double>(kConfigGeneralUiKontrolpanelPassPreviewHeight, height(mPassPreview));
}
