#pragma once

#include "document/ZTDeferredDeletion.h"

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace v {
class Shader;
}
class ZTDocument;
class ZTParameter;
class ZTPass;

// One programmable stage of a pass: its shader instance, its own parameters and its switches.
// The switches are changed through the pass, which fires the matching events.
class ZTShaderStage : public v::LinkTarget<ZTShaderStage> {
public:
    // Takes ownership of the shader instance (null when its resource could not be made) and of the resource,
    // which its pass made for it.
    ZTShaderStage(ZTDocument* document, ZTPass* pass, v::Shader* shader);
    ZTShaderStage(const ZTShaderStage&) = delete;
    ZTShaderStage& operator=(const ZTShaderStage&) = delete;
    ~ZTShaderStage() override;

    v::Shader* GetShader() const { return mShader; }
    ZTPass* GetPass() const { return mPass; }
    ZTDocument* GetDocument() const { return mDocument; }
    auto GetParameters() const { return ZTPointers(mParameters); }

    void AddParameter(std::unique_ptr<ZTParameter> parameter);
    void RemoveParameter(uint64_t index);
    // Pushes the changed values of the stage's parameters into its shader instance.
    void Update();
    // A fresh instance of the same resource, holding one value per declaration it has now.
    void ReloadShader();

    v::Event<v::VoidEventArg> mParameterAddedEvent;
    v::Event<v::VoidEventArg> mParameterRemovedEvent;
    bool mEnabled = true;
    bool mHidden = false;
    bool mLocked = false;
    bool mFileWatch = false;
    std::string mFileWatchPath;
    bool mUIExpandedProperties = true;
    bool mUIExpandedParameters = true;

private:
    // The project reader fills the parameter list of a stage under construction directly.
    friend class ZTLoader;
    bool OnDeleteParameterEvent(void* sender, ZTParameter*& parameter);

    ZTDocument* mDocument;
    ZTPass* mPass;
    v::Shader* mShader;
    // Looked up again on reload, so a resource that left the registry is never touched.
    std::string mShaderResourceId;
    ZTOwnedList<ZTParameter> mParameters;
    // Removed parameters still waiting here are deleted with the stage, not leaked.
    ZTOwnedList<ZTParameter> mPendingDeletions;
    v::Event<ZTParameter*> mDeleteParameterEvent;
};
