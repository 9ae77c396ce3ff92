// Control-clicks on a Layers panel thumbnail of the real window: the layer's
// opacity loads as the selection, Shift and Alt combine it with the one
// before in one history entry, and a text layer is refused.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>
#include <QTest>

#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_part_selection.h"

namespace velmor::ui {
namespace {

// A 16 x 16 document; layer 1 opaque in its left half, layer 2 a text layer.
Document document() {
    Document document(16, 16, PixelFormat::rgba8());
    // Only alpha bytes are written below, so the expected 0 on the right half depends on the rest
    // of the buffer starting out cleared.
    Layer half(1, "Half", PixelBuffer(16, 16, PixelFormat::rgba8()));
    half.set_bounds({0, 0, 16, 16});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Four bytes per pixel put alpha at offset 3, so the last write in a row is byte 31,
            // for x = 7. Colour stays untouched because these tests only look at coverage.
            half.pixels().row(y)[x * 4 + 3] = 255;
        }
    }
    document.add_layer(std::move(half));
    Layer text(2, "Words", LayerKind::text);
    document.add_layer(std::move(text));
    document.set_active_layer(1);
    return document;
}

// Shift contributes 1 and Alt 2, so both together give 3, which the next test sees reported as an
// intersection. Control alone gives 0. The later direct calls to load_layer_part_selection pass
// the same 0 and 3 as their last argument.
TEST(LayerPartSelectionWindow, ModifiersPickTheOperation) {
    EXPECT_EQ(thumbnail_click_selection_operation(Qt::ControlModifier), 0);
    EXPECT_EQ(thumbnail_click_selection_operation(Qt::ControlModifier | Qt::ShiftModifier), 1);
    EXPECT_EQ(thumbnail_click_selection_operation(Qt::ControlModifier | Qt::AltModifier), 2);
    EXPECT_EQ(thumbnail_click_selection_operation(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier), 3);
}

TEST(LayerPartSelectionWindow, ControlShiftAltOnTheThumbnailIntersects) {
    test::WindowHarness harness;
    harness.add_document(document());
    MainWindow& window = harness.window();
    CanvasWidget& canvas = *window.active_canvas();
    // The top half selected first.
    PixelBuffer top(16, 16, PixelFormat::gray8());
    // Rows 0 to 7 at full strength cross the layer's opaque columns 0 to 7, so an intersection
    // should leave just the top left 8 x 8 quadrant.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            top.row(y)[x] = 255;
        }
    }
    canvas.replace_selection_from_grayscale(top, QStringLiteral("Top"));
    // Counted after the "Top" selection is in place, so a history step made by that setup is not
    // mistaken for one made by the click.
    const std::size_t before = window.session().history.undo_states.size();

    LayerListWidget& list = *window.layer_list();
    QWidget* thumbnail = list.itemWidget(layer_row_item(&list, 1))
                             ->findChild<QWidget*>(QStringLiteral("layerContentThumbnail"));
    ASSERT_NE(thumbnail, nullptr);
    // A real mouse event on the thumbnail exercises the whole path from the held modifiers to the
    // combined selection, where the tests further down call the loading function directly.
    QTest::mouseClick(thumbnail, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier,
                      thumbnail->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Intersected with the selection"));
    EXPECT_EQ(window.session().history.undo_states.size(), before + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Load Layer Transparency"));
    const PixelBuffer selection = canvas.selection_as_grayscale();
    // The selection has one byte per pixel, so the index is x itself. Each probe sits in a
    // different quadrant, which tells an intersection from a replace (bottom left would be 255)
    // and from an add (top right would be 255 too).
    EXPECT_EQ(selection.row(2)[2], 255);    // top left: both
    EXPECT_EQ(selection.row(2)[12], 0);     // top right: the layer is clear there
    EXPECT_EQ(selection.row(12)[2], 0);     // bottom left: not selected before
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{1});

    // A text layer's content is refused.
    load_layer_part_selection(window, 2, LayerCtrlClickTarget::Content, 3);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Select a pixel layer first"));
    // Still one more than before the click: the refusal leaves no history entry behind.
    EXPECT_EQ(window.session().history.undo_states.size(), before + 1);
}

TEST(LayerPartSelectionWindow, AVectorMaskLoadsItsCoverageAndAMissingOneNothing) {
    test::WindowHarness harness;
    Document start = document();
    LayerVectorMask vector;
    PathSubpath square;
    for (const auto& [x, y] :
         {std::pair{4.0, 4.0}, std::pair{12.0, 4.0}, std::pair{12.0, 12.0}, std::pair{4.0, 12.0}}) {
        // All three coordinate pairs of an anchor repeat the corner, so the edges are straight and
        // the path is the square from 4 to 12 on both axes.
        square.anchors.push_back(PathAnchor{x, y, x, y, x, y});
    }
    vector.path.subpaths.push_back(square);
    start.find_layer(1)->set_vector_mask(vector);
    harness.add_document(std::move(start));
    MainWindow& window = harness.window();
    const std::size_t before = window.session().history.undo_states.size();
    load_layer_part_selection(window, 1, LayerCtrlClickTarget::VectorMask, 0);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Loaded the vector mask as a selection"));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Load vector mask selection"));
    EXPECT_EQ(window.session().history.undo_states.size(), before + 1);
    const PixelBuffer selection = window.active_canvas()->selection_as_grayscale();
    // Column 8 lies just past the layer's opaque half, so 255 here can only come from the path's
    // coverage and not from the layer's own alpha. The two probes below lie outside the square.
    EXPECT_EQ(selection.row(8)[8], 255);
    EXPECT_EQ(selection.row(1)[1], 0);
    EXPECT_EQ(selection.row(14)[14], 0);

    // No Smart Filter mask and no vector mask on the text layer: nothing happens.
    load_layer_part_selection(window, 1, LayerCtrlClickTarget::SmartFilterMask, 0);
    load_layer_part_selection(window, 2, LayerCtrlClickTarget::VectorMask, 0);
    EXPECT_EQ(window.session().history.undo_states.size(), before + 1);
}

}  // namespace
}  // namespace velmor::ui
