#pragma once

#include "app/ZTSingleInstance.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zt::test {

// The socket of this user's running instance of that name, as a second start finds it.
inline std::string InstanceSocket(const std::string& instance)
{
    std::string reason;
    return ZTSingleInstance::GetSocketPath(ZTSingleInstance::GetFolder(reason), instance);
}

// Sends the bytes as one message, as a second start does, whatever they are. The answer; empty when it is
// not waited for; nothing when no program listens there or none answered within the time.
inline std::optional<std::string> SendToInstance(const std::string& socketPath, const std::string& bytes,
                                                 bool waitForAnswer = true,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return std::nullopt;
    std::optional<std::string> answer;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0) {
        answer = std::string();
        pollfd readable{socket, POLLIN, 0};
        char text[512];
        if (waitForAnswer) {
            const ssize_t length =
                ::poll(&readable, 1, static_cast<int>(timeout.count())) > 0 ? ::recv(socket, text, sizeof(text), 0) : -1;
            answer = length > 0 ? std::optional<std::string>(std::string(text, static_cast<size_t>(length)))
                                : std::nullopt;
        }
    }
    ::close(socket);
    return answer;
}

} // namespace zt::test
