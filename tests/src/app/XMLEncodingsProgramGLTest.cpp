// XML in other encodings and settings files that no parser should meet, handed to the whole program: a
// project forwarded while it runs is refused in words while the frames go on, and refused settings files
// are set aside at start, said in the log and left as they are.
#include "ProgramTestSupport.h"
#include "tests/support/WideText.h"

#include "v/core/files/v_Util.h"

#include <iostream>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

std::string Repeat(const std::string& piece, size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

struct XMLEncodingsProgramTest : ProgramSessionTest {};

TEST_F(XMLEncodingsProgramTest, ProjectsInUTF16AreRefusedInWordsWhileFramesGoOn)
{
    const std::string home = mHome.path();
    const std::string refusal = "ZTLoader: Error parsing XML: 'it is UTF-16 (little-endian); only UTF-8 project files are read'";
    // The first forwarded file also pays for what the program does the first time it refuses one; the
    // second row's memory is what the file itself costs.
    const struct {
        const char* name;
        std::string file;
        std::string bytes;
        bool bounded;
    } rows[] = {
        // More tags than the scan's depth bound, which in UTF-16 sees no end of any.
        {"a valid project of 300 passes", home + "/passes.ztproj",
         zt::test::Utf16LE("<?xml version='1.0' encoding='UTF-16'?><ztxml v='20' a='GL3'><document><passes>" +
                           Repeat("<pass/>", 300) + "</passes></document></ztxml>"),
         false},
        // A few kilobytes, 4.2 MB inflated in texts each shorter than the scan's bound: expat would expand the
        // entity to 350 million characters.
        {"one 500-character entity referenced 700,000 times", home + "/entities.ztproj",
         v::Deflate(zt::test::Utf16LE("<?xml version='1.0' encoding='UTF-16'?><!DOCTYPE ztxml [<!ENTITY e '" +
                                      std::string(500, 'e') + "'>]><ztxml v='20' a='GL3'><document>" +
                                      Repeat("<name>" + Repeat("&e;", 100000) + "</name>", 7) +
                                      "</document></ztxml>")),
         true},
    };
    ScriptedDialogs dialogs(home + "/dialogs");
    // Freed memory that the sanitizer keeps back would count as the file's: it keeps little here.
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}),
                                    Environment({dialogs.PathEntry(), "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16"}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    ASSERT_TRUE(mSession.WaitUntil("the window has settled", [&] { return program.Places().steady >= 30; }));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteText(row.file, row.bytes);
        const uint64_t before = PeakResidentBytes(program.Pid());
        const size_t refusals = program.Count(refusal);
        ASSERT_TRUE(Forward(program, row.file));
        const auto forwarded = std::chrono::steady_clock::now();
        const Watched during =
            WatchUntil(program, [&] { return program.Count(refusal) > refusals; }, Deadline(std::chrono::seconds(20)));
        const auto refusedAfter =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - forwarded);
        EXPECT_EQ(program.Count(refusal), refusals + 1) << mSession.Evidence();
        const Watched after = Watch(program, 2s);
        // The peak counts: memory taken and given back while the file is read would be missed by a later look.
        const uint64_t grown = std::max(PeakResidentBytes(program.Pid()), before) - before;
        std::cout << row.name << " (" << row.bytes.size() << " bytes): refused " << refusedAfter.count()
                  << " ms after it was forwarded, longest frame gap " << during.longestGap.count() << " ms, "
                  << after.frames << " frames in the 2 s after, peak memory grew " << (grown >> 20) << " MiB to "
                  << (during.peakBytes >> 20) << " MiB" << std::endl;
        for (const Watched& watched : {during, after})
            EXPECT_LT(watched.longestGap, 2000ms) << mSession.Evidence();
        EXPECT_GT(after.frames, 0u);
        // The person is told as well.
        EXPECT_TRUE(mSession.WaitUntil("a message box says why", [&] {
            return dialogs.Calls().find("'" + row.file + "': it is UTF-16 (little-endian)") != std::string::npos;
        })) << dialogs.Calls();
        if (row.bounded) {
            EXPECT_LT(grown, 50ull << 20);
        }
    }
    EXPECT_TRUE(window.Retitle("Zentrope - Untitled"));
    mSession.Screenshot("xml-encodings-refused");
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << mSession.Evidence();
}

TEST_F(XMLEncodingsProgramTest, RefusedDeviceSettingsAreSetAsideAndKeptWhileTheProgramStarts)
{
    const std::string home = mHome.path();
    const std::string audioFile = home + "/.Zentrope/audio.cfg";
    const std::string midiFile = home + "/.Zentrope/midi.cfg";
    // 280 KB that JUCE's recursive reader would follow until the stack ends.
    const std::string audio = Repeat("<a>", 40000) + Repeat("</a>", 40000);
    const std::string midi = zt::test::Utf16LE("<?xml version='1.0' encoding='UTF-16'?><!DOCTYPE DEVICESETUP [<!ENTITY e '" +
                                     std::string(500, 'e') + "'>]><DEVICESETUP><input>" + Repeat("&e;", 1000) +
                                     "</input></DEVICESETUP>");
    WriteText(audioFile, audio);
    WriteText(midiFile, midi);
    // A MIDI parameter makes the MIDI ports, which read their settings then.
    const std::string project = home + "/midi.ztproj";
    WriteText(project, "<ztxml v='20' a='GL3'><document><params><param type='INPUT_MIDI_CHANNEL'><displayName>m"
                       "</displayName><variableName>m</variableName></param></params></document></ztxml>");

    // With audio: its settings are the subject. JACK finds no server and starts none.
    zt_test::ProgramProcess program(
        ZT_PROGRAM_PATH, home, {"--general.update=false", "--general.audio.enable=true", project},
        Environment({"JACK_DEFAULT_SERVER=zt-no-server-" + mInstance, "JACK_NO_START_SERVER=1"}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - midi");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    for (const std::string said :
         {"Setting aside 'audio.cfg': elements nested too deeply. The audio device starts with its defaults.",
          "MIDI: Setting aside 'midi.cfg': it is UTF-16 (little-endian); only UTF-8 settings files are read. Every "
          "MIDI port starts active."})
        EXPECT_TRUE(mSession.WaitUntil("the log says '" + said + "'",
                                       [&] { return program.Output().find(said) != std::string::npos; }));
    // The start goes on after the settings are read: frames come once it is over, however busy the machine.
    EXPECT_TRUE(window.Frames(3)) << mSession.Evidence();
    mSession.Screenshot("xml-settings-set-aside");

    // Nothing changed the set-up: closing the window saves the settings and leaves both files as they were.
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(program.Wait(), 0) << mSession.Evidence();
    EXPECT_TRUE(Settings(home).find("general") != std::string::npos);
    EXPECT_TRUE(ReadAll(audioFile) == audio) << "audio.cfg was overwritten";
    EXPECT_TRUE(ReadAll(midiFile) == midi) << "midi.cfg was overwritten";
}

} // namespace
