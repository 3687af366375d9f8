#pragma once

#include "mapping/ZTMappable.h"

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gpu/shaders/v_Shader.h"

#include <Poco/Dynamic/Var.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ZTDocument;
class ZTPass;

// A named source of shader uniforms owned by a document, a pass or a stage. Kinds compute their
// value in Update; the owner copies dirty uniforms into the shaders it feeds.
class ZTParameter : public ZTMappable, public v::LinkTarget<ZTParameter> {
public:
    enum Type : int32_t {
        CLOCK = 0,
        DATE = 1,
        TIME = 2,
        NOISE = 3,
        SHARED = 4,
        INPUT_MOUSE_SIMPLE = 5,
        INPUT_MOUSE_FULL = 6,
        INPUT_KEY_SIMPLE = 7,
        INPUT_KEY_FULL = 8,
        INPUT_MIDI_CHANNEL = 9,
        INPUT_GAMEPAD_RAW = 10,
        AUDIO_SAMPLE_RATE = 11,
        AUDIO_SPECTRUM_SPLIT = 12,
        AUDIO_SPECTRUM_FULL = 13,
        FRAME_NUMBER = 14,
        FRAME_DELTA = 15,
        FRAME_RESOLUTION = 16,
        FRAME_EDITOR_FRAME = 17,
        FRAME_PREV_FRAME = 18,
        FRAME_PREV_PASS = 19,
        TRANSFORM_MODEL = 20,
        TRANSFORM_NORMAL = 21,
        TRANSFORM_VIEW = 22,
        TRANSFORM_PROJECTION = 23,
        TRANSFORM_MVP = 24,
        CONSTANT_INT1 = 25,
        CONSTANT_INT2 = 26,
        CONSTANT_INT3 = 27,
        CONSTANT_INT4 = 28,
        CONSTANT_FLOAT1 = 29,
        CONSTANT_FLOAT2 = 30,
        CONSTANT_FLOAT3 = 31,
        CONSTANT_FLOAT4 = 32,
        CONSTANT_FLOAT22 = 33,
        CONSTANT_FLOAT33 = 34,
        CONSTANT_FLOAT44 = 35,
        CONSTANT_COLOR = 36,
        CONSTANT_TEXTURE_2D = 37,
        CONSTANT_TEXTURE_CUBE = 38,
        CONSTANT_AVPLAYER = 39,
        TYPE_COUNT = 40,
    };

    ZTParameter(const std::string& displayName, const std::string& variableName, int type, int uniformType);
    ~ZTParameter() override;

    std::string GetMappableTargetName() override;
    virtual void Update() {}

    // Null for a code without a kind.
    static std::unique_ptr<ZTParameter> Create(int type, const std::string& displayName,
                                               const std::string& variableName, ZTDocument* document, ZTPass* pass);
    // A parameter named after the kind with the first free number; not yet added anywhere.
    static std::unique_ptr<ZTParameter> CreateDefault(int type, ZTDocument* document = nullptr,
                                                      ZTPass* pass = nullptr);
    static std::string TypeToString(int type);

    // The application's current document, through a source the application installs.
    using DocumentSource = ZTDocument* (*)();
    static void SetCurrentDocumentSource(DocumentSource source);
    static ZTDocument* GetCurrentDocument();

    // (variable base, display name) per type code.
    static const std::map<int, std::pair<std::string, std::string>> DefaultNames;

    const std::string& GetDisplayName() const { return mDisplayName; }
    int GetType() const { return mType; }
    const std::vector<v::ShaderParameter*>& GetUniforms() const { return mUniforms; }
    v::ShaderParameter* GetUniform() const { return mUniforms[0]; }

    // The index is the caller's to keep valid; every caller passes 0.
    void SetUniformType(int type, std::size_t index = 0);
    void SetVariableName(const std::string& name, std::size_t index = 0);

    // Uniform 0 tells whether it changed since the last drawn frame.
    void FireValueChangedIfDirty();

    v::Event<v::VoidEventArg> mValueChangedEvent;
    v::Event<v::VoidEventArg> mSettingsChangedEvent;
    v::Event<v::VoidEventArg> mUniformChangedEvent;

    std::string mDisplayName;
    int mType;
    // Owned; uniform 0 is the one every kind reads and writes.
    std::vector<v::ShaderParameter*> mUniforms;
    bool mUIExpanded = true;
    std::unordered_map<std::string, Poco::Dynamic::Var> mProperties;

private:
    static void FlagBindings();
};
