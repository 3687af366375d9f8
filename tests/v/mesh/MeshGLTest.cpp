// Every built-in primitive, and a mesh large enough for 32-bit indices, drawn through the OpenGL 3
// back end on Mesa under Xvfb.
#include "LogCapture.h"

#include "model_box.h"
#include "model_monkey.h"
#include "model_teapot.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/gl/v_GL.h"
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/gl/v_RenderDevice_GL.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#include <GLFW/glfw3.h>
#include "GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace b = v::gl3;

namespace {

// gtest takes ownership of the environment and runs its SetUp before the first test, so
// registering it from a namespace-scope initializer is early enough for every test in the program.
const testing::Environment* const sGlfw =
    testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<b::CheckAndRegisterRenderDevice>);

// Colours every fragment from the normal and texture coordinate, so both attributes stay live.
const char* const kVertex = "#version 330 core\nin vec3 a_position;\nin vec3 a_normal;\nin vec2 a_texcoord;\n"
                            "out vec3 v_color;\n"
                            "void main() { v_color = abs(a_normal) * 0.5 + vec3(a_texcoord * 0.5, 0.0);\n"
                            "  gl_Position = vec4(a_position * 0.5, 1.0); }\n";
// Alpha is written as a constant 1.0, which is what lets the read-back below tell a drawn pixel
// from a cleared one.
const char* const kFragment = "#version 330 core\nin vec3 v_color;\nout vec4 oColor;\n"
                              "void main() { oColor = vec4(v_color, 1.0); }\n";

constexpr int kSize = 64;

TEST(MeshGL, BuiltInPrimitivesDrawWithoutError)
{
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice("GL3");
    ASSERT_NE(device, nullptr);
    std::unique_ptr<v::RenderContext> context(device->CreateRenderContext({}));
    ASSERT_NE(context, nullptr);

    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateShaderResource("mesh.gl.vertex", v::ShaderStage::VERTEX);
    resources.CreateShaderResource("mesh.gl.fragment", v::ShaderStage::FRAGMENT);
    resources.SetShaderSource("mesh.gl.vertex", kVertex, "GL3");
    resources.SetShaderSource("mesh.gl.fragment", kFragment, "GL3");
    auto vertex = std::make_unique<v::Shader>(resources.GetShaderResource("mesh.gl.vertex"));
    auto fragment = std::make_unique<v::Shader>(resources.GetShaderResource("mesh.gl.fragment"));

    // The resource describes the target and the texture is made from its address, so it is
    // declared first and outlives colorTexture.
    v::TextureResource color("mesh.gl.target", v::TextureFormat::RGBA8, kSize, kSize, 4,
                             v::TextureResource::USAGE_IMMUTABLE_STORAGE);
    auto colorTexture = std::make_unique<v::Texture2D>(&color);
    auto target = std::make_unique<v::RenderTarget>();
    target->SetColorTexture(0, colorTexture.get(), true);
    context->PushRenderTarget(target.get());
    context->mViewport[2] = kSize;
    context->mViewport[3] = kSize;

    // The factory is called inside the loop rather than while the table is built, so only one mesh
    // exists at a time and its creation is covered by that row's log capture. indexSize is in
    // bytes.
    struct Row {
        const char* name;
        std::function<v::Mesh*()> make;
        int32_t indexSize;
    };
    // 300 * 300 = 90000 is beyond the 65536 values a 16-bit index can hold, so the plane must come
    // with 4-byte indices while the other rows stay at 2.
    const Row rows[] = {
        {"box", [] { return v::Mesh::CreateFromMemory(v::embedded::model_box(), v::embedded::model_box_size()); }, 2},
        {"sphere", [] { return v::Mesh::CreateSphere(true, true, 1.0f, 32.0f, 48.0f); }, 2},
        {"teapot",
         [] { return v::Mesh::CreateFromMemory(v::embedded::model_teapot(), v::embedded::model_teapot_size()); }, 2},
        {"monkey",
         [] { return v::Mesh::CreateFromMemory(v::embedded::model_monkey(), v::embedded::model_monkey_size()); }, 2},
        {"large plane", [] { return v::Mesh::CreatePlane(300, 300, true, true, 1.0f, 1.0f); }, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Opened before the mesh is made, so a warning from loading or generating it fails the row
        // as well as one from drawing.
        ScopedLogCapture log(Poco::Message::PRIO_WARNING);
        std::unique_ptr<v::Mesh> mesh(row.make());
        ASSERT_EQ(mesh->mIndexBuffer->mElementSize, row.indexSize);

        v::DrawState state;
        state.mVertexFormat = mesh->mVertexFormat;
        state.mIndexBuffer = mesh->mIndexBuffer;
        state.mVertexBuffers[0] = mesh->mVertexBuffer;
        // Slot 0 takes the vertex shader and slot 4 the fragment shader. The state gets plain
        // pointers, so both shaders must stay alive until the draw is done.
        state.mShaders[0] = vertex.get();
        state.mShaders[4] = fragment.get();

        ASSERT_TRUE(context->BeginFrame());
        v::ClearState clear;
        clear.mColor = {0.0f, 0.0f, 0.0f, 0.0f};
        context->Clear(clear);
        context->Draw(mesh->mPrimitiveType, 0, mesh->mIndexBuffer->mElementCount, &state, 1);
        // OpenGL keeps an error flag until it is read, so this also catches an error raised
        // earlier in the row, by the mesh upload or the clear.
        EXPECT_EQ(b::glGetError(), v::glc::GL_NO_ERROR);
        // Each row expects its own index count alone, so the context's count has to start again
        // with each frame instead of adding up over the rows.
        EXPECT_EQ(context->mVertexCount, static_cast<uint64_t>(mesh->mIndexBuffer->mElementCount));

        // The centre of the target is covered and coloured; the clear colour had alpha 0.
        std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(&color));
        ASSERT_NE(pixels, nullptr);
        // Four bytes per pixel, rows without padding: (32 * 64 + 32) * 4 = byte 8320.
        const auto* centre = reinterpret_cast<const uint8_t*>(pixels->begin()) + (kSize / 2 * kSize + kSize / 2) * 4;
        EXPECT_EQ(centre[3], 255);
        EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
        context->EndFrame();
        // Read after EndFrame so that warnings from closing the frame count too. Each entry is a
        // failure of its own and the loop goes on to the next row.
        for (const LogCapture::Entry& entry : log->mEntries)
            ADD_FAILURE() << entry.mLogger << ": " << entry.mText;
        mesh.reset();
    }

    // Users go before what they use: the target is popped before it is deleted and deleted before
    // its texture, and the shaders before their resources. All of them go before the context,
    // because OpenGL objects can only be deleted while it is there.
    context->PopRenderTarget();
    target.reset();
    colorTexture.reset();
    vertex.reset();
    fragment.reset();
    // The resource manager is a singleton that outlives this test, so the names are taken out by
    // hand.
    resources.RemoveResource("mesh.gl.vertex");
    resources.RemoveResource("mesh.gl.fragment");
    context.reset();
    v::RenderDevice::DestroyDefaultRenderDevice();
    glfwMakeContextCurrent(nullptr);
}

} // namespace
