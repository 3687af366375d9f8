// What the guard must take, on a machine whose processors other work keeps busy: the stock compute example, fast
// geometry and tessellation stages, and a fast vertex stage on the large model drawn a few times, each opened in
// the running program, draw without a refusal, a pass held back or a count refused. The program runs on two
// processors with a busy loop on each, as a person's login starts it, without the privilege to raise a thread's
// priority.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/src/project/StockProjectsSupport.h"
#include "tests/support/BusyLoops.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zt_program_test;

std::string Stage(const std::string& type, const std::string& text)
{
    return "<stage type='" + type + "'><properties><enabled>1</enabled></properties><shader><source profile='GL3'>"
           "<![CDATA[" + text + "]]></source></shader></stage>";
}

std::string Project(const std::string& properties, const std::string& stages)
{
    return "<ztxml v='20' a='GL3'><document><passes><pass><properties>" + properties + "</properties><stages>" +
           stages + "</stages></pass></passes></document></ztxml>";
}

const std::string kVertex = "#version 400\nin vec4 a_position;\n"
                            "void main() { gl_Position = vec4(a_position.xyz * 0.5, 1.0); }\n";
const std::string kFragment = "#version 400\nout vec4 f;\nvoid main() { f = vec4(0.0, 1.0, 0.0, 1.0); }\n";

const std::string kGeometry = Project(
    "", Stage("VERTEX", kVertex) +
            Stage("GEOMETRY", "#version 400\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
                              "void main() {\n"
                              "    for (int i = 0; i < 3; i++) { gl_Position = gl_in[i].gl_Position; EmitVertex(); }\n"
                              "    EndPrimitive();\n}\n") +
            Stage("FRAGMENT", kFragment));

const std::string kTessellation = Project(
    "", Stage("VERTEX", kVertex) +
            Stage("TESS_CONTROL", "#version 400\nlayout(vertices = 3) out;\nvoid main() {\n"
                                  "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                                  "    gl_TessLevelInner[0] = 8.0;\n"
                                  "    gl_TessLevelOuter[0] = gl_TessLevelOuter[1] = gl_TessLevelOuter[2] = 8.0;\n}\n") +
            Stage("TESS_EVAL", "#version 400\nlayout(triangles) in;\nvoid main() {\n"
                               "    gl_Position = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * "
                               "gl_in[1].gl_Position + gl_TessCoord.z * gl_in[2].gl_Position;\n}\n") +
            Stage("FRAGMENT", kFragment));

// The monkey's 42,000 vertices eight times over, spread so that each covers a part of the picture.
const std::string kLargeMesh = Project(
    "<primitiveIndex>4</primitiveIndex><instanceCount>8</instanceCount>",
    Stage("VERTEX", "#version 400\nin vec4 a_position;\nvoid main() {\n"
                    "    vec2 at = vec2(float(gl_InstanceID % 4) - 1.5, float(gl_InstanceID / 4) - 0.5) * 0.5;\n"
                    "    gl_Position = vec4(a_position.xy * 0.2 + at, a_position.z * 0.1, 1.0);\n}\n") +
        Stage("FRAGMENT", kFragment));

// What the program says when it refuses or holds back work, or refuses a count.
const std::vector<std::string> kRefusals = {"This shader takes too long to draw: ", "is held back (not drawn)",
                                            "are more than the"};

struct BusyStagesProgram : ProgramSessionTest {};

TEST_F(BusyStagesProgram, FastStagesOfEveryKindDrawBesideBusyLoops)
{
    const std::string folder = mHome.path() + "/projects";
    std::vector<std::string> projects;
    for (const std::string& key : StockProjectKeys()) {
        if (key.find("Compute") == std::string::npos)
            continue;
        const auto [data, size] = FindStockProject(key);
        WriteText(folder + "/" + key, std::string(reinterpret_cast<const char*>(data), size));
        projects.push_back(key);
    }
    ASSERT_EQ(projects.size(), 1u) << "the stock compute example";
    for (const auto& [name, text] : {std::pair{"geometry", kGeometry}, std::pair{"tessellation", kTessellation},
                                     std::pair{"large mesh", kLargeMesh}}) {
        WriteText(folder + "/" + name + ".ztproj", text);
        projects.push_back(std::string(name) + ".ztproj");
    }

    int processors = 0;
    const cpu_set_t pinned = zt::test::FirstTwoProcessors(processors);
    std::string cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &pinned))
            cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu);
    const zt::test::BusyLoops busy(pinned);
    std::vector<std::string> arguments = {"-c", cpus, kWithoutPriorityPrivilege};
    for (const std::string& argument :
         WithoutPriorityPrivilege(Arguments({"--general.renderer=GL3", "--general.debug=true",
                                             "--general.comments.show=false", "--general.ui.window.size.width=800",
                                             "--general.ui.window.size.height=500"})))
        arguments.push_back(argument);
    zt_test::ProgramProcess program("/usr/bin/taskset", mHome.path(), arguments, Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    const auto refused = [&] {
        for (const std::string& words : kRefusals)
            if (program.Output().find(words) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(mSession.WaitUntil("the default project draws", [&] {
        return refused() || program.Count("drawn with every pass built") > 0;
    }));
    for (const std::string& project : projects) {
        SCOPED_TRACE(project);
        const std::string name = project.substr(0, project.size() - std::string(".ztproj").size());
        ASSERT_TRUE(Forward(program, folder + "/" + project));
        ASSERT_TRUE(window.Retitle("Zentrope - " + name));
        ASSERT_TRUE(mSession.WaitUntil("the project draws", [&] {
            return refused() || program.Count("Project '" + name + "' drawn with every pass built") > 0;
        }));
        // A pass the frame timer holds back is so after its first frames.
        ASSERT_TRUE(window.Frames(10));
        EXPECT_FALSE(refused()) << program.Output();
        mSession.Screenshot("program-busy-stages-" + name);
    }
    EXPECT_TRUE(StopTime(program)) << program.Output();
}

} // namespace
