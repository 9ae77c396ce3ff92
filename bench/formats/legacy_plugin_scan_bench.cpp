// The legacy plug-in scan over a folder of 1,000 plug-in libraries, with the
// files dropped from the page cache before each scan (cold) and kept there
// (warm), and the probe of one library whose resource section is 64 MiB.

#include "formats/plugins/legacy_photoshop_probe.h"
#include "ui/window/legacy_plugins.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/pe_plugin_fixture.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The same count makes the files, checks the scan's answer and converts iterations into plug-ins
// per second, so the three stay in step.
constexpr int kPluginCount = 1000;

// Builds the folder on disk as it is constructed. The scratch member has to be declared before
// folder, because members are initialized in that order and folder's path is derived from it.
struct PluginFolder {
    velmor::test::ScratchFolder scratch{"velmor-bench-plugins"};
    fs::path folder = scratch / "plugins";

    PluginFolder() {
        fs::create_directories(folder / "sub");
        // The model sits beside the scanned folder, not in it, so the folder holds exactly 1,000
        // libraries.
        const fs::path model = scratch / "model.8bf";
        velmor::test::build_pe_plugin(model, {{"PIPL", velmor::test::filter_pipl("Bench Blur", "Blur")}});
        for (int index = 0; index < kPluginCount; ++index) {
            // Even indexes stay at the top and odd ones go into the subfolder: Plugin0.8bf lands
            // in plugins, Plugin1.8bf in plugins/sub. With 500 in each, a scan that did not
            // descend would fail the count check.
            fs::copy_file(model, folder / (index % 2 == 0 ? "" : "sub") / ("Plugin" + std::to_string(index) + ".8bf"));
        }
    }

    void drop_from_cache() const {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const int fd = ::open(entry.path().c_str(), O_RDONLY);
            // DONTNEED leaves dirty pages in the cache, so the data is flushed first. A length of
            // 0 means up to the end of the file. A file that cannot be opened is passed over.
            if (fd >= 0) {
                ::fdatasync(fd);
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }
    }
};

// The files are written on the first call and then shared by the cold and warm runs.
PluginFolder& plugin_folder() {
    static PluginFolder folder;
    return folder;
}

void BM_ScanThousandPlugins(benchmark::State& state, bool cold) {
    PluginFolder& plugins = plugin_folder();
    const QList<QString> roots{QString::fromStdString(plugins.folder.string())};
    for (auto _ : state) {
        if (cold) {
            // Emptying the cache is kept out of the measured time.
            state.PauseTiming();
            plugins.drop_from_cache();
            state.ResumeTiming();
        }
        const velmor::ui::LegacyPluginScanAnswer answer = velmor::ui::probe_legacy_plugin_files(roots);
        // The size is tested first, so front() is never reached on an empty answer.
        if (answer.size() != kPluginCount || !answer.front().second.pipl.found) {
            state.SkipWithError("the scan missed plug-ins");
        }
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetItemsProcessed(state.iterations() * kPluginCount);
}
BENCHMARK_CAPTURE(BM_ScanThousandPlugins, cold, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanThousandPlugins, warm, false)->Unit(benchmark::kMillisecond)->UseRealTime();

// A library whose resource section holds a PIPL after a 64 MiB data resource,
// cut to the largest raw size the reader accepts.
void BM_ProbeLargestResourceSection(benchmark::State& state) {
    static velmor::test::ScratchFolder scratch{"velmor-bench-pipl"};
    static const fs::path path = [] {
        const fs::path file = scratch / "Large.8bf";
        // The filler is 67,108,864 - 4,096 = 67,104,768 bytes, which leaves 4 KiB of the 64 MiB
        // for the PIPL and the section's own structures.
        velmor::test::build_pe_plugin(file, {{"PIPX", std::vector<std::uint8_t>(64u * 1024u * 1024u - 4096u, 7)},
                                             {"PIPL", velmor::test::filter_pipl("Large", "Blur")}});
        return file;
    }();
    const velmor::LegacyPhotoshopAdapter adapter;
    for (auto _ : state) {
        const velmor::LegacyPhotoshopPluginProbe probe = adapter.probe(path);
        if (!probe.pipl.found) {
            state.SkipWithError("the PIPL was not read");
        }
        benchmark::DoNotOptimize(probe.display_name.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_ProbeLargestResourceSection)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
