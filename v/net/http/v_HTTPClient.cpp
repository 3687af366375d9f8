#include "v/net/http/v_HTTPClient.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <juce_core/juce_core.h>

namespace v {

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

HTTPClient::Answer HTTPClient::Get(const std::string& address, int timeoutMs, uint64_t maxBytes, bool readBody)
{
    Answer answer;
    if (mCancelled.load() || !ParseHTTPAddress(address).valid)
        return answer;
    // The address goes out as given: the caller has encoded its query already.
    juce::WebInputStream stream(juce::URL::createWithoutParsing(juce::String::fromUTF8(address.c_str())), false);
    stream.withConnectionTimeout(timeoutMs).withNumRedirectsToFollow(0);
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        if (mCancelled.load())
            return answer;
        mStream = &stream;
    }
    struct Detach {
        HTTPClient& mClient;
        ~Detach()
        {
            Poco::FastMutex::ScopedLock lock(mClient.mMutex);
            mClient.mStream = nullptr;
        }
    } detach{*this};

    if (!stream.connect(nullptr) || stream.isError()) {
        answer.status = stream.getStatusCode();
        return answer;
    }
    answer.status = stream.getStatusCode();
    if (!readBody) {
        answer.connected = !mCancelled.load();
        return answer;
    }
    char buffer[16384];
    while (!stream.isExhausted() && !mCancelled.load()) {
        const int read = stream.read(buffer, sizeof(buffer));
        if (read <= 0)
            break;
        if (answer.body.size() + static_cast<uint64_t>(read) > maxBytes) {
            answer.body.clear();
            return answer;
        }
        answer.body.append(buffer, static_cast<size_t>(read));
    }
    answer.connected = !mCancelled.load() && !stream.isError();
    if (!answer.connected)
        answer.body.clear();
    return answer;
}

void HTTPClient::Cancel()
{
    Poco::FastMutex::ScopedLock lock(mMutex);
    mCancelled.store(true);
    if (mStream)
        mStream->cancel();
}

} // namespace v
