// Model files from others, named by projects handed to the running program as a second start hands them, and
// by the project the program reopens at start. The importer runs in a reader process of its own: a model that
// crashes it, one that holds it for ever and one that would flood its memory are each refused in words while
// the window goes on drawing, and a stop ends the program and its reader at once.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/v/gpu/ModelFileMakers.h"

#include "v/core/files/v_Util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

constexpr uint64_t kModelMemoryBound = 3ull << 29; // 1.5 GiB

struct ModelFilesProgram : ProgramSessionTest {};

// A project of one render pass, named as the project, that draws the model file, compressed as the program saves
// projects. It opens on the control panel's pass page, whose properties say why a model cannot be read.
std::string WriteModelProject(const std::string& home, const std::string& name, const std::string& modelBytes,
                              const std::string& modelName)
{
    const std::string model = home + "/" + modelName;
    WriteText(model, modelBytes);
    const std::string project = home + "/" + name + ".ztproj";
    WriteText(project, v::Deflate("<?xml version='1.0' encoding='UTF-8'?><ztxml v='20' a='GL3'><document><passes>"
                                  "<pass type='RENDER'><properties><label>" + name + "</label><primitiveIndex>5</primitiveIndex>"
                                  "<primitivePath><![CDATA[" + model + "]]></primitivePath></properties></pass>"
                                  "</passes><properties><selectedKontrolPanelIndex>1</selectedKontrolPanelIndex>"
                                  "</properties></document></ztxml>"));
    return project;
}

// The model readers a program runs: children of it started from the reader program.
std::vector<pid_t> Readers(pid_t program)
{
    std::vector<pid_t> readers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadAll(entry.path().string() + "/stat");
        const size_t end = stat.rfind(')');
        int parent = 0;
        if (end == std::string::npos || std::sscanf(stat.c_str() + end + 1, " %*c %d", &parent) != 1 || parent != program)
            continue;
        const std::string command = ReadAll(entry.path().string() + "/cmdline");
        if (command.find("zentrope-model-reader") != std::string::npos)
            readers.push_back(std::stoi(name));
    }
    return readers;
}

// Gone, or ended and waiting to be reaped.
bool HasEnded(pid_t pid)
{
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end == std::string::npos || stat.compare(end, 3, ") Z") == 0 || stat.compare(end, 3, ") X") == 0;
}

TEST_F(ModelFilesProgram, HostileModelsAreRefusedInWordsWhileFramesGoOnAndAStopEndsTheirReader)
{
    const std::string home = mHome.path();
    const struct {
        std::string project;
        std::string model;
        std::string reason;
    } rows[] = {
        {WriteModelProject(home, "crash", zt_models::CrashingPLY(), "crash.ply"), home + "/crash.ply",
         "the model reader crashed on it (SIGSEGV)"},
        {WriteModelProject(home, "huge", zt_models::HugeOFF(), "huge.off"), home + "/huge.off",
         "its content is not in a model format the program reads (obj, fbx, dae, gltf, glb, ply, x)"},
        {WriteModelProject(home, "endless", zt_models::DamagedEndHeaderPLY(), "endless.ply"), home + "/endless.ply",
         "reading it took longer than 10 s"},
    };
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    // The start-up's own work (first shaders and glyphs) is over before the first project comes.
    ASSERT_TRUE(mSession.WaitUntil("the window has settled", [&] { return program.Places().steady >= 30; }));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        ASSERT_TRUE(Forward(program, row.project));
        const std::string name = std::filesystem::path(row.project).stem().string();
        const std::string refusal = "'" + row.model + "' cannot be read: " + row.reason;
        // From the moment the path arrives until the model is refused.
        const Watched watched = WatchUntil(
            program, [&] { return program.Output().find(refusal) != std::string::npos; }, zt_test::Deadline(30s));
        std::cout << name << ": " << watched.frames << " frames, longest gap " << watched.longestGap.count()
                  << " ms, peak " << (watched.peakBytes >> 20) << " MiB" << std::endl;
        ASSERT_NE(program.Output().find(refusal), std::string::npos) << mSession.Evidence();
        ASSERT_TRUE(window.Retitle("Zentrope - " + name));
        // A quick refusal may come within a frame: the frames are counted after it below.
        EXPECT_LT(watched.longestGap, 2s) << mSession.Evidence();
        EXPECT_LT(watched.peakBytes, kModelMemoryBound);
        // In the same frame as the new pass's name, so that it is the new pass's properties that say it.
        EXPECT_TRUE(mSession.WaitUntil("the pass properties say that the model cannot be read", [&] {
            const zt_test::ViewPlaces places = program.Places();
            return places.Text(name) && places.Text("This model cannot be read");
        }));
        // The frames go on after the refusal.
        const Watched after = Watch(program, 1s);
        EXPECT_GT(after.frames, 0u);
        EXPECT_LT(after.longestGap, 2s);
        EXPECT_LT(after.peakBytes, kModelMemoryBound);
        mSession.Screenshot("models-" + name + "-refused");
    }

    // The endless model once more: its reader is at work when the stop comes.
    ASSERT_TRUE(Forward(program, rows[2].project));
    std::vector<pid_t> readers;
    ASSERT_TRUE(mSession.WaitUntil("a reader reads the endless model", [&] {
        readers = Readers(program.Pid());
        return !readers.empty();
    }));
    const auto stop = std::chrono::steady_clock::now();
    int status = -1;
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program, 20s, SIGTERM, &status);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    EXPECT_EQ(status, 0) << "the program died rather than ended";
    EXPECT_TRUE(mSession.WaitUntil("every reader has ended", [&] {
        return std::all_of(readers.begin(), readers.end(), HasEnded);
    }, 5s));
    const auto ended = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop);
    std::cout << "the program ended " << stopped->count() << " ms and its " << readers.size() << " reader(s) "
              << ended.count() << " ms after SIGTERM" << std::endl;
    EXPECT_LT(ended, 2s) << program.Output();
}

// The program reopens the last project at start: one whose model crashes the importer starts it every time.
TEST_F(ModelFilesProgram, AProjectWhoseModelCrashesTheImporterReopensAtEveryStart)
{
    const std::string home = mHome.path();
    const std::string project = WriteModelProject(home, "crash", zt_models::CrashingPLY(), "crash.ply");
    WriteText(home + "/.Zentrope/app.cfg", "general.autosaveload: true\ngeneral.autosaveload.path: " + project + "\n");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment());
        zt_test::ProgramWindow window(mSession, program, "Zentrope - crash");
        mSession.SetLog([&] { return program.Output(); });
        ASSERT_TRUE(window.WaitUntilShown());
        EXPECT_TRUE(mSession.WaitUntil("the model is refused", [&] {
            return program.Output().find("'" + home + "/crash.ply' cannot be read: the model reader crashed on it") !=
                   std::string::npos;
        }));
        EXPECT_TRUE(window.Frames(10));
        int status = -1;
        ASSERT_TRUE(StopTime(program, 20s, SIGTERM, &status));
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(HasLine(Settings(home), "general.autosaveload.path: " + project)) << Settings(home);
    }
}

} // namespace
