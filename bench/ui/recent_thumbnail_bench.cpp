// Thumbnails of 100 recent files of mixed kinds (4K JPEG, PNG, PSD, TIFF):
// made cold into an empty store, then served from the store, beside
// vipsthumbnail making 512-pixel thumbnails of the same files in the same run.

#include <benchmark/benchmark.h>

#include "bench_application.h"
#include "ui/recent/recent_thumbnail_store.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace velmor::ui;
namespace fs = std::filesystem;

// Compares the thumbnail store with vipsthumbnail on one shared set of 100 image files. The first
// call of files() makes the set with ImageMagick and records a key per file. make_all() then asks
// for every key once, against an empty store in the cold benchmark and a filled one in the warm
// benchmark, while the last benchmark passes the same keys to a single external process.
struct Files {
    fs::path folder;
    std::vector<QString> keys;
};

void run(const std::string& command) {
    // A non-zero status covers both a shell that could not start the program and a program that
    // failed. Throwing stops the setup before a benchmark can run on an incomplete set.
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("could not run: " + command);
    }
}

const Files& files() {
    static const Files made = [] {
        // Must come before the application is created, because Qt picks its platform plugin then.
        // The final 0 leaves a value that is already set in the environment alone.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        velmor::bench::offscreen_application("recent_thumbnail_bench");
        Files f;
        f.folder = fs::temp_directory_path() / ("velmor-recent-thumbnail-bench-" + std::to_string(getpid()));
        fs::create_directories(f.folder / "sources");
        // std::atexit takes a plain function pointer, so the lambda can't capture the folder and
        // needs a static. It is constructed before the handler is registered, so it still exists
        // when the handler runs.
        static fs::path scratch = f.folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch, ignored);
        });
        const fs::path sources = f.folder / "sources";
        const std::string plasma = " -size 3840x2160 plasma:fractal -seed 7 ";
        run("/usr/bin/convert" + plasma + "'" + (sources / "seed.jpg").string() + "'");
        const std::pair<const char*, std::string> kinds[] = {
            {"jpg", "cp 'SEED' 'OUT'"},
            {"png", "/usr/bin/convert 'SEED' -resize 2000x1125 'OUT'"},
            {"psd", "/usr/bin/convert 'SEED' -resize 2000x1125 'OUT'"},
            {"tif", "/usr/bin/convert 'SEED' -resize 2000x1125 -compress lzw 'OUT'"},
        };
        // Converts once per kind and copies the result: 4 kinds of 25 files make 100 without 100
        // conversions. The keys end up grouped by kind, the JPEG files first.
        for (const auto& [suffix, command] : kinds) {
            const fs::path first = sources / (std::string("file0.") + suffix);
            std::string line = command;
            // The templates already hold the single quotes, so only the words SEED and OUT are
            // replaced and a path with spaces stays one argument.
            line.replace(line.find("SEED"), 4, (sources / "seed.jpg").string());
            line.replace(line.find("OUT"), 3, first.string());
            run(line);
            for (int i = 0; i < 25; ++i) {
                const fs::path copy = sources / ("file" + std::to_string(i) + "." + suffix);
                // Index 0 is the converted file itself; copying it onto itself would throw.
                if (i > 0) {
                    fs::copy_file(first, copy);
                }
                f.keys.push_back(thumbnail_key(QString::fromStdString(copy.string())));
            }
        }
        // The seed has no key, and removing it leaves just the 100 keyed files in the folder.
        fs::remove(sources / "seed.jpg");
        return f;
    }();
    return made;
}

void make_all(const QString& store) {
    for (const QString& key : files().keys) {
        ThumbnailResult result = make_thumbnail(store, key, {}, std::nullopt, QSize(192, 144), {},
                                                RecentThumbnailPass::preview, false);
        // The preview pass may put a file off instead of making its image. Such a file is asked
        // for again with the document pass, so the time covers both attempts.
        if (result.deferred) {
            result = make_thumbnail(store, key, {}, std::nullopt, QSize(192, 144), {}, RecentThumbnailPass::document,
                                    false);
        }
        benchmark::DoNotOptimize(result.image);
    }
}

void BM_RecentThumbnailsCold(benchmark::State& state) {
    const QString store = QString::fromStdString((files().folder / "cold").string());
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied with the clock stopped, so every pass has to make all the thumbnails again. The
        // store is a folder apart from the warm one.
        fs::remove_all(store.toStdString());
        state.ResumeTiming();
        make_all(store);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(files().keys.size()));
}
BENCHMARK(BM_RecentThumbnailsCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecentThumbnailsFromStore(benchmark::State& state) {
    const QString store = QString::fromStdString((files().folder / "warm").string());
    // This untimed round fills the store, so the loop measures requests for thumbnails that were
    // made before.
    make_all(store);
    for (auto _ : state) {
        make_all(store);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(files().keys.size()));
}
BENCHMARK(BM_RecentThumbnailsFromStore)->Unit(benchmark::kMillisecond);

// One vipsthumbnail process for all files; a file it has no loader for
// (PSD without ImageMagick's loader) is skipped and counted all the same.
void BM_VipsThumbnailSameFiles(benchmark::State& state) {
    const fs::path out = files().folder / "vips";
    fs::create_directories(out);
    std::string command = "vipsthumbnail --size 512 -o '" + out.string() + "/%s.png' ";
    for (const QString& key : files().keys) {
        // The key serves as the source path here, quoted for the shell.
        command += "'" + key.toStdString() + "' ";
    }
    command += ">/dev/null 2>&1";
    for (auto _ : state) {
        // The exit status is not tested, so a file that can't be loaded doesn't end the benchmark.
        benchmark::DoNotOptimize(std::system(command.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(files().keys.size()));
}
BENCHMARK(BM_VipsThumbnailSameFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
