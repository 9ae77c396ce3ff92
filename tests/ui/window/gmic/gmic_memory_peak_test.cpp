// The memory estimate a G'MIC run is refused by, against what a run really
// holds: each run goes in a forked child, from the snapshots it is handed to
// the layer pixels it hands out, and its peak resident growth has to stay
// under the estimate. The parent never runs a filter itself, so each child
// starts the worker threads and the interpreter of its own.

#include "core/model/pixel_buffer.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_parameters.h"
#include "ui/gmic/gmic_library.h"
#include "ui/window/gmic/gmic_render.h"
#include "ui/window/gmic/gmic_run_input.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

std::int64_t status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtoll(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return -1;
}

struct PeakRun {
    const char* filter;
    int width;
    int height;
    int layers;
    bool combine;
    double scale;
    PixelFormat format;
};

// Noise, so that no filter finds nothing to do.
std::shared_ptr<const PixelBuffer> noise(int width, int height, PixelFormat format, std::uint32_t seed) {
    auto pixels = std::make_shared<PixelBuffer>(width, height, format);
    for (std::uint8_t& byte : pixels->mutable_bytes()) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return pixels;
}

GmicRunInput input_for(const PeakRun& run, const gmic::Filter& filter) {
    GmicRunInput input;
    input.combine = run.combine;
    input.scale = run.scale;
    input.canvas_width = run.width;
    input.canvas_height = run.height;
    input.command = gmic::command_line(filter, gmic::default_values(filter), false);
    input.filter_name = filter.name;
    for (int i = 0; i < run.layers; ++i) {
        GmicLayerSnapshot snapshot;
        snapshot.id = static_cast<std::uint64_t>(i + 1);
        snapshot.name = "Layer " + std::to_string(i + 1);
        snapshot.pixels = noise(run.width, run.height, run.format, static_cast<std::uint32_t>(i * 77 + 5));
        snapshot.bounds = {0, 0, run.width, run.height};
        snapshot.editable = true;
        input.layers.push_back(snapshot);
    }
    input.active_index = 0;
    input.active_layer_id = 1;
    return input;
}

struct Measured {
    bool ok = false;
    std::int64_t grown_kib = 0;
    std::int64_t estimate_mb = 0;
};

// In the child: make the snapshots, run, keep the result until the peak is read.
Measured measure(const PeakRun& run) {
    int channel[2];
    if (pipe(channel) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        Measured report;
        const std::int64_t start = status_kib("VmRSS");
        const gmic::Filter* filter = gmic_library().catalog.find(run.filter);
        if (filter != nullptr) {
            const GmicRunInput input = input_for(run, *filter);
            report.estimate_mb = gmic_memory_estimate_mb(input);
            const GmicRenderResult result = render_gmic_filter(input, nullptr);
            report.ok = result.ok && (!result.layers.empty() || !result.new_layers.empty());
            report.grown_kib = status_kib("VmHWM") - start;
        }
        const ssize_t written = write(channel[1], &report, sizeof report);
        _exit(written == sizeof report ? 0 : 1);
    }
    Measured result;
    close(channel[1]);
    const ssize_t got = read(channel[0], &result, sizeof result);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.ok = false;
    }
    return result;
}

TEST(GmicMemoryPeak, NoRunHoldsMoreThanItsEstimate) {
    // The library is read once here so that the children share it.
    ASSERT_TRUE(gmic_filters_available());
    const PeakRun runs[] = {
        {"fx_smooth_anisotropic", 16, 16, 1, false, 1.0, PixelFormat::rgba8()},
        {"fx_smooth_anisotropic", 2048, 2048, 1, false, 1.0, PixelFormat::rgba8()},
        {"fx_smooth_anisotropic", 1024, 1024, 1, false, 1.0, PixelFormat::rgba8()},
        {"fx_smooth_anisotropic", 1200, 700, 1, false, 1.0, PixelFormat::rgb8()},
        {"fx_smooth_anisotropic", 1024, 1024, 1, false, 0.5, PixelFormat::rgba8()},
        {"fx_smooth_anisotropic", 640, 640, 3, false, 1.0, PixelFormat::rgba8()},
        {"fx_smooth_anisotropic", 640, 640, 3, true, 1.0, PixelFormat::rgba8()},
        {"fx_sepia", 1024, 1024, 1, false, 1.0, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}},
        {"fx_sepia", 800, 600, 4, true, 1.0, PixelFormat::rgba8()},
        {"fx_split_details_gaussian", 1024, 768, 1, false, 1.0, PixelFormat::rgba8()},
        {"fx_split_details_gaussian", 512, 512, 2, true, 1.0, PixelFormat::rgba8()},
    };
    for (const PeakRun& run : runs) {
        const Measured measured = measure(run);
        const std::string label = std::string(run.filter) + " " + std::to_string(run.width) + "x" +
                                  std::to_string(run.height) + " layers " + std::to_string(run.layers) +
                                  (run.combine ? " combined" : "") + " scale " + std::to_string(run.scale);
        ASSERT_TRUE(measured.ok) << label;
        EXPECT_GT(measured.grown_kib, 0) << label;
        EXPECT_LE(measured.grown_kib, measured.estimate_mb * 1024)
            << label << ": peak " << measured.grown_kib / 1024 << " MiB";
    }
}

}  // namespace
}  // namespace velmor::ui
