#pragma once

#include <Poco/Mutex.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace juce {
class WebInputStream;
}

namespace v {

// Parts of an absolute http or https address; everything else reads as not valid.
struct HTTPAddress {
    bool valid = false;
    bool secure = false;
    std::string host; // lower case, without port
    int port = 0;     // 0 when the address names none
};
HTTPAddress ParseHTTPAddress(const std::string& address);
bool IsLoopbackHost(const std::string& host);

// Blocking HTTP GETs, one at a time, for worker threads. Redirects are not followed (they could lead
// to another host), waiting and answers are bounded, and another thread can cancel what is in flight.
// The calling thread takes no stop signal while a request runs: the signal goes to another thread of the
// process, and the transfer, which an interrupted wait would break, goes on until its limits end it.
class HTTPClient {
public:
    // What one request may cost.
    struct Limits {
        int connectTimeoutMs = 10000;
        // The whole request, connecting included; 0: no deadline beyond the others.
        int deadlineMs = 0;
        // An answer longer than this counts as failed; 0: no body is accepted.
        uint64_t maxBytes = 0;
        // Fewer bytes than this per second, over any window of rateWindowMs, end the request; 0: no check.
        // Bytes are counted in reads of a few kilobytes: a window should ask for several of them.
        uint32_t minBytesPerSecond = 0;
        int rateWindowMs = 10000;
    };

    enum class Failure {
        NONE,
        REFUSED_ADDRESS, // not an http or https address
        NO_CONNECTION,   // no connection, or it broke off before the answer was complete
        TOO_LARGE,
        DEADLINE,
        TOO_SLOW,
        CANCELLED,
    };

    struct Answer {
        bool connected = false; // false: see failure
        int status = 0;
        std::string body;
        Failure failure = Failure::NONE;
        uint64_t limit = 0; // the limit that failure names: bytes, milliseconds or bytes per second
        bool IsOK() const { return connected && status == 200; }
        // What kept the answer from being good, in words for a log line ("the answer is larger than
        // 1048576 bytes", "the server answered with status 404"); empty for a good answer.
        std::string Describe() const;
    };

    HTTPClient() = default;
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    // Only http and https addresses are requested; the body of an answer with status 200 is read unless
    // readBody is false.
    Answer Get(const std::string& address, const Limits& limits, bool readBody = true);
    // Stops the request in flight and refuses every later one. Any thread.
    void Cancel();
    bool IsCancelled() const { return mCancelled.load(); }

private:
    struct Request;
    void Stop(Request& request, Failure reason);

    Poco::FastMutex mMutex; // guards mRequest
    Request* mRequest = nullptr;
    std::atomic<bool> mCancelled{false};
};

} // namespace v
