#pragma once

#include "v/gpu/resources/v_Resource.h"

#include <Poco/Logger.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Poco::XML {
class Document;
class Element;
} // namespace Poco::XML

namespace sc {
class SPIRVCross;
}

namespace v {

class Texture2D;
class TextureCube;
struct ImageHeader;

// The process-wide registry of texture and shader resources and of shader source texts. Main thread only.
class Resources : public ShaderSourceStore {
public:
    // Profile to text; ordered so that listings and written documents come out the same every time. Texts
    // are shared, never changed in place: a writer on another thread may hold one.
    using SourceProfiles = std::map<std::string, std::shared_ptr<const std::string>>;

    static Resources& GetInstance();

    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    bool HasResource(const std::string& id) const;
    Resource* GetResource(const std::string& id) const;
    void RemoveResource(const std::string& id);
    void ReleaseAll();
    size_t GetResourceCount() const { return mResources.size(); }

    void CreateTextureResource(const std::string& id, TextureFormat format, int32_t width, int32_t height,
                               int32_t channelCount, int32_t option, bool allocateData, uint32_t usage);
    void CreateExternalTextureResource(const std::string& id, int32_t nativeHandle, TextureFormat format, int32_t width,
                                       int32_t height, int32_t channelCount);
    // Registers the image file named by the id when no resource has that id, from its header alone (format,
    // size and whether the file can hold its pixels), or again when the one registered was refused and the
    // file now passes. Null when the file cannot be read; a refused registration is returned as it is.
    TextureResource* GetTextureResource(const std::string& id);
    // Owned by the caller. An id whose file cannot be read gets a 0 x 0 file-backed resource that says why
    // (TextureResource::GetReadError). Null when the id names a shader.
    Texture2D* GetTexture2D(const std::string& id);
    TextureCube* GetTextureCube(const std::array<std::string, 6>& ids);

    void CreateShaderResource(const std::string& id, ShaderStage::Type type);
    ShaderResource* GetShaderResource(const std::string& id) const;
    // A new shader instance on the shader resource with that id, owned by the caller; null otherwise.
    Shader* CreateShader(const std::string& id) const;
    // Stored text, or one derived from "V" or "SPV" text and kept; empty when none can be had.
    std::string GetShaderSource(const std::string& id, const std::string& profile) override;
    void SetShaderSource(const std::string& id, const std::string& text, const std::string& profile) override;
    std::shared_ptr<const std::string> GetSharedShaderSource(const std::string& id, const std::string& profile) override;
    void SetSharedShaderSource(const std::string& id, std::shared_ptr<const std::string> text,
                               const std::string& profile) override;
    std::vector<std::string> GetShaderProfiles(const std::string& id) const;
    // Profile as stored: empty is the device's name (the device is made when there is none), "ES2" is "GL2".
    std::string StoredProfile(const std::string& profile) const;
    void DuplicateShaderResource(const std::string& sourceId, const std::string& newId);

    // Shader documents, plain or zlib-compressed. Failures are logged; what was read before stays.
    void LoadShadersFromMemory(const void* bytes, uint64_t size);
    void LoadShadersFromString(const std::string& text);
    void LoadShadersFromFile(const std::string& path);
    void ReadShaders(const Poco::XML::Document* document);
    void ReadShaderNode(const Poco::XML::Element* element);
    std::string WriteShaderNode(const std::string& id) const;

private:
    Resources();
    ~Resources() override;

    void LoadShaders(const std::string& text, int depth);
    // Drops the registry's reference and tells the device, as removal does.
    void DropResource(Resource* resource);
    // The resource of an image file, registered on its header; null with the reason when it is refused.
    TextureResource* FindOrRegisterImageFile(const std::string& id, std::string& refusal);
    TextureResource* RegisterImageFile(const std::string& id, const ImageHeader& header);

    std::unordered_map<std::string, Resource*> mResources;
    std::unordered_map<std::string, SourceProfiles> mSources;
    std::unique_ptr<sc::SPIRVCross> mCompiler;
    Poco::Logger& mLogger;
};

} // namespace v
