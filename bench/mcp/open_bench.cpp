// Opening files: load_document_from_path (the whole open road, from the
// file's bytes to the finished document) for 4096 x 4096 PNG (16 and 8 bits), JPEG
// and TIFF (16 and 8 bits) files and a 100-frame GIF, beside libvips and ImageMagick (MagickWand)
// decoding the same files to pixels in the same run. The files are written
// once by ImageMagick into a scratch folder. Also the window's wait for a
// worker read: the longest event-loop stall while a 2-second read runs, and
// an agent's `app.open` round trip (request in, reply out, through a
// connector session on velmor-mcp's hidden workspace) for a small PNG, a 4096 x 4096 PSD
// and the 4096 x 4096 JPEG and 8-bit PNG; and an agent's `exportAs` of a
// JPEG (quality 90) and `encodeForWeb("jpeg")` of the opened 8-bit PNG,
// beside libvips saving the same pixels, held in memory, with jpegsave.

#include <vips/vips.h>
#include <wand/MagickWand.h>

#include <benchmark/benchmark.h>

#include <QJsonObject>
#include <QElapsedTimer>
#include <QImageReader>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench_application.h"
#include "gui_stall_meter.h"
#include "mcp_bench_workspace.h"
#include "ui/open/document_loading.h"
#include "ui/shell/image_file_reader.h"
#include "ui/window/open/interactive_loading.h"

namespace {

using namespace velmor;

struct Files {
    std::filesystem::path folder;
    std::string png, png8, jpeg, tiff, tiff8, gif;
    std::string small_png, psd;
};

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("could not run: " + command);
    }
}

const Files& files() {
    static const Files made = [] {
        bench::offscreen_application("open_bench");
        QImageReader::setAllocationLimit(ui::image_reader_allocation_limit_mib());
        if (VIPS_INIT("open_bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        MagickWandGenesis();
        Files f;
        f.folder = std::filesystem::temp_directory_path() / ("velmor-open-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(f.folder);
        static std::filesystem::path scratch = f.folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch, ignored);
        });
        f.png = (f.folder / "big.png").string();
        f.png8 = (f.folder / "big8.png").string();
        f.jpeg = (f.folder / "big.jpg").string();
        f.tiff = (f.folder / "big.tif").string();
        f.tiff8 = (f.folder / "big8.tif").string();
        f.gif = (f.folder / "walk.gif").string();
        f.small_png = (f.folder / "small.png").string();
        f.psd = (f.folder / "big.psd").string();
        const std::string picture = "/usr/bin/convert -size 4096x4096 plasma:fractal -seed 7 ";
        run(picture + "'" + f.png + "'");
        run("/usr/bin/convert '" + f.png + "' -depth 8 'PNG24:" + f.png8 + "'");
        run("/usr/bin/convert '" + f.png + "' -quality 90 '" + f.jpeg + "'");
        run("/usr/bin/convert '" + f.png + "' -compress lzw '" + f.tiff + "'");
        run("/usr/bin/convert '" + f.png8 + "' -compress lzw '" + f.tiff8 + "'");
        run("/usr/bin/convert -size 256x256 plasma:fractal -seed 3 -duplicate 99 -distort SRT '%[fx:t*3.6]' "
            "-delay 4 -loop 0 '" + f.gif + "'");
        run("/usr/bin/convert -size 64x64 plasma:fractal -seed 5 '" + f.small_png + "'");
        run("/usr/bin/convert '" + f.png + "' '" + f.psd + "'");
        return f;
    }();
    return made;
}

void velmor_open(benchmark::State& state, const std::string& path) {
    const QString file = QString::fromStdString(path);
    ui::ImageReadLimits limits = ui::default_image_read_limits();
    limits.memory_budget_bytes = std::uint64_t{8} << 30;
    for (auto _ : state) {
        ui::OpenDocumentResult opened = ui::load_document_from_path(file, ui::TiffPagesChoice::First, false, limits);
        benchmark::DoNotOptimize(opened.document.layers().size());
    }
}

void vips_open(benchmark::State& state, const std::string& path, bool all_frames = false) {
    for (auto _ : state) {
        // Every frame of a GIF, as the open makes layers of them.
        VipsImage* image = all_frames ? vips_image_new_from_file(path.c_str(), "n", -1, nullptr)
                                      : vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (image == nullptr) {
            state.SkipWithError(vips_error_buffer());
            vips_error_clear();
            return;
        }
        void* pixels = vips_image_write_to_memory(image, nullptr);
        g_free(pixels);
        g_object_unref(image);
    }
}

void magick_open(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (MagickReadImage(wand, path.c_str()) == MagickFalse) {
            state.SkipWithError("ImageMagick could not read the file");
            DestroyMagickWand(wand);
            return;
        }
        MagickResetIterator(wand);
        while (MagickNextImage(wand) != MagickFalse) {
            const size_t width = MagickGetImageWidth(wand);
            const size_t height = MagickGetImageHeight(wand);
            std::string buffer(width * height * 4, '\0');
            MagickExportImagePixels(wand, 0, 0, width, height, "RGBA", CharPixel, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        }
        DestroyMagickWand(wand);
    }
}

[[nodiscard]] QByteArray script_line(const std::string& code) {
    return bench::tool_line("execute_script", QJsonObject{{"code", QString::fromStdString(code)}});
}

// Each iteration one request, the workspace settled between them as while an agent reads the reply.
void time_round_trips(benchmark::State& state, bench::Workspace& workspace, const QByteArray& line) {
    for (auto _ : state) {
        state.PauseTiming();
        workspace.settle();
        state.ResumeTiming();
        const QByteArray reply = workspace.round_trip(line);
        if (!reply.contains("\"isError\":false")) {
            state.SkipWithError(reply.left(300).constData());
            return;
        }
    }
}

// One request opens the file and closes its document again, so every round
// trip starts from the same window: velmor-mcp's hidden workspace, shown
// off screen with its painting off as the connector shows its own.
void agent_open_round_trip(benchmark::State& state, const std::string& path) {
    bench::Workspace workspace("open_bench", bench::Workspace::Window::hidden);
    workspace.window().show();
    time_round_trips(state, workspace,
                     script_line("const d = app.open(\"" + path + "\"); d.close(); velmor.setResult(1);"));
}

// The 8-bit photograph opened once; each request encodes the active document.
void agent_encode_round_trip(benchmark::State& state, const std::string& code) {
    bench::Workspace workspace("open_bench");
    if (!workspace.round_trip(script_line("app.open(\"" + files().png8 + "\"); velmor.setResult(1);"))
             .contains("\"isError\":false")) {
        state.SkipWithError("the photograph did not open");
        return;
    }
    time_round_trips(state, workspace, script_line(code));
}

void BM_AgentExportJpeg90(benchmark::State& state) {
    const std::string target = (files().folder / "agent-export.jpg").string();
    agent_encode_round_trip(state, "app.activeDocument.exportAs(\"" + target +
                                       "\", {quality: 90}); velmor.setResult(1);");
}

void BM_AgentEncodeForWebJpeg90(benchmark::State& state) {
    agent_encode_round_trip(state,
                            "const r = app.activeDocument.encodeForWeb(\"jpeg\", {quality: 90}); "
                            "velmor.setResult(r.width);");
}

// The photograph's pixels held in memory, saved with jpegsave to a file or to memory.
void vips_save_jpeg(benchmark::State& state, bool to_file) {
    VipsImage* loaded = vips_image_new_from_file(files().png8.c_str(), nullptr);
    VipsImage* pixels = loaded != nullptr ? vips_image_copy_memory(loaded) : nullptr;
    if (loaded != nullptr) {
        g_object_unref(loaded);
    }
    if (pixels == nullptr) {
        state.SkipWithError(vips_error_buffer());
        vips_error_clear();
        return;
    }
    const std::string target = (files().folder / "vips-export.jpg").string();
    for (auto _ : state) {
        void* buffer = nullptr;
        size_t length = 0;
        const int failed = to_file ? vips_jpegsave(pixels, target.c_str(), "Q", 90, nullptr)
                                   : vips_jpegsave_buffer(pixels, &buffer, &length, "Q", 90, nullptr);
        g_free(buffer);
        if (failed != 0) {
            state.SkipWithError(vips_error_buffer());
            vips_error_clear();
            break;
        }
    }
    g_object_unref(pixels);
}

void BM_VipsSaveJpeg90(benchmark::State& state) { vips_save_jpeg(state, true); }
void BM_VipsSaveJpeg90ToMemory(benchmark::State& state) { vips_save_jpeg(state, false); }

void BM_AgentOpen4096Jpeg(benchmark::State& state) { agent_open_round_trip(state, files().jpeg); }
void BM_AgentOpen4096Png8Bit(benchmark::State& state) { agent_open_round_trip(state, files().png8); }

void BM_AgentOpenSmallPng(benchmark::State& state) { agent_open_round_trip(state, files().small_png); }
void BM_AgentOpen4096Psd(benchmark::State& state) { agent_open_round_trip(state, files().psd); }

void BM_VelmorPng(benchmark::State& state) { velmor_open(state, files().png); }
void BM_VipsPng(benchmark::State& state) { vips_open(state, files().png); }
void BM_MagickPng(benchmark::State& state) { magick_open(state, files().png); }
void BM_VelmorPng8Bit(benchmark::State& state) { velmor_open(state, files().png8); }
void BM_VipsPng8Bit(benchmark::State& state) { vips_open(state, files().png8); }
void BM_VelmorJpeg(benchmark::State& state) { velmor_open(state, files().jpeg); }
void BM_VipsJpeg(benchmark::State& state) { vips_open(state, files().jpeg); }
void BM_MagickJpeg(benchmark::State& state) { magick_open(state, files().jpeg); }
void BM_VelmorTiff(benchmark::State& state) { velmor_open(state, files().tiff); }
void BM_VipsTiff(benchmark::State& state) { vips_open(state, files().tiff); }
void BM_MagickTiff(benchmark::State& state) { magick_open(state, files().tiff); }
void BM_VelmorTiff8Bit(benchmark::State& state) { velmor_open(state, files().tiff8); }
void BM_VipsTiff8Bit(benchmark::State& state) { vips_open(state, files().tiff8); }
void BM_VelmorGif100Frames(benchmark::State& state) { velmor_open(state, files().gif); }
void BM_VipsGif100Frames(benchmark::State& state) { vips_open(state, files().gif, true); }
void BM_MagickGif100Frames(benchmark::State& state) { magick_open(state, files().gif); }

// A 1 ms timer ticks while the GUI thread waits for a 2-second worker; the
// longest gap between ticks is the stall a person would feel.
void BM_LongestStallDuringTwoSecondRead(benchmark::State& state) {
    (void)files();
    double longest_ms = 0.0;
    for (auto _ : state) {
        const velmor::bench::GuiStallMeter stall;
        ui::run_on_worker_and_wait([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
        longest_ms = std::max(longest_ms, stall.longest_ms());
    }
    state.counters["longest_stall_ms"] = longest_ms;
}

BENCHMARK(BM_LongestStallDuringTwoSecondRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_AgentOpenSmallPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AgentOpen4096Psd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AgentOpen4096Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AgentOpen4096Png8Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AgentExportJpeg90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsSaveJpeg90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AgentEncodeForWebJpeg90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsSaveJpeg90ToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorPng8Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsPng8Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorTiff8Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsTiff8Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorGif100Frames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsGif100Frames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickGif100Frames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
