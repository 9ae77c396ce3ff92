// Patterns that layers use but their documents lack, taken from the user's
// pattern library when it changes, or once a preview dialog's edit lock ends.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/vector/vector_content.h"
#include "support/window_harness.h"
#include "ui/presets/pattern_library.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Checks how open documents take a pattern they lack from the user's library. The helpers make
// layers that name a pattern id, either in an overlay style or as a shape's fill, and the tests
// add a green tile to the library under that same id. The adoption does not happen inside the call
// that adds the pattern, so pending events are processed before the documents are read. One test
// covers several open documents, the other a preview dialog's edit lock that puts the adoption
// off.
PixelBuffer green_tile() {
    PixelBuffer tile(2, 2, PixelFormat::rgba8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            std::uint8_t* p = tile.pixel(x, y);
            p[0] = 0;
            p[1] = 200;
            p[2] = 0;
            p[3] = 255;
        }
    }
    return tile;
}

// The layer only names the pattern. Nothing is put in a document's pattern store here, so the id
// stays unresolved until something supplies it.
Layer overlay_layer(std::uint64_t id, const std::string& pattern_id) {
    PixelBuffer pixels(8, 8, PixelFormat::rgba8());
    pixels.clear(255);
    Layer layer(id, "Styled", std::move(pixels));
    LayerPatternOverlay overlay;
    overlay.enabled = true;
    overlay.pattern_id = pattern_id;
    layer.layer_style().pattern_overlays.push_back(overlay);
    return layer;
}

// A rectangle filled with the pattern, its pixels drawn from the shape.
Layer pattern_shape_layer(std::uint64_t id, const std::string& pattern_id) {
    // The square runs from (2, 2) to (6, 6), so the point (4, 4) sampled by the test lies in its
    // middle.
    PathSubpath box;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{2, 2}, {6, 2}, {6, 6}, {2, 6}}) {
        box.anchors.push_back({x, y, x, y, x, y, false});
    }
    VectorShapeContent content;
    content.path.subpaths.push_back(box);
    content.fill.kind = VectorFillKind::pattern;
    content.fill.pattern_id = pattern_id;
    // The layer starts without pixels of its own, so any green found later was drawn from the
    // fill.
    Layer layer(id, "Shape", LayerKind::pixel);
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
    layer.set_vector_shape(std::move(content));
    return layer;
}

// Adds the layers in the order given, so the first one ends up lowest in the stack.
Document document_with(std::vector<Layer> layers) {
    Document document(8, 8, PixelFormat::rgba8());
    for (Layer& layer : layers) {
        document.add_layer(std::move(layer));
    }
    return document;
}

// The shape's pixel at (4, 4), or 0 when the layer holds no pixels there.
int shape_green_at_centre(const Layer& layer) {
    // Both checks come before the read: a point outside the bounds or an empty buffer has no pixel
    // to return.
    if (!layer.bounds().contains(4, 4) || layer.pixels().empty()) {
        return 0;
    }
    // Turns document coordinates into the layer's own. With bounds starting at 2 it reads column 4
    // - 2 = 2, and index 1 picks the green channel.
    return layer.pixels().pixel(4 - layer.bounds().x, 4 - layer.bounds().y)[1];
}

// Covers a document without the pattern, one that holds only a placeholder for it, and one that
// does not use it. A single addition to the library has to serve the first two and leave the third
// alone.
TEST(LibraryPatternAdoptionWindow, APatternTheLibraryGainsJoinsEveryOpenDocumentThatUsesIt) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const std::string id = generate_pattern_uuid();
    // This reference stays in use while two more documents are added, so the harness must keep its
    // documents at fixed addresses.
    Document& styled = harness.add_document(document_with({overlay_layer(1, id)}), "Styled").document;
    // The second document holds a placeholder of the id and one more id found nowhere.
    Document shaped_document = document_with({pattern_shape_layer(1, id), overlay_layer(2, "nowhere")});
    shaped_document.metadata().pattern_store.adopt(PatternResource{id, "missing", PixelBuffer(1, 1, PixelFormat::rgba8())});
    Document& shaped = harness.add_document(std::move(shaped_document), "Shaped").document;
    Document& unrelated = harness.add_document(document_with({overlay_layer(1, "")}), "Plain").document;
    (void)window.pattern_library();
    // Lets work that is already queued finish, so the revision and step count noted next belong to
    // a settled state.
    QApplication::processEvents();
    const std::uint64_t revision_before = styled.find_layer(1)->render_revision();
    const std::size_t steps_before = harness.window().session().history.undo_states.size();
    EXPECT_EQ(shape_green_at_centre(*shaped.find_layer(1)), 0) << "the placeholder paints nothing";

    // The tile is stored under the id the layers already use. A result that is not empty shows
    // that the library accepted it.
    ASSERT_FALSE(window.pattern_library().add_pattern("Green", green_tile(), QString(), QString::fromStdString(id))
                     .isEmpty());
    QApplication::processEvents();

    for (Document* document : {&styled, &shaped}) {
        const PatternResource* adopted = document->metadata().pattern_store.find(id);
        ASSERT_NE(adopted, nullptr);
        EXPECT_EQ(adopted->origin, 1);
        // The tile is two pixels wide and the placeholder one, so the width tells which of them
        // the store holds.
        EXPECT_EQ(adopted->pixels.width(), 2);
        EXPECT_FALSE(pattern_tile_is_unrenderable(adopted->pixels));
    }
    EXPECT_EQ(shaped.metadata().pattern_store.patterns.size(), 1u) << "the placeholder is replaced in place";
    EXPECT_NE(styled.find_layer(1)->render_revision(), revision_before) << "the style is drawn again";
    EXPECT_EQ(shape_green_at_centre(*shaped.find_layer(1)), 200) << "the shape is drawn again with the pattern";
    // The id that no library pattern has stays unresolved and does not stop the other from being
    // adopted.
    EXPECT_EQ(unresolved_pattern_ids(shaped.layers(), shaped.metadata().pattern_store),
              std::vector<std::string>{"nowhere"});
    EXPECT_TRUE(unrelated.metadata().pattern_store.empty());
    EXPECT_EQ(harness.window().session().history.undo_states.size(), steps_before) << "no undo step";
    // A direct call returns false once the document has what the library can give it.
    EXPECT_FALSE(window.adopt_library_patterns(styled)) << "nothing is left to adopt";
}

// The library changes while the lock is held. The adoption must wait for the release, then run
// once from the event queue.
TEST(LibraryPatternAdoptionWindow, WhileAPreviewDialogHoldsTheEditLockTheAdoptionWaitsForItsEnd) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const std::string id = generate_pattern_uuid();
    Document& document = harness.add_document(document_with({overlay_layer(1, id)})).document;
    (void)window.pattern_library();
    QApplication::processEvents();

    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    ASSERT_FALSE(window.pattern_library().add_pattern("Green", green_tile(), QString(), QString::fromStdString(id))
                     .isEmpty());
    QApplication::processEvents();
    // Events have just been processed, so the missing pattern shows that the lock held the
    // adoption back, not that the queue had yet to run.
    EXPECT_EQ(document.metadata().pattern_store.find(id), nullptr) << "nothing changes under the lock";

    lock.release();
    // The release only queues the adoption. Code that needs the pattern straight after it must let
    // events run first.
    EXPECT_EQ(document.metadata().pattern_store.find(id), nullptr) << "the adoption runs after the lock's own updates";
    QApplication::processEvents();
    ASSERT_NE(document.metadata().pattern_store.find(id), nullptr);
    EXPECT_EQ(document.metadata().pattern_store.patterns.size(), 1u);

    // A later lock that put nothing off adopts nothing at its end.
    document.metadata().pattern_store.patterns.clear();
    // The store was emptied, so the layer lacks the pattern again while the library still has it.
    // Releasing a lock is not enough to adopt it; the library must have changed while the lock was
    // held.
    window.lock_preview_dialog_edits().release();
    QApplication::processEvents();
    EXPECT_TRUE(document.metadata().pattern_store.empty());
}

}  // namespace
}  // namespace velmor::ui
