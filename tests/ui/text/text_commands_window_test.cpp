// The text commands of the shown window that drive the inline editor: Type >
// Paste Lorem Ipsum into the open editor, the selected text layers or a new
// box in the middle of the view; appending a text to every text layer; and
// the Type tool's Control-drag, which moves a text layer and then resumes
// its editing with the caret where it was.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "support/qt_print.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_properties.h"

namespace velmor::ui {
namespace {

// Each instance owns a window with one blank document and drives it as a user would, through
// tools, pointer, keys and menu actions. The canvas and document accessors dereference without a
// check, so they suit only a window that has a document. Typing, key presses and commits go
// straight to editor(), so an edit must be open when they are called.
class Workspace {
public:
    explicit Workspace(int width = 1000, int height = 800) {
        harness_.add_blank_document(width, height);
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        // At zoom 1.0 an offset dragged on the canvas is the same offset in the document, so the
        // tests can add it to layer bounds directly.
        canvas().set_zoom(1.0);
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] test::WindowHarness& harness() { return harness_; }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return *canvas().document(); }

    void use_tool(CanvasTool tool) { window().activate_tool(tool); }

    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        test::drag_on_canvas(canvas(), from, to, modifiers);
    }
    // A click is a drag that ends where it began.
    void click(QPoint document_point) { drag(document_point, document_point); }

    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }
    void type(const QString& text) { test::type_characters(editor(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        test::press_key(editor(), key, modifiers);
    }
    void commit() { key(Qt::Key_Return, Qt::ControlModifier); }

    // New point text typed with the Type tool at the document point; its layer.
    const Layer& make_text(QPoint where, const QString& text) {
        use_tool(CanvasTool::Type);
        click(where);
        type(text);
        commit();
        // New text goes on top, so it is the last layer. The reference points into the document's
        // own layer list, so the tests copy the id and bounds they need before they change the
        // document further.
        return document().layers().back();
    }

    [[nodiscard]] QAction* paste_action() { return window().registered_action(QStringLiteral("type.paste_lorem_ipsum")); }
    void paste_lorem_ipsum() {
        QAction* action = paste_action();
        // ASSERT macros return from the function they stand in, which must therefore be void. A
        // failure here ends only the helper, and the calling test goes on.
        ASSERT_NE(action, nullptr);
        action->trigger();
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }
    // The size is cast to int so that tests can add small numbers and compare without mixing
    // signed and unsigned.
    [[nodiscard]] int undo_steps() { return static_cast<int>(window().session().history.undo_states.size()); }
    [[nodiscard]] QString undo_label() { return window().session().history.current_label; }

private:
    test::WindowHarness harness_;
};

[[nodiscard]] std::string meta(const Layer& layer, const char* key) {
    // A missing key gives an empty string where at() would throw, so a test that expects text
    // simply fails its comparison. Missing and empty cannot be told apart this way.
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? std::string() : it->second;
}

[[nodiscard]] const QString& lorem() { return MainWindow::lorem_ipsum_text(); }

[[nodiscard]] std::optional<LayerAffineTransform> text_transform(const Layer& layer) {
    return parse_layer_affine_transform(meta(layer, "velmor.text.transform"));
}

TEST(PasteLoremIpsum, ThePlaceholderIsTheClassicParagraphOf445Characters) {
    EXPECT_EQ(lorem().size(), 445);
    EXPECT_TRUE(lorem().startsWith(QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit,")));
    EXPECT_TRUE(lorem().endsWith(QStringLiteral("id est laborum.")));
    // Each call returns the same object, so lorem() can pass on a reference without a copy.
    EXPECT_EQ(&lorem(), &MainWindow::lorem_ipsum_text());
}

TEST(PasteLoremIpsum, IsTheTypeMenusEntry) {
    Workspace w;
    QAction* action = w.paste_action();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->objectName(), QStringLiteral("typePasteLoremIpsumAction"));
    EXPECT_EQ(action->text(), QStringLiteral("Paste Lorem Ipsum"));
    QMenu* type_menu = nullptr;
    for (QAction* title : w.window().menuBar()->actions()) {
        // The ampersand marks the menu's shortcut letter and is part of the title's text, so it
        // has to be in the comparison.
        if (title->text() == QStringLiteral("&Type")) {
            type_menu = title->menu<QMenu*>();
        }
    }
    ASSERT_NE(type_menu, nullptr);
    // The menu must hold the very QAction that is registered, not another one with the same text.
    EXPECT_TRUE(type_menu->actions().contains(action));
}

TEST(PasteLoremIpsum, GoesIntoTheOpenEditorAtItsCursor) {
    struct Case {
        const char* name;
        QString typed;  // null: the placeholder "Type" stays selected
        QString expected;
    };
    const Case cases[] = {
        {"replaces the selected placeholder", QString(), lorem()},
        {"at the caret after typed text", QStringLiteral("Hi "), QStringLiteral("Hi ") + lorem()},
        {"no space added in an open editor", QStringLiteral("Hi"), QStringLiteral("Hi") + lorem()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.use_tool(CanvasTool::Type);
        w.click({100, 200});
        ASSERT_NE(w.editor(), nullptr);
        // isNull() is true for the default QString of the first row, which leaves the placeholder
        // untouched and selected.
        if (!c.typed.isNull()) {
            w.type(c.typed);
        }
        // Counted while the edit is already open, so the checks below show that pasting adds no
        // step of its own and that the commit adds exactly one for everything typed and pasted.
        const int steps = w.undo_steps();
        w.paste_lorem_ipsum();
        ASSERT_NE(w.editor(), nullptr);
        EXPECT_EQ(w.editor()->toPlainText(), c.expected);
        // The caret ends behind the pasted text: after "Hi " that is 3 + 445 = 448.
        EXPECT_EQ(w.editor()->textCursor().position(), c.expected.size());
        EXPECT_EQ(w.undo_steps(), steps);  // the edit stays open
        w.commit();
        EXPECT_EQ(w.editor(), nullptr);
        EXPECT_EQ(meta(w.document().layers().back(), "velmor.text"), c.expected.toStdString());
        EXPECT_EQ(w.undo_steps(), steps + 1);
    }
}

TEST(PasteLoremIpsum, WithNothingToEditMakesNewBoxTextInTheMiddleOfTheView) {
    struct Case {
        const char* name;
        int document_width;
        int document_height;
        int expected_width;
    };
    // In the first row 0.6 of the 1000 visible pixels is 600, while 0.6 of the document would be
    // 1200. In the second, 0.6 of 40 would be only 24, so the minimum of 64 applies.
    const Case cases[] = {
        // Seen at 100 % in a canvas 1000 pixels wide: 0.6 of the view, not of the document.
        {"wide document: 0.6 of the view", 2000, 1000, 600},
        {"small document: 64 x 64 before fitting", 40, 30, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w(c.document_width, c.document_height);
        // The window is changed by just what the canvas lacks or has too much: with a canvas 760
        // wide it grows by 240. This works if the rest of the window keeps its width, which the
        // assertion after the events checks.
        w.window().resize(w.window().width() + 1000 - w.canvas().width(), w.window().height());
        QCoreApplication::processEvents();
        ASSERT_EQ(w.canvas().width(), 1000);
        // Starting from the Brush means no text edit is open, and it lets the test see that the
        // command itself switches to the Type tool.
        w.use_tool(CanvasTool::Brush);
        // Read after the resize and before the command, because the new box has to be centred on
        // the view as it was when the command ran.
        const QPointF centre = w.canvas().view_center_document_point();
        const int steps = w.undo_steps();
        const std::size_t layers = w.document().layers().size();
        w.paste_lorem_ipsum();
        // The command commits its own edit, so the new text is already a layer and no editor stays
        // open.
        EXPECT_EQ(w.editor(), nullptr);
        EXPECT_EQ(w.window().current_tool(), CanvasTool::Type);
        ASSERT_EQ(w.document().layers().size(), layers + 1);
        const Layer& made = w.document().layers().back();
        EXPECT_EQ(w.document().active_layer_id(), made.id());
        EXPECT_EQ(meta(made, "velmor.text"), lorem().toStdString());
        EXPECT_EQ(meta(made, "velmor.text.flow"), "box");
        EXPECT_EQ(meta(made, "velmor.text.box_width"), std::to_string(c.expected_width));
        const std::optional<LayerAffineTransform> transform = text_transform(made);
        ASSERT_TRUE(transform.has_value());
        // Element 4 is the x offset, the box's left edge. With a centre at x = 1000 and a width of
        // 600 it would be 700.
        EXPECT_EQ((*transform)[4], std::lround(centre.x() - 0.5 * c.expected_width));
        // Fitted to the text's lines, the box is centred on the view's middle row.
        const int box_height = std::stoi(meta(made, "velmor.text.box_height"));
        // A box left at the document's height of 1000, or at the minimum of 64, would fail here,
        // so its height must have come from the text's lines.
        EXPECT_NE(box_height, std::max(c.document_height, 64));
        // The ink's height, give or take a descender.
        EXPECT_NEAR(made.bounds().height, box_height, std::stoi(meta(made, "velmor.text.size")));
        // Element 5 is the top edge, half the box's height above the middle row. Integer division
        // drops the half of an odd height, for example 301 / 2 = 150, hence the tolerance of one
        // pixel.
        EXPECT_NEAR((*transform)[5], std::lround(centre.y()) - box_height / 2, 1);
        // Making the box, filling it and fitting it count as a single step for the user.
        EXPECT_EQ(w.undo_steps(), steps + 1);
        EXPECT_EQ(w.undo_label(), QStringLiteral("Type"));
        EXPECT_EQ(w.status(), QStringLiteral("Created text layer"));
    }
}

TEST(PasteLoremIpsum, WithoutADocumentDoesNothing) {
    // The harness is used bare because a Workspace adds a document in its constructor.
    test::WindowHarness harness;
    QAction* action = harness.window().registered_action(QStringLiteral("type.paste_lorem_ipsum"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.window().active_canvas(), nullptr);
}

TEST(AppendTextToTextLayers, ADocumentWithoutTextLayersAnswersZeroAndChangesNothing) {
    Workspace w;
    const int steps = w.undo_steps();
    const std::size_t layers = w.document().layers().size();
    // The answer is the number of text layers changed. Finding none must leave no undo step
    // behind, whether or not there is something to append.
    EXPECT_EQ(w.window().cli_append_text_to_text_layers(QStringLiteral("!")), 0);
    EXPECT_EQ(w.window().cli_append_text_to_text_layers(QString()), 0);
    EXPECT_EQ(w.document().layers().size(), layers);
    EXPECT_EQ(w.undo_steps(), steps);
    EXPECT_EQ(w.editor(), nullptr);
}

TEST(TypeToolControlDrag, MovesTheTextLayerUnderThePressInOneUndoStep) {
    Workspace w;
    const Layer& made = w.make_text({100, 200}, QStringLiteral("Hello"));
    const std::uint64_t id = made.id();
    // Bounds and transform are copied now, since the drag changes the layer they belong to.
    const Rect before = made.bounds();
    const LayerAffineTransform transform_before = text_transform(made).value();
    const int steps = w.undo_steps();
    // The centre of the layer's bounds serves as the press point that hits the text.
    const QPoint inside(before.x + before.width / 2, before.y + before.height / 2);
    w.drag(inside, inside + QPoint(30, 20), Qt::ControlModifier);
    EXPECT_EQ(w.editor(), nullptr);  // no edit was open, so none resumes
    // The layer is looked up again by id, so the checks do not rest on the reference taken before
    // the drag.
    const Layer* moved = w.document().find_layer(id);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->bounds().x, before.x + 30);
    EXPECT_EQ(moved->bounds().y, before.y + 20);
    EXPECT_EQ(moved->bounds().width, before.width);
    // A move touches only the two offsets. The other four elements, which hold scale and rotation,
    // must stay exactly equal.
    LayerAffineTransform expected = transform_before;
    expected[4] += 30;
    expected[5] += 20;
    EXPECT_EQ(text_transform(*moved), expected);
    EXPECT_EQ(w.document().active_layer_id(), id);
    EXPECT_EQ(w.undo_steps(), steps + 1);
    EXPECT_EQ(w.undo_label(), QStringLiteral("Move layer"));
    // One undo puts it back.
    w.window().undo();
    // The layers are read only after pending events have run, and again through the id, because
    // undo may bring back a different layer object.
    QCoreApplication::processEvents();
    ASSERT_NE(w.document().find_layer(id), nullptr);
    EXPECT_EQ(w.document().find_layer(id)->bounds().x, before.x);
    EXPECT_EQ(w.document().find_layer(id)->bounds().y, before.y);
}

TEST(TypeToolControlDrag, RefusalsAndPressesThatMoveNothing) {
    struct Case {
        const char* name;
        bool lock_position;
        bool press_on_layer;
        bool moves;
        bool opens_new_text;
        const char* status;
    };
    // The layer must stay put in both rows, but for different reasons: in the first the press hits
    // it and the lock refuses, in the second the press misses and the Type tool does its normal
    // work.
    const Case cases[] = {
        {"locked position", true, true, false, false, "Layer position is locked."},
        {"press beside every text layer starts new text", false, false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        const Layer& made = w.make_text({100, 200}, QStringLiteral("Hello"));
        const std::uint64_t id = made.id();
        if (c.lock_position) {
            // The lock is set on the layer directly and before the steps are counted, so it cannot
            // show up as an undo step of the drag.
            w.document().find_layer(id)->set_lock_flags(kLayerLockPosition);
        }
        const Rect before = w.document().find_layer(id)->bounds();
        const int steps = w.undo_steps();
        // Making the text may have left a message, and a stale one must not pass for the refusal.
        w.window().statusBar()->clearMessage();
        // The point (600, 600) is far from the short text made at (100, 200).
        const QPoint from = c.press_on_layer ? QPoint(before.x + before.width / 2, before.y + before.height / 2)
                                             : QPoint(600, 600);
        w.drag(from, from + QPoint(30, 20), Qt::ControlModifier);
        EXPECT_EQ(w.document().find_layer(id)->bounds().x, before.x + (c.moves ? 30 : 0));
        EXPECT_EQ(w.document().find_layer(id)->bounds().y, before.y + (c.moves ? 20 : 0));
        EXPECT_EQ(w.editor() != nullptr, c.opens_new_text);
        // With a new text open there is no refusal to report, so steps and message are compared
        // only in the locked row.
        if (!c.opens_new_text) {
            EXPECT_EQ(w.undo_steps(), steps);
            EXPECT_EQ(w.status(), QString::fromLatin1(c.status));
        }
    }
}

TEST(TypeToolControlDrag, ASelectionToolsControlDragIsItsTemporaryMoveNotTheTypeTools) {
    Workspace w;
    const Layer& made = w.make_text({100, 200}, QStringLiteral("Hello"));
    const std::uint64_t id = made.id();
    const Rect before = made.bounds();
    // The tool is changed after the text is committed, so the text layer is still the active one
    // when the drag starts.
    w.use_tool(CanvasTool::Marquee);
    const QPoint inside(before.x + before.width / 2, before.y + before.height / 2);
    w.drag(inside, inside + QPoint(30, 20), Qt::ControlModifier);
    // Without a selection to float, the Marquee's temporary move moves the active layer; no text editor opens.
    EXPECT_EQ(w.document().find_layer(id)->bounds().x, before.x + 30);
    EXPECT_EQ(w.document().find_layer(id)->bounds().y, before.y + 20);
    EXPECT_EQ(w.editor(), nullptr);
    // The move lasts only as long as the drag; the chosen tool does not change.
    EXPECT_EQ(w.window().current_tool(), CanvasTool::Marquee);
}

// ---- Commands that open existing text layers in the editor.

// Takes the top-level layer with the id out of the document.
[[nodiscard]] Layer take_layer(Document& document, std::uint64_t id) {
    // The copy has to be made before the removal, which destroys the layer the pointer refers to.
    // The id must exist, as the result of the lookup is not checked. The copy keeps its id, so the
    // layer can go into a group and still be found under it.
    Layer copy = *document.find_layer(id);
    document.remove_layer(id);
    return copy;
}

TEST(AppendTextToTextLayers, ReachesEveryTextLayerInGroupsOnceAndSkipsLockedPixels) {
    Workspace w;
    const std::uint64_t top = w.make_text({100, 100}, QStringLiteral("Top")).id();
    const std::uint64_t inner = w.make_text({100, 250}, QStringLiteral("Inner")).id();
    const std::uint64_t deepest = w.make_text({100, 400}, QStringLiteral("Deepest")).id();
    const std::uint64_t locked = w.make_text({100, 550}, QStringLiteral("Locked")).id();
    Document& doc = w.document();
    // The tree becomes Folder holding Inner and Deeper, with Deepest inside Deeper, while Top and
    // Locked stay at the top level. Each group is filled before it is moved into its parent,
    // because the local variable is no longer usable after std::move.
    Layer deeper(doc.allocate_layer_id(), "Deeper", LayerKind::group);
    deeper.children().push_back(take_layer(doc, deepest));
    Layer folder(doc.allocate_layer_id(), "Folder", LayerKind::group);
    folder.children().push_back(take_layer(doc, inner));
    folder.children().push_back(std::move(deeper));
    // The id is read from the layer add_layer() returns, since folder has just been moved from.
    const std::uint64_t folder_id = doc.add_layer(std::move(folder))->id();
    doc.find_layer(locked)->set_lock_flags(kLayerLockImagePixels);
    // The layers were rearranged in the document directly, so the window is told to rebuild its
    // list before the command runs.
    w.window().refresh_layer_list();
    QCoreApplication::processEvents();

    // Top, Inner and Deepest make three; the locked layer is neither changed nor counted.
    EXPECT_EQ(w.window().cli_append_text_to_text_layers(QStringLiteral("!")), 3);
    EXPECT_EQ(w.editor(), nullptr);
    const struct {
        std::uint64_t id;
        const char* text;
    } expected[] = {{top, "Top!"}, {inner, "Inner!"}, {deepest, "Deepest!"}, {locked, "Locked"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        const Layer* layer = w.document().find_layer(e.id);
        ASSERT_NE(layer, nullptr);  // edited in place, under the same id
        EXPECT_EQ(meta(*layer, "velmor.text"), e.text);
    }
    ASSERT_NE(w.document().find_layer(deepest), nullptr);
    // Searching only inside Folder finds the same object as searching the whole document, so the
    // edit left the nested layer in its group and made no copy at the top level.
    EXPECT_EQ(Document::find_layer_recursive(w.document().find_layer(folder_id)->children(), deepest),
              w.document().find_layer(deepest));
}

TEST(PasteLoremIpsum, AppendsToTheSelectedTextLayerWithOneSpaceOnlyAfterANonSpace) {
    struct Case {
        const char* name;
        QString typed;
        QString before;  // the layer's text as committed
        QString expected;
    };
    // A tab counts as a space just as a blank does, so only the first row gains a separator.
    const Case cases[] = {
        {"ends in a letter", QStringLiteral("Hi"), QStringLiteral("Hi"), QStringLiteral("Hi ") + lorem()},
        {"ends in a space", QStringLiteral("Hi "), QStringLiteral("Hi "), QStringLiteral("Hi ") + lorem()},
        {"ends in a tab", QStringLiteral("Hi\t"), QStringLiteral("Hi\t"), QStringLiteral("Hi\t") + lorem()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        const std::uint64_t id = w.make_text({100, 200}, c.typed).id();
        // Checks first that a trailing blank or tab survives the commit; if it were trimmed, the
        // row would test something else.
        ASSERT_EQ(meta(*w.document().find_layer(id), "velmor.text"), c.before.toStdString());
        // The freshly made text is still the active layer, and no edit is open, so the command has
        // to work on the selected layer.
        w.use_tool(CanvasTool::Brush);
        const int steps = w.undo_steps();
        w.paste_lorem_ipsum();
        EXPECT_EQ(w.editor(), nullptr);
        ASSERT_NE(w.document().find_layer(id), nullptr);
        EXPECT_EQ(meta(*w.document().find_layer(id), "velmor.text"), c.expected.toStdString());
        EXPECT_EQ(w.undo_steps(), steps + 1);
        EXPECT_EQ(w.document().active_layer_id(), id);
    }
}

TEST(PasteLoremIpsum, AppendsALineBreakEndedTextWithoutASpace) {
    Workspace w;
    w.use_tool(CanvasTool::Type);
    w.click({100, 200});
    w.type(QStringLiteral("Hi"));
    // Without Control, Return adds a line to the text and the edit goes on; it is stored as a
    // newline at the end.
    w.key(Qt::Key_Return);
    w.commit();
    const Layer& made = w.document().layers().back();
    const std::uint64_t id = made.id();
    const std::string before = meta(made, "velmor.text");
    ASSERT_EQ(before.back(), '\n');
    w.paste_lorem_ipsum();
    // The newline already separates the two texts, so it counts as a space too and nothing is put
    // between them.
    EXPECT_EQ(meta(*w.document().find_layer(id), "velmor.text"), before + lorem().toStdString());
}

TEST(PasteLoremIpsum, TwoSelectedTextLayersTakeItInOneUndoStep) {
    Workspace w;
    const std::uint64_t first = w.make_text({100, 200}, QStringLiteral("One")).id();
    const std::uint64_t second = w.make_text({100, 500}, QStringLiteral("Two")).id();
    // Both layers are selected and the second is made the active one, which is the state the
    // command must leave behind.
    w.window().select_layers_in_layer_list({first, second}, second, false);
    QCoreApplication::processEvents();
    const int steps = w.undo_steps();
    w.paste_lorem_ipsum();
    EXPECT_EQ(meta(*w.document().find_layer(first), "velmor.text"), "One " + lorem().toStdString());
    EXPECT_EQ(meta(*w.document().find_layer(second), "velmor.text"), "Two " + lorem().toStdString());
    // Two layers are edited but only one step is added, so the single undo below has to restore
    // both texts.
    EXPECT_EQ(w.undo_steps(), steps + 1);
    EXPECT_EQ(w.undo_label(), QStringLiteral("Type"));
    // The first layer was edited as well, yet the second must still be the active one at the end.
    EXPECT_EQ(w.document().active_layer_id(), second);
    w.window().undo();
    QCoreApplication::processEvents();
    ASSERT_NE(w.document().find_layer(first), nullptr);
    ASSERT_NE(w.document().find_layer(second), nullptr);
    EXPECT_EQ(meta(*w.document().find_layer(first), "velmor.text"), "One");
    EXPECT_EQ(meta(*w.document().find_layer(second), "velmor.text"), "Two");
}

// Ctrl-drags the open editor by the offset, pressing on its viewport.
void control_drag_editor(Workspace& w, QPoint offset) {
    QTextEdit* editor = w.editor();
    ASSERT_NE(editor, nullptr);
    const QPoint press = editor->viewport()->rect().center();
    // The viewport's centre is converted to canvas coordinates before the press. The press may
    // already end the edit, so the editor is not used after it, and the move and release go to the
    // canvas.
    const QPoint canvas_press = editor->viewport()->mapTo(&w.canvas(), press);
    QTest::mousePress(editor->viewport(), Qt::LeftButton, Qt::ControlModifier, press);
    QTest::mouseMove(&w.canvas(), canvas_press + offset);
    QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::ControlModifier, canvas_press + offset);
}

TEST(TypeToolControlDrag, OnAnOpenEditorMovesItsLayerAndResumesWithTheCaretWhereItWas) {
    struct Case {
        const char* name;
        bool existing_layer;  // else new text typed but not committed
        int anchor;
        int position;
    };
    // Equal anchor and position make a bare caret. The second row selects "ell", from 1 to 4, and
    // so also checks that the direction of the selection is kept.
    const Case cases[] = {
        {"existing layer, caret inside", true, 2, 2},
        {"existing layer, selection", true, 1, 4},
        {"new text, caret at its end", false, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        std::optional<std::uint64_t> id;
        Rect before{};
        if (c.existing_layer) {
            const Layer& made = w.make_text({100, 200}, QStringLiteral("Hello"));
            id = made.id();
            before = made.bounds();
            // Clicking on the committed text with the Type tool still active opens that layer
            // again instead of starting a new one.
            w.click({before.x + before.width / 2, before.y + before.height / 2});
            ASSERT_NE(w.editor(), nullptr);
            ASSERT_EQ(w.editor()->toPlainText(), QStringLiteral("Hello"));
        } else {
            w.use_tool(CanvasTool::Type);
            w.click({100, 200});
            w.type(QStringLiteral("Hello"));
        }
        QTextCursor cursor(w.editor()->document());
        cursor.setPosition(c.anchor);
        // KeepAnchor leaves the anchor where the line above put it and moves only the caret. The
        // cursor is a separate object, so the editor shows the selection only after
        // setTextCursor().
        cursor.setPosition(c.position, QTextCursor::KeepAnchor);
        w.editor()->setTextCursor(cursor);
        const int steps = w.undo_steps();
        control_drag_editor(w, {40, 30});
        // Editing resumes in a deferred step after the release, so pending events are run twice
        // before the editor is looked up.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (!id) {
            // The resumed edit's preview layer stands above the committed text.
            const Layer& text = test::top_layer_without_text_preview(w.document());
            id = text.id();
            EXPECT_EQ(meta(text, "velmor.text"), "Hello");
            EXPECT_EQ(w.undo_steps(), steps + 2);  // "Type", then "Move layer"
        } else {
            // The existing text was not changed, so closing its edit adds no step and only the
            // move counts.
            EXPECT_EQ(w.undo_steps(), steps + 1);
            EXPECT_EQ(w.document().find_layer(*id)->bounds().x, before.x + 40);
            EXPECT_EQ(w.document().find_layer(*id)->bounds().y, before.y + 30);
        }
        // The editor is looked up afresh, since the drag closed the first one and the resumed edit
        // has its own.
        QTextEdit* resumed = w.editor();
        ASSERT_NE(resumed, nullptr);
        // The resumed edit must belong to the moved layer, not be a new text at the same place.
        EXPECT_EQ(resumed->property("velmor.editingLayerId").toULongLong(), *id);
        EXPECT_EQ(resumed->toPlainText(), QStringLiteral("Hello"));
        EXPECT_EQ(resumed->textCursor().anchor(), c.anchor);
        EXPECT_EQ(resumed->textCursor().position(), c.position);
        // Typing must be able to go on at once, without another click.
        EXPECT_TRUE(resumed->hasFocus());
    }
}

TEST(TypeToolControlDrag, EditingDoesNotResumeOnceAnotherToolIsChosen) {
    Workspace w;
    const Layer& made = w.make_text({100, 200}, QStringLiteral("Hello"));
    const Rect before = made.bounds();
    w.click({before.x + before.width / 2, before.y + before.height / 2});
    ASSERT_NE(w.editor(), nullptr);
    // The helper returns straight after the release without running events, so the resume step is
    // still waiting when the tool changes.
    control_drag_editor(w, {40, 30});
    w.use_tool(CanvasTool::Brush);  // before the resume step runs
    QCoreApplication::processEvents();
    // As many rounds as the resuming test uses, so a missing editor means that editing was not
    // resumed and not that it was still to come.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.editor(), nullptr);
}

TEST(ResumeTextEditing, ClampsTheSelectionToTheText) {
    Workspace w;
    const std::uint64_t id = w.make_text({100, 200}, QStringLiteral("Hello")).id();
    // "Hello" has 5 characters, so the anchor 3 is kept and the position 99 is cut to 5.
    // QTextCursor refuses a position outside the text, so an unclamped 99 would not give this
    // selection.
    w.window().resume_text_editing(id, {3, 99});
    ASSERT_NE(w.editor(), nullptr);
    EXPECT_EQ(w.editor()->textCursor().anchor(), 3);
    EXPECT_EQ(w.editor()->textCursor().position(), 5);
    // Opening the layer for editing without a given selection selects the whole text, even though
    // an edit with another selection was open just before.
    w.window().edit_text_layer(id);
    ASSERT_NE(w.editor(), nullptr);
    EXPECT_EQ(w.editor()->textCursor().selectedText(), QStringLiteral("Hello"));
}

}  // namespace
}  // namespace velmor::ui
