// Readers of project files of format version 3 and below: render passes with their sources and a few
// pass settings as attributes, and a fixed parameter set under fixed names (those files store none).
#include "project/ZTLoader.h"
#include "app/ZTApplicationServices.h"
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterTexture.h"
#include "parameters/ZTParameterTransform.h"
#include "v/core/files/v_Util.h"
#include "v/core/math/v_Color.h"
#include "v/core/xml/v_XML.h"
#include "v/gpu/shaders/v_Shader.h"
#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Format.h>
#include <string>
#include <vector>

using Poco::XML::Element;

namespace {

// Every descendant with the tag, in document order.
std::vector<const Element*> Descendants(const Element* element, const std::string& tag)
{
    std::vector<const Element*> found;
    if (!element)
        return found;
    Poco::AutoPtr<Poco::XML::NodeList> nodes = element->getElementsByTagName(tag);
    for (unsigned long i = 0; i < nodes->length(); ++i)
        if (const auto* child = dynamic_cast<const Element*>(nodes->item(i)))
            found.push_back(child);
    return found;
}

std::string Attribute(const Element* element, const std::string& name)
{
    std::string value;
    v::GetXMLAttribute(element, name, value);
    return value;
}

bool BoolAttribute(const Element* element, const std::string& name, bool fallback)
{
    bool value = fallback;
    return v::GetXMLAttribute(element, name, value) ? value : fallback;
}

// The first source saved for the back end, without its leading white space, into the pass's stage;
// an empty text when the file has none for it.
void LoadSource(ZTRenderPass* pass, const Element* shader, const std::string& backEnd)
{
    const v::ShaderStage::Type type = v::ShaderStage::TypeFromString(Attribute(shader, "type"));
    if (type == v::ShaderStage::UNKNOWN || type == v::ShaderStage::COMPUTE)
        return;
    ZTShaderStage* stage = pass->GetShaderStage(static_cast<uint64_t>(v::ShaderStage::SlotOf(type)));
    v::Shader* shaderObject = stage ? stage->GetShader() : nullptr;
    v::ShaderResource* resource = shaderObject ? shaderObject->mShaderResource : nullptr;
    if (!resource)
        return;
    std::string text;
    for (const Element* source : Descendants(shader, "source")) {
        if (Attribute(source, "profile") != backEnd)
            continue;
        v::GetXMLText(source, text);
        const size_t start = text.find_first_not_of(" \t\n\v\f\r");
        text = start == std::string::npos ? std::string() : text.substr(start);
        break;
    }
    resource->SetSource(text, "");
}

// The parameters these formats leave implicit. The previous-pass one exists from version 3 on.
void AddFixedParameters(ZTDocument* document, ZTRenderPass* pass, bool previousPass)
{
    document->AddParameter(std::make_unique<ZTParameterClock>("Clock", "time"));
    document->AddParameter(std::make_unique<ZTParameterMouseSimple>("Mouse", "mouse"));
    document->AddParameter(std::make_unique<ZTParameterFrameResolution>("Frame Resolution", "resolution", document));
    // Made through the factory, which gives none while audio input is not part of the program.
    if (std::unique_ptr<ZTParameter> spectrum = ZTParameter::Create(
            ZTParameter::AUDIO_SPECTRUM_SPLIT, "Audio Spectrum Split", "spectrum", document, nullptr))
        document->AddParameter(std::move(spectrum));
    ZTShaderStage* vertex = pass->GetShaderStage(0);
    vertex->AddParameter(std::make_unique<ZTParameterTransformMVP>("Model View Projection Matrix", "mvp", pass));
    vertex->AddParameter(std::make_unique<ZTParameterTransformNormal>("Normal Matrix", "minv", pass));
    ZTShaderStage* fragment = pass->GetShaderStage(4);
    for (int i = 0; i < 4; ++i)
        fragment->AddParameter(
            std::make_unique<ZTParameterTexture2D>("Texture " + std::to_string(i + 1), "texture" + std::to_string(i)));
    fragment->AddParameter(std::make_unique<ZTParameterPrevFrame>("Previous Frame", "prevFrame", document));
    if (previousPass)
        fragment->AddParameter(std::make_unique<ZTParameterPrevPass>("Previous Render Pass", "prevPass", document));
}

// Sources are stored under the running back end's profile, so the program switches to the file's back
// end first; when the read then fails it switches back.
class BackEndSwitch {
public:
    explicit BackEndSwitch(const std::string& backEnd)
    {
        if (backEnd.empty())
            return;
        ZTApplicationServices& services = ZTApplicationServices::Get();
        mPrevious = services.GetRendererName();
        services.SetRenderer(backEnd);
    }
    BackEndSwitch(const BackEndSwitch&) = delete;
    BackEndSwitch& operator=(const BackEndSwitch&) = delete;
    ~BackEndSwitch()
    {
        if (!mDone && !mPrevious.empty())
            ZTApplicationServices::Get().SetRenderer(mPrevious);
    }
    void Done() { mDone = true; }

private:
    std::string mPrevious;
    bool mDone = false;
};

} // namespace

std::unique_ptr<ZTDocument> ZTLoader::ReadVersionBelow3(Poco::XML::Document* xml)
{
    const Element* root = xml ? xml->documentElement() : nullptr;
    if (!root)
        return nullptr;
    auto document = std::make_unique<ZTDocument>();
    auto created = std::make_unique<ZTRenderPass>(document.get(), true);
    ZTRenderPass* pass = created.get();
    const std::string backEnd = Attribute(root, "a");
    BackEndSwitch backEndSwitch(backEnd);
    // The setter couples the tessellation stages, so the order of these calls matters.
    for (uint64_t slot = 1; slot <= 3; ++slot)
        pass->SetShaderStageEnabled(slot, BoolAttribute(root, "s" + std::to_string(slot), false));
    for (const Element* shader : Descendants(root, "shader"))
        LoadSource(pass, shader, backEnd);
    document->mPasses.push_back(std::move(created));
    AddFixedParameters(document.get(), pass, false);
    backEndSwitch.Done();
    GetLogger().information("ZTLoader: Loading project: DONE!");
    return document;
}

std::unique_ptr<ZTDocument> ZTLoader::ReadVersion3(Poco::XML::Document* xml)
{
    const Element* root = xml ? xml->documentElement() : nullptr;
    if (!root)
        return nullptr;
    auto document = std::make_unique<ZTDocument>();
    const std::string backEnd = Attribute(root, "a");
    BackEndSwitch backEndSwitch(backEnd);
    for (const Element* passElement : Descendants(root, "pass")) {
        if (document->mPasses.size() >= MAX_PASSES) {
            GetLogger().warning(Poco::format("ZTLoader: Only the first %u passes are read", MAX_PASSES));
            break;
        }
        auto created = std::make_unique<ZTRenderPass>(document.get(), document->mPasses.empty());
        ZTRenderPass* pass = created.get();
        pass->SetEnabled(BoolAttribute(passElement, "e", true));
        if (const std::string label = Attribute(passElement, "n"); !label.empty()) {
            std::string decoded = v::DecodeBase64(label);
            CutField(decoded, MAX_FIELD_TEXT, "label of a pass");
            pass->SetLabel(decoded);
        }
        for (uint64_t slot = 1; slot <= 3; ++slot)
            pass->SetShaderStageEnabled(slot, BoolAttribute(passElement, "e" + std::to_string(slot), false));
        if (const std::string clear = Attribute(passElement, "cc"); !clear.empty())
            pass->mClearState.mColor = v::ColorFromHexString(clear);
        unsigned int primitive = 0;
        if (!v::GetXMLAttribute(passElement, "pi", primitive))
            primitive = 0;
        pass->SetPrimitiveIndex(primitive);
        if (const std::string path = Attribute(passElement, "pf"); primitive == 5 && !path.empty()) {
            if (const std::string decoded = v::DecodeBase64(path); FitsField(decoded, "mesh file path of a pass"))
                pass->SetPrimitivePath(decoded);
        }
        for (const Element* shader : Descendants(passElement, "shader"))
            LoadSource(pass, shader, backEnd);
        document->mPasses.push_back(std::move(created));
        // Each pass brings its own copy of the document parameters, as those files were read.
        AddFixedParameters(document.get(), pass, true);
    }
    // Every document the program holds has a pass to draw and select.
    if (document->mPasses.empty())
        document->mPasses.push_back(std::make_unique<ZTRenderPass>(document.get(), true));
    backEndSwitch.Done();
    GetLogger().information("ZTLoader: Loading project: DONE!");
    return document;
}
