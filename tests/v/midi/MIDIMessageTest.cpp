/*
 * Checks how raw bytes, hex text and packed integers become MIDI messages and come back out, and
 * how registered parameter numbers are split into control changes and put together again. Input
 * enters through a MIDIMessage constructor or Parse, and the tests read the type, channel and data
 * values, then compare ToHexString or GetPacked with the source. Unreadable input gives the type
 * UNKNOWN, or a shorter list from Parse, instead of an exception. MIDIRPNDetector keeps state per
 * channel between calls, so the order of the TryParse calls in its test matters.
 */
#include "v/midi/messages/v_MIDIMessage.h"

#include <gtest/gtest.h>

#include <Poco/Thread.h>

namespace {

using Type = v::MIDIMessage::Type;

// One input with the fields expected from it. mHex holds only the bytes that belong to the
// message, so surplus input is missing from it: C5 11 99 gives "C511". Rows of type UNKNOWN expect
// zeros and an empty text.
struct ParseCase {
    const char* mName;
    std::vector<uint8_t> mBytes;
    Type mType;
    uint32_t mChannel;
    int32_t mData1;
    uint32_t mData2;
    const char* mHex;
};

// The low four bits of a channel message's first byte are the zero-based channel. The 14-bit kinds
// send the low seven bits first and land whole in mData1: 00 40 is 0 + 64 * 128 = 8192, and 7F 01
// is 127 + 128 = 255.
TEST(MIDIMessageTest, ParsesRawBytesByKind)
{
    const ParseCase cases[] = {
        {"velocity 0 stays a note on", {0x90, 0x3C, 0x00}, Type::NOTE_ON, 0, 60, 0, "903C00"},
        {"too short is not a note on channel 15", {0x9F, 0x3C}, Type::UNKNOWN, 0, 0, 0, ""},
        {"pitch bend is 14 bits", {0xE3, 0x00, 0x40}, Type::PITCHBEND, 3, 8192, 0, "E30040"},
        {"song position is 14 bits", {0xF2, 0x7F, 0x01}, Type::SONGPOSITION, 0, 255, 0, "F27F01"},
        {"program change", {0xC5, 0x11, 0x99}, Type::PROGRAMCHANGE, 5, 17, 0, "C511"},
        {"channel pressure needs two bytes", {0xD0}, Type::UNKNOWN, 0, 0, 0, ""},
        {"control change", {0xBF, 0x07, 0x7F}, Type::CONTROLCHANGE, 15, 7, 127, "BF077F"},
        {"clock", {0xF8}, Type::CLOCK, 0, 0, 0, "F8"},
        {"system reset", {0xFF, 0x12}, Type::SYSTEMRESET, 0, 0, 0, "FF"},
        {"data byte first", {0x3C, 0x40}, Type::UNKNOWN, 0, 0, 0, ""},
        {"undefined system byte", {0xF4}, Type::UNKNOWN, 0, 0, 0, ""},
        {"end of exclusive alone", {0xF7}, Type::UNKNOWN, 0, 0, 0, ""},
        {"sysex without its end", {0xF0, 0x7E, 0x7F}, Type::UNKNOWN, 0, 0, 0, ""},
        {"empty", {}, Type::UNKNOWN, 0, 0, 0, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.mName);
        const v::MIDIMessage message(c.mBytes.data(), c.mBytes.size());
        EXPECT_EQ(message.mType, c.mType);
        EXPECT_EQ(message.mChannel, c.mChannel);
        EXPECT_EQ(message.mData1, c.mData1);
        EXPECT_EQ(message.mData2, c.mData2);
        EXPECT_EQ(message.ToHexString(), c.mHex);
        // Holds for the unterminated F0 row as well: a partial exclusive message leaves no bytes
        // behind.
        EXPECT_TRUE(message.mSysEx.empty());
    }
}

TEST(MIDIMessageTest, SysExKeepsEveryByte)
{
    const std::vector<uint8_t> bytes = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    const v::MIDIMessage message(bytes.data(), bytes.size());
    EXPECT_EQ(message.mType, Type::SYSTEMEXCLUSIVE);
    EXPECT_EQ(message.mSysEx, bytes);
    EXPECT_EQ(message.GetSize(), 6u);
    // Six bytes do not fit the 32-bit packed form, so an exclusive message packs to 0 and its
    // content is reached through mSysEx.
    EXPECT_EQ(message.GetPacked(), 0u);
    EXPECT_EQ(message.ToHexString(), "F07E7F0901F7");
}

TEST(MIDIMessageTest, PackedValueRoundTripsTheBytes)
{
    const v::MIDIMessage bend(std::vector<uint8_t>{0xE3, 0x00, 0x40}.data(), 3);
    // The first byte sits lowest: E3 | 00 << 8 | 40 << 16.
    EXPECT_EQ(bend.GetPacked(), 0x4000E3u);
    const v::MIDIMessage fromPacked(0x4000E3u);
    EXPECT_EQ(fromPacked.mType, Type::PITCHBEND);
    EXPECT_EQ(fromPacked.mData1, 8192);
    // Values of the 7-bit kinds are not masked to 7 bits.
    const v::MIDIMessage wide(2, Type::CONTROLCHANGE, 200, 300);
    // Each value is cut to eight bits: 200 is C8, and 300 is 12C, of which 2C stays. The status
    // byte is B0 + channel 2 = B2.
    EXPECT_EQ(wide.GetPacked(), 0x2CC8B2u);
}

// Spaces, colons and dashes between the digits are skipped and either letter case is read; the
// output is upper case without separators.
TEST(MIDIMessageTest, ReadsHexText)
{
    const v::MIDIMessage note(std::string(" 91 3c 7f"));
    EXPECT_EQ(note.mType, Type::NOTE_ON);
    EXPECT_EQ(note.mChannel, 1u);
    EXPECT_EQ(note.mData1, 60);
    EXPECT_EQ(note.mData2, 127u);
    EXPECT_EQ(note.ToHexString(), "913C7F");
    EXPECT_EQ(v::MIDIMessage(std::string("91:3C-7F")).ToHexString(), "913C7F");
    // One bad character or an odd number of digits spoils the whole text; no leading part is kept.
    // The "0x" prefix fails because x is not a hex digit.
    for (const char* text : {"913", "9G3C7F", "0x913C7F", "9_3C7F", "", "9"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(v::MIDIMessage(std::string(text)).mType, Type::UNKNOWN);
    }
}

// Splits as 90 3C 7F, then F8. The last 3C is a data byte, which cannot start a message, so
// parsing stops there and keeps the two messages already found.
TEST(MIDIMessageTest, SplitsBuffersUntilTheFirstUnparsableMessage)
{
    const auto messages = v::MIDIMessage::Parse({0x90, 0x3C, 0x7F, 0xF8, 0x3C});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].mType, Type::NOTE_ON);
    EXPECT_EQ(messages[1].mType, Type::CLOCK);
    // A sysex is found only when the buffer ends with its end byte.
    EXPECT_TRUE(v::MIDIMessage::Parse({0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x7F}).empty());
    const auto tail = v::MIDIMessage::Parse({0xC1, 0x05, 0xF0, 0x01, 0xF7});
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[1].mType, Type::SYSTEMEXCLUSIVE);
}

TEST(MIDIMessageTest, EqualityIgnoresTimestamps)
{
    const v::MIDIMessage first(std::string("903C40"));
    // Puts time between the two constructions so that their timestamps differ.
    Poco::Thread::sleep(2);
    const v::MIDIMessage second(std::string("903C40"));
    EXPECT_NE(first.mTimestamp, second.mTimestamp);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, v::MIDIMessage(std::string("903C41")));
    // Both pack to 0, so equality has to look at the exclusive bytes themselves.
    EXPECT_NE(v::MIDIMessage(std::string("F00102F7")), v::MIDIMessage(std::string("F00103F7")));
}

// Reduces the messages to (controller, value) pairs, checking on the way that each is a control
// change on the RPN's own channel.
std::vector<std::pair<int32_t, uint32_t>> Controllers(const v::MIDIRPNMessage& rpn)
{
    std::vector<std::pair<int32_t, uint32_t>> result;
    for (const v::MIDIMessage& m : rpn.GetMessages()) {
        EXPECT_EQ(m.mType, Type::CONTROLCHANGE);
        EXPECT_EQ(m.mChannel, static_cast<uint32_t>(rpn.mChannel));
        result.emplace_back(m.mData1, m.mData2);
    }
    return result;
}

TEST(MIDIRPNMessageTest, GivesSixControllerMessages)
{
    using Pairs = std::vector<std::pair<int32_t, uint32_t>>;
    v::MIDIRPNMessage rpn;
    rpn.mParameter = 0;
    rpn.mValue = 2;
    // Number high and low part, value high and low part, then 127/127 to deselect the number. The
    // value 2 is 0 * 128 + 2; the 8192 below is 64 * 128 + 0.
    EXPECT_EQ(Controllers(rpn), (Pairs{{101, 0}, {100, 0}, {6, 0}, {38, 2}, {101, 127}, {100, 127}}));
    rpn.mValue = 8192;
    EXPECT_EQ(Controllers(rpn), (Pairs{{101, 0}, {100, 0}, {6, 64}, {38, 0}, {101, 127}, {100, 127}}));
    // NRPN numbers go out on 99/98, still closed by the RPN null pair.
    rpn.mNRPN = true;
    rpn.mChannel = 9;
    rpn.mParameter = 300;
    rpn.mValue = 5;
    // 300 = 2 * 128 + 44.
    EXPECT_EQ(Controllers(rpn), (Pairs{{99, 2}, {98, 44}, {6, 0}, {38, 5}, {101, 127}, {100, 127}}));
}

TEST(MIDIRPNDetectorTest, AssemblesNumbersAndValuesPerChannel)
{
    v::MIDIRPNDetector detector;
    v::MIDIRPNMessage out;
    EXPECT_FALSE(detector.TryParse(5, 101, 0, out));
    EXPECT_FALSE(detector.TryParse(5, 6, 2, out)); // number not complete
    EXPECT_FALSE(detector.TryParse(5, 100, 1, out));
    EXPECT_FALSE(detector.TryParse(4, 6, 2, out)); // another channel knows no number
    ASSERT_TRUE(detector.TryParse(5, 6, 2, out));
    EXPECT_EQ(out.mChannel, 5);
    EXPECT_EQ(out.mParameter, 1);
    EXPECT_EQ(out.mValue, 2);
    EXPECT_FALSE(out.mNRPN);
    // The low part refines the value just reported, so one number can yield two results: first 2,
    // then 2 * 128 + 3 = 259.
    ASSERT_TRUE(detector.TryParse(5, 38, 3, out));
    EXPECT_EQ(out.mValue, 2 * 128 + 3);
    // Selecting a number forgets the pending data-entry MSB.
    EXPECT_FALSE(detector.TryParse(5, 99, 1, out));
    EXPECT_FALSE(detector.TryParse(5, 38, 3, out));
    ASSERT_TRUE(detector.TryParse(5, 6, 7, out));
    EXPECT_TRUE(out.mNRPN);
    // Only the high part, 1, was sent anew on controller 99; the low part 1 from controller 100 is
    // still held, giving 1 * 128 + 1 = 129.
    EXPECT_EQ(out.mParameter, 129);
    EXPECT_FALSE(detector.TryParse(5, 7, 7, out));
    // Channels run from 0 to 15, so 16 is refused.
    EXPECT_FALSE(detector.TryParse(16, 6, 7, out));
}

} // namespace
