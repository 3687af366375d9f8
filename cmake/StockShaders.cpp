// Build-time helper of the stock projects: gives each stage text written for the "GL3" back end its
// texts for the other back ends, through the program's own shader pipeline (GLSL -> SPIR-V -> the
// back end's GLSL), and checks that every text, translated or written by hand, compiles as the back
// end will be given it.
//
//   zt_stock_shaders <jobs.json> <texts.json>
//
// jobs.json: {"shaders": [{"name", "stage" (a stage type name), "profiles": [...], "sources": {profile:
// text}}]}, where "sources" holds the "GL3" text and any text written by hand; every other profile of
// "profiles" is translated. texts.json: {"shaders": [{profile: text}]}, in the order of the jobs. On any
// failure nothing is written and each failing shader and profile is named.
#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/shaders/v_Shader.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The GL2 text serves the ES2 back end too; both complete a text that has no "#version" line, and
// an ES2 fragment stage needs a default float precision.
const char* const kSharedPreamble = "#ifdef GL_ES\nprecision highp float;\nprecision highp int;\n#endif\n";
const char* const kGL2Completion = "#version 120\n";
const char* const kES2Completion = "#version 100\n#extension GL_OES_standard_derivatives : enable\n";

// Compute stages need GLSL ES 3.10.
int ES3Version(v::ShaderStage::Type type)
{
    return type == v::ShaderStage::COMPUTE ? 310 : 300;
}

EShLanguage GlslangStage(v::ShaderStage::Type type)
{
    switch (type) {
    case v::ShaderStage::TESS_CONTROL:
        return EShLangTessControl;
    case v::ShaderStage::TESS_EVAL:
        return EShLangTessEvaluation;
    case v::ShaderStage::GEOMETRY:
        return EShLangGeometry;
    case v::ShaderStage::FRAGMENT:
        return EShLangFragment;
    case v::ShaderStage::COMPUTE:
        return EShLangCompute;
    default:
        return EShLangVertex;
    }
}

// The examples declare their uniforms one by one, as the back ends bind them by name, which Vulkan's
// rules refuse: they go to SPIR-V under OpenGL's rules, whose front end takes version 330 and later.
// Version 150 texts use nothing that 330 lacks.
bool ToSPIRV(v::ShaderStage::Type type, const std::string& glsl, std::vector<uint32_t>& words, std::string& log)
{
    std::string source = glsl;
    const size_t version = source.find_first_not_of(" \t\r\n");
    if (version != std::string::npos && source.compare(version, 8, "#version") == 0) {
        const size_t number = source.find_first_not_of(" \t", version + 8);
        const size_t end = source.find_first_not_of("0123456789", number);
        if (number != std::string::npos && end != number && end - number <= 4 &&
            std::stoi(source.substr(number, end - number)) < 330)
            source.replace(number, end - number, "330");
    }
    const EShLanguage stage = GlslangStage(type);
    glslang::TShader shader(stage);
    const char* text = source.c_str();
    shader.setStrings(&text, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    if (!shader.parse(GetDefaultResources(), 100, false, EShMsgSpvRules)) {
        log = shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(EShMsgSpvRules) || !program.mapIO()) {
        log = program.getInfoLog();
        return false;
    }
    glslang::GlslangToSpv(*program.getIntermediate(stage), words);
    return true;
}

// The translator's GL2 text without its "#version" line, which the back ends supply.
std::string SharedGL2Text(const std::string& translated)
{
    std::string body = translated;
    if (body.rfind("#version", 0) == 0)
        body.erase(0, body.find('\n') == std::string::npos ? body.size() : body.find('\n') + 1);
    return kSharedPreamble + body;
}

std::string FirstError(const std::string& log)
{
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("ERROR") != std::string::npos || line.find("error") != std::string::npos)
            return line;
    return log.empty() ? std::string("failed") : log.substr(0, log.find('\n'));
}

// The GL2 and ES2 back ends run vertex and fragment stages only and refuse any other before compiling
// it: such a text is shown in the editor, never compiled.
bool Compiles(const std::string& profile, v::ShaderStage::Type type)
{
    return profile != "GL2" || type == v::ShaderStage::VERTEX || type == v::ShaderStage::FRAGMENT;
}

// Each back end that compiles this profile's text, with the text as it will be given it.
std::vector<std::pair<std::string, std::string>> AsCompiled(const std::string& profile, const std::string& text)
{
    if (profile == "GL2")
        return {{"GL2", kGL2Completion + text}, {"ES2", kES2Completion + text}};
    return {{profile, text}};
}

class Translator {
public:
    // Fills texts with every profile of the job; false after naming each failure on errors.
    bool Run(const Poco::JSON::Object& job, Poco::JSON::Object& texts, std::ostream& errors)
    {
        const std::string name = job.getValue<std::string>("name");
        const v::ShaderStage::Type type = v::ShaderStage::TypeFromString(job.getValue<std::string>("stage"));
        const Poco::JSON::Object::Ptr sources = job.getObject("sources");
        const Poco::JSON::Array::Ptr profiles = job.getArray("profiles");
        if (type == v::ShaderStage::UNKNOWN || !sources || !profiles || !sources->has("GL3")) {
            errors << name << ": needs a stage type, its profiles and a GL3 text\n";
            return false;
        }

        std::vector<uint32_t> words;
        bool ok = true;
        for (size_t i = 0; i < profiles->size(); ++i) {
            const std::string profile = profiles->getElement<std::string>(static_cast<unsigned int>(i));
            std::string text;
            if (sources->has(profile)) {
                text = sources->getValue<std::string>(profile);
            } else {
                std::string log;
                if (words.empty() && !ToSPIRV(type, sources->getValue<std::string>("GL3"), words, log)) {
                    errors << name << ": GL3 -> SPIR-V: " << FirstError(log) << "\n";
                    return false;
                }
                if (!Translate(words, profile, type, text, log)) {
                    errors << name << " [" << profile << "]: " << log << "\n";
                    ok = false;
                    continue;
                }
            }
            texts.set(profile, text);
            if (!Compiles(profile, type))
                continue;
            for (const auto& [backEnd, compiled] : AsCompiled(profile, text)) {
                std::string log;
                if (!mCompiler.Validate(sc::SPIRVCross::StageFromShaderStageType(type), compiled, log)) {
                    errors << name << " [" << backEnd << "]: " << FirstError(log) << "\n";
                    ok = false;
                    break;
                }
            }
        }
        return ok;
    }

private:
    bool Translate(const std::vector<uint32_t>& words, const std::string& profile, v::ShaderStage::Type type,
                   std::string& text, std::string& error) const
    {
        if (profile == "GL2") {
            if (!mCompiler.TryCompile(words, "GL2", false, 0, text, error))
                return false;
            text = SharedGL2Text(text);
        } else if (profile == "ES3") {
            if (!mCompiler.TryCompile(words, "ES3", false, ES3Version(type), text, error))
                return false;
        } else {
            error = "no translation for this profile";
            return false;
        }
        return true;
    }

    // Sets up glslang's process state for the front end as well.
    sc::SPIRVCross mCompiler;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zt_stock_shaders <jobs.json> <texts.json>\n";
        return 2;
    }
    Poco::JSON::Array::Ptr jobs;
    try {
        std::ifstream in(argv[1]);
        Poco::JSON::Parser parser;
        jobs = parser.parse(in).extract<Poco::JSON::Object::Ptr>()->getArray("shaders");
    } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    if (!jobs) {
        std::cerr << argv[1] << ": no \"shaders\"\n";
        return 1;
    }

    Translator translator;
    Poco::JSON::Array results;
    std::ostringstream errors;
    bool ok = true;
    for (size_t i = 0; i < jobs->size(); ++i) {
        Poco::JSON::Object texts;
        const Poco::JSON::Object::Ptr job = jobs->getObject(static_cast<unsigned int>(i));
        if (!job) {
            errors << "shader " << i << ": not an object\n";
            ok = false;
            continue;
        }
        try {
            ok = translator.Run(*job, texts, errors) && ok;
        } catch (const Poco::Exception& e) {
            errors << "shader " << i << ": " << e.displayText() << "\n";
            ok = false;
        }
        results.add(texts);
    }
    if (!ok) {
        std::cerr << "Stock project shaders that do not compile:\n" << errors.str();
        return 1;
    }

    Poco::JSON::Object document;
    document.set("shaders", results);
    std::ofstream out(argv[2]);
    document.stringify(out);
    return out.good() ? 0 : 1;
}
