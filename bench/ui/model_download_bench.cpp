// Around the model downloads: checking a present 226 MB model file against its
// pinned size and SHA-256 (beside the sha256sum program on the same file), and
// turning the selection decoder's 256² low-resolution logits into a mask of a
// 4000 × 3000 image (beside libvips resizing the same logit plane to the same
// size and mapping it to 8 bits).

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/segmentation.h"
#include "ui/shell/update_install.h"
#include "vips_in_memory.h"

namespace {

// The size of the High Quality selection encoder.
constexpr qint64 kModelBytes = 226052787;

// Owns the scratch folder: destroying the value deletes the folder and the file in it, so path is
// good only while the object lives. A copy's destructor would delete the folder too, which is why
// the one instance sits behind a unique_ptr and is handed out by const reference.
struct PresentModel {
    std::filesystem::path folder;
    QString path;
    QByteArray sha256;
    ~PresentModel() {
        // The error_code overload reports filesystem errors instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Built on the first call and then shared by both checksum benchmarks. They call it before their
// loops, so writing the file is not timed. If the build throws, the static stays unset and the
// next call tries again.
[[nodiscard]] const PresentModel& present_model() {
    // Removed with its folder when the program ends.
    static const std::unique_ptr<PresentModel> model = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-model-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern needs a writable buffer and holds the real
        // folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no scratch folder for the model file");
        }
        auto made = std::make_unique<PresentModel>();
        // Recorded before the file is opened, so a throw further down removes the folder as made
        // unwinds.
        made->folder = pattern;
        made->path = QString::fromStdString((made->folder / "efficientvit_sam_xl0_encoder_fp16.onnx").string());
        QFile file(made->path);
        if (!file.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write the model file");
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The fixed seed gives the same bytes, and so the same digest, in every run.
        std::mt19937 random(11);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 left = kModelBytes; left > 0;) {
            // 226,052,787 bytes make 215 full chunks of 1,048,576 and a last piece of 608,947, so
            // the final write must not take the whole chunk.
            const qint64 size = std::min<qint64>(left, chunk.size());
            for (qint64 i = 0; i < size; ++i) {
                chunk[static_cast<int>(i)] = static_cast<char>(random());
            }
            const QByteArrayView piece(chunk.constData(), size);
            // The digest is taken from the same bytes that are written, so the expected value does
            // not depend on the code under test.
            hash.addData(piece);
            if (file.write(piece.data(), size) != size) {
                throw std::runtime_error("cannot write the model file");
            }
            left -= size;
        }
        // Lowercase hex, the form sha256sum prints. The QFile closes and flushes as the lambda
        // returns, before a caller can open the path.
        made->sha256 = hash.result().toHex();
        return made;
    }();
    return *model;
}

void BM_FileMatchesChecksum226MB(benchmark::State& state) {
    const PresentModel& model = present_model();
    for (auto _ : state) {
        if (!velmor::ui::file_matches_checksum(model.path, kModelBytes, model.sha256)) {
            state.SkipWithError("the present file did not match");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kModelBytes);
}

void BM_Sha256sumProgram226MB(benchmark::State& state) {
    const PresentModel& model = present_model();
    for (auto _ : state) {
        QProcess sha256sum;
        sha256sum.start(QStringLiteral("sha256sum"), {model.path});
        // Waits up to two minutes; false also covers a program that could not start. The output
        // line begins with the digest and then names the file, so only its start is compared.
        // Starting the process is part of the measured time.
        if (!sha256sum.waitForFinished(120000) || sha256sum.exitCode() != 0 ||
            !sha256sum.readAllStandardOutput().startsWith(model.sha256)) {
            state.SkipWithError("sha256sum failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kModelBytes);
}

// Logits of one large soft-edged subject over most of the 4000 × 3000 frame,
// so nearly every output pixel is computed.
constexpr int kWidth = 4000;
// 4000 / 256 and 3000 / 192 are both 15.625, so the image covers the plane's full width and its
// first 192 rows.
constexpr int kHeight = 3000;

[[nodiscard]] const std::vector<float>& logits() {
    static const std::vector<float> grid = [] {
        // Rows 192 to 255 lie below the image and keep this strongly negative value.
        std::vector<float> values(std::size_t{256} * 256, -20.0F);
        for (int y = 0; y < 192; ++y) {
            for (int x = 0; x < 256; ++x) {
                const double dx = (x - 128.0) / 120.0;
                const double dy = (y - 96.0) / 90.0;
                // An elliptical hill: 4 at the centre (128, 96), 0 on the ellipse with half-axes
                // 120 and 90, and about -5.1 at the corner (0, 0).
                values[static_cast<std::size_t>(y) * 256 + x] = static_cast<float>(4.0 * (1.0 - dx * dx - dy * dy));
            }
        }
        return values;
    }();
    return grid;
}

void BM_LowResLogitsToMask4000x3000(benchmark::State& state) {
    const velmor::ai::SamTransform transform = velmor::ai::sam_transform(kWidth, kHeight);
    std::int64_t pixels = 0;
    for (auto _ : state) {
        const velmor::ai::AiMask mask = velmor::ai::document_mask_from_low_res_logits(logits().data(), transform);
        pixels = static_cast<std::int64_t>(mask.bounds.width) * mask.bounds.height;
        benchmark::DoNotOptimize(mask.pixels.data().data());
    }
    state.counters["mask_pixels"] = static_cast<double>(pixels);
    // Counts the full 12 million pixels per pass whatever the mask's bounds, so the rate compares
    // with the libvips one; mask_pixels shows the area really returned.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

// The same 256 × 192 part of the plane that covers the image, resized by
// libvips with its linear kernel to 4000 × 3000 and mapped to 8 bits as ours.
void BM_VipsResizeSamePlane(benchmark::State& state) {
    if (VIPS_INIT("model_download_bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    // The plane is stored row by row, so its first 49,152 values are exactly the image's 192 rows
    // and no crop is needed.
    std::vector<float> plane(logits().begin(), logits().begin() + std::size_t{256} * 192);
    const double scale = static_cast<double>(kWidth) / 256.0;
    const double vscale = static_cast<double>(kHeight) / 192.0;
    for (auto _ : state) {
        const bool done = velmor::bench::vips_in_memory(
            VIPS_FORMAT_FLOAT, plane.data(), plane.size() * sizeof(float), 256, 192, 1,
            [&](VipsImage* in, VipsImage** out) {
                VipsImage* resized = nullptr;
                VipsImage* mapped = nullptr;
                if (vips_resize(in, &resized, scale, "vscale", vscale, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0) {
                    return -1;
                }
                // Computes 256 v + 127.5, so logit 0 lands mid-range and values beyond about ±0.5
                // leave 0 to 255; the cast below clips them.
                const int status = vips_linear1(resized, &mapped, 256.0, 127.5, nullptr);
                // mapped keeps its own reference to its input, so ours can go at once, before the
                // status check, and the failure path releases it too.
                g_object_unref(resized);
                if (status != 0) {
                    return -1;
                }
                const int cast = vips_cast_uchar(mapped, out, nullptr);
                g_object_unref(mapped);
                return cast;
            });
        if (!done) {
            state.SkipWithError("vips_resize failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
}

}  // namespace

// Wall time matters here: the hashing in the sha256sum benchmark runs in a child process, outside
// this process's CPU time.
BENCHMARK(BM_FileMatchesChecksum226MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sha256sumProgram226MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LowResLogitsToMask4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsResizeSamePlane)->Unit(benchmark::kMillisecond)->UseRealTime();
