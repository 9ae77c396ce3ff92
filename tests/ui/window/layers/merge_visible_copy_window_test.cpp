// Layer > Merge Visible to New Layer (Copy) on the real window: pixel layers
// become one merged copy on top, vector layers go through the Merge Layers
// dialog, and the originals stay.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStatusBar>

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Builds small documents in memory, hands them to a real main window, triggers the
// "layer.merge_visible" command and reads back the layers, the undo history and the status bar.
// Flat-coloured pixel layers exercise the direct path, and square vector layers the path through
// the dialog. A document is moved into the harness, so results are read through window.document().
// Where undo counts are compared, the first is taken after the document is added and before the
// trigger, so that the difference belongs to the command alone. Dialog handlers are registered
// before the trigger, since they must be in place when the dialog opens.
Layer filled(std::uint64_t id, const char* name, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    PixelBuffer pixels(8, 6, PixelFormat::rgba8());
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
    return Layer(id, name, std::move(pixels));
}

// Builds an axis-aligned square from its top left corner: shape(2, "High", 20, 20, 10) has the
// corners (20, 20), (30, 20), (30, 30) and (20, 30). Each anchor repeats its point in all three
// coordinate pairs, so nothing bends the edges.
Layer shape(std::uint64_t id, const char* name, double left, double top, double side) {
    VectorShapeContent content;
    const double right = left + side;
    const double bottom = top + side;
    content.path.subpaths.push_back(PathSubpath{{PathAnchor{left, top, left, top, left, top},
                                                 PathAnchor{right, top, right, top, right, top},
                                                 PathAnchor{right, bottom, right, bottom, right, bottom},
                                                 PathAnchor{left, bottom, left, bottom, left, bottom}},
                                                true});
    // The pixel buffer stays empty: the vector content alone describes this layer.
    Layer layer(id, name, PixelBuffer());
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

std::size_t undo_steps(MainWindow& window) { return window.session().history.undo_states.size(); }
QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

TEST(MergeVisibleCopyWindow, VisiblePixelLayersBecomeOneCopyOnTopAndTheOriginalsStay) {
    test::WindowHarness harness;
    Document document(8, 6, PixelFormat::rgba8());
    document.add_layer(filled(1, "Red", 255, 0, 0, 255));
    document.add_layer(filled(2, "Blue", 0, 0, 255, 128));
    // This layer is opaque and on top, so if the merge took it in, the sampled pixel would be
    // plain green.
    Layer hidden = filled(3, "Hidden", 0, 255, 0, 255);
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    // The active layer is the bottom one, so a copy found at the back shows that its place does
    // not depend on which layer was active.
    document.set_active_layer(1);
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    const std::size_t before = undo_steps(window);

    harness.trigger(QStringLiteral("layer.merge_visible"));
    const Document& after = window.document();
    // Three originals and one copy; a wrong count stops the test before back() is taken for the
    // copy.
    ASSERT_EQ(after.layers().size(), 4u);
    const Layer& copy = after.layers().back();
    EXPECT_EQ(copy.name(), "Merged Visible (Copy)");
    EXPECT_EQ(after.active_layer_id(), std::optional<std::uint64_t>(copy.id()));
    EXPECT_EQ(copy.kind(), LayerKind::pixel);
    ASSERT_EQ(copy.pixels().width(), 8);
    // Blue at half over red; the hidden green adds nothing.
    const std::uint8_t* p = copy.pixels().pixel(3, 3);
    // With alpha 128, red keeps 255 * (1 - 128/255) = 127 and blue adds 255 * 128/255 = 128. The
    // tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(p[0], 127, 1);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 128, 1);
    // The opaque red layer underneath fills what the blue one leaves open, so the result is fully
    // opaque.
    EXPECT_EQ(p[3], 255);
    EXPECT_TRUE(after.find_layer(1)->visible());
    EXPECT_TRUE(after.find_layer(2)->visible());
    EXPECT_FALSE(after.find_layer(3)->visible());
    EXPECT_EQ(undo_steps(window), before + 1);
    EXPECT_EQ(status(window), "Created a merged copy of the visible layers");
    EXPECT_FALSE(window.preview_dialog_edit_locked());
    // Undo removes the copy, so the reference to it and the pointer into its pixels must not be
    // used from here on; the count is read afresh.
    window.undo();
    EXPECT_EQ(window.document().layers().size(), 3u);
}

TEST(MergeVisibleCopyWindow, SixteenBitLayersGiveASixteenBitCopy) {
    test::WindowHarness harness;
    Document document(8, 6, with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    // The elements of an initializer list are const, so the loop takes each layer by value; that
    // copy can then be converted and moved into the document.
    for (Layer layer : {filled(1, "Red", 255, 0, 0, 255), filled(2, "Blue", 0, 0, 255, 128)}) {
        layer.pixels() = convert_pixel_buffer_depth(layer.pixels(), BitDepth::u16, SampleKind::color);
        document.add_layer(std::move(layer));
    }
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    harness.trigger(QStringLiteral("layer.merge_visible"));
    ASSERT_EQ(window.document().layers().size(), 3u);
    const Layer& copy = window.document().layers().back();
    EXPECT_EQ(copy.pixels().format().depth, BitDepth::u16);
    // The sample is brought back to 8 bits, so the expected numbers are the same as for the 8-bit
    // merge.
    const std::array<std::uint8_t, 4> p = display_rgba8_at(copy.pixels(), 3, 3);
    EXPECT_NEAR(p[0], 127, 1);
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_EQ(p[3], 255);
}

TEST(MergeVisibleCopyWindow, WithNothingVisibleItSaysSoAndLeavesNoStep) {
    test::WindowHarness harness;
    Document document(8, 6, PixelFormat::rgba8());
    // The only layer is hidden: the command has a document to work on but nothing to merge.
    Layer hidden = filled(1, "Hidden", 0, 255, 0, 255);
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    const std::size_t before = undo_steps(window);
    harness.trigger(QStringLiteral("layer.merge_visible"));
    EXPECT_EQ(status(window), "No visible layers to copy");
    EXPECT_EQ(undo_steps(window), before);
    EXPECT_EQ(window.document().layers().size(), 1u);
}

// The squares cover (1, 1) to (11, 11) and (20, 20) to (30, 30), so they do not overlap. The
// dialog tests look the layers up by the ids 1 and 2.
Document two_shapes() {
    Document document(40, 40, PixelFormat::rgba8());
    document.add_layer(shape(1, "Low", 1, 1, 10));
    document.add_layer(shape(2, "High", 20, 20, 10));
    document.set_active_layer(2);
    return document;
}

TEST(MergeVisibleCopyWindow, VectorLayersAskTheDialogAndStayEditableInTheCopy) {
    test::WindowHarness harness;
    harness.add_document(two_shapes());
    MainWindow& window = harness.window();
    const std::size_t before = undo_steps(window);
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("mergeLayersDialog"), [](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Merge Visible to New Layer (Copy)"));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        EXPECT_EQ(ok->text(), QStringLiteral("Create Copy"));
        ok->click();
    });
    harness.trigger(QStringLiteral("layer.merge_visible"));
    // Exactly one answer means the dialog was neither skipped nor opened a second time.
    EXPECT_EQ(answers.answered().size(), 1u);
    const Document& after = window.document();
    ASSERT_EQ(after.layers().size(), 3u);
    const Layer& copy = after.layers().back();
    EXPECT_EQ(copy.name(), "Merged Visible (Copy)");
    EXPECT_NE(copy.vector_shape(), nullptr) << "the merged shapes stay editable";
    // Both originals are still in the document, so the copy needs an id of its own for
    // find_layer() to tell them apart.
    EXPECT_NE(copy.id(), 1u);
    EXPECT_NE(copy.id(), 2u);
    EXPECT_EQ(after.active_layer_id(), std::optional<std::uint64_t>(copy.id()));
    // This differs from the pixel-only merge above, which leaves its originals visible.
    EXPECT_FALSE(after.find_layer(1)->visible()) << "the originals are hidden, as the dialog asked";
    EXPECT_FALSE(after.find_layer(2)->visible());
    EXPECT_TRUE(copy.visible());
    EXPECT_EQ(undo_steps(window), before + 1);
    EXPECT_EQ(status(window), "Created a merged copy of the visible layers");
    EXPECT_FALSE(window.preview_dialog_edit_locked());
}

TEST(MergeVisibleCopyWindow, CancellingTheDialogChangesNothing) {
    test::WindowHarness harness;
    harness.add_document(two_shapes());
    MainWindow& window = harness.window();
    const std::size_t before = undo_steps(window);
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("mergeLayersDialog"), [](QWidget& dialog) {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    harness.trigger(QStringLiteral("layer.merge_visible"));
    EXPECT_EQ(answers.answered().size(), 1u);
    EXPECT_EQ(window.document().layers().size(), 2u);
    EXPECT_EQ(undo_steps(window), before);
    // The edit lock has to be released on the cancel path too, not just after a copy is made.
    EXPECT_FALSE(window.preview_dialog_edit_locked());
}

}  // namespace
}  // namespace velmor::ui
