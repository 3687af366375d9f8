#pragma once

// The avahi client library, bound at run time: the program runs where avahi is absent, so it is never
// linked. Types and constants come from avahi's headers; every function is reached through the table.

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <Poco/AtomicCounter.h>

#include <string>

// Every function the binding looks up, in lookup order. A missing one fails the whole binding, even
// those no code calls.
#define V_AVAHI_FUNCTIONS(X) \
    X(avahi_free) \
    X(avahi_client_new) \
    X(avahi_client_free) \
    X(avahi_client_errno) \
    X(avahi_entry_group_new) \
    X(avahi_entry_group_is_empty) \
    X(avahi_entry_group_add_service) \
    X(avahi_entry_group_add_service_strlst) \
    X(avahi_entry_group_get_client) \
    X(avahi_entry_group_commit) \
    X(avahi_entry_group_reset) \
    X(avahi_strerror) \
    X(avahi_simple_poll_new) \
    X(avahi_simple_poll_get) \
    X(avahi_simple_poll_loop) \
    X(avahi_simple_poll_iterate) \
    X(avahi_simple_poll_quit) \
    X(avahi_simple_poll_free) \
    X(avahi_service_browser_new) \
    X(avahi_service_browser_free) \
    X(avahi_service_browser_get_client) \
    X(avahi_service_resolver_new) \
    X(avahi_service_resolver_get_client) \
    X(avahi_service_resolver_free) \
    X(avahi_address_snprint) \
    X(avahi_string_list_new) \
    X(avahi_string_list_free) \
    X(avahi_string_list_add_pair) \
    X(avahi_string_list_get_next) \
    X(avahi_string_list_get_pair)

namespace v {

// The process-wide entry points, named after their symbols. Filled once by LoadAvahiLibrary; callers use
// them only while mLoaded is 1, which it stays for the rest of the process.
struct AvahiLibrary {
#define V_AVAHI_ENTRY(name) decltype(&::name) name = nullptr;
    V_AVAHI_FUNCTIONS(V_AVAHI_ENTRY)
#undef V_AVAHI_ENTRY
    Poco::AtomicCounter mLoaded;
};

#define V_AVAHI_COUNT(name) +1
inline constexpr int kAvahiFunctionCount = 0 V_AVAHI_FUNCTIONS(V_AVAHI_COUNT);
#undef V_AVAHI_COUNT
static_assert(kAvahiFunctionCount == 30, "the binding looks up thirty functions");

AvahiLibrary& GetAvahiLibrary();

// Opens the client library and looks every function up; logs on logger "v". Runs on the thread that
// constructs an advertiser or browser (the main thread) and has no lock of its own.
void LoadAvahiLibrary();

// How the loader opens a library and finds its symbols; tests put a fake in its place.
class AvahiLibraryOpener {
public:
    virtual ~AvahiLibraryOpener() = default;
    // False when the library cannot be opened.
    virtual bool Open(const std::string& name) = 0;
    // Null when the symbol is missing.
    virtual void* FindSymbol(const std::string& name) = 0;
};

// Test seam: null brings back the real opener. Either way the binding forgets any earlier load, so it
// must not be called while an advertiser or browser exists.
void SetAvahiLibraryOpener(AvahiLibraryOpener* opener);

} // namespace v
