// The Layers panel's rows changed in place on the real main window: Duplicate
// Layer from the menu inserts a plain copy's row without rebuilding the list
// and falls back to the rebuild for clipped layers, folders and an active
// filter; one row is built again in its place, keeping its selection; a
// batch closed with changed layers replaces their rows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/stderr_capture.h"
#include "support/window_harness.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Which path ran is read from the profile lines; profiling is read once.
const bool profiling_on = [] {
    ::setenv("VELMOR_UI_PROFILE", "", 1);
    // The initialiser runs at start-up, before the tests, so the variable is set by the time the
    // setting is first read. An empty value is enough to turn profiling on, which the Panel
    // constructor checks.
    return true;
}();

Layer pixel(std::uint64_t id, const std::string& name) {
    Layer layer(id, name, PixelBuffer(4, 4, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 4, 4});
    return layer;
}

// Bottom first: Base (1), Folder (10) = {Inside low 11, Inside 12}, Under (2),
// Clipped (3) clipped onto Under, Top (4).
Document rows_document() {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(pixel(1, "Base"));
    // The children go in before the folder is moved into the document, since the local variable
    // can't be used for that afterwards.
    Layer folder(10, "Folder", LayerKind::group);
    folder.children().push_back(pixel(11, "Inside low"));
    folder.children().push_back(pixel(12, "Inside"));
    document.add_layer(std::move(folder));
    document.add_layer(pixel(2, "Under"));
    Layer clipped = pixel(3, "Clipped");
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    document.add_layer(pixel(4, "Top"));
    document.set_active_layer(12);
    return document;
}

struct Panel {
    // Without profiling the log would stay empty, and every check that a stage did not run would
    // pass for nothing.
    Panel() { EXPECT_TRUE(profiling_on && ui_profile_enabled()); }
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *harness.window().layer_list(); }
    // Reads the ids from the top row down, the reverse of the document's bottom-first order.
    std::vector<std::uint64_t> listed() {
        std::vector<std::uint64_t> ids;
        for (int row = 0; row < list().count(); ++row) {
            ids.push_back(layer_id_of(list().item(row)));
        }
        return ids;
    }
    // Duplicate Layer on the layer alone; the profile lines of what ran.
    QString duplicate(std::uint64_t id) {
        window().select_layers_in_layer_list({id}, id, false);
        // Capturing starts after the selection, so refreshes caused by selecting aren't in the
        // log. Events are processed while it still runs, so work queued by the command is
        // included.
        test::StderrCapture capture;
        harness.trigger(QStringLiteral("layer.duplicate"));
        QApplication::processEvents();
        return capture.text();
    }
};

// The space after the name is part of the match, so a stage whose name merely begins with the same
// words doesn't count.
bool ran(const QString& log, const char* stage) {
    return log.contains(QStringLiteral("stage=%1 ").arg(QLatin1String(stage)));
}

TEST(LayerRowsInPlacePanel, DuplicatingAPlainLayerInAFolderInsertsOneRowAboveIt) {
    Panel panel;
    panel.harness.add_document(rows_document());
    // A QPointer turns null when its widget is deleted. A rebuilt row therefore can't pass for the
    // kept one, even if a new widget landed at the same address.
    QPointer<QWidget> kept = panel.list().itemWidget(layer_row_item(&panel.list(), 1));
    const QString log = panel.duplicate(12);
    EXPECT_TRUE(ran(log, "insert_duplicated_layer_rows")) << log.toStdString();
    EXPECT_FALSE(ran(log, "refresh_layer_list")) << log.toStdString();
    // Duplicating makes the copy the active layer, which is how the test learns its id.
    const std::uint64_t copy = *panel.window().document().active_layer_id();
    // The copy sits directly above layer 12 and at depth 1, so it went into the folder and not to
    // the top level.
    EXPECT_EQ(panel.listed(), (std::vector<std::uint64_t>{4, 3, 2, 10, copy, 12, 11, 1}));
    EXPECT_EQ(kept.data(), panel.list().itemWidget(layer_row_item(&panel.list(), 1)));
    QListWidgetItem* item = layer_row_item(&panel.list(), copy);
    EXPECT_EQ(item->data(role(LayerListItemRole::Depth)).toInt(), 1);
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(panel.window().selected_layer_ids(), std::vector<std::uint64_t>{copy});
    EXPECT_TRUE(item->font().bold());
    EXPECT_FALSE(layer_row_item(&panel.list(), 12)->font().bold());
    // The folder's own row has to follow too: its tooltip goes from two layers to three although
    // the row wasn't inserted anew.
    EXPECT_TRUE(layer_row_item(&panel.list(), 10)->toolTip().contains(QStringLiteral("Folder with 3 layers")));

    // The next refresh keeps every row: the records followed the insertion.
    kept = panel.list().itemWidget(item);
    panel.window().refresh_layer_list();
    EXPECT_EQ(kept.data(), panel.list().itemWidget(layer_row_item(&panel.list(), copy)));
}

TEST(LayerRowsInPlacePanel, ClippedLayersFoldersAndAFilterFallBackToTheRebuild) {
    struct Case {
        std::uint64_t id;
        const char* why;
        bool filter;
    };
    // Layer 2 is plain itself, but layer 3 above it is clipped onto it. Layer 4 would qualify for
    // the insertion, so its case depends on the filter alone.
    for (const Case& c : {Case{3, "clipped", false}, Case{10, "a folder", false}, Case{2, "under a clipped layer", false},
                          Case{4, "a name filter is set", true}}) {
        Panel panel;
        panel.harness.add_document(rows_document());
        if (c.filter) {
            // "Top" contains an "o", so layer 4 stays listed and can still be selected for
            // duplicating.
            panel.window().findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit"))->setText(QStringLiteral("o"));
        }
        // Counts top-level layers only, which is enough because all four cases duplicate a
        // top-level layer.
        const std::size_t layers = panel.window().document().layers().size();
        const QString log = panel.duplicate(c.id);
        EXPECT_EQ(panel.window().document().layers().size(), layers + 1) << c.why;
        EXPECT_FALSE(ran(log, "insert_duplicated_layer_rows")) << c.why;
        EXPECT_TRUE(ran(log, "refresh_layer_list")) << c.why;
        EXPECT_NE(layer_row_item(&panel.list(), *panel.window().document().active_layer_id()), nullptr) << c.why;
    }
}

TEST(LayerRowsInPlacePanel, AReplacedRowKeepsItsSelectionAndDeclinesWhenTheListNoLongerFits) {
    Panel panel;
    panel.harness.add_document(rows_document());
    MainWindow& window = panel.window();
    window.select_layers_in_layer_list({2, 4}, 4, false);
    // Changes the model alone. The row keeps its old text until it is replaced below.
    window.document().find_layer(2)->set_name("Renamed");
    QWidget* before = panel.list().itemWidget(layer_row_item(&panel.list(), 2));
    ASSERT_TRUE(window.replace_layer_row_in_place(2));
    QListWidgetItem* item = layer_row_item(&panel.list(), 2);
    EXPECT_NE(panel.list().itemWidget(item), before);
    EXPECT_EQ(item->text(), QStringLiteral("Renamed"));
    // The ids come in list order from the top, so 4 precedes 2. Layer 4 also stays the current
    // item although the row of layer 2 was rebuilt.
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{4, 2}));
    EXPECT_EQ(panel.list().currentItem(), layer_row_item(&panel.list(), 4));
    // A sibling above that is a folder is not compared.
    EXPECT_TRUE(window.replace_layer_row_in_place(1));
    // A folder's own row can't be replaced this way.
    EXPECT_FALSE(window.replace_layer_row_in_place(10));

    window.begin_deferred_panel_refreshes();
    // While a batch is open the replacement declines, even for a row that was replaced a moment
    // ago.
    EXPECT_FALSE(window.replace_layer_row_in_place(2));
    window.end_deferred_panel_refreshes(false, nullptr);

    // Rows in another order than the document's.
    std::vector<Layer>& layers = window.document().layers();
    // Indices 3 and 4 are Clipped and Top. After the swap the layer above Under is Top, but the
    // list still shows Clipped there, so the row of layer 2 no longer fits. A refresh brings both
    // back in line.
    std::swap(layers[3], layers[4]);
    EXPECT_FALSE(window.replace_layer_row_in_place(2));
    window.refresh_layer_list();
    EXPECT_TRUE(window.replace_layer_row_in_place(2));

    // A row whose layer is gone.
    layers.pop_back();
    // The pop removed Clipped, last since the swap. Layer 1 still exists, but the list now holds a
    // row without a layer, and that is enough to decline.
    EXPECT_FALSE(window.replace_layer_row_in_place(1));
    window.refresh_layer_list();

    panel.window().findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit"))->setText(QStringLiteral("e"));
    // "Base" contains an "e", so its row is listed. The replacement declines because a filter is
    // set, not because the row is absent.
    EXPECT_FALSE(window.replace_layer_row_in_place(1));
}

TEST(LayerRowsInPlacePanel, ABatchClosedWithChangedLayersReplacesTheirRowsOrRebuildsForNine) {
    Panel panel;
    panel.harness.add_document(rows_document());
    MainWindow& window = panel.window();
    QPointer<QWidget> top = panel.list().itemWidget(layer_row_item(&panel.list(), 4));
    const std::vector<std::uint64_t> changed{2};
    window.document().find_layer(2)->set_name("Changed");
    {
        // The block ends this capture before the second one below begins, so each log covers one
        // batch.
        test::StderrCapture capture;
        window.begin_deferred_panel_refreshes();
        window.refresh_layer_list();
        window.refresh_layer_controls();
        // The list refresh requested inside the batch is met by replacing the row of layer 2,
        // while the controls are refreshed exactly once.
        window.end_deferred_panel_refreshes(false, &changed);
        const QString log = capture.text();
        EXPECT_TRUE(ran(log, "replace_layer_row_in_place")) << log.toStdString();
        EXPECT_FALSE(ran(log, "refresh_layer_list")) << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("stage=refresh_layer_controls ")), 1) << log.toStdString();
    }
    EXPECT_EQ(layer_row_item(&panel.list(), 2)->text(), QStringLiteral("Changed"));
    // The row of the unchanged layer 4 still has the same widget, which a rebuild of the list
    // would not promise.
    EXPECT_EQ(top.data(), panel.list().itemWidget(layer_row_item(&panel.list(), 4)));

    // Nine entries for seven layers, since 1 and 2 appear twice. The log shows the list refresh
    // and not a single row replaced in place.
    const std::vector<std::uint64_t> nine{1, 2, 3, 4, 10, 11, 12, 1, 2};
    test::StderrCapture capture;
    window.begin_deferred_panel_refreshes();
    window.refresh_layer_list();
    window.end_deferred_panel_refreshes(false, &nine);
    EXPECT_TRUE(ran(capture.text(), "refresh_layer_list"));
    EXPECT_FALSE(ran(capture.text(), "replace_layer_row_in_place"));
}

}  // namespace
}  // namespace velmor::ui
