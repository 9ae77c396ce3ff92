// File Info on a heavy file: 2,000 metadata entries and a 1 MiB XMP packet.
// Opening the dialog until it is shown, and one refresh of every page (what
// Remove Location and the other page actions run).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "bench_application.h"
#include "core/model/document.h"
#include "formats/metadata/file_info_description.h"
#include "formats/metadata/xmp_packet.h"
#include "ui/file_info/file_info_dialog.h"
#include "ui/shell/preferences.h"

namespace {

// Times a modal dialog from outside by polling for its window from the event loop. A callback runs
// on the dialog once it is visible, and the dialog is then rejected so that the blocking request
// returns. One benchmark puts the whole open and close cycle in its timed loop; the other opens
// the dialog once and runs its timed loop inside the callback. Both use a temporary settings
// folder for as long as they run.
QApplication& application() { return velmor::bench::offscreen_application("file_info_dialog_bench"); }

// 1,000 free texts and an XMP packet of 1,000 properties filling 1 MiB.
velmor::Document heavy_document() {
    velmor::Document document(64, 64, velmor::PixelFormat::rgba8());
    velmor::DocumentFileInfo& info = document.file_info();
    for (int k = 0; k < 1000; ++k) {
        info.texts.push_back({velmor::FileInfoTextKind::png_plain_text, "Key " + std::to_string(k),
                              "value " + std::to_string(k), ""});
    }
    velmor::metadata::XmpPacket packet;
    for (int k = 0; k < 1000; ++k) {
        // Each value is 1,024 copies of one letter, cycling from a to z. The values alone make
        // 1,024,000 bytes, and the markup around them adds the rest.
        packet.set_simple("urn:bench/", "p" + std::to_string(k), std::string(1024, static_cast<char>('a' + k % 26)));
    }
    // The prefix has to be entered before the packet is serialized below.
    packet.prefixes["urn:bench/"] = "bench";
    const std::string text = velmor::metadata::serialize_xmp(packet, 2048);
    info.xmp = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    return document;
}

// Runs `inside` once the dialog shows, then closes it.
void with_shown_dialog(const velmor::Document& document, const std::function<void(QDialog&)>& inside) {
    // Declared before it is assigned, so that the lambda can refer to itself when it queues
    // another try. It is captured by reference and must therefore outlive the request call below.
    std::function<void()> poll;
    poll = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == QLatin1String("velmorFileInfoDialog")) {
                auto& dialog = static_cast<QDialog&>(*widget);
                inside(dialog);
                // Rejecting comes after the callback has returned, so the dialog reference stays
                // usable throughout it. The return below then leaves no further poll queued.
                dialog.reject();
                return;
            }
        }
        QTimer::singleShot(0, poll);
    };
    // Queued before the request, since that call holds this thread until the dialog closes; the
    // poll runs from the event loop inside it.
    QTimer::singleShot(0, poll);
    (void)velmor::ui::request_file_info_edit(nullptr, document, QStringLiteral("/bench/heavy.png"), {});
}

void BM_FileInfoOpenToShown(benchmark::State& state) {
    (void)application();
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    const velmor::Document document = heavy_document();
    state.counters["entries"] = static_cast<double>(
        velmor::metadata::describe_file_info(document.file_info(), document.color_state().icc_profile).size());
    state.counters["xmp_bytes"] = static_cast<double>(document.file_info().xmp->size());
    // Closing the dialog is part of each timed pass too, as is the wait for the poll to find it.
    for (auto _ : state) {
        with_shown_dialog(document, [](QDialog&) {});
    }
    // The root is moved off the temporary folder before the folder is deleted on return.
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_FileInfoOpenToShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileInfoRefresh(benchmark::State& state) {
    (void)application();
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    const velmor::Document document = heavy_document();
    with_shown_dialog(document, [&state](QDialog& dialog) {
        auto* page = dialog.findChild<QScrollArea*>(QStringLiteral("fileInfoCameraPage"));
        // The button is looked up anew in each pass, so no pointer to it is kept across a refresh.
        for (auto _ : state) {
            // The button is disabled without a location; its click still refreshes.
            auto* button = page->widget()->findChild<QPushButton*>(QStringLiteral("fileInfoRemoveLocationButton"));
            button->setEnabled(true);
            button->click();
            // Handles the events the click has queued within the same timed pass.
            QApplication::processEvents();
        }
    });
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_FileInfoRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

