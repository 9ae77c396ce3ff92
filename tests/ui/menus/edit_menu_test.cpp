// The Edit menu of the real window: entries, ids, keys and enabling checked
// against the built menu, Undo and Redo of a brush stroke by click and by
// key, and an entry whose command is not built yet.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QStatusBar>
#include <QMenu>
#include <QTest>

#include <array>
#include <cstdint>
#include <utility>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/menu_test_support.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// The single layer covers the whole 32 x 32 canvas, so document and layer coordinates are the same
// in these tests.
[[nodiscard]] Document grey_document() {
    Document document(32, 32, PixelFormat::rgba8());
    PixelBuffer pixels(32, 32, PixelFormat::rgba8());
    // The fill sets alpha along with the colours, so the grey is partly transparent at 200, not
    // opaque.
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    document.add_pixel_layer("Grey", pixels);
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Reads the topmost layer in that layer's own coordinates, so the point has to lie within 0 to 31.
// The bytes are copied out, which keeps the result valid after undo or redo changes the pixels.
[[nodiscard]] std::array<std::uint8_t, 4> pixel_at(const Document& document, int x, int y) {
    const std::uint8_t* p = document.layers().back().pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Grey and red differ in all four bytes, alpha included, so an undo that restored the colour but
// not the alpha would be caught.
constexpr std::array<std::uint8_t, 4> kGrey{200, 200, 200, 200};
constexpr std::array<std::uint8_t, 4> kRed{255, 0, 0, 255};

// A one-pixel red brush press and release at the document pixel, through the canvas's mouse events.
void paint_red_pixel(CanvasWidget& canvas, QPoint pixel) {
    // Zoom and centring come before widget_position is asked, because where a document pixel lies
    // in the widget depends on both.
    canvas.set_zoom(4.0);
    canvas.center_document_in_view();
    canvas.set_tool(CanvasTool::Brush);
    // At size 1 the stroke is meant to touch just the pixel that the tests read back.
    canvas.set_brush_size(1);
    canvas.set_primary_color(QColor(255, 0, 0));
    // At zoom 4 a document pixel covers 4 x 4 widget pixels, so adding 2, 2 aims at its middle and
    // a rounding difference cannot slip to a neighbour.
    const QPoint at = canvas.widget_position(pixel) + QPoint(2, 2);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at);
}

// Compares complete lists, so an added, lost or moved entry fails, and so does a changed separator
// or mnemonic.
TEST(EditMenu, EntriesInOrderWithTheirSubmenus) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    QMenu* edit = test::top_menu(window, QStringLiteral("&Edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(test::menu_texts(edit),
              (QStringList{"&Undo", "&Redo", "-", "Cu&t", "&Copy", "Copy Merged", "Copy as SVG",
                           "Copy Image to Clipboard", "&Paste", "Paste in Place", "Free &Transform...", "Transform",
                           "-", "&Fill...", "&Stroke Selection...", "Remove &Object...", "-",
                           "Find and Replace Text...", "-", "Define New Preset", "Presets", "-",
                           "Convert to Color Pro&file...", "&Preferences..."}));
    const struct {
        const char* object_name;
        QStringList texts;
    } submenus[] = {
        {"editTransformMenu", {"Scale", "Rotate", "Skew", "Distort", "Perspective", "-", "Warp"}},
        {"editDefineMenu",
         {"Define Brush Tip from Selection", "Define Pattern...", "Define Custom Shape from Path",
          "Define Custom Shape from SVG File"}},
        {"editPresetsMenu",
         {"Styles Manager...", "Contour Manager...", "-", "Brush Tips...", "Saved Brushes...", "-",
          "Gradient Manager...", "Pattern Manager...", "-", "Shapes Manager...", "Stroke Presets..."}},
    };
    for (const auto& submenu : submenus) {
        // Submenus are looked up by object name, which leaves their visible text out of the
        // search.
        QAction* entry = test::menu_entry(edit, QLatin1String(submenu.object_name));
        ASSERT_NE(entry, nullptr) << submenu.object_name;
        // On macOS Qt can move an entry to the application menu because of its text. NoRole rules
        // that out and keeps the submenu where it was put.
        EXPECT_EQ(entry->menuRole(), QAction::NoRole) << submenu.object_name;
        EXPECT_EQ(test::menu_texts(entry->menu<QMenu*>()), submenu.texts) << submenu.object_name;
    }
    // The canvas's Transform menu holds the very same actions, never shown in the bar.
    QMenu* canvas_transform = window.canvas_transform_menu();
    ASSERT_NE(canvas_transform, nullptr);
    EXPECT_EQ(canvas_transform->objectName(), QStringLiteral("canvasTransformMenu"));
    // The lists compare action pointers, so a second set of actions with the same texts would
    // fail. Sharing them means that one enabled state and one trigger serve both menus.
    EXPECT_EQ(canvas_transform->actions(),
              test::menu_entry(edit, QStringLiteral("editTransformMenu"))->menu<QMenu*>()->actions());
    // This role lets macOS show Preferences in the application menu; elsewhere it remains the last
    // entry of Edit.
    EXPECT_EQ(edit->actions().back()->menuRole(), QAction::PreferencesRole);
}

TEST(EditMenu, IdsKeysAndEnablingWithoutAndWithADocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The keys are compared in order, so the main key has to stand before the alternatives. The
    // last field marks commands that stay usable with no document open.
    struct Case {
        const char* id;
        const char* object_name;
        QList<QKeySequence> keys;
        bool without_document;
    };
    // The entries marked true manage presets or make a shape from an SVG file, which needs no open
    // document. Undo and Redo are expected to have an empty object name, so their id is the way to
    // reach them.
    const Case cases[] = {
        {"edit.undo", "", {QKeySequence("Ctrl+Z"), QKeySequence("Ctrl+Alt+Z")}, false},
        {"edit.redo", "", {QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}, false},
        {"edit.cut", "editCutAction", {QKeySequence("Ctrl+X")}, false},
        {"edit.copy", "editCopyAction", {QKeySequence("Ctrl+C")}, false},
        {"edit.copy_merged", "editCopyMergedAction", {QKeySequence("Ctrl+Shift+C")}, false},
        {"edit.copy_svg", "editCopySvgAction", {}, false},
        {"edit.copy_image_to_clipboard", "editCopyImageToClipboardAction", {}, false},
        {"edit.paste", "editPasteAction", {QKeySequence("Ctrl+V")}, false},
        {"edit.paste_in_place", "editPasteInPlaceAction", {QKeySequence("Ctrl+Shift+V")}, false},
        {"edit.free_transform", "editFreeTransformAction", {QKeySequence("Ctrl+T")}, false},
        {"edit.transform_scale", "editTransformScaleAction", {}, false},
        {"edit.transform_perspective", "editTransformPerspectiveAction", {}, false},
        {"edit.warp_transform", "editWarpTransformAction", {}, false},
        {"edit.fill", "editFillAction", {QKeySequence("Shift+Backspace"), QKeySequence("Shift+F5")}, false},
        {"edit.stroke_selection", "editStrokeSelectionAction", {}, false},
        {"edit.remove_object", "editRemoveObjectAction", {}, false},
        {"edit.find_replace_text", "editFindReplaceTextAction", {}, false},
        {"edit.define_brush_tip", "editDefineBrushTipAction", {}, false},
        {"edit.define_pattern", "editDefinePatternAction", {}, false},
        {"edit.define_custom_shape", "editDefineCustomShapeAction", {}, false},
        {"edit.define_custom_shape_svg", "editDefineCustomShapeFromSvgAction", {}, true},
        {"edit.presets_styles", "editPresetsStylesAction", {}, true},
        {"edit.presets_contours", "editPresetsContoursAction", {}, true},
        {"edit.presets_brush_tips", "editPresetsBrushTipsAction", {}, true},
        {"edit.presets_saved_brushes", "editPresetsSavedBrushesAction", {}, true},
        {"edit.presets_gradients", "editPresetsGradientsAction", {}, true},
        {"edit.presets_patterns", "editPresetsPatternsAction", {}, true},
        {"edit.presets_custom_shapes", "editPresetsCustomShapesAction", {}, true},
        {"edit.presets_stroke_presets", "editPresetsStrokePresetsAction", {}, true},
        {"edit.convert_to_profile", "editConvertToProfileAction", {}, false},
    };
    // One table is checked in both states, so keys and names also have to survive the opening of a
    // document.
    const auto check = [&](bool with_document) {
        for (const Case& c : cases) {
            QAction* action = window.registered_action(QString::fromLatin1(c.id));
            ASSERT_NE(action, nullptr) << c.id;
            EXPECT_EQ(action->objectName(), QString::fromLatin1(c.object_name)) << c.id;
            // Looks at the registered defaults and then at the keys on the action itself. With no
            // customised shortcuts in this window the two have to agree.
            EXPECT_EQ(test::default_keys(window, c.id), c.keys) << c.id;
            EXPECT_EQ(action->shortcuts(), c.keys) << c.id;
            EXPECT_TRUE(menu_command_known(c.id)) << c.id;
            // Undo and Redo follow the history, which a new document does not have yet.
            const bool history = QByteArray(c.id) == "edit.undo" || QByteArray(c.id) == "edit.redo";
            // For edit.copy this gives false without a document and true with one. For edit.undo
            // the history flag keeps it false both times, and for edit.presets_styles the first
            // operand makes it true both times.
            const bool expected = c.without_document || (with_document && !history);
            EXPECT_EQ(action->isEnabled(), expected) << c.id << (with_document ? " with" : " without") << " a document";
        }
    };
    check(false);
    harness.add_document(grey_document());
    check(true);
    // Their submenus stay usable without a document.
    window.close_active_document();
    // Looking only at the entries would miss a disabled parent, which would put its working
    // entries out of reach.
    QMenu* edit = test::top_menu(window, QStringLiteral("&Edit"));
    for (const char* name : {"editDefineMenu", "editPresetsMenu"}) {
        EXPECT_TRUE(test::menu_entry(edit, QLatin1String(name))->isEnabled()) << name;
    }
}

TEST(EditMenu, UndoAndRedoABrushStrokeByKeyAndByClick) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(grey_document());
    paint_red_pixel(*session.canvas, QPoint(10, 10));
    // Stops here if the stroke missed, because the grey expected after the undo would then prove
    // nothing.
    ASSERT_EQ(pixel_at(session.document, 10, 10), kRed);
    QAction* undo = window.registered_action(QStringLiteral("edit.undo"));
    QAction* redo = window.registered_action(QStringLiteral("edit.redo"));
    // The stroke has to leave one step to undo and nothing to redo, which is also what enables and
    // disables the two actions.
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // Shortcuts work in the active window, so it has to be activated before keys are typed.
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pixel_at(session.document, 10, 10), kGrey);
    EXPECT_TRUE(redo->isEnabled());
    // Ctrl+Y is the second of Redo's two keys; the first, Ctrl+Shift+Z, is checked in the table
    // above but not typed.
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(pixel_at(session.document, 10, 10), kRed);
    // The second Undo key does the same.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(pixel_at(session.document, 10, 10), kGrey);
}

TEST(EditMenu, RedoAndUndoByClickingTheMenu) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(grey_document());
    paint_red_pixel(*session.canvas, QPoint(5, 6));
    ASSERT_EQ(pixel_at(session.document, 5, 6), kRed);

    QMenu* edit = test::top_menu(window, QStringLiteral("&Edit"));
    // Positions 0 and 1 are Undo and Redo, as the test of the entry order fixes.
    const QList<QAction*> entries = edit->actions();
    // Takes the user's route: a click on the title, then one on the entry. A failed ASSERT leaves
    // this lambda but not the test, so the pixel checks after it still run.
    const auto click_history_entry = [&](int index) {
        QMenuBar* bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
        // The popup has to be on screen before it is clicked, or the click could arrive before the
        // menu can take it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
        QAction* entry = entries[index];
        // Asked while the menu is open, so a disabled entry is reported by its text and not just
        // as a wrong pixel later.
        ASSERT_TRUE(entry->isEnabled()) << entry->text().toStdString();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(entry).center());
    };
    // Undo has to go first, since Redo is disabled until something has been undone.
    click_history_entry(0);
    EXPECT_EQ(pixel_at(session.document, 5, 6), kGrey);
    click_history_entry(1);
    EXPECT_EQ(pixel_at(session.document, 5, 6), kRed);
}

// The preset managers open from the Presets submenu itself.
TEST(EditMenu, ThePresetsEntriesOpenTheirManagers) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(grey_document());
    // Two of the managers stand for the submenu, each named by its action and the dialog that has
    // to appear.
    for (const auto& [action, dialog] : {std::pair{"editPresetsContoursAction", "contourManagerDialog"},
                                         std::pair{"editPresetsStrokePresetsAction", "strokePresetManagerDialog"}}) {
        // A new answerer for each pass, so the check below speaks for this dialog alone.
        test::DialogAnswerer answers;
        // Escape rejects a QDialog, which ends its loop and lets the menu click return.
        answers.expect(QLatin1String(dialog), [](QWidget& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
        test::click_menu_path(window, QStringLiteral("&Edit"),
                              {QStringLiteral("editPresetsMenu"), QLatin1String(action)});
        EXPECT_TRUE(answers.all_answered()) << action;
        // The next pass starts by clicking the Edit title, which would close a menu left open
        // instead of opening it.
        test::close_open_menus();
        // This ending belongs to the message for a command without a handler, so its absence shows
        // that the entry is really connected.
        EXPECT_FALSE(window.statusBar()->currentMessage().endsWith(QLatin1String("is not available yet.")));
    }
}

}  // namespace
}  // namespace velmor::ui
