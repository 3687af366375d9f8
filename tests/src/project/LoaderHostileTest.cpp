#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WideText.h"

#include "document/ZTDocument.h"
#include "project/ZTLoader.h"

#include "v/core/files/v_Util.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One gigabyte of a unit repeated (zeros by default) as a zlib stream of about a megabyte.
std::string MakeZlibBomb(const std::string& unit = std::string(1, '\0'))
{
    z_stream stream{};
    deflateInit(&stream, 1);
    std::string zeros;
    while (zeros.size() < (1u << 20))
        zeros += unit;
    zeros.resize(1 << 20);
    std::string out;
    std::vector<unsigned char> chunk(1 << 16);
    for (int block = 0; block < 1024; ++block) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        const int flush = block == 1023 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

std::string Nested(int depth)
{
    std::string text = "<ztxml v='20'><document>";
    text.reserve(text.size() + static_cast<size_t>(depth) * 7 + 32);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</document></ztxml>";
}

const char* const kBillionLaughs =
    "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>"
    "<!ENTITY lol1 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>"
    "<!ENTITY lol2 '&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;'>"
    "<!ENTITY lol3 '&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;'>"
    "<!ENTITY lol4 '&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;'>"
    "<!ENTITY lol5 '&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;'>"
    "<!ENTITY lol6 '&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;'>"
    "<!ENTITY lol7 '&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;'>"
    "<!ENTITY lol8 '&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;'>"
    "<!ENTITY lol9 '&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;'>]>"
    "<ztxml v='20'><document><properties><author>&lol9;</author></properties></document></ztxml>";

const char* const kExternalEntity =
    "<?xml version='1.0'?><!DOCTYPE ztxml [<!ENTITY secret SYSTEM 'file:///etc/passwd'>]>"
    "<ztxml v='20'><document><properties><author>&secret;</author></properties></document></ztxml>";

} // namespace

// Every hostile file gives no document and says why, without reading or inflating past the caps.
TEST(LoaderHostileTest, HostileFilesGiveNothingAndALogLine)
{
    const std::string dir = zt::test::MakeTempDir("hostile");
    const struct {
        const char* name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        // Zeros from the start: a text too long, long before the inflation cap, and no UTF-8 text.
        {"bomb", MakeZlibBomb(),
         "ZTLoader: Error parsing XML: 'it is not UTF-8 (a zero byte at offset 0); only UTF-8 project files are read'"},
        {"bomb of elements", MakeZlibBomb("<a/>"), "ZTLoader: Can't decompress file"},
        {"deep", Nested(200000), "ZTLoader: Error parsing XML: 'elements nested too deeply'"},
        {"notzlib", "xylophone, not a zlib stream", "ZTLoader: Can't decompress file"},
        {"xxe", kExternalEntity, "ZTLoader: Error parsing XML: 'document type declarations are not accepted'"},
        {"laughs", kBillionLaughs, "ZTLoader: Error parsing XML: 'document type declarations are not accepted'"},
        // In UTF-16 the scan would see none of the markup.
        {"laughs in UTF-16", zt::test::Utf16LE(kBillionLaughs),
         "ZTLoader: Error parsing XML: 'it is UTF-16 (little-endian); only UTF-8 project files are read'"},
        {"malformed", "<ztxml v='20'><document></ztxml>", "ZTLoader: Error parsing XML: '"},
        {"nul", std::string("<ztxml v='20'>\0</ztxml>", 22), "ZTLoader: Error parsing XML: '"},
        // The parser would scan the growing attribute again from its start for every few kilobytes.
        {"long attribute", "<ztxml v='20'><other a='" + std::string(64 * 1024, 'a') + "'/></ztxml>",
         "ZTLoader: Error parsing XML: 'a tag, comment or declaration is longer than 65536 bytes'"},
        {"long text", "<ztxml v='20'><other><![CDATA[" + std::string(4 * 1024 * 1024 + 1, 't') + "]]></other></ztxml>",
         "ZTLoader: Error parsing XML: 'a text is longer than 4194304 bytes'"},
        // Refused from its start, before the 80 MB that would pass the inflation cap are inflated.
        {"long compressed attribute", v::Deflate("<ztxml v='20' a='" + std::string(80'000'000, 'a') + "'/>"),
         "ZTLoader: Error parsing XML: 'a tag, comment or declaration is longer than 65536 bytes'"},
    };
    const long before = PeakKilobytes();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = dir + "/" + row.name + ".ztproj";
        zt::test::WriteAll(path, row.bytes);
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        const auto documents = ZTLoader::Load(path);
        EXPECT_TRUE(documents.empty());
        EXPECT_TRUE(log->Mentions(row.expected)) << (log->Lines().empty() ? "" : log->Lines().back());
        EXPECT_TRUE(ZTLoader::GetLoadingPath().empty());
    }
    // Only the inflation cap's worth of text may ever be held, never the bomb's gigabyte.
    EXPECT_LT(PeakKilobytes() - before, 512L * 1024);
}

TEST(LoaderHostileTest, OversizedFileIsRefusedUnread)
{
    const std::string path = zt::test::MakeTempDir("oversized") + "/huge.ztproj";
    zt::test::WriteAll(path, "x");
    // Sparse: costs no disk, but reading it would cost the whole size.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(ZTLoader::MAX_FILE_SIZE + 1)), 0);
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    EXPECT_TRUE(ZTLoader::Load(path).empty());
    EXPECT_TRUE(log->Mentions("ZTLoader: File too large"));
}

TEST(LoaderHostileTest, UnreadableAndEmptyInputs)
{
    const std::string dir = zt::test::MakeTempDir("empty");
    {
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        EXPECT_TRUE(ZTLoader::Load("").empty());
        EXPECT_TRUE(log->Lines().empty());
    }
    {
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        EXPECT_TRUE(ZTLoader::Load(dir + "/missing.ztproj").empty());
        EXPECT_EQ(log->Lines(), std::vector<std::string>{"ZTLoader: Can't read file: '" + dir + "/missing.ztproj'"});
        // A stock project read next must not resolve its paths beside the file that failed.
        EXPECT_TRUE(ZTLoader::GetLoadingPath().empty());
    }
    {
        const std::string path = dir + "/empty.ztproj";
        zt::test::WriteAll(path, "");
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        EXPECT_TRUE(ZTLoader::Load(path).empty());
        EXPECT_EQ(log->Lines(), std::vector<std::string>{"ZTLoader: Loading project: '" + path + "'..."});
    }
    // A root without document children is empty without a complaint.
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    EXPECT_TRUE(ZTLoader::LoadXML("<ztxml v='20'><other/></ztxml>").empty());
    EXPECT_EQ(log->Lines(), std::vector<std::string>{"ZTLoader: Loading version 20 project file..."});
}
