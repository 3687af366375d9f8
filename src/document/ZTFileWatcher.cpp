/*
 * Turns the source files of watched shader stages into notifications that carry the file's text.
 * AddWatch enters a file in one map and counts it against its directory in another, so files of
 * one directory share a single Poco watcher. Changes arrive on that watcher's own thread, are
 * filtered down to watched files and go through Post, which reads the file and hands its text to
 * the notification centre. One mutex guards both maps, and it is released before a file is read or
 * a directory watcher is destroyed.
 */
#include "document/ZTFileWatcher.h"

#include "document/ZTDocument.h"
#include "app/ZTNotification.h"
#include "document/ZTPass.h"
#include "project/ZTLoader.h"

#include "v/app/application/v_App.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/core/files/v_Util.h"

#include <Poco/Delegate.h>
#include <Poco/Format.h>

#include <filesystem>
#include <vector>

ZTFileWatcherNotification::ZTFileWatcherNotification(ZTDocument* document, ZTPass* pass, int32_t stageIndex,
                                                     std::string text, int32_t kind)
    : mDocument(document), mPass(pass), mStageIndex(stageIndex), mText(std::move(text)), mKind(kind)
{
}

ZTFileWatcherNotification::~ZTFileWatcherNotification() = default;

ZTFileWatcher::ZTFileWatcher() : mLogger(v::GetLogger("zt.FileWatcher")) {}

ZTFileWatcher::~ZTFileWatcher()
{
    // Outlives the lock below. An event that takes the mutex after the swap finds mFiles empty and
    // posts nothing.
    std::unordered_map<std::string, Directory> directories;
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        directories.swap(mDirectories);
        mFiles.clear();
    }
    // Deleting a directory watcher joins its thread, which may be waiting for our mutex.
    directories.clear();
}

ZTFileWatcher& ZTFileWatcher::GetInstance()
{
    static ZTFileWatcher watcher;
    return watcher;
}

std::string ZTFileWatcher::NormalizePath(const std::string& path)
{
    if (path.empty())
        return path;
    // With an error code the call reports failure instead of throwing, and the path as given is
    // normalised instead.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error)
        absolute = std::filesystem::path(path);
    // Works on the text alone: "/a/./b/../c.frag" becomes "/a/c.frag", while symbolic links stay
    // unresolved, so a file reached through a link has a second key.
    absolute = absolute.lexically_normal();
    // "dir/" and "dir" name one directory.
    if (!absolute.has_filename() && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    return absolute.string();
}

std::string ZTFileWatcher::DirectoryKey(const std::string& normalizedPath)
{
    return std::filesystem::path(normalizedPath).parent_path().string();
}

bool ZTFileWatcher::AddWatch(ZTDocument* document, ZTPass* pass, int32_t index, const std::string& path)
{
    if (path.empty() || !v::IsFileReadable(path))
        return false;
    const std::string file = NormalizePath(path);
    Entry entry;
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        // Tested before any count is raised, so a refused file leaves its directory's count as it
        // was.
        if (mFiles.count(file))
            return false;
        const std::string key = DirectoryKey(file);
        auto directory = mDirectories.find(key);
        if (directory == mDirectories.end()) {
            mLogger.debug(Poco::format("Adding watcher for: %s", key));
            Directory added;
            added.mWatcher = std::make_unique<Poco::DirectoryWatcher>(key, Poco::DirectoryWatcher::DW_FILTER_ENABLE_ALL,
                                                                      Poco::DirectoryWatcher::DW_DEFAULT_SCAN_INTERVAL);
            added.mCount = 1;
            Poco::DirectoryWatcher& watcher = *added.mWatcher;
            // The watcher's thread may fire before the file is in mFiles. Its callback then waits
            // for mMutex, which is held until the entry is in place.
            watcher.itemAdded += Poco::delegate(this, &ZTFileWatcher::OnDirectoryChanged);
            watcher.itemRemoved += Poco::delegate(this, &ZTFileWatcher::OnDirectoryChanged);
            watcher.itemModified += Poco::delegate(this, &ZTFileWatcher::OnDirectoryChanged);
            watcher.itemMovedFrom += Poco::delegate(this, &ZTFileWatcher::OnDirectoryChanged);
            watcher.itemMovedTo += Poco::delegate(this, &ZTFileWatcher::OnDirectoryChanged);
            mDirectories.emplace(key, std::move(added));
        } else {
            // A second file in the directory makes the count 2, and both must be removed before
            // the watcher goes.
            ++directory->second.mCount;
        }
        entry.mDocumentId = document;
        entry.mPassId = pass;
        entry.mDocument.Set(document);
        entry.mPass.Set(pass);
        entry.mIndex = index;
        mFiles.emplace(file, entry);
    }
    // Delivers the file's present text at once, without waiting for a first change.
    Post(file);
    return true;
}

void ZTFileWatcher::RemoveWatch(ZTDocument* document, ZTPass* pass, int32_t index)
{
    std::vector<std::unique_ptr<Poco::DirectoryWatcher>> unused;
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        // The map is keyed by path but the caller names a stage, so every entry is compared. The
        // loop goes on after a match because one stage may watch several files.
        for (auto it = mFiles.begin(); it != mFiles.end();) {
            const Entry& entry = it->second;
            if (entry.mDocumentId != document || entry.mPassId != pass || entry.mIndex != index) {
                ++it;
                continue;
            }
            const std::string key = DirectoryKey(it->first);
            auto directory = mDirectories.find(key);
            if (directory != mDirectories.end() && --directory->second.mCount <= 0) {
                mLogger.debug(Poco::format("Deleting watcher for: %s", key));
                // Moved out before the erase, which would otherwise destroy the watcher and join
                // its thread with the mutex held.
                unused.push_back(std::move(directory->second.mWatcher));
                mDirectories.erase(directory);
            }
            it = mFiles.erase(it);
        }
    }
    // Joined outside the lock: the watcher's thread may be waiting for it in OnDirectoryChanged.
    unused.clear();
}

void ZTFileWatcher::OnDirectoryChanged(const void*, const Poco::DirectoryWatcher::DirectoryEvent& event)
{
    // Brought to the same form as the keys of mFiles, or the lookup would miss. The directory also
    // reports files that no stage watches, and those are dropped below.
    const std::string item = NormalizePath(event.item.path());
    if (mLogger.debug())
        mLogger.debug(Poco::format("OnDirectoryChanged: %d: '%s'", static_cast<int>(event.event), item));
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        if (!mFiles.count(item))
            return;
    }
    Post(item);
}

void ZTFileWatcher::Post(const std::string& path)
{
    // A file that was deleted or moved away ends here, so its removal posts nothing.
    if (!v::IsFileReadable(path))
        return;
    v::App* app = v::App::GetInstance();
    if (!app || !app->GetNotificationCenter())
        return;
    // A stage holds at most what a project may give it; a file swapped for a FIFO is never waited on.
    std::string text;
    try {
        text = v::ReadFileText(path, ZTLoader::MAX_STAGE_TEXT);
    } catch (const Poco::Exception& e) {
        // Only this change is lost: the watch stays, and the next event reads the file again.
        mLogger.error("Cannot load the stage file: " + e.displayText());
        return;
    }
    ZTFileWatcherNotification* notification = nullptr;
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        // Looked up again because the watch may have been removed while the file was being read;
        // the text is then discarded.
        auto it = mFiles.find(path);
        if (it == mFiles.end())
            return;
        // Linked under the lock: a watched pass and its document leave the map before they are freed,
        // so both are alive while their links are made.
        const Entry& entry = it->second;
        notification = new ZTFileWatcherNotification(entry.mDocument.Get(), entry.mPass.Get(), entry.mIndex,
                                                      std::move(text), 0);
    }
    app->GetNotificationCenter()->PostNotification(notification);
}

int32_t ZTFileWatcher::GetDirectoryCount(const std::string& directory) const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    auto it = mDirectories.find(NormalizePath(directory));
    return it == mDirectories.end() ? 0 : it->second.mCount;
}

size_t ZTFileWatcher::GetDirectoryWatcherCount() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    // Counts directories, not files: two files in one directory and a third in another give 2.
    return mDirectories.size();
}
