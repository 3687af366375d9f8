/*
 * Keeps one process-wide table of avahi entry points and fills it at run time. LoadAvahiLibrary
 * picks an opener, tries two library names and stores each symbol in the table field of the same
 * name. mLoaded turns 1 after the last lookup succeeds, so a caller tests it before using an
 * entry. After a failed load it stays 0, and the next call starts over.
 */
#include "v/net/native/v_AvahiLibrary.h"

#include "v/core/logging/v_Log.h"

#include <Poco/SharedLibrary.h>

#include <memory>

namespace v {

namespace {

// Opens through Poco; the library is never closed, since the entry points stay in use for the process.
class SharedLibraryOpener : public AvahiLibraryOpener {
public:
    bool Open(const std::string& name) override
    {
        // load throws when the library cannot be opened. Swallowing that lets the caller try the
        // next name on the same object.
        try {
            mLibrary.load(name);
        } catch (...) {
        }
        return mLibrary.isLoaded();
    }

    void* FindSymbol(const std::string& name) override
    {
        try {
            return mLibrary.getSymbol(name);
        } catch (...) {
            return nullptr;
        }
    }

private:
    Poco::SharedLibrary mLibrary;
};

// Borrowed, not owned; null makes the loader build a SharedLibraryOpener for that one call.
AvahiLibraryOpener* sOpener = nullptr;

} // namespace

AvahiLibrary& GetAvahiLibrary()
{
    static AvahiLibrary library;
    return library;
}

void LoadAvahiLibrary()
{
    AvahiLibrary& library = GetAvahiLibrary();
    // Entry points may be in use on a poll thread once loaded; they are never written again.
    if (library.mLoaded.value() != 0)
        return;
    Poco::Logger& logger = GetLogger("v");
    logger.information("Loading avahi shared library...");

    std::unique_ptr<AvahiLibraryOpener> ownOpener;
    AvahiLibraryOpener* opener = sOpener;
    if (!opener) {
        ownOpener = std::make_unique<SharedLibraryOpener>();
        opener = ownOpener.get();
    }

    logger.debug("Trying 'libavahi-client.so'...");
    bool opened = opener->Open("libavahi-client.so");
    if (!opened) {
        logger.debug("Trying 'libavahi-client.so.3'...");
        opened = opener->Open("libavahi-client.so.3");
    }
    if (!opened) {
        logger.information("FAILED!");
        return;
    }
    logger.information("SUCCESS!");
    logger.information("Loading avahi functions...");

#define V_AVAHI_LOOKUP(name) \
    if (void* symbol = opener->FindSymbol(#name)) { \
        library.name = reinterpret_cast<decltype(library.name)>(symbol); \
    } else { \
        logger.information("FAILED!"); \
        return; \
    }
    // The return inside the macro leaves LoadAvahiLibrary itself. If the third symbol is missing,
    // the first two fields are already set but mLoaded is still 0, so they count as unbound.
    V_AVAHI_FUNCTIONS(V_AVAHI_LOOKUP)
#undef V_AVAHI_LOOKUP

    library.mLoaded = 1;
    logger.information("Loading avahi shared library... DONE!");
}

void SetAvahiLibraryOpener(AvahiLibraryOpener* opener)
{
    sOpener = opener;
    AvahiLibrary& library = GetAvahiLibrary();
#define V_AVAHI_CLEAR(name) library.name = nullptr;
    V_AVAHI_FUNCTIONS(V_AVAHI_CLEAR)
#undef V_AVAHI_CLEAR
    library.mLoaded = 0;
}

} // namespace v
