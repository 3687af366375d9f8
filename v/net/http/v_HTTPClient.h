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
class HTTPClient {
public:
    struct Answer {
        bool connected = false; // false: no connection, a refused address, cancelled or too large
        int status = 0;
        std::string body;
        bool IsOK() const { return connected && status == 200; }
    };

    HTTPClient() = default;
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    // Only http and https addresses are requested; the body is read unless readBody is false. An answer
    // longer than maxBytes counts as not connected.
    Answer Get(const std::string& address, int timeoutMs, uint64_t maxBytes, bool readBody = true);
    // Stops the request in flight and refuses every later one. Any thread.
    void Cancel();
    bool IsCancelled() const { return mCancelled.load(); }

private:
    Poco::FastMutex mMutex; // guards mStream
    juce::WebInputStream* mStream = nullptr;
    std::atomic<bool> mCancelled{false};
};

} // namespace v
