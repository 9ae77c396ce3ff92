// The font picker with the fonts installed here: a cold classification of
// every family by the style index (total and per family), the popup opened
// from the style cache file by a fresh process, the popup's open to its
// first paint, and one search keystroke to the repainted list.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "bench_application.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/font_family_filters.h"
#include "ui/fonts/font_picker.h"
#include "ui/shell/preferences.h"

namespace {

// Preferences and the style cache in scratch folders for the whole run.
struct Workspace {
    Workspace() {
        setenv("XDG_DATA_HOME", data.path().toUtf8().constData(), 1);
        velmor::ui::set_app_settings_root(settings.path());
        velmor::bench::offscreen_application("font_picker_bench");
        families = velmor::ui::font_families_without_foundries(QFontDatabase::families());
        picker = std::make_unique<velmor::ui::FontPickerCombo>();
        picker->setCurrentFont(QFont("DejaVu Sans"));
        picker->resize(240, 26);
        picker->move(100, 100);
        picker->show();
        (void)QTest::qWaitForWindowExposed(picker.get());
        // A popup closed with the pointer over the picker would not reopen at once.
        QCursor::setPos(-1000, -1000);
    }
    QTemporaryDir data;
    QTemporaryDir settings;
    QStringList families;
    std::unique_ptr<velmor::ui::FontPickerCombo> picker;
};

Workspace& workspace() {
    static Workspace* made = new Workspace();
    return *made;
}

// Counts the list's paints.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

QListView* popup_list(velmor::ui::FontPickerCombo& picker) {
    return picker.popup() == nullptr ? nullptr : picker.popup()->findChild<QListView*>("textFontPickerList");
}

// Opens the popup and runs the event loop until its list has painted.
void open_to_first_paint(velmor::ui::FontPickerCombo& picker, PaintCounter& counter) {
    counter.paints = 0;
    picker.showPopup();
    QListView* list = popup_list(picker);
    list->viewport()->installEventFilter(&counter);
    while (counter.paints == 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void close_popup(velmor::ui::FontPickerCombo& picker) {
    picker.hidePopup();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void time_openings(benchmark::State& state, velmor::ui::FontPickerCombo& picker) {
    PaintCounter counter;
    for (auto _ : state) {
        open_to_first_paint(picker, counter);
        state.PauseTiming();
        close_popup(picker);
        state.ResumeTiming();
    }
}

// Registered first: it writes the cache file that the next one opens from.
void BM_StyleIndexColdClassification(benchmark::State& state) {
    Workspace& space = workspace();
    for (auto _ : state) {
        velmor::ui::FontStyleIndex index;
        index.clear();
        QElapsedTimer clock;
        clock.start();
        for (const QString& family : space.families) {
            benchmark::DoNotOptimize(index.classify(family));
        }
        const double total_us = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
        state.counters["families"] = static_cast<double>(space.families.size());
        state.counters["us_per_family"] = total_us / std::max<qsizetype>(1, space.families.size());
        index.save();
    }
}
BENCHMARK(BM_StyleIndexColdClassification)->Iterations(1)->Unit(benchmark::kMillisecond);

// The process's index reads the cache file on this first opening, with a
// style filter that needs every family's traits.
void BM_PopupOpenFromCacheFile(benchmark::State& state) {
    Workspace& space = workspace();
    velmor::ui::app_settings().setValue("ui/textFontPickerStyleFilter", "serif");
    time_openings(state, *space.picker);
    velmor::ui::app_settings().remove("ui/textFontPickerStyleFilter");
}
BENCHMARK(BM_PopupOpenFromCacheFile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PopupOpenToFirstPaint(benchmark::State& state) {
    Workspace& space = workspace();
    time_openings(state, *space.picker);
    state.counters["families"] = static_cast<double>(space.families.size());
}
BENCHMARK(BM_PopupOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// Typing a letter rebuilds the list; deleting it rebuilds the whole list again.
void BM_SearchKeystrokeToRepaintedList(benchmark::State& state) {
    Workspace& space = workspace();
    PaintCounter counter;
    open_to_first_paint(*space.picker, counter);
    auto* search = space.picker->popup()->findChild<QLineEdit*>("textFontPickerSearchEdit");
    bool typed = false;
    for (auto _ : state) {
        counter.paints = 0;
        QTest::keyClick(search, typed ? Qt::Key_Backspace : Qt::Key_S);
        typed = !typed;
        while (counter.paints == 0) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    close_popup(*space.picker);
}
BENCHMARK(BM_SearchKeystrokeToRepaintedList)->Unit(benchmark::kMillisecond);

}  // namespace
