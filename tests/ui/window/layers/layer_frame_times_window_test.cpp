// Frame times written into and removed from layer names on the real window.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_frame_times.h"

namespace velmor::ui {
namespace {

// Sets and removes a frame time at the end of layer names through set_selected_layers_frame_time,
// and checks the names, the status bar text and the undo history. Each table row holds a starting
// name, a time in milliseconds (nullopt asks for removal), the resulting name and the refusal; an
// empty refusal means that one undo step must appear. The later tests cover the flag that widens
// the command to the whole document, and a hand-picked selection that has to survive renaming and
// reversing so that the next command acts on the same layers.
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
    // Counted after the document is in place, so the comparison below sees the steps of this one
    // command and none from the setup.
    const std::size_t steps = window.session().history.undo_states.size();
    set_selected_layers_frame_time(window, c.ms, false);
    EXPECT_EQ(window.document().find_layer(1)->name(), c.expected);
    if (*c.message != '\0') {
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(window.session().history.undo_states.size(), steps);
    } else {
        EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
    }
}

// 1500 ms is written as "1.5s". It takes the place of a last word that is already a time, as in
// "Walk 0.5s", and is otherwise appended, as for "Walk". A name that is nothing but a time can be
// replaced, but removing it is refused, since no name would be left.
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
    // With true as the last argument no selection is needed. The child keeps its name although its
    // group is renamed, and 2000 ms becomes "2s" without decimals.
    set_selected_layers_frame_time(window, 2000, true);
    EXPECT_EQ(window.document().find_layer(1)->name(), "Group 2s");
    EXPECT_EQ(window.document().find_layer(2)->name(), "Child");
    set_selected_layers_frame_time(window, std::nullopt, true);
    EXPECT_EQ(window.document().find_layer(1)->name(), "Group");
    // The call before has already taken the time away, so this one finds nothing to remove and
    // answers with the wording for all layers.
    set_selected_layers_frame_time(window, std::nullopt, true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("No frame times on any layer"));
}

// Layer names bottom first, separated by "|".
[[nodiscard]] std::string names_of(const Document& document) {
    std::string names;
    for (const Layer& layer : document.layers()) {
        names += (names.empty() ? "" : "|") + layer.name();
    }
    return names;
}

TEST(FrameTimesSelection, TheRenamedLayersStaySelectedForTheNextCommand) {
    test::WindowHarness harness;
    Document document(8, 8, PixelFormat::rgba8());
    for (const char* name : {"A", "B", "C", "D"}) {
        document.add_pixel_layer(name, PixelBuffer(8, 8, PixelFormat::rgba8()));
    }
    document.set_active_layer(document.layers().back().id());
    const std::vector<std::uint64_t> picked = {document.layers()[0].id(), document.layers()[2].id(),
                                               document.layers()[3].id()};
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    QListWidget* list = window.layer_list();
    ASSERT_NE(list, nullptr);
    // A, C and D picked by hand in the Layers panel.
    for (std::size_t i = 0; i < picked.size(); ++i) {
        QListWidgetItem* row = layer_row_item(list, picked[i]);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          list->visualItemRect(row).center());
    }
    // Sorted ids make the comparisons independent of the order in which the window reports the
    // selection, which matters once the layers have been reversed.
    const auto selected = [&window] {
        std::vector<std::uint64_t> ids = window.selected_layer_ids();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    std::vector<std::uint64_t> expected = picked;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(selected(), expected);

    set_selected_layers_frame_time(window, 500, false);
    EXPECT_EQ(names_of(window.document()), "A 0.5s|B|C 0.5s|D 0.5s");
    EXPECT_EQ(selected(), expected);

    // The reverse permutes the picked layers among their own places: indexes 0, 2 and 3 held A, C
    // and D and now hold D, C and A, while B stays at index 1.
    harness.trigger(QStringLiteral("layer.reverse"));
    EXPECT_EQ(names_of(window.document()), "D 0.5s|B|C 0.5s|A 0.5s")
        << window.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(selected(), expected);

    set_selected_layers_frame_time(window, std::nullopt, false);
    EXPECT_EQ(names_of(window.document()), "D|B|C|A");
    EXPECT_EQ(selected(), expected);

    // The whole selection still answers a second reverse.
    harness.trigger(QStringLiteral("layer.reverse"));
    EXPECT_EQ(names_of(window.document()), "A|B|C|D");
    EXPECT_EQ(selected(), expected);
}

}  // namespace
}  // namespace velmor::ui
