#pragma once

#include <Poco/Logger.h>
#include <Poco/Net/DatagramSocket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One running instance a machine: a second start hands its path to it as one datagram to 127.0.0.1 on
// the port of the product name, and the running instance takes at most one datagram a turn.
class ZTSingleInstance {
public:
    // What one datagram may carry. A longer path is refused whole: cut, it would name another file.
    static constexpr size_t kMaxPathBytes = 255;

    static uint16_t GetPort(const std::string& productName);

    // Binds 127.0.0.1 on the port (0: a free one); null, logged, when it cannot be bound.
    static std::unique_ptr<ZTSingleInstance> Bind(uint16_t port);
    uint16_t GetBoundPort() const;

    // Takes at most one datagram out of the socket without waiting: the path it carries, or nothing when
    // none waits, for an empty one, one from elsewhere, and one longer than kMaxPathBytes (logged).
    std::optional<std::string> Receive();

    // The second start's side: sends the path to the port. The refusal in words for a path the running
    // instance would not take, then nothing is sent; empty when sent. Send failures raise Poco's
    // exceptions.
    static std::string Forward(const std::string& path, uint16_t port);

private:
    explicit ZTSingleInstance(Poco::Net::DatagramSocket socket);

    Poco::Net::DatagramSocket mSocket;
    std::vector<char> mBuffer;
    Poco::Logger& mLogger;
};
