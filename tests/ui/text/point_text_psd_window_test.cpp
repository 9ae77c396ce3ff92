// Point text typed with the Type tool, turned, saved as PSD: the type layer
// psd-tools reads carries the turn, and the file reopens, and redraws from
// its text, with the text where it was.

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/write_options.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_warp_render.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Prints one line per type layer: six numbers, a bar, then the text without its closing carriage
// return. The test splits at the first bar, so the numbers have to come before the text.
constexpr const char* kReadTransforms = R"PY(
import sys
from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.kind == 'type':
        print(' '.join('%.6f' % v for v in layer.transform) + '|' + layer.text.rstrip('\r'))
)PY";

// Alpha bounds are relative to the layer's pixels, so the layer's own position is added to get
// document coordinates. A layer without ink records a failure and gives an empty rectangle, so the
// caller can go on.
QRect ink_of(const Layer& layer) {
    const std::optional<Rect> local = visible_alpha_local_bounds(layer.pixels());
    EXPECT_TRUE(local.has_value());
    return local ? QRect(layer.bounds().x + local->x, layer.bounds().y + local->y, local->width, local->height)
                 : QRect();
}

// The result points into the document's layers. The test asks again after the rotation and after
// the reopening instead of keeping an earlier pointer.
const Layer* first_text_layer(const Document& document) {
    for (const Layer& layer : document.layers()) {
        if (layer_is_text(layer)) {
            return &layer;
        }
    }
    return nullptr;
}

TEST(PointTextPsdWindow, TypedTurnedTextSavesItsTurnAndReopensWhereItWas) {
    namespace tools = velmor::psd::testing;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(600, 400);
    // Key events depend on focus, which Qt gives to widgets of the active window. The wait's
    // result is dropped, and the editor check below decides whether to go on.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    window.activate_tool(CanvasTool::Type);
    CanvasWidget& canvas = *window.active_canvas();
    // Press and release at the same spot amount to a click, which starts point text.
    test::drag_on_canvas(canvas, {200, 150}, {200, 150});
    QTextEdit* editor = test::inline_text_editor(canvas);
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Turned"));
    // Ctrl+Return commits the text; the missing editor on the next line shows that editing has
    // ended.
    test::press_key(editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(test::inline_text_editor(canvas), nullptr);

    const Layer* typed = first_text_layer(window.session().document);
    ASSERT_NE(typed, nullptr);
    // The commit keeps the anchor in the text's own coordinates.
    const std::string* anchor = text_metadata_value(*typed, "velmor.text.file_anchor");
    ASSERT_NE(anchor, nullptr);
    std::istringstream numbers(*anchor);
    // An anchor with fewer than two numbers leaves ay at 1e9, far outside the tolerance, so a
    // short value can't pass as zero.
    double ax = 1e9;
    double ay = 1e9;
    numbers >> ax >> ay;
    // In the text's own coordinates the clicked point is close to 0 0, not the 200 150 of the
    // page.
    EXPECT_NEAR(ax, 0.0, 1.0) << *anchor;
    EXPECT_NEAR(ay, 0.0, 1.0) << *anchor;

    harness.trigger(QStringLiteral("layer.rotate_cw"));
    const Layer* turned = first_text_layer(window.session().document);
    ASSERT_NE(turned, nullptr);
    const QRect before = ink_of(*turned);
    // The upright word is wider than tall, so a taller ink box proves that the turn reached the
    // pixels before the file is examined.
    ASSERT_GT(before.height(), before.width());

    const std::filesystem::path saved = tools::scratch() / "turned-point-text.psd";
    psd::DocumentIo::write_layered_rgb8_file(window.session().document, saved, psd::WriteOptions{});
    const tools::ToolOutput read = tools::run_python("read_transforms.py", kReadTransforms, tools::shell_quoted(saved));
    ASSERT_EQ(read.status, 0) << read.text;
    const std::vector<std::string> lines = tools::lines_of(read.text);
    ASSERT_EQ(lines.size(), 1u) << read.text;
    // Cutting off the text keeps its characters out of the number parsing.
    std::istringstream transform(lines[0].substr(0, lines[0].find('|')));
    double xx = 0, xy = 0, yx = 0, yy = 0, tx = 0, ty = 0;
    // The first pair is where the text's x axis goes: (1, 0) lands on (xx, xy), which is (0, 1)
    // after the turn, with y growing downwards.
    transform >> xx >> xy >> yx >> yy >> tx >> ty;
    // A clockwise quarter turn: the text's x axis points down the page.
    EXPECT_NEAR(xx, 0, 1e-3) << read.text;
    EXPECT_NEAR(xy, 1, 1e-3) << read.text;
    EXPECT_NEAR(yx, -1, 1e-3) << read.text;
    EXPECT_NEAR(yy, 0, 1e-3) << read.text;
    // The origin lies on the turned line, inside its ink's column.
    EXPECT_GE(tx, before.left() - 2) << read.text;
    EXPECT_LE(tx, before.right() + 30) << read.text;
    EXPECT_EQ(lines[0].substr(lines[0].find('|') + 1), "Turned");

    window.open_document_path(QString::fromStdString(saved.string()), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    // Two sessions mean the file opened beside the original. The active session is now the
    // reopened one, while "before" is a plain copy that still describes the first.
    ASSERT_EQ(window.session_store().ids().size(), 2u);
    const Layer* reopened = first_text_layer(window.session().document);
    ASSERT_NE(reopened, nullptr);
    const QRect after = ink_of(*reopened);
    EXPECT_NEAR(after.left(), before.left(), 2);
    EXPECT_NEAR(after.top(), before.top(), 2);
    EXPECT_NEAR(after.right(), before.right(), 2);
    EXPECT_NEAR(after.bottom(), before.bottom(), 2);
    // The reopened pixels may match merely because the file stored them. Redrawing a copy from its
    // text and transform tests those as well, and leaves the open document unchanged.
    Layer redrawn = *reopened;
    ASSERT_TRUE(rerender_text_layer_through_stored_transform(redrawn));
    const QRect again = ink_of(redrawn);
    EXPECT_NEAR(again.left(), before.left(), 2);
    EXPECT_NEAR(again.top(), before.top(), 2);
    EXPECT_NEAR(again.bottom(), before.bottom(), 2);
}

}  // namespace
}  // namespace velmor::ui
