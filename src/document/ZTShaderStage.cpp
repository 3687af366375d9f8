/*
 * Owns one shader instance and a list of parameters, and carries values from the second to the
 * first. Update lets each parameter refresh itself and then copies its dirty uniforms into the
 * shader. A removed parameter leaves the list at once but lives on in mPendingDeletions until the
 * delete event is handled; adding or removing one also marks the document's bindings dirty.
 * Shader, document and app may each be null and are checked before use.
 */
#include "document/ZTShaderStage.h"

#include "document/ZTDeferredDeletion.h"
#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"

#include "v/app/application/v_App.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"

#include <algorithm>

ZTShaderStage::ZTShaderStage(ZTDocument* document, ZTPass* pass, v::Shader* shader)
    : mDocument(document), mPass(pass), mShader(shader)
{
    // Without a shader or resource the id stays empty, so ReloadShader creates nothing and the
    // destructor has no resource to remove.
    if (mShader && mShader->mShaderResource)
        mShaderResourceId = mShader->mShaderResource->mId;
    if (v::App* app = v::App::GetInstance())
        mDeleteParameterEvent.SetEventQueue(app->GetEventQueue());
    mDeleteParameterEvent.AddHandler(
        v::EventHandler<ZTShaderStage, ZTParameter*>(this, &ZTShaderStage::OnDeleteParameterEvent));
}

ZTShaderStage::~ZTShaderStage()
{
    mParameters.clear();
    mPendingDeletions.clear();
    delete mShader;
    mShader = nullptr;
    // The resource was made for this stage alone: its texts and the device's shaders and programs built
    // from them would otherwise outlive every document that is closed or replaced.
    if (!mShaderResourceId.empty())
        v::Resources::GetInstance().RemoveResource(mShaderResourceId);
}

void ZTShaderStage::AddParameter(std::unique_ptr<ZTParameter> parameter)
{
    mParameters.push_back(std::move(parameter));
    mParameterAddedEvent.Notify(this, v::VoidEventArg());
    if (mDocument)
        mDocument->mBindingsDirty = true;
}

void ZTShaderStage::RemoveParameter(uint64_t index)
{
    if (index >= mParameters.size())
        return;
    std::unique_ptr<ZTParameter> owned = std::move(mParameters[index]);
    mParameters.erase(mParameters.begin() + static_cast<std::ptrdiff_t>(index));
    if (mDocument)
        mDocument->mBindingsDirty = true;
    mParameterRemovedEvent.Notify(this, v::VoidEventArg());
    ZTParameter* parameter = owned.get();
    // Stored before the notification, because the handler looks the pointer up in this list.
    // Listeners of the removed event above still had a living object.
    mPendingDeletions.push_back(std::move(owned));
    mDeleteParameterEvent.Notify(this, parameter);
}

bool ZTShaderStage::OnDeleteParameterEvent(void*, ZTParameter*& parameter)
{
    return ZTDeletePending(mPendingDeletions, parameter);
}

void ZTShaderStage::Update()
{
    for (ZTParameter* parameter : GetParameters()) {
        parameter->Update();
        if (!mShader)
            continue;
        for (v::ShaderParameter* value : parameter->GetUniforms())
            if (value->mDirty)
                mShader->SetParameter(*value);
    }
}

void ZTShaderStage::ReloadShader()
{
    delete mShader;
    // Stays null when the resource is gone; Update then still runs the parameters but skips their
    // uniforms.
    mShader = nullptr;
    if (mShaderResourceId.empty())
        return;
    if (v::ShaderResource* resource = v::Resources::GetInstance().GetShaderResource(mShaderResourceId))
        mShader = new v::Shader(resource);
}
