/*
 * Checks an appcast feed for a newer version on a worker thread and hands each result to the
 * dialog. Start puts an address in a queue, Run takes the addresses out one at a time, and
 * CheckUpdate turns each into an Outcome. Post passes that through mOutcomeEvent to OnOutcome and
 * ShowOutcome, so network work and dialog work stay on separate threads when an event queue is
 * set. mWorkMutex guards the queue of checks and its flags, mOutcomeMutex guards the finished
 * outcomes, and neither is held during a request.
 */
#include "v/net/update/v_Updater.h"

#include "v/core/logging/v_Log.h"
#include "v/core/xml/v_XML.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <cctype>
#include <vector>

namespace v {

// The %s places are filled by the Poco::format calls in ShowOutcome. A replacement text must keep
// their number and order: message_found gets the application name, then the newest version, then
// the running one.
std::unordered_map<std::string, std::string> Updater::sStrings = {
    {"title_checking", "Checking for Updates..."},
    {"title_error", "Update Error!"},
    {"title_found", "A new version of %s is available!"},
    {"title_notfound", "You're up to date!"},
    {"message_error", "An error occurred while retrieving update information.\nPlease try again later."},
    {"message_found", "%s version %s is now available - you have %s."},
    {"message_notfound", "%s %s is currently the newest version available."},
    {"button_cancel", "Cancel"},
    {"button_close", "Close"},
    {"button_download", "Download"},
};

namespace {

// The feed is small; anything deeper or larger is not an appcast.
constexpr int32_t kMaxFeedDepth = 64;
constexpr uint64_t kMaxFeedElements = 100000;

// Looks at direct children only, unlike Descendants, so text nested deeper under another element
// is not picked up.
std::string ChildText(const Poco::XML::Element* parent, const std::string& name)
{
    std::string text;
    GetXMLText(parent->getChildElement(name), text);
    return text;
}

// The returned pointers are not owned: they belong to the document and must not be used after
// CheckUpdate releases it.
std::vector<Poco::XML::Element*> Descendants(Poco::XML::Element* parent, const std::string& name)
{
    std::vector<Poco::XML::Element*> elements;
    // The caller owns the list that getElementsByTagName returns; AutoPtr takes over that
    // reference and releases it on return.
    Poco::AutoPtr<Poco::XML::NodeList> list = parent->getElementsByTagName(name);
    for (unsigned long i = 0; i < list->length(); ++i)
        elements.push_back(static_cast<Poco::XML::Element*>(list->item(i)));
    return elements;
}

// Feed and notes requests differ in times and size but share the minimum transfer rate.
HTTPClient::Limits FeedLimits(int connectTimeoutMs, int deadlineMs, uint64_t maxBytes)
{
    HTTPClient::Limits limits;
    limits.connectTimeoutMs = connectTimeoutMs;
    limits.deadlineMs = deadlineMs;
    limits.maxBytes = maxBytes;
    limits.minBytesPerSecond = Updater::kMinBytesPerSecond;
    return limits;
}

// Values of one feed item as read, before any check. Only version takes part in the comparison;
// shortVersion, signature, length and type are just logged.
struct Item {
    std::string title, notesLink, pubDate, minimumSystemVersion;
    std::string url, version, shortVersion, signature, type;
    unsigned int length = 0;
};

Item ReadItem(const Poco::XML::Element* element)
{
    Item item;
    item.title = ChildText(element, "title");
    item.notesLink = ChildText(element, "sparkle:releaseNotesLink");
    item.pubDate = ChildText(element, "pubDate");
    item.minimumSystemVersion = ChildText(element, "sparkle:minimumSystemVersion");
    // An item without an enclosure keeps an empty version, which ParseVersion turns into the
    // starting numbers of Version.
    if (const Poco::XML::Element* enclosure = element->getChildElement("enclosure")) {
        GetXMLAttribute(enclosure, "url", item.url);
        GetXMLAttribute(enclosure, "sparkle:version", item.version);
        GetXMLAttribute(enclosure, "sparkle:shortVersionString", item.shortVersion);
        GetXMLAttribute(enclosure, "sparkle:dsaSignature", item.signature);
        GetXMLAttribute(enclosure, "length", item.length);
        GetXMLAttribute(enclosure, "type", item.type);
    }
    return item;
}

} // namespace

// The operator[] inserts an empty text for a missing key, so the reference is valid for any key,
// but such a lookup changes the map.
const std::string& Updater::GetString(const std::string& key)
{
    return sStrings[key];
}

// Starts no thread; the worker is made by the first Start that queues a check. The queue is read
// from mSetup because the parameter has already been moved from.
Updater::Updater(Setup setup) : mSetup(std::move(setup)), mLogger(GetLogger("v.Updater"))
{
    SetEventQueue(mSetup.queue);
    mOutcomeEvent.SetEventQueue(mSetup.queue);
    mOutcomeEvent.AddHandler(EventHandler<Updater, VoidEventArg>(this, &Updater::OnOutcome));
}

Updater::~Updater()
{
    {
        // The flag changes under the mutex, so the worker cannot test it, find it false and then
        // miss the signal before it sleeps.
        std::lock_guard<std::mutex> lock(mWorkMutex);
        mStopping = true;
    }
    mWorkSignal.notify_all();
    // Ends a request in flight, so that the join below need not wait for its deadline. Checks
    // still queued are dropped, since Run tests mStopping before it takes the next one.
    mHTTP.Cancel();
    if (mWorker.joinable())
        mWorker.join();
}

void Updater::SetDialog(std::unique_ptr<UpdaterDialog> dialog)
{
    mDialog = std::move(dialog);
}

void Updater::SetURL(const std::string& url)
{
    Poco::FastMutex::ScopedLock lock(mURLMutex);
    mURL = url;
}

std::string Updater::GetURL() const
{
    Poco::FastMutex::ScopedLock lock(mURLMutex);
    return mURL;
}

// A silent start neither shows the checking state nor opens the dialog, but its outcome still
// reaches the dialog through ShowOutcome.
void Updater::Start(bool silent)
{
    if (!silent && mDialog) {
        UpdaterDialogState state;
        state.title = GetString("title_checking");
        mDialog->ShowState(state);
        mDialog->Open();
        // With no feed to ask the dialog would show its spinner for ever.
        if (GetURL().empty()) {
            mLogger.error("Error checking for update. Empty URL!");
            // A default Outcome is not completed, so this shows the error state at once and sends
            // no finished event.
            ShowOutcome(Outcome());
            return;
        }
    }
    std::lock_guard<std::mutex> lock(mWorkMutex);
    if (mStopping)
        return;
    // The address is copied now, so a later SetURL does not alter a check already queued.
    // mURLMutex is taken inside mWorkMutex here; taking them in the opposite order elsewhere could
    // deadlock.
    mPendingURLs.push_back(GetURL());
    if (!mWorker.joinable())
        mWorker = std::thread(&Updater::Run, this);
    mWorkSignal.notify_all();
}

// Run removes an address and sets mRunning under one lock, so no gap shows between the two. The
// answer can turn false before the main thread has shown the outcome.
bool Updater::IsChecking() const
{
    std::lock_guard<std::mutex> lock(mWorkMutex);
    return mRunning || !mPendingURLs.empty();
}

// Holds mWorkMutex except while a check runs, so Start and IsChecking never wait for the network.
void Updater::Run()
{
    std::unique_lock<std::mutex> lock(mWorkMutex);
    for (;;) {
        mWorkSignal.wait(lock, [this] { return mStopping || !mPendingURLs.empty(); });
        if (mStopping)
            return;
        const std::string url = mPendingURLs.front();
        mPendingURLs.pop_front();
        mRunning = true;
        lock.unlock();
        // An exception leaving a thread function would end the process; here it costs only this
        // check and the worker goes on to the next.
        try {
            CheckUpdate(url);
        } catch (const std::exception& e) {
            mLogger.error(Poco::format("Error checking for update: %s", std::string(e.what())));
        }
        lock.lock();
        mRunning = false;
    }
}

// Reads up to four dotted numbers and ignores the rest. "2.5 beta" is cut to "2.5": major becomes
// 2, minor 5, and the loop stops as no dot follows, leaving patch and build as they started. In
// "1.x.3" the middle part does not parse, so only minor keeps its starting value.
Version Updater::ParseVersion(const std::string& text)
{
    std::string trimmed = Poco::trim(text);
    // Only what precedes the first blank is a version.
    const size_t blank = trimmed.find_first_of(" \t");
    if (blank != std::string::npos)
        trimmed.resize(blank);
    Version version;
    uint32_t* numbers[] = {&version.mMajor, &version.mMinor, &version.mPatch, &version.mBuild};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = trimmed.find('.', start);
        const std::string part = trimmed.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        unsigned int value = 0;
        if (Poco::NumberParser::tryParseUnsigned(part, value, ','))
            *numbers[i] = value;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return version;
}

bool Updater::IsNewer(const Version& a, const Version& b)
{
    const uint32_t left[] = {a.mMajor, a.mMinor, a.mPatch, a.mBuild};
    const uint32_t right[] = {b.mMajor, b.mMinor, b.mPatch, b.mBuild};
    for (int i = 0; i < 4; ++i)
        if (left[i] != right[i])
            return left[i] > right[i];
    return false;
}

// Only the hosts are compared, so the port and path of the notes may differ from the feed's. An
// address that does not parse is refused.
bool Updater::IsNotesAddressAllowed(const std::string& feed, const std::string& notes) const
{
    const HTTPAddress feedAddress = ParseHTTPAddress(feed);
    const HTTPAddress notesAddress = ParseHTTPAddress(notes);
    if (!feedAddress.valid || !notesAddress.valid || notesAddress.host != feedAddress.host)
        return false;
    return notesAddress.secure || IsLoopbackHost(notesAddress.host);
}

void Updater::CheckUpdate(const std::string& url)
{
    if (url.empty()) {
        mLogger.error("Error checking for update. Empty URL!");
        return;
    }
    mLogger.information(Poco::format("Checking for update: '%s'", url));
    // Starts as not completed, so posting it unchanged from the early exits below shows the error
    // state.
    Outcome outcome;
    const HTTPAddress address = ParseHTTPAddress(url);
    // A feed over plain http could be changed on its way; only loopback servers may use it.
    if (!address.valid || (!address.secure && !IsLoopbackHost(address.host))) {
        mLogger.error("Error checking for update. The address is not an https address.");
        Post(outcome);
        return;
    }
    const HTTPClient::Answer answer = mHTTP.Get(url, FeedLimits(kFeedTimeoutMs, kFeedDeadlineMs, kMaxFeedBytes));
    // The destructor cancels the client, so nothing is posted to an object that is going away.
    if (mHTTP.IsCancelled())
        return;
    if (!answer.IsOK()) {
        mLogger.error(answer.failure == HTTPClient::Failure::NONE && answer.connected
                          ? Poco::format("Error checking for update. Status code '%?d'.", answer.status)
                          : "Error checking for update: " + answer.Describe() + ".");
        Post(outcome);
        return;
    }
    if (answer.body.empty()) {
        mLogger.error("Error checking for update. Empty response.");
        Post(outcome);
        return;
    }
    // The limits are tested on the raw text, before the DOM parser spends memory on a tree for it.
    XMLScanLimits limits;
    limits.maxDepth = kMaxFeedDepth;
    limits.maxElements = kMaxFeedElements;
    if (const std::string refused = CheckXMLText(answer.body, limits, "feeds"); !refused.empty()) {
        mLogger.error("Error parsing XML: '" + refused + "'");
        Post(outcome);
        return;
    }
    Poco::AutoPtr<Poco::XML::Document> document;
    // The parser reports malformed XML by throwing; catching it here turns it into a posted error
    // state.
    try {
        Poco::XML::DOMParser parser;
        document = parser.parseString(answer.body);
    } catch (const Poco::Exception& e) {
        mLogger.error(Poco::format("Error parsing XML: '%s'", e.message()));
        Post(outcome);
        return;
    }
    Poco::XML::Element* root = document ? document->documentElement() : nullptr;
    if (!root) {
        mLogger.error("Error checking for update. No root node!");
        Post(outcome);
        return;
    }

    // The newest version starts at the running one, so a feed with no items or only older ones
    // ends as up to date.
    outcome.running = mSetup.running;
    outcome.newest = mSetup.running;
    // One fetch a check, whether it brings notes or not: a feed of many items must not keep the worker busy.
    bool notesFetched = false;
    for (Poco::XML::Element* channel : Descendants(root, "channel")) {
        mLogger.debug(Poco::format("Found channel: '%s', '%s', '%s'", ChildText(channel, "title"),
                                   ChildText(channel, "link"), ChildText(channel, "language")));
        for (Poco::XML::Element* element : Descendants(channel, "item")) {
            const Item item = ReadItem(element);
            mLogger.debug(Poco::format("Found item: '%s', '%s', '%s', '%s'", item.title, item.notesLink, item.pubDate,
                                       item.minimumSystemVersion));
            // The signature is logged only: downloads are never run, so nothing is verified.
            mLogger.debug("Enclosure :'" + item.url + "', '" + item.version + "', '" + item.shortVersion + "', '" +
                          item.signature + "', '" + std::to_string(item.length) + "', '" + item.type + "'");
            const Version version = ParseVersion(item.version);
            // Items may come in any order. With 1.2 running and items 1.3, 1.5 and 1.4, newest
            // becomes 1.3, then 1.5, and stays there.
            if (IsNewer(version, outcome.newest))
                outcome.newest = version;
            mLogger.debug(Poco::format("'%s' newer than '%s' ? '%s'", version.ToString(), outcome.running.ToString(),
                                       std::string(IsNewer(version, outcome.running) ? "YES" : "NO")));
            if (IsNewer(outcome.newest, outcome.running) && !item.notesLink.empty() && mReleaseNotes.empty() &&
                !notesFetched) {
                const std::string link = Poco::trim(item.notesLink);
                mLogger.debug(Poco::format("Fetching changelog: '%s'", link));
                // A refused address does not use up the one fetch, so a later item may still bring
                // the notes.
                if (!IsNotesAddressAllowed(url, link)) {
                    mLogger.error("Error fetching changelog. The address is not on the feed's https host.");
                    continue;
                }
                // Set before the request, so a failed fetch is not repeated for the next item.
                notesFetched = true;
                const HTTPClient::Answer notes =
                    mHTTP.Get(link, FeedLimits(kNotesTimeoutMs, kNotesDeadlineMs, kMaxNotesBytes));
                if (mHTTP.IsCancelled())
                    return;
                // A failed fetch leaves the notes empty and the check still completes. Notes that
                // did arrive outlast this check, and later checks use them without another
                // request.
                mReleaseNotes = notes.IsOK() ? notes.body : std::string();
                if (!notes.IsOK())
                    mLogger.error(notes.failure == HTTPClient::Failure::NONE && notes.connected
                                      ? Poco::format("Error fetching changelog. Status code '%?d'.", notes.status)
                                      : "Error fetching changelog: " + notes.Describe() + ".");
            }
        }
    }
    outcome.completed = true;
    // The outcome carries its own copy, so the dialog side never touches mReleaseNotes, which
    // belongs to the worker.
    outcome.notes = mReleaseNotes;
    // Stored before Post, so a handler of the finished event already reads the new value. A failed
    // check leaves the earlier one in place.
    mUpdateAvailable.store(IsNewer(outcome.newest, outcome.running) ? 1 : 0);
    Post(outcome);
}

// The views belong to the main thread: the outcome goes there first, and the finished event follows it.
void Updater::Post(const Outcome& outcome)
{
    {
        // The lock must end before Notify: without an event queue OnOutcome runs inside that call
        // and takes the same mutex, which one thread must not lock twice.
        Poco::FastMutex::ScopedLock lock(mOutcomeMutex);
        mOutcomes.push_back(outcome);
    }
    mOutcomeEvent.Notify(this, VoidEventArg());
}

bool Updater::OnOutcome(void*, VoidEventArg&)
{
    std::deque<Outcome> outcomes;
    {
        Poco::FastMutex::ScopedLock lock(mOutcomeMutex);
        // Takes all waiting outcomes at once, so a later call may find none and do nothing.
        // Showing them outside the lock keeps the worker's Post from waiting for the dialog.
        outcomes.swap(mOutcomes);
    }
    for (const Outcome& outcome : outcomes) {
        ShowOutcome(outcome);
        if (outcome.completed)
            Notify(this, VoidEventArg());
    }
    return false;
}

// Tests completed first because a failed outcome may hold no real versions. The error case logs
// nothing here, as its cause was logged where it arose; the other two are logged even without a
// dialog.
void Updater::ShowOutcome(const Outcome& outcome)
{
    UpdaterDialogState state;
    if (!outcome.completed) {
        state.kind = UpdaterDialogState::Kind::ERROR;
        state.title = GetString("title_error");
        state.message = GetString("message_error");
    } else if (!IsNewer(outcome.newest, outcome.running)) {
        state.kind = UpdaterDialogState::Kind::UP_TO_DATE;
        state.title = GetString("title_notfound");
        state.message = Poco::format(GetString("message_notfound"), mSetup.appName, outcome.running.ToString());
        mLogger.information(state.message);
    } else {
        state.kind = UpdaterDialogState::Kind::FOUND;
        state.title = Poco::format(GetString("title_found"), mSetup.appName);
        state.message = Poco::format(GetString("message_found"), mSetup.appName, outcome.newest.ToString(),
                                     outcome.running.ToString());
        state.notes = outcome.notes;
        mLogger.information(state.message);
    }
    if (mDialog)
        mDialog->ShowState(state);
}

std::string Updater::GetReleasePageURL() const
{
    std::string name;
    // Keeps letters only, in lower case: "My App 2" gives "myapp". The casts to unsigned char are
    // needed because isalpha and tolower are undefined for negative values.
    for (char c : mSetup.appName)
        if (std::isalpha(static_cast<unsigned char>(c)))
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return mSetup.siteURL + "/" + name + "/releases/";
}

// OTHER is the Download button. It counts as handled even when no openURL was given; the other
// buttons are left to the caller.
bool Updater::OnDialogButton(void*, UpdaterDialog::Button& button)
{
    if (button != UpdaterDialog::Button::OTHER)
        return false;
    if (mSetup.openURL)
        mSetup.openURL(GetReleasePageURL());
    return true;
}

} // namespace v
