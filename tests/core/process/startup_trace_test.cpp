/*
 * Checks the recorder of startup timings: nested phases, single marks and background intervals go
 * into one shared table, which is then read back as events, as a text table or as JSON. The state
 * is global to the process, so every test begins with initialize, which clears what earlier tests
 * left. Where the start of the process is known, the event list also holds a phase for the time
 * before main, so the tests either allow for it or look events up by name. Real clock times vary,
 * so exact figures are expected only for background intervals with given times.
 */
#include "core/process/startup_trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace velmor::startup_trace {
namespace {

std::string table_after_header() {
    const std::string table = format_table();
    // Skips the title and the column headings; 6 is the length of "phase\n".
    return table.substr(table.find("phase\n") + 6);
}

TEST(StartupTrace, EmptyTraceHasHeadingsAndThePreMainPhase) {
    initialize(true);
    const std::vector<Event> list = events();
    // Whether the start of the process can be found depends on the system, so both outcomes are
    // accepted, each with its own title line.
    if (process_start_known()) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].name, "process.pre_main");
        EXPECT_EQ(list[0].start_ms, 0.0);
        EXPECT_EQ(list[0].end_ms, pre_main_ms());
        EXPECT_GT(pre_main_ms(), 0.0);
        const std::string table = format_table();
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(table.rfind("Velmor startup trace (ms since process creation)\n    start       ms  phase\n", 0),
                  0u);
        // The marks heading directly follows the only phase, which shows that the background
        // section is left out when it has no entries.
        EXPECT_NE(table.find("  process.pre_main\nmarks:\n"), std::string::npos);
        EXPECT_EQ(table.substr(table.size() - 7), "marks:\n");
    } else {
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(format_table(),
                  "Velmor startup trace (ms since main(); process start unknown)\n"
                  "    start       ms  phase\nmarks:\n");
    }
    EXPECT_GE(now_ms(), pre_main_ms());
}

TEST(StartupTrace, DisabledTraceRecordsNothing) {
    initialize(false);
    {
        Scope phase("phase");
        mark("mark");
        record_background("background", 1.0, 2.0);
    }
    EXPECT_EQ(recorded_event_count(), 0u);
    // A mark that was not recorded is reported as -1, which no real time can be.
    EXPECT_EQ(mark_time("mark"), -1.0);
}

TEST(StartupTrace, NumbersArePaddedToNineColumns) {
    initialize(true);
    // The length is 17.3456 - 5 = 12.3456, printed as 12.346. The second start, 123456.789, is ten
    // characters wide and overruns its nine columns instead of being cut.
    record_background("short", 5.0, 17.3456);
    record_background("long", 123456.789, 123457.789);
    const std::string table = format_table();
    EXPECT_NE(table.find("background (off the startup path):\n"
                         "    5.000   12.346  short\n"
                         "123456.789    1.000  long\n"),
              std::string::npos)
        << table;
}

TEST(StartupTrace, BackgroundIntervalsAreCheckedOnTheWayIn) {
    initialize(true);
    // An interval with a negative start is refused as a whole and does not even raise the count.
    record_background("negative", -1.0, 5.0);
    EXPECT_EQ(recorded_event_count(), 0u);
    // An end before the start is raised to the start, so the interval is kept with length zero at
    // 8.0.
    record_background("reversed", 8.0, 3.0);
    bool found = false;
    for (const Event& event : events()) {
        if (std::string(event.name) == "reversed") {
            found = true;
            EXPECT_EQ(event.kind, EventKind::background);
            EXPECT_EQ(event.start_ms, 8.0);
            EXPECT_EQ(event.end_ms, 8.0);
            EXPECT_EQ(event.depth, 0);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(format_table().find("background (off the startup path):\n"), format_table().find("background ("));
}

TEST(StartupTrace, NestedPhasesGetTheirRestLine) {
    initialize(true);
    {
        Scope outer("outer");
        { Scope child("child.a"); }
        { Scope child("child.b"); }
    }
    {
        Scope outer("lonely");
        Scope child("lonely.child");
        { Scope grandchild("lonely.grandchild"); }
        child.end();
        // Both this call and the destructor have to do nothing, or the phase would be recorded
        // again and the count below would exceed six.
        child.end();  // only the first end counts
    }
    const std::string table = table_after_header();
    // Each level of depth adds two blanks of indentation, and a rest line is indented like the
    // children whose time it leaves over.
    EXPECT_NE(table.find("  outer\n"), std::string::npos) << table;
    EXPECT_NE(table.find("    child.a\n"), std::string::npos) << table;
    EXPECT_NE(table.find("    child.b\n"), std::string::npos) << table;
    EXPECT_NE(table.find("    (rest of outer)\n"), std::string::npos) << table;
    EXPECT_NE(table.find("      lonely.grandchild\n"), std::string::npos) << table;
    EXPECT_NE(table.find("      (rest of lonely.child)\n"), std::string::npos) << table;
    // One rest line for "lonely" itself, whose only direct child is lonely.child.
    EXPECT_NE(table.find("    (rest of lonely)\n"), std::string::npos) << table;

    int phases = 0;
    for (const Event& event : events()) {
        if (event.kind == EventKind::phase && std::string(event.name) != "process.pre_main") {
            ++phases;
        }
    }
    EXPECT_EQ(phases, 6);
}

TEST(StartupTrace, OnlyDirectChildrenCountTowardsTheRest) {
    initialize(true);
    {
        Scope outer("outer");
        Scope middle("middle");
        {
            Scope inner("inner");
            // The pause gives "inner" a clear length. If it were wrongly subtracted from "outer"
            // as well, the printed rest would differ from the expected one.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Ending "middle" by hand leaves "outer" to close at the brace, so a little time can fall
        // between the two ends.
        middle.end();
    }
    // "outer" has a direct child, "middle" has a direct child; depth-2 "inner" is no child of "outer".
    const std::vector<Event> list = events();
    double outer_duration = 0.0;
    double middle_duration = 0.0;
    for (const Event& event : list) {
        if (std::string(event.name) == "outer") {
            outer_duration = event.end_ms - event.start_ms;
            EXPECT_EQ(event.depth, 0);
        } else if (std::string(event.name) == "middle") {
            middle_duration = event.end_ms - event.start_ms;
            EXPECT_EQ(event.depth, 1);
        } else if (std::string(event.name) == "inner") {
            EXPECT_EQ(event.depth, 2);
        }
    }
    char expected[64];
    // The rest is the phase minus its direct children: an outer phase of 2.500 with a middle of
    // 2.250 would leave 0.250. "inner" already lies within "middle", so subtracting it too would
    // count it twice.
    std::snprintf(expected, sizeof expected, "%9.3f    (rest of outer)", outer_duration - middle_duration);
    const std::string table = format_table();
    // A rest line has no start time of its own, so its first nine columns are blank.
    EXPECT_NE(table.find(std::string(9, ' ') + expected), std::string::npos) << table;
}

TEST(StartupTrace, EndRepairsTheDepthOfUnbalancedScopes) {
    initialize(true);
    // Created on the heap because local scopes would always end in reverse order, and this test
    // needs the outer one to end first.
    auto* leaked = new Scope("outer");
    auto* inner = new Scope("inner");
    leaked->end();  // ends before its inner scope
    {
        Scope next("next");
    }
    inner->end();
    delete inner;
    delete leaked;
    for (const Event& event : events()) {
        if (std::string(event.name) == "next") {
            // Ending the outer phase returns the depth to its own level, 0, although "inner" is
            // still open. Lowering it by one from 2 would have put "next" at depth 1.
            EXPECT_EQ(event.depth, 0);
        }
    }
}

TEST(StartupTrace, StoppingDropsAnOpenPhaseButRestoresTheDepth) {
    initialize(true);
    {
        Scope open("open");
        // The phase is still open here. Its destructor must not record anything once tracing has
        // stopped, but it still has to undo the depth it added.
        stop();
    }
    EXPECT_EQ(recorded_event_count(), 0u);
    // Calling initialize here would clear the state and hide a depth left over from the open
    // phase, so only the flag is changed.
    detail::g_enabled = true;  // back on without a reset
    { Scope after("after"); }
    ASSERT_EQ(recorded_event_count(), 1u);
    // Events come sorted by start, so the last one is "after" even when a phase before main is
    // listed too.
    EXPECT_EQ(events().back().depth, 0);
}

TEST(StartupTrace, TiesSortTheOuterEventFirst) {
    initialize(true);
    {
        Scope phase("phase");
        mark("inner.mark");
    }
    const double at = mark_time("inner.mark");
    ASSERT_GE(at, 0.0);
    // This interval starts at exactly the time of the mark and is recorded later, so only the rule
    // for ties can put it first: depth 0 goes before depth 1.
    record_background("same.start", at, at);
    const std::vector<Event> list = events();
    std::size_t mark_index = 0;
    std::size_t background_index = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (std::string(list[i].name) == "inner.mark") {
            mark_index = i;
            EXPECT_EQ(list[i].depth, 1);
        } else if (std::string(list[i].name) == "same.start") {
            background_index = i;
        }
    }
    EXPECT_LT(background_index, mark_index);
    // Marks print without indentation.
    EXPECT_NE(format_table().find("marks:\n"), std::string::npos);
    // A mark has no length, so nine blank columns and the two separating blanks stand before its
    // name, whatever its depth.
    EXPECT_NE(format_table().find("           inner.mark\n"), std::string::npos);
}

TEST(StartupTrace, TheTableHoldsAtMost256Events) {
    initialize(true);
    for (int i = 0; i < 300; ++i) {
        mark(i < 256 ? "kept" : "dropped");
    }
    // The count goes on past the capacity and tells how many events were attempted: 300 here, of
    // which the first 256 are kept and the last 44 are dropped.
    EXPECT_EQ(recorded_event_count(), 300u);
    std::size_t recorded = 0;
    for (const Event& event : events()) {
        EXPECT_STRNE(event.name, "dropped");
        recorded += event.kind == EventKind::mark ? 1 : 0;
    }
    // The phase before main is not among the marks counted here, and it takes none of the 256
    // places.
    EXPECT_EQ(recorded, kEventCapacity);
    EXPECT_EQ(mark_time("dropped"), -1.0);
}

TEST(StartupTrace, MarkTimeLooksOnlyAtMarks) {
    initialize(true);
    { Scope phase("only.a.phase"); }
    mark("startup.idle");
    // A phase of that name exists, yet the lookup passes it over, so a phase cannot be mistaken
    // for a mark.
    EXPECT_EQ(mark_time("only.a.phase"), -1.0);
    EXPECT_GT(mark_time("startup.idle"), 0.0);
}

TEST(StartupTrace, JsonReportLayout) {
    initialize(true);
    mark("quote\" back\\ tab\t");
    record_background("bg", 5.0, 17.3456);
    const std::string json = format_json({{"build", "a\nb"}, {"host", "x"}});
    const std::string head =
        "{\n"
        "  \"format\": \"velmor-startup-report\",\n"
        "  \"version\": 1,\n"
        "  \"build\": \"a\\u000ab\",\n"
        "  \"host\": \"x\",\n";
    EXPECT_EQ(json.rfind(head, 0), 0u) << json;
    EXPECT_NE(json.find(std::string("  \"process_start_known\": ") + (process_start_known() ? "true" : "false") +
                        ",\n"),
              std::string::npos);
    // Without a "startup.idle" mark the ready time is written as -1.000, the same answer that
    // mark_time gives for an absent mark.
    EXPECT_NE(json.find("  \"ready_ms\": -1.000,\n  \"events\": [\n    {"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\": \"quote\\\" back\\\\ tab\\u0009\", \"kind\": \"mark\", \"start_ms\": "),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"bg\", \"kind\": \"background\", \"start_ms\": 5.000, \"duration_ms\": 12.346, "
                        "\"depth\": 0}"),
              std::string::npos)
        << json;
    // The last event is followed by the closing bracket without a comma, as JSON requires; the
    // next check finds the comma between two events.
    EXPECT_EQ(json.substr(json.size() - 8), "}\n  ]\n}\n");
    EXPECT_EQ(json.find("},\n    {") != std::string::npos, true);
}

TEST(StartupTrace, JsonReportsTheReadyMarkAndAnEmptyList) {
    initialize(true);
    mark("startup.idle");
    const std::string ready = format_json({});
    char expected[64];
    // The ready time is the time of the "startup.idle" mark, rounded to three decimals like the
    // other times in the report.
    std::snprintf(expected, sizeof expected, "\"ready_ms\": %.3f,", mark_time("startup.idle"));
    EXPECT_NE(ready.find(expected), std::string::npos) << ready;

    if (!process_start_known()) {
        // Starting again removes the mark. The list can be empty only when the process start is
        // unknown, as otherwise the phase before main is in it.
        initialize(true);
        EXPECT_NE(format_json({}).find("\"pre_main_ms\": 0.000,\n  \"ready_ms\": -1.000,\n  \"events\": [\n  ]\n}\n"),
                  std::string::npos);
    }
}

TEST(StartupTrace, MarksMayComeFromOtherThreads) {
    initialize(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                mark("threaded");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads with 50 marks each make 200, which stays below the capacity. A lower count
    // would mean that two threads overwrote each other's update.
    EXPECT_EQ(recorded_event_count(), 200u);
}

}  // namespace
}  // namespace velmor::startup_trace
