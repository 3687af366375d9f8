/*
 * Runs one blocking GET on the calling thread while a second thread, started for each request,
 * watches elapsed time and received bytes. Get publishes its Request, which lives on its own
 * stack, through mRequest; Cancel and the watchdog end the transfer by cancelling the stream, and
 * the reason they leave in stopped replaces whatever the read loop found. A client has a single
 * mRequest, so two Gets on the same client must not overlap. Cancelling is permanent, as
 * mCancelled is never set back.
 */
#include "v/net/http/v_HTTPClient.h"

#include <Poco/Format.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace v {

namespace {

// The transfer waits in select(), which a signal handler run on this thread would interrupt; the
// stream then takes the interruption for an error it never recovers from and spins. Signals that
// have handlers go to the other threads while a request runs.
class BlockAsyncSignals {
public:
    BlockAsyncSignals()
    {
        sigset_t block;
        sigemptyset(&block);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2, SIGWINCH})
            sigaddset(&block, signal);
        // The old mask is kept so that signals the thread had blocked before stay blocked
        // afterwards.
        pthread_sigmask(SIG_BLOCK, &block, &mPrevious);
    }
    ~BlockAsyncSignals() { pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr); }
    BlockAsyncSignals(const BlockAsyncSignals&) = delete;
    BlockAsyncSignals& operator=(const BlockAsyncSignals&) = delete;

private:
    sigset_t mPrevious;
};

constexpr size_t kReadChunk = 4096;
constexpr auto kWatchPeriod = std::chrono::milliseconds(50);

} // namespace

HTTPAddress ParseHTTPAddress(const std::string& address)
{
    HTTPAddress result;
    try {
        const Poco::URI uri(address);
        const std::string scheme = Poco::toLower(uri.getScheme());
        if ((scheme != "http" && scheme != "https") || uri.getHost().empty() || !uri.getUserInfo().empty())
            return result;
        result.secure = scheme == "https";
        result.host = Poco::toLower(uri.getHost());
        result.port = uri.getSpecifiedPort();
        // Set last, so that an exception on the way leaves a result that reads as refused.
        result.valid = true;
    } catch (const Poco::Exception&) {
    }
    return result;
}

bool IsLoopbackHost(const std::string& host)
{
    if (Poco::icompare(host, "localhost") == 0)
        return true;
    Poco::Net::IPAddress ip;
    return Poco::Net::IPAddress::tryParse(host, ip) && ip.isLoopback();
}

std::string HTTPClient::Answer::Describe() const
{
    switch (failure) {
    case Failure::NONE:
        if (!connected)
            return "the server could not be reached";
        return status == 200 ? std::string() : Poco::format("the server answered with status %d", status);
    case Failure::REFUSED_ADDRESS:
        return "the address is not an http or https address";
    case Failure::NO_CONNECTION:
        // A status above 0 means the headers had arrived before the break; Get keeps it even when
        // it clears the body.
        return status > 0 ? "the connection broke off before the answer was complete"
                          : "the server could not be reached";
    case Failure::TOO_LARGE:
        return Poco::format("the answer is larger than %Lu bytes", static_cast<Poco::UInt64>(limit));
    case Failure::DEADLINE:
        return Poco::format("no complete answer within %Lu ms", static_cast<Poco::UInt64>(limit));
    case Failure::TOO_SLOW:
        return Poco::format("the answer came slower than %Lu bytes per second", static_cast<Poco::UInt64>(limit));
    case Failure::CANCELLED:
        return "the request was cancelled";
    }
    return {};
}

// One request in flight: its stream and what the watchdog needs to end it.
struct HTTPClient::Request {
    juce::WebInputStream* stream = nullptr;
    Limits limits;
    std::atomic<uint64_t> received{0};
    Failure stopped = Failure::NONE; // guarded by the client's mMutex

    std::mutex mutex; // guards done
    std::condition_variable wake;
    bool done = false;
};

// The caller holds mMutex. The first reason stays: a Cancel after the deadline has struck still
// reports DEADLINE.
void HTTPClient::Stop(Request& request, Failure reason)
{
    if (request.stopped != Failure::NONE)
        return;
    request.stopped = reason;
    // The stream's connect and read loops end once it has no connection left.
    request.stream->cancel();
}

HTTPClient::Answer HTTPClient::Get(const std::string& address, const Limits& limits, bool readBody)
{
    Answer answer;
    if (mCancelled.load()) {
        answer.failure = Failure::CANCELLED;
        return answer;
    }
    if (!ParseHTTPAddress(address).valid) {
        answer.failure = Failure::REFUSED_ADDRESS;
        return answer;
    }
    // Declared before the watchdog starts, which inherits this mask, and destroyed after the
    // stream.
    const BlockAsyncSignals blocked;
    // The address goes out as given: the caller has encoded its query already.
    juce::WebInputStream stream(juce::URL::createWithoutParsing(juce::String::fromUTF8(address.c_str())), false);
    stream.withConnectionTimeout(limits.connectTimeoutMs).withNumRedirectsToFollow(0);
    Request request;
    request.stream = &stream;
    request.limits = limits;
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        // Asked again under the lock: a Cancel since the first check found mRequest null and had
        // nothing to stop.
        if (mCancelled.load()) {
            answer.failure = Failure::CANCELLED;
            return answer;
        }
        mRequest = &request;
    }

    // Ends the request at its deadline or when it crawls; the stream has no overall limit of its own.
    auto watch = [this, &request] {
        using Clock = std::chrono::steady_clock;
        const Limits& l = request.limits;
        const auto start = Clock::now();
        auto windowStart = start;
        uint64_t windowBytes = 0;
        std::unique_lock<std::mutex> lock(request.mutex);
        // Testing done before waiting covers a request that finished before this thread first ran.
        while (!request.done) {
            request.wake.wait_for(lock, kWatchPeriod);
            if (request.done)
                return;
            const auto now = Clock::now();
            Failure reason = Failure::NONE;
            if (l.deadlineMs > 0 && now - start >= std::chrono::milliseconds(l.deadlineMs)) {
                reason = Failure::DEADLINE;
            } else if (l.minBytesPerSecond > 0 && now - windowStart >= std::chrono::milliseconds(l.rateWindowMs)) {
                const uint64_t bytes = request.received.load();
                // Multiplied out to avoid rounding: at 1000 bytes per second over 10000 ms, 9999
                // new bytes give 9999000 < 10000000 and fail, while 10000 pass. The first window
                // opens before connecting, so a connection slower than rateWindowMs also counts as
                // too slow.
                if ((bytes - windowBytes) * 1000 < static_cast<uint64_t>(l.minBytesPerSecond) * l.rateWindowMs)
                    reason = Failure::TOO_SLOW;
                windowStart = now;
                windowBytes = bytes;
            }
            if (reason != Failure::NONE) {
                // Released first, so that this thread never holds both locks. The request stays
                // alive meanwhile because Get joins this thread before leaving.
                lock.unlock();
                Poco::FastMutex::ScopedLock clientLock(mMutex);
                Stop(request, reason);
                return;
            }
        }
    };
    std::thread watchdog;
    try {
        watchdog = std::thread(watch);
    } catch (const std::system_error&) {
        // Without a watchdog no limit on time would hold, so the request is withdrawn before its
        // stack frame goes.
        Poco::FastMutex::ScopedLock lock(mMutex);
        mRequest = nullptr;
        answer.failure = Failure::NO_CONNECTION;
        return answer;
    }

    // The stream tells -1 before a status arrived.
    if (!stream.connect(nullptr) || stream.isError()) {
        answer.status = std::max(0, stream.getStatusCode());
        answer.failure = Failure::NO_CONNECTION;
    } else {
        answer.status = std::max(0, stream.getStatusCode());
        answer.connected = true;
        // Only a good answer's body is of use.
        readBody = readBody && answer.status == 200;
        char buffer[kReadChunk];
        while (readBody && !stream.isExhausted()) {
            const int read = stream.read(buffer, sizeof(buffer));
            if (read <= 0)
                break;
            // Checked before appending, so the body never exceeds maxBytes: with a limit of 10000
            // and 8192 bytes held, a read of 4096 fails, one of 1808 fits.
            if (answer.body.size() + static_cast<uint64_t>(read) > limits.maxBytes) {
                answer.failure = Failure::TOO_LARGE;
                answer.limit = limits.maxBytes;
                break;
            }
            answer.body.append(buffer, static_cast<size_t>(read));
            request.received.fetch_add(static_cast<uint64_t>(read));
        }
        if (answer.failure == Failure::NONE && readBody && stream.isError())
            answer.failure = Failure::NO_CONNECTION;
    }

    {
        // Set under the mutex, or the wake-up could fall between the watchdog's test and its wait
        // and cost a further period.
        std::lock_guard<std::mutex> lock(request.mutex);
        request.done = true;
    }
    request.wake.notify_all();
    // mMutex must be free here, since the watchdog may need it to call Stop.
    watchdog.join();
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        // From here Cancel can no longer reach the stream, which is about to be destroyed.
        mRequest = nullptr;
        if (request.stopped != Failure::NONE) {
            answer.failure = request.stopped;
            answer.limit = request.stopped == Failure::DEADLINE   ? static_cast<uint64_t>(limits.deadlineMs)
                           : request.stopped == Failure::TOO_SLOW ? limits.minBytesPerSecond
                                                                  : 0;
        }
    }
    if (answer.failure != Failure::NONE) {
        answer.connected = false;
        answer.body.clear();
    }
    return answer;
}

void HTTPClient::Cancel()
{
    Poco::FastMutex::ScopedLock lock(mMutex);
    // Set under the same lock as Get's second check: either Get sees the flag or this call sees
    // its request. Cancel does not wait for Get to return.
    mCancelled.store(true);
    if (mRequest)
        Stop(*mRequest, Failure::CANCELLED);
}

} // namespace v
