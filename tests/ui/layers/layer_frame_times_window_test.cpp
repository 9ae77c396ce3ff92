// Frame times written into and removed from layer names on the real window.

#include <gtest/gtest.h>

#include <QStatusBar>

#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/layers/layer_frame_times.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Changes frame times through set_selected_layers_frame_time on a real window, then compares the
// layer's name, the status bar text and the length of the undo stack. A Case pairs a starting name
// with a time in milliseconds, or nullopt to remove the time, and the outcome. The document has to
// be in the window before the call, because names are read back through window.document().
struct Case {
    const char* name;
    std::optional<std::uint32_t> ms;
    const char* expected;  // the name afterwards
    const char* message;   // the refusal, or empty
};

class FrameTimes : public ::testing::TestWithParam<Case> {};

TEST_P(FrameTimes, TheLastWordOfTheNameCarriesTheTime) {
    const Case c = GetParam();
    test::WindowHarness harness;
    Document document(8, 8, PixelFormat::rgba8());
    Layer layer = test::placed_layer(1, test::solid_rgba8(8, 8, 1, 2, 3));
    layer.set_name(c.name);
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    // Taken after the document is added, so the difference later comes from the rename alone.
    const std::size_t steps = window.session().history.undo_states.size();
    set_selected_layers_frame_time(window, c.ms, false);
    EXPECT_EQ(window.document().find_layer(1)->name(), c.expected);
    // A refusal must leave the undo stack as it was; an accepted change adds one step.
    if (*c.message != '\0') {
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(window.session().history.undo_states.size(), steps);
    } else {
        EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
    }
}

// 1500 ms is written as "1.5s": it replaces a last word that is a time ("0.5s") and is appended
// when there is none ("Walk"). A name that is nothing but a time can be rewritten, but removal is
// refused, as no name would be left.
INSTANTIATE_TEST_SUITE_P(
    Names, FrameTimes,
    ::testing::Values(Case{"Walk 0.5s", 1500, "Walk 1.5s", ""}, Case{"Walk", 1500, "Walk 1.5s", ""},
                      Case{"0.5s", 1500, "1.5s", ""},
                      Case{"Walk 1.5s", 1500, "Walk 1.5s", "Selected layers already end with that time"},
                      Case{"Run 0.04s", std::nullopt, "Run", ""},
                      Case{"0.5s", std::nullopt, "0.5s", "No frame times on the selected layers"}));

TEST(FrameTimesAllLayers, OnlyTopLevelLayersChange) {
    test::WindowHarness harness;
    Document document(8, 8, PixelFormat::rgba8());
    Layer group(1, "Group", LayerKind::group);
    Layer child = test::placed_layer(2, test::solid_rgba8(8, 8, 1, 2, 3));
    child.set_name("Child");
    group.add_child(std::move(child));
    document.add_layer(std::move(group));
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    set_selected_layers_frame_time(window, 2000, true);
    EXPECT_EQ(window.document().find_layer(1)->name(), "Group 2s");
    EXPECT_EQ(window.document().find_layer(2)->name(), "Child");
    set_selected_layers_frame_time(window, std::nullopt, true);
    EXPECT_EQ(window.document().find_layer(1)->name(), "Group");
    // The first removal took the group's time away, so this one has nothing to remove and reports
    // that.
    set_selected_layers_frame_time(window, std::nullopt, true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("No frame times on any layer"));
}

}  // namespace
}  // namespace velmor::ui
