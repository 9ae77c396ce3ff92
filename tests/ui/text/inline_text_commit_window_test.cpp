// New text typed with the Type and Type Mask tools on the real canvas of
// the shown window: presses and drags open the editor with its automatic
// size and box, keys and focus moves end it, and the document then holds
// the text layer (or nothing) with its name, metadata, pixels, status text
// and undo step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QRawFont>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/sample_access.h"
#include "support/qt_print.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_commit.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_outlines.h"

namespace velmor::ui {
namespace {

// Types text in a shown window and checks the editor while it is open and the document after it
// has ended. The window tests share this fixture: it opens a blank 1000 x 800 document, sends
// presses to the canvas and keys to the editor, and reads back layers, undo steps and status text.
// The order is tool, press, typing, ending key, because the chosen tool decides what a press opens
// and the editor is gone after a commit or cancel. Later tests build on the same steps for font
// substitution, character formats, paths and small sizes.
class Typing {
public:
    // The Escape setting is written while the harness is being set up, before any text is typed.
    // With true, Escape commits typed text; with false it cancels it.
    explicit Typing(bool escape_commits = true)
        : harness_([escape_commits](QSettings& settings) {
              settings.setValue(QStringLiteral("input/escapeCommitsText"), escape_commits);
          }) {
        harness_.add_blank_document(1000, 800);
        // Focus checks and commits on focus loss need an active window. The result of the wait is
        // dropped, so a window that does not become active shows up only in the tests that depend
        // on it.
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    // Looks the canvas up on each call and dereferences it, so a document must be open; the
    // constructor sees to that.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return *canvas().document(); }

    void use_tool(CanvasTool tool) { window().activate_tool(tool); }

    // Presses at one document point and releases at another, with the view at 100 %.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Set on each drag, so a zoom chosen earlier is lost. Tests that press at another zoom
        // call drag_on_canvas themselves.
        canvas().set_zoom(1.0);
        test::drag_on_canvas(canvas(), from, to, modifiers);
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { drag(at, at, modifiers); }

    // Asked anew on each call, since the editor comes and goes with each piece of text. A pointer
    // or reference kept by a test is good only until the text is committed or cancelled.
    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }
    // Key events carrying each character, also outside Latin-1.
    void type(const QString& text) { test::type_characters(editor(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        test::press_key(editor(), key, modifiers);
    }
    // Picks the percentage from the status bar's zoom presets.
    void zoom_through_presets(double percent) {
        // Changes the zoom through the menu, so an editor that is open stays open, where drag
        // would send a press. The exact comparison of doubles works because the callers pass whole
        // percentages, 50 and 200.
        auto* presets = window().findChild<QMenu*>(QStringLiteral("statusZoomPresetsMenu"));
        ASSERT_NE(presets, nullptr);
        for (QAction* action : presets->actions()) {
            if (action->data().toDouble() == percent) {
                action->trigger();
                // Lets the change of zoom reach the open editor before the caller reads sizes from
                // it.
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no zoom preset " << percent;
    }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }
    // Tests compare this with a count taken at their start and not with a fixed number, so steps
    // from setting up the document do not matter.
    [[nodiscard]] int undo_steps() { return static_cast<int>(window().session().history.undo_states.size()); }

    // Searches the top level only and returns the first match. Null is a wanted result too: it
    // shows that the provisional layer named Type is gone.
    [[nodiscard]] const Layer* layer_named(const std::string& name) {
        for (const Layer& layer : document().layers()) {
            if (layer.name() == name) {
                return &layer;
            }
        }
        return nullptr;
    }

private:
    test::WindowHarness harness_;
};

// An absent key and an empty value both give an empty string. Where the difference matters, the
// tests ask metadata().contains instead.
[[nodiscard]] std::string meta(const Layer& layer, const char* key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? std::string() : it->second;
}

// Each alpha above 0 counts, faint edges included, so the result tells whether something was drawn
// and not how solid it is.
[[nodiscard]] int opaque_pixels(const Layer& layer) {
    int count = 0;
    const PixelBuffer& pixels = layer.pixels();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            count += display_rgba8_at(pixels, x, y)[3] > 0 ? 1 : 0;
        }
    }
    return count;
}

TEST(TypeToolNewText, PressesAndDragsOpenTheEditorWithItsBoxAndAutomaticSize) {
    struct Case {
        const char* name;
        QPoint from;
        QPoint to;
        const char* flow;
        int width;
        int height;
        int size;
    };
    // The release point belongs to the box: 300 to 315 is 16 wide and 300 to 499 is 200. A drag 15
    // wide and 199 down stays a click, so height alone does not make a box. Text from a click gets
    // size 50 and a width of 520, or 160 at x 950, where the document has just 50 pixels left.
    // Both boxes get half their height as size: 40 gives 20 and 16 gives 8.
    const Case cases[] = {
        {"click at x 100", {100, 200}, {100, 200}, "point", 520, 96, 50},
        {"click at x 950", {950, 200}, {950, 200}, "point", 160, 96, 50},
        {"15 x 200 drag is a click", {300, 100}, {314, 299}, "point", 520, 96, 50},
        {"16 x 16 drag", {300, 100}, {315, 115}, "box", 16, 16, 8},
        {"box 40 high", {300, 100}, {499, 139}, "box", 200, 40, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typing t;
        t.use_tool(CanvasTool::Type);
        // Counted without the editor's preview, so the difference later is the provisional layer
        // alone.
        const std::size_t layers_before = test::layers_without_text_preview(t.document());
        t.drag(c.from, c.to);
        QTextEdit* editor = t.editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(text_editor_string(*editor, "velmor.documentTextFlow"), QString::fromLatin1(c.flow));
        EXPECT_EQ(text_editor_box_width(*editor), c.width);
        // Point text's height follows its content once laid out; a box keeps its own.
        if (QLatin1String(c.flow) == QLatin1String("box")) {
            EXPECT_EQ(text_editor_box_height(*editor), c.height);
        }
        EXPECT_EQ(text_editor_text_size(*editor), c.size);
        // The position is where the press began, which in the box cases is the top left corner.
        EXPECT_EQ(text_editor_document_x(*editor), c.from.x());
        EXPECT_EQ(text_editor_document_y(*editor), c.from.y());
        // The placeholder is selected as a whole, so the first typed character replaces it.
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("Type"));
        EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("Type"));
        EXPECT_TRUE(editor->hasFocus());
        ASSERT_EQ(test::layers_without_text_preview(t.document()), layers_before + 1);
        const Layer& provisional = test::top_layer_without_text_preview(t.document());
        EXPECT_EQ(provisional.name(), "Type");
        // The layer is in the document while the editor is still open and carries this key as its
        // mark. The commit has to remove the key, which the next test checks.
        EXPECT_EQ(meta(provisional, "velmor.internal.provisional_text"), "true");
        EXPECT_EQ(t.document().active_layer_id(), provisional.id());
    }
}

TEST(TypeToolNewText, TypingAndCtrlReturnCommitOneTypeStepWithTheLayerNamedAfterTheText) {
    struct Case {
        const char* name;
        QString typed;
        std::string layer_name;
    };
    // Up to 24 units the name is the text itself; the 25th turns it into 24 units and three dots.
    // For the name, white space is trimmed at the ends and runs of it become one space, a no-break
    // space included. The stored text stays exactly as typed.
    const Case cases[] = {
        {"short", QStringLiteral("Hello"), "Hello"},
        {"24 units kept whole", QStringLiteral("abcdefghijklmnopqrstuvwx"), "abcdefghijklmnopqrstuvwx"},
        {"25 units cut", QStringLiteral("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrstuvwx..."},
        {"white space simplified", QStringLiteral("  two   words  "), "two words"},
        {"no-break space kept in the text", QStringLiteral("Hi\u00A0there"), "Hi there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typing t;
        t.use_tool(CanvasTool::Type);
        const int steps = t.undo_steps();
        t.click({100, 200});
        ASSERT_NE(t.editor(), nullptr);
        t.type(c.typed);
        t.key(Qt::Key_Return, Qt::ControlModifier);
        t.key(Qt::Key_Return, Qt::ControlModifier);  // a second commit does nothing
        EXPECT_EQ(t.editor(), nullptr);
        // One step for the whole text: neither the single characters nor the second commit add
        // one.
        EXPECT_EQ(t.undo_steps(), steps + 1);
        EXPECT_EQ(t.window().session().history.current_label, QStringLiteral("Type"));
        EXPECT_EQ(t.status(), QStringLiteral("Created text layer"));
        const Layer& top = test::top_layer_without_text_preview(t.document());
        EXPECT_EQ(top.name(), c.layer_name);
        EXPECT_EQ(t.document().active_layer_id(), top.id());
        EXPECT_EQ(meta(top, "velmor.text"), c.typed.toStdString());
        EXPECT_FALSE(top.metadata().contains("velmor.internal.provisional_text"));
        EXPECT_GT(opaque_pixels(top), 0);
        EXPECT_EQ(t.layer_named("Type"), nullptr);
    }
}

TEST(TypeToolNewText, TheCommittedPixelsSitAtTheClickAndTheTransformIsTheClickTranslation) {
    Typing t;
    t.use_tool(CanvasTool::Type);
    // The three channels differ from one another, so swapped channels would show in the pixel
    // check below.
    t.canvas().set_primary_color(QColor(200, 20, 30));
    t.click({100, 200});
    t.type(QStringLiteral("HH"));
    t.key(Qt::Key_Return, Qt::ControlModifier);
    const Layer& top = test::top_layer_without_text_preview(t.document());
    const Rect bounds = top.bounds();
    // Ink of a 50-pixel capital starts near the click and lies below it.
    EXPECT_LE(std::abs(bounds.x - 100), 10);
    EXPECT_GE(bounds.y, 190);
    EXPECT_LE(bounds.y, 230);
    EXPECT_GT(bounds.height, 25);
    const std::optional<LayerAffineTransform> transform = parse_layer_affine_transform(meta(top, "velmor.text.transform"));
    ASSERT_TRUE(transform.has_value());
    // The first four numbers are the identity and the last two the click. They are compared
    // exactly, as nothing here is measured from the ink.
    EXPECT_EQ(*transform, (LayerAffineTransform{1, 0, 0, 1, 100, 200}));
    // The ink is the primary colour.
    bool found = false;
    // Stops at the first fully covered pixel. Edge pixels are passed over, because rounding at
    // partial alpha could shift their colour.
    for (int y = 0; y < top.pixels().height() && !found; ++y) {
        for (int x = 0; x < top.pixels().width() && !found; ++x) {
            const auto rgba = display_rgba8_at(top.pixels(), x, y);
            if (rgba[3] == 255) {
                EXPECT_EQ(rgba[0], 200);
                EXPECT_EQ(rgba[1], 20);
                EXPECT_EQ(rgba[2], 30);
                found = true;
            }
        }
    }
    EXPECT_TRUE(found);
}

TEST(TypeToolNewText, EscapeCommitsTypedTextAndCancelsThePlaceholderAndEmptyText) {
    struct Case {
        const char* name;
        QString typed;  // null: nothing typed
        bool escape_commits;
        bool layer_made;
        const char* status;
    };
    // A null string and three spaces are different cases: with null the placeholder stays
    // untouched, while the spaces replace it with text that shows nothing. Both end without a
    // layer or an undo step, but only the untouched placeholder reports a cancel.
    const Case cases[] = {
        {"typed, escape commits", QStringLiteral("Ab"), true, true, "Created text layer"},
        {"typed, escape cancels", QStringLiteral("Ab"), false, false, "Canceled text edit"},
        {"placeholder untouched", QString(), true, false, "Canceled text edit"},
        {"only spaces", QStringLiteral("   "), true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typing t(c.escape_commits);
        t.use_tool(CanvasTool::Type);
        const std::size_t layers_before = test::layers_without_text_preview(t.document());
        const int steps = t.undo_steps();
        // A message left from setting up would otherwise fail the case that expects an empty
        // status.
        t.window().statusBar()->clearMessage();
        t.click({100, 200});
        if (!c.typed.isNull()) {
            t.type(c.typed);
        }
        t.key(Qt::Key_Escape);
        EXPECT_EQ(t.editor(), nullptr);
        EXPECT_EQ(test::layers_without_text_preview(t.document()), layers_before + (c.layer_made ? 1 : 0));
        EXPECT_EQ(t.undo_steps(), steps + (c.layer_made ? 1 : 0));
        // Holds for each case, committed or cancelled: the provisional layer may not stay behind
        // under its first name.
        EXPECT_EQ(t.layer_named("Type"), nullptr);
        EXPECT_EQ(t.status(), QString::fromLatin1(c.status));
    }
}

// The key events already carry the finished character along with the modifiers that produced it.
// The editor has to go by the character; going by Control and Alt would run a shortcut or drop the
// letter.
TEST(TypeToolNewText, AltGrCharactersAreTypedAndTheKeypadEnterCommitsWherePlainReturnBreaksTheLine) {
    Typing t;
    t.use_tool(CanvasTool::Type);
    const std::size_t layers_before = test::layers_without_text_preview(t.document());
    t.click({100, 200});
    ASSERT_NE(t.editor(), nullptr);
    t.type(QStringLiteral("A"));
    // Control+Alt+E merges layers elsewhere; here it is the euro sign of the keyboard.
    QTest::sendKeyEvent(QTest::Click, t.editor(), Qt::Key_E, QStringLiteral("\u20AC"),
                        Qt::ControlModifier | Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Click, t.editor(), Qt::Key_Q, QStringLiteral("@"), Qt::AltModifier);
    t.key(Qt::Key_Return);
    // A plain Return must leave the editor open, as the B still has to go into the second line.
    ASSERT_NE(t.editor(), nullptr);
    t.type(QStringLiteral("B"));
    EXPECT_EQ(t.editor()->toPlainText(), QStringLiteral("A\u20AC@\nB"));
    t.key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(t.editor(), nullptr);
    EXPECT_EQ(t.status(), QStringLiteral("Created text layer"));
    EXPECT_EQ(test::layers_without_text_preview(t.document()), layers_before + 1);  // no merged copy
    const Layer& top = test::top_layer_without_text_preview(t.document());
    // The line break is stored as a line feed and not as Qt's paragraph separator.
    EXPECT_EQ(meta(top, "velmor.text"), "A\u20AC@\nB");
}

TEST(TypeToolNewText, AFocusMoveCommitsOnceAndAClickOnTheCanvasCommitsAndStartsNothing) {
    Typing t;
    t.use_tool(CanvasTool::Type);
    const int steps = t.undo_steps();
    t.click({100, 200});
    t.type(QStringLiteral("One"));
    t.key(Qt::Key_Return, Qt::ControlModifier);
    // Ctrl+Return then a focus change: still one step.
    auto* elsewhere = new QLineEdit(&t.window());
    // A widget has to be visible to take the focus. The window is its parent and deletes it.
    elsewhere->show();
    elsewhere->setFocus();
    // Runs queued focus work, so that a second commit would show in the step count.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.undo_steps(), steps + 1);

    // Opening a new editor takes the focus away from the line edit, so the next setFocus is a real
    // change of focus again.
    t.click({100, 400});
    t.type(QStringLiteral("Two"));
    elsewhere->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.editor(), nullptr);
    EXPECT_NE(t.layer_named("Two"), nullptr);
    EXPECT_EQ(t.undo_steps(), steps + 2);

    t.click({100, 600});
    t.type(QStringLiteral("Three"));
    // Taken with the editor open, so it includes the provisional layer. A new text started by the
    // next click would make it one more.
    const std::size_t layers = test::layers_without_text_preview(t.document());
    t.click({500, 100});  // on empty canvas
    EXPECT_EQ(t.editor(), nullptr);
    EXPECT_NE(t.layer_named("Three"), nullptr);
    EXPECT_EQ(test::layers_without_text_preview(t.document()), layers);  // the provisional layer became the text layer
    EXPECT_EQ(t.undo_steps(), steps + 3);
}

TEST(TypeToolNewText, APendingCompositionGoesIntoTheCommittedText) {
    Typing t;
    t.use_tool(CanvasTool::Type);
    t.click({100, 200});
    t.type(QStringLiteral("ab"));
    // An input-method event with composing text and no commit string: cd is visible in the editor
    // but not yet part of its document. A commit that read just the plain text would name the
    // layer ab.
    QInputMethodEvent compose(QStringLiteral("cd"), {});
    QCoreApplication::sendEvent(t.editor(), &compose);
    t.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_NE(t.layer_named("abcd"), nullptr);
}

// The outlines of text committed with the Type tool at the click, in a window of its own.
[[nodiscard]] QPainterPath committed_text_outline(QPoint click, const QString& text) {
    // The Type Mask tests use this as their measure: the same text at the same click has to select
    // the shape that the Type tool draws.
    Typing t;
    t.use_tool(CanvasTool::Type);
    t.click(click);
    t.type(text);
    t.key(Qt::Key_Return, Qt::ControlModifier);
    // Finds the layer by its full text, which works only for text that the naming rule leaves
    // alone: at most 24 units and no white space to simplify.
    const Layer* layer = t.layer_named(text.toStdString());
    if (layer == nullptr) {
        // ASSERT cannot be used in a function that returns a value. The empty path makes the
        // callers stop at their own check.
        ADD_FAILURE() << "no text layer";
        return {};
    }
    std::string error;
    const std::optional<TextLayerOutlines> outlines = text_layer_outlines(*layer, &error);
    if (!outlines) {
        ADD_FAILURE() << error;
        return {};
    }
    // The paints are joined into one path, as their colours do not matter for a selection.
    QPainterPath united;
    for (const TextOutlinePaint& paint : outlines->paints) {
        united.addPath(paint.path);
    }
    return united;
}

// Whether the pixel lies inside (true) or outside (false) the outline with a
// pixel of margin around it; none near the edge.
[[nodiscard]] std::optional<bool> clearly_inside(const QPainterPath& outline, int x, int y) {
    // Counts hits among nine points, the pixel's centre and its eight neighbours one pixel away.
    // Nine mean inside and none outside; 1 to 8 mean that an edge is near, where the coverage
    // cannot be foretold, and give no value.
    int inside = 0;
    for (const QPointF offset : {QPointF(0, 0), QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1),
                                 QPointF(1, 1), QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1)}) {
        // The half moves from the pixel's corner to its centre: pixel (10, 20) is tested at (10.5,
        // 20.5), with neighbours from (9.5, 19.5) to (11.5, 21.5).
        inside += outline.contains(QPointF(x + 0.5, y + 0.5) + offset) ? 1 : 0;
    }
    if (inside == 9) {
        return true;
    }
    if (inside == 0) {
        return false;
    }
    return std::nullopt;
}

// Each pixel of the outline's neighbourhood away from its edge: selected
// inside the letters, not at all outside them.
void expect_selection_follows_outline(const CanvasWidget& canvas, const QPainterPath& outline, bool selected) {
    // The border of 4 pixels brings ground outside the letters into the check, so a selection that
    // spills over is noticed.
    const QRect around = outline.boundingRect().toAlignedRect().adjusted(-4, -4, 4, 4);
    int inside_pixels = 0;
    int mismatches = 0;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            const std::optional<bool> inside = clearly_inside(outline, x, y);
            if (!inside) {
                continue;
            }
            inside_pixels += *inside ? 1 : 0;
            // Inside the letters half alpha is enough. Outside them, and everywhere when selected
            // is false, the alpha must be exactly 0.
            const int alpha = canvas.selection_alpha_at(QPoint(x, y));
            // A sharp corner may leave a sliver of a pixel a little short.
            const bool ok = *inside && selected ? alpha >= 128 : alpha == 0;
            // Mismatches are counted and reported once, not as a failure for each pixel.
            mismatches += ok ? 0 : 1;
        }
    }
    // Without enough pixels inside the letters, zero mismatches would prove nothing.
    EXPECT_GT(inside_pixels, 200);
    EXPECT_EQ(mismatches, 0);
}

TEST(TypeMaskTool, OpensAProvisionalMaskLayerWithTheModifierOperationAndSelectsTheLetters) {
    // Made once for the four cases, with the text and the click they use too.
    const QPainterPath outline = committed_text_outline({100, 200}, QStringLiteral("Mask"));
    ASSERT_FALSE(outline.isEmpty());
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int operation;
        bool selects;  // with no selection before
    };
    // The operation follows the modifiers: shift is 1, alt is 2 and both together 3. With no
    // selection before, intersecting still selects the letters, while subtracting leaves nothing
    // selected and adds no undo step.
    const Case cases[] = {
        {"plain", Qt::NoModifier, 0, true},
        {"shift", Qt::ShiftModifier, 1, true},
        {"alt subtracts from nothing", Qt::AltModifier, 2, false},
        {"both", Qt::ShiftModifier | Qt::AltModifier, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typing t;
        t.use_tool(CanvasTool::TypeMask);
        const std::size_t layers_before = test::layers_without_text_preview(t.document());
        const int steps = t.undo_steps();
        t.click({100, 200}, c.modifiers);
        QTextEdit* editor = t.editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(text_editor_bool(*editor, "velmor.typeMask"));
        EXPECT_EQ(text_editor_int(*editor, "velmor.typeMaskOperation"), c.operation);
        const Layer& provisional = test::top_layer_without_text_preview(t.document());
        EXPECT_EQ(provisional.name(), "Type Mask");
        // At opacity 0 the provisional layer itself shows nothing; the canvas has an overlay for
        // the mask while the editor is open.
        EXPECT_FLOAT_EQ(provisional.opacity(), 0.0F);
        EXPECT_TRUE(t.canvas().type_mask_overlay().has_value());
        t.type(QStringLiteral("Mask"));
        t.key(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(t.editor(), nullptr);
        // The layer serves only the editing. After the commit the count is back where it began,
        // and what remains is the selection.
        EXPECT_EQ(test::layers_without_text_preview(t.document()), layers_before);
        EXPECT_FALSE(t.canvas().type_mask_overlay().has_value());
        EXPECT_EQ(t.status(), QStringLiteral("Made a selection from the text."));
        EXPECT_EQ(t.canvas().has_selection(), c.selects);
        expect_selection_follows_outline(t.canvas(), outline, c.selects);
        // A selection step of its own, none for a change that changed nothing.
        EXPECT_EQ(t.undo_steps(), steps + (c.selects ? 1 : 0));
        if (c.selects) {
            EXPECT_EQ(t.window().session().history.current_label, QStringLiteral("Type Mask"));
            t.window().undo();
            EXPECT_FALSE(t.canvas().has_selection());
        }
    }
}

TEST(TypeMaskTool, ShiftAndAltCombineTheLettersWithAMarqueeSelection) {
    const QPainterPath outline = committed_text_outline({100, 200}, QStringLiteral("Mask"));
    ASSERT_FALSE(outline.isEmpty());
    const QRect letters = outline.boundingRect().toAlignedRect();
    // The marquee holds the left half of the letters and a margin left of them.
    const QRect marquee(40, 150, letters.center().x() - 40, 200);
    // Four probes stand for the four regions: marquee alone, letter within the marquee, letter
    // outside it, and neither. The two on letters are searched for below, because their place
    // depends on the font.
    const QPoint marquee_only(60, 170);
    const QPoint outside_both(letters.right() + 30, letters.center().y());
    std::optional<QPoint> letter_in_marquee;
    std::optional<QPoint> letter_outside_marquee;
    for (int y = letters.top(); y <= letters.bottom(); ++y) {
        for (int x = letters.left(); x <= letters.right(); ++x) {
            // The result is an optional, so comparing it with true passes over pixels outside the
            // letters as well as those near an edge.
            if (clearly_inside(outline, x, y) != true) {
                continue;
            }
            // Both probes keep 2 pixels away from the marquee's edge, so a rounded or soft edge
            // cannot decide the result.
            if (!letter_in_marquee && marquee.adjusted(2, 2, -2, -2).contains(x, y)) {
                letter_in_marquee = QPoint(x, y);
            }
            if (!letter_outside_marquee && !marquee.adjusted(-2, -2, 2, 2).contains(x, y)) {
                letter_outside_marquee = QPoint(x, y);
            }
        }
    }
    ASSERT_TRUE(letter_in_marquee && letter_outside_marquee);
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool marquee_only;
        bool letter_in_marquee;
        bool letter_outside_marquee;
    };
    // The columns tell what is selected afterwards in the marquee alone, in the overlap and in the
    // letters beyond it. Replacing drops the first, adding keeps all three, subtracting leaves the
    // first and intersecting leaves the overlap.
    const Case cases[] = {
        {"no modifier replaces", Qt::NoModifier, false, true, true},
        {"shift adds", Qt::ShiftModifier, true, true, true},
        {"alt subtracts", Qt::AltModifier, true, false, false},
        {"both intersect", Qt::ShiftModifier | Qt::AltModifier, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typing t;
        t.use_tool(CanvasTool::Marquee);
        // QRect's own bottomRight lies at left + width - 1, so the release point is built from the
        // size instead.
        t.drag(marquee.topLeft(), marquee.topLeft() + QPoint(marquee.width(), marquee.height()));
        ASSERT_TRUE(t.canvas().has_selection());
        // Fixes the starting state: without a full selection here, the values below would not show
        // what the Type Mask changed.
        ASSERT_EQ(t.canvas().selection_alpha_at(marquee_only), 255);
        t.use_tool(CanvasTool::TypeMask);
        t.click({100, 200}, c.modifiers);
        ASSERT_NE(t.editor(), nullptr);
        t.type(QStringLiteral("Mask"));
        t.key(Qt::Key_Return, Qt::ControlModifier);
        // Exact values of 255 and 0 can be asked for because the probes lie away from the edges.
        EXPECT_EQ(t.canvas().selection_alpha_at(marquee_only), c.marquee_only ? 255 : 0);
        EXPECT_EQ(t.canvas().selection_alpha_at(*letter_in_marquee), c.letter_in_marquee ? 255 : 0);
        EXPECT_EQ(t.canvas().selection_alpha_at(*letter_outside_marquee), c.letter_outside_marquee ? 255 : 0);
        EXPECT_EQ(t.canvas().selection_alpha_at(outside_both), 0);
        EXPECT_EQ(t.window().session().history.current_label, QStringLiteral("Type Mask"));
    }
}

TEST(TypeMaskTool, EscapeAlwaysCancelsATypeMask) {
    // Built with the default, under which Escape commits typed text. A type mask does not follow
    // that setting and cancels even with letters typed.
    Typing t;
    t.use_tool(CanvasTool::TypeMask);
    const std::size_t layers_before = test::layers_without_text_preview(t.document());
    t.click({100, 200});
    t.type(QStringLiteral("Mask"));
    t.key(Qt::Key_Escape);
    EXPECT_EQ(t.editor(), nullptr);
    EXPECT_EQ(test::layers_without_text_preview(t.document()), layers_before);
    EXPECT_EQ(t.status(), QStringLiteral("Canceled text edit"));
}

TEST(TextCommitRules, AutoNameAndCommittedTransform) {
    EXPECT_EQ(text_layer_auto_name(QStringLiteral(" a \n\t b ")), QStringLiteral("a b"));
    EXPECT_EQ(text_layer_auto_name(QString(25, QLatin1Char('x'))), QString(24, QLatin1Char('x')) + "...");
    EXPECT_EQ(text_layer_auto_name(QString(24, QLatin1Char('x'))), QString(24, QLatin1Char('x')));
    struct Case {
        const char* name;
        std::optional<LayerAffineTransform> affine;
        LayerAffineTransform expected;
    };
    // The point is (10, 20). Offsets of 10.4 and 19.6 round to it and keep their fractions. 13
    // does not round to 10, so x is replaced by the point's, while y is judged by itself and stays
    // 19.6. The scale of 2 passes through, and no transform at all gives a plain translation.
    const Case cases[] = {
        {"none", std::nullopt, {1, 0, 0, 1, 10, 20}},
        {"rounds to the point", LayerAffineTransform{2, 0, 0, 2, 10.4, 19.6}, {2, 0, 0, 2, 10.4, 19.6}},
        {"far from the point", LayerAffineTransform{2, 0, 0, 2, 13, 19.6}, {2, 0, 0, 2, 10, 19.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(committed_text_transform(QPoint(10, 20), c.affine), c.expected);
    }
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// The open editor's text in one face, typed fresh.
QTextEdit& open_with_family(Typing& t, const QString& family) {
    // The click comes first, because the family is set on the open editor's placeholder. The
    // reference returned is valid until that editor closes.
    t.use_tool(CanvasTool::Type);
    t.click({100, 200});
    QTextEdit& editor = *t.editor();
    QTextCharFormat format;
    format.setFontFamilies({family});
    // With the placeholder selected, the merge changes its letters, and the text typed next
    // replaces them and takes over the family.
    editor.selectAll();
    editor.mergeCurrentCharFormat(format);
    return editor;
}

struct FragmentFamily {
    QString text;
    QString family;
};

// Qt splits a block into fragments where the format changes, so the list holds runs of equal
// format in text order. A run without a family gives an empty string, which the test below counts
// as substituted.
std::vector<FragmentFamily> fragment_families(const QTextDocument& document) {
    std::vector<FragmentFamily> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QStringList families = it.fragment().charFormat().fontFamilies().toStringList();
            out.push_back({it.fragment().text(), families.isEmpty() ? QString() : families.front()});
        }
    }
    return out;
}

TEST(TypeToolSubstitution, LettersTheFaceLacksTakeACoveringFamilyAndTheCaretStays) {
    struct Case {
        const char* name;
        QString family;
        QString typed;
        std::vector<QString> substituted;  // the text of each substituted run, in order
        QFontDatabase::WritingSystem system;
        bool one_commit = false;  // arrives as one input-method commit, not key by key
    };
    const QString alef(QChar(0x05D0));
    const QString bet(QChar(0x05D1));
    const QString alpha(QChar(0x03B1));
    const QString beta(QChar(0x03B2));
    // Runs are expected only where the chosen face lacks a letter. Liberation Sans covers Hebrew,
    // so nothing changes there. In Noto Sans the two Hebrew letters form one run, but a space
    // between them keeps the chosen face and splits them into two. The emoji stays in the chosen
    // face although it is typed after a letter.
    const Case cases[] = {
        {"the face covers hebrew", QStringLiteral("Liberation Sans"), QStringLiteral("a") + alef, {},
         QFontDatabase::Hebrew},
        {"an emoji never substitutes", QStringLiteral("Noto Sans"), QString::fromUtf8("a\xF0\x9F\x98\x80"), {},
         QFontDatabase::Any},
        {"a hebrew letter in a face without hebrew", QStringLiteral("Noto Sans"), QStringLiteral("a") + alef,
         {alef}, QFontDatabase::Hebrew},
        {"adjacent letters form one run", QStringLiteral("Noto Sans"), QStringLiteral("a") + alef + bet + "b",
         {alef + bet}, QFontDatabase::Hebrew, true},
        {"a space splits the runs", QStringLiteral("Noto Sans"), alef + " " + bet, {alef, bet},
         QFontDatabase::Hebrew, true},
        {"a greek letter in a face without greek", QStringLiteral("Noto Sans Hebrew"), alef + alpha + beta,
         {alpha + beta}, QFontDatabase::Greek},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Qt would quietly use another font for a missing family, and the case would then test the
        // wrong face.
        ASSERT_TRUE(QFontDatabase::hasFamily(c.family)) << c.family.toStdString();
        Typing t;
        QTextEdit& editor = open_with_family(t, c.family);
        // As one input-method commit the letters arrive in a single change to the document; typed,
        // each key is a change of its own.
        if (c.one_commit) {
            QInputMethodEvent commit;
            commit.setCommitString(c.typed);
            QCoreApplication::sendEvent(&editor, &commit);
        } else {
            t.type(c.typed);
        }
        EXPECT_EQ(editor.toPlainText(), c.typed);
        // Substitution changes formats around the caret, so the caret must still be at the end
        // with nothing selected. Both numbers count UTF-16 units: the letter and the emoji
        // together make 3.
        EXPECT_EQ(editor.textCursor().position(), c.typed.size());
        EXPECT_FALSE(editor.textCursor().hasSelection());
        std::vector<QString> substituted;
        for (const FragmentFamily& fragment : fragment_families(*editor.document())) {
            if (fragment.family == c.family) {
                continue;
            }
            substituted.push_back(fragment.text);
            EXPECT_TRUE(QFontDatabase::families(c.system).contains(fragment.family)) << fragment.family.toStdString();
            // The font database only says that a family serves the writing system. The raw font is
            // asked whether it really has a glyph for each letter of the run.
            QFont font(fragment.family);
            font.setPixelSize(50);
            const QRawFont raw = QRawFont::fromFont(font);
            for (const QChar ch : fragment.text) {
                EXPECT_TRUE(raw.supportsCharacter(ch)) << fragment.family.toStdString();
            }
        }
        EXPECT_EQ(substituted, c.substituted);
    }
}

TEST(TypeToolFormats, CharacterEditsChangeTheSelectedFragmentsAndTheTypingFormat) {
    Typing t;
    QTextEdit& editor = open_with_family(t, QStringLiteral("Liberation Sans"));
    t.type(QStringLiteral("abcd"));
    // Two fragments of 12 and 24 pixels.
    QTextCursor cursor(editor.document());
    // A cursor of its own formats the two halves, so the editor's selection plays no part. The
    // different sizes are what splits the text into two fragments.
    for (const auto& [from, to, pixels] : {std::tuple{0, 2, 12}, std::tuple{2, 4, 24}}) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(pixels);
        format.setFont(font);
        cursor.mergeCharFormat(format);
    }
    editor.selectAll();
    // Tracking counts in thousandths of the font size: 100 is 0.1 of 12, so 1.2, and 0.1 of 24, so
    // 2.4. Each fragment has to use its own size, not one size for the whole selection.
    ASSERT_TRUE(t.window().apply_text_character_tracking_to_active_editor(100));
    const QTextBlock block = editor.document()->begin();
    std::vector<double> spacings;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        spacings.push_back(it.fragment().charFormat().fontLetterSpacing());
    }
    // Stops the test on a wrong number of fragments, since both entries are read below.
    ASSERT_EQ(spacings.size(), 2U);
    // The font keeps letter spacing in 1/64 pixel steps.
    EXPECT_NEAR(spacings[0], 1.2, 1.0 / 64);
    EXPECT_NEAR(spacings[1], 2.4, 1.0 / 64);
    EXPECT_TRUE(text_editor_bool(editor, "velmor.textEditorChanged"));

    struct Scale {
        double requested;
        double stored;
    };
    // The percentage is stored as a factor between 0.01 and 10: 150 gives 1.5, 0 is raised to
    // 0.01, and 2000 would be 20 and is cut to 10. An out-of-range request is limited and not
    // refused, so the call still returns true.
    for (const Scale s : {Scale{0, 0.01}, Scale{2000, 10.0}, Scale{150, 1.5}}) {
        ASSERT_TRUE(t.window().apply_text_character_glyph_scales_to_active_editor(s.requested, 100));
        EXPECT_DOUBLE_EQ(editor.document()->begin().begin().fragment().charFormat().doubleProperty(
                             kTextHorizontalScaleProperty),
                         s.stored);
    }
}

TEST(TypeToolFormats, CapsOffKeepsTheOtherCapsAndLigaturesAreStoredInverted) {
    Typing t;
    QTextEdit& editor = open_with_family(t, QStringLiteral("Liberation Sans"));
    t.type(QStringLiteral("abcd"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    // textCursor returned a copy, so the selection takes effect only when it is set back.
    editor.setTextCursor(cursor);
    ASSERT_TRUE(t.window().apply_text_character_style_to_active_editor(0, true));  // All Caps
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    ASSERT_TRUE(t.window().apply_text_character_style_to_active_editor(1, true));  // Small Caps
    editor.selectAll();
    // Both caps styles share one property. Switching All Caps off over the whole text clears it on
    // ab, while cd holds the value for Small Caps and keeps it, which gives 0 and 1.
    ASSERT_TRUE(t.window().apply_text_character_style_to_active_editor(0, false));
    std::vector<int> caps;
    for (auto it = editor.document()->begin().begin(); !it.atEnd(); ++it) {
        caps.push_back(it.fragment().charFormat().intProperty(kTextCapsProperty));
    }
    EXPECT_EQ(caps, (std::vector<int>{0, 1}));
    ASSERT_TRUE(t.window().apply_text_character_style_to_active_editor(8, true));  // Standard Ligatures
    // Ligatures switched on are stored as false in a property that means none. boolProperty
    // returns false for an unset property too, so hasProperty below has to prove that the value
    // was written.
    EXPECT_FALSE(editor.document()->begin().begin().fragment().charFormat().boolProperty(kTextNoLigaturesProperty));
    EXPECT_TRUE(editor.document()->begin().begin().fragment().charFormat().hasProperty(kTextNoLigaturesProperty));
}

TEST(TypeToolFormats, BaselineShiftAndLeadingAreEditorUnitsAtTheZoom) {
    struct Case {
        double zoom;
        double points;
    };
    for (const Case c : {Case{1.0, -3.0}, Case{1.0, 6.0}, Case{2.0, 6.0}, Case{0.5, -3.0}, Case{2.0, -3.0}}) {
        SCOPED_TRACE(c.zoom);
        Typing t;
        QTextEdit& editor = open_with_family(t, QStringLiteral("Liberation Sans"));
        t.type(QStringLiteral("ab"));
        // Read before the zoom changes, as the reference for the scaled size further down.
        const int pixels_at_100 = editor.document()->begin().begin().fragment().charFormat().font().pixelSize();
        if (c.zoom != 1.0) {
            t.zoom_through_presets(c.zoom * 100.0);
        }
        ASSERT_DOUBLE_EQ(t.canvas().zoom(), c.zoom);
        // A change of zoom may not end the editing: the reference taken before it is still used
        // below.
        ASSERT_NE(t.editor(), nullptr);
        const double ppi = text_size_ppi(t.document());
        editor.selectAll();
        // A point is ppi / 72 document pixels, and the zoom turns those into editor units. In a
        // document of 72 ppi, 6 points at zoom 2 are 12 units, and -3 points at zoom 0.5 are -1.5.
        ASSERT_TRUE(t.window().apply_text_character_baseline_shift_to_active_editor(c.points));
        const QTextCharFormat format = editor.document()->begin().begin().fragment().charFormat();
        // Editor units are document pixels times the zoom, as the letters' own size is.
        EXPECT_NEAR(format.doubleProperty(kTextBaselineShiftProperty), c.points * ppi / 72.0 * c.zoom, 1e-9);
        // The pixel size is a whole number, so a scaled size may be rounded; the tolerance of 1
        // covers that.
        EXPECT_NEAR(format.font().pixelSize(), pixels_at_100 * c.zoom, 1.0);
        // Only the sign is compared, because Qt's baselineOffset is a percentage of the font
        // height and not a length.
        EXPECT_EQ(format.baselineOffset() < 0, c.points < 0);
        // Leading uses the same conversion: at 72 ppi and zoom 2, 20 points are 40 editor units.
        ASSERT_TRUE(t.window().apply_text_character_leading_to_active_editor(false, 20));
        EXPECT_NEAR(editor.document()->begin().begin().fragment().charFormat().doubleProperty(kTextLeadingProperty),
                    20 * ppi / 72.0 * c.zoom, 1e-9);
        // A negative leading is accepted and stored as 0; the call does not refuse it.
        ASSERT_TRUE(t.window().apply_text_character_leading_to_active_editor(false, -5));
        EXPECT_DOUBLE_EQ(
            editor.document()->begin().begin().fragment().charFormat().doubleProperty(kTextLeadingProperty), 0.0);
        EXPECT_EQ(text_editor_string(editor, "velmor.textLayoutMode"), QStringLiteral("photoshop"));
    }
}

TEST(TypeToolFormats, FauxBoldOnWarpedTextIsRefusedAndOffIsAllowed) {
    Typing t;
    QTextEdit& editor = open_with_family(t, QStringLiteral("Liberation Sans"));
    t.type(QStringLiteral("ab"));
    // The layer the editor stands for carries a warp.
    Layer& warped = t.document().layers().back();
    warped.metadata()["velmor.text.warp"] = "warpArc Hrzn 50 0 0 0 0 0 0 0";
    // Ties the open editor to the layer whose metadata holds the warp. The refusal below depends
    // on this link.
    editor.setProperty("velmor.editingLayerId", QVariant::fromValue<qulonglong>(warped.id()));
    editor.selectAll();
    // The refusal has to come before the format is touched: the call returns false, gives its
    // reason in the status bar and leaves no bold property behind.
    EXPECT_FALSE(t.window().apply_text_character_faux_bold_to_active_editor(true));
    EXPECT_EQ(t.status(), QStringLiteral("Faux bold is not available on warped text. Remove the text warp first."));
    EXPECT_FALSE(editor.document()->begin().begin().fragment().charFormat().hasProperty(kTextFauxBoldProperty));
    // Switching off goes through on warped text and writes the property, where the refused call
    // had left none.
    EXPECT_TRUE(t.window().apply_text_character_faux_bold_to_active_editor(false));
    EXPECT_TRUE(editor.document()->begin().begin().fragment().charFormat().hasProperty(kTextFauxBoldProperty));
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// The document pixels of the layer whose alpha is above half.
[[nodiscard]] std::vector<QPoint> ink(const Layer& layer) {
    // The layer's origin is added to each position: pixel (3, 4) of a layer at (200, 210) becomes
    // (203, 214). Pixels at half alpha or less are left out, so soft rims do not widen the shape.
    std::vector<QPoint> out;
    const PixelBuffer& pixels = layer.pixels();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (display_rgba8_at(pixels, x, y)[3] > 128) {
                out.emplace_back(layer.bounds().x + x, layer.bounds().y + y);
            }
        }
    }
    return out;
}

// from_chars does not depend on the locale, so a decimal point is read the same everywhere. An
// absent or unreadable value leaves size at 0.
[[nodiscard]] double text_size(const Layer& layer) {
    const std::string value = meta(layer, "velmor.text.size");
    double size = 0.0;
    (void)std::from_chars(value.data(), value.data() + value.size(), size);
    return size;
}

[[nodiscard]] std::string rect_text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Each point counts as a rectangle of 1 x 1, so a single pixel has width 1. An empty list gives a
// null rectangle.
[[nodiscard]] QRect ink_bounds(const std::vector<QPoint>& points) {
    QRect bounds;
    for (const QPoint p : points) {
        bounds = bounds.united(QRect(p, QSize(1, 1)));
    }
    return bounds;
}

TEST(TypeToolContours, AClickOnAPathSetsTextOnItAndAClickInsideAClosedPathFillsIt) {
    enum class Flow { path, area, box };
    struct Case {
        const char* name;
        std::vector<QPoint> pen;  // clicks of the Pen; the last closes when it is the first again
        QPoint from;              // the Type press
        QPoint to;                // its release
        QString typed;
        Flow flow;
    };
    // The press at (200, 201) is less than a pixel off the diagonal, so it counts as on the path.
    // The closed path is pressed well inside. The last drag ends on the diagonal at (450, 450),
    // yet a drag of that size makes a box and leaves the path alone.
    const Case cases[] = {
        {"a click on an open path", {{50, 50}, {750, 750}}, {200, 201}, {200, 201}, QStringLiteral("Along the path"),
         Flow::path},
        {"a click inside a closed path", {{200, 200}, {600, 200}, {600, 500}, {200, 500}, {201, 201}}, {400, 350},
         {400, 350}, QStringLiteral("Area text wraps inside the drawn shape"), Flow::area},
        {"a drag across a path makes box text", {{50, 50}, {750, 750}}, {150, 300}, {450, 450},
         QStringLiteral("In a box"), Flow::box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Typing t;
        t.use_tool(CanvasTool::Pen);
        // The Pen draws a work path in Path mode (its default, Shape, makes a shape layer).
        t.window().set_vector_tool_mode(1);
        t.canvas().set_vector_tool_mode(1);
        for (const QPoint point : c.pen) {
            t.click(point);
        }
        // Return ends the path when the last click is not exactly the first. In the closed case
        // (201, 201) differs from (200, 200), so the key is sent there too.
        if (c.pen.front() != c.pen.back()) {
            QTest::keyClick(&t.canvas(), Qt::Key_Return);
        }
        ASSERT_NE(t.document().work_path(), nullptr);
        t.use_tool(CanvasTool::Type);
        t.drag(c.from, c.to);
        ASSERT_NE(t.editor(), nullptr);
        t.type(c.typed);
        t.key(Qt::Key_Return, Qt::ControlModifier);
        // The name goes through the same rule as in the commit, because the area text is longer
        // than 24 units and its layer carries a shortened name.
        const Layer* layer = t.layer_named(text_layer_auto_name(c.typed).toStdString());
        ASSERT_NE(layer, nullptr);
        // The path and area keys tell the flows apart, and box text has neither. Comparing with ==
        // also checks that the key of another flow is absent.
        EXPECT_EQ(!meta(*layer, "velmor.text.path").empty(), c.flow == Flow::path);
        EXPECT_EQ(!meta(*layer, "velmor.text.area").empty(), c.flow == Flow::area);
        const std::vector<QPoint> points = ink(*layer);
        ASSERT_GT(points.size(), 200U);
        const QRect bounds = ink_bounds(points);
        switch (c.flow) {
            case Flow::path:
                // Along the diagonal from the click on: every letter near the line y = x, the first at the click.
                for (const QPoint p : points) {
                    // |x - y| / sqrt(2) is the distance from the line y = x: a pixel at (260, 200)
                    // is about 42 away. An ASSERT, so the first stray pixel ends the test instead
                    // of filling the log.
                    ASSERT_LE(std::abs(p.x() - p.y()) / std::sqrt(2.0), 60.0) << p.x() << "," << p.y();
                    // x + y grows along the diagonal, so this keeps ink from starting well before
                    // the click: 200 + 201 - 60 = 341 is the least sum allowed.
                    ASSERT_GE(p.x() + p.y(), c.from.x() + c.from.y() - 60) << p.x() << "," << p.y();
                }
                // Text running straight across would be wide but not high, so both sides have to
                // be large.
                EXPECT_GT(bounds.width(), 150);
                EXPECT_GT(bounds.height(), 150);
                EXPECT_LE(std::abs(bounds.left() - c.from.x()), 60);
                break;
            // The shape was drawn from (200, 200) to (600, 500). The rectangle tested reaches from
            // 198 to 602 and from 198 to 502, which is the shape with 2 pixels of margin.
            case Flow::area:
                // Inside the shape, from its top left, wrapped onto more than one line.
                EXPECT_TRUE(QRect(198, 198, 405, 305).contains(bounds)) << rect_text(bounds);
                EXPECT_LE(bounds.left() - 200, 30);
                EXPECT_LE(bounds.top() - 200, 60);
                // A single line of letters stays below one and a half times the text size, so a
                // greater height needs a second line.
                EXPECT_GT(bounds.height(), 1.5 * text_size(*layer));
                break;
            case Flow::box:
                // Only the top left corner of the ink is held to the dragged box, so text that
                // runs on to the right or below it passes.
                EXPECT_TRUE(QRect(c.from, c.to).adjusted(-2, -2, 2, 2).contains(bounds.topLeft())) << rect_text(bounds);
                break;
        }
    }
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// The editor draws no font below 8 pixels; the committed layer keeps the size the bar asked for at any zoom.
TEST(TypeToolNewText, SmallTextTypedAtALowZoomCommitsAtItsOwnSize) {
    struct Case {
        double zoom;
        double pixels;
    };
    // On screen the sizes are 0.5 * 6 = 3, 0.25 * 13 = 3.25 and 1.0 * 6 = 6, which lie below the
    // editor's limit of 8. The last, 0.5 * 40 = 20, lies above it and shows that ordinary sizes
    // keep their value too.
    for (const Case c : {Case{0.5, 6.0}, Case{0.25, 13.0}, Case{1.0, 6.0}, Case{0.5, 40.0}}) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.pixels);
        Typing t;
        t.use_tool(CanvasTool::Type);
        auto* size = t.window().findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin"));
        ASSERT_NE(size, nullptr);
        // The field takes points, so the pixels are converted: 6 pixels are 6 points at 72 ppi and
        // 3 at 144. It is set before the press, as new text starts with the size of the bar.
        size->setValue(c.pixels * 72.0 / text_size_ppi(t.document()));
        t.canvas().set_zoom(c.zoom);
        // Pressed without the fixture's click, which would set the zoom back to 1.
        test::drag_on_canvas(t.canvas(), QPoint(200, 200), QPoint(200, 200));
        ASSERT_NE(t.editor(), nullptr);
        t.type(QStringLiteral("ab"));
        // Commits the text, because the fixture by default lets Escape commit what was typed.
        t.key(Qt::Key_Escape);
        ASSERT_EQ(t.editor(), nullptr);
        const Layer& top = t.document().layers().back();
        ASSERT_EQ(meta(top, "velmor.text"), "ab");
        // The tolerance leaves room for rounding in the field's points. A size worked back from
        // the editor's 8-pixel font would be 8 / 0.5 = 16 in the first case and fail clearly.
        EXPECT_NEAR(text_size(top), c.pixels, 0.05);
    }
}

}  // namespace
}  // namespace velmor::ui
