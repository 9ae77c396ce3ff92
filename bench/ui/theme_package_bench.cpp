// Theme package costs a person feels: loading a 60 MiB package from a folder
// and from a ZIP archive (read, checked and turned into assets), and painting
// a tiled and a stretched backdrop over a 4K surface.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <random>

#include "bench_application.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_backdrop.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_palette.h"

namespace {

QApplication& application() { return velmor::bench::offscreen_application("theme_package_bench"); }

constexpr int kImageFiles = 4;
// 15 shifted left by 20 is 15,728,640 bytes, and the LL suffix keeps the arithmetic in 64 bits.
// The size has to stay a multiple of 8, because the fill loop below writes whole 64-bit words.
constexpr qint64 kFileBytes = 15LL << 20;  // four of them: 60 MiB

// A 60 MiB package in memory-backed storage where there is one.
struct BenchPackage {
    // Writes the folder first, packs it with the zip program and then reads the archive into
    // memory. The order matters, since zip reads the files from disk.
    BenchPackage()
        : folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/velmor-theme-bench-XXXXXX")
                                                           : QDir::tempPath() + QStringLiteral("/velmor-theme-bench-XXXXXX")) {
        const QDir root(folder.path());
        root.mkpath(QStringLiteral("images"));
        QFile json(root.filePath(QStringLiteral("theme.json")));
        json.open(QIODevice::WriteOnly);
        json.write(R"({"format":1,"name":"Bench","base":"dark","roles":{}})");
        // Closed explicitly because the object lives until the constructor ends, while zip needs
        // the flushed bytes before that. The image files are closed by their destructor at the end
        // of each loop pass.
        json.close();
        // A fixed seed gives the same bytes in every run, and random data leaves nothing for
        // compression to gain.
        std::mt19937_64 random(7);
        QStringList entries{QStringLiteral("theme.json")};
        for (int i = 0; i < kImageFiles; ++i) {
            // The buffer is left uncleared because the loop overwrites all of it: 15,728,640 / 8 =
            // 1,966,080 words.
            QByteArray bytes(kFileBytes, Qt::Uninitialized);
            auto* words = reinterpret_cast<std::uint64_t*>(bytes.data());
            for (qint64 w = 0; w < kFileBytes / 8; ++w) {
                words[w] = random();
            }
            const QString name = QStringLiteral("images/part-%1.bin").arg(i);
            QFile file(root.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            entries.append(name);
        }
        QProcess zip;
        zip.setWorkingDirectory(root.absolutePath());
        // The archive goes into the parent of the package folder, so it does not become part of
        // the package that the folder benchmark loads.
        const QString archive_path = root.filePath(QStringLiteral("../bench-package.zip"));
        // The entries are relative names, resolved against the working directory set above, so the
        // archive holds "images/part-0.bin" and no absolute path. Level 0 stores without
        // compressing, which keeps the archive close to the folder in size.
        zip.start(QStringLiteral("/usr/bin/zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-0"), archive_path} + entries);
        zip.waitForFinished(120000);
        QFile archive_file(archive_path);
        archive_file.open(QIODevice::ReadOnly);
        archive = archive_file.readAll();
        // The bytes are already in memory, so the file can go. It lies outside the temporary
        // folder and would not be removed with it.
        archive_file.remove();
    }
    // Deletes the package folder when it is destroyed, which for the static instance below is at
    // the end of the process.
    QTemporaryDir folder;
    QByteArray archive;
};

// Built on the first call and shared by both loading benchmarks. Each calls it ahead of its timed
// loop, so making the package is never part of the measured time.
BenchPackage& package() {
    static BenchPackage made;
    return made;
}

void BM_LoadPackageFolder(benchmark::State& state) {
    (void)application();
    const QString path = package().folder.path();
    for (auto _ : state) {
        const velmor::ui::ThemeLoadResult result =
            velmor::ui::load_theme_package_directory(path, velmor::ui::ThemePackageLimits{});
        if (!result.theme.has_value()) {
            state.SkipWithError(result.error.toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(result.theme->assets->files.size());
    }
    // Counts the four image files only, 62,914,560 bytes per pass; the small "theme.json" is left
    // out.
    state.SetBytesProcessed(state.iterations() * kImageFiles * kFileBytes);
}
BENCHMARK(BM_LoadPackageFolder)->Unit(benchmark::kMillisecond);

void BM_LoadPackageZip(benchmark::State& state) {
    (void)application();
    // A reference into the static package, so the 60 MiB are not copied here.
    const QByteArray& archive = package().archive;
    for (auto _ : state) {
        const velmor::ui::ThemeLoadResult result =
            velmor::ui::load_theme_package_zip(archive, velmor::ui::ThemePackageLimits{});
        if (!result.theme.has_value()) {
            state.SkipWithError(result.error.toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(result.theme->assets->files.size());
    }
    state.SetBytesProcessed(state.iterations() * kImageFiles * kFileBytes);
}
BENCHMARK(BM_LoadPackageZip)->Unit(benchmark::kMillisecond);

// Arg 0 tiles a 256-pixel backdrop, arg 1 stretches a 1920 x 1080 one.
void BM_PaintBackdrop4K(benchmark::State& state) {
    (void)application();
    const bool stretch = state.range(0) == 1;
    auto assets = std::make_shared<velmor::ui::ThemeAssets>();
    assets->options.backdrop_mode = stretch ? velmor::ui::ThemeBackdropMode::Stretch : velmor::ui::ThemeBackdropMode::Tile;
    assets->backdrop = QImage(stretch ? QSize(1920, 1080) : QSize(256, 256), QImage::Format_ARGB32_Premultiplied);
    assets->backdrop.fill(QColor(40, 90, 60));
    // The active assets and the custom palette are process-wide state, so both are reset after the
    // loop; otherwise the next run would begin with this one's theme.
    velmor::ui::set_active_theme_assets(assets);
    velmor::ui::set_active_custom_palette(velmor::ui::dark_palette(), velmor::ui::ColorScheme::Dark);
    // Never shown: the widget is handed to the paint call with the same size as the surface, while
    // the pixels go to the image.
    QWidget widget;
    widget.resize(3840, 2160);
    QImage surface(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&surface);
        velmor::ui::paint_theme_backdrop(painter, surface.rect(), &widget, Qt::black);
        // Ending the painter finishes the drawing on the image before its bits are read. Starting
        // and ending it are part of each measured pass.
        painter.end();
        benchmark::DoNotOptimize(surface.constBits());
    }
    velmor::ui::set_active_theme_assets({});
    velmor::ui::clear_active_custom_palette();
}
BENCHMARK(BM_PaintBackdrop4K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
