// Drops on the Layers panel's list of the real window, sent as posted drag
// events with the list's drag data (offscreen no platform drag runs): moves
// and nesting with their undo step, the Background rule, a drop on its own
// place, Alt copies of a folder with its child, a smart filter cache that
// cannot be cloned, and PNG files written by ImageMagick.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "support/tool_output.h"
#include "ui/canvas/canvas_widget.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Builds small documents with fixed layer ids and feeds hand-made drag events to the widgets, so
// that the pixel position inside a row decides where a drop lands. The Drops fixture holds one
// window and turns ids into points and drag data; a typical test reads the undo count, drops, and
// compares layer order, status text and count. Layers are stored bottom first while the list shows
// them top first, so a drop below a row gives a lower index in the document. The last two tests
// aim the same kind of data at another document's canvas and at its tab.
Layer pixel(std::uint64_t id, const std::string& name) {
    Layer layer(id, name, PixelBuffer(4, 4, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 4, 4});
    return layer;
}

// Bottom first: Background (1), A (2), Folder (10) = {c (11)}, B (3).
Document stack(bool background = true) {
    Document document(16, 16, PixelFormat::rgba8());
    // Both variants use id 1 for the bottom layer, so a test can aim at the same row and see the
    // difference that the Background makes.
    if (background) {
        Layer base(1, "Background", PixelBuffer(16, 16, PixelFormat::rgb8()));
        base.set_bounds({0, 0, 16, 16});
        set_layer_lock_flags(base, 4u | 2u);
        document.add_layer(std::move(base));
    } else {
        document.add_layer(pixel(1, "Bottom"));
    }
    document.add_layer(pixel(2, "A"));
    Layer folder(10, "Folder", LayerKind::group);
    // The child goes in before the folder is moved into the document, because the local folder is
    // given up by that move.
    folder.children().push_back(pixel(11, "c"));
    document.add_layer(std::move(folder));
    document.add_layer(pixel(3, "B"));
    document.set_active_layer(3);
    return document;
}

// One window per test. The accessors ask the window again at each call, so they follow undo and a
// change of the active document; steps() counts for the session that is active at that moment.
struct Drops {
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *window().layer_list(); }
    std::size_t steps() { return window().session().history.undo_states.size(); }
    QString status() { return window().statusBar()->currentMessage(); }

    // Bottom first and without the children of folders, so a layer that moves into a folder
    // disappears from this list.
    std::vector<std::string> top_level_names() {
        std::vector<std::string> names;
        for (const Layer& layer : window().document().layers()) {
            names.push_back(layer.name());
        }
        return names;
    }
    // A point in the row's upper or lower edge band (above or below it).
    QPoint point_at(std::uint64_t id, bool above) {
        const QRect rect = list().visualItemRect(layer_row_item(&list(), id));
        // Two pixels inside the edge keep the point within the row yet away from its middle, which
        // would mean a drop into a folder. A row from y 40 to y 71 gives y 42 for above and y 69
        // for below. The id must have a row in the list.
        return QPoint(rect.center().x(), above ? rect.top() + 2 : rect.bottom() - 2);
    }
    QPoint middle_of(std::uint64_t id) { return list().visualItemRect(layer_row_item(&list(), id)).center(); }

    void drop(const QMimeData& data, const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* port = list().viewport();
        // The drop is preceded by an enter event with the same data, point and modifiers, which is
        // how Qt starts a real drag over a widget. Both go to the viewport, where an item view
        // receives its drag events.
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(port, &enter);
        QDropEvent event(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(port, &event);
        // sendEvent has delivered the drop by now; this runs whatever the handlers queued, so the
        // checks that follow see the finished state.
        QApplication::processEvents();
    }
    void drop_layers(const std::vector<std::uint64_t>& ids, const QPoint& point,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMimeData data;
        // The drag data has two parts: the layer ids, and the session they come from. The second
        // is needed because ids alone do not tell which open document they belong to.
        data.setData(QString::fromLatin1(kLayerIdsMimeType), layer_ids_to_mime_data(ids));
        data.setData(QString::fromLatin1(kLayerSourceSessionMimeType),
                     layer_drag_source_session_to_mime_data(window().session().id));
        drop(data, point, modifiers);
    }
};

TEST(LayerListDropsWindow, DroppedRowsMoveAndNestInOneUndoStep) {
    Drops drops;
    drops.harness.add_document(stack());
    const std::size_t before = drops.steps();
    // B leaves index 3 and lands just under A in the stack, so it takes index 1 and A moves up to
    // index 2.
    drops.drop_layers({3}, drops.point_at(2, false));  // below A
    EXPECT_EQ(drops.top_level_names(), (std::vector<std::string>{"Background", "B", "A", "Folder"}));
    EXPECT_EQ(drops.steps(), before + 1);
    EXPECT_EQ(drops.window().session().history.current_label, QStringLiteral("Reorder layers"));
    EXPECT_EQ(drops.status(), QStringLiteral("Reordered layers"));
    // The rows read Folder, c, A, B, Background from the top, so the last but one of the five is
    // B. This checks that the list was rebuilt along with the document.
    EXPECT_EQ(drops.list().item(drops.list().count() - 2)->text(), QStringLiteral("B"));

    // Into the open folder's middle: on top of its children.
    drops.drop_layers({2}, drops.middle_of(10));
    // Looked up after the drop, since moving layers can leave an earlier pointer stale.
    const Layer* folder = drops.window().document().find_layer(10);
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->children().size(), 2u);
    // Children are stored bottom first as well, so back() is the topmost one and the folder now
    // holds c, then A.
    EXPECT_EQ(folder->children().back().name(), "A");
    EXPECT_EQ(drops.steps(), before + 2);

    // Two undos bring back the starting order, which shows that each drop was a single step
    // holding the whole move.
    drops.window().undo();
    drops.window().undo();
    EXPECT_EQ(drops.top_level_names(), (std::vector<std::string>{"Background", "A", "Folder", "B"}));
}

TEST(LayerListDropsWindow, TheBackgroundStaysAtTheBottomAndAnUnmovedDropLeavesNoStep) {
    for (const bool background : {true, false}) {
        Drops drops;
        drops.harness.add_document(stack(background));
        const std::size_t before = drops.steps();
        // A marker text: if the drop that moves nothing wrote any message of its own, "kept" would
        // be gone.
        drops.window().statusBar()->showMessage(QStringLiteral("kept"));
        drops.drop_layers({3}, drops.point_at(3, true));  // its own place
        EXPECT_EQ(drops.steps(), before);
        EXPECT_EQ(drops.status(), QStringLiteral("kept"));

        drops.drop_layers({3}, drops.point_at(1, false));  // below the bottom row
        // The same drop has two outcomes. Under a Background it is refused with a message and no
        // step; under the ordinary "Bottom" layer, B goes to index 0 and one step is added.
        if (background) {
            EXPECT_EQ(drops.steps(), before);
            EXPECT_EQ(drops.status(), QStringLiteral("The Background layer stays at the bottom of the stack"));
            EXPECT_EQ(drops.top_level_names(), (std::vector<std::string>{"Background", "A", "Folder", "B"}));
        } else {
            EXPECT_EQ(drops.steps(), before + 1);
            EXPECT_EQ(drops.top_level_names(), (std::vector<std::string>{"B", "Bottom", "A", "Folder"}));
        }
        // Five rows in both variants: four top-level layers and the child c of the open folder.
        // Neither a refused nor a completed move may lose or double a row.
        EXPECT_EQ(drops.list().count(), 5);
    }
}

TEST(LayerListDropsWindow, AnAltDropOfAFolderAndItsChildCopiesTheFolderOnceAtTheDropPlace) {
    Drops drops;
    drops.harness.add_document(stack());
    const std::size_t before = drops.steps();
    // The child is dragged along with its own folder. The folder's copy already contains a copy of
    // c, so copying c separately as well would produce it twice.
    drops.drop_layers({10, 11}, drops.point_at(2, false), Qt::AltModifier);  // below A
    const Document& document = drops.window().document();
    EXPECT_EQ(drops.top_level_names(), (std::vector<std::string>{"Background", "Folder copy", "A", "Folder", "B"}));
    // Index 1 is the place just under A. This reference is not used after the next drop, which
    // inserts another layer and may move the stored ones.
    const Layer& copy = document.layers()[1];
    ASSERT_EQ(copy.children().size(), 1u);
    // The copies need ids of their own, both the folder and its child, because layers are found
    // and selected by id.
    EXPECT_NE(copy.id(), 10u);
    EXPECT_NE(copy.children()[0].id(), 11u);
    // The copy becomes the active layer and the whole selection, so a following command acts on it
    // and not on the original folder.
    EXPECT_EQ(document.active_layer_id(), std::optional<std::uint64_t>(copy.id()));
    EXPECT_EQ(drops.window().selected_layer_ids(), std::vector<std::uint64_t>{copy.id()});
    EXPECT_EQ(drops.steps(), before + 1);
    EXPECT_EQ(drops.window().session().history.current_label, QStringLiteral("Duplicate layer"));
    EXPECT_EQ(drops.status(), QStringLiteral("Duplicated layers"));

    // A second copy of the same folder takes the next name.
    drops.drop_layers({10}, drops.point_at(3, true), Qt::AltModifier);
    // The drop above B, the top layer, puts this copy at the end of the bottom-first list.
    EXPECT_EQ(drops.window().document().layers().back().name(), "Folder copy 2");
}

TEST(LayerListDropsWindow, ASmartFilterCacheThatCannotBeClonedRefusesTheCopy) {
    Drops drops;
    Document document = stack();
    Layer smart = pixel(4, "Smart");
    smart.metadata()["velmor.smart_object"] = "6c1b6c4e-0000-4000-8000-000000000001";
    smart.metadata()["velmor.smart_object.placed"] = "placed-a";
    // A default-built filter stack on a layer marked as a smart object is the state that the copy
    // refuses here.
    smart.set_smart_filter_stack(SmartFilterStack{});
    document.add_layer(std::move(smart));
    drops.harness.add_document(std::move(document));
    const std::size_t before = drops.steps();
    drops.drop_layers({4}, drops.point_at(2, true), Qt::AltModifier);
    EXPECT_EQ(drops.status(), QStringLiteral("Smart Filter cache data could not be duplicated safely"));
    // The refusal comes before anything changes: no undo step, and still the four layers of
    // stack() plus "Smart".
    EXPECT_EQ(drops.steps(), before);
    EXPECT_EQ(drops.window().document().layers().size(), 5u);
}

TEST(LayerListDropsWindow, DroppedPngFilesBecomeLayersAtTheDropPlace) {
    // The directory and the image in it are deleted when this object goes out of scope, so it has
    // to outlive the drop that reads the file.
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("red.png"));
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                            {QStringLiteral("-size"), QStringLiteral("5x3"), QStringLiteral("xc:red"), path});
    Drops drops;
    drops.harness.add_document(stack());
    const std::size_t before = drops.steps();
    QMimeData data;
    // A file drop carries URLs and no layer ids, which is what sets it apart from a drag of rows.
    data.setUrls({QUrl::fromLocalFile(path)});
    drops.drop(data, drops.point_at(2, false));  // below A
    QApplication::processEvents();
    // The layer takes its name from the file without the extension, and its place from the drop
    // point, index 1 under A.
    EXPECT_EQ(drops.top_level_names(), (std::vector<std::string>{"Background", "red", "A", "Folder", "B"}));
    EXPECT_EQ(drops.steps(), before + 1);
    const Layer& added = drops.window().document().layers()[1];
    // The image is 5 by 3, not square, so swapped width and height would show up here.
    EXPECT_EQ(added.bounds().width, 5);
    EXPECT_EQ(added.bounds().height, 3);
}

TEST(LayerListDropsWindow, RowsDroppedOnAnotherDocumentsCanvasAreCopiedThere) {
    Drops drops;
    DocumentSession& source = drops.harness.add_document(stack(), QStringLiteral("Source"));
    // Ids are kept for looking the sessions up again after the drop, when the active session has
    // changed.
    const std::int64_t source_id = source.id;
    DocumentSession& target =
        drops.harness.add_document(Document(16, 16, PixelFormat::rgba8()), QStringLiteral("Target"));
    const std::int64_t target_id = target.id;
    CanvasWidget* target_canvas = target.canvas;
    ASSERT_NE(target_canvas, nullptr);
    const std::size_t before = target.document.layers().size();

    QMimeData data;
    // B (3) is listed before A (2) and must end up above it in the target, which the check on
    // back() confirms.
    data.setData(QString::fromLatin1(kLayerIdsMimeType), layer_ids_to_mime_data({3, 2}));
    data.setData(QString::fromLatin1(kLayerSourceSessionMimeType), layer_drag_source_session_to_mime_data(source_id));
    const QPoint point = target_canvas->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(target_canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Move is offered too, but the canvas has to settle on copy, because the source document keeps
    // its layers; its count of four is checked below.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(target_canvas, &drop);
    QApplication::processEvents();
    const DocumentSession* copied = drops.window().session_with_id(target_id);
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->document.layers().size(), before + 2);
    EXPECT_EQ(copied->document.layers().back().name(), "B");
    EXPECT_EQ(copied->document.layers().back().bounds().x, 0);  // Shift keeps the place of a same-sized document
    EXPECT_EQ(drops.window().session().id, target_id);
    EXPECT_EQ(drops.window().session_with_id(source_id)->document.layers().size(), 4u);

    // Onto its own document's canvas: refused.
    CanvasWidget* source_canvas = drops.window().session_with_id(source_id)->canvas;
    // The data still names the source session, and this canvas belongs to it. The refusal comes at
    // the enter event, so no drop is sent.
    QDragEnterEvent own(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source_canvas, &own);
    EXPECT_FALSE(own.isAccepted());
}

TEST(LayerListDropsWindow, RowsDroppedOnAnotherDocumentsTabAreCopiedInPlaceWithAHighlight) {
    Drops drops;
    DocumentSession& source = drops.harness.add_document(stack(), QStringLiteral("Source"));
    const std::int64_t source_id = source.id;
    DocumentSession& target =
        drops.harness.add_document(Document(16, 16, PixelFormat::rgba8()), QStringLiteral("Target"));
    const std::int64_t target_id = target.id;
    QTabWidget* tabs = drops.window().document_tabs();
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->tabBar();
    int target_tab = -1;
    for (int index = 0; index < tabs->count(); ++index) {
        // The tab is found by its page widget, the target's canvas. If no page matches, target_tab
        // stays -1 and the assertion below stops the test.
        if (tabs->widget(index) == target.canvas) {
            target_tab = index;
        }
    }
    ASSERT_GE(target_tab, 0);
    const std::size_t before = drops.window().session_with_id(target_id)->document.layers().size();

    QMimeData data;
    data.setData(QString::fromLatin1(kLayerIdsMimeType), layer_ids_to_mime_data({3}));
    data.setData(QString::fromLatin1(kLayerSourceSessionMimeType), layer_drag_source_session_to_mime_data(source_id));
    // tabRect is in the bar's own coordinates, which is what events sent to the bar need.
    const QPoint point = bar->tabRect(target_tab).center();
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Searched for after the enter event, during which the highlight has to be showing over the
    // tabs.
    auto* highlight = tabs->findChild<QWidget*>(QStringLiteral("floatDockHighlight"));
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->isVisible());
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &drop);
    // Checked before processEvents, so the highlight must be hidden by the drop handler itself and
    // not by work queued for later.
    EXPECT_FALSE(highlight->isVisible());
    QApplication::processEvents();
    const DocumentSession* copied = drops.window().session_with_id(target_id);
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->document.layers().size(), before + 1);
    EXPECT_EQ(copied->document.layers().back().name(), "B");
    // Unlike the canvas drop above, this one needs no Shift to keep the layer's position.
    EXPECT_EQ(copied->document.layers().back().bounds().x, 0);  // kept in place
}

}  // namespace
}  // namespace velmor::ui
