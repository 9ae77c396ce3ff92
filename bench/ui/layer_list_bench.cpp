// The Layers panel's refresh on a shown window: 50, 500 and 2000 layers, a
// fifth of them inside folders, with nothing changed, with one layer renamed
// and with every row built again; every row built again when each layer lists
// two effects in sub-rows; and the row of a fresh duplicate inserted in place
// beside the rebuild that would otherwise follow. Run with VELMOR_UI_PROFILE=1
// to see the stage times on standard error. A drag move's drop target over
// the shown rows, and a drop that moves the top layer to the bottom of the
// list and back, at 2000 rows. A document of 500, 5000 and 20000 layers
// opened into the shown window (and closed again, untimed), every row of
// such a list built again, and a scroll through it a page at a time.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_links.h"
#include "core/model/layer_style.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

QApplication& application() { return velmor::bench::offscreen_application("layer_list_bench"); }

// Bench windows: settings in a temporary folder, shown.
class BenchWindow {
public:
    explicit BenchWindow(velmor::Document document) {
        application();
        velmor::ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_SETTINGS_DIR", settings_.path().toUtf8());
        window_ = std::make_unique<velmor::ui::MainWindow>();
        window_->show();
        window_->add_document_session(std::move(document), "Bench", QString(), QString(),
                                      velmor::ui::MainWindow::SessionActivation::activate, {});
    }
    ~BenchWindow() {
        window_.reset();
        qunsetenv("VELMOR_SETTINGS_DIR");
        velmor::ui::set_app_settings_root(QString());
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
    velmor::ui::MainWindow& operator*() { return *window_; }

private:
    QTemporaryDir settings_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
};

velmor::Document document_with_layers(int count) {
    velmor::Document document(64, 64, velmor::PixelFormat::rgba8());
    std::uint64_t id = 1;
    int made = 0;
    while (made < count) {
        if (made % 5 == 0 && made + 5 <= count) {
            velmor::Layer folder(id++, "Folder " + std::to_string(made), velmor::LayerKind::group);
            for (int child = 0; child < 4; ++child) {
                folder.children().emplace_back(id++, "Inside " + std::to_string(made + child),
                                               velmor::PixelBuffer(8, 8, velmor::PixelFormat::rgba8()));
            }
            document.layers().push_back(std::move(folder));
            made += 5;
        } else {
            document.layers().emplace_back(id++, "Layer " + std::to_string(made),
                                           velmor::PixelBuffer(8, 8, velmor::PixelFormat::rgba8()));
            ++made;
        }
    }
    return document;
}

void refresh_layer_list(benchmark::State& state) {
    BenchWindow shown(document_with_layers(static_cast<int>(state.range(0))));
    velmor::ui::MainWindow& window = *shown;
    const int change = static_cast<int>(state.range(1));
    int renames = 0;
    for (auto _ : state) {
        if (change == 1) {
            window.document().layers().back().set_name("Renamed " + std::to_string(++renames));
        } else if (change == 2) {
            window.invalidate_layer_rows();
        }
        window.refresh_layer_list();
        // The old rows go on the next turn, as in a person's window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Second argument: 0 nothing changed, 1 the top layer renamed, 2 every row built again.
BENCHMARK(refresh_layer_list)
    ->ArgsProduct({{50, 500, 2000}, {0, 1, 2}})
    ->ArgNames({"layers", "change"})
    ->Unit(benchmark::kMillisecond);

// 500, 5000 and 20000 layers, two runs each.
void long_list_sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(500)->Arg(5000)->Arg(20000)->ArgName("layers")->Unit(benchmark::kMillisecond)->Iterations(2);
}

// A document of that many layers enters the shown window as an open does;
// it is closed again untimed.
void open_document_with_layers(benchmark::State& state) {
    BenchWindow shown(velmor::Document(8, 8, velmor::PixelFormat::rgba8()));
    velmor::ui::MainWindow& window = *shown;
    const velmor::Document document = document_with_layers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        velmor::Document copy = document;
        state.ResumeTiming();
        window.add_document_session(std::move(copy), "Opened", QString(), QString(),
                                    velmor::ui::MainWindow::SessionActivation::activate, {});
        QApplication::processEvents();
        state.PauseTiming();
        if (window.layer_list()->count() != static_cast<int>(state.range(0))) {
            state.SkipWithError("the list does not hold a row per layer");
        }
        window.close_document_session(window.session(), velmor::ui::MainWindow::CloseConfirmation::confirmed);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(open_document_with_layers)->Apply(long_list_sizes);

// Every row of a long list built again.
void rebuild_long_layer_list(benchmark::State& state) {
    BenchWindow shown(document_with_layers(static_cast<int>(state.range(0))));
    velmor::ui::MainWindow& window = *shown;
    for (auto _ : state) {
        window.invalidate_layer_rows();
        window.refresh_layer_list();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(rebuild_long_layer_list)->Apply(long_list_sizes);

// From the top of the list to its bottom a page at a time, each page painted.
void scroll_long_layer_list(benchmark::State& state) {
    BenchWindow shown(document_with_layers(static_cast<int>(state.range(0))));
    velmor::ui::LayerListWidget& list = *(*shown).layer_list();
    QApplication::processEvents();
    QScrollBar& bar = *list.verticalScrollBar();
    std::int64_t pages = 0;
    for (auto _ : state) {
        bar.setValue(bar.minimum());
        while (bar.value() < bar.maximum()) {
            bar.setValue(bar.value() + bar.pageStep());
            // Each page goes through the event loop, as a person's scrolling does.
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ++pages;
        }
    }
    state.SetItemsProcessed(pages);
}
BENCHMARK(scroll_long_layer_list)->Arg(5000)->Arg(20000)->ArgName("layers")->Unit(benchmark::kMillisecond)->Iterations(1);

// Every layer with a drop shadow and a stroke, its effects listed open.
void refresh_layer_list_with_effect_rows(benchmark::State& state) {
    velmor::Document document = document_with_layers(static_cast<int>(state.range(0)));
    std::vector<std::uint64_t> ids;
    const std::function<void(std::vector<velmor::Layer>&)> style = [&](std::vector<velmor::Layer>& layers) {
        for (velmor::Layer& layer : layers) {
            if (layer.kind() != velmor::LayerKind::group) {
                velmor::LayerDropShadow shadow;
                shadow.enabled = true;
                layer.layer_style().drop_shadows.push_back(shadow);
                velmor::LayerStroke stroke;
                stroke.enabled = true;
                layer.layer_style().strokes.push_back(stroke);
                ids.push_back(layer.id());
            }
            style(layer.children());
        }
    };
    style(document.layers());
    BenchWindow window(std::move(document));
    (*window).session().expanded_fx_layers.insert(ids.begin(), ids.end());
    for (auto _ : state) {
        (*window).invalidate_layer_rows();
        (*window).refresh_layer_list();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(refresh_layer_list_with_effect_rows)->Arg(500)->Arg(2000)->ArgName("layers")->Unit(benchmark::kMillisecond);

// A copy of the top layer enters the document; its row is inserted in place
// (0) or the list is built again (1). The copy leaves again untimed.
void duplicate_layer_rows(benchmark::State& state) {
    // A plain layer on top, the one copied; its id, above every other, sets
    // where fresh ids start.
    velmor::Document document = document_with_layers(static_cast<int>(state.range(0)) - 1);
    document.add_layer(velmor::Layer(1000000, "Top",
                                     velmor::PixelBuffer(8, 8, velmor::PixelFormat::rgba8())));
    BenchWindow window(std::move(document));
    velmor::ui::MainWindow& shown = *window;
    const bool rebuild = state.range(1) == 1;
    bool inserted = true;
    for (auto _ : state) {
        std::vector<velmor::Layer>& layers = shown.document().layers();
        velmor::Layer copy = velmor::clone_layer_with_fresh_ids(shown.document(), layers.back());
        const std::uint64_t id = copy.id();
        layers.push_back(std::move(copy));
        shown.document().set_active_layer(id);
        if (rebuild) {
            shown.invalidate_layer_rows();
            shown.refresh_layer_list();
        } else {
            inserted = shown.insert_duplicated_layer_rows({id}) && inserted;
        }
        state.PauseTiming();
        shown.document().layers().pop_back();
        shown.document().set_active_layer(shown.document().layers().back().id());
        shown.refresh_layer_list();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (!inserted) {
        state.SkipWithError("the copy's row was not inserted in place");
    }
}
// Second argument: 0 inserted in place, 1 the full rebuild.
BENCHMARK(duplicate_layer_rows)
    ->ArgsProduct({{500, 2000}, {0, 1}})
    ->ArgNames({"layers", "rebuild"})
    ->Unit(benchmark::kMillisecond);

// The drop target at every eighth pixel row of the viewport, as drag moves ask for it.
void drop_target_during_drag(benchmark::State& state) {
    BenchWindow shown(document_with_layers(static_cast<int>(state.range(0))));
    velmor::ui::LayerListWidget& list = *(*shown).layer_list();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    const int height = list.viewport()->height();
    std::int64_t points = 0;
    for (auto _ : state) {
        for (int y = 0; y < height; y += 8) {
            benchmark::DoNotOptimize(list.drop_target_at(QPoint(40, y)));
            ++points;
        }
    }
    state.SetItemsProcessed(points);
}
BENCHMARK(drop_target_during_drag)->Arg(2000)->ArgName("layers")->Unit(benchmark::kMicrosecond);

// A posted drop of the top row below the bottom row, then back above the new top, with the rebuilds that follow.
void reorder_drop(benchmark::State& state) {
    BenchWindow shown(document_with_layers(static_cast<int>(state.range(0))));
    velmor::ui::MainWindow& window = *shown;
    velmor::ui::LayerListWidget& list = *window.layer_list();
    const auto drop = [&](std::uint64_t id, QListWidgetItem* target, bool below) {
        list.scrollToItem(target);
        QApplication::processEvents();
        const QRect rect = list.visualItemRect(target);
        const QPoint point(rect.center().x(), below ? rect.bottom() - 1 : rect.top() + 1);
        QMimeData data;
        data.setData(QString::fromLatin1(velmor::ui::kLayerIdsMimeType), velmor::ui::layer_ids_to_mime_data({id}));
        QDropEvent event(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (auto _ : state) {
        const std::uint64_t top = velmor::ui::layer_id_of(list.item(0));
        drop(top, list.item(list.count() - 1), true);
        drop(top, list.item(0), false);
    }
    if (velmor::ui::layer_id_of(list.item(0)) != window.document().layers().back().id()) {
        state.SkipWithError("the rows do not follow the document");
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(reorder_drop)->Arg(2000)->ArgName("layers")->Unit(benchmark::kMillisecond);

}  // namespace
