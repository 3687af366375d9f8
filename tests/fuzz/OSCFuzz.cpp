// libFuzzer entry points for OSC input: every input is one datagram, handed to the UDP endpoint's receive
// handler as its receive thread hands it. Each message it delivers reaches, on the main thread, the
// mapping (first learned onto a target, then driving what was learned) and the OSC log view, whose text
// is highlighted as drawing does. The parser is a library without the sanitizers' checks, so an oracle
// that runs before the others checks that every position the parser gives for the address, the type tags
// and each argument lies inside the message's bytes.

#include "mapping/ZTMapping.h"

#include "tests/fuzz/FuzzArguments.h"
#include "tests/support/OSCBytes.h"

#include "v/core/events/v_Event.h"
#include "v/core/logging/v_Log.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/logs/v_GUIOSCLogView.h"
#include "v/gui/views/v_GUIView.h"
#include "v/net/osc/v_OSC.h"
#include "v/net/sockets/v_NetworkEvents.h"

#include <Poco/Logger.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/NullChannel.h>

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The largest UDP payload.
constexpr size_t kMaxDatagram = 65507;

class Target : public ZTMappable {
public:
    void SetMappableFunctionValue(const signed char&, float value) override { mValue = value; }
    float GetMappableFunctionValue(const signed char&) override { return mValue; }
    float mValue = 0.0f;
};

void Fail(const char* what, const v::OSCReceivedMessage& message)
{
    std::fprintf(stderr, "zt_osc_fuzz: %s (message of %zu bytes)\n", what, message.mData.size());
    std::abort();
}

// Where the parser keeps an argument's bytes: the second of the two pointers an argument is made of.
const char* ArgumentBytes(const osc::ReceivedMessageArgument& argument)
{
    static_assert(sizeof(osc::ReceivedMessageArgument) == 2 * sizeof(const char*));
    const char* pointers[2];
    std::memcpy(pointers, &argument, sizeof pointers);
    return pointers[1];
}

bool Inside(const char* p, size_t size, const char* begin, const char* end)
{
    return p >= begin && p <= end && size <= static_cast<size_t>(end - p);
}

// A zero-terminated text at p whose end lies inside.
bool TextInside(const char* p, const char* begin, const char* end)
{
    return Inside(p, 1, begin, end) && std::memchr(p, 0, static_cast<size_t>(end - p)) != nullptr;
}

struct Oracle {
    bool OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>& message)
    {
        Check(*message);
        return false;
    }

    void Check(const v::OSCReceivedMessage& message) const
    {
        const char* begin = message.mData.begin();
        const char* end = begin + message.mData.size();
        if (message.mData.size() > mDatagramSize)
            Fail("a message larger than its datagram", message);
        const osc::ReceivedMessage& parsed = message.mMessage;
        if (parsed.AddressPattern() != begin || !TextInside(begin, begin, end))
            Fail("the address pattern runs outside", message);
        if (parsed.ArgumentCount() == 0)
            return;
        const char* tags = parsed.TypeTags();
        if (!Inside(tags, parsed.ArgumentCount() + 1, begin, end) || tags[parsed.ArgumentCount()] != '\0')
            Fail("the type tags run outside", message);
        for (auto it = parsed.ArgumentsBegin(); it != parsed.ArgumentsEnd(); ++it) {
            const char* bytes = ArgumentBytes(*it);
            switch (it->TypeTag()) {
            case 'i': case 'f': case 'c': case 'r': case 'm':
                if (!Inside(bytes, 4, begin, end))
                    Fail("a four-byte argument lies outside", message);
                break;
            case 'h': case 't': case 'd':
                if (!Inside(bytes, 8, begin, end))
                    Fail("an eight-byte argument lies outside", message);
                break;
            case 's': case 'S':
                if (!TextInside(bytes, begin, end))
                    Fail("a string argument runs outside", message);
                break;
            case 'b': {
                if (!Inside(bytes, 4, begin, end))
                    Fail("a blob's size lies outside", message);
                const void* data = nullptr;
                osc::osc_bundle_element_size_t size = 0;
                it->AsBlobUnchecked(data, size);
                if (size < 0 || !Inside(static_cast<const char*>(data), static_cast<size_t>(size), begin, end))
                    Fail("a blob's bytes lie outside", message);
                break;
            }
            default:
                break;
            }
        }
    }

    size_t mDatagramSize = 0;
};

using MessageHandler = v::EventHandler<Oracle, Poco::SharedPtr<v::OSCReceivedMessage>>;

struct Harness {
    v::EventQueue mQueue;
    Poco::Net::DatagramSocket mPortHolder{Poco::Net::SocketAddress("127.0.0.1", 0), false};
    std::unique_ptr<v::OSCUDPSocket> mSocket;
    Oracle mOracle;
    Target mTarget;
    v::GUIView* mLearnView = nullptr;
    std::unique_ptr<ZTMapping> mMapping;
    v::GUIOSCLogView* mPanel = nullptr;
    const Poco::Net::SocketAddress mSender{"127.0.0.1", 9000};
};

Harness* gHarness = nullptr;

// Hands the datagram over as the receive thread would, then delivers what it gave as the main loop does.
void Deliver(const uint8_t* data, size_t size)
{
    Poco::SharedPtr<v::UDPReceivedPacket> packet(
        new v::UDPReceivedPacket(reinterpret_cast<const char*>(data), size, gHarness->mSender));
    gHarness->mSocket->OnReceiveEvent(nullptr, packet);
    gHarness->mQueue.Dispatch();
}

// ---- seeds ----

using Build = std::function<void(osc::OutboundPacketStream&)>;

std::string Built(const Build& build)
{
    std::vector<char> buffer(4096);
    osc::OutboundPacketStream stream(buffer.data(), buffer.size());
    build(stream);
    return std::string(stream.Data(), stream.Size());
}

bool WriteSeeds(const std::string& folder)
{
    const std::filesystem::path seeds = std::filesystem::path(folder) / "seeds";
    std::filesystem::create_directories(seeds);
    const char blob[] = {0x0A, static_cast<char>(0xFF), 0x00};
    const std::string message = Built([&](osc::OutboundPacketStream& s) {
        s << osc::BeginMessage("/every/tag") << osc::int32(-5) << 0.5f << "text" << osc::Symbol("sym")
          << osc::Blob(blob, 3) << osc::int64(-7) << osc::TimeTag(42) << 2.5 << 'A' << osc::RgbaColor(0xFF8000FF)
          << osc::MidiMessage(0x00903C7F) << true << false << osc::OscNil << osc::Infinitum << osc::BeginArray
          << osc::int32(1) << osc::int32(2) << osc::EndArray << osc::EndMessage;
    });
    const std::string nested = Built([&](osc::OutboundPacketStream& s) {
        s << osc::BeginBundle(1) << osc::BeginMessage("/a") << 1.0f << osc::EndMessage << osc::BeginBundle(2)
          << osc::BeginMessage("/b") << "on" << osc::EndMessage << osc::EndBundle << osc::EndBundle;
    });
    using namespace zt_osc_bytes;
    // Padding the parser reads otherwise than the first zero byte says.
    const std::string jump = JumpingDatagram();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"every-tag", message},
        {"empty", Str("/") + Str(",")},
        {"no-type-tags", Str("/only/address")},
        {"numeric-address", Word(0) + Str(",i") + Word(3)},
        {"nested-bundle", nested},
        {"address-padding", std::string("/fader\0X", 8) + Str(",f") + Word(0x3F000000)},
        {"tag-padding", Str("/fader") + std::string(",f\0X", 4) + Word(0x3F000000)},
        {"string-padding", Str("/fader") + Str(",s") + std::string("on\0X", 4)},
        {"jump", jump},
        {"blob-at-end", Str("/") + std::string(",b\0X", 4) + Word(0)},
        {"blob-too-long", Str("/") + Str(",b") + Word(0x7FFFFFF0)},
        {"bundle-holding-jump", Bundle({jump})},
    };
    for (const auto& [name, bytes] : files) {
        std::ofstream file(seeds / name, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "zt_osc_fuzz: cannot write %s\n", name.c_str());
            return false;
        }
    }
    // The words the checks turn on.
    std::ofstream dict(std::filesystem::path(folder) / "osc.dict");
    dict << "bundle=\"#bundle\\x00\"\nzero=\"\\x00\\x00\\x00\\x00\"\ncomma=\",\\x00\\x00\\x00\"\n"
            "tags=\"ifsbhtdScrmTFNI[]\"\nhuge=\"\\xff\\xff\\xff\\xf0\"\n";
    return static_cast<bool>(dict);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    WriteSeedsWhenAsked(*argc, *argv, WriteSeeds);
    // The oracle reads an argument's position out of the argument object: the layout must be as it assumes.
    const char probe[] = "i";
    if (ArgumentBytes(osc::ReceivedMessageArgument(probe, probe + 1)) != probe + 1) {
        std::fprintf(stderr, "zt_osc_fuzz: an OSC argument is not laid out as the oracle reads it\n");
        std::exit(EXIT_FAILURE);
    }
    // Refusals are composed but go nowhere.
    v::GetLogger("v.OSCFuzz");
    Poco::Logger::setChannel("", new Poco::NullChannel);

    gHarness = new Harness;
    Harness& h = *gHarness;
    v::SetNetworkEventQueue(&h.mQueue);
    // Its port is held, so it binds nothing and no receive thread runs beside the fuzzer's.
    h.mSocket = std::make_unique<v::OSCUDPSocket>(h.mPortHolder.address().port(), Poco::Net::IPAddress::IPv4);
    if (h.mSocket->GetSocket()->GetSocket()) {
        std::fprintf(stderr, "zt_osc_fuzz: the endpoint was meant to stay unbound\n");
        std::exit(EXIT_FAILURE);
    }
    h.mSocket->mMessageEvent.AddHandler(MessageHandler(&h.mOracle, &Oracle::OnMessage));

    h.mMapping = std::make_unique<ZTMapping>();
    h.mMapping->SetMIDIProvider([] { return nullptr; });
    h.mMapping->AttachOSCEndpoint(h.mSocket.get());
    h.mLearnView = new v::GUIView();
    h.mLearnView->mProperties[ZTMappingTag::TARGET] = static_cast<long>(reinterpret_cast<intptr_t>(&h.mTarget));
    h.mLearnView->mProperties[ZTMappingTag::FUNCTION] = Poco::Int8(0);

    h.mPanel = new v::GUIOSCLogView(false);
    h.mPanel->GetLogView()->SetWordWrap(false);
    h.mPanel->AddSocket(h.mSocket.get());
    h.mPanel->SetEnabled(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxDatagram)
        return 0;
    Harness& h = *gHarness;
    h.mOracle.mDatagramSize = size;
    h.mPanel->GetLogView()->Clear();

    // Learned, a toggle for some inputs, then driving what was learned.
    const ZTMappingMode::Type mode = size % 8 == 4 ? ZTMappingMode::TOGGLE : ZTMappingMode::DIRECT;
    h.mLearnView->mProperties[ZTMappingTag::MODE] = static_cast<int>(mode);
    h.mMapping->SetLearn(true);
    v::GUIView* view = h.mLearnView;
    h.mMapping->OnLearnViewPressed(nullptr, view);
    Deliver(data, size);
    h.mMapping->SetLearn(false);
    Deliver(data, size);
    h.mMapping->ClearMappings();

    // What the log view draws, line by line.
    std::istringstream text(h.mPanel->GetLogView()->GetText());
    for (std::string line; std::getline(text, line);)
        if (v::SyntaxHighlighting* highlighter = h.mPanel->GetLogView()->mHighlighter)
            highlighter->Highlight(line);
    return 0;
}
