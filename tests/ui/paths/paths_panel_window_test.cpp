// The Paths panel in the real window: rows, targeting, the saved path
// commands and the selection conversions, driven through the panel's list,
// buttons and dialogs and checked on the document, canvas and history.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QMenu>
#include <QContextMenuEvent>
#include <QProgressDialog>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "support/layer_fixtures.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/panels/panel_column.h"
#include "ui/paths/paths_panel.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {
namespace {

using Kind = PathsPanel::RowKind;

// A small canvas whose size the tests' sample positions rely on: column 5 lies in the left half,
// columns 25 and 30 in the right.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Each anchor repeats one point three times, which keeps the edges straight. The result is closed;
// tests that need an open line clear the flag afterwards.
[[nodiscard]] PathSubpath polygon(std::initializer_list<std::pair<double, double>> points) {
    PathSubpath subpath;
    for (const auto& [x, y] : points) {
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    subpath.closed = true;
    return subpath;
}

// Takes edges, not a size: rect_path(20, 0, 40, 30) is 20 wide and reaches the right border of the
// canvas.
[[nodiscard]] VectorPath rect_path(double left, double top, double right, double bottom) {
    return VectorPath{{polygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}})}};
}

// Copies the rows into one vector, so whole buffers compare with == and a copy taken before a
// command isn't changed by it.
[[nodiscard]] std::vector<std::uint8_t> bytes(const PixelBuffer& buffer) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < buffer.height(); ++y) {
        out.insert(out.end(), buffer.row(y).begin(), buffer.row(y).end());
    }
    return out;
}

// The pixel buffer is 0 x 0, so the layer's geometry comes from the vector content alone. The id
// must come from the same document the layer is added to.
[[nodiscard]] Layer shape_layer(std::uint64_t id, const char* name, VectorPath path) {
    Layer layer(id, name, PixelBuffer(0, 0, PixelFormat::rgba8()));
    VectorShapeContent content;
    content.path = std::move(path);
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    return layer;
}

// One opaque red pixel layer, active.
[[nodiscard]] Document red_document() {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    document.layers().push_back(
        test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(kWidth, kHeight, 255, 0, 0)));
    // The fill and stroke tests check their results on this layer, so it has to be the active one.
    document.set_active_layer(document.layers().front().id());
    return document;
}

// The returned id still finds the path after the document has been moved into the window, which is
// why tests keep ids and not pointers from before open().
std::uint64_t add_path(Document& document, const char* name, DocumentPathKind kind, VectorPath geometry) {
    const std::uint64_t id = document.allocate_path_id();
    document.add_path(DocumentPath(id, name, kind, std::move(geometry)));
    return id;
}

// Drives the panel as a user would, by clicks, keys and dialog answers, and reads the results from
// the document, canvas, status bar and undo history. A test builds its document first, hands it to
// open(), and then works through the accessors, which look things up afresh on each call and so
// follow the document that is active now.
struct PathsWindow : testing::Test {
    PathsWindow() {
        window().set_unattended_automation(false);
        // The tests click at the rows' on-screen positions, so the panel must be the one in front.
        window().panel_column()->bring_to_front(QStringLiteral("pathsDock"));
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    // Found by object name and dereferenced at once, so the names used here must match the ones
    // the widgets carry.
    [[nodiscard]] PathsPanel& panel() { return *window().findChild<PathsPanel*>(QStringLiteral("pathsPanel")); }
    [[nodiscard]] QListWidget& list() { return *panel().findChild<QListWidget*>(QStringLiteral("pathsList")); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return window().document(); }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }
    [[nodiscard]] QAction& action(const char* id) { return *window().registered_action(QString::fromLatin1(id)); }
    // Belongs to the current session, so a count is comparable only with one taken after the same
    // open().
    [[nodiscard]] std::size_t undo_count() { return window().session().history.undo_states.size(); }

    // Takes the document by value and moves it on. The event loop turn lets queued work finish
    // before a test reads the rows.
    DocumentSession& open(Document document) {
        DocumentSession& session = harness.add_document(std::move(document));
        QCoreApplication::processEvents();
        return session;
    }
    // Needed after a test changes the document directly, since such a change doesn't go through a
    // window command.
    void refresh() {
        window().refresh_layer_list();
        window().refresh_layer_controls();
    }
    // Reads the rows back through the panel's own item decoding, top to bottom, so a test can
    // compare kinds, names and order in one step.
    [[nodiscard]] std::vector<std::pair<Kind, QString>> rows() {
        std::vector<std::pair<Kind, QString>> result;
        for (int i = 0; i < list().count(); ++i) {
            const PathsPanel::Row row = PathsPanel::row_from_item(list().item(i));
            result.emplace_back(row.kind, row.name);
        }
        return result;
    }
    // The position is in viewport coordinates, so mouse events made from it go to the viewport and
    // not to the list.
    [[nodiscard]] QPoint row_center(int row) { return list().visualItemRect(list().item(row)).center(); }
    void click_row(int row, Qt::KeyboardModifiers modifiers = {}) {
        // A failed assertion here leaves this helper but not the test that called it, so the test
        // goes on with its next line.
        ASSERT_NE(list().item(row), nullptr);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, row_center(row));
    }
    // A press and release first, as the pointer sends them before the double click.
    void double_click_row(int row) {
        click_row(row);
        QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, row_center(row));
    }
    void click_button(const char* name) {
        auto* button = panel().findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // Clicking a disabled button does nothing in Qt, so a command that should be refused with
        // a message needs its button enabled.
        button->click();
    }
    // Names come in the document's order. The list can differ: it shows the work path last
    // wherever the document holds it.
    [[nodiscard]] std::vector<std::string> path_names() {
        std::vector<std::string> names;
        for (const DocumentPath& path : document().paths()) {
            names.push_back(path.name());
        }
        return names;
    }
    // Returns null when no path has the name. The pointer refers to the document's own path, so
    // fetch it again after a command that adds, removes or reorders paths.
    [[nodiscard]] const DocumentPath* path_named(const std::string& name) {
        for (const DocumentPath& path : document().paths()) {
            if (path.name() == name) {
                return &path;
            }
        }
        return nullptr;
    }
    [[nodiscard]] static QString reason(const QAction& action) {
        return action.property(kActionDisabledReasonProperty).toString();
    }
    // Answers the next dialog of that name with the settings, then OK.
    void answer(const char* name, std::function<void(QWidget&)> set) {
        // Queue the answer before the command that opens the dialog: the command runs the dialog
        // to its end within the click, so there is no later moment to reply. The settings are
        // moved into the handler because it runs after this call has returned.
        answerer.expect(QString::fromLatin1(name), [set = std::move(set)](QWidget& widget) {
            set(widget);
            // Relies on the named widget being a dialog; the cast isn't checked.
            static_cast<QDialog&>(widget).accept();
        });
    }

    // Declared before the answerer, so the window is still there while the answerer is destroyed.
    test::WindowHarness harness;
    test::DialogAnswerer answerer;
};

TEST_F(PathsWindow, LayerSavedAndWorkRowsInOrderAndTheTargetFollowsTheActiveLayer) {
    Document doc = red_document();
    // The work path goes into the document first and is still expected as the last row.
    const std::uint64_t work = add_path(doc, "Work Path", DocumentPathKind::work, rect_path(1, 1, 5, 5));
    const std::uint64_t first = add_path(doc, "Outline", DocumentPathKind::saved, rect_path(2, 2, 20, 20));
    add_path(doc, "Border", DocumentPathKind::saved, rect_path(0, 0, 30, 10));
    const std::uint64_t a = doc.allocate_layer_id();
    const std::uint64_t b = doc.allocate_layer_id();
    doc.layers().push_back(shape_layer(a, "Star", rect_path(3, 3, 9, 9)));
    doc.layers().push_back(shape_layer(b, "Moon", rect_path(10, 3, 19, 9)));
    doc.set_active_layer(a);
    open(std::move(doc));

    // The expected order is the active layer's path, then the saved paths in document order, then
    // the work path. Moon has a shape too, but it isn't the active layer and gets no row.
    const std::vector<std::pair<Kind, QString>> expected{{Kind::LayerPath, QStringLiteral("Star Shape Path")},
                                                         {Kind::SavedPath, QStringLiteral("Outline")},
                                                         {Kind::SavedPath, QStringLiteral("Border")},
                                                         {Kind::WorkPath, QStringLiteral("Work Path")}};
    EXPECT_EQ(rows(), expected);
    ASSERT_TRUE(panel().selected_row());
    EXPECT_EQ(panel().selected_row()->kind, Kind::LayerPath);
    EXPECT_FALSE(list().item(0)->icon().isNull());
    EXPECT_NE(list().item(0)->toolTip().indexOf(QStringLiteral("deletes the whole layer")), -1);
    EXPECT_TRUE(list().item(3)->font().italic());

    click_row(1);
    // Selecting a saved or work path row makes that path the canvas's target, matched by id.
    EXPECT_EQ(canvas().active_document_path(), first);
    click_row(3);
    EXPECT_EQ(canvas().active_document_path(), work);
    EXPECT_EQ(panel().selected_row()->kind, Kind::WorkPath);

    // The layer is switched behind the panel's back while the work path row is selected, so the
    // refresh has to notice the new layer and move the selection to its row.
    document().set_active_layer(b);
    refresh();
    ASSERT_TRUE(panel().selected_row());
    EXPECT_EQ(panel().selected_row()->kind, Kind::LayerPath);
    EXPECT_EQ(list().item(0)->text(), QStringLiteral("Moon Shape Path"));
    // A layer's path isn't one of the document's paths, so selecting its row leaves the canvas
    // without a document path.
    EXPECT_EQ(canvas().active_document_path(), std::nullopt);

    // Clicking empty space deselects; the same layer's row stays unselected after a refresh.
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, QPoint(5, list().viewport()->height() - 3));
    EXPECT_FALSE(panel().selected_row());
    // The active layer hasn't changed since the deselection, so this refresh must not select its
    // row again; a changed layer, as above, would.
    refresh();
    EXPECT_FALSE(panel().selected_row());
}

TEST_F(PathsWindow, WithoutRowsThePathCommandsAreDisabledWithTheirReasons) {
    // The red layer has pixels but no vector path, so the list stays empty.
    open(red_document());
    EXPECT_EQ(list().count(), 0);
    struct Case {
        const char* id;
        const char* reason;
    };
    // Each command gives its own reason, so the texts are compared one by one; the id in the
    // failure output tells which one differs.
    for (const Case& c : {Case{"path.fill", "Select a path to fill"}, Case{"path.stroke", "Select a path to stroke"},
                          Case{"path.make_selection", "Select a path to convert"},
                          Case{"path.duplicate", "Select a saved path or the work path to duplicate"},
                          Case{"path.delete", "Select a path to delete"}}) {
        EXPECT_FALSE(action(c.id).isEnabled()) << c.id;
        EXPECT_EQ(reason(action(c.id)), QString::fromLatin1(c.reason)) << c.id;
    }
    // These two need no selected row. Making a path from a selection stays enabled without a
    // selection too, and reports that when it is triggered.
    EXPECT_TRUE(action("path.new").isEnabled());
    EXPECT_TRUE(action("path.from_selection").isEnabled());
    EXPECT_FALSE(action("path.clipping").isEnabled());
}

TEST_F(PathsWindow, AnEmptyPathRefusesFillStrokeAndSelection) {
    open(red_document());
    // The new path has no anchors yet but becomes the selected row, so the reason changes from a
    // missing row to an empty path.
    click_button("pathsNewButton");
    ASSERT_EQ(path_names(), std::vector<std::string>{"Path 1"});
    EXPECT_EQ(status(), QStringLiteral("Created Path 1. Draw into it with the Pen tool."));
    ASSERT_TRUE(panel().selected_row());
    for (const char* id : {"path.fill", "path.stroke", "path.make_selection"}) {
        EXPECT_FALSE(action(id).isEnabled()) << id;
        EXPECT_EQ(reason(action(id)), QStringLiteral("The path is empty")) << id;
    }
    // Copying and deleting work on the path as an entry and don't need geometry.
    EXPECT_TRUE(action("path.duplicate").isEnabled());
    EXPECT_TRUE(action("path.delete").isEnabled());
    // A Ctrl-click doesn't go through the disabled action, so the same refusal has to appear in
    // the status bar and no selection may be made.
    click_row(0, Qt::ControlModifier);
    EXPECT_EQ(status(), QStringLiteral("The path is empty"));
    EXPECT_FALSE(canvas().has_selection());
}

TEST_F(PathsWindow, NewPathTakesTheFirstFreeNumberAcrossEveryPathName) {
    Document doc = red_document();
    add_path(doc, "Path 3", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    // The name counts although this is the work path. With 3 and 1 taken, the first free number is
    // 2; counting on from the highest would give 4.
    add_path(doc, "Path 1", DocumentPathKind::work, rect_path(1, 1, 5, 5));
    open(std::move(doc));
    const std::size_t before = undo_count();
    click_button("pathsNewButton");
    EXPECT_EQ(undo_count(), before + 1);
    // The number fills the hole, but the path itself goes to the end of the document.
    EXPECT_EQ(path_names(), (std::vector<std::string>{"Path 3", "Path 1", "Path 2"}));
    ASSERT_TRUE(panel().selected_row());
    EXPECT_EQ(panel().selected_row()->name, QStringLiteral("Path 2"));
    EXPECT_EQ(canvas().active_document_path(), document().paths().back().id());
    // One undo takes back the path and its row together.
    window().undo();
    EXPECT_EQ(path_names(), (std::vector<std::string>{"Path 3", "Path 1"}));
    EXPECT_EQ(list().count(), 2);
}

TEST_F(PathsWindow, DuplicateNamesTheCopyAfterTheStem) {
    Document doc = red_document();
    add_path(doc, "Outline", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    add_path(doc, "Outline copy", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    // The source already carries a copy number. The stem is Outline, and with copy and copy 2
    // taken the result is Outline copy 3, not Outline copy 2 copy.
    const std::uint64_t source = add_path(doc, "Outline copy 2", DocumentPathKind::saved, rect_path(2, 2, 9, 9));
    doc.find_path(source)->set_clipping_path(true);
    open(std::move(doc));
    click_row(2);
    // Triggers the action directly, which acts on the row selected just before.
    action("path.duplicate").trigger();
    const DocumentPath* copy = path_named("Outline copy 3");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->path(), document().find_path(source)->path());
    // The flag stays with the source, since one document has at most one clipping path; the
    // geometry is copied.
    EXPECT_FALSE(copy->is_clipping_path());
    EXPECT_EQ(copy->kind(), DocumentPathKind::saved);
    EXPECT_EQ(status(), QStringLiteral("Duplicated the path as Outline copy 3."));
}

TEST_F(PathsWindow, RenameInPlaceTrimsAndASpacesOnlyNameKeepsTheOldOne) {
    Document doc = red_document();
    const std::uint64_t id = add_path(doc, "Outline", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    open(std::move(doc));
    // Types the name into the row's editor and waits for the editor to close
    // and the window's answer to follow.
    const auto rename_to = [this](const QString& text) {
        double_click_row(0);
        // The guarded pointer turns null when the list deletes the editor. That is what the wait
        // below looks for, and a raw pointer couldn't show it.
        QPointer<QLineEdit> editor = list().viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(test::wait_until([&editor] { return editor == nullptr; }));
        QCoreApplication::processEvents();
    };
    // Counted once for both renames: the refused one must leave the number as it is, the accepted
    // one adds one.
    const std::size_t before = undo_count();
    // Trimming leaves nothing of this name, so the row text, the path and the history must all
    // stay as they were.
    rename_to(QStringLiteral("   "));
    EXPECT_EQ(list().item(0)->text(), QStringLiteral("Outline"));
    EXPECT_EQ(document().find_path(id)->name(), "Outline");
    EXPECT_EQ(undo_count(), before);
    EXPECT_EQ(list().item(0)->text(), QStringLiteral("Outline"));
    // Only the outer spaces go, and the trimmed name is the one stored and shown in the message.
    rename_to(QStringLiteral("  Rim  "));
    EXPECT_EQ(document().find_path(id)->name(), "Rim");
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(status(), QStringLiteral("Renamed the path to Rim."));
}

TEST_F(PathsWindow, ReorderByTheListModelAndAnInvalidDropSnapsBack) {
    Document doc = red_document();
    const std::uint64_t a = add_path(doc, "A", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    // Put between A and B in the document on purpose of order: the list shows Star, A, B, Work
    // Path, so its row numbers differ from the document's positions.
    const std::uint64_t w = add_path(doc, "Work Path", DocumentPathKind::work, rect_path(1, 1, 5, 5));
    const std::uint64_t b = add_path(doc, "B", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    const std::uint64_t layer = doc.allocate_layer_id();
    doc.layers().push_back(shape_layer(layer, "Star", rect_path(3, 3, 9, 9)));
    doc.set_active_layer(layer);
    open(std::move(doc));
    ASSERT_EQ(list().count(), 4);
    const std::size_t before = undo_count();

    // A saved row above the layer row snaps back without a step.
    ASSERT_TRUE(list().model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    // The answer to a moved row comes in the next event loop turn, so the list is read after it.
    QCoreApplication::processEvents();
    EXPECT_EQ(list().item(0)->text(), QStringLiteral("Star Shape Path"));
    EXPECT_EQ(undo_count(), before);

    // Row 2 is B, and the target 1 means before the row that is now at 1, which is A.
    ASSERT_TRUE(list().model()->moveRow(QModelIndex(), 2, QModelIndex(), 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(undo_count(), before + 1);
    std::vector<std::uint64_t> ids;
    for (const DocumentPath& path : document().paths()) {
        ids.push_back(path.id());
    }
    // B comes before A, and the work path moves from the middle of the document to its end.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{b, a, w}));
    EXPECT_EQ(status(), QStringLiteral("Reordered paths"));
}

TEST_F(PathsWindow, DeleteKeyDeletesOnceDespiteAutoRepeat) {
    Document doc = red_document();
    add_path(doc, "A", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    add_path(doc, "B", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    open(std::move(doc));
    click_row(0);
    // The key goes to the list, so the list needs the focus first.
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(path_names(), std::vector<std::string>{"B"});
    EXPECT_EQ(status(), QStringLiteral("Deleted the path"));
    // Selects B, so the repeated key has a row it could delete; without a selection the check
    // below would prove nothing.
    click_row(0);
    // The last argument marks the event as an auto-repeat, as sent while a key is held down. The
    // simulated key click above is an ordinary press, so this one is built by hand.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&list(), &repeat);
    EXPECT_EQ(path_names(), std::vector<std::string>{"B"});
}

TEST_F(PathsWindow, DeletingTheShapePathRowDeletesTheLayer) {
    Document doc = red_document();
    const std::uint64_t layer = doc.allocate_layer_id();
    doc.layers().push_back(shape_layer(layer, "Star", rect_path(3, 3, 9, 9)));
    doc.set_active_layer(layer);
    open(std::move(doc));
    ASSERT_EQ(panel().selected_row()->kind, Kind::LayerPath);
    // The row stands for the layer's own shape, so deleting it removes the whole layer. The red
    // layer that remains has no path, which empties the list.
    click_button("pathsDeleteButton");
    EXPECT_EQ(document().find_layer(layer), nullptr);
    EXPECT_EQ(list().count(), 0);
}

TEST_F(PathsWindow, ALockedVectorMaskRowRefusesDelete) {
    Document doc = red_document();
    Layer& layer = doc.layers().front();
    LayerVectorMask mask;
    // A vector mask gives its layer a path row as well, with no shape content needed.
    mask.path = rect_path(2, 2, 12, 12);
    layer.set_vector_mask(std::move(mask));
    // The text stored under this key locks the vector data and is also shown, word for word, as
    // the reason why the command is disabled.
    layer.metadata()["velmor.vector.lock"] = "This layer's vector data is preserved but can't be edited.";
    open(std::move(doc));
    ASSERT_EQ(list().count(), 1);
    click_row(0);
    EXPECT_FALSE(action("path.delete").isEnabled());
    EXPECT_EQ(reason(action("path.delete")),
              QStringLiteral("This layer's vector data is preserved but can't be edited."));
}

TEST_F(PathsWindow, ClippingPathIsExclusiveAndSurvivesAPsdReadByPsdTools) {
    Document doc = red_document();
    add_path(doc, "Outline", DocumentPathKind::saved, rect_path(1, 1, 20, 20));
    add_path(doc, "Border", DocumentPathKind::saved, rect_path(2, 2, 30, 25));
    open(std::move(doc));
    click_row(0);
    // The command is a toggle on the selected path, and its check mark follows the row that is
    // selected.
    action("path.clipping").trigger();
    EXPECT_TRUE(path_named("Outline")->is_clipping_path());
    EXPECT_TRUE(action("path.clipping").isChecked());
    EXPECT_TRUE(list().item(0)->font().underline());
    click_row(1);
    EXPECT_FALSE(action("path.clipping").isChecked());
    // Setting the flag on Border has to take it from Outline in the same command.
    action("path.clipping").trigger();
    EXPECT_FALSE(path_named("Outline")->is_clipping_path());
    EXPECT_TRUE(path_named("Border")->is_clipping_path());
    EXPECT_EQ(status(), QStringLiteral("Set Border as the clipping path."));

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("paths.psd"));
    MainWindow::SaveToPathPolicy policy;
    // No dialog answer is queued here, so the save must run without asking.
    policy.no_prompts = true;
    ASSERT_TRUE(window().save_document_to_path(file, std::nullopt, policy));
    // Prints the names of the saved path resources in id order, then the data of resource 2999,
    // which holds the clipping path's name. This checks the file with an independent reader and
    // not with the program's own.
    const QString script = QStringLiteral(
        "import sys\n"
        "from psd_tools import PSDImage\n"
        "psd = PSDImage.open(sys.argv[1])\n"
        "names = [psd.image_resources[k].name for k in sorted(psd.image_resources.keys()) if 2000 <= k < 2998]\n"
        "clip = psd.image_resources.get_data(2999)\n"
        "print(','.join(names), clip)\n");
    // Needs Python with psd_tools at this place on the machine that runs the tests.
    const QString output = test::tool_output(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    // The comma joins the path names; the space comes from print() between its two arguments.
    EXPECT_EQ(output, QStringLiteral("Outline,Border Border"));

    click_row(1);
    // Triggered on the path that already has the flag, the command clears it.
    action("path.clipping").trigger();
    EXPECT_FALSE(path_named("Border")->is_clipping_path());
    EXPECT_EQ(status(), QStringLiteral("Cleared the clipping path."));
}

TEST_F(PathsWindow, SavingTheWorkPathNamesItAndOpensTheEditor) {
    Document doc = red_document();
    add_path(doc, "Work Path", DocumentPathKind::work, rect_path(1, 1, 5, 5));
    add_path(doc, "Path 1", DocumentPathKind::saved, rect_path(1, 1, 5, 5));
    open(std::move(doc));
    // The work path is row 1 because the list puts it last, although it was added first.
    ASSERT_EQ(rows().back().first, Kind::WorkPath);
    double_click_row(1);
    // Path 1 is taken, so the work path becomes Path 2. It also moves behind Path 1 in the
    // document, and no work path is left.
    EXPECT_EQ(path_names(), (std::vector<std::string>{"Path 1", "Path 2"}));
    EXPECT_EQ(document().work_path(), nullptr);
    EXPECT_EQ(status(), QStringLiteral("Saved the work path as Path 2."));
    // The editor is already open when the double click returns, filled with the new name so it can
    // be changed at once.
    auto* editor = list().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Path 2"));
}

TEST_F(PathsWindow, CtrlClickLoadsARowWithoutMakingItCurrent) {
    Document doc = red_document();
    // The two paths share no column: A covers 0 to 10 and B covers 20 to 40, so one sample in each
    // tells which was loaded.
    add_path(doc, "A", DocumentPathKind::saved, rect_path(0, 0, 10, 30));
    add_path(doc, "B", DocumentPathKind::saved, rect_path(20, 0, 40, 30));
    open(std::move(doc));
    click_row(0);
    click_row(1, Qt::ControlModifier);
    // The Ctrl-click loads B while A stays the selected row.
    EXPECT_EQ(panel().selected_row()->name, QStringLiteral("A"));
    EXPECT_EQ(status(), QStringLiteral("Loaded B as a selection."));
    const PixelBuffer selection = canvas().selection_as_grayscale();
    // Column 25 is inside B and column 5 inside A, so 255 and 0 show that B alone was loaded.
    EXPECT_EQ(selection.row(5)[25], 255);
    EXPECT_EQ(selection.row(5)[5], 0);
}

TEST_F(PathsWindow, CtrlEnterOnTheCanvasAndTheLayerRowLoadUnderTheLayersName) {
    Document doc = red_document();
    const std::uint64_t layer = doc.allocate_layer_id();
    doc.layers().push_back(shape_layer(layer, "Star", rect_path(0, 0, 10, 30)));
    doc.set_active_layer(layer);
    add_path(doc, "Right", DocumentPathKind::saved, rect_path(20, 0, 40, 30));
    open(std::move(doc));
    click_row(0, Qt::ControlModifier);
    // The message uses the layer's name, not the row's text Star Shape Path.
    EXPECT_EQ(status(), QStringLiteral("Loaded Star as a selection."));
    EXPECT_EQ(canvas().selection_as_grayscale().row(5)[5], 255);

    click_row(1);
    // The shortcut is handled on the canvas, which must have the focus; the path it loads is the
    // one the row click made the target.
    canvas().setFocus();
    QTest::keyClick(&canvas(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(status(), QStringLiteral("Loaded Right as a selection."));
    const PixelBuffer selection = canvas().selection_as_grayscale();
    EXPECT_EQ(selection.row(5)[25], 255);
    // Column 5 was 255 after loading Star, so 0 here shows that the second load replaced the first
    // selection and didn't add to it.
    EXPECT_EQ(selection.row(5)[5], 0);
}

TEST_F(PathsWindow, TheContextMenuOffersTheCommandsInOrderAndRunsThem) {
    Document doc = red_document();
    add_path(doc, "Outline", DocumentPathKind::saved, rect_path(1, 1, 20, 20));
    open(std::move(doc));
    click_row(0);
    QStringList texts;
    // Runs while the menu is open, inside the sendEvent() call below, so capturing the local list
    // by reference is fine.
    answerer.expect(QStringLiteral("pathsContextMenu"), [&texts](QWidget& widget) {
        auto& menu = static_cast<QMenu&>(widget);
        QAction* duplicate = nullptr;
        for (QAction* entry : menu.actions()) {
            texts << entry->text();
            if (entry->objectName() == QLatin1String("pathDuplicateAction")) {
                duplicate = entry;
            }
        }
        // Closed before the assertion: a failed assertion leaves the handler, and a menu still
        // open would keep the test waiting.
        menu.close();
        ASSERT_NE(duplicate, nullptr);
        duplicate->trigger();
    });
    // The event carries the position twice, in viewport and in screen coordinates, and both must
    // mean the same row.
    QContextMenuEvent event(QContextMenuEvent::Mouse, row_center(0), list().viewport()->mapToGlobal(row_center(0)));
    QApplication::sendEvent(list().viewport(), &event);
    ASSERT_TRUE(answerer.all_answered());
    // Compares the whole list, so adding, renaming or moving a menu entry means changing this line
    // too.
    EXPECT_EQ(texts,
              (QStringList{"New Path", "Duplicate Path", "Fill Path", "Stroke Path", "Make Selection",
                           "Make Work Path from Selection", "Simplify Path...", "Clipping Path", "Delete Path"}));
    EXPECT_EQ(path_names(), (std::vector<std::string>{"Outline", "Outline copy"}));
}

TEST_F(PathsWindow, MakeSelectionOptionsAndOperations) {
    Document doc = red_document();
    // A slanted edge gives soft coverage along it.
    VectorPath wedge{{polygon({{0, 0}, {30, 0}, {10, 30}, {0, 30}})}};
    add_path(doc, "Wedge", DocumentPathKind::saved, wedge);
    open(std::move(doc));
    click_row(0);

    answer("makeSelectionDialog", [](QWidget& dialog) {
        // With no selection on the canvas there is nothing to combine with, so the choice of
        // operation is disabled.
        EXPECT_FALSE(dialog.findChild<QComboBox*>(QStringLiteral("makeSelectionOperationCombo"))->isEnabled());
        dialog.findChild<QCheckBox*>(QStringLiteral("makeSelectionAntialiasCheck"))->setChecked(false);
    });
    click_button("pathsMakeSelectionButton");
    ASSERT_TRUE(answerer.all_answered());
    PixelBuffer selection = canvas().selection_as_grayscale();
    // The expected mask comes from calling the coverage function directly with no feather and no
    // antialiasing, so this checks that the dialog's values arrive there.
    EXPECT_EQ(bytes(selection), bytes(make_path_selection_coverage(wedge, kWidth, kHeight, 0.0, false, 0)));
    // Without antialiasing a pixel is either in or out, even along the slanted edge.
    for (int y = 0; y < kHeight; ++y) {
        for (const std::uint8_t value : selection.row(y)) {
            ASSERT_TRUE(value == 0 || value == 255);
        }
    }
    EXPECT_EQ(status(), QStringLiteral("Made a selection from the path"));

    answer("makeSelectionDialog", [](QWidget& dialog) {
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("makeSelectionFeatherSpin"))->setValue(5.0);
        // A selection exists now, so the operation counts. Index 0 replaces it: the result equals
        // the feathered wedge alone. The antialias box isn't touched, and the expected mask is
        // antialiased, so the unchecked box of the first run isn't carried over.
        dialog.findChild<QComboBox*>(QStringLiteral("makeSelectionOperationCombo"))->setCurrentIndex(0);
    });
    click_button("pathsMakeSelectionButton");
    EXPECT_EQ(bytes(canvas().selection_as_grayscale()),
              bytes(make_path_selection_coverage(wedge, kWidth, kHeight, 5.0, true, 0)));

    // Intersect with a full selection keeps the soft edge as it is.
    canvas().select_region(QRegion(0, 0, kWidth, kHeight));
    answer("makeSelectionDialog", [](QWidget& dialog) {
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("makeSelectionOperationCombo"));
        EXPECT_TRUE(combo->isEnabled());
        // Index 3 is the intersection. The canvas is fully selected at this point, so the wedge's
        // own values, partial ones along the edge included, must come through unchanged.
        combo->setCurrentIndex(3);
    });
    click_button("pathsMakeSelectionButton");
    const PixelBuffer soft = make_path_selection_coverage(wedge, kWidth, kHeight, 0.0, true, 0);
    EXPECT_EQ(bytes(canvas().selection_as_grayscale()), bytes(soft));
}

TEST_F(PathsWindow, MakeWorkPathKeepsTheWorkPathsIdAndName) {
    Document doc = red_document();
    const std::uint64_t work = add_path(doc, "My Work", DocumentPathKind::work, rect_path(1, 1, 3, 3));
    open(std::move(doc));
    // The action runs without a selection, but all it does is show the message; no dialog is
    // queued for it.
    action("path.from_selection").trigger();
    EXPECT_EQ(status(), QStringLiteral("Make a selection first"));

    // QRegion takes x, y, width and height, so the bottom edge lies at 4 + 12 = 16, the max_y
    // expected below.
    canvas().select_region(QRegion(4, 4, 20, 12));
    answer("makeWorkPathDialog", [](QWidget& dialog) {
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("makeWorkPathToleranceSpin"))->setValue(1.5);
    });
    const std::size_t before = undo_count();
    click_button("pathsFromSelectionButton");
    // The traced path replaces the geometry of the existing work path, so the count stays at one
    // and id and name are kept.
    ASSERT_EQ(document().paths().size(), 1U);
    const DocumentPath& path = document().paths().front();
    EXPECT_EQ(path.id(), work);
    EXPECT_EQ(path.name(), "My Work");
    ASSERT_TRUE(path.path().bounds());
    EXPECT_DOUBLE_EQ(path.path().bounds()->min_x, 4.0);
    EXPECT_DOUBLE_EQ(path.path().bounds()->max_y, 16.0);
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(panel().selected_row()->kind, Kind::WorkPath);
    // The accepted tolerance is stored in the settings.
    EXPECT_EQ(harness.setting(QStringLiteral("paths/makeWorkPathTolerance")).toDouble(), 1.5);
    EXPECT_EQ(status(), QStringLiteral("Made a work path from the selection."));
}

// ---- Fill Path.

struct FillCase {
    const char* what;
    // In percent, as the dialog's spin box takes it.
    int opacity;
    bool lock_transparent;
    std::array<std::uint8_t, 4> opaque_after;       // over opaque red
    std::array<std::uint8_t, 4> transparent_after;  // over transparent black
};

TEST_F(PathsWindow, FillBlendsTheForegroundThroughThePathsCoverage) {
    const std::vector<FillCase> cases{
        {"half opacity", 50, false, {128, 0, 127, 255}, {0, 0, 127, 127}},
        {"locked transparency", 100, true, {0, 0, 255, 255}, {0, 0, 0, 0}},
    };
    // Each case opens a document of its own, and the accessors then refer to that one, so the
    // cases don't mix pixels or undo steps.
    for (const FillCase& c : cases) {
        Document doc = red_document();
        Layer& layer = doc.layers().front();
        // The right half is transparent black.
        for (int y = 0; y < kHeight; ++y) {
            // Clears columns 20 to 39. The samples below are taken at 5, in the opaque half, and
            // at 30, in the cleared half.
            for (int x = kWidth / 2; x < kWidth; ++x) {
                std::fill_n(layer.pixels().pixel(x, y), 4, std::uint8_t{0});
            }
        }
        // With the lock on, pixels of alpha 0 must stay at 0 even though the path covers them.
        set_layer_locks_transparent_pixels(layer, c.lock_transparent);
        add_path(doc, "All", DocumentPathKind::saved, rect_path(0, 0, kWidth, kHeight));
        open(std::move(doc));
        canvas().set_primary_color(QColor(0, 0, 255));
        click_row(0);
        const int opacity = c.opacity;
        answer("fillPathDialog", [opacity](QWidget& dialog) {
            dialog.findChild<QComboBox*>(QStringLiteral("fillPathContentsCombo"))->setCurrentIndex(0);
            dialog.findChild<QSpinBox*>(QStringLiteral("fillPathOpacitySpin"))->setValue(opacity);
        });
        const std::size_t before = undo_count();
        click_button("pathsFillButton");
        ASSERT_TRUE(answerer.all_answered()) << c.what;
        const PixelBuffer& pixels = document().layers().front().pixels();
        // At 50 percent blue contributes 127 of 255 and red keeps 128, with alpha still 255. Over
        // transparent black both blue and alpha come to 127.
        const std::uint8_t* opaque = pixels.pixel(5, 5);
        const std::uint8_t* clear = pixels.pixel(30, 5);
        EXPECT_EQ((std::array<std::uint8_t, 4>{opaque[0], opaque[1], opaque[2], opaque[3]}), c.opaque_after) << c.what;
        EXPECT_EQ((std::array<std::uint8_t, 4>{clear[0], clear[1], clear[2], clear[3]}), c.transparent_after) << c.what;
        EXPECT_EQ(undo_count(), before + 1) << c.what;
        EXPECT_EQ(status(), QStringLiteral("Filled the path")) << c.what;
        // The opacity is stored once the dialog is accepted.
        EXPECT_EQ(harness.setting(QStringLiteral("paths/fillOpacity")).toInt(), c.opacity) << c.what;
    }
}

TEST_F(PathsWindow, FillOpensFromClampedSettingsAndRefusesAnEmptyPatternChoice) {
    {
        // The block ends the settings object's life, which writes the values out before the dialog
        // reads them.
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("paths/fillContents"), 7);
        settings.setValue(QStringLiteral("paths/fillOpacity"), 0);
    }
    Document doc = red_document();
    add_path(doc, "All", DocumentPathKind::saved, rect_path(0, 0, kWidth, kHeight));
    open(std::move(doc));
    click_row(0);
    answer("fillPathDialog", [](QWidget& dialog) {
        auto* contents = dialog.findChild<QComboBox*>(QStringLiteral("fillPathContentsCombo"));
        // The stored 7 is past the last choice and is brought back to it, which is Pattern; the
        // stored opacity of 0 is raised to 1.
        EXPECT_EQ(contents->currentText(), QStringLiteral("Pattern"));
        EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("fillPathOpacitySpin"))->value(), 1);
        auto* patterns = dialog.findChild<QComboBox*>(QStringLiteral("fillPathPatternCombo"));
        EXPECT_TRUE(patterns->isEnabled());
        // Emptying the box leaves the dialog accepted with Pattern chosen but no pattern picked.
        patterns->clear();
    });
    const std::size_t before = undo_count();
    click_button("pathsFillButton");
    ASSERT_TRUE(answerer.all_answered());
    // The refusal comes after the dialog, with no undo step and the red pixel as it was.
    EXPECT_EQ(status(), QStringLiteral("Choose a pattern to fill with"));
    EXPECT_EQ(undo_count(), before);
    EXPECT_EQ(document().layers().front().pixels().pixel(5, 5)[0], 255);
}

TEST_F(PathsWindow, FillPaintsSixteenBitLayersAndRefusesFloatLayers) {
    struct DepthCase {
        const char* what;
        PixelFormat format;
        bool filled;
    };
    // The 16-bit layer is painted; the float layer is refused with a message and keeps its bytes.
    for (const DepthCase& c : {DepthCase{"16-bit", PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, true},
                               DepthCase{"32-bit", PixelFormat{ColorMode::rgb, BitDepth::f32, 4}, false}}) {
        Document doc(kWidth, kHeight, c.format);
        PixelBuffer pixels(kWidth, kHeight, c.format);
        doc.layers().push_back(test::placed_layer(doc.allocate_layer_id(), std::move(pixels)));
        doc.set_active_layer(doc.layers().front().id());
        add_path(doc, "All", DocumentPathKind::saved, rect_path(0, 0, kWidth, kHeight));
        open(std::move(doc));
        canvas().set_primary_color(QColor(255, 255, 255));
        click_row(0);
        // The refusal comes before any dialog opens, so an answer is queued only for the case that
        // fills.
        if (c.filled) {
            answer("fillPathDialog", [](QWidget& dialog) {
                dialog.findChild<QComboBox*>(QStringLiteral("fillPathContentsCombo"))->setCurrentIndex(0);
                dialog.findChild<QSpinBox*>(QStringLiteral("fillPathOpacitySpin"))->setValue(100);
            });
        }
        const std::vector<std::uint8_t> before = bytes(document().layers().front().pixels());
        click_button("pathsFillButton");
        const PixelBuffer& after = document().layers().front().pixels();
        if (c.filled) {
            // pixel() returns bytes, so the pointer is cast to reach whole 16-bit samples; index 3
            // is then the alpha channel.
            const auto* sample = reinterpret_cast<const std::uint16_t*>(after.pixel(3, 3));
            // White must arrive at the full 16-bit value, not at the 255 of the color that was
            // set.
            EXPECT_EQ(sample[0], 65535) << c.what;
            EXPECT_EQ(sample[3], 65535) << c.what;
        } else {
            EXPECT_EQ(bytes(after), before) << c.what;
            EXPECT_EQ(status(), QStringLiteral("Fill Path paints 8- and 16-bit color layers only")) << c.what;
        }
    }
}

// ---- Stroke Path.

// The canvas's pointer and pen events while the filter is installed.
struct EventRecorder : QObject {
    struct Seen {
        QEvent::Type type;
        QPointF position;
        double pressure;
    };
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        switch (event->type()) {
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease: {
                auto* tablet = static_cast<QTabletEvent*>(event);
                // Stores copies of the values, since the event itself is gone once it has been
                // delivered.
                seen.push_back({event->type(), tablet->position(), tablet->pressure()});
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
                // Mouse events carry no pressure, so 0 is recorded for them.
                seen.push_back({event->type(), static_cast<QMouseEvent*>(event)->position(), 0.0});
                break;
            default:
                break;
        }
        // Returning false passes the event on; with true the canvas wouldn't get it and nothing
        // would be painted.
        return false;
    }
    std::vector<Seen> seen;
};

TEST_F(PathsWindow, StrokeReplaysThePathAsOneUndoStepWithPressureThatSwells) {
    Document doc = red_document();
    // Two open lines: two polylines, one step.
    PathSubpath line = polygon({{4, 10}, {36, 10}});
    // polygon() closes its result, and a closed line would be stroked back to its start as well.
    line.closed = false;
    PathSubpath second = polygon({{4, 20}, {36, 20}});
    second.closed = false;
    add_path(doc, "Lines", DocumentPathKind::saved, VectorPath{{line, second}});
    open(std::move(doc));
    canvas().set_primary_color(QColor(0, 0, 255));
    // At zoom 1 a missing conversion from document to canvas positions could go unnoticed.
    canvas().set_zoom(2.0);
    // The window's tool and the canvas's tool are kept separately because both must be back in
    // place after the stroke.
    const CanvasTool palette_tool = window().current_tool();
    const CanvasTool canvas_tool = canvas().tool();
    click_row(0);
    answer("strokePathDialog", [](QWidget& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("strokePathSimulatePressureCheck"))->setChecked(true);
    });
    EventRecorder recorder;
    // The filter sees each event before the canvas does. It is taken off right after the command,
    // so later events don't mix in.
    canvas().installEventFilter(&recorder);
    const std::vector<std::uint8_t> before = bytes(document().layers().front().pixels());
    const std::size_t steps = undo_count();
    click_button("pathsStrokeButton");
    canvas().removeEventFilter(&recorder);
    ASSERT_TRUE(answerer.all_answered());

    // Two lines with at least a press, a move and a release each make six.
    ASSERT_GE(recorder.seen.size(), 6U);
    EXPECT_EQ(recorder.seen.front().type, QEvent::TabletPress);
    // The simulated pressure starts at 0.02, rises to 1.0 in the middle of the line and falls to
    // 0.02 at the end.
    EXPECT_DOUBLE_EQ(recorder.seen.front().pressure, 0.02);
    const auto release = std::find_if(recorder.seen.begin(), recorder.seen.end(),
                                      [](const EventRecorder::Seen& s) { return s.type == QEvent::TabletRelease; });
    ASSERT_NE(release, recorder.seen.end());
    EXPECT_DOUBLE_EQ(release->pressure, 0.02);
    // The middle of the first line: the most pressure, at twice the document position past the pan.
    const QPointF middle = QPointF(20, 10) * 2.0 + canvas().pan();
    // Searches only up to the first release, so the peak found belongs to the first line.
    // Positions are compared with a small tolerance because they result from floating-point steps.
    const auto peak = std::find_if(recorder.seen.begin(), release, [&middle](const EventRecorder::Seen& s) {
        return std::abs(s.position.x() - middle.x()) < 1e-6 && std::abs(s.position.y() - middle.y()) < 1e-6;
    });
    ASSERT_NE(peak, release);
    EXPECT_DOUBLE_EQ(peak->pressure, 1.0);
    // One press for each line: the pen is lifted between them, yet both share one undo step.
    EXPECT_EQ(std::count_if(recorder.seen.begin(), recorder.seen.end(),
                            [](const EventRecorder::Seen& s) { return s.type == QEvent::TabletPress; }),
              2);

    EXPECT_NE(bytes(document().layers().front().pixels()), before);
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(window().current_tool(), palette_tool);
    EXPECT_EQ(canvas().tool(), canvas_tool);
    EXPECT_FALSE(window().path_stroke_active());
    EXPECT_EQ(status(), QStringLiteral("Stroked the path with the current brush"));
    EXPECT_TRUE(harness.setting(QStringLiteral("paths/strokeSimulatePressure")).toBool());
    window().undo();
    // One undo brings back the exact bytes, so neither line leaves a trace.
    EXPECT_EQ(bytes(document().layers().front().pixels()), before);
}

TEST_F(PathsWindow, StrokeRefusesAPathOfTooManyPointsBeforeAnyStep) {
    Document doc = red_document();
    // 1,200 segments of 400 points each: beyond what one command replays.
    PathSubpath zigzag;
    zigzag.closed = false;
    // 1,201 anchors make 1,200 segments, about 480,000 points in all.
    for (int i = 0; i < 1201; ++i) {
        // Reaches 1200 * 0.03 = 36, within the canvas width of 40.
        const double x = i * 0.03;
        // Swings between 0 and 900. The canvas is 30 high, so most of each segment lies below it
        // and still counts towards the limit.
        const double y = i % 2 == 0 ? 0.0 : 900.0;
        zigzag.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    add_path(doc, "Zigzag", DocumentPathKind::saved, VectorPath{{zigzag}});
    open(std::move(doc));
    const CanvasTool tool = canvas().tool();
    click_row(0);
    // Accepts the dialog as it opens; the points are refused after that, but before a tool change
    // or an undo step.
    answer("strokePathDialog", [](QWidget&) {});
    const std::size_t steps = undo_count();
    click_button("pathsStrokeButton");
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(status(), QStringLiteral("The path has too many points to stroke"));
    EXPECT_EQ(undo_count(), steps);
    EXPECT_EQ(canvas().tool(), tool);
    EXPECT_EQ(document().layers().front().pixels().pixel(0, 5)[2], 0);
}

// 20 segments of 400 points each: a path long enough to be replayed in runs.
VectorPath long_zigzag() {
    PathSubpath zigzag;
    zigzag.closed = false;
    // 21 anchors make 20 segments, about 8,000 points: enough for the progress dialog, far below
    // the refused path above.
    for (int i = 0; i < 21; ++i) {
        // Runs from 4 to 4 + 20 * 1.5 = 34, so the strokes cross the canvas and change visible
        // pixels.
        const double x = 4 + i * 1.5;
        const double y = i % 2 == 0 ? 2.0 : 900.0;
        zigzag.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return VectorPath{{zigzag}};
}

TEST_F(PathsWindow, ALongStrokeShowsItsProgressAndStaysOneUndoStep) {
    Document doc = red_document();
    add_path(doc, "Zigzag", DocumentPathKind::saved, long_zigzag());
    open(std::move(doc));
    canvas().set_primary_color(QColor(0, 0, 255));
    click_row(0);
    answer("strokePathDialog", [](QWidget&) {});
    // Starts at -1, so the check for a value above 0 also fails if the handler was never run.
    int seen_value = -1;
    // Reads the value and leaves the dialog open, so the stroke runs on to its end. Queued after
    // the options dialog, which comes first.
    answerer.expect(QStringLiteral("strokePathProgressDialog"),
                    [&seen_value](QWidget& widget) { seen_value = static_cast<QProgressDialog&>(widget).value(); });
    const std::vector<std::uint8_t> before = bytes(document().layers().front().pixels());
    const std::size_t steps = undo_count();
    click_button("pathsStrokeButton");
    ASSERT_TRUE(answerer.all_answered());
    // Above 0 means part of the path was already replayed when the dialog was seen.
    EXPECT_GT(seen_value, 0);
    // The command has to take its progress dialog down itself.
    EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("strokePathProgressDialog")), nullptr);
    EXPECT_NE(bytes(document().layers().front().pixels()), before);
    // The path is replayed in several runs, but they are recorded as one step, which the undo
    // below takes back whole.
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_FALSE(window().path_stroke_active());
    EXPECT_EQ(status(), QStringLiteral("Stroked the path with the current brush"));
    window().undo();
    EXPECT_EQ(bytes(document().layers().front().pixels()), before);
}

TEST_F(PathsWindow, CancelDuringALongStrokeLeavesTheLayerAsItWas) {
    Document doc = red_document();
    add_path(doc, "Zigzag", DocumentPathKind::saved, long_zigzag());
    open(std::move(doc));
    canvas().set_primary_color(QColor(0, 0, 255));
    const CanvasTool tool = canvas().tool();
    click_row(0);
    answer("strokePathDialog", [](QWidget&) {});
    // Cancels from within the running stroke, while the click that started it hasn't returned yet.
    answerer.expect(QStringLiteral("strokePathProgressDialog"),
                    [](QWidget& widget) { static_cast<QProgressDialog&>(widget).cancel(); });
    const std::vector<std::uint8_t> before = bytes(document().layers().front().pixels());
    const std::size_t steps = undo_count();
    click_button("pathsStrokeButton");
    ASSERT_TRUE(answerer.all_answered());
    // What was painted before the cancel must be gone again, byte for byte, without an undo step
    // left behind that would restore or repeat it.
    EXPECT_EQ(bytes(document().layers().front().pixels()), before);
    EXPECT_EQ(undo_count(), steps);
    // The tool must be put back on this way out too, not just after a finished stroke.
    EXPECT_EQ(canvas().tool(), tool);
    EXPECT_FALSE(window().path_stroke_active());
    EXPECT_EQ(status(), QStringLiteral("Stroke Path was cancelled"));
}

}  // namespace
}  // namespace velmor::ui
