#pragma once

// A whole-document change through the real window, timed with the GUI
// thread's longest stall beside it: ten layers sharing one pixel buffer, the
// change run once per iteration with the busy overlay's delay given by the
// benchmark's argument (in ms), and the source document put back untimed.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "gui_stall_meter.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::bench {

inline Document layers_sharing(const PixelBuffer& pixels, int count) {
    Document document(pixels.width(), pixels.height(), PixelFormat::rgba8());
    for (int i = 1; i <= count; ++i) {
        Layer layer(static_cast<std::uint64_t>(i), "Layer " + std::to_string(i), pixels);
        layer.set_bounds({0, 0, pixels.width(), pixels.height()});
        document.add_layer(std::move(layer));
    }
    return document;
}

// `change` edits the session's document through the window and says whether
// it did; `changed` checks the result. The counter "longest_stall_ms" is the
// longest the GUI thread ran no timer over every change and its repaint.
inline void run_window_road(benchmark::State& state, const char* program, const Document& source,
                            const std::function<bool(ui::MainWindow&, ui::DocumentSession&)>& change,
                            const std::function<bool(const Document&)>& changed) {
    setenv("VELMOR_PROCESSING_OVERLAY_DELAY_MS", std::to_string(state.range(0)).c_str(), 1);
    BenchWindow bench(program);
    ui::MainWindow& window = *bench.window;
    window.add_document_session(source, QStringLiteral("Road"), QString(), QString(),
                                ui::MainWindow::SessionActivation::activate, {});
    ui::DocumentSession& session = window.session();
    const auto show = [&session] {
        if (session.canvas != nullptr) {
            session.canvas->set_document(&session.document);
        }
        QCoreApplication::processEvents();
    };
    double longest_ms = 0.0;
    for (auto _ : state) {
        {
            const GuiStallMeter stall;
            if (!change(window, session)) {
                state.SkipWithError("the change was refused");
                break;
            }
            show();
            longest_ms = std::max(longest_ms, stall.longest_ms());
        }
        state.PauseTiming();
        if (!changed(session.document)) {
            state.SkipWithError("the document was not changed");
            break;
        }
        session.document = source;
        show();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longest_ms;
    unsetenv("VELMOR_PROCESSING_OVERLAY_DELAY_MS");
}

}  // namespace velmor::bench
