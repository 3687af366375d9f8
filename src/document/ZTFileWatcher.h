#pragma once

#include "v/core/events/v_Link.h"

#include <Poco/DirectoryWatcher.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class ZTDocument;
class ZTPass;

// Follows the source files of watched shader stages: one directory watcher per directory, shared by
// every watched file in it. Each change posts the file's text to the application's notification centre.
class ZTFileWatcher {
public:
    ZTFileWatcher();
    ZTFileWatcher(const ZTFileWatcher&) = delete;
    ZTFileWatcher& operator=(const ZTFileWatcher&) = delete;
    ~ZTFileWatcher();

    // The application's watcher, made on first use and kept for the life of the process.
    static ZTFileWatcher& GetInstance();

    // False for an empty path, an unreadable file, or a file some stage already watches.
    bool AddWatch(ZTDocument* document, ZTPass* pass, int32_t index, const std::string& path);
    void RemoveWatch(ZTDocument* document, ZTPass* pass, int32_t index);
    void OnDirectoryChanged(const void* sender, const Poco::DirectoryWatcher::DirectoryEvent& event);

    // Absolute, with "." and ".." resolved and repeated separators merged, so that one file has one key.
    static std::string NormalizePath(const std::string& path);

    // For tests: the number of files watched in the directory of the path (0 when none).
    int32_t GetDirectoryCount(const std::string& directory) const;
    size_t GetDirectoryWatcherCount() const;

private:
    struct Directory {
        std::unique_ptr<Poco::DirectoryWatcher> mWatcher;
        int32_t mCount = 0;
    };
    struct Entry {
        // Identity only, for matching in RemoveWatch; never dereferenced.
        const void* mDocumentId = nullptr;
        const void* mPassId = nullptr;
        v::Link<ZTDocument> mDocument;
        v::Link<ZTPass> mPass;
        int32_t mIndex = 0;
    };

    static std::string DirectoryKey(const std::string& normalizedPath);
    void Post(const std::string& path);

    std::unordered_map<std::string, Directory> mDirectories;
    std::unordered_map<std::string, Entry> mFiles;
    mutable Poco::Mutex mMutex;
    Poco::Logger& mLogger;
};
