// The framework's start-up hands its built-in shaders to the registry before the application's hook runs.
#include "tests/support/TestIdentity.h"
#include "v/app/application/v_App.h"
#include "v/assets/resources/v_Resources.h"

#include <gtest/gtest.h>

namespace {

// Records whether a built-in shader is already registered while OnInit runs; looking after Init
// returns could not show which came first.
class ProbeApp : public v::App {
public:
    ProbeApp() : v::App(v::TestIdentity()) {}

public:
    void OnInit() override
    {
        mCopyAtInit = v::Resources::GetInstance().GetShaderResource("v.Internal.TextureUtil.Shader.Vertex.Copy") != nullptr;
    }
    // Starts false, so the test also fails if Init never calls the hook.
    bool mCopyAtInit = false;
};

TEST(AppShaders, InitRegistersTheFrameworkShadersBeforeTheStartUpHook)
{
    ProbeApp app;
    app.Init({});
    EXPECT_TRUE(app.mCopyAtInit);
    const v::Resources& resources = v::Resources::GetInstance();
    // The remaining checks look after Init and name the id that is absent, since one failed EXPECT
    // does not stop the loop.
    for (const char* id : {"v.Internal.TextureUtil.Shader.Vertex.Copy", "v.Internal.TextureUtil.Shader.Fragment.Copy",
                           "v.Internal.TextureUtil.Shader.Fragment.CopyRect",
                           "v.Internal.AVPlayer.Shader.Fragment.YUV2RGB"})
        EXPECT_NE(resources.GetShaderResource(id), nullptr) << id;
}

} // namespace
