// Merging 16 full-canvas 4096 × 4096 RGBA8 layers (Normal, alpha varying
// over the canvas) into one pixel layer with render_layer_merge, on every
// worker thread and on one, beside ImageMagick's
// `convert ... -background none -flatten` of the same layers in the same run.
//
// ImageMagick runs as the program (/usr/bin/convert, Q16) reading the
// layers as raw RGBA files written once into a temporary folder (1 GiB) and
// writing to "null:", so its time includes reading the files from the page
// cache; "1 thread" is `-limit thread 1` for it and a process-wide fan-out
// budget of one for ours. Debian's ImageMagick policy caps the pixel cache
// far below 16 such layers (2 GiB at Q16), so convert reads a policy of
// the folder's own that allows 8 GiB. The run holds about 3 GB.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/process/worker_threads.h"
#include "ui/layers/layer_merge_plan.h"
#include "ui/layers/layer_merge_render.h"

namespace {

using velmor::Document;
using velmor::Layer;
using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kSize = 4096;
constexpr int kLayers = 16;

PixelBuffer layer_pixels(int seed) {
    PixelBuffer p(kSize, kSize, PixelFormat::rgba8());
    std::uint8_t* d = p.data().data();
    for (int y = 0; y < kSize; ++y) {
        std::uint8_t* q = d + static_cast<std::size_t>(y) * kSize * 4;
        const int fy = y / 4;
        for (int x = 0; x < kSize; ++x, q += 4) {
            const int fx = x / 4;
            q[0] = static_cast<std::uint8_t>(fx * (seed + 1) / 8 + fy);
            q[1] = static_cast<std::uint8_t>(fy * (seed + 3) / 8 + fx / 2);
            q[2] = static_cast<std::uint8_t>((fx + fy) * (seed + 5) / 16);
            q[3] = static_cast<std::uint8_t>((fx / 3 + fy / 5 + seed * 40) & 255);
        }
    }
    return p;
}

struct Fixture {
    Document document{kSize, kSize, PixelFormat::rgba8()};
    velmor::ui::LayerMergePlan plan;
    QTemporaryDir folder;
    QStringList convert_arguments;
};

const Fixture& fixture() {
    static const std::unique_ptr<Fixture> held = [] {
        auto f = std::make_unique<Fixture>();
        if (!f->folder.isValid()) {
            throw std::runtime_error("no temporary folder for the ImageMagick layers");
        }
        std::vector<std::uint64_t> ids;
        f->convert_arguments << QStringLiteral("-size") << QStringLiteral("%1x%1").arg(kSize)
                             << QStringLiteral("-depth") << QStringLiteral("8");
        for (int i = 0; i < kLayers; ++i) {
            PixelBuffer pixels = layer_pixels(i);
            const QString path = f->folder.filePath(QStringLiteral("layer%1.rgba").arg(i));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(reinterpret_cast<const char*>(pixels.const_bytes().data()),
                           static_cast<qint64>(pixels.byte_size())) != static_cast<qint64>(pixels.byte_size())) {
                throw std::runtime_error("could not write the ImageMagick layers");
            }
            f->convert_arguments << QStringLiteral("rgba:") + path;
            Layer layer(f->document.allocate_layer_id(), "layer", std::move(pixels));
            ids.push_back(layer.id());
            f->document.add_layer(std::move(layer));
        }
        QFile policy(f->folder.filePath(QStringLiteral("policy.xml")));
        if (!policy.open(QIODevice::WriteOnly) ||
            policy.write("<policymap>\n"
                         "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                         "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                         "  <policy domain=\"resource\" name=\"disk\" value=\"8GiB\"/>\n"
                         "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
                         "</policymap>\n") < 0) {
            throw std::runtime_error("could not write the ImageMagick policy");
        }
        f->convert_arguments << QStringLiteral("-background") << QStringLiteral("none") << QStringLiteral("-flatten")
                             << QStringLiteral("null:");
        velmor::ui::LayerMergeOptions options;
        options.keep_vectors = false;
        f->plan = velmor::ui::plan_layer_merge(f->document, ids, options, false);
        return f;
    }();
    return *held;
}

std::string thread_label(bool single) {
    return single ? "1 thread" : std::to_string(velmor::hardware_worker_threads()) + " threads";
}

void velmor_merge(benchmark::State& state, bool single) {
    const Fixture& f = fixture();
    const velmor::BlockingFanoutBudgetScope budget(single ? 1 : -1);
    for (auto _ : state) {
        Document merged = velmor::ui::render_layer_merge(f.document, f.plan, {});
        benchmark::DoNotOptimize(merged.layers().front().pixels().const_bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * kLayers * static_cast<std::int64_t>(kSize) * kSize);
    state.SetLabel(thread_label(single));
}

void imagemagick_flatten(benchmark::State& state, bool single) {
    const Fixture& f = fixture();
    QStringList arguments;
    arguments << QStringLiteral("-limit") << QStringLiteral("thread")
              << QString::number(single ? 1 : velmor::hardware_worker_threads());
    arguments << f.convert_arguments;
    for (auto _ : state) {
        QProcess convert;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), f.folder.path());
        convert.setProcessEnvironment(environment);
        convert.start(QStringLiteral("/usr/bin/convert"), arguments);
        if (!convert.waitForFinished(-1) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLayers * static_cast<std::int64_t>(kSize) * kSize);
    state.SetLabel(thread_label(single));
}

const bool registered = [] {
    for (const bool single : {false, true}) {
        const std::string suffix = single ? "/1thread" : "/allthreads";
        benchmark::RegisterBenchmark(("VelmorLayerMerge16x4096" + suffix).c_str(), velmor_merge, single)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ImageMagickFlatten16x4096" + suffix).c_str(), imagemagick_flatten, single)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
