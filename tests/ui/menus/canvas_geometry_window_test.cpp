// Whole-document geometry on the real main window: the canvas turns and
// mirrors run on a worker and match ImageMagick's -rotate, -flip and -flop of
// the flattened image at 8 and 16 bits; Crop to Selection cuts to the
// selection's bounding rectangle like -crop; the Crop tool's commit keeps or
// turns pixels by its angle and drops off-canvas layers; the perspective
// commit refuses a bow-tie; straightening by the ruler line; artboards.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QImage>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <iterator>
#include <thread>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/document_flatten.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/ruler_measurement.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Checks edits that change the whole canvas by flattening the document before and after them and
// comparing the pictures, often against ImageMagick's output for the same operation. The helpers
// below produce a repeatable noise document and the reference image; the tests then run a menu
// action or call the window's commit methods directly, and read back size, history and this status
// text. Undo serves both as a check and as a reset, so that several crops can start from the same
// picture. The crop tests also depend on stored settings, which their fixture clears again.
[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

// Opaque noise at the depth, so that every pixel of a turn can be told apart.
[[nodiscard]] Document noise_document(int width, int height, BitDepth depth) {
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(width, height, format);
    PixelBuffer pixels(width, height, format);
    // A fixed seed gives the same picture on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps around by definition.
    std::uint32_t state = 7;
    for (int y = 0; y < height; ++y) {
        std::span<std::uint8_t> row = pixels.row(y);
        for (std::size_t i = 0; i < row.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // The top byte of the state is used, as the low bits of such a generator repeat after
            // short periods. The first state is 7 * 1664525 + 1013904223 = 1025555898, which gives
            // the byte 61.
            row[i] = static_cast<std::uint8_t>(state >> 24);
        }
        // Opaque alpha, at either depth.
        const std::size_t bytes = depth == BitDepth::u16 ? 2 : 1;
        for (int x = 0; x < width; ++x) {
            for (std::size_t b = 0; b < bytes; ++b) {
                // Alpha is the fourth of four channels, so pixel 1 has it at byte 7 with 8 bits
                // and at bytes 14 and 15 with 16 bits. Setting both bytes to 255 gives 65535 in
                // either byte order. This has to follow the noise loop, which also writes over
                // alpha.
                row[(static_cast<std::size_t>(x) * 4 + 3) * bytes + b] = 255;
            }
        }
    }
    document.add_layer(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    return document;
}

// ImageMagick's result of `arguments` on the flattened image, as 16-bit RGBA.
[[nodiscard]] QImage magick(const QImage& source, const QStringList& arguments) {
    // The folder and its files are deleted when the function returns; the result is already loaded
    // into memory by then.
    QTemporaryDir folder;
    // EXPECT is used here because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(folder.isValid());
    const QString in = folder.filePath(QStringLiteral("in.png"));
    const QString out = folder.filePath(QStringLiteral("out.png"));
    EXPECT_TRUE(source.save(in));
    (void)test::tool_output(QStringLiteral("convert"), QStringList{in} + arguments + QStringList{out});
    return QImage(out).convertToFormat(QImage::Format_RGBA64);
}

TEST(CanvasTransforms, TurnsAndFlipsMatchImageMagickAsOneStepEach) {
    // One menu action, the ImageMagick arguments that should give the same picture, and the
    // history label and status text expected afterwards.
    struct Case {
        const char* id;
        QStringList magick;
        const char* label;
        const char* message;
    };
    const Case cases[] = {
        {"image.rotate_cw", {"-rotate", "90"}, "Rotate canvas", "Rotated canvas clockwise"},
        {"image.rotate_ccw", {"-rotate", "-90"}, "Rotate canvas", "Rotated canvas counterclockwise"},
        {"image.rotate_180", {"-rotate", "180"}, "Rotate canvas", "Rotated canvas 180 degrees"},
        {"image.flip_horizontal", {"-flop"}, "Flip canvas", "Flipped canvas horizontally"},
        {"image.flip_vertical", {"-flip"}, "Flip canvas", "Flipped canvas vertically"},
    };
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16}) {
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        // The sides differ, 7 x 4, so a quarter turn that failed to swap width and height would
        // show up.
        DocumentSession& session = harness.add_document(noise_document(7, 4, depth));
        std::vector<QImage> befores;
        for (const Case& c : cases) {
            // The cases run one after another on the same document, each starting from the result
            // of the one before, so the reference must be made from the current picture and not
            // from the first one. The pictures are kept for the undo loop.
            const QImage before = befores.emplace_back(test::flatten_rgba64(session.document));
            const std::size_t steps = session.history.undo_states.size();
            harness.trigger(QString::fromLatin1(c.id));
            // The worker's edit has to be in the session once trigger returns, since it is
            // compared at once. A difference of 0 in 16-bit channels allows no rounding at all.
            EXPECT_EQ(test::largest_rgba64_difference(test::flatten_rgba64(session.document), magick(before, c.magick)),
                      0)
                << c.id;
            EXPECT_EQ(session.history.undo_states.size(), steps + 1) << c.id;
            EXPECT_EQ(session.history.current_label, QString::fromLatin1(c.label)) << c.id;
            EXPECT_EQ(status(window), QString::fromLatin1(c.message)) << c.id;
            EXPECT_EQ(session.document.color_state().depth, depth) << c.id;
            EXPECT_FALSE(window.preview_dialog_edit_locked()) << c.id;
        }
        // Each undo gives back the picture before its step.
        for (auto it = std::rbegin(befores); it != std::rend(befores); ++it) {
            window.undo();
            EXPECT_EQ(test::largest_rgba64_difference(test::flatten_rgba64(session.document), *it), 0);
        }
    }
}

// Covers the three ways the callback can end: false and an exception both give an empty result,
// while true gives back the edited copy. In none of them does the session's own document change.
TEST(CanvasTransforms, TheWorkerEditRunsOnACopyAndItsEndsReachTheCaller) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(noise_document(5, 3, BitDepth::u8));
    const std::thread::id gui = std::this_thread::get_id();
    std::thread::id worker;
    const std::optional<Document> unchanged = window.changed_document_with_processing([&](Document& copy) {
        // Written on the worker thread and read after the call, which works because the call
        // returns only when the callback has finished.
        worker = std::this_thread::get_id();
        copy.layers().clear();
        // Returning false drops the copy even though its layers were cleared just before.
        return false;
    });
    EXPECT_FALSE(unchanged.has_value());
    EXPECT_NE(worker, gui);
    EXPECT_EQ(session.document.layers().size(), 1U);
    EXPECT_FALSE(window.preview_dialog_edit_locked());

    // The return type has to be written out, since a lambda that only throws would otherwise be
    // deduced to return void. The exception is thrown on the worker and has to arrive as a status
    // message instead of ending the program.
    EXPECT_FALSE(window.changed_document_with_processing(
                         [](Document&) -> bool { throw std::runtime_error("edit failed"); })
                     .has_value());
    EXPECT_EQ(status(window), QStringLiteral("The document could not be changed: edit failed"));
    EXPECT_FALSE(window.preview_dialog_edit_locked()) << "released after the exception";

    const std::optional<Document> edited = window.changed_document_with_processing([](Document& copy) {
        copy.layers().clear();
        return true;
    });
    ASSERT_TRUE(edited.has_value());
    EXPECT_TRUE(edited->layers().empty());
    EXPECT_EQ(session.document.layers().size(), 1U) << "the session keeps its document";
}

TEST(CanvasCrops, CropToSelectionCutsToTheBoundingRectangleLikeImageMagick) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(noise_document(12, 10, BitDepth::u8));
    CanvasWidget& canvas = *session.canvas;
    const QImage before = test::flatten_rgba64(session.document);
    // An ellipse is used so that the selection differs from its bounding rectangle: the crop must
    // keep the corner pixels that lie outside the ellipse.
    canvas.select_region(QRegion(QRect(2, 3, 7, 5), QRegion::Ellipse));
    // Read before the crop, which clears the selection. Taking the rectangle from the canvas
    // avoids assuming which pixels the ellipse covers at its edges.
    const QRect bounds = canvas.selected_document_rect().value_or(QRect());
    ASSERT_FALSE(bounds.isEmpty());
    harness.trigger(QStringLiteral("image.crop_to_selection"));
    EXPECT_EQ(status(window), QStringLiteral("Cropped to selection"));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Crop"));
    EXPECT_FALSE(canvas.has_selection());
    // ImageMagick's form is width x height + x + y; a full 7 x 5 box at (2, 3) would be written
    // 7x5+2+3.
    const QString geometry =
        QStringLiteral("%1x%2+%3+%4").arg(bounds.width()).arg(bounds.height()).arg(bounds.x()).arg(bounds.y());
    EXPECT_EQ(test::largest_rgba64_difference(test::flatten_rgba64(session.document),
                                              magick(before, {"-crop", geometry, "+repage"})),
              0);
}

// Starts every crop test from one 40 x 30 noise layer. session refers to an object owned by
// harness, so harness must be declared before it.
struct CropCommit : testing::Test {
    CropCommit() : session(harness.add_document(noise_document(40, 30, BitDepth::u8))) {}
    // The settings outlive a single test, so the keys that tests write are removed here, even
    // after a failed assertion; otherwise later tests would crop with the wrong options.
    ~CropCommit() override {
        app_settings().remove(QStringLiteral("tools/cropDeletePixels"));
        app_settings().remove(QStringLiteral("tools/cropDeleteLayers"));
    }
    test::WindowHarness harness;
    DocumentSession& session;
};

TEST_F(CropCommit, TheAngleDecidesWhetherKeptPixelsStayOutside) {
    app_settings().setValue(QStringLiteral("tools/cropDeletePixels"), false);
    const QImage before = test::flatten_rgba64(session.document);
    // Inclusive corners: a 20 x 16 box from (5, 4).
    const QRect box(QPoint(5, 4), QPoint(24, 19));
    // An angle of 0.005 still counts as no turn, so the setting to keep outside pixels is
    // honoured: the layer stays 40 x 30 and only moves by (-5, -4).
    harness.window().commit_crop_rect(box, 0.005);
    ASSERT_EQ(session.document.width(), 20);
    ASSERT_EQ(session.document.height(), 16);
    EXPECT_EQ(session.document.layers().front().bounds(), (Rect{-5, -4, 40, 30})) << "the pixels outside are kept";
    EXPECT_EQ(status(harness.window()), QStringLiteral("Cropped"));
    EXPECT_EQ(test::largest_rgba64_difference(test::flatten_rgba64(session.document),
                                              magick(before, {"-crop", "20x16+5+4", "+repage"})),
              0);

    // Puts the 40 x 30 document back so that the second crop differs from the first in its angle
    // alone.
    harness.window().undo();
    ASSERT_EQ(session.document.width(), 40);
    // From 0.01 on the crop counts as turned. The setting still says to keep the pixels, yet the
    // layer must end up no larger than the 20 x 16 canvas.
    harness.window().commit_crop_rect(box, 0.01);
    ASSERT_EQ(session.document.width(), 20);
    const Rect turned = session.document.layers().front().bounds();
    EXPECT_LE(turned.width, 20) << "a turned crop cuts the pixels away";
    EXPECT_LE(turned.height, 16);
}

TEST_F(CropCommit, OffCanvasLayersAreDeletedAndCounted) {
    app_settings().setValue(QStringLiteral("tools/cropDeleteLayers"), true);
    Document& document = session.document;
    // The crop box covers x 5 to 24 and y 4 to 19. This layer starts at x 34 and the next one at y
    // 26, so both lie wholly outside, while the noise layer overlaps the box and stays.
    document.add_layer(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(4, 4, 3), 34, 24));
    document.add_layer(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(3, 3, 5), 0, 26));
    // The layers were added straight to the document and not through a command, so the canvas has
    // to be told.
    session.canvas->document_changed();
    harness.window().commit_crop_rect(QRect(QPoint(5, 4), QPoint(24, 19)), 0.0);
    EXPECT_EQ(status(harness.window()), QStringLiteral("Cropped, off-canvas layers deleted: 2"));
    EXPECT_EQ(document.layers().size(), 1U);
    // The deleted layers come back with the same undo as the crop.
    harness.window().undo();
    EXPECT_EQ(document.layers().size(), 3U);
}

TEST_F(CropCommit, ABowTiePerspectiveIsRefusedAndChangesNothing) {
    const std::size_t steps = session.history.undo_states.size();
    // The first and third edges are the two diagonals of one rectangle and cross at (16, 13.5).
    // The same corners taken in order round the edge would be a valid crop.
    harness.window().commit_perspective_crop_quad({QPointF(2, 2), QPointF(30, 25), QPointF(30, 2), QPointF(2, 25)});
    EXPECT_EQ(status(harness.window()), QStringLiteral("The corners must form a convex shape"));
    EXPECT_EQ(session.history.undo_states.size(), steps);
    EXPECT_EQ(session.document.width(), 40);
}

TEST_F(CropCommit, PerspectiveFieldsSizeTheResultAndSetItsResolution) {
    harness.window().activate_tool(CanvasTool::PerspectiveCrop);
    auto* width = harness.window().findChild<QSpinBox*>(QStringLiteral("perspectiveCropWidthSpin"));
    auto* height = harness.window().findChild<QSpinBox*>(QStringLiteral("perspectiveCropHeightSpin"));
    auto* resolution = harness.window().findChild<QDoubleSpinBox*>(QStringLiteral("perspectiveCropResolutionSpin"));
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->maximum(), 10000.0);
    // Remembered because a resolution of 0 must leave the document's own value alone.
    const double kept = session.document.print_settings().horizontal_resolution;
    // Blank fields: the mean of opposite sides, (20 + 24) / 2 and (14 + 14.56) / 2 rounded.
    const std::array<QPointF, 4> corners{QPointF(2, 2), QPointF(22, 2), QPointF(26, 16), QPointF(2, 16)};
    width->setValue(0);
    height->setValue(0);
    resolution->setValue(0.0);
    harness.window().commit_perspective_crop_quad(corners);
    EXPECT_EQ(status(harness.window()), QStringLiteral("Cropped and straightened"));
    EXPECT_EQ(session.document.width(), 22);
    EXPECT_EQ(session.document.height(), 14);
    EXPECT_EQ(session.document.print_settings().horizontal_resolution, kept);
    // The second crop uses the same corners, so it needs the uncropped document again.
    harness.window().undo();

    // Values above zero replace the measured 22 x 14, and the one resolution field sets both axes.
    width->setValue(12);
    height->setValue(9);
    resolution->setValue(150.0);
    harness.window().commit_perspective_crop_quad(corners);
    EXPECT_EQ(session.document.width(), 12);
    EXPECT_EQ(session.document.height(), 9);
    EXPECT_EQ(session.document.print_settings().horizontal_resolution, 150.0);
    EXPECT_EQ(session.document.print_settings().vertical_resolution, 150.0);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Perspective Crop"));
}

TEST_F(CropCommit, StraightenImageLevelsTheLineAndTellsTheAmount) {
    CanvasWidget& canvas = *session.canvas;
    // The sloped cases cover both kinds of line. From (5, 20) to (25, 8) is 20 across and 12 up,
    // atan(12 / 20) = 30.96 degrees, and is levelled. From (13, 2) to (10, 19) is 3 across and 17
    // down, nearer to upright, so it is turned by atan(3 / 17) = 10.01 degrees to stand vertical.
    struct Case {
        RulerLine line;
        const char* message;
    };
    // The line's ends lie on whole pixels; screen y grows downwards.
    const Case cases[] = {
        {RulerLine{QPointF(0, 20), QPointF(14324, 19)}, "The line is already straight"},  // 0.004°
        {RulerLine{QPointF(5, 20), QPointF(25, 8)}, "Straightened image 30.96 degrees clockwise"},
        {RulerLine{QPointF(13, 2), QPointF(10, 19)}, "Straightened image 10.01 degrees counterclockwise"},
    };
    for (const Case& c : cases) {
        const std::size_t steps = session.history.undo_states.size();
        // The size before the turn is needed later, as the expected crop is worked out from it.
        const int width = session.document.width();
        const int height = session.document.height();
        canvas.set_ruler_line(c.line);
        harness.window().straighten_with_ruler(true);
        EXPECT_EQ(status(harness.window()), QString::fromLatin1(c.message));
        const bool turned = session.history.undo_states.size() == steps + 1;
        // Only the messages for a real turn begin with S, so the first letter tells whether a
        // history step is expected.
        EXPECT_EQ(turned, c.message[0] == 'S') << c.message;
        if (turned) {
            EXPECT_EQ(session.history.current_label, QStringLiteral("Straighten Image"));
            // The ruler line is used up by the turn, as it would no longer match the picture.
            EXPECT_FALSE(canvas.ruler_line().has_value());
            const Rect expected = ruler_straighten_crop(width, height, ruler_straighten_degrees(c.line));
            EXPECT_EQ(session.document.width(), expected.width);
            EXPECT_EQ(session.document.height(), expected.height);
            // Gives the next case the 40 x 30 canvas again.
            harness.window().undo();
        }
    }
}

TEST(CanvasArtboards, TurnsProceedAndCropsRefuse) {
    test::WindowHarness harness;
    Document document = noise_document(30, 20, BitDepth::u8);
    Layer board(document.allocate_layer_id(), "Artboard", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = Rect{0, 0, 10, 10};
    board.set_artboard(artboard);
    document.add_layer(std::move(board));
    DocumentSession& session = harness.add_document(std::move(document));
    // Without a selection the command might stop for another reason; with one, the refusal can
    // only come from the artboard.
    session.canvas->select_region(QRegion(QRect(1, 1, 5, 5)));
    harness.trigger(QStringLiteral("image.crop_to_selection"));
    const QString refusal =
        QStringLiteral("Crop does not apply to a document with artboards; resize an artboard with the Artboard tool");
    EXPECT_EQ(status(harness.window()), refusal);
    // The tool's commit is called directly to show that it refuses by itself, with the same
    // message as the menu action.
    harness.window().commit_crop_rect(QRect(0, 0, 5, 5), 0.0);
    EXPECT_EQ(status(harness.window()), refusal);
    EXPECT_EQ(session.document.width(), 30);
    harness.trigger(QStringLiteral("image.rotate_cw"));
    // A quarter turn swaps the sides, 30 x 20 to 20 x 30, so the width alone shows that it went
    // ahead.
    EXPECT_EQ(session.document.width(), 20);
    EXPECT_EQ(status(harness.window()), QStringLiteral("Rotated canvas clockwise"));
}

}  // namespace
}  // namespace velmor::ui
