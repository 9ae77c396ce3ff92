// The Filter Gallery on a 6000 x 4000 RGBA layer: from an edit of a
// three-effect stack (the top effect's opacity) to its preview shown, the
// gallery's 35 ms pause after the last edit included; and from opening the
// dialog to the first full catalogue of tile thumbnails.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "bench_application.h"
#include "core/model/pixel_buffer.h"
#include "filters/builtin/builtin_filter_registration.h"
#include "filters/filter_registry.h"
#include "ui/menus/filter_gallery_dialog.h"
#include "ui/shell/preferences.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;

// Drives the modal gallery from a zero-interval timer, which finds the visible dialog by its
// object name, runs the benchmark's steps on it once and rejects it. The steps wait by handling
// events until a condition read from the dialog's own widgets holds, either a status text or a
// flag on each tile. The edit benchmark keeps one dialog open around its timed loop, while the
// catalogue benchmark opens a new one for each pass. The application, the settings folder, the
// source pixels and the filter registry are made once and shared.
constexpr int kThumbnailReadyRole = Qt::UserRole + 2;

QApplication& application() {
    static QApplication& app = velmor::bench::offscreen_application("filter_gallery_bench");
    static QTemporaryDir settings;
    // A static initializer runs once, so the settings root is set on the first call only, after
    // the application and the folder exist.
    static const bool rooted = [] {
        velmor::ui::set_app_settings_root(settings.path());
        return true;
    }();
    (void)rooted;
    return app;
}

const PixelBuffer& layer() {
    static const PixelBuffer pixels = [] {
        PixelBuffer buffer(6000, 4000, PixelFormat::rgba8());
        for (int y = 0; y < buffer.height(); ++y) {
            std::uint8_t* row = buffer.pixel(0, y);
            for (int x = 0; x < buffer.width(); ++x, row += 4) {
                // The casts keep the low eight bits, so the colours repeat: at x = 100 red is 300
                // - 256 = 44.
                row[0] = static_cast<std::uint8_t>(x * 3);
                row[1] = static_cast<std::uint8_t>(y * 5);
                row[2] = static_cast<std::uint8_t>(x ^ y);
                row[3] = 255;
            }
        }
        return buffer;
    }();
    return pixels;
}

const velmor::FilterRegistry& registry() {
    static const velmor::FilterRegistry filters = [] {
        velmor::FilterRegistry made;
        velmor::register_builtin_filters(made);
        return made;
    }();
    return filters;
}

// The condition is tested before any events are handled, so a condition that already holds returns
// at once. After 120,000 ms the wait gives up with an exception.
void process_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 120000) {
            throw std::runtime_error("the gallery did not finish in two minutes");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Returns null until the dialog is visible, which the caller's timer takes as a sign to try again.
QDialog* open_gallery() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String("filterGalleryDialog")) {
            return qobject_cast<QDialog*>(widget);
        }
    }
    return nullptr;
}

// Runs the gallery on the layer, its looks in the temporary preferences
// folder; `steps` runs once on the open dialog, which is rejected afterwards.
void with_gallery(const std::function<void(QDialog&)>& steps) {
    application();
    QTimer poll;
    poll.setInterval(0);
    bool ran = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* dialog = open_gallery();
        if (dialog == nullptr || ran) {
            return;
        }
        // Both the flag and the stop come before the steps, because the steps handle events
        // themselves and a further timeout could otherwise start them a second time.
        ran = true;
        poll.stop();
        steps(*dialog);
        dialog->reject();
    });
    // Started before the request, which blocks until the dialog is closed; the timer fires from
    // the event loop running inside it.
    poll.start();
    (void)velmor::ui::request_visual_filter_gallery(nullptr, layer(), {0, 0, layer().width(), layer().height()}, {},
                                                    registry(), {0, 0, 0}, {255, 255, 255}, {}, nullptr, {}, {}, {});
}

// Finds a tile by the filter identifier stored in its item data rather than by its shown name. An
// identifier that is not in the list throws, with the identifier as the message.
QListWidgetItem* tile(QListWidget& catalog, const char* id) {
    for (int row = 0; row < catalog.count(); ++row) {
        if (catalog.item(row)->data(Qt::UserRole + 1).toString() == QLatin1String(id)) {
            return catalog.item(row);
        }
    }
    throw std::runtime_error(id);
}

void BM_GalleryEditToShownPreview(benchmark::State& state) {
    with_gallery([&state](QDialog& dialog) {
        auto* catalog = dialog.findChild<QListWidget*>(QStringLiteral("filterGalleryLooksList"));
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("filterGalleryStatusLabel"));
        auto* opacity = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("filterGalleryOpacitySpin"));
        auto* duplicate = dialog.findChild<QPushButton*>(QStringLiteral("filterGalleryDuplicateEffectButton"));
        // Three effects: Gaussian Blur, Noir, Vignette.
        catalog->setCurrentItem(tile(*catalog, "velmor.filters.gaussian_blur"));
        // Duplicating adds an entry for the next tile choice to change, so two duplicates and
        // three choices give the stack of three.
        duplicate->click();
        catalog->setCurrentItem(tile(*catalog, "velmor.filters.noir"));
        duplicate->click();
        catalog->setCurrentItem(tile(*catalog, "velmor.filters.vignette"));
        const auto ready = [status] { return status->text() == QLatin1String("Ready"); };
        // The first preview of the finished stack is waited for here, so that it stays out of the
        // timing.
        process_until(ready);
        double value = 90;
        for (auto _ : state) {
            // The opacity alternates, 91 in the first pass and 90 in the second, because a spin
            // box set to the value it already has signals no change.
            value = value == 90 ? 91 : 90;
            opacity->setValue(value);
            // This relies on the edit replacing the status text right away; a text still reading
            // Ready would end the wait before the new preview.
            process_until(ready);
        }
    });
}
BENCHMARK(BM_GalleryEditToShownPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GalleryFirstFullCatalogue(benchmark::State& state) {
    // Opening and closing the dialog both count in a pass, along with the wait for the tiles.
    for (auto _ : state) {
        with_gallery([](QDialog& dialog) {
            auto* catalog = dialog.findChild<QListWidget*>(QStringLiteral("filterGalleryLooksList"));
            process_until([catalog] {
                for (int row = 0; row < catalog->count(); ++row) {
                    // A single tile without its flag keeps the wait going. The role number has to
                    // match the one the dialog stores the flag under.
                    if (!catalog->item(row)->data(kThumbnailReadyRole).toBool()) {
                        return false;
                    }
                }
                return true;
            });
        });
    }
}
BENCHMARK(BM_GalleryFirstFullCatalogue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
