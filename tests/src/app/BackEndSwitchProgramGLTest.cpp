// A person browses the examples in one running program, each handed over by a second start, and then opens
// a template made for another back end: the switch must leave the program running, and a quit after it ends
// it normally. One suite per back end, so that CTest runs them side by side. And a project with an unsaved
// edit replaced by one of another back end, whichever way the question about the edit is answered.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/src/project/StockProjectsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zt_program_test;

// The back end that each template names.
const std::vector<std::pair<std::string, std::string>> kTemplates = {
    {"TMPL - Shader Service.ztproj", "GL3"},
    {"TMPL - Shader Tutorial.ztproj", "GL2"},
};

std::string BackEndOf(const std::string& key)
{
    for (const auto& [file, backEnd] : kTemplates)
        if (file == key)
            return backEnd;
    return {};
}

// The project's name as the program gives it: the file's name without its extension.
std::string NameOf(const std::string& key)
{
    return key.substr(0, key.size() - std::string(".ztproj").size());
}

// The projects for which the program said that a pass's shader takes too long to draw; the message area of
// the pass's editor says the same words.
std::set<std::string> RefusedAsTooSlow(const std::string& output)
{
    std::set<std::string> names;
    std::istringstream lines(output);
    const std::string project = "Project '";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(project);
        if (at == std::string::npos || line.find("This shader takes too long to draw") == std::string::npos)
            continue;
        const size_t from = at + project.size();
        names.insert(line.substr(from, line.find("', pass ", from) - from));
    }
    return names;
}

// The end of the program's output, where a crash at exit shows.
std::string Tail(const std::string& output)
{
    constexpr size_t kTail = 6000;
    return output.size() > kTail ? output.substr(output.size() - kTail) : output;
}

struct BackEndSwitchProgram : ProgramSessionTest {
    // Every example written out as a project file, as a person who saved them would have them.
    std::string WriteExamples()
    {
        const std::string folder = mHome.path() + "/examples";
        Poco::File(folder).createDirectories();
        for (const std::string& key : StockProjectKeys()) {
            const auto [data, size] = FindStockProject(key);
            std::ofstream(folder + "/" + key, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
        }
        return folder;
    }

    // Debug logging says when an opened project has drawn a frame with every pass built. Freed memory reads
    // as zeros, as it did when the person's program crashed: a pointer left into it then faults at once
    // instead of writing into the sanitizer's quarantine, where the fault would go unseen. The software
    // rasterizer draws with a thread per processor, as in a person's program, not on the calling thread alone
    // as other tests have it, where every frame of an example takes several times as long.
    zt_test::ProgramProcess Start(const std::string& backEnd, const std::vector<std::string>& files = {})
    {
        std::vector<std::string> arguments = {"--general.renderer=" + backEnd, "--general.debug=true",
                                              "--general.comments.show=false", "--general.ui.window.size.width=640",
                                              "--general.ui.window.size.height=480"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return zt_test::ProgramProcess(
            ZT_PROGRAM_PATH, mHome.path(), Arguments(std::move(arguments)),
            Environment({"ASAN_OPTIONS=detect_leaks=0:max_free_fill_size=1048576:free_fill_byte=0",
                         "LP_NUM_THREADS=" + std::to_string(std::max(1u, std::thread::hardware_concurrency()))}));
    }

    // Sends the path as a second start does. The program binds its port before its window shows, and takes
    // one path a turn once its loop runs.
    void Open(const std::string& path)
    {
        EXPECT_TRUE(SendToInstance(InstanceSocket(mInstance), path, false));
    }

    // Opens the example and waits until it has drawn a frame with every pass built.
    testing::AssertionResult OpenAndDraw(const zt_test::ProgramProcess& program, const std::string& folder,
                                         const std::string& key)
    {
        Open(folder + "/" + key);
        const std::string drawn = "Project '" + NameOf(key) + "' drawn with every pass built";
        bool ended = false;
        testing::AssertionResult shown = mSession.WaitUntil("'" + NameOf(key) + "' draws", [&] {
            ended = program.Ended();
            return ended || program.Count(drawn) > 0;
        });
        if (shown && ended)
            return testing::AssertionFailure() << "the program ended while '" << key << "' opened"
                                               << mSession.Evidence();
        return shown;
    }

    // Opens every example made for any back end and those of this one, then a template of another.
    void SweepAndSwitch(const std::string& backEnd)
    {
        const std::string folder = WriteExamples();
        zt_test::ProgramProcess program = Start(backEnd);
        mSession.SetLog([&] { return program.Output(); });
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());

        std::string other;
        size_t opened = 0;
        for (const std::string& key : StockProjectKeys()) {
            const std::string named = BackEndOf(key);
            if (!named.empty() && named != backEnd) {
                if (other.empty())
                    other = key;
                continue;
            }
            ASSERT_TRUE(OpenAndDraw(program, folder, key)) << key;
            ++opened;
        }
        ASSERT_FALSE(other.empty());
        mSession.Screenshot("backend-switch-before-" + backEnd);

        const std::string to = BackEndOf(other);
        ASSERT_TRUE(OpenAndDraw(program, folder, other)) << other;
        EXPECT_EQ(program.Count("SetRenderer: '" + to + "'... DONE!"), 1u);
        ASSERT_TRUE(window.Retitle("Zentrope - " + NameOf(other)));
        ASSERT_TRUE(window.Frames(3));
        mSession.Screenshot("backend-switch-after-" + backEnd);

        // Every example draws within the bound on each back end: none may be refused as too slow.
        const std::set<std::string> refused = RefusedAsTooSlow(program.Output());
        std::cout << backEnd << ": " << opened << " examples opened, then '" << NameOf(other) << "' on " << to << "; "
                  << refused.size() << " said \"This shader takes too long to draw\"" << std::endl;
        for (const std::string& key : StockProjectKeys())
            if (refused.contains(NameOf(key)))
                std::cout << "  too long to draw: " << NameOf(key) << std::endl;
        std::string said;
        std::istringstream lines(program.Output());
        for (std::string line; std::getline(lines, line);)
            if (line.find("This shader takes too long to draw") != std::string::npos)
                said += line + "\n";
        EXPECT_TRUE(refused.empty()) << refused.size() << " examples refused as too slow to draw:\n" << said;

        ASSERT_TRUE(window.Close());
        EXPECT_EQ(program.Wait(), 0) << Tail(program.Output());
    }

    // A compute example, then another project, then quit: the program ends normally.
    void ComputeThenQuit(const std::string& backEnd)
    {
        const std::string folder = WriteExamples();
        zt_test::ProgramProcess program = Start(backEnd);
        mSession.SetLog([&] { return program.Output(); });
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(OpenAndDraw(program, folder, "ZT - Compute Mandelbrot.ztproj"));
        ASSERT_TRUE(OpenAndDraw(program, folder, "ZT - Audio Input.ztproj"));
        ASSERT_TRUE(window.Retitle("Zentrope - ZT - Audio Input"));
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(program.Wait(), 0) << Tail(program.Output());
    }
};

// A project of one pass painting the colour given ("r, g, b"), for the back end given, which opening it
// switches to.
std::string FlatProject(const std::string& backEnd, const std::string& colour)
{
    const std::string place = "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const std::string paint = "(" + colour + ", 1.0); }\n";
    return "<ztxml v='20' a='" + backEnd + "'><document><passes><pass><stages><stage type='VERTEX'><shader>"
           "<source profile='GL3'><![CDATA[#version 150\nin vec4 a_position;\n" + place + "]]></source>"
           "<source profile='ES3'><![CDATA[#version 300 es\nin vec4 a_position;\n" + place + "]]></source>"
           "<source profile='GL2'><![CDATA[attribute vec4 a_position;\n" + place + "]]></source>"
           "</shader></stage><stage type='FRAGMENT'><shader>"
           "<source profile='GL3'><![CDATA[#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4" + paint +
           "]]></source><source profile='ES3'><![CDATA[#version 300 es\nprecision mediump float;\nout vec4 fragColor;\n"
           "void main() { fragColor = vec4" + paint + "]]></source>"
           "<source profile='GL2'><![CDATA[#ifdef GL_ES\nprecision mediump float;\n#endif\n"
           "void main() { gl_FragColor = vec4" + paint + "]]></source>"
           "</shader></stage></stages></pass></passes></document></ztxml>";
}

// A GL3 project with an edit, replaced by an ES3 project through a second start, and the question about the
// edit answered "Save": the program died at the switch, which the save's written result started from within
// the frame being drawn.
struct SaveThenSwitchProgram : BackEndSwitchProgram {
    struct Row {
        std::string from;
        std::string to;
        // The alert's button: "ok" saves, "other" does not.
        std::string answer;
    };

    void SwitchAfterAnEdit(const Row& row)
    {
        const std::string trace = row.from + " to " + row.to + ", answered '" + row.answer + "'";
        SCOPED_TRACE(trace);
        const std::string from = mHome.path() + "/edited.ztproj";
        const std::string to = mHome.path() + "/other.ztproj";
        WriteText(from, FlatProject(row.from, "1.0, 0.0, 0.0"));
        WriteText(to, FlatProject(row.to, "0.0, 0.0, 1.0"));
        zt_test::ProgramProcess program = Start(row.from, {from});
        mSession.SetLog([&] { return program.Output(); });
        ProgramWindow window(mSession, program, "Zentrope - edited");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(mSession.WaitUntil("the project draws", [&] {
            return program.Count("Project 'edited' drawn with every pass built") > 0;
        }));
        ASSERT_TRUE(AddLine(mSession, program, window, "// edit"));

        ASSERT_TRUE(Forward(program, to));
        ASSERT_TRUE(mSession.WaitUntil("the program asks about the edit", [&] {
            return program.Count("waits for an answer about unsaved changes") > 0;
        }));
        ASSERT_TRUE(window.Click(row.answer));
        ASSERT_TRUE(mSession.WaitUntil("the other project draws", [&] {
            return program.Ended() || program.Count("Project 'other' drawn with every pass built") > 0;
        }));
        ASSERT_FALSE(program.Ended()) << Tail(program.Output());
        EXPECT_EQ(program.Count("SetRenderer: '" + row.to + "'... DONE!"), 1u);
        ASSERT_TRUE(window.Retitle("Zentrope - other"));
        ASSERT_TRUE(window.Frames(5)) << Tail(program.Output());
        if (row.answer == "ok")
            EXPECT_NE(Inflated(from).find("// edit"), std::string::npos);
        else
            EXPECT_EQ(ReadAll(from), FlatProject(row.from, "1.0, 0.0, 0.0"));

        ASSERT_TRUE(window.Close());
        EXPECT_EQ(program.Wait(), 0) << Tail(program.Output());
    }
};

// A few pairs by default; every pair, each way answered, with ZT_ALL_BACK_END_PAIRS set.
TEST_F(SaveThenSwitchProgram, AnEditedProjectReplacedByOneOfAnotherBackEndLeavesTheProgramRunning)
{
    std::vector<Row> rows = {{"GL3", "ES3", "ok"}, {"GL3", "ES3", "other"}, {"ES2", "GL3", "ok"}, {"ES3", "GL2", "ok"}};
    if (std::getenv("ZT_ALL_BACK_END_PAIRS")) {
        rows.clear();
        for (const char* from : {"GL2", "GL3", "ES2", "ES3"})
            for (const char* to : {"GL2", "GL3", "ES2", "ES3"})
                for (const char* answer : {"ok", "other"})
                    if (std::string(from) != to)
                        rows.push_back({from, to, answer});
    }
    for (const Row& row : rows) {
        SwitchAfterAnEdit(row);
        if (HasFatalFailure())
            return;
    }
}

// One suite, and so one CTest entry, per back end.
struct BackEndSwitchProgramGL3 : BackEndSwitchProgram {};
struct BackEndSwitchProgramES3 : BackEndSwitchProgram {};

TEST_F(BackEndSwitchProgramGL3, EveryExampleThenATemplateOfAnotherBackEnd)
{
    SweepAndSwitch("GL3");
}

// The exit takes the same path on every back end.
TEST_F(BackEndSwitchProgramGL3, AComputeExampleReplacedAndAQuit)
{
    ComputeThenQuit("GL3");
}

TEST_F(BackEndSwitchProgramES3, EveryExampleThenATemplateOfAnotherBackEnd)
{
    SweepAndSwitch("ES3");
}

} // namespace
