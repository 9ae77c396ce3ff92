// The pointer history filter and the scope that turns off Qt's merging of
// pointer events while a stroke runs.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <optional>
#include <vector>

#include "ui/canvas/pointer_history.h"

namespace velmor::ui {
namespace {

using P = PointerHistoryPoint;

// Runs the history filter over a table, then checks that the input scope puts Qt's process-wide
// attributes back. The newest entry, first in each history, is missing from every expected result;
// those after it are kept until one is no newer than the anchor, and come back in reverse order.
// Without an anchor nothing is kept.
TEST(PointerHistory, KeepsTheEntriesSinceTheAnchorOldestFirst) {
    const struct {
        const char* name;
        std::vector<P> history;  // newest first
        std::optional<P> anchor;
        std::vector<P> kept;
    } cases[] = {
        {"no anchor", {{5, 5, 30}, {4, 4, 20}, {3, 3, 10}}, std::nullopt, {}},
        {"one entry only", {{5, 5, 30}}, P{0, 0, 0}, {}},
        {"stops at the anchor", {{5, 5, 30}, {4, 4, 20}, {3, 3, 10}, {2, 2, 5}}, P{3, 3, 10}, {{4, 4, 20}}},
        {"every entry newer than the anchor",
         {{5, 5, 30}, {4, 4, 20}, {3, 3, 10}},
         P{0, 0, 1},
         {{3, 3, 10}, {4, 4, 20}}},
        {"stops at entries older than the anchor", {{5, 5, 30}, {4, 4, 20}, {3, 3, 8}}, P{9, 9, 10}, {{4, 4, 20}}},
        {"drops consecutive repeats",
         {{5, 5, 40}, {4, 4, 30}, {4, 4, 20}, {3, 3, 10}},
         P{0, 0, 1},
         {{3, 3, 10}, {4, 4, 30}}},
        {"drops a first entry at the anchor's position", {{5, 5, 30}, {4, 4, 20}, {1, 1, 10}}, P{1, 1, 2}, {{4, 4, 20}}},
        {"the timestamp wraps",
         {{5, 5, -2147483630}, {4, 4, -2147483640}, {3, 3, 2147483647}},
         P{0, 0, 2147483600},
         {{3, 3, 2147483647}, {4, 4, -2147483640}}},
    };
    for (const auto& c : cases) {
        // In the wrap case 2147483647 is 47 after the anchor and -2147483640 is 56 after it, so
        // age has to be judged by the wrapped difference; a plain comparison would take the
        // negative times for older ones. Of two consecutive entries at one position the newer
        // survives, as {4, 4, 30} does.
        EXPECT_EQ(pointer_history_since(c.history, c.anchor), c.kept) << c.name;
    }
}

TEST(PointerHistory, UncompressedInputScopeRestoresWhatItSaved) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    // The attributes belong to the whole process, so their values are kept here and put back at
    // the end for the tests that follow.
    const bool high_frequency = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    const bool tablet = QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents);
    // Starting from false as well shows that the scope restores the saved value and does not
    // simply switch merging on.
    for (const bool start : {true, false}) {
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, start);
        QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, start);
        {
            UncompressedPointerInputScope outer;
            outer.set_engaged(true);
            EXPECT_TRUE(outer.engaged());
            EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
            EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
            // A second save would record the cleared state, and the release below would then leave
            // both attributes off when they started on.
            outer.set_engaged(true);  // engaging twice saves nothing new
            {
                UncompressedPointerInputScope inner;
                inner.set_engaged(true);
            }  // the second scope restores the cleared state it saw
            EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
            outer.set_engaged(false);
            EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents), start);
            EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents), start);
            // Engaged once more so that the destructor has something to restore.
            outer.set_engaged(true);
        }  // destroyed while engaged: restored too
        EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents), start);
        EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents), start);
    }
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, high_frequency);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, tablet);
}

}  // namespace
}  // namespace velmor::ui
