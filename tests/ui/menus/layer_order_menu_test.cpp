// The Layer menu's arrangement, delete, duplicate, rename, colour and lock
// entries and the View menu's screen modes, driven through the real window's
// menus and keys, with the document, its undo steps and the window checked
// afterwards.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/menus/menu_test_support.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"
#include "ui/tools/tool_palette_customization.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Layers named by the letters, bottom first; the last one active.
[[nodiscard]] Document lettered_document(const std::string& letters) {
    Document document(8, 8, PixelFormat::rgba8());
    // Each letter goes in on top of the one before, so the string reads as the stack from the
    // bottom: "ABC" puts A lowest and C highest. The string needs at least one letter, because
    // back() below must have a layer to return.
    for (const char letter : letters) {
        PixelBuffer pixels(8, 8, PixelFormat::rgba8());
        document.add_pixel_layer(std::string(1, letter), std::move(pixels));
    }
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Names of one list, bottom first.
[[nodiscard]] std::string order_of(const std::vector<Layer>& layers) {
    std::string names;
    for (const Layer& layer : layers) {
        names += layer.name();
    }
    return names;
}

// The outer loop runs over the letters, so the ids come in the order asked for and not in stack
// order: "CA" gives C's id first. A letter without a layer adds nothing, and the search covers the
// top list without looking into folders.
[[nodiscard]] std::vector<std::uint64_t> ids_named(const Document& document, const std::string& letters) {
    std::vector<std::uint64_t> ids;
    for (const char letter : letters) {
        for (const Layer& layer : document.layers()) {
            if (layer.name() == std::string(1, letter)) {
                ids.push_back(layer.id());
            }
        }
    }
    return ids;
}

// The first letter's id is also passed on its own as the second argument, so the order of the
// letters can matter. A failed ASSERT in a helper leaves just the helper; the calling test runs on
// with the selection it had.
void select_named(MainWindow& window, const std::string& letters) {
    const std::vector<std::uint64_t> ids = ids_named(window.document(), letters);
    ASSERT_FALSE(ids.empty());
    window.select_layers_in_layer_list(ids, ids.front(), false);
}

// The active id may be unset or may match no layer. Both give an empty string, so a comparison
// with a real name fails without a null pointer being read.
[[nodiscard]] QString active_name(MainWindow& window) {
    const std::optional<std::uint64_t> id = window.document().active_layer_id();
    const Layer* layer = id ? window.document().find_layer(*id) : nullptr;
    return layer != nullptr ? QString::fromStdString(layer->name()) : QString();
}

// A single undo has to bring back ABCD, which shows that a command moving several layers records
// one step. Each case opens its own window and document, so no selection or history carries over
// to the next.
TEST(LayerOrderMenu, ArrangeEntriesReorderTheSelectedLayersAsOneUndoStep) {
    // Move up on A and C takes each past its upper neighbour: C passes D, A passes B, and ABCD
    // becomes BADC. Reverse on A, C and D deals out just the three places those layers hold, so B
    // stays second and the result is DBCA.
    const struct {
        const char* entry;
        const char* selected;
        const char* expected;
        const char* label;
    } cases[] = {
        {"layerBringToFrontAction", "B", "ACDB", "Bring to front"},
        {"layerBringToFrontAction", "AB", "CDAB", "Bring to front"},
        {"layerMoveUpAction", "B", "ACBD", "Move layer"},
        {"layerMoveUpAction", "AC", "BADC", "Move layer"},
        {"layerMoveDownAction", "C", "ACBD", "Move layer"},
        {"layerSendToBackAction", "CD", "CDAB", "Send to back"},
        {"layerReverseAction", "ACD", "DBCA", "Reverse layers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " on " + c.selected);
        WindowHarness harness;
        MainWindow& window = harness.window();
        harness.add_document(lettered_document("ABCD"));
        select_named(window, c.selected);
        test::click_menu_path(window, QStringLiteral("&Layer"),
                              {QStringLiteral("layerArrangeMenu"), QString::fromLatin1(c.entry)});
        // The status text is printed when the order is wrong, since a refused command gives its
        // reason there.
        EXPECT_EQ(order_of(window.document().layers()), c.expected) << test::status(window).toStdString();
        EXPECT_EQ(window.session().history.current_label, QString::fromLatin1(c.label));
        test::close_open_menus();
        window.undo();
        EXPECT_EQ(order_of(window.document().layers()), "ABCD");
    }
}

// A stays selected between the two key presses, so the second key sends the same layer back: ABC,
// BCA, ABC. The refusals are then judged by an unchanged order or a status message, together with
// an unchanged count of undo states.
TEST(LayerOrderMenu, ArrangeKeysAndTheirRefusals) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(lettered_document("ABC"));
    select_named(window, "A");
    // Qt matches a window's shortcuts while that window is active, so the key presses below depend
    // on this call.
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(order_of(window.document().layers()), "BCA");
    QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(order_of(window.document().layers()), "ABC");

    // The topmost layer moving up changes nothing and leaves no step.
    select_named(window, "C");
    // Counted after the selection and before the command, so that the comparison covers the
    // command alone.
    const std::size_t steps = window.session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.move_up"));
    EXPECT_EQ(order_of(window.document().layers()), "ABC");
    EXPECT_EQ(window.session().history.undo_states.size(), steps);

    // Reverse needs two layers in one list.
    harness.trigger(QStringLiteral("layer.reverse"));
    // C is still the one selected layer here, so there is no second layer to change places with.
    EXPECT_EQ(test::status(window),
              QStringLiteral("Select two or more layers in the same folder to reverse their order"));
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
}

// Names of every layer in the tree, bottom first, a folder's children in brackets after it.
[[nodiscard]] std::string tree_order(const std::vector<Layer>& layers) {
    // The function calls itself for each folder, so nesting shows as nested brackets: a folder F
    // holding x and y between A and B reads "AF[xy]B". An empty folder gets no brackets and looks
    // like a plain layer.
    std::string names;
    for (const Layer& layer : layers) {
        names += layer.name();
        if (!layer.children().empty()) {
            names += "[" + tree_order(layer.children()) + "]";
        }
    }
    return names;
}

// Searches depth first, testing a folder before its children, and returns the first match. Zero
// means not found, which also ends the inner call's if, so the search goes on with the next layer.
// Names longer than one character never match.
[[nodiscard]] std::uint64_t id_in_tree(const std::vector<Layer>& layers, char name) {
    for (const Layer& layer : layers) {
        if (layer.name() == std::string(1, name)) {
            return layer.id();
        }
        if (const std::uint64_t found = id_in_tree(layer.children(), name)) {
            return found;
        }
    }
    return 0;
}

// A plain click on the first named row, then Ctrl+clicks on the others.
void click_rows(MainWindow& window, const std::string& letters) {
    LayerListWidget* list = window.layer_list();
    ASSERT_NE(list, nullptr);
    // The first click has no modifier and so replaces whatever was selected before; from the
    // second letter on, Ctrl adds to the selection. A letter given twice would be switched off
    // again by its second click.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (const char letter : letters) {
        QListWidgetItem* item = list->item_for_layer_id(id_in_tree(window.document().layers(), letter));
        ASSERT_NE(item, nullptr) << letter;
        const QRect rect = list->visualItemRect(item);
        // Item views take mouse events on their viewport, and visualItemRect() is in viewport
        // coordinates, so the point needs no conversion. It lies at the row's mid height, 30
        // pixels in from its right end.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, QPoint(rect.right() - 30, rect.center().y()));
        modifiers = Qt::ControlModifier;
    }
    // Work queued by the clicks is run here, before the caller reads the selection.
    QApplication::processEvents();
}

// Sorting makes the result independent of the order in which the window lists its selection, so
// callers must sort their expected letters too. Capitals sort before small letters, as in "Bx". An
// id that no longer leads to a layer shows as "?" and spoils the comparison.
[[nodiscard]] std::string selected_names(MainWindow& window) {
    std::string names;
    for (const std::uint64_t id : window.selected_layer_ids()) {
        const Layer* layer = window.document().find_layer(id);
        names += layer != nullptr ? layer->name() : "?";
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A, F = {x, y, z}, B, bottom first.
[[nodiscard]] Document document_with_folder() {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_pixel_layer("A", PixelBuffer(8, 8, PixelFormat::rgba8()));
    // The folder is filled while it is still a local object and is moved into the document
    // afterwards; nothing may use the local one after that move. Every id comes from the document,
    // so the folder, its children and the plain layers do not clash.
    Layer folder(document.allocate_layer_id(), "F", LayerKind::group);
    for (const char* name : {"x", "y", "z"}) {
        folder.add_child(Layer(document.allocate_layer_id(), name, PixelBuffer(8, 8, PixelFormat::rgba8())));
    }
    document.add_layer(std::move(folder));
    document.add_pixel_layer("B", PixelBuffer(8, 8, PixelFormat::rgba8()));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// The selection is made by real clicks on the rows, and both it and the active layer must be the
// same after the command as before. Names are compared rather than positions, since the positions
// are what the command changes.
TEST(LayerOrderMenu, ArrangeCommandsKeepAClickedMultiLayerSelection) {
    // In the folder case "Bx", B is already topmost and stays, while x passes y within F. The
    // buttons clicked with Alt take layers out of their folder: x and z land directly above F in
    // their old order, and y and z directly below it.
    const struct {
        const char* command;  // a command id, or a footer button clicked with Alt
        bool folder;
        const char* clicked;
        const char* expected;
    } cases[] = {
        {"layer.move_up", false, "AC", "BADC"},        {"layer.move_down", false, "BD", "BADC"},
        {"layer.bring_to_front", false, "AB", "CDAB"}, {"layer.send_to_back", false, "CD", "CDAB"},
        {"layer.reverse", false, "ACD", "DBCA"},       {"layer.move_up", true, "Bx", "AF[yxz]B"},
        {"layerMoveUpButton", true, "xz", "AF[y]xzB"}, {"layerMoveDownButton", true, "yz", "AyzF[x]B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on " + c.clicked);
        WindowHarness harness;
        MainWindow& window = harness.window();
        ToolPaletteCustomization customization = window.tool_palette_customization();
        // The footer can leave out buttons the user has hidden. Emptying that list and applying it
        // makes the two move buttons available to the last cases, whatever the customization held
        // before.
        customization.hidden_footer_buttons.clear();
        window.apply_tool_palette_customization(customization);
        harness.add_document(c.folder ? document_with_folder() : lettered_document("ABCD"));
        click_rows(window, c.clicked);
        std::string clicked(c.clicked);
        std::sort(clicked.begin(), clicked.end());
        // Checked before the command runs, so that a click that missed its row is not mistaken for
        // a fault in the command.
        ASSERT_EQ(selected_names(window), clicked);
        const QString active = active_name(window);
        const QString command = QString::fromLatin1(c.command);
        // The dot tells the two kinds apart: "layer.move_up" is a command id, while
        // "layerMoveUpButton" has a letter in that place and is looked up as an object name.
        if (command.startsWith(QStringLiteral("layer."))) {
            harness.trigger(command);
        } else {
            auto* button = window.findChild<QAbstractButton*>(command);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton, Qt::AltModifier);
            QApplication::processEvents();
        }
        EXPECT_EQ(tree_order(window.document().layers()), c.expected) << test::status(window).toStdString();
        EXPECT_EQ(selected_names(window), clicked);
        EXPECT_EQ(active_name(window), active);
    }
}

// A background: an opaque three-channel layer covering the canvas, position locked.
[[nodiscard]] Document document_with_background() {
    Document document(8, 8, PixelFormat::rgba8());
    Layer* background = document.add_pixel_layer("Background", PixelBuffer(8, 8, PixelFormat::rgb8()));
    // The lock is set before the next layer is added, because the layers sit in a vector and
    // adding one can move them, which would leave this pointer dangling. The value 4 is the
    // position lock.
    set_layer_lock_flags(*background, 4);
    document.add_pixel_layer("A", PixelBuffer(8, 8, PixelFormat::rgba8()));
    document.add_pixel_layer("B", PixelBuffer(8, 8, PixelFormat::rgba8()));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// The Background limits both commands in different ways: a move that would take its place is
// refused with a message, while sending to the back still works and ends one place higher.
TEST(LayerOrderMenu, TheBackgroundStaysAtTheBottom) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(document_with_background());
    // The rest has no meaning unless the window takes the bottom layer for a background, so the
    // test stops here if it does not.
    ASSERT_NE(window.document_background_layer(), nullptr);
    // A comma follows each name because "Background" is longer than one letter, and joined names
    // could otherwise be read in more than one way.
    const auto names = [&window] {
        std::string all;
        for (const Layer& layer : window.document().layers()) {
            all += layer.name() + ",";
        }
        return all;
    };
    // A lies directly above the Background, so one step down would exchange the two.
    select_named(window, "A");
    harness.trigger(QStringLiteral("layer.move_down"));
    EXPECT_EQ(test::status(window), QStringLiteral("The Background layer stays at the bottom of the stack"));
    EXPECT_EQ(names(), "Background,A,B,");

    // Send to Back stops right above it.
    select_named(window, "B");
    harness.trigger(QStringLiteral("layer.send_to_back"));
    EXPECT_EQ(names(), "Background,B,A,");
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Send to back"));
}

// The layer below the deleted one is preferred: deleting B from ABC activates A. With nothing
// below, the next one above takes over, so deleting A gives B, and deleting A and B together gives
// C.
TEST(LayerOrderMenu, DeleteLayerActivatesTheNearestSurvivorAndUndoBringsItBack) {
    const struct {
        const char* deleted;
        const char* remaining;
        const char* active;
    } cases[] = {
        {"B", "AC", "A"},
        {"A", "BC", "B"},
        {"AB", "C", "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        WindowHarness harness;
        MainWindow& window = harness.window();
        harness.add_document(lettered_document("ABC"));
        select_named(window, c.deleted);
        test::click_menu_path(window, QStringLiteral("&Layer"), {QStringLiteral("layerDeleteAction")});
        EXPECT_EQ(order_of(window.document().layers()), c.remaining);
        EXPECT_EQ(active_name(window), QString::fromLatin1(c.active));
        EXPECT_EQ(window.session().history.current_label, QStringLiteral("Delete layer"));
        test::close_open_menus();
        window.undo();
        EXPECT_EQ(order_of(window.document().layers()), "ABC");
    }
}

// The selection names the folder and also its child y. Removing the folder already takes y along,
// so the command must not go looking for y afterwards, and the history grows by exactly one state.
TEST(LayerOrderMenu, DeletingAFolderWithOneOfItsChildrenRemovesTheFolderOnce) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = lettered_document("AB");
    Layer folder(document.allocate_layer_id(), "F", LayerKind::group);
    folder.add_child(Layer(document.allocate_layer_id(), "x", PixelBuffer(8, 8, PixelFormat::rgba8())));
    folder.add_child(Layer(document.allocate_layer_id(), "y", PixelBuffer(8, 8, PixelFormat::rgba8())));
    // Both ids are read before the folder is moved into the document, since the local object is
    // not to be read after that.
    const std::uint64_t folder_id = folder.id();
    const std::uint64_t child_id = folder.children().back().id();
    document.add_layer(std::move(folder));
    harness.add_document(std::move(document));
    window.select_layers_in_layer_list({folder_id, child_id}, folder_id, false);
    const std::size_t steps = window.session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.delete"));
    EXPECT_EQ(order_of(window.document().layers()), "AB");
    // B lay directly below the folder, so it is the nearest layer left.
    EXPECT_EQ(active_name(window), QStringLiteral("B"));
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
}

// Three things are followed through two duplications: where the copies go, what they are called
// and which one becomes active. The second run starts from the result of the first, so the two
// parts cannot be exchanged.
TEST(LayerOrderMenu, DuplicateLayerPutsNamedCopiesAboveTheTopmostSource) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(lettered_document("ABC"));
    select_named(window, "A");
    test::click_menu_path(window, QStringLiteral("&Layer"), {QStringLiteral("layerDuplicateAction")});
    test::close_open_menus();
    std::vector<std::string> names;
    for (const Layer& layer : window.document().layers()) {
        names.push_back(layer.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A copy", "B", "C"}));
    EXPECT_EQ(active_name(window), QStringLiteral("A copy"));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Duplicate layer"));
    // A copy needs an id of its own, or looking up a layer by id could find the source instead.
    EXPECT_NE(window.document().layers()[1].id(), window.document().layers()[0].id());

    // Two sources: one block above the topmost, in their order; the copy of a
    // copy takes the next free number.
    const std::vector<std::uint64_t> pair = {window.document().layers()[1].id(), window.document().layers()[2].id()};
    window.select_layers_in_layer_list(pair, pair.front(), false);
    harness.trigger(QStringLiteral("layer.duplicate"));
    names.clear();
    for (const Layer& layer : window.document().layers()) {
        names.push_back(layer.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A copy", "B", "A copy 2", "B copy", "C"}));
    EXPECT_EQ(active_name(window), QStringLiteral("B copy"));
    window.undo();
    // One undo removes both new copies and leaves A, A copy, B and C.
    EXPECT_EQ(window.document().layers().size(), 4U);
}

// B is the active layer, being the last one added, so F2 opens the editor on its row without a
// selection being made first.
TEST(LayerOrderMenu, RenameLayerEditsTheRowInPlaceAsOneStep) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(lettered_document("AB"));
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_F2);
    LayerListWidget* list = window.layer_list();
    ASSERT_NE(list, nullptr);
    // The editor need not be there as soon as the key press returns, so the test waits for it
    // before asking for the pointer.
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->inline_rename_active(); }));
    QLineEdit* editor = list->inline_rename_editor();
    // With the old name selected, the first typed letter replaces it; otherwise the new text could
    // be joined to "B".
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Sky"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(window.document().layers().back().name(), "Sky");
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Rename layer"));
}

// The first half sets a label through the menu and the second reads the marks back. Seafoam is
// stored as label 8, and both selected layers must get it from one command.
TEST(LayerOrderMenu, ColorEntriesLabelTheSelectedLayersAndTheMenuShowsTheLabel) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(lettered_document("AB"));
    select_named(window, "AB");
    test::click_menu_path(window, QStringLiteral("&Layer"),
                          {QStringLiteral("layerColorMenu"), QStringLiteral("layerColorSeafoamAction")});
    test::close_open_menus();
    for (const Layer& layer : window.document().layers()) {
        EXPECT_EQ(layer.color_label(), 8U) << layer.name();
    }
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Layer color"));
    // The same label again is no step.
    const std::size_t steps = window.session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.color_seafoam"));
    EXPECT_EQ(window.session().history.undo_states.size(), steps);

    // Mixed labels check nothing; one shared label checks its entry.
    window.document().layers().front().set_color_label(1);
    QMenu* colors = window.findChild<QMenu*>(QStringLiteral("layerColorMenu"));
    ASSERT_NE(colors, nullptr);
    const auto checked = [colors] {
        QStringList names;
        for (QAction* action : colors->actions()) {
            if (action->isChecked()) {
                names << action->objectName();
            }
        }
        return names;
    };
    // The marks are brought up to date when the menu is about to open. Emitting the signal does
    // that without showing the menu, and it has to be repeated after each change before the marks
    // are read.
    Q_EMIT colors->aboutToShow();
    EXPECT_EQ(checked(), QStringList());
    select_named(window, "B");
    Q_EMIT colors->aboutToShow();
    EXPECT_EQ(checked(), QStringList{QStringLiteral("layerColorSeafoamAction")});
}

// The lock flags are bits: 1 for transparency, 2 for image pixels and 4 for position, so 7 sets
// all three. The key treats the selection as a whole: starting from A locked and B not, it first
// locks both, and once both are locked it unlocks both.
TEST(LayerOrderMenu, TheSlashKeyTogglesTransparencyLocksAndHideAndLockShowsThem) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = lettered_document("AB");
    // Just A is locked at the start, which gives the mixed state that the first look at the menu
    // must show as unmarked.
    set_layer_lock_flags(document.layers().front(), 1);
    harness.add_document(std::move(document));
    select_named(window, "AB");
    // One digit for each layer, bottom first, and the other lock bits are masked out: "10" would
    // mean A locked and B free.
    const auto transparency_locks = [&window] {
        std::string bits;
        for (const Layer& layer : window.document().layers()) {
            bits += (layer_lock_flags(layer) & 1U) != 0 ? '1' : '0';
        }
        return bits;
    };
    QMenu* hide_lock = window.findChild<QMenu*>(QStringLiteral("layerHideLockMenu"));
    ASSERT_NE(hide_lock, nullptr);
    const auto mark = [hide_lock](const char* name) {
        return test::menu_entry(hide_lock, QString::fromLatin1(name))->isChecked();
    };
    Q_EMIT hide_lock->aboutToShow();
    EXPECT_FALSE(mark("layerLockTransparentPixelsAction"));

    test::activate(window);
    QTest::keyClick(&window, Qt::Key_Slash);
    EXPECT_EQ(transparency_locks(), "11");
    Q_EMIT hide_lock->aboutToShow();
    EXPECT_TRUE(mark("layerLockTransparentPixelsAction"));
    // Both layers have flags 1 at this point, which is short of the 7 that Lock All stands for.
    EXPECT_FALSE(mark("layerMenuLockAllAction"));
    QTest::keyClick(&window, Qt::Key_Slash);
    EXPECT_EQ(transparency_locks(), "00");

    // Lock All is marked only when every target has all three locks.
    for (Layer& layer : window.document().layers()) {
        set_layer_lock_flags(layer, 7);
    }
    Q_EMIT hide_lock->aboutToShow();
    EXPECT_TRUE(mark("layerMenuLockAllAction"));
    EXPECT_TRUE(mark("layerMenuLockPositionAction"));
    EXPECT_TRUE(mark("layerMenuLockImagePixelsAction"));
}

// The entry has two separate states: it is enabled when the active layer has a style, and checked
// when that style is shown. Hiding clears effects_visible, and the step and the status bar name
// the action taken.
TEST(LayerOrderMenu, ShowLayerStylesFollowsAndSwitchesTheActiveLayersStyle) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = lettered_document("AB");
    LayerColorOverlay overlay;
    overlay.enabled = true;
    // The style is put on B, the active layer, while the document is still local, so that no undo
    // step comes from it.
    document.layers().back().layer_style().color_overlays.push_back(overlay);
    harness.add_document(std::move(document));
    ASSERT_FALSE(window.document().layers().back().layer_style().empty());
    QMenu* styles = window.findChild<QMenu*>(QStringLiteral("layerStyleMenu"));
    ASSERT_NE(styles, nullptr);
    QAction* show = test::menu_entry(styles, QStringLiteral("layerMenuShowLayerStylesAction"));
    ASSERT_NE(show, nullptr);
    Q_EMIT styles->aboutToShow();
    EXPECT_TRUE(show->isEnabled());
    EXPECT_TRUE(show->isChecked());
    // The entry is checked at this point, so triggering it switches the style off.
    show->trigger();
    EXPECT_FALSE(window.document().layers().back().layer_style().effects_visible);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Hide Layer Styles"));
    EXPECT_EQ(test::status(window), QStringLiteral("Layer styles hidden"));

    select_named(window, "A");
    Q_EMIT styles->aboutToShow();
    EXPECT_FALSE(show->isEnabled()) << "the active layer has no style";
}

// B is active and has A below it to be clipped to. After the command the same entry offers the way
// back, so its text has to change with the layer's state.
TEST(LayerOrderMenu, TheLayerMenusMaskAndClippingEntriesFollowTheActiveLayer) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = lettered_document("AB");
    harness.add_document(std::move(document));
    QAction* clipping = window.findChild<QAction*>(QStringLiteral("layerClippingMaskAction"));
    QAction* delete_mask = window.findChild<QAction*>(QStringLiteral("layerDeleteMaskAction"));
    ASSERT_NE(clipping, nullptr);
    ASSERT_NE(delete_mask, nullptr);
    // The layer controls and the menu must share one action object, so that its text and enabled
    // state cannot differ between them.
    EXPECT_EQ(window.layer_control_actions().clipping_mask.data(), clipping);
    EXPECT_FALSE(delete_mask->isEnabled()) << "no layer has a mask";
    harness.trigger(QStringLiteral("layer.toggle_clipping_mask"));
    ASSERT_TRUE(window.document().layers().back().clipped());
    EXPECT_EQ(clipping->text(), QStringLiteral("Release Clipping Mask"));
}

// The link entry is one action that links or unlinks according to the selection, so its text and
// enabled state are read after each new selection. The later parts build on the link made between
// A and C.
TEST(LayerOrderMenu, LinkEntriesLinkSelectAndUnlinkTheSelection) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(lettered_document("ABC"));
    QAction* link = window.findChild<QAction*>(QStringLiteral("layerLinkAction"));
    ASSERT_NE(link, nullptr);
    // Joins the group numbers, bottom first, with 0 for a layer that is not linked. "101" means
    // that A and C share group 1 and B is in none.
    const auto groups = [&window] {
        std::string text;
        for (const Layer& layer : window.document().layers()) {
            text += std::to_string(layer.link_group());
        }
        return text;
    };
    select_named(window, "A");
    EXPECT_FALSE(link->isEnabled()) << "one layer cannot be linked";

    select_named(window, "AC");
    test::click_menu_path(window, QStringLiteral("&Layer"),
                          {QStringLiteral("layerArrangeMenu"), QStringLiteral("layerLinkAction")});
    test::close_open_menus();
    EXPECT_EQ(groups(), "101");
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Link Layers"));

    // One member selected: the entry offers Unlink, and Select Linked takes in the partner.
    select_named(window, "A");
    EXPECT_EQ(link->text(), QStringLiteral("U&nlink Layers"));
    const std::size_t steps = window.session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.select_linked"));
    std::vector<std::uint64_t> selected = window.selected_layer_ids();
    // Both lists are sorted because what counts is which layers are selected, not the order in
    // which the window gives them.
    std::sort(selected.begin(), selected.end());
    std::vector<std::uint64_t> expected = ids_named(window.document(), "AC");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(window.session().history.undo_states.size(), steps);

    // Select Linked had added C, so A is selected by itself again. Unlinking it leaves C as the
    // sole member of the group, and C's number has to fall to 0 as well.
    select_named(window, "A");
    link->trigger();
    EXPECT_EQ(groups(), "000") << "the partner left alone is no longer linked";
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Unlink Layers"));
    EXPECT_FALSE(window.registered_action(QStringLiteral("layer.select_linked"))->isEnabled())
        << "nothing linked is left to select";
}

// One marked pixel in a strip 4 wide and 2 high shows which way the pixels went. Turning clockwise
// takes (x, y) to (1 - y, x), so (0, 0) lands at (1, 0) in a layer 2 wide and 4 high. The
// horizontal flip then takes x to 1 - x and brings the mark back to (0, 0).
TEST(LayerOrderMenu, RotateAndFlipTurnTheSelectedLayersAboutTheirCentres) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(8, 8, PixelFormat::rgba8());
    PixelBuffer strip(4, 2, PixelFormat::rgba8());
    strip.pixel(0, 0)[0] = 200;  // the top-left pixel marks the turn
    strip.pixel(0, 0)[3] = 255;
    Layer layer(document.allocate_layer_id(), "Strip", std::move(strip));
    // The width and height here match the 4 by 2 pixel buffer.
    layer.set_bounds(Rect{2, 3, 4, 2});
    const std::uint64_t id = layer.id();
    document.add_layer(std::move(layer));
    document.set_active_layer(id);
    harness.add_document(std::move(document));
    // The layer is fetched anew on each call, so no reference is kept across a command or an undo.
    // The written return type matters: without it the lambda would return a copy.
    const auto strip_layer = [&window]() -> const Layer& { return window.document().layers().back(); };

    test::click_menu_path(window, QStringLiteral("&Layer"),
                          {QStringLiteral("layerRotateFlipMenu"), QStringLiteral("layerRotateClockwiseAction")});
    test::close_open_menus();
    EXPECT_EQ(strip_layer().bounds().width, 2);
    EXPECT_EQ(strip_layer().bounds().height, 4);
    EXPECT_EQ(strip_layer().pixels().pixel(1, 0)[0], 200) << "the top-left pixel turns to the top right";
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Rotate layer"));
    EXPECT_EQ(test::status(window), QStringLiteral("Rotated layer clockwise"));

    harness.trigger(QStringLiteral("layer.flip_horizontal"));
    EXPECT_EQ(strip_layer().pixels().pixel(0, 0)[0], 200);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Flip horizontal"));

    window.undo();
    // The turn and the flip are separate steps, so two undos are needed to get back to the strip 4
    // wide.
    window.undo();
    EXPECT_EQ(strip_layer().bounds().width, 4);

    // Flag 2 locks the image pixels. Turning a layer rewrites them, so the command is refused and
    // no state is added.
    set_layer_lock_flags(window.document().layers().back(), 2);
    const std::size_t steps = window.session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.rotate_180"));
    EXPECT_EQ(test::status(window), QStringLiteral("Layer pixels are locked."));
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
}

// The window starts in the standard mode, and three presses of the same key lead through both full
// screen modes and back. Each row lists what must hold after its press, so the order of the rows
// is the order of the cycle.
TEST(ScreenModes, TheCycleKeyStepsThroughTheModesAndBack) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    QAction* hide_panels = window.findChild<QAction*>(QStringLiteral("viewHidePanelsAction"));
    ASSERT_NE(hide_panels, nullptr);
    const struct {
        MainWindow::ScreenMode mode;
        const char* checked;
        bool full_screen;
        bool menu_bar;
        bool panels_hidden;
    } steps[] = {
        {MainWindow::ScreenMode::FullScreenWithMenus, "viewScreenModeFullWithMenusAction", true, true, false},
        {MainWindow::ScreenMode::FullScreen, "viewScreenModeFullAction", true, false, false},
        {MainWindow::ScreenMode::Standard, "viewScreenModeStandardAction", false, true, false},
    };
    test::activate(window);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.checked);
        QTest::keyClick(&window, Qt::Key_F);
        EXPECT_EQ(window.screen_mode(), step.mode);
        EXPECT_TRUE(window.findChild<QAction*>(QString::fromLatin1(step.checked))->isChecked());
        // The window system may carry out a change of full screen state with a delay, so this
        // check waits while the others read the window at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen() == step.full_screen; }));
        EXPECT_EQ(window.menuBar()->isVisible(), step.menu_bar);
        EXPECT_EQ(window.panels_hidden(), step.panels_hidden);
        // Hide Panels is unavailable in the mode without menus. Even there panels_hidden() stays
        // false, because it reports that command's own state and not whether the panels can be
        // seen.
        EXPECT_EQ(hide_panels->isEnabled(), step.mode != MainWindow::ScreenMode::FullScreen);
        // The change of window state can cost the window its activation, and the next key press
        // needs it.
        test::activate(window);
    }
}

// Two causes can hide the panel column, the Hide Panels command and the full screen mode. Entering
// the mode clears the first, yet the column stays out of sight; leaving it shows the column again,
// and the earlier hiding does not come back.
TEST(ScreenModes, AModeChangeLiftsHidePanelsAndExitFullScreenReturns) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // With a document, so that the start screen does not hide the column itself.
    harness.add_blank_document();
    window.set_panels_hidden(true);
    harness.trigger(QStringLiteral("view.screen_mode_full"));
    EXPECT_FALSE(window.panels_hidden());
    EXPECT_FALSE(window.panel_column()->isVisible());
    QAction* exit = window.findChild<QAction*>(QStringLiteral("canvasExitFullScreenAction"));
    ASSERT_NE(exit, nullptr);
    // The menu bar is hidden in this mode, so the action has to belong to the window itself to
    // stay within reach there.
    EXPECT_TRUE(window.actions().contains(exit));
    exit->trigger();
    EXPECT_EQ(window.screen_mode(), MainWindow::ScreenMode::Standard);
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_FALSE(window.panels_hidden());
    EXPECT_TRUE(window.panel_column()->isVisible());
}

// The marks must follow a change of active document in both directions: a new document with 8 bits
// takes over from one with 16, and closing it makes the first active again.
TEST(ImageModeMarks, TheModeAndDepthEntriesFollowTheActiveDocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    const auto checked = [&window](const char* name) {
        return window.findChild<QAction*>(QString::fromLatin1(name))->isChecked();
    };
    harness.add_document(Document(8, 8, with_bit_depth(PixelFormat::rgba8(), BitDepth::u16)), QStringLiteral("Deep"));
    EXPECT_TRUE(checked("imageMode16BitAction"));
    EXPECT_FALSE(checked("imageMode8BitAction"));
    EXPECT_TRUE(checked("imageModeRgbAction"));
    harness.add_blank_document(8, 8, QStringLiteral("Flat"));
    EXPECT_TRUE(checked("imageMode8BitAction"));
    EXPECT_FALSE(checked("imageMode16BitAction"));
    window.close_active_document();
    EXPECT_TRUE(checked("imageMode16BitAction"));
}

}  // namespace
}  // namespace velmor::ui
