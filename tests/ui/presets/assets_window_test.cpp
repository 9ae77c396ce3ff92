// The Assets panel and the asset commands through the real window: layers
// kept as asset files under the test's own settings folder (read back with
// psd-tools), the panel's grid, search, menus and keys, placing by
// double-click, Return and drops on canvases and tabs, and pending writes
// finished when the window closes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "formats/psd/psd_external_tools.h"
#include "support/layer_fixtures.h"
#include "support/status_messages.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/assets_panel.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/presets/asset_library.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/cross_document_layers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Two pixel layers and a group holding one more, none of them full size.
Document sample_document() {
    Document document(200, 100, PixelFormat::rgba8());
    Layer low = test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(40, 30, 200, 0, 0), 10, 20);
    low.set_name("Low");
    Layer high = test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(20, 10, 0, 200, 0), 150, 5);
    high.set_name("High");
    Layer group(document.allocate_layer_id(), "Folder", LayerKind::group);
    Layer inner = test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(30, 40, 0, 0, 200), 60, 50);
    inner.set_name("Inner");
    group.add_child(std::move(inner));
    // The order of these pushes is relied on: one test reaches Inner through layers().back(), so
    // the group has to stay last. Names and children are set beforehand because each layer is
    // moved away here.
    document.layers().push_back(std::move(low));
    document.layers().push_back(std::move(high));
    document.layers().push_back(std::move(group));
    return document;
}

// Fixture that drives one real window per test. The accessors look everything up again on each
// call, so they follow whichever document is active at that moment instead of holding on to an
// earlier one.
struct AssetsWindow : testing::Test {
    test::WindowHarness harness;
    // Declared after the harness because its initialiser needs the harness's window; members are
    // built in declaration order and destroyed in reverse.
    test::StatusMessages status{harness.window().statusBar()};

    // Switched off before any test body runs. The panel test below opens a real context menu, a
    // name dialog and delete questions, and answers them through DialogAnswerer.
    AssetsWindow() { harness.window().set_unattended_automation(false); }

    MainWindow& window() { return harness.window(); }
    AssetLibrary& library() { return *window().asset_library(); }
    AssetsPanel& panel() { return *window().assets_panel(); }
    // Looks a widget up by type and object name, so the names passed by the tests must match those
    // set in the panel. EXPECT is used since ASSERT would need a function returning void.
    template <typename T>
    T& child(const char* name) {
        T* found = panel().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QListWidget& grid() { return child<QListWidget>("assetsGrid"); }
    QString folder() { return library().directory(); }

    // Searches only the root layers of the active document and returns the first match, or 0 when
    // there is none. Call it while the sample document is active; a layer inside the group, such
    // as Inner, is not found this way.
    std::uint64_t layer_id(const char* name) {
        for (const Layer& layer : window().session().document.layers()) {
            if (layer.name() == name) {
                return layer.id();
            }
        }
        return 0;
    }
    // Adds the named layers through the command and waits for the library's report.
    QStringList add_to_assets(std::vector<std::uint64_t> ids) {
        // Both spies are attached before the command is triggered, because a QSignalSpy records
        // only what is emitted after its creation.
        QSignalSpy added(&library(), &AssetLibrary::asset_added);
        QSignalSpy finished(&library(), &AssetLibrary::background_adds_finished);
        // The list must not be empty, since ids.front() is read here.
        window().select_layers_in_layer_list(ids, ids.front(), false);
        harness.trigger(QStringLiteral("layer.add_to_assets"));
        // The spy is new for every call, so one batch counts as exactly one finished signal,
        // however many assets it adds.
        EXPECT_TRUE(test::wait_until([&] { return finished.count() == 1; }));
        // In the order of the given layers, by name.
        QStringList result;
        // Walking the given ids in the outer loop fixes the result order even if the assets were
        // reported in another one. A layer that got no asset adds nothing, so three ids can yield
        // two results. Matching goes by name, so the layers passed in need distinct names.
        for (const std::uint64_t id : ids) {
            const Layer* layer = window().session().document.find_layer(id);
            for (const QList<QVariant>& call : added) {
                const AssetEntry* entry = library().find_asset(call.at(0).toString());
                if (layer != nullptr && entry != nullptr && entry->name.toStdString() == layer->name()) {
                    result << entry->id;
                }
            }
        }
        return result;
    }
    // Finds the item by the asset id kept in its user role, not by row, so callers need not know
    // how the grid is ordered.
    void click_item(const QString& id, bool double_click) {
        for (int i = 0; i < grid().count(); ++i) {
            if (grid().item(i)->data(Qt::UserRole).toString() == id) {
                // visualItemRect gives viewport coordinates, which is why the click below goes to
                // the viewport and not to the list widget itself.
                const QPoint centre = grid().visualItemRect(grid().item(i)).center();
                if (double_click) {
                    // The view's own double-click signal: the offscreen press pair does not raise it.
                    emit grid().itemDoubleClicked(grid().item(i));
                } else {
                    // Control toggles the one item and leaves the others alone, so successive
                    // calls build up a selection. Clicking an item that is already selected takes
                    // it out again.
                    QTest::mouseClick(grid().viewport(), Qt::LeftButton, Qt::ControlModifier, centre);
                }
                return;
            }
        }
        // Reached only when no item carried the id, because a match returns from inside the loop.
        ADD_FAILURE() << "no item " << id.toStdString();
    }
};

TEST_F(AssetsWindow, AddToAssetsKeepsEachRootSizedToItsBoundsAndPsdToolsReadsThem) {
    harness.add_document(sample_document());
    ASSERT_FALSE(panel().objectName().isEmpty());
    // Beside the preferences file of the test's own settings folder.
    EXPECT_TRUE(folder().startsWith(harness.settings_folder() + "/")) << folder().toStdString();
    // Read straight from the group, the last root, because layer_id does not look inside groups.
    const std::uint64_t inner = window().session().document.layers().back().children().front().id();
    // The group's own child is dropped: roots only.
    const QStringList ids = add_to_assets({layer_id("Low"), layer_id("Folder"), inner});
    ASSERT_EQ(ids.size(), 2);
    EXPECT_TRUE(status.taken().contains("Added 2 asset(s)"));
    EXPECT_EQ(grid().count(), 2);
    const QStringList shown = panel().shown_asset_ids();
    // Compared as sets, so the order in which the grid shows the assets is not part of this check.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(ids.begin(), ids.end()));
    const QString low = ids[0];
    const QString folder_asset = ids[1];
    EXPECT_EQ(library().find_asset(folder_asset)->name, "Folder");
    EXPECT_TRUE(QFile::exists(folder() + "/index.json"));
    EXPECT_TRUE(QFile::exists(folder() + "/" + ids[0] + ".png"));

    // Prints one line per file: the canvas size, then name@left,top for every layer, including
    // those nested in groups. The expected text below depends on this format.
    const char* script =
        "import sys\nfrom psd_tools import PSDImage\nfor path in sys.argv[1:]:\n    p = PSDImage.open(path)\n"
        "    print(p.width, p.height, ' '.join('%s@%d,%d' % (l.name, l.left, l.top) for l in p.descendants()))\n";
    const psd::testing::ToolOutput output = psd::testing::run_python(
        "assets_window_layers.py", script,
        psd::testing::shell_quoted((folder() + "/" + low + ".psd").toStdString()) + " " +
            psd::testing::shell_quoted((folder() + "/" + folder_asset + ".psd").toStdString()));
    // Stops here with the tool's own output as the message, so a Python error is not reported as a
    // mere text mismatch.
    ASSERT_EQ(output.status, 0) << output.text;
    // Low was 40x30 at 10,20 and gives a 40x30 file with the layer at 0,0. Folder takes its size
    // from Inner, 30x40 at 60,50, and both end up at 0,0. The line order follows the order of the
    // file arguments.
    EXPECT_EQ(output.text, "40 30 Low@0,0\n30 40 Folder@0,0 Inner@0,0\n");
}

TEST_F(AssetsWindow, PlacingCentresOneUndoStepAndAnUnreadableAssetPlacesNothing) {
    harness.add_document(sample_document());
    const QStringList ids = add_to_assets({layer_id("Low"), layer_id("High")});
    ASSERT_EQ(ids.size(), 2);
    harness.add_document(Document(300, 200, PixelFormat::rgba8()), QStringLiteral("Target"));
    // The document just added is now the active one, so this is the empty 300x200 target and no
    // longer the sample.
    DocumentSession& target = window().session();
    // Kept as a baseline so that the later checks count only the steps made by placing.
    const std::size_t steps = target.history.undo_states.size();

    // Double-click places the one asset, centred.
    (void)status.taken();
    click_item(ids[1], false);  // selected too, but only the double-clicked one is placed
    click_item(ids[0], true);
    ASSERT_EQ(target.document.layers().size(), 1);
    EXPECT_EQ(target.document.layers().back().name(), "Low");
    // Centred in 300x200: (300 - 40) / 2 = 130 and (200 - 30) / 2 = 85. The layer's old position
    // of 10,20 in the sample plays no part.
    EXPECT_EQ(target.document.layers().back().bounds(), (Rect{130, 85, 40, 30}));
    ASSERT_EQ(target.history.undo_states.size(), steps + 1);
    EXPECT_EQ(target.history.current_label, "Place asset");
    EXPECT_TRUE(status.taken().contains("Placed the asset \"Low\""));

    // Return places the whole selection in one step, the names made unique.
    grid().clearSelection();
    // The selection has to be cleared first: the second asset is still selected from the
    // Control-click above, and another one would toggle it off.
    click_item(ids[0], false);
    click_item(ids[1], false);
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_Return);
    ASSERT_EQ(target.document.layers().size(), 3);
    // Two layers were added but only one undo state, so a single undo takes back the whole
    // placement.
    EXPECT_EQ(target.history.undo_states.size(), steps + 2);
    EXPECT_TRUE(status.taken().contains("Placed 2 asset(s)"));

    // A second asset that cannot be read leaves the document alone.
    QFile broken(library().asset_path(ids[1]));
    // Only the file on disk is overwritten. The library still lists the asset, so the failure
    // comes while reading it, not while looking it up.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a psd");
    broken.close();
    // The first id, Low, is still readable, yet it must not be placed either: the placement is all
    // or nothing, with no layer and no undo state left behind.
    EXPECT_FALSE(window().place_assets(ids, target.id, CrossDocumentLayerPlacement{}));
    EXPECT_EQ(target.document.layers().size(), 3);
    EXPECT_EQ(target.history.undo_states.size(), steps + 2);
    EXPECT_TRUE(status.taken().contains("The asset \"High\" could not be read"));
    // Ids the library does not know place nothing, quietly.
    EXPECT_FALSE(window().place_assets({QString(32, 'e')}, target.id, CrossDocumentLayerPlacement{}));
}

TEST_F(AssetsWindow, AssetDropsOnCanvasesAndTabsComeOnlyFromThisProcess) {
    harness.add_document(sample_document());
    const QStringList ids = add_to_assets({layer_id("Low")});
    ASSERT_EQ(ids.size(), 1);
    harness.add_document(Document(300, 200, PixelFormat::rgba8()), QStringLiteral("Target"));
    DocumentSession& target = window().session();
    CanvasWidget* canvas = target.canvas;
    ASSERT_NE(canvas, nullptr);

    struct Case {
        QByteArray source;
        bool accepted;
    };
    // The refused source runs first, which is why the layer count below can be checked as 0 and
    // then 1 on the same document. The accepted source is this process's own id written as text.
    const Case cases[] = {{"1", false}, {QByteArray::number(QCoreApplication::applicationPid()), true}};
    for (const Case& c : cases) {
        QMimeData data;
        data.setData(kAssetIdsMimeType, ids.front().toUtf8());
        data.setData(kAssetSourceMimeType, c.source);
        const QPoint point = canvas->rect().center();
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        // Lets work queued by the drop run before the layers are counted, in the refused case as
        // well, where nothing may turn up late.
        QCoreApplication::processEvents();
        ASSERT_EQ(target.document.layers().size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            // The drop point is in widget coordinates, so it is converted to document coordinates
            // before comparing. The layer is 40x30, so its halves, 20 and 15, are exact and no
            // rounding tolerance is needed.
            const QPoint centre = canvas->document_position(point);
            const Rect bounds = target.document.layers().back().bounds();
            EXPECT_EQ(bounds.x + bounds.width / 2, centre.x());
            EXPECT_EQ(bounds.y + bounds.height / 2, centre.y());
        }
    }

    // Onto the first document's tab: that document becomes active and gets the asset centred.
    QTabBar* tabs = window().document_tabs()->tabBar();
    QMimeData data;
    data.setData(kAssetIdsMimeType, ids.front().toUtf8());
    data.setData(kAssetSourceMimeType, QByteArray::number(QCoreApplication::applicationPid()));
    // Tab 0 belongs to the sample document, which was added first, while Target is the active one
    // at this point.
    const QPoint on_tab = tabs->tabRect(0).center();
    QDragEnterEvent move(on_tab, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tabs, &move);
    EXPECT_TRUE(move.isAccepted());
    // The highlight must appear when the drag enters the tab bar and be gone again once the drop
    // is handled.
    auto* highlight = window().document_tabs()->findChild<QWidget*>(QStringLiteral("floatDockHighlight"));
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->isVisible());
    QDropEvent drop(QPointF(on_tab), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(tabs, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(highlight->isVisible());
    QCoreApplication::processEvents();
    // Fetched again after the drop, because session() now has to return the first document. It
    // held three roots, so the placed asset makes four.
    const Document& first = window().session().document;
    ASSERT_EQ(first.layers().size(), 4);
    ASSERT_TRUE(first.active_layer_id().has_value());
    ASSERT_NE(first.find_layer(*first.active_layer_id()), nullptr);
    // Centred in 200x100: (200 - 40) / 2 = 80 and (100 - 30) / 2 = 35. The original Low has the
    // same size but sits at 10,20, so the position shows that the new layer is the active one.
    EXPECT_EQ(first.find_layer(*first.active_layer_id())->bounds(), (Rect{80, 35, 40, 30}));
}

TEST_F(AssetsWindow, LayersDroppedOnThePanelBecomeAssetsAndClosingFinishesTheWrites) {
    harness.add_document(sample_document());
    const std::int64_t session = window().session().id;
    harness.trigger(QStringLiteral("window.panel_assets"));
    ASSERT_TRUE(panel().isVisible());
    QMimeData foreign;
    // The payload names a real layer and the real session; only the leading 1 in the source
    // differs from what the helper writes for this process, and that alone must get the drag
    // refused.
    foreign.setData(kLayerIdsMimeType, QByteArray::number(qulonglong(layer_id("High"))));
    foreign.setData(kLayerSourceSessionMimeType, "1:" + QByteArray::number(session));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &foreign, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&panel(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData layers;
    // Built with the application's own helpers, so the accepted case uses the same encoding as
    // they do.
    layers.setData(kLayerIdsMimeType, layer_ids_to_mime_data({layer_id("High")}));
    layers.setData(kLayerSourceSessionMimeType, layer_drag_source_session_to_mime_data(session));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &layers, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&panel(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &layers, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&panel(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop is taken up on the next turn; closing then waits for the write.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window().close());
    EXPECT_FALSE(library().busy());
    // A second library on the same folder reads the files afresh, so these checks show that the
    // asset reached the disk and not just the first library's memory.
    AssetLibrary again(folder(), nullptr);
    again.load();
    ASSERT_EQ(again.asset_count(), 1);
    EXPECT_EQ(again.categories().front().assets[0].name, "High");
}

TEST_F(AssetsWindow, ThePanelSearchesRenamesMovesAndDeletesThroughTheLibrary) {
    harness.add_document(sample_document());
    QLabel& hint = child<QLabel>("assetsEmptyHint");
    library().ensure_loaded();
    panel().rebuild();
    // isVisibleTo asks whether the hint would show if the panel did. Plain isVisible would be
    // false whenever the panel itself is not open.
    EXPECT_TRUE(hint.isVisibleTo(&panel()));
    EXPECT_EQ(hint.text(), "No assets here yet. Select layers, then click Add Selected Layers.");
    const QStringList ids = add_to_assets({layer_id("Low"), layer_id("High")});
    ASSERT_EQ(ids.size(), 2);
    EXPECT_FALSE(hint.isVisibleTo(&panel()));

    QString error;
    const std::optional<QString> icons = library().add_category("Icons", &error);
    ASSERT_TRUE(icons.has_value());
    ASSERT_TRUE(library().move_asset(ids[1], *icons, &error));
    // The panel still shows the default category, so moving High to Icons leaves only Low in the
    // grid.
    EXPECT_EQ(panel().shown_asset_ids(), QStringList{ids[0]});

    QLineEdit& search = child<QLineEdit>("assetsSearchEdit");
    QComboBox& combo = child<QComboBox>("assetsCategoryCombo");
    // Spaces alone do not count as a search: the grid keeps to the current category and the combo
    // box stays usable.
    QTest::keyClicks(&search, "   ");
    EXPECT_EQ(panel().shown_asset_ids(), QStringList{ids[0]});
    EXPECT_TRUE(combo.isEnabled());
    search.clear();
    // Matching ignores case, accepts part of a name and covers all categories: High is found
    // although it lies in Icons and the default category is selected. The combo box is disabled
    // meanwhile, as the category does not limit the result.
    QTest::keyClicks(&search, "hIG");
    EXPECT_EQ(panel().shown_asset_ids(), QStringList{ids[1]});
    EXPECT_EQ(grid().item(0)->toolTip(), "High (in Icons)");
    EXPECT_FALSE(combo.isEnabled());
    search.clear();
    QTest::keyClicks(&search, "nothing");
    EXPECT_EQ(hint.text(), "No asset matches the search.");
    search.clear();

    // Picking the category in the combo box shows it and remembers it.
    combo.setCurrentIndex(combo.findData(*icons));
    EXPECT_EQ(panel().shown_asset_ids(), QStringList{ids[1]});
    EXPECT_EQ(harness.setting("assets/currentCategory").toString(), *icons);

    // Right-clicking an unselected item makes it the only selection; its own category cannot be chosen.
    combo.setCurrentIndex(combo.findData("default"));
    // Brings High back beside Low so that the grid has two items: row 1 is selected, and the
    // right-click then lands on the unselected row 0.
    ASSERT_TRUE(library().move_asset(ids[1], "default", &error));
    grid().clearSelection();
    grid().item(1)->setSelected(true);
    {
        test::DialogAnswerer answers;
        std::vector<bool> enabled;
        // Registered before the menu is opened, because this callback is what reads the entries
        // and closes the menu again.
        answers.expect("assetsContextMenu", [&enabled](QWidget& menu) {
            auto* move = menu.findChild<QMenu*>(QStringLiteral("assetsMoveMenu"));
            ASSERT_NE(move, nullptr);
            for (QAction* entry : move->actions()) {
                enabled.push_back(entry->isEnabled());
            }
            static_cast<QMenu&>(menu).close();
        });
        panel().show_grid_context_menu(grid().visualItemRect(grid().item(0)).center());
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(panel().selected_asset_ids(), QStringList{ids[0]});
        EXPECT_EQ(enabled, (std::vector<bool>{false, true}));  // General, Icons
    }
    // Leaves the renamed and later deleted asset as the only item of the shown category, which the
    // delete loop needs when it selects row 0.
    ASSERT_TRUE(library().move_asset(ids[1], *icons, &error));
    combo.setCurrentIndex(combo.findData(*icons));

    // Rename through the dialog; a name of spaces changes nothing.
    for (const QString& answer : {QStringLiteral("  "), QStringLiteral("Sky")}) {
        test::DialogAnswerer answers;
        answers.expect("assetNameDialog", [answer](QWidget& dialog) {
            dialog.findChild<QLineEdit*>()->setText(answer);
            static_cast<QDialog&>(dialog).accept();
        });
        panel().rename_asset_interactive(ids[1]);
        EXPECT_TRUE(answers.all_answered());
    }
    EXPECT_EQ(library().find_asset(ids[1])->name, "Sky");

    // The Delete key asks first; No keeps the asset, Yes removes it and its files.
    for (const QMessageBox::StandardButton button : {QMessageBox::No, QMessageBox::Yes}) {
        test::DialogAnswerer answers;
        QString asked;
        answers.expect("assetDeleteMessageBox", [&asked, button](QWidget& box) {
            auto& message = static_cast<QMessageBox&>(box);
            asked = message.text();
            message.button(button)->click();
        });
        grid().item(0)->setSelected(true);
        QTest::keyClick(&grid(), Qt::Key_Delete);
        EXPECT_TRUE(answers.all_answered());
        // The question carries the new name, so it also shows that the rename reached the grid's
        // asset.
        EXPECT_EQ(asked, "Delete the asset \"Sky\"? This cannot be undone.");
    }
    EXPECT_EQ(library().find_asset(ids[1]), nullptr);
    EXPECT_FALSE(QFile::exists(folder() + "/" + ids[1] + ".psd"));

    // The Manage menu: one empty category left to delete, nothing to sort.
    QMenu menu;
    // The menu is filled but never opened, so its actions can be examined and triggered directly
    // without an event loop.
    panel().fill_manage_menu(menu);
    auto action = [&menu](const char* name) { return menu.findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_NE(action("assetsDeleteCategoryAction"), nullptr);
    // The current category is still Icons, emptied by the deletion above. Low remains in the
    // default category and does not count here.
    EXPECT_TRUE(action("assetsDeleteCategoryAction")->isEnabled());
    EXPECT_FALSE(action("assetsSortByNameAction")->isEnabled());
    action("assetsDeleteCategoryAction")->trigger();  // empty: no question
    EXPECT_EQ(library().categories().size(), 1);
    // Deleting the category on display must send the panel back to the default one, the only
    // category left.
    EXPECT_EQ(panel().current_category_id(), "default");
}

}  // namespace
}  // namespace velmor::ui
