// The rolling log and the HTML view: entries, the cap, the time prefix, and text from outside that must
// not become markup.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

#include "tests/support/FixedTextMetrics.h"

#include "v/gui/editor/v_GUITextAreaHTML.h"
#include "v/gui/logs/v_GUILogView.h"

#include <Poco/DateTime.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

using v::GUILogView;
using v::GUITextAreaHTML;
using v::test::Records;
using Lines = std::vector<std::string>;

// One shared time will do for tests that leave the time prefix off, since the value then never
// reaches the text.
const Poco::Timestamp kNow;

// Both ends are inclusive, so Add(log, 1, 101) makes 101 entries. Numbers takes the same kind of
// range and gives the records expected from it.
void Add(GUILogView& log, int first, int last)
{
    for (int i = first; i <= last; ++i)
        log.AddLine(std::to_string(i), kNow);
}

Lines Numbers(int first, int last)
{
    Lines lines;
    for (int i = first; i <= last; ++i)
        lines.push_back(std::to_string(i));
    return lines;
}

TEST(LogView, EntriesRollAtTheCap)
{
    GUILogView log;
    log.SetWordWrap(false);
    log.AddLine("first", kNow);
    EXPECT_EQ(log.GetText(), "first\n") << "no blank line before the first entry";
    log.AddLine("second", kNow);
    EXPECT_EQ(Records(log), (Lines{"first", "second"}));

    log.Clear();
    EXPECT_EQ(log.GetLineCount(), 0u);
    // One entry more than the default cap of 100, so only "1" is dropped and 2 to 101 remain.
    Add(log, 1, 101);
    EXPECT_EQ(log.GetLineCount(), 100u);
    EXPECT_EQ(Records(log), Numbers(2, 101));

    log.Clear();
    Add(log, 1, 40);
    // Lowering the cap trims at once, without waiting for the next entry: of 40 entries the newest
    // 10 stay, 31 to 40. Raising it afterwards brings nothing back.
    log.SetMaxLines(10);
    EXPECT_EQ(Records(log), Numbers(31, 40));
    log.SetMaxLines(200);
    EXPECT_EQ(Records(log), Numbers(31, 40));
    EXPECT_EQ(log.GetLineCount(), 10u);
}

TEST(LogView, MaximumZeroOrOneKeepsOnlyTheNewest)
{
    for (uint64_t max : {0u, 1u}) {
        GUILogView log;
        log.SetMaxLines(max);
        Add(log, 1, 3);
        EXPECT_EQ(Records(log), (Lines{"3"})) << "max " << max;
        // With a maximum of 0 the count and the text differ: the count is 0 while the newest entry
        // is still shown.
        EXPECT_EQ(log.GetLineCount(), max);
    }
}

TEST(LogView, RemovingTheOldestTakesExactlyItsLine)
{
    GUILogView log;
    log.SetWordWrap(false);
    log.SetMaxLines(2);
    // An empty entry is nothing but its line break. Removing one character too many would leave
    // "ext" as the first record.
    log.AddLine("", kNow);
    log.AddLine("next", kNow);
    log.AddLine("last", kNow);
    EXPECT_EQ(Records(log), (Lines{"next", "last"})) << "an empty oldest entry takes no character with it";

    // Soft-wrapped pieces of one entry go together.
    v::test::FixedTextMetrics metrics;
    GUILogView wrapped;
    wrapped.SetTextMetrics(&metrics);
    wrapped.SetTextRect({0.0f, 0.0f, 80.0f, 60.0f});
    wrapped.SetMaxLines(2);
    wrapped.AddLine("a long entry that wraps into pieces", kNow);
    wrapped.AddLine("b", kNow);
    wrapped.UpdateTextLayout();
    // Guards the test itself: unless the long entry really takes several lines, the removal below
    // would prove nothing about wrapped pieces.
    ASSERT_GT(wrapped.mLines.size(), 2u);
    // The third entry exceeds the cap of 2, which counts entries here and not wrapped lines. All
    // pieces of the long one must go, and "b" must stay.
    wrapped.AddLine("c", kNow);
    EXPECT_EQ(wrapped.GetText(), "b\nc\n");
}

TEST(LogView, LineBreaksSplitEntriesSoTheCapCountsShownLines)
{
    GUILogView log;
    int notified = 0;
    struct Counter {
        bool On(void*, v::VoidEventArg&)
        {
            ++*mCount;
            return false;
        }
        int* mCount;
    } counter{&notified};
    log.mLineAddedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));
    log.SetWordWrap(false);
    log.SetMaxLines(4);
    // "\r\n" counts as one break, so this single call gives three lines and no empty one.
    log.AddLine("a\nb\r\nc", kNow);
    EXPECT_EQ(log.GetLineCount(), 3u);
    EXPECT_EQ(notified, 1) << "one notification per call";
    // A lone "\r" splits too. Three lines plus two is five, one above the cap of 4, so only "a"
    // goes although it came in the same call as "b" and "c".
    log.AddLine("d\re", kNow);
    EXPECT_EQ(Records(log), (Lines{"b", "c", "d", "e"}));
}

TEST(LogView, OutsideTextCannotBecomeMarkup)
{
    GUILogView log;
    log.AddLine("x\033c00FF00FF\033y\tz\x7F", kNow);
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is a plain "(" and cannot continue it. Only
    // the bad byte is replaced and the bracket survives.
    log.AddLine(std::string("bad \xC3\x28 byte"), kNow);
    EXPECT_EQ(Records(log), (Lines{"x\uFFFDc00FF00FF\uFFFDy\uFFFDz\uFFFD", "bad \uFFFD( byte"}));
    // Unlike AddLine, which splits at a line break, CleanValue replaces it, so a value stays on
    // one line.
    EXPECT_EQ(GUILogView::CleanValue("a\nb\033"), "a\uFFFDb\uFFFD") << "values may not add lines";
}

TEST(LogView, TimePrefixShowsTheEntrysOwnLocalTime)
{
    const char* saved = std::getenv("TZ");
    // Copied before setenv, which may invalidate the string that getenv returned.
    const std::string previous = saved ? saved : "";
    // POSIX zone strings count hours west of UTC as positive, so "-2" means two hours east.
    setenv("TZ", "ZTT-2", 1);
    tzset();
    GUILogView log;
    log.SetShowTime(true);
    // 07:05:03.007 UTC is 09:05:03.007 two hours east.
    const Poco::Timestamp time = Poco::DateTime(2024, 3, 1, 7, 5, 3, 7).timestamp();
    log.AddLine("text", time);
    log.AddLine("a\nb", time);
    EXPECT_EQ(Records(log), (Lines{"09:05:03.007 | text", "09:05:03.007 | a", "09:05:03.007 | b"}));
    // The zone belongs to the whole process, so it is put back for later tests. A variable that
    // was not set is removed, not left as an empty string.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(LogView, ReadOnlyForTheUserWritableByCode)
{
    GUILogView log;
    log.AddLine("entry", kNow);
    log.OnTextInput("typed");
    log.Undo();
    EXPECT_EQ(log.GetText(), "entry\n");
    EXPECT_EQ(v::test::UndoSteps(log), 0u) << "the log's own edits record no undo steps";
    log.SetSelection({{0, 0}, {2, 0}, v::GUITextRange::FORWARD});
    EXPECT_EQ(log.GetSelectedText(), "en");
    // Adding an entry also drops the user's selection.
    log.AddLine("next", kNow);
    EXPECT_FALSE(log.HasSelection());
}

struct HTMLCase {
    const char* source;
    bool preformatted;
    const char* shown;
};

TEST(HTMLView, ConvertsPagesToLines)
{
    // Every result starts with a line break, even for empty input. Tag names are case-sensitive:
    // "</p>" adds a break of its own, while "</P>" adds none, hence one break fewer in that row.
    // Without the preformatted flag a run of blank source lines shrinks to one break; with it the
    // breaks stay.
    const HTMLCase cases[] = {
        {"<html><body><h2>Version 1.2</h2><li>Fixed &lt;crash&gt;</li></body></html>", false,
         "\n\033s+8\033Version 1.2\033s\033\n - Fixed <crash>"},
        // Source breaks between elements stay as empty lines.
        {"<html><body>\n<h2>Version 1.2</h2>\n<li>Fixed</li>\n</body></html>", false,
         "\n\033s+8\033Version 1.2\033s\033\n\n - Fixed"},
        {"<p>one</p>\n<p>two</p>", false, "\none\n\ntwo"},
        {"<p>one</P>\n<p>two</p>", false, "\none\ntwo"},
        {"a\n\n  \nb\nc", false, "\na\nb\nc"},
        {"a\n\n<p>b</p><h4>h</h4>c", true, "\na\n\nb\n\033s+3\033h\033s\033c"},
        {"&amp; &nbsp; &#65; a<br>b <a href='x'>link</a> <b>bold</b> \xE2\x80\xA2 dot", false,
         "\n&amp; &nbsp; &#65; ab link bold - dot"},
        {"x<!-- one\ntwo -->y<script>bad()</script><style>p{}</style>", false, "\nxy"},
        {"", false, "\n"},
        {"<h5>five</h5><h6>six</h6>", true, "\n\033s+8\033five\033s\033\n\033s+2\033six\033s\033"},
        // ESC from outside is dropped, so only the headings carry size markup.
        {"a\033s+90\033b", false, "\nas+90b"},
    };
    for (const HTMLCase& c : cases)
        EXPECT_EQ(GUITextAreaHTML::Convert(c.source, c.preformatted), c.shown) << c.source;
}

TEST(HTMLView, SetTextConvertsInsertTextDoesNot)
{
    GUITextAreaHTML view;
    EXPECT_FALSE(view.mEditable);
    EXPECT_FALSE(view.GetFlag(v::GUIView::FLAG_FOCUSABLE));
    view.SetWordWrap(false);
    view.SetText("<html><body><h2>Version 1.2</h2><li>Fixed &lt;crash&gt;</li></body></html>");
    EXPECT_EQ(Records(view), (Lines{"", "\033s+8\033Version 1.2\033s\033", " - Fixed <crash>"}));
    view.SetText("");
    EXPECT_EQ(view.GetText(), "\n") << "only the leading line break";
    view.InsertText("<b>x</b>");
    EXPECT_EQ(view.GetText(), "<b>x</b>\n");
    // Only the conversion makes markup: inserted text cannot.
    view.InsertText("\033s+90\033");
    EXPECT_EQ(view.GetText(), "<b>x</b>\xEF\xBF\xBDs+90\xEF\xBF\xBD\n");
}

TEST(HTMLView, HostileTextIsCappedAndStaysCheap)
{
    // If each of the 50000 openers searched to the end for its missing close, that would take
    // about 2.5 billion steps, which the time limit below is meant to catch.
    std::string openers;
    for (int i = 0; i < 50000; ++i)
        openers += "<!";
    openers += "text";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GUITextAreaHTML::Convert(openers, false), "\n") << "an unclosed tag hides the rest";
    const std::string word(200000, 'w');
    EXPECT_EQ(GUITextAreaHTML::Convert(word, false), "\n" + word);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    const std::string huge(GUITextAreaHTML::kMaxSourceSize + 100, 'a');
    // The source is cut to the maximum size, and the one extra character is the leading line
    // break.
    EXPECT_EQ(GUITextAreaHTML::Convert(huge, false).size(), GUITextAreaHTML::kMaxSourceSize + 1);
}

} // namespace
