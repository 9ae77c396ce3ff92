// The Magic Eraser on the real main window's canvas over images that
// ImageMagick wrote, at 8 and 16 bits: a click clears the clicked colour
// area, contiguous or everywhere, as one undo step; the settings are clamped;
// the script entry point answers a result record and records no step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/own_codec_test_support.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/document_loading.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// White left half, black right half with a white island (30..35, 5..10), 40 × 20.
[[nodiscard]] Document halves_image(const velmor::test::ScratchFolder& folder, bool deep) {
    const auto path = folder / (deep ? "halves16.png" : "halves8.png");
    // The rectangle corners are inclusive, so black fills columns 20 to 39 and the island is 6 by
    // 6. The PNG32 and PNG64 prefixes force RGBA at 8 and 16 bits per channel, which gives the
    // loaded image an alpha channel at the wanted depth.
    const std::string command = std::string("/usr/bin/convert -size 40x20 xc:white -fill black ") +
                                "-draw 'rectangle 20,0 39,19' -fill white -draw 'rectangle 30,5 35,10' " +
                                (deep ? "-depth 16 PNG64:" : "PNG32:") + velmor::test::shell_quoted(path) + " 2>&1";
    // EXPECT is used because ASSERT needs a function returning void. The command is printed on
    // failure so that it can be run by hand.
    EXPECT_EQ(velmor::test::run_command(command).status, 0) << command;
    return std::move(load_document_from_path(QString::fromStdString(path.string()), TiffPagesChoice::First, false)
                         .document);
}

// The parameter is true for the 16-bit image. The member order matters: the folder and the harness
// must exist before the session's initialiser writes the image and opens it, and the canvas
// reference is taken from the session.
struct MagicEraserWindow : testing::TestWithParam<bool> {
    MagicEraserWindow() : session(harness.add_document(halves_image(folder, GetParam()))), canvas(*session.canvas) {
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        harness.trigger(QStringLiteral("tools.magic_eraser"));
        canvas.setFocus();
        MagicEraserOptions options;
        // With no tolerance and no smoothed edge, a pixel is either cleared or left alone, so the
        // tests can expect exactly 0 or 255.
        options.tolerance = 0;
        options.anti_alias = false;
        canvas.set_magic_eraser_options(options);
    }

    void click(QPoint p) {
        // At zoom 4 a document pixel is 4 widget pixels wide, so an offset of one lands inside it
        // rather than on its edge.
        const QPointF local = canvas.widget_position(p) + QPoint(1, 1);
        QMouseEvent down(QEvent::MouseButtonPress, local, canvas.mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        // sendEvent delivers the event before it returns, so a test can check the pixels straight
        // after click().
        QApplication::sendEvent(&canvas, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, local, canvas.mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&canvas, &up);
    }
    // The alpha of a pixel on the 0..255 scale.
    [[nodiscard]] int alpha(int x, int y) const {
        // The layer is looked up on each call, so no pointer to it has to survive an erase or an
        // undo.
        const Layer& layer = *session.document.find_layer(*session.document.active_layer_id());
        const std::uint8_t* p = layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y);
        if (layer.pixels().format().depth == BitDepth::u16) {
            std::uint16_t v = 0;
            // A 16-bit RGBA pixel takes 8 bytes, with alpha in bytes 6 and 7. Copying them avoids
            // reading through a cast pointer, and dividing by 257 maps 65535 to 255.
            std::memcpy(&v, p + 6, 2);
            return v / 257;
        }
        return p[3];
    }
    [[nodiscard]] std::size_t steps() const { return session.history.undo_states.size(); }

    velmor::test::ScratchFolder folder{"velmor-magic-eraser"};
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_P(MagicEraserWindow, AClickClearsTheContiguousAreaAsOneStep) {
    // Makes sure the file was loaded at its own depth; otherwise the 16-bit run could pass while
    // testing 8-bit pixels.
    ASSERT_EQ(session.document.find_layer(*session.document.active_layer_id())->pixels().format().depth,
              GetParam() ? BitDepth::u16 : BitDepth::u8);
    // Steps are compared with this count, so the test does not depend on whether opening the image
    // left any.
    const std::size_t before = steps();
    click({5, 5});
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(19, 19), 0);
    EXPECT_EQ(alpha(20, 0), 255) << "black stays";
    EXPECT_EQ(alpha(32, 7), 255) << "the white island is not connected";
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Magic Eraser"));
    harness.window().undo();
    EXPECT_EQ(alpha(0, 0), 255);
}

TEST_P(MagicEraserWindow, WithoutContiguityEveryMatchingPixelGoes) {
    // Starts from the fixture's options, so the tolerance stays 0 and contiguity is the one thing
    // that changes. The white island then goes along with the left half, while black at (25, 15)
    // stays.
    MagicEraserOptions options = canvas.magic_eraser_options();
    options.contiguous = false;
    canvas.set_magic_eraser_options(options);
    click({5, 5});
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(32, 7), 0);
    EXPECT_EQ(alpha(25, 15), 255);
}

INSTANTIATE_TEST_SUITE_P(Depths, MagicEraserWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "16bit" : "8bit"; });

TEST(MagicEraserSettings, AreClampedAndOpacityZeroErasesNothing) {
    test::WindowHarness harness;
    DocumentSession& session = harness.add_blank_document(20, 20);
    CanvasWidget& canvas = *session.canvas;
    // The first value is the tolerance and the last the opacity. 300 and -1 are clamped to 255 and
    // 0 here, and the second set, -4 and 150, tries the opposite ends.
    canvas.set_magic_eraser_options(MagicEraserOptions{300, true, true, false, -1});
    EXPECT_EQ(canvas.magic_eraser_options().tolerance, 255);
    EXPECT_EQ(canvas.magic_eraser_options().opacity, 0);
    // At opacity 0 there is nothing to erase even though the tolerance is at its widest, and a
    // null result says so.
    EXPECT_TRUE(canvas.magic_erase_pixels({5, 5}, canvas.magic_eraser_options(), Qt::white).isNull());
    canvas.set_magic_eraser_options(MagicEraserOptions{-4, true, true, false, 150});
    EXPECT_EQ(canvas.magic_eraser_options().tolerance, 0);
    EXPECT_EQ(canvas.magic_eraser_options().opacity, 100);
}

TEST(MagicEraserScript, AnswersARecordAndRecordsNoStep) {
    velmor::test::ScratchFolder folder{"velmor-magic-eraser-script"};
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(halves_image(folder, false));
    CanvasWidget& canvas = *session.canvas;
    const std::size_t before = session.history.undo_states.size();
    MagicEraserOptions options;
    options.tolerance = 0;
    options.anti_alias = false;
    const RetouchStrokeResult result = canvas.apply_magic_eraser({30, 15}, options, Qt::white);
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    // The rectangle bounds the whole black half. It also encloses the island, which is not black
    // and so is not part of the cleared area.
    EXPECT_EQ(result.changed, QRect(20, 0, 20, 20));
    EXPECT_EQ(session.history.undo_states.size(), before);
    const Layer& layer = *session.document.find_layer(*session.document.active_layer_id());
    EXPECT_EQ(layer.pixels().pixel(25, 15)[3], 0);
    EXPECT_EQ(layer.pixels().pixel(5, 5)[3], 255);
    // Sampling all layers reads the composite: the same black area goes.
    options.sample_all_layers = true;
    // (5, 5) lies in the white half, so the changed rectangle is columns 0 to 19. The island at
    // columns 30 to 35 is not connected and stays outside it.
    const RetouchStrokeResult again = canvas.apply_magic_eraser({5, 5}, options, Qt::white);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.changed, QRect(0, 0, 20, 20));
    // The quick mask is a gray target: the entry refuses and changes nothing.
    canvas.set_quick_mask_active(true);
    // The point and options are those of the successful call above, so the refusal is due to the
    // quick mask alone.
    const RetouchStrokeResult refused = canvas.apply_magic_eraser({5, 5}, options, Qt::white);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("Magic Eraser is unavailable while editing a mask or channel"));
    EXPECT_TRUE(refused.changed.isNull());
}

}  // namespace
}  // namespace velmor::ui
