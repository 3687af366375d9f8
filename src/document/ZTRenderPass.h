#pragma once

#include "document/ZTPass.h"

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gpu/device/v_RenderContext.h"

#include <Poco/SharedPtr.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>

class ZTTargetBudget;

namespace v {
class Mesh;
class ModelReadJob;
class ShaderResource;
class Texture2D;
class TextureBuffer;
}

// A pass that draws through up to five stages into its own target, with render state, transforms
// and the functions input mapping can drive.
class ZTRenderPass : public ZTPass, public v::LinkTarget<ZTRenderPass> {
public:
    enum ResolutionMode : int32_t {
        PROJECT = 0,
        PROJECT_HALF = 1,
        CUSTOM = 2,
    };

    ZTRenderPass(ZTDocument* document, bool firstPass);
    ~ZTRenderPass() override;

    std::string GetMappableTargetName() override;
    std::string GetMappableFunctionName(const signed char& function) override;
    void SetMappableFunctionValue(const signed char& function, float value) override;
    float GetMappableFunctionValue(const signed char& function) override;

    // Forms this frame's MVP matrix, then pushes the pass and stage parameters.
    void Update() override;
    // Draws the primitive into the pass's target and copies the result into the colour texture.
    void Render(v::RenderContext* context) override;

    // Built-in geometry choices; MESH_FILE reads the primitive path.
    enum PrimitiveIndex : uint64_t {
        QUADRILATERAL = 0,
        BOX = 1,
        SPHERE = 2,
        TEAPOT = 3,
        MONKEY = 4,
        MESH_FILE = 5,
    };
    void SetPrimitiveType(v::PrimitiveType type);
    // Indices above MESH_FILE are stored and keep the current geometry. MESH_FILE draws nothing until the
    // file is read.
    void SetPrimitiveIndex(uint64_t index);
    // Reads the file again whenever the index is MESH_FILE, even for the same path. The model reader reads it
    // off the frame loop; the pass draws what it drew before until the geometry comes, and nothing when the
    // file is refused. mPrimitiveEvent fires when the reading ends.
    void SetPrimitivePath(const std::string& path);
    // The mesh file is being read.
    bool IsReadingMesh() const { return mMeshJob != nullptr; }
    // Why the mesh file cannot be read; empty while it can, while it is read, and for other primitives.
    const std::string& GetMeshReadError() const { return mMeshReadError; }
    // More copies than any scene draws: a frame of them would hold the window for seconds. The project file
    // and the properties page take the same.
    static constexpr int64_t kMaxInstanceCount = 1 << 16;
    // The work one draw may ask for, counted per instance as 64 for each vertex drawn and 1 for each pixel of the
    // target, which an instance may cover. A pixel costs llvmpipe about a quarter of a vertex's time, and each
    // triangle it draws is kept until the draw ends: a vertex weighs its memory too. On two processors a draw of
    // this much takes a second or two, whatever its shaders.
    static constexpr uint64_t kMaxDrawWork = uint64_t(1) << 30;
    // The most instances one draw of the current geometry on the current target may take: at least 1.
    int64_t GetInstanceLimit() const;
    bool HasVertexWork() const override;
    // Counts below 1 are refused, and so is one past the limit, which is then kept in words (an event fires)
    // until the next count taken. A count the limit falls under later (a larger mesh or target) is kept, and
    // drawn only up to the limit, with words.
    void SetInstanceCount(int64_t count);
    // Why the last count asked for was refused; empty when it was taken.
    const std::string& GetInstanceCountRefusal() const { return mInstanceCountRefusal; }
    // Null for the quadrilateral.
    const v::Mesh* GetMesh() const { return mMesh.get(); }
    // How many vertices Draw draws (indices, when it draws by index), and the first of its indices, at most
    // sampled of them.
    int64_t GetDrawnVertices(std::vector<uint32_t>& indices, size_t sampled) const;

    // Makes the targets again at the current size and format, reserved from the document's budget; a pass
    // whose new targets do not fit is disabled without them. A pass the budget left without targets stays so.
    void UpdateTextures();
    bool JoinTargetBudget() override;
    void LeaveTargetBudget() override;
    uint64_t GetTargetBytes() const override;
    // Null colour, depth and ring while the budget leaves the pass without targets.
    bool HasTargets() const { return mColorTexture != nullptr; }
    // The targets have been drawn into since they were made: the device has made their storage.
    bool HasDrawnTargets() const { return mTargetsDrawn; }
    // Clears targets that have not been drawn into, which makes their storage, and draws nothing.
    void ClearNewTargets(v::RenderContext* context);
    void SetRenderTargetSize(uint32_t width, uint32_t height);
    void SetRenderTargetResolutionMode(int32_t mode);
    bool OnDocumentSize(void* sender, v::VoidEventArg& arg);
    uint32_t GetRenderTargetWidth() const { return mWidth; }
    uint32_t GetRenderTargetHeight() const { return mHeight; }
    int32_t GetRenderTargetResolutionMode() const { return mResolutionMode; }

    const v::RenderState& GetRenderState() const { return mDrawState.mRenderState; }
    void SetRenderState(const v::RenderState& state);
    void SetBlendState(const v::BlendState& state);
    void SetCullState(const v::CullState& state);
    void SetColorMask(bool r, bool g, bool b, bool a);

    void SetModelScale(float x, float y, float z);
    void SetModelRotate(float x, float y, float z);
    const glm::vec3& GetModelScale() const { return mScale; }
    // Radians about x, y and z.
    const glm::vec3& GetModelRotate() const { return mRotate; }
    void SetModelTranslate(float x, float y, float z);
    void SetViewEye(float x, float y, float z);
    void SetViewCenter(float x, float y, float z);
    void SetViewUp(float x, float y, float z);
    void SetProjectionType(bool perspective);
    void SetOrthographicBounds(float left, float right, float bottom, float top);
    void SetOrthographicZ(float zNear, float zFar);
    void SetPerspectiveFov(float degrees);
    void SetPerspectiveZ(float zNear, float zFar);
    const glm::vec3& GetModelTranslate() const { return mTranslate; }
    const glm::vec3& GetViewEye() const { return mEye; }
    const glm::vec3& GetViewCenter() const { return mCenter; }
    const glm::vec3& GetViewUp() const { return mUp; }
    // (left, right, bottom, top) and (near, far).
    const glm::vec4& GetOrthographicBounds() const { return mBounds; }
    const glm::vec2& GetOrthographicZ() const { return mOrthographicZ; }
    float GetPerspectiveFov() const { return mFov; }
    const glm::vec2& GetPerspectiveZ() const { return mPerspectiveZ; }
    void ResetModelTransform();
    void ResetViewTransform();
    void ResetProjection();

    const glm::mat4& GetModelMatrix() const { return mModelMatrix; }
    const glm::mat4& GetViewMatrix() const { return mViewMatrix; }
    const glm::mat4& GetProjectionMatrix() const { return mPerspective ? mPerspectiveMatrix : mOrthographicMatrix; }
    const glm::mat4& GetMVPMatrix() const { return mMVPMatrix; }
    bool IsPerspective() const { return mPerspective; }

    v::Texture2D* GetColorTexture() const { return mColorTexture; }
    v::Texture2D* GetDepthTexture() const { return mDepthTexture; }
    v::TextureBuffer* GetTextureBuffer() const { return mTextureBuffer; }

    v::Event<v::VoidEventArg> mRenderTargetEvent;
    v::Event<v::VoidEventArg> mPrimitiveEvent;
    v::Event<v::VoidEventArg> mInstanceCountEvent;
    v::Event<v::VoidEventArg> mRenderStateEvent;
    v::Event<v::VoidEventArg> mModelTransformEvent;
    v::Event<v::VoidEventArg> mViewTransformEvent;
    v::Event<v::VoidEventArg> mProjectionEvent;

    v::ClearState mClearState;
    // Assigned by the target panel, followed by UpdateTextures. The primitive fields below are read
    // directly and changed through their setters.
    v::TextureFormat mColorFormat = v::TextureFormat::RGBA32F;
    v::PrimitiveType mPrimitiveType = v::PrimitiveType::TRIANGLES;
    uint64_t mPrimitiveIndex = 0;
    std::string mPrimitivePath;
    int32_t mInstanceCount = 1;

protected:
    bool TakeTargets() override;

private:
    // The project writer reads the transform settings as they were set.
    friend class ZTLoader;
    void UpdateModelMatrix();
    void UpdateViewMatrix();
    void UpdateProjectionMatrices();
    void UpdateMVPMatrix();
    void ApplyTargetSize(uint32_t width, uint32_t height);
    // The vertices one instance draws: the mesh's, or the quad's.
    int32_t DrawnVertexCount() const;
    // The instances this frame draws: the count, or the limit with words while the count is past it.
    int32_t InstancesToDraw(int32_t vertices);
    std::string TextureId(const char* suffix) const;
    ZTTargetBudget* Budget() const;
    // Reserves the targets at the current size and format; false when the budget has no room for them.
    bool ReserveTargets();
    void MakeTargets();
    // Deletes the targets and gives their reservation back.
    void ReleaseTargets();
    // Leaves the pass without targets, and disabled, when the budget has no room for them.
    void WithholdTargets();
    void LogNoRoom(const char* what) const;
    void ReplaceMesh(v::Mesh* mesh);
    // Starts reading the mesh file, replacing a read in flight.
    void ReadMeshFile();
    void StopMeshRead();
    void OnMeshRead(v::ModelReadJob& job);
    // Clears the targets, and draws with the program when asked; without it, only targets not drawn yet.
    void Draw(v::RenderContext* context, bool program);
    // Whether a stage about to draw samples this pass's own colour texture: then the pass draws into its ring.
    bool ReadsOwnImage() const;
    // Whether the depth texture is needed: the depth test is on, or a draw of this frame or the last
    // sampled it.
    bool UsesDepth(const v::RenderContext* context) const;
    // Whether the draw about to be made writes every pixel of the colour target whatever it held: the quad
    // through the stock vertex shader covers the target, and no state or fragment text leaves a pixel out.
    bool OverwritesTarget(const v::RenderContext* context);
    // The stage texts as the device compiles them, looked at again when one of them or the device changes.
    void CheckStageTexts(const v::RenderContext* context);

    uint32_t mWidth;
    uint32_t mHeight;
    int32_t mResolutionMode = PROJECT;
    v::DrawState mDrawState;
    v::RenderTarget* mRenderTarget = nullptr;
    v::Texture2D* mColorTexture = nullptr;
    v::Texture2D* mDepthTexture = nullptr;
    v::TextureBuffer* mTextureBuffer = nullptr;
    // What the targets hold of the document's budget, and whether the pass goes without them.
    uint64_t mReservedBytes = 0;
    bool mTargetsWithheld = false;
    // Drawn in the last rendered frame: storage that stops being drawn is given back.
    bool mRingDrawn = false;
    bool mDepthDrawn = false;
    bool mTargetsDrawn = false;
    // What CheckStageTexts found, and for which texts.
    struct StageTexts {
        uint64_t mDevice = 0;
        const v::ShaderResource* mResources[2] = {};
        uint64_t mVersions[2] = {};
        bool mStockVertex = false;
        bool mWritesEveryFragment = false;
        bool mWritesDepth = true;
    } mStageTexts;
    bool mPerspective = false;
    glm::mat4 mOrthographicMatrix{1.0f};
    glm::vec4 mBounds{-1.0f, 1.0f, -1.0f, 1.0f};
    glm::vec2 mOrthographicZ{-10.0f, 10.0f};
    glm::mat4 mPerspectiveMatrix{1.0f};
    float mFov = 60.0f;
    glm::vec2 mPerspectiveZ{1.0f, 1000.0f};
    glm::vec3 mEye{0.0f, 0.0f, 4.0f};
    glm::vec3 mCenter{0.0f};
    glm::vec3 mUp{0.0f, 1.0f, 0.0f};
    glm::mat4 mViewMatrix{1.0f};
    glm::vec3 mScale{1.0f};
    glm::vec3 mRotate{0.0f};
    glm::vec3 mTranslate{0.0f};
    glm::mat4 mModelMatrix{1.0f};
    glm::mat4 mMVPMatrix{1.0f};
    Poco::SharedPtr<v::Mesh> mMesh;
    std::shared_ptr<v::ModelReadJob> mMeshJob;
    std::string mMeshReadError;
    std::string mInstanceCountRefusal;
    // The limit the count was last drawn under while it was past it; 0 while the whole count is drawn.
    int64_t mInstancesCutAt = 0;
};
