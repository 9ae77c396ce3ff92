// Camera raw development of a 24-megapixel (6000 × 4000) 16-bit DNG from the
// tests' builder: the Develop Raw dialog's first quick preview (a new session
// and a draft develop), its refined preview (a full develop on an open
// session), the baseline develop behind the automatic values, and the full
// develop beside LibRaw's own dcraw_emu developing the same file in the same
// run; then the Camera Raw Filter on a 6000 × 4000 layer on one thread and on
// all of them.

#include "core/process/worker_threads.h"
#include "formats/raw/camera_raw.h"
#include "formats/raw/dng_fixture.h"
#include "ui/adjustments/adjustment_pixels.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace raw = velmor::raw;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const std::shared_ptr<const std::vector<std::uint8_t>>& dng() {
    static const auto bytes = [] {
        raw::test::DngFixture fixture;
        fixture.width = kWidth;
        fixture.height = kHeight;
        fixture.sample = [](int x, int y, int) {
            return static_cast<std::uint16_t>(200 + ((x * 7 + y * 3) % 3000) + ((x ^ y) & 63));
        };
        return std::make_shared<const std::vector<std::uint8_t>>(raw::test::build_dng(fixture));
    }();
    return bytes;
}

raw::DevelopOptions draft() {
    raw::DevelopOptions options;
    options.quality = raw::DevelopQuality::draft;
    return options;
}

void BM_FirstQuickPreview(benchmark::State& state) {
    for (auto _ : state) {
        raw::DevelopSession session(dng());
        benchmark::DoNotOptimize(session.develop(raw::DevelopParams{}, draft()));
    }
}
BENCHMARK(BM_FirstQuickPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefinedPreview(benchmark::State& state) {
    raw::DevelopSession session(dng());
    raw::DevelopParams params;
    for (auto _ : state) {
        params.exposure = params.exposure == 0.0 ? 0.5 : 0.0;  // a new setting every time
        benchmark::DoNotOptimize(session.develop(params, {}));
    }
}
BENCHMARK(BM_RefinedPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BaselineDevelop(benchmark::State& state) {
    raw::DevelopSession session(dng());
    raw::DevelopParams params;
    for (auto _ : state) {
        params.saturation = params.saturation == 0.0 ? 10.0 : 0.0;  // a new key, so no cached draft
        benchmark::DoNotOptimize(session.develop(params, draft()));
    }
}
BENCHMARK(BM_BaselineDevelop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullDevelopVelmor(benchmark::State& state) {
    for (auto _ : state) {
        raw::DevelopSession session(dng());
        benchmark::DoNotOptimize(session.develop(raw::DevelopParams{}, {}));
    }
}
BENCHMARK(BM_FullDevelopVelmor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// dcraw_emu with AHD to a 16-bit TIFF in memory-backed /dev/shm when there is one.
void BM_FullDevelopDcrawEmu(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::filesystem::path file = folder / ("velmor-raw-bench-" + std::to_string(getpid()) + ".dng");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(dng()->data()), static_cast<std::streamsize>(dng()->size()));
    }
    const std::string command = "/usr/bin/dcraw_emu -q 3 -w -Z - '" + file.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("dcraw_emu failed");
            break;
        }
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_FullDevelopDcrawEmu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CameraRawFilter(benchmark::State& state) {
    const bool one_thread = state.range(0) == 1;
    if (one_thread) {
        setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    } else {
        unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    }
    velmor::PixelBuffer source(kWidth, kHeight, velmor::PixelFormat::rgba8());
    std::uint8_t* bytes = source.data().data();
    for (std::size_t i = 0; i < source.byte_size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    velmor::PhotoDevelopParams params;
    params.exposure = 0.5;
    params.contrast = 20;
    params.vibrance = 30;
    for (auto _ : state) {
        velmor::PixelBuffer working = source;
        velmor::ui::apply_camera_raw_filter_to_pixels(working, {0, 0, kWidth, kHeight}, {}, params);
        benchmark::DoNotOptimize(working.data().data());
    }
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    state.counters["threads"] = one_thread ? 1 : velmor::hardware_worker_threads();
}
BENCHMARK(BM_CameraRawFilter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
