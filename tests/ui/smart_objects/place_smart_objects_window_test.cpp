// Placing files as smart objects through File > Place Embedded and Place
// Linked in the real window, updating a linked one after its file changed,
// and saving them as PSD read back by psd-tools and by our reader. The files
// are written by ImageMagick, cwebp and by hand.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/text_warp_meshes.h"
#include "formats/psd/document_reader.h"
#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/smart_objects/smart_object_test_files.h"

namespace velmor::ui {
namespace {

// The answer writes through the pointer when the box appears, so the string must outlive the
// answerer. The cast is unchecked, which limits this answer to message boxes.
test::DialogAnswerer::Answer read_and_close(QString* text) {
    return [text](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        *text = box.text();
        box.button(QMessageBox::Ok)->click();
    };
}

// Keeps the event loop running for up to 20 seconds until the queued dialogs have been answered. A
// timeout is recorded as a failure but does not stop the test.
void wait_for(test::DialogAnswerer& answerer) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.all_answered(); }, 20000));
}

// At 72 ppi a file of the same density is placed pixel for pixel, which keeps the expected sizes
// below easy to work out. A file at 144 ppi comes out at half its pixel size.
Document document_at_72_ppi(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = 72.0;
    document.print_settings().vertical_resolution = 72.0;
    return document;
}

// The last layer in the list is the topmost. The reference points into that list, so fetch it
// again after each placement.
const Layer& top_layer(MainWindow& window) { return window.session().document.layers().back(); }

// The layer must carry a readable placement, as the optional is used without a check.
SmartObjectQuad quad_of(const Layer& layer) { return smart_object_placement_from_layer(layer)->transform; }

// The eight values are x, y pairs running clockwise from the top left corner. The tolerance of
// 0.01 covers sizes such as 666.67 that are written here in rounded form.
void expect_quad(const SmartObjectQuad& quad, double left, double top, double width, double height) {
    const SmartObjectQuad expected{left, top, left + width, top, left + width, top + height, left, top + height};
    for (std::size_t i = 0; i < quad.size(); ++i) {
        EXPECT_NEAR(quad[i], expected[i], 0.01) << "corner value " << i;
    }
}

TEST(PlaceSmartObjectsWindow, PlacesEmbeddedFilesSizedFromTheirDensityAndFittedToTheCanvas) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    // JPEG keeps 300 ppi exactly; PNG stores whole pixels per metre (299.9994 ppi).
    magick_image(folder, QStringLiteral("dense.jpg"), 3000, 2000, QStringLiteral("red"), 300);
    magick_image(folder, QStringLiteral("dense.png"), 3000, 2000, QStringLiteral("red"), 300);
    // No density is stored in this one, so its pixels count one for one in the 72 ppi document.
    magick_image(folder, QStringLiteral("plain.png"), 3000, 2000, QStringLiteral("blue"), std::nullopt);
    harness.add_document(document_at_72_ppi(1000, 1000));

    test::DialogAnswerer answerer;
    // The answer is queued before the action is triggered, so it is ready when the dialog opens.
    answerer.expect(QStringLiteral("placeEmbeddedFileDialog"), test::open_files_answer(folder.path(), {"dense.jpg"}));
    harness.trigger(QStringLiteral("file.place_embedded"));
    wait_for(answerer);
    ASSERT_EQ(harness.window().session().document.layers().size(), 1u);
    const Layer& dense = top_layer(harness.window());
    // 3000 × 72 / 300 gives 720 and 2000 gives 480. Centring on the 1000 pixel canvas leaves 140
    // at the left and 260 at the top.
    expect_quad(quad_of(dense), 140, 260, 720, 480);
    EXPECT_EQ(dense.bounds(), (Rect{140, 260, 720, 480}));
    EXPECT_EQ(dense.name(), "dense");
    EXPECT_EQ(dense.metadata().at("velmor.smart_object.source_block"), "SoLd");
    // An embedded object has no lock entry, unlike the linked one further down, which is marked
    // "external".
    EXPECT_EQ(dense.metadata().count("velmor.smart_object.lock"), 0u);
    const SmartObjectSource* source =
        harness.window().session().document.metadata().smart_object_store.find(smart_object_source_uuid(dense));
    ASSERT_NE(source, nullptr);
    // Kind 0 is an embedded source and 1 a linked one. Their creator fields differ as well: four
    // spaces here, four zero bytes for a link.
    EXPECT_EQ(source->kind, 0u);
    EXPECT_EQ(source->creator, "    ");
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Placed dense.jpg as a smart object");

    answerer.expect(QStringLiteral("placeEmbeddedFileDialog"), test::open_files_answer(folder.path(), {"dense.png"}));
    harness.trigger(QStringLiteral("file.place_embedded"));
    wait_for(answerer);
    // The rounded density gives a width of about 720.001, which is inside the tolerance.
    expect_quad(quad_of(top_layer(harness.window())), 140, 260, 720, 480);

    answerer.expect(QStringLiteral("placeEmbeddedFileDialog"), test::open_files_answer(folder.path(), {"plain.png"}));
    harness.trigger(QStringLiteral("file.place_embedded"));
    wait_for(answerer);
    // 3000 × 2000 is larger than the canvas, so it is scaled by a third to the full width. The
    // height of 666.67 leaves 166.67 above.
    expect_quad(quad_of(top_layer(harness.window())), 0, 166.67, 1000, 666.67);

    DocumentSession& session = harness.window().session();
    const QString plain = folder.filePath(QStringLiteral("plain.png"));
    MainWindow::SmartObjectPlaceOptions doubled;
    // An explicit scale works on the natural size and switches off the fitting: 6000 × 4000 around
    // the centre at 500, 500 starts at -2500, -1500.
    doubled.scale = 2;
    ASSERT_TRUE(harness.window().place_file_as_smart_object(session, plain, doubled, {}, nullptr, nullptr));
    expect_quad(quad_of(top_layer(harness.window())), -2500, -1500, 6000, 4000);
    MainWindow::SmartObjectPlaceOptions narrow;
    // A width alone keeps the proportions, so the height becomes 333.33.
    narrow.width = 500;
    ASSERT_TRUE(harness.window().place_file_as_smart_object(session, plain, narrow, {}, nullptr, nullptr));
    expect_quad(quad_of(top_layer(harness.window())), 250, 333.33, 500, 333.33);
    MainWindow::SmartObjectPlaceOptions left_and_centre;
    left_and_centre.center = QPointF(100, 100);
    // The explicit left edge wins over the centre horizontally, while the centre still decides the
    // vertical position: a height of 20 around 100 gives a top of 90.
    left_and_centre.left = 7;
    left_and_centre.width = 30;
    ASSERT_TRUE(harness.window().place_file_as_smart_object(session, plain, left_and_centre, {}, nullptr, nullptr));
    expect_quad(quad_of(top_layer(harness.window())), 7, 90, 30, 20);
    QString error;
    // The hook can veto the placement just before it is committed. The call then returns false,
    // and the empty error tells callers that nothing went wrong with the file.
    EXPECT_FALSE(harness.window().place_file_as_smart_object(session, plain, {}, [] { return false; }, &error,
                                                             nullptr));
    EXPECT_TRUE(error.isEmpty()) << "a refusing commit hook leaves no error";
}

TEST(PlaceSmartObjectsWindow, CentresOnTheSelectionAndCheckTheRange) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString path = magick_image(folder, QStringLiteral("small.png"), 4, 2, QStringLiteral("green"), 72);
    harness.add_document(document_at_72_ppi(100, 100));
    DocumentSession& session = harness.window().session();
    session.canvas->set_selection_from_region(QRegion(QRect(10, 10, 10, 20)));
    harness.window().place_embedded_file_with_path(path);
    // The selection covers 10 to 20 across and 10 to 30 down, so its centre is 15, 20. Half of 4 ×
    // 2 is taken off to get 13, 19.
    expect_quad(quad_of(top_layer(harness.window())), 13, 19, 4, 2);

    struct Case {
        const char* name;
        MainWindow::SmartObjectPlaceOptions options;
    };
    // Each of these sets strays in a single value, so the shared message can only come from that
    // value. NaN needs its own case because ordered comparisons with it are false, which lets it
    // slip through a plain "too small or too large" test.
    MainWindow::SmartObjectPlaceOptions narrow;
    narrow.width = 0.5;
    MainWindow::SmartObjectPlaceOptions wide;
    wide.width = 30000.5;
    MainWindow::SmartObjectPlaceOptions nan;
    nan.left = std::nan("");
    MainWindow::SmartObjectPlaceOptions far;
    far.left = -1000001;
    const Case cases[] = {{"width 0.5", narrow}, {"width 30000.5", wide}, {"NaN left", nan}, {"far left", far}};
    // The counts are taken before the refused placements and compared at the end, after the one
    // successful layer has been removed again.
    const std::size_t layers = session.document.layers().size();
    const std::size_t undo = session.history.undo_states.size();
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(harness.window().place_file_as_smart_object(session, path, c.options, {}, &error, nullptr))
            << c.name;
        EXPECT_EQ(error, "The placed position or size is out of range") << c.name;
    }
    QString error;
    MainWindow::SmartObjectPlaceOptions large;
    large.scale = 7000;  // about 28000 × 14000: drawn only over the canvas and its margin
    EXPECT_TRUE(harness.window().place_file_as_smart_object(session, path, large, {}, &error, nullptr))
        << error.toStdString();
    // The drawn area is the 100 pixel canvas plus 1000 pixels on each side, hence 2100 from -1000,
    // however large the object itself is.
    EXPECT_EQ(top_layer(harness.window()).bounds(), (Rect{-1000, -1000, 2100, 2100}));
    session.document.layers().pop_back();
    EXPECT_EQ(session.document.layers().size(), layers);
    // Even the successful placement added no undo step, since this call was given no commit hook.
    EXPECT_EQ(session.history.undo_states.size(), undo);
}

TEST(PlaceSmartObjectsWindow, ABatchWithAnUnreadableFilePlacesTheOthersInOneUndoStep) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    magick_image(folder, QStringLiteral("a.jpg"), 40, 20, QStringLiteral("yellow"), 144);
    const QString png = magick_image(folder, QStringLiteral("b.png"), 10, 10, QStringLiteral("white"), 72);
    ASSERT_TRUE(run(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), png, QStringLiteral("-o"),
                                              folder.filePath(QStringLiteral("c.webp"))}));
    {
        QFile svg(folder.filePath(QStringLiteral("d.svg")));
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                  "<rect width='20' height='10' fill='purple'/></svg>");
    }
    // Opening for writing creates an empty file: it exists and can be chosen, but holds no image.
    QFile(folder.filePath(QStringLiteral("broken.png"))).open(QIODevice::WriteOnly);
    harness.add_document(document_at_72_ppi(100, 100));
    DocumentSession& session = harness.window().session();
    const std::size_t undo = session.history.undo_states.size();

    test::DialogAnswerer answerer;
    QString problems;
    answerer.expect(QStringLiteral("placeEmbeddedFileDialog"),
                    test::open_files_answer(folder.path(), {"a.jpg", "broken.png", "c.webp", "d.svg"}));
    // Both answers are queued up front, as the message box follows from the same action that
    // opened the file dialog.
    answerer.expect(QStringLiteral("placeEmbeddedFailedMessageBox"), read_and_close(&problems));
    harness.trigger(QStringLiteral("file.place_embedded"));
    wait_for(answerer);
    EXPECT_EQ(problems, "Could not read " + folder.filePath(QStringLiteral("broken.png")));
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Placed 3 file(s) as smart objects");
    const std::vector<Layer>& layers = session.document.layers();
    // The layers keep the order of the chosen files with the broken one left out: a.jpg, c.webp,
    // d.svg.
    ASSERT_EQ(layers.size(), 3u);
    expect_quad(quad_of(layers[0]), 40, 45, 20, 10);  // 40 × 20 at 144 ppi
    expect_quad(quad_of(layers[1]), 45, 45, 10, 10);
    const std::optional<SmartObjectPlacement> vector = smart_object_placement_from_layer(layers[2]);
    // The SVG is stored with placement type 1, and its 20 × 10 size is centred like a bitmap's.
    EXPECT_EQ(vector->type, 1);
    expect_quad(vector->transform, 40, 45, 20, 10);
    // Three layers cost one step, so a single undo must remove them together.
    EXPECT_EQ(session.history.undo_states.size(), undo + 1);
    harness.window().undo();
    EXPECT_TRUE(harness.window().session().document.layers().empty());
}

TEST(PlaceSmartObjectsWindow, LinkedPlacementsShareOneSourceAndUpdateFromTheChangedFile) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString path = magick_image(folder, QStringLiteral("linked.png"), 10, 10, QStringLiteral("red"), 72);
    harness.add_document(document_at_72_ppi(50, 50));
    harness.window().place_linked_file_with_path(path);
    harness.window().place_linked_file_with_path(path);
    DocumentSession& session = harness.window().session();
    ASSERT_EQ(session.document.layers().size(), 2u);
    // The id is copied as a string, so it can still be compared and looked up after the layers
    // change.
    const std::string id = smart_object_source_uuid(session.document.layers()[0]);
    EXPECT_EQ(smart_object_source_uuid(session.document.layers()[1]), id);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Placed linked.png as a linked smart object");
    const SmartObjectSource* source = session.document.metadata().smart_object_store.find(id);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->kind, 1u);
    // The count is spelled out because a literal of zero bytes would convert to an empty string.
    EXPECT_EQ(source->creator, std::string(4, '\0'));
    EXPECT_EQ(session.document.layers()[1].metadata().at("velmor.smart_object.lock"), "external");

    // The same path now holds an image twice as wide and of another colour, so both the size and
    // the pixels must be seen to change.
    magick_image(folder, QStringLiteral("linked.png"), 20, 10, QStringLiteral("blue"), 72);
    // The update action works on the active layer, so the first of the two is selected.
    session.document.set_active_layer(session.document.layers()[0].id());
    QAction* update = harness.window().findChild<QAction*>(QStringLiteral("layerSmartObjectUpdateAction"));
    ASSERT_NE(update, nullptr);
    update->trigger();
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Updated smart object content from linked.png");
    // Only one layer was active, yet both must change, because they share the source.
    for (const Layer& layer : harness.window().session().document.layers()) {
        const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
        EXPECT_EQ(placement->width, 20.0);
        // The centre at 25, 25 stays put: the old 10 × 10 square began at 20, 20, and the new
        // width of 20 moves the left edge to 15.
        expect_quad(placement->transform, 15, 20, 20, 10);
        // Row 5, pixel 10 is the middle of the 20 × 10 image. A pixel takes four bytes, with blue
        // third.
        const auto pixel = layer.pixels().row(5).subspan(4 * 10, 4);
        EXPECT_EQ(pixel[2], 255) << "blue now";
    }

    QFile::remove(path);
    QString error;
    // The result is the number of layers updated, so 0 goes together with a message in error.
    EXPECT_EQ(harness.window().update_linked_smart_object(harness.window().session(),
                                                          session.document.layers()[0].id(), {}, &error),
              0);
    EXPECT_EQ(error, "Linked file linked.png was not found. Use Relink to File... to point it at a new location");
    // An id that matches no layer is answered like a layer of the wrong kind.
    EXPECT_EQ(harness.window().update_linked_smart_object(harness.window().session(), 9999, {}, &error), 0);
    EXPECT_EQ(error, "This layer is not a linked smart object");
    EXPECT_EQ(harness.window().rerender_embedded_smart_object(harness.window().session(),
                                                              session.document.layers()[0].id(), {}, &error),
              0);
    EXPECT_EQ(error, "This layer is not an embedded smart object");
}

TEST(PlaceSmartObjectsWindow, ReRenderingSkipsLockedLayersAndNamesAMissingLinkedFile) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString embedded = magick_image(folder, QStringLiteral("e.png"), 8, 8, QStringLiteral("red"), 72);
    const QString linked = magick_image(folder, QStringLiteral("gone.png"), 8, 8, QStringLiteral("blue"), 72);
    harness.add_document(document_at_72_ppi(40, 40));
    harness.window().place_embedded_file_with_path(embedded);
    harness.window().place_embedded_file_with_path(embedded);
    harness.window().place_linked_file_with_path(linked);
    DocumentSession& session = harness.window().session();
    std::vector<Layer>& layers = session.document.layers();
    ASSERT_EQ(layers.size(), 3u);
    // The lock is set by hand on one of two otherwise equal layers, so a difference between them
    // can only come from it.
    layers[1].metadata()["velmor.smart_object.lock"] = "filters";
    for (Layer& layer : layers) {
        // Blanked pixels reveal which layers the re-render draws again: a skipped layer stays at
        // zero.
        PixelBuffer blank(layer.pixels().width(), layer.pixels().height(), layer.pixels().format());
        layer.set_pixels(blank);
    }
    QFile::remove(linked);
    harness.window().rerender_smart_object_previews(session);
    // Byte 16 is the red value of the fifth pixel in the row, and byte 18, used for the linked
    // layer, is its blue value.
    EXPECT_EQ(layers[0].pixels().row(4)[16], 255) << "re-rendered red";
    EXPECT_EQ(layers[1].pixels().row(4)[16], 0) << "a layer locked for filters keeps its pixels";
    EXPECT_EQ(layers[2].pixels().row(4)[18], 0) << "a missing file leaves the pixels";
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Linked file gone.png was not found");
}

TEST(PlaceSmartObjectsWindow, UndecodableFilesAndLockedLayersChangeNothing) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString garbage = folder.filePath(QStringLiteral("garbage.png"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes open with a genuine PNG signature, so the file looks like a PNG at its start
        // and fails only when the image is decoded.
        file.write("\x89PNG\r\n\x1a\n this is no image at all");
    }
    const QString good = magick_image(folder, QStringLiteral("good.png"), 6, 6, QStringLiteral("red"), 72);
    harness.add_document(document_at_72_ppi(30, 30));
    DocumentSession& session = harness.window().session();
    const std::size_t undo = session.history.undo_states.size();
    QString error;
    EXPECT_FALSE(harness.window().place_file_as_smart_object(session, garbage, {}, {}, &error, nullptr));
    EXPECT_EQ(error, "Could not decode garbage.png");
    EXPECT_TRUE(session.document.layers().empty());
    // A failed placement must not leave an undo step that would undo nothing.
    EXPECT_EQ(session.history.undo_states.size(), undo);

    harness.window().place_embedded_file_with_path(good);
    ASSERT_EQ(session.document.layers().size(), 1u);
    const std::uint64_t id = session.document.layers()[0].id();
    // The same call succeeds once before the lock is set, which ties the later refusal to the
    // lock.
    EXPECT_EQ(harness.window().rerender_embedded_smart_object(session, id, {}, &error), 1);
    session.document.layers()[0].metadata()["velmor.smart_object.lock"] = "filters";
    const PixelBuffer before = session.document.layers()[0].pixels();
    EXPECT_EQ(harness.window().rerender_embedded_smart_object(session, id, {}, &error), 0);
    EXPECT_EQ(error, "This smart object cannot be re-rendered");
    // The whole buffer is compared, so even a partial redraw of the locked layer would show.
    EXPECT_EQ(session.document.layers()[0].pixels().const_bytes(), before.const_bytes());
}

TEST(PlaceSmartObjectsWindow, AWarpedSmartObjectReRendersThroughItsWarp) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString file = magick_image(folder, QStringLiteral("w.png"), 40, 20, QStringLiteral("lime"), 72);
    harness.add_document(document_at_72_ppi(100, 100));
    harness.window().place_embedded_file_with_path(file);
    DocumentSession& session = harness.window().session();
    Layer& layer = session.document.layers().back();
    const Rect placed = layer.bounds();
    expect_quad(quad_of(layer), 30, 40, 40, 20);
    // The mesh is made for the 40 × 20 size of the placed image, with a bend of 50, and its points
    // are copied into the warp below.
    const std::optional<WarpMeshGrid> arc = generate_style_warp_mesh("warpArc", 50, false, 40, 20);
    ASSERT_TRUE(arc);
    SmartObjectWarp warp;
    warp.style = "warpArc";
    warp.value = 50;
    // The orders describe how the flat x and y lists divide into columns and rows, so they must
    // come from the same mesh as the points.
    warp.u_order = arc->columns;
    warp.v_order = arc->rows;
    warp.x = arc->x;
    warp.y = arc->y;
    // The re-render takes the warp from the layer's metadata, so it has to be stored there first.
    layer.metadata()["velmor.smart_object.warp"] = serialize_smart_object_warp(warp);
    harness.window().rerender_smart_object_previews(session);
    // The bounds are read again because the bent shape occupies another rectangle.
    const Rect bent = layer.bounds();
    EXPECT_NE(bent, placed);
    EXPECT_GE(bent.width, placed.width);
    // The arc bends the bottom edge up: the middle of the placed box's bottom
    // row is now empty, the middle near its top still green.
    const auto alpha_at = [&](int x, int y) { return layer.pixels().pixel(x - bent.x, y - bent.y)[3]; };
    EXPECT_EQ(alpha_at(50, 58), 0);
    EXPECT_EQ(alpha_at(50, 45), 255);
    EXPECT_EQ(layer.pixels().pixel(50 - bent.x, 45 - bent.y)[1], 255);
}

TEST(PlaceSmartObjectsWindow, GeometryChangesAreRefusedForSmartFiltersAndUnreadableSmartObjects) {
    test::WindowHarness harness;
    Document filtered = document_at_72_ppi(10, 10);
    Layer with_stack(filtered.allocate_layer_id(), "f", PixelBuffer(2, 2, PixelFormat::rgba8()));
    // A default stack is enough for the refusal; no filter has to be set up in it.
    with_stack.set_smart_filter_stack(SmartFilterStack{});
    filtered.add_layer(std::move(with_stack));
    harness.add_document(std::move(filtered));
    EXPECT_TRUE(harness.window().refuse_document_geometry_change());
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              "Rasterize Smart Filters before changing document geometry");

    Document unreadable = document_at_72_ppi(10, 10);
    Layer broken(unreadable.allocate_layer_id(), "s", PixelBuffer(2, 2, PixelFormat::rgba8()));
    broken.metadata()["velmor.smart_object"] = "id";
    // The layer is marked as a smart object but its corners cannot be parsed, so a geometry change
    // would have nothing to move.
    broken.metadata()["velmor.smart_object.transform"] = "not numbers";
    unreadable.add_layer(std::move(broken));
    // The added document becomes the current one, so the next call judges this document and not
    // the one before it.
    harness.add_document(std::move(unreadable));
    EXPECT_TRUE(harness.window().refuse_document_geometry_change());
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              "Rasterize Smart Objects before changing document geometry");

    harness.add_document(document_at_72_ppi(10, 10));
    // A document without such layers is let through, which shows that the two refusals depend on
    // the content.
    EXPECT_FALSE(harness.window().refuse_document_geometry_change());
}

TEST(PlaceSmartObjectsWindow, SavedSmartObjectsReadBackWithPsdToolsAndOurReader) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString embedded = magick_image(folder, QStringLiteral("inside.png"), 8, 4, QStringLiteral("red"), 72);
    const QString linked = magick_image(folder, QStringLiteral("outside.png"), 6, 6, QStringLiteral("blue"), 72);
    harness.add_document(document_at_72_ppi(40, 40));
    harness.window().place_embedded_file_with_path(embedded);
    harness.window().place_linked_file_with_path(linked);
    DocumentSession& session = harness.window().session();
    // The ids are kept as strings, because both readers must report the same ones after the save.
    const std::string embedded_id = smart_object_source_uuid(session.document.layers()[0]);
    const std::string linked_id = smart_object_source_uuid(session.document.layers()[1]);
    const QString psd = folder.filePath(QStringLiteral("placed.psd"));
    ASSERT_TRUE(harness.window().save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));

    QFile file(embedded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The checksum is taken from the original file, so a match means the PSD carries its exact
    // bytes and not a re-encoded image.
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    const QStringList lines = psd_tools_smart_objects(folder, psd);
    ASSERT_EQ(lines.size(), 2);
    // 8 × 4 centred on the 40 pixel canvas runs from 16, 18 to 24, 22, listed corner by corner.
    EXPECT_EQ(lines[0], QStringLiteral("inside data inside.png %1 %2 16.00 18.00 24.00 18.00 24.00 22.00 16.00 22.00")
                            .arg(QString::fromStdString(embedded_id), sha));
    // A link has no stored bytes, so a dash stands where the checksum would be. 6 × 6 runs from 17
    // to 23 both ways.
    EXPECT_EQ(lines[1],
              QStringLiteral("outside external outside.png %1 - 17.00 17.00 23.00 17.00 23.00 23.00 17.00 23.00")
                            .arg(QString::fromStdString(linked_id)));

    // The same file goes through our own reader, and both sources must be found under the ids they
    // had before the save.
    const Document reopened = psd::DocumentIo::read_file(psd.toStdString(), {});
    const SmartObjectSource* inside = reopened.metadata().smart_object_store.find(embedded_id);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->name, "inside.png");
    const SmartObjectSource* outside = reopened.metadata().smart_object_store.find(linked_id);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->kind, 1u);
    // The PSD was saved in the linked file's own folder, so the relative path is just the name.
    EXPECT_EQ(outside->relative_path, "outside.png");
}

}  // namespace
}  // namespace velmor::ui
