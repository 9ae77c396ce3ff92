// Peak resident memory of a 4096² document of eight canvas-sized layers (an
// opaque base, then normal, multiply, screen and overlay layers at varied
// opacity whose alpha varies across the canvas) on the agent's road: a
// hidden workspace, set up as velmor-mcp sets its own, holds the document
// and answers a preview. Beside it
// libvips composites the same eight layers into memory. Each side runs in a
// forked child that makes its layers itself; the figures are whole-process
// peaks (VmHWM) and their ratio.
//
// No Qt application is made in this process before the children fork.

#include <benchmark/benchmark.h>

// Before Qt: glib's headers use Qt's keyword `signals` as a name.
#include <vips/vips.h>

#include "forked_peak.h"
#include "vips_layer_composite.h"
#include "mcp_bench_workspace.h"
#include "core/color/blend_maths.h"
#include "core/model/document.h"
#include "core/model/layer.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSide = 4096;

double velmor_peak = 0;
double vips_peak = 0;

void BM_PeakMemoryVelmorPreviewOfLayered4096(benchmark::State& state) {
    for (auto _ : state) {
        const velmor::bench::ForkedPeak child = velmor::bench::forked_peak([](double&) {
            velmor::bench::Workspace workspace("agent_memory_bench", velmor::bench::Workspace::Window::hidden);
            workspace.window().add_document_session(velmor::bench::layered_document(kSide), "layered.png", QString(),
                                                    "Open", velmor::ui::MainWindow::SessionActivation::activate, {});
            workspace.settle();
            const QByteArray reply = workspace.round_trip(velmor::bench::tool_line("get_preview"));
            workspace.settle();
            return reply.contains("\"isError\":false");
        });
        if (!child.ok) {
            state.SkipWithError("the workspace did not answer the preview");
            break;
        }
        velmor_peak = child.peak_mib;
        state.counters["peak_MiB"] = child.peak_mib;
        state.counters["start_MiB"] = child.start_mib;
    }
}
BENCHMARK(BM_PeakMemoryVelmorPreviewOfLayered4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same layers with each layer's opacity in its alpha, as libvips has no
// layer opacity; composited over each other in the same modes.
void BM_PeakMemoryVipsCompositeOfLayered4096(benchmark::State& state) {
    for (auto _ : state) {
        const velmor::bench::ForkedPeak child = velmor::bench::forked_peak([](double&) {
            if (VIPS_INIT("agent_memory_bench") != 0) {
                return false;
            }
            vips_cache_set_max(0);
            velmor::Document document = velmor::bench::layered_document(kSide);
            const int modes[] = {VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_MULTIPLY, VIPS_BLEND_MODE_SCREEN,
                                 VIPS_BLEND_MODE_OVERLAY};
            std::vector<int> blend;
            for (std::size_t i = 1; i < document.layers().size(); ++i) {
                blend.push_back(modes[i % 4]);
            }
            velmor::bench::bake_layer_opacity(document);
            return velmor::bench::vips_composite_layers(document, blend);
        });
        if (!child.ok) {
            state.SkipWithError("libvips did not composite the layers");
            break;
        }
        vips_peak = child.peak_mib;
        state.counters["peak_MiB"] = child.peak_mib;
        state.counters["start_MiB"] = child.start_mib;
        state.counters["velmor_per_vips"] = vips_peak > 0 ? velmor_peak / vips_peak : 0;
    }
}
BENCHMARK(BM_PeakMemoryVipsCompositeOfLayered4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
