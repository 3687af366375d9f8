// Opening a project replaces the open document: whatever the replaced one held (its passes' targets,
// programs, shader texts, textures and buffers) goes with it, so the program holds no more after the tenth
// opening of a project than after the second.
#include "app/ZTNotification.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "tests/src/app/ShellAppSupport.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPasses = 10;

// Ten passes, each drawing its own colour; small targets, since what counts here is objects, not bytes.
std::string TenPassProject()
{
    const std::string vertex = "#version 150\nin vec4 a_position;\n"
                               "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    std::string xml = "<ztxml v='20' a='GL3'><document><properties><size><x>64</x><y>64</y></size></properties>"
                      "<passes>";
    for (int pass = 0; pass < kPasses; ++pass) {
        const std::string fragment = "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(" +
                                     std::to_string(pass) + ".0 / 10.0, 0.5, 0.0, 1.0); }\n";
        xml += "<pass><properties><label><![CDATA[pass " + std::to_string(pass) + "]]></label></properties><stages>"
               "<stage type='VERTEX'><shader><source profile='GL3'><![CDATA[" + vertex + "]]></source></shader></stage>"
               "<stage type='FRAGMENT'><shader><source profile='GL3'><![CDATA[" + fragment +
               "]]></source></shader></stage></stages></pass>";
    }
    return xml + "</passes></document></ztxml>";
}

struct Held {
    v::RenderDevice::LiveObjects gpu;
    size_t resources = 0;
};

std::ostream& operator<<(std::ostream& out, const Held& held)
{
    return out << held.gpu.textures << " textures, " << held.gpu.programs << " programs, " << held.gpu.shaders
               << " shaders, " << held.gpu.buffers << " buffers, " << held.resources << " resources";
}

class ReplacedDocuments : public zt_test::ShellAppFixture {
protected:
    static void SetUpTestSuite() { SetUpShellSuite(true); }

    void SetUp() override
    {
        StartApp({});
        ASSERT_EQ(mApp->GetRendererName(), "GL3");
        Turns(2);
    }

    void TearDown() override { StopApp(); }

    static Held Count()
    {
        return {v::RenderDevice::GetDefaultRenderDevice(false)->CountLiveObjects(),
                v::Resources::GetInstance().GetResourceCount()};
    }

    // Opens the project as a file dialog's answer does and turns until its passes have drawn and the document
    // it replaced is deleted.
    void OpenAndDraw(const std::string& path)
    {
        const ZTDocument* previous = mApp->GetCurrentDocument();
        mApp->GetNotificationCenter()->PostNotification(
            new ZTFileNotification(v::FileNotification::kOpen, path, ZTFileType::PROJECT));
        Turns(4);
        ZTDocument* document = mApp->GetCurrentDocument();
        ASSERT_NE(document, previous);
        ASSERT_EQ(document->GetPasses().size(), static_cast<size_t>(kPasses));
        for (const ZTPass* pass : document->GetPasses())
            ASSERT_EQ(pass->GetBuild(), ZTPass::Build::READY) << pass->GetLabel();
        ASSERT_GT(document->mFrameNumber, 0u);
    }
};

TEST_F(ReplacedDocuments, OpeningTheSameProjectAgainHoldsNoMoreObjects)
{
    const fs::path path = fs::path(std::getenv("HOME")) / "ten-passes.ztproj";
    std::ofstream(path, std::ios::binary) << TenPassProject();

    // The first opening makes what every document shares (templates, the copy programs); the second one
    // replaces a document like itself.
    OpenAndDraw(path.string());
    OpenAndDraw(path.string());
    const Held second = Count();
    ASSERT_GT(second.gpu.programs, 0u);
    for (int open = 3; open <= 8; ++open)
        OpenAndDraw(path.string());
    const Held eighth = Count();
    std::cout << "after the second opening: " << second << "\nafter the eighth: " << eighth << std::endl;
    EXPECT_LE(eighth.gpu.textures, second.gpu.textures);
    EXPECT_LE(eighth.gpu.programs, second.gpu.programs);
    EXPECT_LE(eighth.gpu.shaders, second.gpu.shaders);
    EXPECT_LE(eighth.gpu.buffers, second.gpu.buffers);
    EXPECT_LE(eighth.resources, second.resources);
}

} // namespace
