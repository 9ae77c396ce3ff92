// Edit > Copy, Cut, Paste and Paste in Place through the real window: what
// the internal payload keeps (full depth, place), what reaches the system
// clipboard, the pasted layers' names, places and pixels, and the undo steps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "support/layer_fixtures.h"
#include "support/linked_smart_objects.h"
#include "support/qt_print.h"
#include "support/solid_pixels.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_clipboard.h"

namespace velmor::ui {
namespace {

// Drives a real main window through its edit and layer commands and checks the outcome where a
// user or later code would see it: the status bar, the session's layers and history, the internal
// payload and the system clipboard. Apart from the signature test, a test starts its own harness,
// builds a Document, moves it into a session and from then on reads the layers back through that
// session. Order matters: layer selection and pixel selection are set before a command is
// triggered, and history counts are taken just before it. Pixel checks use coordinates local to
// the layer, while bounds and selections are in document coordinates, so expected values are often
// the difference of the two.
QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

PixelBuffer solid(int w, int h, PixelFormat format, std::array<float, 4> rgba) {
    return test::solid_pixels(w, h, format, rgba);
}

// Takes the layer by value and hands it back, so that a freshly placed layer can be named inside
// the call that adds it to a document.
Layer named(Layer layer, const char* name) {
    layer.set_name(name);
    return layer;
}

// Reads one pixel as four floats in the display domain, where the 8-bit layers of these tests give
// 0 to 255. The position is local to the layer: for a layer whose bounds start at (2, 2),
// at(layer, 0, 0) is document pixel (2, 2).
std::array<float, 4> at(const Layer& layer, int x, int y) {
    std::vector<float> row(4);
    load_rgba_row(layer.pixels(), y, x, 1, DeepDomain::display, row);
    return {row[0], row[1], row[2], row[3]};
}

// Layers are stored bottom to top, so the last one is the topmost. This sees top-level layers
// only; a layer pasted into an artboard group has to be looked up by its id instead.
const Layer& top(const DocumentSession& session) { return session.document.layers().back(); }

// The label of the state the document is in now, that is, of the step made last. The entries in
// undo_states hold the earlier states with their own labels.
QString last_undo_label(const DocumentSession& session) {
    return session.history.current_label;
}

TEST(LayerClipboard, SignatureHoldsSizeThenStraightRgbaRows) {
    QImage red(1, 1, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    // Read in groups, the bytes are width 1 and height 1 as four-byte little-endian numbers, then
    // one pixel as R, G, B, A. A little-endian machine keeps an ARGB32 pixel in memory as B, G, R,
    // A, so raw image bytes would not match here.
    EXPECT_EQ(clipboard_image_signature(red), QByteArray::fromHex("0100000001000000ff0000ff"));
    // A null image gives an empty signature rather than a header with zero width and height.
    EXPECT_TRUE(clipboard_image_signature(QImage()).isEmpty());
}

TEST(LayerClipboard, PixelCopyKeepsSixteenBitsAndPasteInPlacePutsThemBack) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(20, 20, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    PixelBuffer pixels(10, 10, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    for (int y = 0; y < 10; ++y) {
        // The row comes as raw bytes, while a pixel of this format is four 16-bit samples; hence
        // the cast and the step of x * 4 below.
        auto* row = reinterpret_cast<std::uint16_t*>(pixels.row(y).data());
        for (int x = 0; x < 10; ++x) {
            row[x * 4 + 0] = static_cast<std::uint16_t>(1000 + x * 7 + y);  // values no 8-bit copy keeps
            row[x * 4 + 1] = 30001;
            row[x * 4 + 2] = 65535;
            row[x * 4 + 3] = 65535;
        }
    }
    document.add_layer(named(test::placed_layer(1, pixels, 5, 5), "Layer 1"));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    window.active_canvas()->select_region(QRegion(7, 8, 4, 3));
    // Counted after the selection is made, so that the comparisons below measure the copy and the
    // paste alone.
    const std::size_t steps = session.history.undo_states.size();

    harness.trigger(QStringLiteral("edit.copy"));
    EXPECT_EQ(status(window), QStringLiteral("Copied 1 layer(s), 4 x 3 px"));
    // Copying leaves the document as it was, so it must not add an undo step.
    EXPECT_EQ(session.history.undo_states.size(), steps);
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(4, 3));

    harness.trigger(QStringLiteral("edit.paste_in_place"));
    EXPECT_EQ(status(window), QStringLiteral("Pasted as new layer"));
    ASSERT_EQ(session.document.layers().size(), 2U);
    const Layer& pasted = top(session);
    // Pixels copied through a selection come back under this fixed name, unlike whole layers,
    // which get a copy name derived from their own.
    EXPECT_EQ(pasted.name(), "Pasted Layer");
    EXPECT_EQ(pasted.bounds().x, 7);
    EXPECT_EQ(pasted.bounds().y, 8);
    EXPECT_EQ(pasted.pixels().width(), 4);
    EXPECT_EQ(pasted.pixels().format().depth, BitDepth::u16);
    const auto* first = reinterpret_cast<const std::uint16_t*>(pasted.pixels().row(0).data());
    // The selection starts at (7, 8) and the layer at (5, 5), so the first copied pixel is the
    // layer's (2, 3): 1000 + 14 + 3 = 1017. Rounded to 8 bits and back it would be 4 * 257 = 1028,
    // which shows that the paste did not go through an 8-bit image.
    EXPECT_EQ(first[0], 1000 + 2 * 7 + 3);
    EXPECT_EQ(first[1], 30001);
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    EXPECT_EQ(last_undo_label(session), QStringLiteral("Paste in Place"));
    // Pasting also drops the selection; a test that needs one for a later command has to make it
    // again.
    EXPECT_FALSE(window.active_canvas()->has_selection());
}

// A selection mask with partial coverage must reach the copied pixels as partial alpha, not as a
// hard yes or no per pixel.
TEST(LayerClipboard, ASoftSelectionScalesTheCopiedAlpha) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, solid(8, 8, PixelFormat::rgba8(), {0, 0, 255, 255})),
                                      "Layer 1"));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    QImage mask(2, 1, QImage::Format_Grayscale8);
    mask.scanLine(0)[0] = 255;
    mask.scanLine(0)[1] = 128;
    // The mask covers document pixels (2, 2) and (3, 2), the first fully selected and the second
    // about half. Its 2 x 1 size matches the rectangle it is applied to.
    window.active_canvas()->apply_selection_mask(QRect(2, 2, 2, 1), mask, SelectionMode::New,
                                                 QStringLiteral("Select"));
    harness.trigger(QStringLiteral("edit.copy"));
    harness.trigger(QStringLiteral("edit.paste_in_place"));
    const Layer& pasted = top(session);
    ASSERT_EQ(pasted.pixels().width(), 2);
    EXPECT_EQ(at(pasted, 0, 0)[3], 255.0F);
    // The source is opaque, so the alpha is 255 * 128 / 255 = 128; the tolerance of 1 leaves room
    // for rounding.
    EXPECT_NEAR(at(pasted, 1, 0)[3], 128.0F, 1.0F);
}

TEST(LayerClipboard, LayerCopyWithoutSelectionPastesNamedCopiesInTheirPlace) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(16, 16, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, test::noise_rgba8(4, 4, 3), 6, 2), "Layer 1"));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    harness.trigger(QStringLiteral("edit.copy"));
    EXPECT_EQ(status(window), QStringLiteral("Copied 1 layer(s)"));
    // The system clipboard gets an image of the layer's own 4 x 4 extent, not of the 16 x 16
    // canvas.
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(4, 4));
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(status(window), QStringLiteral("Pasted 1 layer(s)"));
    EXPECT_EQ(last_undo_label(session), QStringLiteral("Paste"));
    // The second paste uses the same payload again, so pasting must not use it up. The names count
    // on from the copy that is already in the document.
    harness.trigger(QStringLiteral("edit.paste"));
    ASSERT_EQ(session.document.layers().size(), 3U);
    EXPECT_EQ(session.document.layers()[1].name(), "Layer 1 copy");
    EXPECT_EQ(session.document.layers()[2].name(), "Layer 1 copy 2");
    // The original is part of the loop too, which shows that it was neither moved nor altered.
    // Plain Paste keeps the copied place here because whole layers were copied and the document
    // has no artboards.
    for (const Layer& layer : session.document.layers()) {
        EXPECT_EQ(layer.bounds().x, 6);
        EXPECT_EQ(layer.bounds().y, 2);
        EXPECT_EQ(layer.pixels().const_bytes(), session.document.layers()[0].pixels().const_bytes());
    }
    // One undo takes back one paste: three layers become two.
    window.undo();
    EXPECT_EQ(session.document.layers().size(), 2U);
}

TEST(LayerClipboard, CutClearsToTransparencyOrToTheBackgroundColourWhereTransparencyIsLocked) {
    // Each pass gets its own harness, so the payload, history and selection of the unlocked pass
    // cannot leak into the locked one.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        Document document(8, 8, PixelFormat::rgba8());
        Layer layer = named(test::placed_layer(1, solid(8, 8, PixelFormat::rgba8(), {255, 0, 0, 255})), "Layer 1");
        set_layer_locks_transparent_pixels(layer, locked);
        document.add_layer(std::move(layer));
        document.set_active_layer(1);
        DocumentSession& session = harness.add_document(std::move(document));
        // Blue differs from the red layer and from transparency, so the fill of the locked case
        // cannot be mistaken for untouched or cleared pixels.
        window.active_canvas()->set_secondary_color(QColor(0, 0, 255));
        window.active_canvas()->select_region(QRegion(2, 2, 3, 3));
        harness.trigger(QStringLiteral("edit.cut"));
        EXPECT_EQ(status(window), QStringLiteral("Cut 1 layer(s)"));
        EXPECT_EQ(last_undo_label(session), QStringLiteral("Cut"));
        const Layer& cut = session.document.layers().front();
        // The layer starts at the document origin, so local and document positions agree: (3, 3)
        // lies within the selected 2 to 4 range and (0, 0) outside it.
        const std::array<float, 4> inside = at(cut, 3, 3);
        const std::array<float, 4> outside = at(cut, 0, 0);
        EXPECT_EQ(outside, (std::array<float, 4>{255, 0, 0, 255}));
        if (locked) {
            EXPECT_EQ(inside, (std::array<float, 4>{0, 0, 255, 255}));
        } else {
            // Only the alpha is checked, since the colour of a fully transparent pixel does not
            // show.
            EXPECT_EQ(inside[3], 0.0F);
        }
        // The copy still holds the red pixels.
        harness.trigger(QStringLiteral("edit.paste_in_place"));
        // Local (0, 0) of the pasted layer is document (2, 2), a pixel the cut has just cleared or
        // filled. Red here means that the copy was taken before the source was changed.
        EXPECT_EQ(at(top(session), 0, 0), (std::array<float, 4>{255, 0, 0, 255}));
        EXPECT_EQ(top(session).bounds().x, 2);
    }
}

// Without a selection there is no area to clear, so the command acts as a copy. The status says
// Copied, no undo step appears and the source bytes stay equal.
TEST(LayerClipboard, CutWithoutSelectionCopiesTheLayerAndClearsNothing) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, test::noise_rgba8(8, 8, 5)), "Layer 1"));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    const auto before = session.document.layers().front().pixels().const_bytes();
    const std::size_t steps = session.history.undo_states.size();
    harness.trigger(QStringLiteral("edit.cut"));
    EXPECT_EQ(status(window), QStringLiteral("Copied 1 layer(s)"));
    EXPECT_EQ(session.history.undo_states.size(), steps);
    EXPECT_EQ(session.document.layers().front().pixels().const_bytes(), before);
}

TEST(LayerClipboard, RefusalsNameWhatIsMissing) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The blank document has no layers, so both commands stop at the first check, before
    // visibility or locks matter.
    harness.add_blank_document(8, 8);
    harness.trigger(QStringLiteral("edit.copy"));
    EXPECT_EQ(status(window), QStringLiteral("Select a layer to copy"));
    harness.trigger(QStringLiteral("edit.cut"));
    EXPECT_EQ(status(window), QStringLiteral("Select a layer to cut"));

    Document document(8, 8, PixelFormat::rgba8());
    Layer hidden = named(test::placed_layer(1, test::noise_rgba8(8, 8, 1)), "Hidden");
    // The layer is active and has pixels under the selection, so its being hidden is the one
    // reason left to refuse.
    hidden.set_visible(false);
    document.add_layer(std::move(hidden));
    document.set_active_layer(1);
    harness.add_document(std::move(document));
    window.active_canvas()->select_region(QRegion(1, 1, 2, 2));
    harness.trigger(QStringLiteral("edit.copy"));
    EXPECT_EQ(status(window), QStringLiteral("Selected layers are hidden or not editable; nothing copied"));
    // A refused copy leaves no payload behind that a later paste could pick up.
    EXPECT_EQ(clipboard_payload(window), nullptr);
    harness.trigger(QStringLiteral("edit.cut"));
    EXPECT_EQ(status(window), QStringLiteral("Selected layers are hidden or not editable; nothing cut"));

    // Text that is not SVG gives Paste nothing to work with: the payload is null, as checked
    // above, and the clipboard holds no image.
    QApplication::clipboard()->setText(QStringLiteral("plain words"));
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(status(window), QStringLiteral("Clipboard does not contain an image"));
}

TEST(LayerClipboard, AnotherProgramsContentDropsThePayloadAndALargeImageIsCentred) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(10, 10, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, test::noise_rgba8(4, 4, 2), 1, 1), "Layer 1"));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    harness.trigger(QStringLiteral("edit.copy"));
    ASSERT_NE(clipboard_payload(window), nullptr);
    // The editor's own image announced again keeps the payload.
    clear_internal_clipboard_on_external_change(window);
    EXPECT_NE(clipboard_payload(window), nullptr);

    QImage big(14, 12, QImage::Format_ARGB32);
    big.fill(QColor(0, 200, 0));
    QApplication::clipboard()->setImage(big);
    // The test does not call the clearing function this time: the window reacts to the clipboard
    // change by itself. With the payload gone, the next paste has to take the green image instead
    // of the copied layer.
    EXPECT_EQ(clipboard_payload(window), nullptr);
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(status(window), QStringLiteral("Pasted as new layer"));
    const Layer& pasted = top(session);
    EXPECT_EQ(pasted.name(), "Pasted Layer");
    // Centring an image larger than the canvas gives a negative origin: (10 - 14) / 2 = -2 across
    // and (10 - 12) / 2 = -1 down.
    EXPECT_EQ(pasted.bounds().x, -2);
    EXPECT_EQ(pasted.bounds().y, -1);
    // This pixel lies at document (-2, -1), so the parts that hang over the canvas edge are kept
    // and not cropped.
    EXPECT_EQ(at(pasted, 0, 0), (std::array<float, 4>{0, 200, 0, 255}));
}

TEST(LayerClipboard, AnotherProgramsImageTooLargeIsRefusedWithoutAStep) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(10, 10, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, test::noise_rgba8(4, 4, 2), 1, 1), "Layer 1"));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    // The refusal must come before anything is changed, so both the layer count and this step
    // count have to stay the same after each command.
    const std::size_t steps = session.history.undo_states.size();
    for (const char* command : {"edit.paste", "edit.paste_in_place"}) {
        SCOPED_TRACE(command);
        // One pixel over the limit of 30000 on one side. With a height of 1 the image stays small
        // in memory, so it is the side length and not the total size that is refused.
        QImage wide(30001, 1, QImage::Format_ARGB32);
        wide.fill(Qt::black);
        QApplication::clipboard()->setImage(wide);
        harness.trigger(QString::fromLatin1(command));
        EXPECT_EQ(status(window),
                  QStringLiteral("The clipboard image is too large for a new document (at most 30000 pixels a side)."));
        EXPECT_EQ(session.document.layers().size(), 1U);
        EXPECT_EQ(session.history.undo_states.size(), steps);
    }
}

// Each command that adds layers commits a running Free Transform first: the
// moved layer keeps its move as its own step, and the command's step follows.
TEST(LayerClipboard, CommandsThatAddLayersCommitARunningFreeTransformFirst) {
    // A command id and the undo label expected from it. The command runs while a transform is
    // still open.
    struct Case {
        const char* command;
        const char* label;
    };
    // No pixel selection is made in this test, so Layer via Copy falls back to duplicating and
    // carries the same label as the duplicate command. Layer via Cut keeps its own label.
    const Case cases[] = {{"edit.paste", "Paste"},
                          {"edit.paste_in_place", "Paste in Place"},
                          {"layer.via_copy", "Duplicate layer"},
                          {"layer.via_cut", "Layer via cut"},
                          {"layer.duplicate", "Duplicate layer"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        test::WindowHarness harness;
        // Large enough that the move snaps to no edge or centre.
        Document document(300, 200, PixelFormat::rgba8());
        document.add_layer(named(test::placed_layer(1, test::noise_rgba8(4, 4, 2), 40, 40), "Layer 1"));
        document.set_active_layer(1);
        DocumentSession& session = harness.add_document(std::move(document));
        // Copied before the transform starts, so that the two paste commands find a payload. The
        // other three commands work from the selected layer.
        harness.trigger(QStringLiteral("edit.copy"));
        CanvasWidget& canvas = *session.canvas;
        canvas.request_layer_selection({1}, 1);
        ASSERT_TRUE(canvas.begin_free_transform());
        ASSERT_TRUE(canvas.prepare_free_transform_source());
        // The drag starts inside the layer, which covers 40 to 43 on both axes, so it moves the
        // layer and does not scale or rotate it.
        ASSERT_TRUE(canvas.begin_free_transform_handle_drag(CanvasWidget::TransformHandle::Inside, QPointF(42, 42)));
        canvas.update_free_transform_preview(QPointF(47, 42), Qt::NoModifier);
        // Ends the drag but not the transform. The transform is still waiting to be committed when
        // the command below is triggered.
        canvas.finish_free_transform_handle_drag(QPointF(47, 42), Qt::NoModifier);
        harness.trigger(QString::fromLatin1(c.command));
        EXPECT_FALSE(canvas.free_transform_active());
        const Layer* moved = session.document.find_layer(1);
        ASSERT_NE(moved, nullptr);
        // The pointer went from x = 42 to x = 47, so the layer moves by 5, from 40 to 45. Had the
        // command cancelled the transform, this would still be 40.
        EXPECT_EQ(moved->bounds().x, 45);
        EXPECT_EQ(session.history.current_label, QString::fromLatin1(c.label));
        ASSERT_FALSE(session.history.undo_states.empty());
        // The newest entry on the undo stack is the state just before the command. Its label shows
        // that the move was committed as a step of its own, so undoing the command keeps the move.
        EXPECT_EQ(session.history.undo_states.back().label, QStringLiteral("Free Transform"));
        EXPECT_EQ(session.document.layers().size(), 2U);
    }
}

// Copy as SVG puts something else on the clipboard, so the payload of the earlier copy must go;
// otherwise the next paste could bring back that older copy.
TEST(LayerClipboard, CopyAsSvgDropsThePayload) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(10, 10, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, test::noise_rgba8(4, 4, 2), 1, 1), "Layer 1"));
    document.set_active_layer(1);
    harness.add_document(std::move(document));
    harness.trigger(QStringLiteral("edit.copy"));
    ASSERT_NE(clipboard_payload(window), nullptr);
    harness.trigger(QStringLiteral("edit.copy_svg"));
    EXPECT_EQ(clipboard_payload(window), nullptr);
}

TEST(LayerViaCopy, OneLayerGivesTheNextCopyNameAboveItAndTwoGiveLayerViaCopy) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(10, 10, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, solid(10, 10, PixelFormat::rgba8(), {255, 0, 0, 255})), "Layer 1"));
    document.add_layer(
        named(test::placed_layer(2, solid(4, 4, PixelFormat::rgba8(), {0, 0, 255, 255}), 6, 6), "Layer 1 copy"));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    // Layer 2 is already called "Layer 1 copy". The new name must count on to "Layer 1 copy 2"
    // instead of adding a second "copy".
    window.select_layers_in_layer_list({2}, 2, false);
    window.active_canvas()->select_region(QRegion(7, 7, 10, 10));  // partly outside the canvas
    harness.trigger(QStringLiteral("layer.via_copy"));
    EXPECT_EQ(status(window), QStringLiteral("Copied selection to a new layer"));
    EXPECT_EQ(last_undo_label(session), QStringLiteral("Layer via copy"));
    ASSERT_EQ(session.document.layers().size(), 3U);
    const Layer& copy = session.document.layers()[2];
    EXPECT_EQ(copy.name(), "Layer 1 copy 2");
    EXPECT_EQ(copy.bounds().x, 7);
    // The selection runs from 7 to 16, but the canvas and the layer both end at 9, so columns 7, 8
    // and 9 remain.
    EXPECT_EQ(copy.pixels().width(), 3);
    EXPECT_EQ(at(copy, 0, 0), (std::array<float, 4>{0, 0, 255, 255}));

    // The layer made above is left out of the list, so the result is mixed from layers 1 and 2
    // alone.
    window.select_layers_in_layer_list({1, 2}, 2, false);
    window.active_canvas()->select_region(QRegion(5, 5, 3, 3));
    harness.trigger(QStringLiteral("layer.via_copy"));
    ASSERT_EQ(session.document.layers().size(), 4U);
    // Layer 2 sits at index 1, so the new layer goes to index 2 and pushes the earlier copy up to
    // index 3.
    const Layer& both = session.document.layers()[2];  // above the upper contributor
    EXPECT_EQ(both.name(), "Layer Via Copy");
    // Local (0, 0) is document (5, 5), where layer 2 has not begun yet and the red layer shows.
    // Local (2, 2) is document (7, 7), where the blue layer covers it.
    EXPECT_EQ(at(both, 0, 0), (std::array<float, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(both, 2, 2), (std::array<float, 4>{0, 0, 255, 255}));

    // Layer 2 starts at (6, 6), so this selection misses it. Layer 1 does have pixels here, but it
    // is not selected and must not be used in its place.
    window.active_canvas()->select_region(QRegion(0, 0, 2, 2));
    window.select_layers_in_layer_list({2}, 2, false);
    harness.trigger(QStringLiteral("layer.via_copy"));  // layer 2 has nothing there
    EXPECT_EQ(status(window), QStringLiteral("Nothing visible to copy to a new layer"));
    EXPECT_EQ(session.document.layers().size(), 4U);
}

TEST(LayerViaCopy, WithoutSelectionItDuplicatesAndViaCutClearsTheSource) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, solid(8, 8, PixelFormat::rgba8(), {255, 0, 0, 255})), "Layer 1"));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    harness.trigger(QStringLiteral("layer.via_copy"));
    ASSERT_EQ(session.document.layers().size(), 2U);
    EXPECT_EQ(session.document.layers()[1].name(), "Layer 1 copy");
    // Back to one layer, so that the count and the index checks after the cut refer to the cut
    // alone.
    window.undo();

    window.select_layers_in_layer_list({1}, 1, false);
    window.active_canvas()->select_region(QRegion(2, 2, 2, 2));
    harness.trigger(QStringLiteral("layer.via_cut"));
    EXPECT_EQ(status(window), QStringLiteral("Cut selection to a new layer"));
    EXPECT_EQ(last_undo_label(session), QStringLiteral("Layer via cut"));
    ASSERT_EQ(session.document.layers().size(), 2U);
    EXPECT_EQ(session.document.layers()[1].name(), "Layer Via Cut");
    EXPECT_EQ(at(session.document.layers()[1], 0, 0), (std::array<float, 4>{255, 0, 0, 255}));
    // Document (2, 2) is the first selected pixel and is now transparent; (1, 1), just outside the
    // selection, keeps its full alpha.
    EXPECT_EQ(at(session.document.layers()[0], 2, 2)[3], 0.0F);
    EXPECT_EQ(at(session.document.layers()[0], 1, 1)[3], 255.0F);
}

TEST(LayerViaCopy, RefusalsNameWhatIsMissing) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(8, 8);
    harness.trigger(QStringLiteral("layer.via_copy"));
    EXPECT_EQ(status(window), QStringLiteral("Layer via Copy: select a layer first"));
    harness.trigger(QStringLiteral("layer.via_cut"));
    EXPECT_EQ(status(window), QStringLiteral("Layer via Cut: select a layer first"));

    Document document(8, 8, PixelFormat::rgba8());
    Layer layer = named(test::placed_layer(1, solid(8, 8, PixelFormat::rgba8(), {255, 0, 0, 255})), "Layer 1");
    // Cutting has to clear pixels in the source, which this lock forbids. The command must refuse
    // as a whole and not leave a new layer beside an uncleared source.
    set_layer_locks_image_pixels(layer, true);
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    window.active_canvas()->select_region(QRegion(2, 2, 2, 2));
    harness.trigger(QStringLiteral("layer.via_cut"));
    EXPECT_EQ(status(window), QStringLiteral("Layer pixels are locked."));
    EXPECT_EQ(session.document.layers().size(), 1U);
}

TEST(LayerClipboard, SvgTextFromAnotherProgramPastesAsShapeLayers) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(20, 20);
    // The text starts with two spaces on purpose: leading white space must not keep the markup
    // from being recognised.
    const QString svg = QStringLiteral(
        "  <svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
        "<rect id=\"Box\" x=\"2\" y=\"3\" width=\"6\" height=\"5\" fill=\"#ff0000\"/></svg>");
    QApplication::clipboard()->setText(svg.toUpper());  // "<SVG" is not SVG
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(status(window), QStringLiteral("Clipboard does not contain an image"));
    EXPECT_TRUE(session.document.layers().empty());

    QApplication::clipboard()->setText(svg);
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(status(window), QStringLiteral("Pasted 1 SVG shape layer(s)"));
    EXPECT_EQ(last_undo_label(session), QStringLiteral("Paste shape"));
    ASSERT_EQ(session.document.layers().size(), 1U);
    const Layer& shape = session.document.layers().front();
    const Rect bounds = shape.bounds();
    // The next check reads a pixel, so the shape must already have been rendered into the layer.
    ASSERT_FALSE(shape.pixels().empty());
    // Document point (4, 5) lies well inside the box, which spans 2 to 8 across and 3 to 8 down.
    // Subtracting the bounds makes it local without assuming where the rendered pixels begin.
    EXPECT_EQ(at(shape, 4 - bounds.x, 5 - bounds.y), (std::array<float, 4>{255, 0, 0, 255}));
}

TEST(LayerClipboard, CopyMergedTakesWhatTheDocumentShowsAndCopyImageTheWholeCanvas) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(10, 10, PixelFormat::rgba8());
    document.add_layer(named(test::placed_layer(1, solid(10, 10, PixelFormat::rgba8(), {255, 0, 0, 255})), "Red"));
    Layer half = named(test::placed_layer(2, solid(10, 10, PixelFormat::rgba8(), {0, 0, 255, 255}), 0, 0,
                                          BlendMode::normal, 0.5F),
                       "Half blue");
    document.add_layer(std::move(half));
    document.set_active_layer(2);
    // The title given here is the one that the Copy Image status message quotes at the end of the
    // test.
    DocumentSession& session = harness.add_document(std::move(document), QStringLiteral("Two"));
    window.active_canvas()->select_region(QRegion(2, 2, 3, 4));
    harness.trigger(QStringLiteral("edit.copy_merged"));
    EXPECT_EQ(status(window), QStringLiteral("Copied merged 3 x 4 px"));
    harness.trigger(QStringLiteral("edit.paste_in_place"));
    const Layer& merged = top(session);
    EXPECT_EQ(merged.bounds().x, 2);
    EXPECT_EQ(merged.pixels().width(), 3);
    // Blue at half opacity over red gives 255 * 0.5 = 127.5 in both channels. A copy of the active
    // layer alone would have no red in it.
    const std::array<float, 4> mix = at(merged, 0, 0);
    EXPECT_NEAR(mix[0], 128.0F, 2.0F);
    EXPECT_NEAR(mix[2], 128.0F, 2.0F);

    harness.trigger(QStringLiteral("edit.copy_image_to_clipboard"));
    EXPECT_EQ(status(window), QStringLiteral("Copied the image of Two to the clipboard, 10 x 10 px"));
    // The full 10 x 10 canvas is copied, although the layer pasted just before is only 3 x 4.
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(10, 10));
}

TEST(LayerClipboard, OneLayersCopyTakesItsMaskButNotItsOpacity) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(6, 6, PixelFormat::rgba8());
    Layer layer = named(test::placed_layer(1, solid(6, 6, PixelFormat::rgba8(), {0, 255, 0, 255}), 0, 0,
                                           BlendMode::normal, 0.5F),
                        "Masked");
    LayerMask mask;
    // The mask covers columns 0 to 2 only. Columns 3 to 5 lie outside its bounds and stay visible,
    // which the last check relies on.
    mask.bounds = Rect{0, 0, 3, 6};
    mask.pixels = PixelBuffer(3, 6, PixelFormat::gray8());  // hides the left half
    layer.mask() = mask;
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    DocumentSession& session = harness.add_document(std::move(document));
    window.active_canvas()->select_region(QRegion(0, 0, 6, 6));
    harness.trigger(QStringLiteral("edit.copy"));
    harness.trigger(QStringLiteral("edit.paste_in_place"));
    const Layer& pasted = top(session);
    EXPECT_EQ(at(pasted, 1, 1)[3], 0.0F);
    // Full alpha although the layer has an opacity of 0.5: opacity is a property of the layer and
    // is not worked into the copied pixels, where it would give about 128. The mask is worked in,
    // as the zero alpha at (1, 1) shows.
    EXPECT_EQ(at(pasted, 4, 1), (std::array<float, 4>{0, 255, 0, 255}));
}

namespace {

// One linked smart-object layer naming "u1", whose link is stored for `folder`.
Document linked_document(const QString& file, const QString& folder) {
    Document document(16, 16, PixelFormat::rgba8());
    Layer layer = named(test::placed_layer(1, test::noise_rgba8(4, 4, 5), 2, 2), "Linked");
    // The layer refers to its source by this id alone; the store entry added below must use the
    // same id for the link to resolve.
    layer.metadata()["velmor.smart_object"] = "u1";
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    document.metadata().smart_object_store.add_external(test::linked_smart_object_source("u1", file, folder));
    return document;
}

}  // namespace

TEST(LayerClipboard, PastedLinkedSmartObjectsAreReAddressedForTheTargetsFolder) {
    // Two folders that lie side by side, a and b, with the files to link to. The document paths
    // below decide what a relative link is measured from.
    const test::LinkFolders folders;
    ASSERT_TRUE(folders.ready);
    const QString& a = folders.a;
    const QString& b = folders.b;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(linked_document(a + "/pic.png", a), QStringLiteral("one"), a + "/one.psd");
    harness.trigger(QStringLiteral("edit.copy"));
    // The target already uses "u1" for another file.
    Document other(16, 16, PixelFormat::rgba8());
    other.metadata().smart_object_store.add_external(test::linked_smart_object_source("u1", b + "/other.png", b));
    DocumentSession& target = harness.add_document(std::move(other), QStringLiteral("two"), b + "/two.psd");
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(status(window), QStringLiteral("Pasted 1 layer(s)"));
    ASSERT_EQ(target.document.layers().size(), 1U);
    const std::string uuid = smart_object_source_uuid(top(target));
    // In the target the id already stands for other.png, so the pasted source needs a fresh id.
    // Keeping "u1" would make the pasted layer show the wrong file or overwrite the target's own
    // entry.
    EXPECT_NE(uuid, "u1");
    const SmartObjectSource* pasted = target.document.metadata().smart_object_store.find(uuid);
    ASSERT_NE(pasted, nullptr);
    // The link was stored as "pic.png", relative to folder a. Seen from two.psd in folder b, the
    // same file is one level up and then down into a.
    EXPECT_EQ(pasted->relative_path, "../a/pic.png");
    EXPECT_EQ(target.document.metadata().smart_object_store.find("u1")->name, "other.png");
    // The payload itself is unchanged: a second paste maps it the same way.
    ASSERT_NE(clipboard_payload(window), nullptr);
    EXPECT_EQ(clipboard_payload(window)->smart_object_sources.at(0).relative_path, "pic.png");
    EXPECT_EQ(clipboard_payload(window)->smart_object_sources.at(0).uuid, "u1");

    // From an unsaved document the linked file is missing, but the link's
    // relative path reaches another "pic.png" beside the target: nothing is pasted.
    ASSERT_TRUE(QFile::rename(a + "/pic.png", b + "/pic.png"));
    // No path is passed, so this document counts as unsaved. Its link names a file in folder a
    // that has just been moved away.
    harness.add_document(linked_document(a + "/pic.png", a), QStringLiteral("unsaved"));
    harness.trigger(QStringLiteral("edit.copy"));
    DocumentSession& refused = harness.add_document(Document(16, 16, PixelFormat::rgba8()), QStringLiteral("three"),
                                                    b + "/three.psd");
    harness.trigger(QStringLiteral("edit.paste"));
    // Accepting the file of the same name in folder b would quietly link other content, so the
    // paste is refused and leaves neither a layer nor an undo step.
    EXPECT_EQ(status(window), QStringLiteral("Linked file pic.png was not found"));
    EXPECT_TRUE(refused.document.layers().empty());
    EXPECT_TRUE(refused.history.undo_states.empty());
}


// Artboards "A" (1, 0, 19 x 20) and "B" (30, 0, 20 x 20), holding layers 1 and 2.
Document two_artboards() {
    Document document(60, 20, PixelFormat::rgba8());
    Layer a = make_artboard_group(10, "A", Rect{1, 0, 19, 20}, ArtboardBackground::transparent, RgbColor{});
    // The child's place is in document coordinates: (2, 2) lies one pixel right of A's left edge
    // and two below its top.
    a.children().push_back(named(test::placed_layer(1, test::noise_rgba8(6, 6, 4), 2, 2), "Layer 1"));
    Layer b = make_artboard_group(20, "B", Rect{30, 0, 20, 20}, ArtboardBackground::transparent, RgbColor{});
    b.children().push_back(named(test::placed_layer(2, test::noise_rgba8(2, 2, 6), 31, 1), "Layer 2"));
    document.add_layer(std::move(a));
    document.add_layer(std::move(b));
    document.set_active_layer(1);
    return document;
}

TEST(LayerClipboard, PastedPixelsFollowTheArtboardsOfTheSelectionAndOfTheSelectedLayer) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(two_artboards());
    CanvasWidget& canvas = *window.active_canvas();
    window.select_layers_in_layer_list({1}, 1, false);
    canvas.select_region(QRegion(3, 3, 2, 2));
    harness.trigger(QStringLiteral("edit.copy"));
    ASSERT_NE(clipboard_payload(window), nullptr);
    // The payload remembers the corner of the artboard it was copied from. Paste in Place needs it
    // to turn the document position into an offset within an artboard.
    EXPECT_EQ(clipboard_payload(window)->artboard_origin, QPoint(1, 0));
    // Gives the name of the top-level group that directly holds the layer, or an empty string if
    // no group does, which is how a top-level layer shows up.
    const auto parent_of = [&](std::uint64_t id) -> std::string {
        for (const Layer& top_level : session.document.layers()) {
            for (const Layer& child : top_level.children()) {
                if (child.id() == id) {
                    return top_level.name();
                }
            }
        }
        return {};
    };
    struct Case {
        const char* what;
        std::uint64_t selected;
        std::optional<QRect> selection;
        bool in_place;
        Rect bounds;
        std::string parent;  // empty: at the top level, right above "B"
    };
    // The copied 2 x 2 block starts at (3, 3), an offset of (2, 3) in A, so in place it lands at
    // 30 + 2 = 32 and 3 in B. Otherwise it is centred: in the selection at 5 with size 4, 5 + (4 -
    // 2) / 2 = 6; in the one at 22, 23; in artboard B, 30 + (20 - 2) / 2 = 39 and 9.
    const Case cases[] = {
        {"in place with B's layer selected keeps the offset inside B", 2, std::nullopt, true, Rect{32, 3, 2, 2}, "B"},
        {"a selection in A with B's layer selected goes into A", 2, QRect(5, 5, 4, 4), false, Rect{6, 6, 2, 2}, "A"},
        {"a selection between the artboards stands above B", 2, QRect(22, 4, 4, 4), false, Rect{23, 5, 2, 2}, ""},
        {"no selection centres on the selected layer's artboard", 2, std::nullopt, false, Rect{39, 9, 2, 2}, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pasting changes the active layer and drops the selection, so both are set anew for each
        // case.
        window.select_layers_in_layer_list({c.selected}, c.selected, false);
        if (c.selection) {
            canvas.select_region(QRegion(*c.selection));
        } else {
            canvas.clear_selection();
        }
        harness.trigger(c.in_place ? QStringLiteral("edit.paste_in_place") : QStringLiteral("edit.paste"));
        EXPECT_EQ(status(window), QStringLiteral("Pasted as new layer"));
        // The pasted layer becomes the active one. Its id is the way to find it, since it may be
        // inside a group or at the top level.
        ASSERT_TRUE(session.document.active_layer_id().has_value());
        const std::uint64_t id = *session.document.active_layer_id();
        const Layer* pasted = std::as_const(session.document).find_layer(id);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->bounds(), c.bounds);
        EXPECT_EQ(parent_of(id), c.parent);
        if (c.parent.empty()) {
            // Three entries mean that the new layer stands beside the two artboards; index 2 puts
            // it directly above B.
            ASSERT_EQ(session.document.layers().size(), 3U);
            EXPECT_EQ(session.document.layers()[2].id(), id);
            EXPECT_EQ(session.document.layers()[1].name(), "B");
        }
        // Takes the pasted layer away again, so that each case starts from the two artboards
        // alone. The payload outlasts the undo and serves the next case.
        window.undo();
    }
}

}  // namespace
}  // namespace velmor::ui
