// The panel column: building it with nine panels in the window's default
// arrangement and showing it, building it and applying a stored layout, one
// collapse and expand with its settle, and one header drag and drop.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_application.h"
#include "ui/panels/panel_column.h"

namespace {

// Qt needs the application object before the first widget, so each benchmark calls this before
// build_column.
QApplication& application() { return velmor::bench::offscreen_application("panel_column_bench"); }

// The id also serves as title and object name stem. Each call makes a new content widget without a
// parent, so build_column calls it afresh for every column and no two columns share one.
velmor::ui::PanelDefinition panel(const char* id, int minimum, int maximum, int preferred) {
    velmor::ui::PanelDefinition made;
    made.id = QString::fromLatin1(id);
    made.object_name_stem = made.id;
    made.title = made.id;
    made.content = new QWidget;
    made.content->setMinimumHeight(40);
    made.minimum_height = minimum;
    made.maximum_height = maximum;
    made.default_preferred_height = preferred;
    return made;
}

// The nine panels as the window arranges them, in a shown window of their own.
std::unique_ptr<QWidget> build_column(velmor::ui::PanelColumn** column_out) {
    using velmor::ui::kPanelNoMaximumHeight;
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The host owns the column through the parent link. The pointer given back through column_out
    // is borrowed and dies with the returned host.
    auto* column = new velmor::ui::PanelColumn(host.get());
    layout->addWidget(column);
    column->add_tab_group("panelTabGroup",
                          {panel("layersDock", 300, kPanelNoMaximumHeight, 0),
                           panel("channelsDock", 190, kPanelNoMaximumHeight, 0),
                           panel("pathsDock", 190, kPanelNoMaximumHeight, 0)},
                          true);
    const std::vector<velmor::ui::PanelDefinition> singles = {
        panel("historyDock", 90, kPanelNoMaximumHeight, 190), panel("propertiesDock", 0, kPanelNoMaximumHeight, 230),
        panel("infoDock", 0, kPanelNoMaximumHeight, 0),       panel("colorDock", 0, 280, 170),
        panel("paletteDock", 0, kPanelNoMaximumHeight, 320),  panel("assetsDock", 0, kPanelNoMaximumHeight, 260)};
    for (const velmor::ui::PanelDefinition& each : singles) {
        // The flag is true for colorDock alone.
        column->add_panel(each, each.id == QLatin1String("colorDock"));
    }
    // Merging comes before bring_to_front, so Color ends up as the front tab of the group it now
    // shares with the palette. It also comes before the ordering, which therefore names five
    // sections: the palette has none of its own, and the assets panel is left out and hidden next.
    column->merge_panel("paletteDock", "colorDock", -1);
    column->bring_to_front("colorDock");
    column->set_section_order({"colorDock", "layersDock", "propertiesDock", "infoDock", "historyDock"});
    column->set_panel_visible("assetsDock", false);
    host->resize(300, 1000);
    host->show();
    // Handles the events that showing the host has queued, so callers get a column that is already
    // laid out and the build benchmarks include that work.
    QCoreApplication::processEvents();
    *column_out = column;
    return host;
}

void BM_BuildColumnWithNinePanels(benchmark::State& state) {
    (void)application();
    for (auto _ : state) {
        velmor::ui::PanelColumn* column = nullptr;
        std::unique_ptr<QWidget> host = build_column(&column);
        benchmark::DoNotOptimize(column);
        // Tearing down the old column is not timed, and the event pass clears what it leaves
        // queued so that the next timed build does not pay for it.
        state.PauseTiming();
        host.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildColumnWithNinePanels)->Unit(benchmark::kMillisecond);

void BM_CollapseAndExpandWithSettle(benchmark::State& state) {
    (void)application();
    velmor::ui::PanelColumn* column = nullptr;
    std::unique_ptr<QWidget> host = build_column(&column);
    for (auto _ : state) {
        column->set_panel_expanded("layersDock", false);
        column->set_panel_expanded("layersDock", true);
        // Delivers the pending layout requests of all widgets now; left in the queue, the settle
        // would fall outside the measurement. Both toggles share this one settle, and the pass
        // ends expanded, ready for the next collapse.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // A collapse and an expand count as two items.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CollapseAndExpandWithSettle)->Unit(benchmark::kMicrosecond);

// A layout as the window stores it: regrouped, reordered and with heights.
struct StoredLayout {
    // Panel ids, one list per tab group.
    QList<QStringList> groups;
    QStringList order;
    // Opaque bytes from save_heights, to be given back to restore_heights.
    QByteArray heights;
};

// Takes the layout from a real column after changing it, so that applying it to a default column
// has real work to do. The struct holds Qt values, not widgets, and so outlives the column
// destroyed on return.
StoredLayout stored_layout() {
    velmor::ui::PanelColumn* column = nullptr;
    std::unique_ptr<QWidget> host = build_column(&column);
    column->separate_panel("pathsDock", 0);
    column->merge_section("historyDock", "propertiesDock", -1);
    column->set_panel_expanded("infoDock", true);
    return {column->tab_groups(), column->section_order(), column->save_heights()};
}

void BM_BuildColumnWithStoredLayout(benchmark::State& state) {
    (void)application();
    const StoredLayout stored = stored_layout();
    for (auto _ : state) {
        velmor::ui::PanelColumn* column = nullptr;
        std::unique_ptr<QWidget> host = build_column(&column);
        // The stored order was read from the regrouped column, so the groups go first to give it
        // the same sections to arrange. The heights follow once the sections are in place.
        column->set_tab_groups(stored.groups);
        column->set_section_order(stored.order);
        benchmark::DoNotOptimize(column->restore_heights(stored.heights));
        state.PauseTiming();
        host.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildColumnWithStoredLayout)->Unit(benchmark::kMillisecond);

// Press on the Info title row, pass the start-drag distance, move over the
// slot above the colour group and release; the next pass moves it back.
void BM_HeaderDragAndDrop(benchmark::State& state) {
    (void)application();
    velmor::ui::PanelColumn* column = nullptr;
    std::unique_ptr<QWidget> host = build_column(&column);
    // The drag is handled on the row that holds the label, and all positions below are in its
    // coordinates. The pointer is kept for every pass, so it relies on reordering to move the row
    // rather than rebuild it.
    QWidget* row = column->title_label("infoDock")->parentWidget();
    for (auto _ : state) {
        const QPoint press(20, 5);
        QTest::mousePress(row, Qt::LeftButton, {}, press);
        // Moves by exactly the start-drag distance: with a distance of 10, from (20, 5) to (30,
        // 5).
        QTest::mouseMove(row, press + QPoint(QApplication::startDragDistance(), 0));
        // One pixel below the column's top edge, in the row's coordinates. For a row 600 pixels
        // down, y becomes 1 - 600 = -599.
        const QPoint top = row->mapFrom(column, QPoint(20, 1));
        QTest::mouseMove(row, top);
        QTest::mouseRelease(row, Qt::LeftButton, {}, top);
        state.PauseTiming();
        // Puts Info back in fourth place, so each pass drags over the same distance.
        column->set_section_order({"colorDock", "layersDock", "propertiesDock", "infoDock", "historyDock"});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HeaderDragAndDrop)->Unit(benchmark::kMicrosecond);

}  // namespace
