/*
 * Shows the files of the document folder as a column of buttons and turns presses into
 * notifications that open, save, import or start a project. BeginOpen and BeginSave choose the
 * mode: they store the request and the filters, show the matching button rows and call Refresh to
 * fill the list. Row buttons and file entries share OnButton, which tells them apart by name or
 * parent. Saving runs on through CommitSave, an overwrite question if the file exists, and
 * PostSave, with mSelectedName carrying the file name between these steps. DrawContent also polls
 * for a long press, which opens the context menu.
 */
#include "ui/dialogs/ZTFileBrowserView.h"

#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/core/files/v_Util.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/SortedDirectoryIterator.h>
#include <Poco/String.h>

#include <filesystem>

namespace {

constexpr const char* kSaveSymbol = "\xee\xa8\x90";        // U+EA10
constexpr const char* kFileSymbol = "\xee\xa4\xa4";        // U+E924
constexpr const char* kImageSymbol = "\xee\xa4\xa7";       // U+E927
constexpr const char* kOtherEntrySymbol = "\xee\xa4\xaf";  // U+E92F
const std::string kProjectExtension = ".ztproj";
const v::ColorRGBA kBrowserButtonOff{0.25f, 0.25f, 0.25f, 1.0f};
const v::ColorRGBA kBrowserTransparent{0.0f, 0.0f, 0.0f, 0.0f};
constexpr v::Sizing kBrowserStretch{2, 2, 1.0f, 1.0f};
constexpr v::Sizing kBrowserRowChild{2, 0, 1.0f, 1.0f};
constexpr v::Sizing kBrowserSquare{1, 0, 1.0f, 1.0f};

using BrowserImportHandler = v::NotificationHandler<ZTFileBrowserView, ZTFileImportNotification>;

v::NotificationCenter* BrowserCenter()
{
    return ZTEditorServices::Get().GetNotificationCenter();
}

std::string DocumentFolder()
{
    return ZTEditorServices::Get().GetDocumentFolder();
}

// The name must be longer than the extension, so ".ztproj" alone does not count. The comparison is
// case-sensitive: "a.ZTPROJ" does not match either.
bool EndsWithProject(const std::string& name)
{
    return name.size() > kProjectExtension.size() &&
           name.compare(name.size() - kProjectExtension.size(), kProjectExtension.size(), kProjectExtension) == 0;
}

// The name matters beyond lookup, because OnButton chooses its action by it. A font of 0 leaves
// the label's own font in place. The returned pointer is not an owning one; the parent holds the
// button.
v::GUIButton* MakeBrowserButton(v::GUIView* parent, const std::string& name, const std::string& caption,
                                int32_t font, bool square)
{
    auto* button = new v::GUIButton();
    button->mName = name;
    button->SetBackgroundColorOff(kBrowserButtonOff);
    button->mLabel->SetText(caption);
    if (font > 0)
        button->mLabel->SetFont(font);
    if (square) {
        button->SetSizing(kBrowserSquare);
        button->SetWidth(28.0f);
    }
    parent->AddView(button);
    button->Release();
    return button;
}

// Rows start hidden; BeginOpen and BeginSave show them by the name given here, so the names must
// agree with those in SetRowVisible calls.
v::GUIView* MakeBrowserRow(v::GUIView* parent, const char* name)
{
    auto* row = new v::GUIView();
    row->mName = name;
    row->SetHeight(28.0f);
    row->SetSizing(kBrowserRowChild);
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetDefaultSizing(kBrowserStretch);
    layout->SetSpacing({1.0f, 0.0f});
    row->SetLayout(layout);
    row->SetVisible(false);
    parent->AddView(row);
    row->Release();
    return row;
}

// A link that resolves outside the folder must not show files from elsewhere.
bool StaysInside(const std::filesystem::path& entry, const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(entry, error))
        return true;
    // Follows the whole chain of links. A broken link or a loop gives an error and the entry is
    // refused.
    const std::filesystem::path target = std::filesystem::canonical(entry, error);
    if (error)
        return false;
    // Compares whole path components, not characters. With the folder /a/docs, the target
    // /a/docs/sub/x uses up all folder components and passes, while /a/docs2/x stops at "docs2"
    // and is refused. The folder must already be canonical, or equal places could differ in
    // spelling.
    const auto [folderEnd, targetIt] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
    return folderEnd == folder.end();
}

} // namespace

ZTFileBrowserView::ZTFileBrowserView() : mLogger(Poco::Logger::get("ZTFileBrowserView"))
{
    const int32_t iconFont = ZTEditorServices::Get().GetIconFont();
    mName = "browser";
    mBackgroundColor = ZTUtil::kColorGrey21;
    SetSizing(kBrowserStretch);
    auto* layout = new v::GUILayoutVertical();
    layout->SetSpacing({0.0f, 1.0f});
    layout->SetPadding({0.0f, 0.0f, 1.0f, 0.0f});
    SetLayout(layout);

    auto* scroll = new v::GUIScrollPanel();
    scroll->SetSizing(kBrowserStretch);
    mList = new v::GUIView();
    mList->SetSizing({2, 3, 1.0f, 1.0f});
    auto* listLayout = new v::GUILayoutVertical();
    listLayout->SetSpacing({0.0f, 1.0f});
    listLayout->SetDefaultSizing(kBrowserRowChild);
    mList->SetLayout(listLayout);
    scroll->SetContentView(mList);
    mList->Release();
    AddView(scroll);
    scroll->Release();

    v::GUIView* save = MakeBrowserRow(this, "save");
    mNameField = new v::GUITextField();
    mNameField->SetText("Untitled");
    save->AddView(mNameField);
    mNameField->Release();
    MakeBrowserButton(save, "save_project", kSaveSymbol, iconFont, true);

    v::GUIView* import = MakeBrowserRow(this, "import");
    MakeBrowserButton(import, "import_file", ZTLocalize(ZTText::IMPORT) + "...", 0, false);
    // Has the same name as the captioned button before it, so both do the same in OnButton.
    MakeBrowserButton(import, "import_file", kFileSymbol, iconFont, true);
    MakeBrowserButton(import, "import_image", kImageSymbol, iconFont, true);

    v::GUIView* newRow = MakeBrowserRow(this, "new");
    MakeBrowserButton(newRow, "new_project", ZTLocalize(ZTText::NEW_PROJECT), 0, false);

    mCancelButton = MakeBrowserButton(this, "", ZTLocalize(ZTText::CANCEL), 0, false);
    mCancelButton->SetSizing({2, 1, 1.0f, 1.0f});
    mCancelButton->SetHeight(28.0f);

    // The cast skips the text field in the save row. The cancel button is no child of these rows
    // and gets its handler separately.
    for (v::GUIView* row : {save, import, newRow})
        for (v::GUIView* child : row->GetChildren())
            if (auto* button = dynamic_cast<v::GUIButton*>(child))
                button->mActionEvent.AddHandler(v::EventHandler<ZTFileBrowserView, bool>(this, &ZTFileBrowserView::OnButton));
    mCancelButton->mActionEvent.AddHandler(v::EventHandler<ZTFileBrowserView, bool>(this, &ZTFileBrowserView::OnButton));

    mContextMenu.reset(new v::GUIMenu());
    mContextMenu->SetWidth(247.0f);
    mContextMenu->AddItem(ZTLocalize(ZTText::ACTIONS) + "...", "", "");
    // Item 0 is the line just added; disabled, it serves as a heading that cannot be chosen.
    mContextMenu->SetItemEnabled(0, false);
    mContextMenu->AddSeparator("");
    mContextMenu->AddItem(ZTLocalize(ZTText::EXPORT), "", "export");
    mContextMenu->AddItem(ZTLocalize(ZTText::EXPORT_XML), "", "export_xml");
    mContextMenu->AddItem(ZTLocalize(ZTText::DELETE), "", "delete");
    mContextMenu->mChooseEvent.AddHandler(
        v::EventHandler<ZTFileBrowserView, v::VoidEventArg>(this, &ZTFileBrowserView::OnContextMenu));

    if (v::NotificationCenter* center = BrowserCenter())
        center->AddObserver(BrowserImportHandler(this, &ZTFileBrowserView::OnFileImportNotification));
}

ZTFileBrowserView::~ZTFileBrowserView()
{
    if (v::NotificationCenter* center = BrowserCenter())
        center->RemoveObserver(BrowserImportHandler(this, &ZTFileBrowserView::OnFileImportNotification));
    // The menu and the alert may still be referenced elsewhere, for instance while on screen, so
    // their handlers must not keep pointing at this object. The alert exists only once an
    // overwrite question has been needed.
    mContextMenu->mChooseEvent.RemoveHandler(
        v::EventHandler<ZTFileBrowserView, v::VoidEventArg>(this, &ZTFileBrowserView::OnContextMenu));
    if (mOverwriteAlert)
        mOverwriteAlert->mButtonEvent.RemoveHandler(
            v::EventHandler<ZTFileBrowserView, v::GUIDialogButton::Type>(this, &ZTFileBrowserView::OnDialogButton));
}

void ZTFileBrowserView::SetRowVisible(const char* name, bool visible)
{
    if (v::GUIView* row = FindChild(name))
        row->SetVisible(visible);
}

void ZTFileBrowserView::BeginOpen(int32_t fileType, ZTFileNotification* request)
{
    // The browser takes a reference of its own before reset gives up the old request; in this
    // order, passing the request already held is fine too. With a null request the list still
    // fills, but pressing a file does nothing.
    if (request)
        request->Retain();
    mRequest.reset(request);
    mFilters = ZTUtil::GetFileTypeFilters(fileType).mFilters;
    SetRowVisible("import", true);
    SetRowVisible("new", fileType == 0 || fileType == 2);
    SetRowVisible("save", false);
    Refresh();
}

void ZTFileBrowserView::BeginSave(int32_t fileType, const std::string& name, ZTFileNotification* request)
{
    if (request)
        request->Retain();
    mRequest.reset(request);
    mFilters = ZTUtil::GetFileTypeFilters(fileType).mFilters;
    // A given name wins, then the selected document's file name without folder and extension:
    // /docs/song.ztproj gives "song", and SavePath adds the extension again. A document without a
    // path gives "Untitled". With neither name nor document the field keeps its text.
    if (!name.empty()) {
        mNameField->SetText(name);
    } else if (ZTDocument* document = ZTEditorServices::Get().GetSelectedDocument()) {
        const std::string& path = document->mFilePath;
        mNameField->SetText(path.empty() ? std::string("Untitled") : Poco::Path(path).getBaseName());
    }
    SetRowVisible("import", false);
    SetRowVisible("new", false);
    SetRowVisible("save", true);
    Refresh();
}

void ZTFileBrowserView::Refresh()
{
    // Cleared before the folder check, so a missing folder leaves an empty list instead of stale
    // entries.
    mList->RemoveAllViews();
    const std::string folder = DocumentFolder();
    if (folder.empty() || !Poco::File(folder).exists())
        return;
    std::error_code error;
    const std::filesystem::path canonicalFolder = std::filesystem::canonical(folder, error);
    Poco::SortedDirectoryIterator end;
    for (Poco::SortedDirectoryIterator it(folder); it != end; ++it) {
        const std::string name = it.name();
        if (name.empty() || name[0] == '.')
            continue;
        if (!StaysInside(std::filesystem::path(it->path()), canonicalFolder))
            continue;
        // Subfolders are left out, so each listed name lies directly in the document folder and
        // OnButton can rebuild the path by joining the two.
        if (it->isDirectory())
            continue;
        const bool regular = it->isFile();
        // Filters apply to regular files alone; other entries pass and get a different icon. An
        // empty filter list lets every regular file through.
        if (regular && !mFilters.empty()) {
            // Poco gives the extension without its dot, so "Song.ZTPROJ" is compared as "ztproj"
            // and filter keys must be lower case and without a dot to match.
            const std::string extension = Poco::toLower(it.path().getExtension());
            bool matches = false;
            for (const auto& filter : mFilters)
                matches = matches || filter.first == extension;
            if (!matches)
                continue;
        }
        AddEntry(name, regular);
    }
}

void ZTFileBrowserView::AddEntry(const std::string& name, bool regularFile)
{
    auto* entry = new v::GUIButton();
    // The file name doubles as the view name, from which OnButton later builds the path and
    // CheckLongPress picks the menu items.
    entry->mName = name;
    entry->SetBackgroundColorOff(kBrowserButtonOff);
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetDefaultSizing(kBrowserStretch);
    entry->SetLayout(layout);
    entry->SetHeight(28.0f);
    entry->mLabel->SetText(name);
    entry->mLabel->SetTextAlignment({1, 2});

    auto* icon = new v::GUILabel(regularFile ? kFileSymbol : kOtherEntrySymbol);
    icon->mBackgroundColor = kBrowserTransparent;
    const int32_t iconFont = ZTEditorServices::Get().GetIconFont();
    if (iconFont > 0)
        icon->SetFont(iconFont);
    icon->SetTextAlignment({2, 2});
    icon->SetSizing({1, 2, 1.0f, 1.0f});
    icon->SetWidth(28.0f);
    entry->AddViewFirst(icon);
    icon->Release();

    entry->mActionEvent.AddHandler(v::EventHandler<ZTFileBrowserView, bool>(this, &ZTFileBrowserView::OnButton));
    mList->AddView(entry);
    entry->Release();
}

std::string ZTFileBrowserView::SavePath(const std::string& folder, const std::string& name)
{
    // An empty result means refusal, and callers test for it. Either kind of slash is refused, so
    // "a/b" cannot lead to another folder; names made of dots, such as "..", are refused as well.
    // A NUL byte would make system calls read a shorter path than the one checked.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos ||
        name.find_first_not_of('.') == std::string::npos)
        return {};
    std::string path = v::JoinPath(folder, name);
    // "song" becomes "song.ztproj" and "song.ztproj" stays as it is, while "song.ZTPROJ" becomes
    // "song.ZTPROJ.ztproj" because the test is case-sensitive.
    if (!EndsWithProject(path))
        path += kProjectExtension;
    return path;
}

void ZTFileBrowserView::Close()
{
    ZTEditorServices::Get().ShowFileBrowser(false);
}

void ZTFileBrowserView::PostSave(const std::string& path)
{
    auto* save = new ZTFileNotification(v::FileNotification::kSave, path, 2);
    // Whatever the requester attached travels on with the save.
    if (mRequest)
        save->mProperties = mRequest->mProperties;
    // Posting hands the new notification over to the centre; without a centre it has to be
    // released here or it would leak.
    if (v::NotificationCenter* center = BrowserCenter())
        center->PostNotification(save);
    else
        save->Release();
    Close();
}

void ZTFileBrowserView::CommitSave()
{
    if (mSelectedName.empty())
        return;
    const std::string path = SavePath(DocumentFolder(), mSelectedName);
    if (path.empty()) {
        mLogger.information("Refused file name: '%s'", mSelectedName);
        return;
    }
    // A new file is saved at once. For an existing one this method only asks, and the save goes on
    // in OnDialogButton when the answer comes.
    if (!Poco::File(path).exists()) {
        PostSave(path);
        return;
    }
    // Built at the first question and kept, so the handler is added once; later questions change
    // just the text.
    if (!mOverwriteAlert) {
        mOverwriteAlert.reset(new v::GUIDialogAlert());
        mOverwriteAlert->mOtherButton->SetVisible(false);
        mOverwriteAlert->mOKButton->mLabel->SetText(ZTLocalize(ZTText::OVERWRITE));
        mOverwriteAlert->mCancelButton->mLabel->SetText(ZTLocalize(ZTText::CANCEL));
        mOverwriteAlert->SetTitle(ZTMessage("Overwrite File"));
        mOverwriteAlert->mContentView->SetHeight(85.0f);
        mOverwriteAlert->mButtonEvent.AddHandler(
            v::EventHandler<ZTFileBrowserView, v::GUIDialogButton::Type>(this, &ZTFileBrowserView::OnDialogButton));
    }
    // The file name is passed as an argument, so a percent sign in it is plain text to the
    // formatter.
    mOverwriteAlert->mTextArea->SetText(Poco::format(ZTLocalize(ZTText::OVERWRITE_QUESTION), mSelectedName));
    if (v::GUI* gui = ZTEditorServices::Get().GetGUI())
        gui->ShowModal(mOverwriteAlert.get(), false, true);
}

bool ZTFileBrowserView::OnButton(void* sender, bool& pressed)
{
    // Both press and release start by ending the long-press watch; a press then starts it afresh,
    // so letting go early means no menu.
    mPressTime = -1.0;
    mPressedButton.Set(nullptr);
    auto* view = static_cast<v::GUIView*>(sender);
    if (pressed) {
        mPressTime = v::GetElapsedMilliseconds();
        mPressedButton.Set(view);
        // Set on press for any button, so after a press on a row button it holds that button's
        // name until a save step replaces it.
        mSelectedName = view ? view->mName : std::string();
        return true;
    }
    if (!view)
        return true;
    if (view == mCancelButton) {
        Close();
        return true;
    }
    const std::string& name = view->mName;
    if (name == "import_file" || name == "import_image" || name == "import_video") {
        const int32_t type = name == "import_file" ? 0 : name == "import_image" ? 3 : 4;
        // Unlike the open, save and new routes, this one does not close the browser, so
        // OnFileImportNotification can refresh the visible list.
        ZTEditorServices::Get().PostToMainLoop(new ZTFileImportNotification(type));
    } else if (name == "new_project") {
        if (v::NotificationCenter* center = BrowserCenter())
            center->PostNotification(new v::NewNotification());
        Close();
    } else if (name == "save_project") {
        const std::string typed = mNameField->GetText();
        if (!typed.empty()) {
            // Replaces the button's own name, "save_project", which the press stored. An empty
            // field does nothing.
            mSelectedName = typed;
            CommitSave();
        }
    } else if (view->GetParent() == mList && mRequest) {
        // While saving, pressing a listed file picks it as the target; if the resulting path
        // exists, CommitSave asks before replacing it.
        if (mRequest->mAction == v::FileNotification::kSave) {
            mSelectedName = name;
            CommitSave();
        } else if (mRequest->mAction == v::FileNotification::kOpen) {
            auto* open =
                new ZTFileNotification(v::FileNotification::kOpen, v::JoinPath(DocumentFolder(), name), mRequest->mFileType);
            open->mProperties = mRequest->mProperties;
            if (v::NotificationCenter* center = BrowserCenter())
                center->PostNotification(open);
            else
                open->Release();
            Close();
        }
    }
    return true;
}

bool ZTFileBrowserView::OnContextMenu(void*, v::VoidEventArg&)
{
    return true;
}

bool ZTFileBrowserView::OnDialogButton(void* sender, v::GUIDialogButton::Type& type)
{
    if (type != v::GUIDialogButton::OK || sender != mOverwriteAlert.get())
        return true;
    // The path is worked out again from mSelectedName, so that name must not change while the
    // question is open. Any answer but OK leaves the browser open with its request.
    const std::string path = SavePath(DocumentFolder(), mSelectedName);
    if (!path.empty())
        PostSave(path);
    return true;
}

void ZTFileBrowserView::OnFileImportNotification(ZTFileImportNotification*)
{
    Refresh();
}

void ZTFileBrowserView::DrawContent(v::Graphics2D& g)
{
    ZTFileBrowserPanel::DrawContent(g);
    // No timer runs: the hold time is checked at each draw, so the menu appears with the first
    // draw after the limit.
    CheckLongPress();
}

bool ZTFileBrowserView::CheckLongPress()
{
    // -1 marks that no press is being watched.
    if (mPressTime <= 0.0)
        return false;
    auto* button = dynamic_cast<v::GUIButton*>(mPressedButton.Get());
    // A button that is gone or no longer selected ends the watch, and the same press cannot start
    // it again.
    if (!button || !button->IsSelected()) {
        mPressTime = -1.0;
        return false;
    }
    if (v::GetElapsedMilliseconds() - mPressTime <= kLongPressMs)
        return false;
    // Cleared before the menu opens, or each further draw during the same hold would open it
    // again.
    mPressTime = -1.0;
    // Set at each opening because the menu is shared by the entries: "song.ztproj" shows the XML
    // export, "a.wav" hides it.
    mContextMenu->SetItemVisible("export_xml", EndsWithProject(button->mName));
    if (v::GUI* gui = ZTEditorServices::Get().GetGUI()) {
        const glm::vec2 corner = button->ConvertToWindow({button->GetFrame().x, button->GetFrame().y});
        gui->ShowPopup(mContextMenu.get(), this, {corner.x + 1.0f, corner.y, 0.0f, 0.0f}, 1, true);
    }
    return true;
}
