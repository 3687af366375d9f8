// A person opens one project after another all day, each replacing the one before: the program gives the
// memory of every replaced project back, so its size stays where the second opening left it, and so do the
// GPU objects and resources it says it holds once each replaced project is deleted.
#include "tests/src/app/ProgramTestSupport.h"

#include <Poco/DeflatingStream.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zt_program_test;

constexpr int kOpens = 15;
constexpr int kPasses = 10;
constexpr uint64_t kAllowedGrowth = 100ull << 20;

// Ten passes at the project's 1280 x 720, each pass labelled for its copy; an odd copy paints green, an
// even one blue, so that the preview tells when the copy just opened has drawn.
void WriteCopy(const std::string& path, int copy)
{
    const std::string vertex = "#version 150\nin vec4 a_position;\n"
                               "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const std::string colour = copy % 2 ? "vec4(0.0, 1.0, 0.0, 1.0)" : "vec4(0.0, 0.0, 1.0, 1.0)";
    const std::string fragment = "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = " + colour + "; }\n";
    std::string xml = "<ztxml v='20' a='GL3'><document><passes>";
    for (int pass = 0; pass < kPasses; ++pass)
        xml += "<pass><properties><label><![CDATA[copy " + std::to_string(copy) + " pass " + std::to_string(pass) +
               "]]></label></properties><stages>"
               "<stage type='VERTEX'><shader><source profile='GL3'><![CDATA[" + vertex + "]]></source></shader></stage>"
               "<stage type='FRAGMENT'><shader><source profile='GL3'><![CDATA[" + fragment +
               "]]></source></shader></stage></stages></pass>";
    xml += "</passes></document></ztxml>";
    std::ofstream file(path, std::ios::binary);
    Poco::DeflatingOutputStream deflating(file, Poco::DeflatingStreamBuf::STREAM_ZLIB, 9);
    deflating << xml;
    deflating.close();
}

// The figures of the program's latest "Document deleted" line: textures, programs, shaders, buffers and
// resources held once the replaced document was gone; empty before the first.
std::vector<uint64_t> HeldAfterDeletion(const std::string& output)
{
    const std::string mark = "Document deleted; held now: ";
    const size_t at = output.rfind(mark);
    if (at == std::string::npos)
        return {};
    std::istringstream line(output.substr(at + mark.size(), output.find('\n', at) - at - mark.size()));
    std::vector<uint64_t> figures;
    for (std::string word; line >> word;)
        if (std::isdigit(static_cast<unsigned char>(word.front())))
            figures.push_back(std::stoull(word));
    return figures;
}

struct ReplacedProjectsProgram : ProgramSessionTest {};

TEST_F(ReplacedProjectsProgram, OpeningProjectAfterProjectKeepsTheMemoryOfTheSecondOpening)
{
    const std::string home = mHome.path();
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });

    uint64_t second = 0;
    std::vector<uint64_t> heldAtSecond;
    for (int copy = 1; copy <= kOpens; ++copy) {
        SCOPED_TRACE(copy);
        const std::string name = "copy-" + std::to_string(copy);
        WriteCopy(home + "/" + name + ".ztproj", copy);
        ASSERT_TRUE(Forward(program, home + "/" + name + ".ztproj"));
        ASSERT_TRUE(window.Retitle("Zentrope - " + name));
        const bool green = copy % 2 != 0;
        ASSERT_TRUE(mSession.WaitUntil("the copy's passes draw", [&] {
            return PreviewMiddleIs(program, window, [&](const auto& rgb) {
                return rgb[0] <= 0x40 && (green ? rgb[1] >= 0xC0 && rgb[2] <= 0x40 : rgb[2] >= 0xC0 && rgb[1] <= 0x40);
            });
        }));
        // Each opening deletes the document that was open before it.
        ASSERT_TRUE(mSession.WaitUntil("the replaced document is deleted", [&] {
            return program.Count("Document deleted; held now: ") >= static_cast<size_t>(copy);
        }));
        const uint64_t resident = ResidentBytes(program.Pid());
        const std::vector<uint64_t> held = HeldAfterDeletion(program.Output());
        ASSERT_EQ(held.size(), 5u) << program.Output();
        std::cout << "after opening " << copy << ": " << (resident >> 20) << " MiB; held " << held[0] << " textures, "
                  << held[1] << " programs, " << held[2] << " shaders, " << held[3] << " buffers, " << held[4]
                  << " resources" << std::endl;
        if (copy == 2) {
            second = resident;
            heldAtSecond = held;
        }
        if (copy == kOpens) {
            mSession.Screenshot("replaced-projects-last");
            EXPECT_LT(resident, second + kAllowedGrowth)
                << "grew by " << ((resident - second) >> 20) << " MiB from the second opening to the last";
            for (size_t i = 0; i < held.size(); ++i)
                EXPECT_LE(held[i], heldAtSecond[i]) << "figure " << i << " of the line about the deleted document";
        }
    }
}

} // namespace
