// OSC input of the running program, from a sender on this machine: datagrams whose strings are padded
// with other bytes than zeros are refused and logged, and the program goes on drawing.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/OSCBytes.h"

#include <Poco/Net/DatagramSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

// Named, not anonymous: the using directives stay out of the files built beside this one.
namespace osc_input_program {

using namespace std::chrono_literals;
using namespace zt_program_test;
using namespace zt_osc_bytes;

struct OSCInputProgram : ProgramSessionTest {};

// Datagrams whose padding makes the parser see the strings, and so every argument after them, elsewhere
// than where the first zero byte ends them.
std::vector<std::string> BadlyPaddedDatagrams()
{
    return {
        JumpingDatagram(),
        std::string("/fader\0X", 8) + Str(",f") + Word(0x3F000000),
        Str("/fader") + std::string(",f\0X", 4) + Word(0x3F000000),
        Str("/fader") + Str(",s") + std::string("on\0X", 4),
        // 12 bytes: the parser would take its blob's size from past the end.
        Str("/") + std::string(",b\0X", 4) + Word(0),
        Bundle({Str("/ok") + Str(","), JumpingDatagram()}),
    };
}

// A UDP port nobody holds at the moment.
uint16_t FreeUDPPort()
{
    Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    return probe.address().port();
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST_F(OSCInputProgram, BadlyPaddedDatagramsAreRefusedWhileFramesGoOn)
{
    const uint16_t port = FreeUDPPort();
    zt_test::ProgramProcess program(
        ZT_PROGRAM_PATH, mHome.path(),
        Arguments({"--mapping.osc.enable=true", "--mapping.osc.udp.port=" + std::to_string(port),
                   "--mapping.osc.udp.advertise=false"}),
        Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    ASSERT_TRUE(mSession.WaitUntil("OSC input listens", [&] {
        return program.Output().find("OSC input: listening on UDP port " + std::to_string(port)) != std::string::npos;
    }));
    // Drawing steadily before the first datagram: the first frames of a loaded machine may take seconds.
    ASSERT_TRUE(window.Frames(5));

    const std::vector<std::string> datagrams = BadlyPaddedDatagrams();
    const int rounds = 3;
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0));
    const Poco::Net::SocketAddress input("127.0.0.1", port);
    for (int round = 0; round < rounds; ++round)
        for (const std::string& datagram : datagrams)
            sender.sendTo(datagram.data(), static_cast<int>(datagram.size()), input);

    const std::string refusal = "v::OSCUDPSocket::OnReceiveEvent: Exception: 'string padding is not zero'";
    const size_t sent = rounds * datagrams.size();
    EXPECT_TRUE(mSession.WaitUntil("every datagram is logged as refused", [&] {
        return Occurrences(program.Output(), refusal) >= sent;
    }));
    const Watched watched = Watch(program, 3s);
    std::cout << watched.frames << " frames in 3 s, longest gap " << watched.longestGap.count() << " ms" << std::endl;
    EXPECT_GT(watched.frames, 0u);
    EXPECT_LT(watched.longestGap, 2s);
    EXPECT_EQ(Occurrences(program.Output(), refusal), sent);
    mSession.Screenshot("osc-badly-padded-refused");

    int status = -1;
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program, 20s, SIGTERM, &status);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    EXPECT_LT(*stopped, 2s);
    EXPECT_EQ(status, 0);
}

} // namespace osc_input_program
