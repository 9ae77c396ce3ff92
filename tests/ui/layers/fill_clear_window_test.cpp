// Fill, Fill background and Clear from the Layer menu's entries on the real
// window: what receives the edit, the pixels, the messages and the undo
// steps, with hard and soft selections, locked and text layers, the quick
// mask and the busy dialog of large clears.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QStatusBar>

#include <array>
#include <cstring>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/status_messages.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// Copies as many bytes per pixel as the format has channels, so the format may have at most four
// one-byte channels. With a three-channel format the fourth value in bytes is ignored.
PixelBuffer solid(int w, int h, const Bytes& bytes, PixelFormat format = PixelFormat::rgba8()) {
    PixelBuffer p(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::memcpy(p.pixel(x, y), bytes.data(), format.channel_count);
        }
    }
    return p;
}

Layer pixel_layer(std::uint64_t id, const char* name, PixelBuffer pixels) {
    Layer layer(id, name, std::move(pixels));
    // The size is read from the layer because the pixels parameter has already been moved into it.
    layer.set_bounds({0, 0, layer.pixels().width(), layer.pixels().height()});
    return layer;
}

// Reads one pixel in document coordinates by subtracting the layer's origin. The layer must exist
// and the point must lie inside its pixels, as neither is checked here.
Bytes at(const Document& document, std::uint64_t id, int x, int y) {
    const Layer& layer = *document.find_layer(id);
    // Alpha starts at 255, so a layer with three channels reads as opaque when the copy below
    // leaves the fourth byte alone.
    Bytes out{0, 0, 0, 255};
    std::memcpy(out.data(), layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y),
                std::min<std::size_t>(layer.pixels().format().channel_count, 4));
    return out;
}

// Gives each test its own window. The small getters ask the window again on every call, so they
// show the state after the latest command or undo; canvas() needs a document opened first.
class FillClearWindow : public ::testing::Test {
protected:
    void open(Document document) {
        harness_.add_document(std::move(document));
        QApplication::processEvents();
    }
    CanvasWidget& canvas() { return *harness_.window().active_canvas(); }
    const Document& document() { return harness_.window().document(); }
    std::size_t steps() { return harness_.window().session().history.undo_states.size(); }
    QString label() { return harness_.window().session().history.current_label; }
    // Triggers a command by its id and then handles pending events, so the checks that follow see
    // the window after it has caught up.
    void run(const char* id) {
        harness_.trigger(QString::fromLatin1(id));
        QApplication::processEvents();
    }

    test::WindowHarness harness_;
};

Document one_layer(Bytes bytes, int side = 8) {
    Document document(side, side, PixelFormat::rgba8());
    document.add_layer(pixel_layer(1, "Layer 1", solid(side, side, bytes)));
    document.set_active_layer(1);
    return document;
}

TEST_F(FillClearWindow, QuickFillsPaintTheSelectionWithTheColoursAsOneStep) {
    open(one_layer({0, 0, 0, 0}));
    canvas().set_primary_color(QColor(10, 20, 30));
    canvas().set_secondary_color(QColor(200, 100, 50));
    // The region covers 2 to 4 on both axes, so (3, 3) lies inside it and (5, 5) outside.
    canvas().select_region(QRegion(2, 2, 3, 3));
    const std::size_t before = steps();
    run("layer.fill");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(label(), QStringLiteral("Fill"));
    EXPECT_EQ(at(document(), 1, 3, 3), (Bytes{10, 20, 30, 255}));
    EXPECT_EQ(at(document(), 1, 5, 5), (Bytes{0, 0, 0, 0}));
    // Without a selection the next fill reaches the whole layer, which is why (7, 7) is the pixel
    // to look at.
    canvas().clear_selection();
    run("layer.fill_background");
    EXPECT_EQ(label(), QStringLiteral("Fill background"));
    EXPECT_EQ(at(document(), 1, 7, 7), (Bytes{200, 100, 50, 255}));
    // Takes back the background fill alone: (7, 7) is transparent again while (3, 3) still shows
    // the first fill. This proves that the two fills are separate steps.
    harness_.window().undo();
    EXPECT_EQ(at(document(), 1, 7, 7), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(at(document(), 1, 3, 3), (Bytes{10, 20, 30, 255}));
}

TEST_F(FillClearWindow, FillKeepsLockedTransparencyAndRefusesLayersWithoutPixels) {
    Document doc(8, 8, PixelFormat::rgba8());
    PixelBuffer pixels = solid(8, 8, {0, 0, 0, 0});
    // One pixel with alpha 100 in an otherwise transparent layer. Under the transparency lock the
    // fill may change its colour but not its alpha, so (9, 9, 9, 100) becomes (255, 0, 0, 100),
    // and the empty pixel at (2, 2) stays empty.
    std::memcpy(pixels.pixel(1, 1), Bytes{9, 9, 9, 100}.data(), 4);
    Layer locked = pixel_layer(1, "Locked", std::move(pixels));
    set_layer_locks_transparent_pixels(locked, true);
    doc.add_layer(std::move(locked));
    Layer* text = test::add_text_layer(doc, "Text", 0, 0);
    ASSERT_NE(text, nullptr);
    // The id is kept because the document is moved into the window below; from then on the text
    // layer is addressed by id and not through this pointer.
    const std::uint64_t text_id = text->id();
    doc.set_active_layer(1);
    open(std::move(doc));
    canvas().set_primary_color(QColor(255, 0, 0));
    run("layer.fill");
    EXPECT_EQ(at(document(), 1, 1, 1), (Bytes{255, 0, 0, 100}));
    EXPECT_EQ(at(document(), 1, 2, 2), (Bytes{0, 0, 0, 0}));

    harness_.window().select_layers_in_layer_list({text_id}, text_id, true);
    test::StatusMessages messages(harness_.window().statusBar());
    // Counted after the selection has moved to the text layer, so the comparison covers the
    // refused fill alone.
    const std::size_t before = steps();
    run("layer.fill");
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(messages.taken().contains(
        QStringLiteral("Text, Smart Object, and Shape pixels cannot be filled. Rasterize the layer first.")));
}

TEST_F(FillClearWindow, AFillOpacityOfZeroChangesNothingSilently) {
    open(one_layer({0, 0, 0, 0}));
    // At zero opacity the fill would leave every pixel as it was, so no history step may be
    // recorded for it.
    canvas().set_fill_opacity(0);
    const std::size_t before = steps();
    run("layer.fill");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(at(document(), 1, 0, 0), (Bytes{0, 0, 0, 0}));
}

TEST_F(FillClearWindow, ClearWithoutSelectionClearsPixelsAndDeletesTextInOneStep) {
    Document doc(8, 8, PixelFormat::rgba8());
    doc.add_layer(pixel_layer(1, "Pixels", solid(8, 8, {5, 5, 5, 255})));
    const std::uint64_t text_id = test::add_text_layer(doc, "Text", 0, 0)->id();
    doc.set_active_layer(1);
    open(std::move(doc));
    // Selects both kinds of layer, for which the same command has different results: the pixel
    // layer stays and loses its alpha, the text layer is removed from the document.
    harness_.window().select_layers_in_layer_list({1, text_id}, 1, true);
    const std::size_t before = steps();
    run("layer.clear");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(label(), QStringLiteral("Clear"));
    EXPECT_EQ(document().find_layer(text_id), nullptr);
    EXPECT_EQ(at(document(), 1, 4, 4)[3], 0);
    // A single undo must restore both the deleted text layer and the cleared pixels, since the two
    // changes share one step.
    harness_.window().undo();
    EXPECT_NE(document().find_layer(text_id), nullptr);
    EXPECT_EQ(at(document(), 1, 4, 4)[3], 255);
}

TEST_F(FillClearWindow, ClearReportsNothingToClearAndRefusesTextUnderASelection) {
    Document doc(8, 8, PixelFormat::rgba8());
    doc.add_layer(pixel_layer(1, "Empty", solid(8, 8, {0, 0, 0, 0})));
    const std::uint64_t text_id = test::add_text_layer(doc, "Text", 0, 0)->id();
    doc.set_active_layer(1);
    open(std::move(doc));
    test::StatusMessages messages(harness_.window().statusBar());
    const std::size_t before = steps();
    // The active layer is already fully transparent, so the command reports that instead of making
    // an edit.
    run("layer.clear");
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Nothing to clear")));
    harness_.window().select_layers_in_layer_list({text_id}, text_id, true);
    canvas().select_region(QRegion(0, 0, 4, 4));
    // A second count is taken here because changing the layer selection and selecting a region may
    // add steps of their own. The refused clear is measured against this one, and the first count
    // serves only as a lower bound.
    const std::size_t with_selection = steps();
    run("layer.clear");
    EXPECT_EQ(steps(), with_selection);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral(
        "Text and smart object layers can't be cleared. Deselect first, then Delete removes the layer.")));
    EXPECT_NE(document().find_layer(text_id), nullptr);
    EXPECT_LE(before, with_selection);
}

TEST_F(FillClearWindow, ClearFollowsASoftSelectionAndTheQuickMask) {
    open(one_layer({5, 5, 5, 255}));
    QImage mask(4, 1, QImage::Format_Grayscale8);
    const std::uint8_t values[] = {255, 128, 0, 255};
    for (int x = 0; x < 4; ++x) {
        mask.scanLine(0)[x] = values[x];
    }
    // The clear removes alpha in proportion to the mask: 255 leaves 0, 128 leaves 255 - 128 = 127,
    // and 0 leaves 255 although that pixel belongs to the region. Row 1 lies outside the region
    // and keeps its 255.
    canvas().set_selection_from_mask(QRegion(0, 0, 4, 1), QRect(0, 0, 4, 1), mask);
    run("layer.clear");
    EXPECT_EQ(at(document(), 1, 0, 0)[3], 0);
    EXPECT_EQ(at(document(), 1, 1, 0)[3], 127);
    EXPECT_EQ(at(document(), 1, 2, 0)[3], 255);
    EXPECT_EQ(at(document(), 1, 0, 1)[3], 255);

    // With the quick mask on, the same command acts on the mask instead of the layer, which the
    // different history label shows.
    run("select.quick_mask");
    ASSERT_TRUE(canvas().quick_mask_active());
    run("layer.clear");
    EXPECT_EQ(label(), QStringLiteral("Clear Quick Mask"));
}

// Whether the clear opened its busy dialog.
class BusyDialogWatch : public QObject {
public:
    // Installed on the application object, so the dialog can be noticed without a pointer to it.
    // The destructor removes the filter again, which ties the watching to the scope of this
    // object.
    BusyDialogWatch() { qApp->installEventFilter(this); }
    ~BusyDialogWatch() override { qApp->removeEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // The dialog is recognised by its object name, so this string has to match the name the
        // dialog is given.
        if (event->type() == QEvent::Show && object->objectName() == QLatin1String("clearProgressDialog")) {
            shown = true;
        }
        // Returning false lets the event go on to its receiver; the watch observes and does not
        // block.
        return false;
    }
};

TEST_F(FillClearWindow, TheBusyDialogOpensFromAQuarterMillionPixels) {
    open(one_layer({5, 5, 5, 255}, 500));
    // The two widths sit on either side of the limit: 499 * 500 = 249,500 pixels must not open the
    // dialog, 500 * 500 = 250,000 must.
    for (const int width : {499, 500}) {
        SCOPED_TRACE(width);
        canvas().select_region(QRegion(0, 0, width, 500));
        // Created inside the loop so that the flag starts as false for each width, and before the
        // command so that no show event is missed.
        BusyDialogWatch watch;
        run("layer.clear");
        EXPECT_EQ(watch.shown, width == 500);
        // Restores the pixels, so the second width also has opaque content to clear.
        harness_.window().undo();
    }
}

}  // namespace
}  // namespace velmor::ui
