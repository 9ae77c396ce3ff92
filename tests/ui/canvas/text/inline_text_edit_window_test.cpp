// The inline text editor over the real canvas of the shown main window: set
// up as an opened edit is (its state in the "velmor.…" properties, the
// window's change marking and relayout on every text change), typed into
// with keys and input-method events, undone and redone, its context menu
// run and the view zoomed; then its properties, caret, selection and size.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/vector_path.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/inline_text_edit.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_document_formatting.h"

namespace velmor::ui {
namespace {

// What open() writes into the editor's properties. Position, box and text size are in document
// units, so widget sizes follow from them only after multiplying by the canvas zoom.
struct EditorSetup {
    QString flow = QStringLiteral("point");
    int x = 20;
    int y = 30;
    int width = 16;
    int height = 16;
    int size = 20;
    bool vertical = false;
    QColor color = QColor(200, 30, 40);
};

// A window with a 400 × 300 document and one editor opened on its canvas.
class Editing {
public:
    // The zoom is set before an editor exists, so the first relayout already uses it. The window
    // is activated because keyboard focus needs an active window; the result of the wait is
    // dropped, and tests that depend on focus assert it themselves.
    explicit Editing(double zoom = 1.0) {
        harness_.add_blank_document(400, 300);
        canvas_ = harness_.window().session().canvas;
        canvas_->set_zoom(zoom);
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *canvas_; }

    // Builds the editor in a fixed order: properties first, then the change handlers, then show
    // and the first relayout, which reads those properties. The canvas is the parent and so owns
    // the widget; callers get a reference that is valid as long as this Editing object lives.
    InlineTextEdit& open(const EditorSetup& setup) {
        auto* editor = new InlineTextEdit(canvas_);
        // The session history recognises an open editor by exactly this object name, as
        // SessionHistoryStepsOnlyTheNamedEditor checks.
        editor->setObjectName(QStringLiteral("inlineTextEditor"));
        editor->setFrameShape(QFrame::NoFrame);
        editor->setAttribute(Qt::WA_TranslucentBackground);
        editor->viewport()->setAttribute(Qt::WA_TranslucentBackground);
        editor->viewport()->setAutoFillBackground(false);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Qt gives a text document a margin of 4 by default, which would shift the text away from
        // the document point that the widget sits on.
        editor->document()->setDocumentMargin(0);
        editor->setFont(QFont(QStringLiteral("Liberation Sans")));
        editor->setProperty("velmor.documentTextX", setup.x);
        editor->setProperty("velmor.documentTextY", setup.y);
        editor->setProperty("velmor.documentTextWidth", setup.width);
        editor->setProperty("velmor.documentTextHeight", setup.height);
        editor->setProperty("velmor.documentTextSize", setup.size);
        editor->setProperty("velmor.documentTextFlow", setup.flow);
        editor->setProperty("velmor.documentTextFamily", QStringLiteral("Liberation Sans"));
        editor->setProperty("velmor.documentTextColor", setup.color);
        // Starts as unchanged, so that a test can tell from this property whether typing was
        // marked as an edit.
        editor->setProperty("velmor.textEditorChanged", false);
        if (setup.vertical) {
            editor->setProperty("velmor.documentTextOrientation", QStringLiteral("vertical"));
        }
        // A QPointer turns null when the editor is deleted, so the handlers below can test for
        // that before they use it.
        QPointer<InlineTextEdit> guarded(editor);
        MainWindow* owner = &window();
        QObject::connect(editor, &QTextEdit::textChanged, editor, [guarded, owner] {
            // One undo key may take several document steps. The changes in between are ignored,
            // and the last one, raised with the flag off, does the marking and relayout once.
            if (!guarded || text_editor_bool(*guarded, "velmor.textHistoryStepping")) {
                return;
            }
            owner->mark_text_editor_changed(guarded);
            owner->relayout_text_editor(guarded, true);
        });
        // Composition text is not part of the document until it is committed. The editor reports
        // changes to it through this callback, and they need the same marking and relayout as
        // typed text.
        editor->set_change_callback([guarded, owner] {
            if (guarded) {
                owner->mark_text_editor_changed(guarded);
                owner->relayout_text_editor(guarded, true);
            }
        });
        editor->show();
        // Sets font, size and position from the properties before the editor takes focus, so tests
        // can measure it as soon as open() returns.
        window().relayout_text_editor(editor, true);
        editor->setFocus();
        // What the setup itself did to the document is no edit to undo.
        editor->document()->clearUndoRedoStacks();
        QCoreApplication::processEvents();
        return *editor;
    }

    void relayout(QTextEdit& editor, bool grow) { window().relayout_text_editor(&editor, grow); }

private:
    test::WindowHarness harness_;
    CanvasWidget* canvas_ = nullptr;
};

// Lists one size for each run of equally formatted text, in document order. Five letters typed in
// one format give a single entry, and an empty block gives none, so a vector of one value also
// proves that the format is uniform.
std::vector<int> fragment_pixel_sizes(const QTextDocument& document) {
    std::vector<int> sizes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            sizes.push_back(it.fragment().charFormat().font().pixelSize());
        }
    }
    return sizes;
}

// The font size is the text size times the zoom, but not below 8 pixels: 20 at 0.5 gives 10, while
// 20 at 0.25 and 10 at 0.5 both give 5 and come out as 8. A box width of 3 comes out as 8 and 4
// pixels, which is 16 document units at zoom 0.5 and 0.25.
TEST(InlineTextEditWindow, LayoutScalesFontAndBoxWithTheZoom) {
    struct Case {
        const char* name;
        QString flow;
        double zoom;
        int size;
        int width;
        int font_px;
        int widget_width;
        int widget_height;  // 0: not checked
    };
    const std::vector<Case> cases{
        {"box at half zoom", QStringLiteral("box"), 0.5, 20, 3, 10, 8, 8},
        {"box at quarter zoom", QStringLiteral("box"), 0.25, 20, 3, 8, 4, 4},
        {"point at double zoom", QStringLiteral("point"), 2.0, 10, 16, 20, 80, 32},
        {"point at half zoom", QStringLiteral("point"), 0.5, 10, 16, 8, 40, 16},
    };
    for (const Case& c : cases) {
        Editing editing(c.zoom);
        // The expected pixel numbers hold only if the canvas took the requested zoom unchanged.
        ASSERT_DOUBLE_EQ(editing.canvas().zoom(), c.zoom) << c.name;
        EditorSetup setup;
        setup.flow = c.flow;
        setup.size = c.size;
        setup.width = c.width;
        setup.height = c.width;
        InlineTextEdit& editor = editing.open(setup);
        EXPECT_EQ(editor.font().pixelSize(), c.font_px) << c.name;
        EXPECT_EQ(editor.width(), c.widget_width) << c.name;
        if (c.widget_height > 0) {
            EXPECT_EQ(editor.height(), c.widget_height) << c.name;
        }
        EXPECT_DOUBLE_EQ(editor.property("velmor.editorZoom").toDouble(), c.zoom) << c.name;
        // The widget sits on the document point of its origin.
        EXPECT_EQ(editor.pos(), editing.canvas().widget_position_for_document_point(QPoint(setup.x, setup.y)))
            << c.name;
        // A font size in a Qt style sheet takes precedence over setFont, so the sheet has to carry
        // the same number as the font checked above.
        EXPECT_TRUE(editor.styleSheet().contains(QStringLiteral("font-size: %1px").arg(c.font_px))) << c.name;
    }
}

// The document remembers the zoom its character sizes were made for. A relayout scales by the
// ratio of new to remembered zoom, so 20 becomes 40 at zoom 2, and repeating the relayout at the
// same zoom must leave 40 alone instead of making it 80.
TEST(InlineTextEditWindow, ZoomChangeScalesTheTypedSizesOnce) {
    Editing editing(1.0);
    InlineTextEdit& editor = editing.open({});
    QTest::keyClicks(&editor, QStringLiteral("Hello"));
    ASSERT_EQ(editor.toPlainText(), QStringLiteral("Hello"));
    EXPECT_EQ(fragment_pixel_sizes(*editor.document()), std::vector<int>{20});

    editing.canvas().set_zoom(2.0);
    editing.relayout(editor, false);
    EXPECT_EQ(fragment_pixel_sizes(*editor.document()), std::vector<int>{40});
    EXPECT_EQ(editor.font().pixelSize(), 40);
    // This remembered value is what keeps the second relayout below from scaling again.
    EXPECT_EQ(text_document_format_zoom(*editor.document()), std::optional<double>(2.0));
    editing.relayout(editor, false);
    EXPECT_EQ(fragment_pixel_sizes(*editor.document()), std::vector<int>{40});

    // In document units the text stays at its size.
    const std::unique_ptr<QTextDocument> copy = document_from_editor_in_document_units(editor, 2.0);
    // The copy is divided by the zoom passed in, 40 / 2 = 20.
    EXPECT_EQ(fragment_pixel_sizes(*copy), std::vector<int>{20});
}

// Left-aligned point text keeps the widest width it has reached, whereas centred text is fitted to
// its content in both directions. The test types a long line, shortens it, then centres it and
// compares the stored document width at each stage.
TEST(InlineTextEditWindow, LeftPointTextOnlyWidensWhileCentredTextFitsItsContent) {
    Editing editing(1.0);
    InlineTextEdit& editor = editing.open({});
    // Read after the first relayout in open(), so it is the width that the layout settled on and
    // not necessarily the one in the setup.
    const int start = editor.property("velmor.documentTextWidth").toInt();
    QTest::keyClicks(&editor, QStringLiteral("A rather long line of typed text"));
    const int widened = editor.property("velmor.documentTextWidth").toInt();
    EXPECT_GT(widened, start);
    // The ideal width is what the text needs without wrapping; a narrower widget would break the
    // typed line.
    EXPECT_GE(editor.width(), static_cast<int>(std::ceil(editor.document()->idealWidth())));
    EXPECT_TRUE(editor.property("velmor.textEditorChanged").toBool());
    // Removes 20 of the 32 characters, leaving "A rather lon", which needs far less room than the
    // stored width.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(&editor, Qt::Key_Backspace);
    }
    EXPECT_EQ(editor.property("velmor.documentTextWidth").toInt(), widened);

    QTextCursor cursor(editor.document());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // The alignment is changed on the document itself, without a key press, which is why a
    // relayout is asked for explicitly afterwards.
    cursor.mergeBlockFormat(centred);
    editing.relayout(editor, false);
    const int fitted = editor.property("velmor.documentTextWidth").toInt();
    EXPECT_LT(fitted, widened);
    // At zoom 1 the fitted widget is the ideal width rounded up plus 6 pixels, and at least 80.
    EXPECT_EQ(editor.width(), std::max(80, static_cast<int>(std::ceil(editor.document()->idealWidth())) + 6));
}

// The height has several lower bounds at once: the lines as the renderer lays them out, the Qt
// document's own height and a fixed minimum. At zoom 2 the first is in document units and the
// second in widget pixels, so only the first is multiplied by 2.
TEST(InlineTextEditWindow, HeightCoversTheRenderedLines) {
    Editing editing(2.0);
    EditorSetup setup;
    setup.size = 10;
    InlineTextEdit& editor = editing.open(setup);
    QTest::keyClicks(&editor, QStringLiteral("Tg"));
    double zoom = 0.0;
    // The layout is in document units and the zoom comes back through the second argument. The
    // pointer is borrowed: callers here check it for null and do not delete it.
    QTextDocument* layout = text_editor_document_space_layout(editor, zoom);
    ASSERT_NE(layout, nullptr);
    EXPECT_DOUBLE_EQ(zoom, 2.0);
    const QRectF lines = text_editor_line_geometry(editor, *layout).bounding_rect();
    ASSERT_GT(lines.height(), 0.0);
    EXPECT_GE(editor.height(), static_cast<int>(std::ceil(lines.bottom() * 2.0)) + 2);
    EXPECT_GE(editor.height(), 32);
    EXPECT_GE(editor.height(), static_cast<int>(std::ceil(editor.document()->size().height())) + 2);
    // The stored height is the widget height converted back to document units and rounded up, with
    // 16 as the minimum; a widget 41 pixels high at zoom 2 would store 21.
    EXPECT_EQ(editor.property("velmor.documentTextHeight").toInt(),
              std::max(16, static_cast<int>(std::ceil(editor.height() / 2.0))));
}

// In vertical text the lines are columns that run from right to left, so Left goes to the next
// line and Down to the next character. From position 1, Left lands in the second line at 4 + 1 =
// 5; from 5, Up steps back to 4. With Shift the anchor stays at 1 while the position moves, so the
// turned key must keep its modifiers.
TEST(InlineTextEditWindow, VerticalTextTurnsTheArrowKeys) {
    struct Case {
        const char* name;
        int start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int anchor;
        int position;
    };
    // "abc\ndef": line 2 starts at 4.
    const std::vector<Case> cases{
        {"left is down", 1, Qt::Key_Left, Qt::NoModifier, 5, 5},
        {"right is up", 5, Qt::Key_Right, Qt::NoModifier, 1, 1},
        {"up is left", 5, Qt::Key_Up, Qt::NoModifier, 4, 4},
        {"down is right", 5, Qt::Key_Down, Qt::NoModifier, 6, 6},
        {"shift left is shift down", 1, Qt::Key_Left, Qt::ShiftModifier, 1, 5},
        {"shift down is shift right", 1, Qt::Key_Down, Qt::ShiftModifier, 1, 2},
    };
    for (const Case& c : cases) {
        Editing editing;
        EditorSetup setup;
        setup.vertical = true;
        InlineTextEdit& editor = editing.open(setup);
        editor.setPlainText(QStringLiteral("abc\ndef"));
        // The start position is set explicitly, because replacing the text resets the cursor.
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(c.start);
        editor.setTextCursor(cursor);
        QTest::keyClick(&editor, c.key, c.modifiers);
        EXPECT_EQ(editor.textCursor().anchor(), c.anchor) << c.name;
        EXPECT_EQ(editor.textCursor().position(), c.position) << c.name;
    }
    // Horizontal text keeps its keys.
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    editor.setPlainText(QStringLiteral("abc\ndef"));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(1);
    editor.setTextCursor(cursor);
    // Without the vertical property Left means the previous character, so position 1 goes to 0 and
    // not to the next line at 5.
    QTest::keyClick(&editor, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(editor.textCursor().position(), 0);
}

// Bolds the whole text as the program's own formatting does.
void format_programmatically(QTextEdit& editor) {
    // Marks the edits made during its lifetime as the program's own, so undo does not stop at
    // them. It has to be created before the merge and stay alive until the merge is done.
    ProgrammaticTextEdit edit(*editor.document());
    QTextCursor cursor(editor.document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
}

// Records what an observer of the editor sees during undo and redo. The vector gets one entry for
// each recorded text change, true if it came while history was stepping; the two counters take in
// only signals raised outside stepping.
struct SignalLog {
    std::vector<bool> text_changed_stepping;
    int cursor_changes = 0;
    int selection_changes = 0;
};

// Signals raised by the relayout's own edits are left out.
void watch(QTextEdit& editor, SignalLog& log) {
    QObject::connect(&editor, &QTextEdit::textChanged, &editor, [&editor, &log] {
        // Reading the properties inside the handler matters: they describe the moment of the
        // signal and may be different again once the key press has returned.
        if (!text_editor_bool(editor, "velmor.relayoutingTextEditor")) {
            log.text_changed_stepping.push_back(text_editor_bool(editor, "velmor.textHistoryStepping"));
        }
    });
    QObject::connect(&editor, &QTextEdit::cursorPositionChanged, &editor, [&editor, &log] {
        log.cursor_changes += text_editor_bool(editor, "velmor.textHistoryStepping") ? 0 : 1;
    });
    QObject::connect(&editor, &QTextEdit::selectionChanged, &editor, [&editor, &log] {
        log.selection_changes += text_editor_bool(editor, "velmor.textHistoryStepping") ? 0 : 1;
    });
}

// Typing "ab", bolding it by program and typing "cd" leaves three kinds of change but only two
// stops for the user. The first undo removes "cd", the second removes the bold and "ab" together,
// and each redo goes forward by the same stops.
TEST(InlineTextEditWindow, UndoAndRedoStepOverProgrammaticFormatting) {
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    format_programmatically(editor);
    QTest::keyClicks(&editor, QStringLiteral("cd"));
    ASSERT_EQ(editor.toPlainText(), QStringLiteral("abcd"));

    SignalLog log;
    // Connected only after the setup typing, so the log holds nothing but the signals of the first
    // undo when it is checked.
    watch(editor, log);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ab"));
    ASSERT_FALSE(log.text_changed_stepping.empty());
    EXPECT_FALSE(log.text_changed_stepping.back());
    // Exactly one text change may arrive with the stepping flag off. Handlers that skip stepping
    // changes, like the one in open(), then react once for the whole undo.
    EXPECT_EQ(std::count(log.text_changed_stepping.begin(), log.text_changed_stepping.end(), false), 1);
    EXPECT_EQ(log.cursor_changes, 1);
    EXPECT_EQ(log.selection_changes, 1);
    // A flag left on would make the handler in open() ignore all later typing.
    EXPECT_FALSE(text_editor_bool(editor, "velmor.textHistoryStepping"));

    // The formatting goes with the edit before it.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText(), QString());

    QTextCursor cursor = editor.textCursor();
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ab"));
    QTextCursor probe(editor.document());
    // QTextCursor::charFormat describes the character before the cursor, so position 1 reads the
    // format of "a".
    probe.setPosition(1);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    // One stop is still ahead: the redo brought back "ab" with its bold, but not yet "cd".
    EXPECT_TRUE(editor.document()->isRedoAvailable());

    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("abcd"));
    EXPECT_FALSE(editor.document()->isRedoAvailable());
    (void)cursor;
}

// While an editor is open, the window's own undo and redo go to it, with the same stops as the
// keys: the bold is undone and redone together with "ab" here too.
TEST(InlineTextEditWindow, WindowUndoAndRedoStepTheOpenEditor) {
    Editing editing;
    MainWindow& window = editing.window();
    InlineTextEdit& editor = editing.open({});
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    format_programmatically(editor);
    QTest::keyClicks(&editor, QStringLiteral("cd"));
    window.undo();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ab"));
    window.undo();
    EXPECT_EQ(editor.toPlainText(), QString());
    window.redo();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ab"));
    QTextCursor probe(editor.document());
    probe.setPosition(1);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
}

// Redo puts back a stored selection, whose positions have to fit the text that exists after the
// step. For "hello" the caret may be at most at 5, and no text may be left selected.
TEST(InlineTextEditWindow, RedoRestoresTheSelectionClampedToTheText) {
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    QTest::keyClicks(&editor, QStringLiteral("hello"));
    // The argument chooses the direction: true steps back, false steps forward.
    editor.step_history(true);
    ASSERT_EQ(editor.toPlainText(), QString());
    editor.step_history(false);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("hello"));
    EXPECT_EQ(editor.textCursor().position(), editor.textCursor().anchor());
    EXPECT_LE(editor.textCursor().position(), 5);
}

// With an empty editor history the undo key must still be consumed. Otherwise it would fall
// through to the window and undo a document step behind the open editor.
TEST(InlineTextEditWindow, UndoKeyBelongsToTheEditorEvenWithNothingToUndo) {
    Editing editing;
    Document& document = editing.window().document();
    // The snapshot is taken before the layer is added, so a window undo would remove "Kept" and
    // lower the layer count. That makes a key that escaped the editor visible.
    editing.window().push_undo_snapshot(QStringLiteral("Rename"));
    document.add_pixel_layer("Kept", PixelBuffer(400, 300, PixelFormat::rgba8()));
    const std::size_t layers = document.layers().size();
    InlineTextEdit& editor = editing.open({});
    // Holds because open() clears the undo stack after its own setup.
    ASSERT_FALSE(editor.document()->isUndoAvailable());
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editing.window().document().layers().size(), layers);
    EXPECT_EQ(editor.toPlainText(), QString());

    // A finished edit never steps.
    QTest::keyClicks(&editor, QStringLiteral("x"));
    // The flag alone blocks the step: "x" is still undoable text, yet it has to stay.
    editor.setProperty("velmor.textEditorFinished", true);
    editor.step_history(true);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("x"));
}

// The name must match in full and in case. The return value says whether the editor took the step,
// and since one undo removes the whole "ab", an empty text and a true result have to go together.
TEST(InlineTextEditWindow, SessionHistoryStepsOnlyTheNamedEditor) {
    struct Case {
        QString name;
        bool stepped;
    };
    const std::vector<Case> cases{{QStringLiteral("inlineTextEditor"), true},
                                  {QStringLiteral("InlineTextEditor"), false},
                                  {QStringLiteral("inlineTextEditor2"), false},
                                  {QString(), false}};
    for (const Case& c : cases) {
        Editing editing;
        InlineTextEdit& editor = editing.open({});
        QTest::keyClicks(&editor, QStringLiteral("ab"));
        editor.setObjectName(c.name);
        EXPECT_EQ(step_text_session_history(editor, true), c.stepped) << c.name.toStdString();
        EXPECT_EQ(editor.toPlainText().isEmpty(), c.stepped) << c.name.toStdString();
    }
}

// Each input-method event updates two properties, and the callback runs only when text or cursor
// differ from what was stored. The steps depend on one another: each is judged against the state
// the previous one left, so their order cannot be changed freely.
TEST(InlineTextEditWindow, CompositionIsKeptInPropertiesAndReportedOnChange) {
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    int calls = 0;
    // Replaces the callback that open() installed, so composition changes are only counted here
    // and not marked or laid out through it.
    editor.set_change_callback([&calls] { ++calls; });
    struct Step {
        QString preedit;
        int cursor;  // -1: no cursor attribute
        QString commit;
        bool called;
        QVariant stored_text;
        QVariant stored_cursor;
    };
    // Without a cursor attribute the caret goes to the end, 3 for "nih". A cursor of 9 is limited
    // to the same 3, so nothing changed and no call is due. The commit empties the composition,
    // which removes both properties, and the empty event after it again changes nothing.
    const std::vector<Step> steps{
        {QStringLiteral("ni"), 2, QString(), true, QStringLiteral("ni"), 2},
        {QStringLiteral("ni"), 2, QString(), false, QStringLiteral("ni"), 2},
        {QStringLiteral("ni"), 1, QString(), true, QStringLiteral("ni"), 1},
        {QStringLiteral("nih"), -1, QString(), true, QStringLiteral("nih"), 3},
        {QStringLiteral("nih"), 9, QString(), false, QStringLiteral("nih"), 3},
        {QString(), -1, QStringLiteral("X"), true, QVariant(), QVariant()},
        {QString(), -1, QString(), false, QVariant(), QVariant()},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        QList<QInputMethodEvent::Attribute> attributes;
        if (step.cursor >= 0) {
            // In Qt the first number is the caret's place within the composition text, and a
            // length other than 0 means that the caret is visible.
            attributes.append({QInputMethodEvent::Cursor, step.cursor, 1, QVariant()});
        }
        QInputMethodEvent event(step.preedit, attributes);
        if (!step.commit.isEmpty()) {
            event.setCommitString(step.commit);
        }
        const int before = calls;
        QApplication::sendEvent(&editor, &event);
        // Compares only whether a call came, not how many, because a single event may report more
        // than one change.
        EXPECT_EQ(calls > before, step.called) << i;
        EXPECT_EQ(editor.property("velmor.preeditText"), step.stored_text) << i;
        EXPECT_EQ(editor.property("velmor.preeditCursor"), step.stored_cursor) << i;
    }
    // The composed "ni" and "nih" never became document text; only the commit string did.
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("X"));

    // A finished edit keeps the properties current but reports nothing.
    editor.setProperty("velmor.textEditorFinished", true);
    const int before = calls;
    QInputMethodEvent late(QStringLiteral("z"), {});
    QApplication::sendEvent(&editor, &late);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(editor.property("velmor.preeditText").toString(), QStringLiteral("z"));
}

// The renderer's layout shows composition text that the document does not contain yet. With "ab"
// typed and "xyz" being composed the layout reads "abxyz", and a composition cursor of 1 puts the
// caret at 2 + 1 = 3.
TEST(InlineTextEditWindow, CompositionEntersTheLayoutAtTheCursor) {
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    const int generation = editor.property("velmor.caretLayoutGeneration").toInt();
    QInputMethodEvent event(QStringLiteral("xyz"), {{QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    QApplication::sendEvent(&editor, &event);
    // The generation number has to move for composition changes too, since they alter the caret
    // layout.
    EXPECT_GT(editor.property("velmor.caretLayoutGeneration").toInt(), generation);
    double zoom = 0.0;
    QTextDocument* layout = text_editor_document_space_layout(editor, zoom);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->toPlainText(), QStringLiteral("abxyz"));
    EXPECT_EQ(text_editor_caret_position(editor), 3);
}

// Sends the event to the viewport, where a Qt scroll area receives its context menu events, and
// returns the menu shown by it, or null if none is. Callers must close a menu before opening the
// next, because the search takes the first visible one with the name.
QMenu* open_context_menu(InlineTextEdit& editor) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), editor.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(editor.viewport(), &event);
    QCoreApplication::processEvents();
    for (QMenu* menu : editor.window()->findChildren<QMenu*>(QStringLiteral("inlineTextEditorContextMenu"))) {
        // A closed menu can still be a child of the window, so the name alone does not identify
        // the current one.
        if (menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

// Finds an entry by object name, which does not change with the language as the visible text can.
// Returns null if the menu has no such entry.
QAction* action_named(QMenu& menu, const char* name) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QLatin1String(name)) {
            return action;
        }
    }
    return nullptr;
}

TEST(InlineTextEditWindow, ContextMenuStepsTheHistoryAndAppendsTheProvidersActions) {
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    format_programmatically(editor);
    QAction shape(QStringLiteral("Convert to Shape"));
    QAction path(QStringLiteral("Create Work Path"));
    // The actions are locals of the test, so the menu only shows them and must not take them over.
    // A null entry stands for a separator.
    editor.set_context_actions_provider([&shape, &path] { return QList<QAction*>{&shape, nullptr, &path}; });

    QMenu* menu = open_context_menu(editor);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent(), editor.window());
    const QList<QAction*> actions = menu->actions();
    // Counted from the end, the menu must read: path, the separator made from the null entry,
    // shape, and a separator that sets the extra actions apart from the editor's own.
    ASSERT_GE(actions.size(), 4);
    EXPECT_EQ(actions[actions.size() - 1], &path);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions[actions.size() - 3], &shape);
    EXPECT_TRUE(actions[actions.size() - 4]->isSeparator());
    QAction* undo = action_named(*menu, "edit-undo");
    ASSERT_NE(undo, nullptr);
    // The menu uses the same history stops as the keys, so one undo takes away the bold and the
    // typed text.
    undo->trigger();
    EXPECT_EQ(editor.toPlainText(), QString());
    menu->close();
    QCoreApplication::processEvents();
    // The menu's entries are enabled as the history stood when it opened.
    QMenu* again = open_context_menu(editor);
    ASSERT_NE(again, nullptr);
    QAction* redo = action_named(*again, "edit-redo");
    ASSERT_NE(redo, nullptr);
    redo->trigger();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ab"));
    again->close();
    QCoreApplication::processEvents();

    struct Case {
        const char* name;
        QList<QAction*> extra;
        int added;
    };
    // Nulls alone add nothing, not even the leading separator. One action followed by a null adds
    // three entries: the leading separator, the action and the separator for the null.
    const std::vector<Case> cases{
        {"only nulls", {nullptr, nullptr}, 0},
        {"one action and a null", {&shape, nullptr}, 3},
        {"none", {}, 0},
    };
    // An empty provider gives the menu's own entry count, the base against which the cases are
    // measured.
    editor.set_context_actions_provider({});
    QMenu* plain = open_context_menu(editor);
    ASSERT_NE(plain, nullptr);
    const qsizetype base = plain->actions().size();
    plain->close();
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        editor.set_context_actions_provider([&c] { return c.extra; });
        QMenu* shown = open_context_menu(editor);
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(shown->actions().size(), base + c.added) << c.name;
        shown->close();
        QCoreApplication::processEvents();
    }
}

// Pasted rich text keeps its characters but takes the format in use at the cursor. The HTML asks
// for green, 60 pixels and bold, and the result must have the setup's colour, 20 pixels and normal
// weight.
TEST(InlineTextEditWindow, PastedHtmlTakesTheTypingFormat) {
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    QTest::keyClicks(&editor, QStringLiteral("Hi "));
    // Ownership passes to the clipboard in setMimeData, so the object is not deleted here.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<span style=\"color:#00ff00; font-size:60px\"><b>Green</b></span>"));
    data->setText(QStringLiteral("Green"));
    QApplication::clipboard()->setMimeData(data);
    editor.paste();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Hi Green"));
    const QTextBlock block = editor.document()->firstBlock();
    // The loop covers typed and pasted text alike, so it does not matter whether they end up in
    // one fragment or in several.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        EXPECT_EQ(format.foreground().color(), QColor(200, 30, 40)) << it.fragment().text().toStdString();
        EXPECT_EQ(format.font().pixelSize(), 20);
        EXPECT_NE(format.fontWeight(), QFont::Bold);
    }
}

// The caret on screen is derived from the renderer's layout and not from Qt's own cursor
// rectangle. The test repeats that derivation at three zooms and checks that selection and hit
// testing agree with the same geometry.
TEST(InlineTextEditWindow, CaretRectangleFollowsTheLineGeometry) {
    for (const double zoom : {1.0, 2.0, 0.25}) {
        Editing editing(zoom);
        InlineTextEdit& editor = editing.open({});
        QTest::keyClicks(&editor, QStringLiteral("Caret"));
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(2);
        editor.setTextCursor(cursor);
        double layout_zoom = 0.0;
        QTextDocument* layout = text_editor_document_space_layout(editor, layout_zoom);
        ASSERT_NE(layout, nullptr);
        // Rounded to whole document units before scaling; scaling first and rounding afterwards
        // would give other pixels at zoom 2 and 0.25.
        const QRect units = text_editor_line_geometry(editor, *layout).caret_rect(2).toAlignedRect();
        ASSERT_TRUE(units.isValid());
        // Width and height are raised to one pixel after scaling: a caret one unit wide would be
        // 0.25 pixels at zoom 0.25 and could vanish.
        const QRect expected = QRectF(units.left() * zoom, units.top() * zoom, std::max(units.width() * zoom, 1.0),
                                      std::max(units.height() * zoom, 1.0))
                                   .toAlignedRect();
        const QRect caret = text_editor_viewport_caret_rect(editor);
        EXPECT_EQ(caret, expected) << zoom;
        EXPECT_GE(caret.width(), 1) << zoom;
        EXPECT_GE(caret.height(), 1) << zoom;

        // The selection of the line geometry covers the selected characters.
        const std::vector<QRectF> rects = text_editor_line_geometry(editor, *layout).selection_rects(1, 4);
        ASSERT_FALSE(rects.empty());
        // Characters 1 to 3 are selected and the caret at 2 lies between them, so the selection
        // must reach past it on both sides.
        EXPECT_LE(rects.front().left(), units.left());
        EXPECT_GE(rects.front().right(), units.right());
        // The point is passed in document units, without the zoom, and has to map back to position
        // 2 at each zoom.
        EXPECT_EQ(text_editor_position_at_local_point(editor, QPointF(units.center())), 2) << zoom;
    }
}

QColor pixel(const QImage& image, QPoint point) { return image.pixelColor(point); }

// When the preview layer shows the glyphs, the editor paints just the selection and the caret on
// top. The test grabs the viewport and samples single pixels, so the caret must not blink: a flash
// time of 0 keeps it steady.
TEST(InlineTextEditWindow, OverThePreviewOnlySelectionAndCaretArePainted) {
    QApplication::setCursorFlashTime(0);
    {
        // The inner scope destroys the editor and its window before the flash time is set back
        // below.
        Editing editing;
        InlineTextEdit& editor = editing.open({});
        EXPECT_EQ(editor.caret_blink_interval(), 80);
        QTest::keyClicks(&editor, QStringLiteral("Preview"));
        editor.setFocus();
        QTest::qWait(20);
        ASSERT_TRUE(editor.hasFocus());
        editor.selectAll();
        editor.setProperty("velmor.previewPaintsText", true);
        // A deliberately wrong rectangle, far to the right of the text: painting has to replace it
        // with the caret of the current layout.
        editor.setProperty("velmor.previewCaretRect", QRect(300, 2, 2, 10));
        const QImage shown = editor.viewport()->grab().toImage();
        // Painting refreshes the caret bar (three pixels for width 1) and the
        // selection from the renderer's layout, then fills them.
        const QRect bar = editor.property("velmor.previewCaretRect").toRect();
        const QRect layout_caret = text_editor_viewport_caret_rect(editor);
        EXPECT_EQ(bar, QRect(layout_caret.left(), layout_caret.top(), 3, layout_caret.height()));
        // Samples the third column of the bar, which is painted only if the bar really is three
        // pixels wide.
        EXPECT_EQ(pixel(shown, QPoint(bar.left() + 2, bar.center().y())), editor.palette().color(QPalette::Text));
        const QVariantList pieces = editor.property("velmor.previewSelectionRects").toList();
        ASSERT_EQ(pieces.size(), 1);
        const QRect piece = pieces.front().toRect();
        EXPECT_LE(piece.left(), 1);
        // One sample is taken 3 pixels inside the selection and compared with one 4 pixels below
        // it, so the test needs no fixed highlight colour.
        const QColor selected = pixel(shown, QPoint(piece.left() + 3, piece.center().y()));
        EXPECT_GT(selected.alpha(), 0);
        EXPECT_NE(selected, pixel(shown, QPoint(piece.left() + 3, piece.bottom() + 4)));

        // Without a caret bar the layout's caret is drawn three pixels wide.
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(0);
        editor.setTextCursor(cursor);
        const QRect caret = text_editor_viewport_caret_rect(editor);
        const QImage fallback = editor.viewport()->grab().toImage();
        EXPECT_EQ(pixel(fallback, QPoint(caret.left() + 2, caret.center().y())),
                  editor.palette().color(QPalette::Text));
        // The input method is told the same three-pixel width that is painted, so that its window
        // lines up with the visible caret.
        EXPECT_EQ(editor.inputMethodQuery(Qt::ImCursorRectangle).toRect().width(), 3);

        // A caret width of 0 draws no fallback caret and the query asks the base.
        editor.setCursorWidth(0);
        // The same pixel that showed the caret a moment ago must now be free of it.
        const QImage none = editor.viewport()->grab().toImage();
        EXPECT_NE(pixel(none, QPoint(caret.left() + 2, caret.center().y())), editor.palette().color(QPalette::Text));
        EXPECT_EQ(editor.inputMethodQuery(Qt::ImCursorRectangle).toRect(), editor.cursorRect());
    }
    // The setting is shared by the whole application, and CaretBlinkFollowsTheFlashTime expects
    // 1000.
    QApplication::setCursorFlashTime(1000);
}

TEST(InlineTextEditWindow, TheBoxOutlineIsDrawnOnTheWidget) {
    Editing editing;
    EditorSetup setup;
    setup.flow = QStringLiteral("box");
    setup.width = 120;
    setup.height = 60;
    InlineTextEdit& editor = editing.open(setup);
    // Grabs the editor itself and not its viewport, as the outline belongs to the whole widget.
    const QImage shown = editor.grab().toImage();
    // Along the top edge, clear of the caret at the start: a dash, then a
    // gap that shows the near-white line beneath.
    EXPECT_EQ(pixel(shown, QPoint(8, 0)), QColor(20, 92, 200));
    const QColor gap = pixel(shown, QPoint(12, 0));
    // The gap is nearly but not fully opaque, which tells the light line beneath the dashes from a
    // plain background.
    EXPECT_EQ(gap.alpha(), 235);
    EXPECT_GE(gap.red(), 240);
    // Only asks that something is painted in the rightmost column, since a dash or a gap may fall
    // on this pixel.
    EXPECT_EQ(pixel(shown, QPoint(editor.width() - 1, 30)).alpha() > 0, true);
    // While the transformed overlay is active the widget must leave its outline out.
    editor.setProperty("velmor.transformedPreviewOverlayActive", true);
    const QImage hidden = editor.grab().toImage();
    EXPECT_NE(pixel(hidden, QPoint(8, 0)), QColor(20, 92, 200));
}

TEST(InlineTextEditWindow, CaretBlinkFollowsTheFlashTime) {
    // The interval is a sixth of the flash time, but at least 40: 1000 gives 166, 3000 gives 500,
    // and 200 gives 33, raised to 40. Zero or a negative time means no blinking and gives 80.
    const std::vector<std::pair<int, int>> cases{{1000, 166}, {0, 80}, {-5, 80}, {200, 40}, {30, 40}, {3000, 500}};
    for (const auto& [flash, interval] : cases) {
        EXPECT_EQ(text_caret_blink_interval_ms(flash), interval) << flash;
    }
    // The phase is a third of the flash time, 1000 / 3 = 333, and 0 when the caret does not blink.
    EXPECT_EQ(text_caret_blink_phase_ms(1000), 333);
    EXPECT_EQ(text_caret_blink_phase_ms(0), 0);
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 1000);
    EXPECT_EQ(editor.caret_blink_interval(), 166);
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Passes the base result on, so the event is counted but not swallowed and the widget
        // still paints.
        return QObject::eventFilter(watched, event);
    }
};

// Over the preview the editor has to repaint itself to make its caret blink. The test counts
// paints of the viewport, first with focus, where ticks must cause some, then without, where none
// may come.
TEST(InlineTextEditWindow, BlinkTicksRepaintOnlyAFocusedEditorOverThePreview) {
    Editing editing;
    InlineTextEdit& editor = editing.open({});
    editor.setProperty("velmor.previewPaintsText", true);
    PaintCounter counter;
    editor.viewport()->installEventFilter(&counter);
    editor.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.hasFocus(); }));
    // Reset once focus is there, so the paints caused by showing and focusing do not count as
    // ticks.
    counter.paints = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 2; }, 3000));

    editor.clearFocus();
    ASSERT_FALSE(editor.hasFocus());
    // Gives the repaint caused by losing focus time to pass before counting starts again.
    QTest::qWait(50);
    counter.paints = 0;
    // Longer than three blink intervals of 166 ms, so a timer that still caused repaints would
    // show up.
    QTest::qWait(600);
    EXPECT_EQ(counter.paints, 0);
}

// Checks the hidden-lines flag together with the resize handle that displays it. The refresh
// stores a key made from its inputs and skips the work while the key is the same, so the test
// changes properties on purpose to see whether a check ran.
TEST(InlineTextEditWindow, OverflowMarksTheBoxHandle) {
    Editing editing;
    auto* handle = new QWidget(&editing.canvas());
    // The window finds the handle by this object name, so it has to be set before the refresh.
    handle->setObjectName(QStringLiteral("textBoxResizeHandleBottomRight"));
    EditorSetup setup;
    setup.flow = QStringLiteral("box");
    setup.width = 80;
    setup.height = 24;
    InlineTextEdit& editor = editing.open(setup);
    QTest::keyClicks(&editor, QStringLiteral("many words that wrap over several lines"));
    MainWindow& window = editing.window();
    // An 80 by 24 box cannot hold the wrapped lines at size 20, so the flag, the marker and the
    // tooltip must all be set.
    window.refresh_text_editor_hidden_lines(&editor);
    EXPECT_TRUE(editor.property("velmor.textHiddenLines").toBool());
    EXPECT_TRUE(handle->property("velmor.textOverflowMarker").toBool());
    EXPECT_EQ(handle->toolTip(), QStringLiteral("Some text does not fit. Drag to enlarge the box."));
    EXPECT_EQ(editor.property("velmor.textHiddenLinesKey").toString(),
              text_editor_hidden_lines_key(editor, editing.canvas().zoom()));

    // Unchanged inputs skip the check.
    editor.setProperty("velmor.textHiddenLines", false);
    window.refresh_text_editor_hidden_lines(&editor);
    // The text still overflows, so a check that ran would have set the flag to true again. It
    // stays false because the key matched.
    EXPECT_FALSE(editor.property("velmor.textHiddenLines").toBool());
    editor.setProperty("velmor.textHiddenLines", true);

    // A height of 400 changes the inputs, so the check runs again and clears both the flag and the
    // handle's marker and tooltip.
    editor.setProperty("velmor.documentTextHeight", 400);
    window.refresh_text_editor_hidden_lines(&editor);
    EXPECT_FALSE(editor.property("velmor.textHiddenLines").toBool());
    EXPECT_FALSE(handle->property("velmor.textOverflowMarker").toBool());
    EXPECT_TRUE(handle->toolTip().isEmpty());

    // Point text never overflows.
    editor.setProperty("velmor.documentTextHeight", 24);
    editor.setProperty("velmor.documentTextFlow", QStringLiteral("point"));
    // The height is back at 24, at which the box overflowed; only the flow differs now, so the
    // flag has to stay off because of it.
    window.refresh_text_editor_hidden_lines(&editor);
    EXPECT_FALSE(editor.property("velmor.textHiddenLines").toBool());
}

// Fitting sets the box height to the laid-out lines plus a quarter of the text size, and centres
// the box on the given document row. The zoom is 1, so the widget height equals the stored one.
TEST(InlineTextEditWindow, FittingABoxSizesItToItsLines) {
    Editing editing;
    EditorSetup setup;
    setup.flow = QStringLiteral("box");
    setup.width = 300;
    setup.height = 20;
    setup.size = 40;
    InlineTextEdit& editor = editing.open(setup);
    QTest::keyClicks(&editor, QStringLiteral("Two"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("lines"));
    editing.window().fit_text_editor_box_height_to_text(&editor, 150);
    double zoom = 0.0;
    QTextDocument* layout = text_editor_document_space_layout(editor, zoom);
    ASSERT_NE(layout, nullptr);
    const QRectF lines = text_editor_line_geometry(editor, *layout).bounding_rect();
    // At size 40 the allowance is 40 * 0.25 = 10 units below the bottom of the last line; the sum
    // is rounded up and is at least 16.
    const int height = std::max(16, static_cast<int>(std::ceil(40 * 0.25 + lines.y() + lines.height())));
    EXPECT_EQ(editor.property("velmor.documentTextHeight").toInt(), height);
    // Integer division: a height of 101 would move the top up by 50, to 100.
    EXPECT_EQ(editor.property("velmor.documentTextY").toInt(), 150 - height / 2);
    EXPECT_EQ(editor.height(), height);
}

// Builds a four-cornered path, clockwise on screen from the top left. Each anchor repeats its own
// point three times, so nothing bends the edges. An open path has the same anchors but no closing
// edge.
VectorPath rectangle_path(double left, double top, double right, double bottom, bool closed) {
    VectorPath path;
    PathSubpath subpath;
    subpath.closed = closed;
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
        subpath.anchors.push_back({x, y, x, y, x, y, false});
    }
    path.subpaths.push_back(subpath);
    return path;
}

// Shapes come in document coordinates and are stored relative to the editor's origin. With the
// origin at (10, 20), an area starting at (30, 40) is stored from (20, 20), while the box takes
// the shape's own size of 100 by 80 and the editor's position stays where it was.
TEST(InlineTextEditWindow, AreasAndPathsAttachInEditorUnits) {
    Editing editing;
    MainWindow& window = editing.window();
    EditorSetup setup;
    setup.x = 10;
    setup.y = 20;
    InlineTextEdit& editor = editing.open(setup);
    // Both properties are set beforehand so that the test can see the new area clear them; they
    // describe a frame that no longer applies.
    editor.setProperty("velmor.usesPsdTextFrame", true);
    editor.setProperty("velmor.textRenderLocalRect", QRectF(0, 0, 5, 5));

    window.set_text_editor_area(editor, rectangle_path(30, 40, 130, 120, true));
    const std::optional<VectorPath> area = text_editor_area(editor);
    ASSERT_TRUE(area.has_value());
    EXPECT_DOUBLE_EQ(area->bounds()->min_x, 20.0);
    EXPECT_DOUBLE_EQ(area->bounds()->min_y, 20.0);
    EXPECT_EQ(editor.property("velmor.documentTextWidth").toInt(), 100);
    EXPECT_EQ(editor.property("velmor.documentTextHeight").toInt(), 80);
    EXPECT_EQ(editor.property("velmor.documentTextFlow").toString(), QStringLiteral("box"));
    EXPECT_EQ(editor.property("velmor.textLayoutMode").toString(), QStringLiteral("photoshop"));
    EXPECT_FALSE(editor.property("velmor.usesPsdTextFrame").toBool());
    EXPECT_FALSE(editor.property("velmor.textRenderLocalRect").isValid());
    EXPECT_EQ(editor.property("velmor.documentTextX").toInt(), 10);

    // A path replaces the area; its range is normalised for the local path.
    window.set_text_editor_path(editor, TextPathFrame{rectangle_path(10, 20, 60, 28, false), {0.0, 99.0}});
    EXPECT_FALSE(editor.property("velmor.documentTextArea").isValid());
    const std::optional<TextPathFrame> frame = text_editor_path(editor);
    ASSERT_TRUE(frame.has_value());
    EXPECT_DOUBLE_EQ(frame->path.subpaths[0].anchors[0].x, 0.0);
    // The range is normalised against the stored local path, so the expected value is computed
    // from that path and not from the one passed in.
    EXPECT_EQ(frame->range, normalized_text_path_range(frame->path, {0.0, 99.0}));
    EXPECT_EQ(editor.property("velmor.documentTextWidth").toInt(), 50);
    // The path is only 8 units high, 28 - 20, and the stored height is raised to 16.
    EXPECT_EQ(editor.property("velmor.documentTextHeight").toInt(), 16);

    // Detaching clears only the path.
    window.set_text_editor_path(editor, std::nullopt);
    EXPECT_FALSE(editor.property("velmor.documentTextPath").isValid());
    // Detaching does not bring back an earlier flow; the text remains a box.
    EXPECT_EQ(editor.property("velmor.documentTextFlow").toString(), QStringLiteral("box"));

    // A map that cannot be inverted changes nothing at all.
    editor.setProperty("velmor.textTransformOverride", QStringLiteral("0 0 0 0 5 5"));
    window.set_text_editor_area(editor, rectangle_path(0, 0, 500, 500, true));
    // With the linear part all zero, every point maps to (5, 5) and there is no way back to local
    // coordinates. The call must leave before it writes anything, so the width is still 50 and not
    // 500.
    EXPECT_FALSE(editor.property("velmor.documentTextArea").isValid());
    EXPECT_EQ(editor.property("velmor.documentTextWidth").toInt(), 50);
}

// An edit of an existing layer first shows that layer's own pixels. The first typed character ends
// this: the old preview layer goes, the source layer is hidden, and point text gets a newly baked
// preview at once, while box text falls back to being painted by the editor.
TEST(InlineTextEditWindow, FirstChangeEndsTheSourcePixelStandIn) {
    struct Case {
        const char* name;
        QString flow;
        bool baked;  // point text is baked into a new preview layer at once
    };
    for (const Case& c : {Case{"point", QStringLiteral("point"), true}, Case{"box", QStringLiteral("box"), false}}) {
        SCOPED_TRACE(c.name);
        Editing editing;
        Document& document = editing.window().document();
        const std::uint64_t source =
            document.add_pixel_layer("Text", PixelBuffer(400, 300, PixelFormat::rgba8()))->id();
        const std::uint64_t preview =
            document.add_pixel_layer("Text Preview", PixelBuffer(400, 300, PixelFormat::rgba8()))->id();
        EditorSetup setup;
        setup.flow = c.flow;
        setup.width = 200;
        setup.height = 60;
        InlineTextEdit& editor = editing.open(setup);
        // These properties put the editor in the state of an edit opened on an existing layer.
        // They are set after open(), so the first relayout does not act on them.
        editor.setProperty("velmor.editingLayerId", QVariant::fromValue<qulonglong>(source));
        editor.setProperty("velmor.restoreActiveLayerId", QVariant::fromValue<qulonglong>(source));
        editor.setProperty("velmor.textPreviewLayerId", QVariant::fromValue<qulonglong>(preview));
        editor.setProperty("velmor.sourceRasterPreview", true);
        editor.setProperty("velmor.previewPaintsText", true);
        editor.setProperty("velmor.previewCaretRect", QRect(1, 1, 3, 9));

        // A single key runs the whole chain: text change, marking, relayout.
        QTest::keyClicks(&editor, QStringLiteral("a"));
        EXPECT_FALSE(editor.property("velmor.sourceRasterPreview").toBool());
        EXPECT_EQ(editor.property("velmor.previewPaintsText").toBool(), c.baked);
        EXPECT_EQ(editor.property("velmor.textPreviewEnabled").toBool(), c.baked);
        EXPECT_EQ(editor.property("velmor.forceBakedPreview").toBool(), c.baked);
        // The old preview layer is removed for both flows; for point text the property then names
        // a different layer.
        EXPECT_EQ(document.find_layer(preview), nullptr);
        const QVariant baked_id = editor.property("velmor.textPreviewLayerId");
        EXPECT_EQ(baked_id.isValid(), c.baked);
        if (c.baked) {
            const Layer* baked = document.find_layer(baked_id.toULongLong());
            ASSERT_NE(baked, nullptr);
            // The metadata entry marks the layer as a temporary preview, distinct from the user's
            // own layers.
            EXPECT_EQ(baked->metadata().at("velmor.internal.text_preview"), "true");
            EXPECT_TRUE(editor.property("velmor.previewCaretRect").isValid());
        } else {
            EXPECT_FALSE(editor.property("velmor.previewCaretRect").isValid());
        }
        ASSERT_NE(document.find_layer(source), nullptr);
        EXPECT_FALSE(document.find_layer(source)->visible());
        // The source is hidden but stays the active layer, even though layers were removed or
        // added around it.
        EXPECT_EQ(document.active_layer_id(), std::optional<std::uint64_t>(source));
    }
    Editing editing;
    MainWindow& window = editing.window();
    InlineTextEdit& editor = editing.open({});

    // Marking during a relayout or after the edit finished counts nothing.
    const int generation = editor.property("velmor.caretLayoutGeneration").toInt();
    editor.setProperty("velmor.relayoutingTextEditor", true);
    window.mark_text_editor_changed(&editor);
    // Turned off again so that the second call is stopped by the finished flag alone.
    editor.setProperty("velmor.relayoutingTextEditor", false);
    editor.setProperty("velmor.textEditorFinished", true);
    window.mark_text_editor_changed(&editor);
    EXPECT_EQ(editor.property("velmor.caretLayoutGeneration").toInt(), generation);
}

// Covers two window helpers: one that removes resize handles and rotate zones from the canvas, and
// one that hides the layer being edited and reports the area that has to be redrawn.
TEST(InlineTextEditWindow, HandlesAndHiddenSourceLayerHelpers) {
    Editing editing;
    MainWindow& window = editing.window();
    CanvasWidget& canvas = editing.canvas();
    auto* handle = new QWidget(&canvas);
    handle->setObjectName(QStringLiteral("textBoxResizeHandleBottomRight"));
    handle->setProperty("velmor.textResizeHandle", true);
    auto* zone = new QWidget(&canvas);
    zone->setProperty("velmor.textRotateZone", true);
    auto* other = new QWidget(&canvas);
    QPointer<QWidget> handle_alive(handle);
    QPointer<QWidget> zone_alive(zone);
    // Handles are recognised by their marker properties and deleted later, not at once. Until then
    // their name and marker are cleared and they are hidden, so a search by name cannot find a
    // handle that is about to go.
    window.remove_text_editor_handles();
    EXPECT_TRUE(handle->objectName().isEmpty());
    EXPECT_FALSE(handle->property("velmor.textResizeHandle").toBool());
    EXPECT_FALSE(zone->isVisibleTo(&canvas));
    // Deferred deletes normally wait for the event loop; sending them by hand lets the test see
    // the widgets disappear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(handle_alive.isNull());
    EXPECT_TRUE(zone_alive.isNull());
    EXPECT_NE(other, nullptr);

    Document& document = window.document();
    const std::uint64_t id = document.add_pixel_layer("Text", PixelBuffer(400, 300, PixelFormat::rgba8()))->id();
    InlineTextEdit& editor = editing.open({});
    // Without an editing layer id there is nothing to hide, which is reported as an invalid
    // rectangle.
    EXPECT_FALSE(window.hide_text_editor_source_layer(editor).isValid());
    editor.setProperty("velmor.editingLayerId", QVariant::fromValue<qulonglong>(id));
    const QRect hidden = window.hide_text_editor_source_layer(editor);
    EXPECT_EQ(hidden, QRect(0, 0, 400, 300));
    EXPECT_FALSE(document.find_layer(id)->visible());
    // The layer is already hidden, so a second call changes nothing and has no area to redraw.
    EXPECT_FALSE(window.hide_text_editor_source_layer(editor).isValid());
}

// As vertical text grows, the raster area changes and the anchor moves within it. The relayout
// shifts the editor's position to make up for this, so position plus plan anchor stays at (200,
// 60) however much is typed.
TEST(InlineTextEditWindow, VerticalPointTextKeepsItsAnchor) {
    Editing editing;
    EditorSetup setup;
    setup.vertical = true;
    setup.size = 24;
    InlineTextEdit& editor = editing.open(setup);
    const QPointF anchor(200.0, 60.0);
    editor.setProperty("velmor.verticalAnchor", anchor);
    for (const QString& typed : {QStringLiteral("ab"), QStringLiteral("cdef")}) {
        // The second pass adds to the first, so the anchor is checked for "ab" and then for
        // "abcdef".
        QTest::keyClicks(&editor, typed);
        double zoom = 0.0;
        QTextDocument* layout = text_editor_document_space_layout(editor, zoom);
        ASSERT_NE(layout, nullptr);
        const VerticalRenderPlan plan = vertical_render_plan_for_editor(editor, *layout);
        const QPointF plan_anchor = vertical_render_plan_anchor(plan);
        // The stored position is a whole number while the anchor is not, so rounding can leave up
        // to half a unit.
        EXPECT_NEAR(editor.property("velmor.documentTextX").toInt() + plan_anchor.x(), anchor.x(), 0.5);
        EXPECT_NEAR(editor.property("velmor.documentTextY").toInt() + plan_anchor.y(), anchor.y(), 0.5);
        EXPECT_EQ(editor.property("velmor.documentTextHeight").toInt(),
                  std::max(1, static_cast<int>(std::ceil(plan.raster_rect.height()))));
        // At zoom 1 the widget height is the raster height rounded up, with a minimum of 8 pixels,
        // whereas the stored height above has a minimum of 1.
        EXPECT_EQ(editor.height(), std::max(8, static_cast<int>(std::ceil(plan.raster_rect.height()))));
    }
    // Under a transform override the position stays where the override put it.
    set_text_editor_transform_override(editor, {1.0, 0.0, 0.0, 1.0, 5.0, 6.0});
    // The override's last two numbers, 5 and 6, are its translation. Typing must leave the
    // position there and not pull it back to the anchor, which is still set.
    QTest::keyClicks(&editor, QStringLiteral("g"));
    EXPECT_EQ(editor.property("velmor.documentTextX").toInt(), 5);
    EXPECT_EQ(editor.property("velmor.documentTextY").toInt(), 6);
}

}  // namespace
}  // namespace velmor::ui
