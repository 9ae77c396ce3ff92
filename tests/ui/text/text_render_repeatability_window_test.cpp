// The same text layer metadata draws the same pixels however and whenever
// it is rendered: typed first in a process, typed again after the inline
// editor has painted on screen, or drawn from the metadata alone. So an edit
// that is taken back before the commit changes nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_render.h"

namespace velmor::ui {
namespace {

// Drives a real window through the type tool. Each action goes to the canvas or the open inline
// editor as input, so the text takes the same way from key press to committed layer as in normal
// use.
class Typing {
public:
    // The document has to exist first, because canvas() and document() dereference the active
    // canvas. The window is activated before the tool is chosen, and the result of the wait is
    // deliberately ignored.
    Typing() {
        harness_.add_blank_document(1000, 800);
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        window().activate_tool(CanvasTool::Type);
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return *canvas().document(); }

    // The zoom is reset on each click so that all texts are placed at the same scale. A drag that
    // ends where it starts acts as a click.
    void click(QPoint at) {
        canvas().set_zoom(1.0);
        test::drag_on_canvas(canvas(), at, at);
    }
    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }
    // Each character painted on screen before the next, as a person sees it.
    void type(const QString& text) {
        // The editor is looked up again for each character, so no pointer is kept across the event
        // processing in paint().
        for (const QChar character : text) {
            test::type_characters(editor(), QString(character));
            paint();
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        test::press_key(editor(), key, modifiers);
    }
    // repaint() draws at once, where update() would only queue a request. The editor is fetched
    // after the events have run, since it may be closed by then, and its viewport is the widget
    // that shows the text.
    void paint() {
        QCoreApplication::processEvents();
        if (QTextEdit* e = editor()) {
            e->viewport()->repaint();
        }
        canvas().repaint();
    }
    // The keys go to the inline editor, so one must be open.
    void commit() { key(Qt::Key_Return, Qt::ControlModifier); }
    // Relies on the committed text being the last layer. The id is returned, not a reference, so
    // it can be looked up again after further edits.
    std::uint64_t make_text(const QString& text, QPoint at) {
        click(at);
        type(text);
        commit();
        return document().layers().back().id();
    }
    [[nodiscard]] const Layer& layer(std::uint64_t id) { return *document().find_layer(id); }
    [[nodiscard]] int undo_steps() { return static_cast<int>(window().session().history.undo_states.size()); }

private:
    test::WindowHarness harness_;
};

// An empty first buffer counts as a mismatch, so two renders that both produced nothing do not
// pass as equal.
[[nodiscard]] bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
    return !a.empty() && a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           a.const_bytes() == b.const_bytes();
}

// Every key but where the layer stands.
[[nodiscard]] std::map<std::string, std::string> metadata_but_place(const Layer& layer) {
    std::map<std::string, std::string> out(layer.metadata().begin(), layer.metadata().end());
    out.erase("velmor.text.transform");
    return out;
}

const char* const kTexts[] = {"Ink test", "Wavy glyphs, quietly 0.5"};

TEST(TextRenderRepeatability, TypingTheSameTextAgainAfterTheEditorPaintedGivesTheSamePixels) {
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        Typing t;
        const std::uint64_t first = t.make_text(QString::fromUtf8(text), {40, 90});
        // Held by value, so the later comparisons use the pixels as they were before any more
        // typing.
        const PixelBuffer first_pixels = t.layer(first).pixels();
        // Only the vertical position differs between the three texts.
        const std::uint64_t second = t.make_text(QString::fromUtf8(text), {40, 300});
        const std::uint64_t third = t.make_text(QString::fromUtf8(text), {40, 500});
        // Asserted before the pixels, because a pixel comparison says nothing about repeatable
        // rendering if the metadata already differs.
        ASSERT_EQ(metadata_but_place(t.layer(first)), metadata_but_place(t.layer(second)));
        ASSERT_EQ(metadata_but_place(t.layer(first)), metadata_but_place(t.layer(third)));
        EXPECT_TRUE(same_pixels(first_pixels, t.layer(second).pixels()));
        EXPECT_TRUE(same_pixels(first_pixels, t.layer(third).pixels()));
        // Only the sizes are compared, as the layers stand at different heights.
        EXPECT_EQ(t.layer(first).bounds().width, t.layer(second).bounds().width);
        EXPECT_EQ(t.layer(first).bounds().height, t.layer(second).bounds().height);
    }
}

TEST(TextRenderRepeatability, TypedPixelsEqualTheRenderOfTheMetadataBeforeAndAfterMoreEditing) {
    Typing t;
    const std::uint64_t id = t.make_text(QStringLiteral("Ink test"), {40, 90});
    const PixelBuffer typed = t.layer(id).pixels();
    const std::optional<RenderedTextPixels> right_away = render_text_layer_from_metadata(t.layer(id));
    ASSERT_TRUE(right_away);
    EXPECT_TRUE(same_pixels(typed, right_away->pixels));
    // More text painted by the editor on screen, at other pen positions.
    t.click({300, 600});
    t.type(QStringLiteral("kerning in motion: AVA Wo ff"));
    t.commit();
    // Repeated so that a render which disturbs the next one would show as well.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::optional<RenderedTextPixels> later = render_text_layer_from_metadata(t.layer(id));
        ASSERT_TRUE(later);
        EXPECT_TRUE(same_pixels(typed, later->pixels));
    }
}

TEST(TextRenderRepeatability, TypingACharacterAndDeletingItBeforeTheCommitRecordsNoStep) {
    Typing t;
    const std::uint64_t id = t.make_text(QStringLiteral("Ink test"), {40, 90});
    const PixelBuffer before = t.layer(id).pixels();
    // Counted after the first commit, so that the step which made the layer is already included.
    const int steps = t.undo_steps();
    const Rect b = t.layer(id).bounds();
    // The middle of the layer's bounds, so that the click reopens this text and does not start a
    // new one.
    t.click({b.x + b.width / 2, b.y + b.height / 2});
    ASSERT_NE(t.editor(), nullptr);
    // The click left the cursor somewhere in the text. From the end, the typed character is
    // appended and Backspace removes exactly that one.
    t.key(Qt::Key_End);
    t.type(QStringLiteral("x"));
    t.key(Qt::Key_Backspace);
    t.paint();
    t.commit();
    EXPECT_EQ(t.undo_steps(), steps);
    EXPECT_TRUE(same_pixels(before, t.layer(id).pixels()));
}

}  // namespace
}  // namespace velmor::ui
