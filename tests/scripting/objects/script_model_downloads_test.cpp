// app.downloadObjectSelectionModel and app.downloadWatermarkModels against a
// loopback server standing in for the pinned sources: a file whose checksum
// matches its pin arrives, any other is refused and leaves nothing behind,
// and a stop of the run ends a download that hangs.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTimer>

#include <filesystem>

#include "ai/inference.h"
#include "scripting/objects/script_app_object.h"
#include "support/loopback_http_server.h"
#include "support/qt_print.h"
#include "support/scratch_folder.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "support/window_script.h"

namespace velmor::ui {
namespace {

const QByteArray kBody = QByteArrayLiteral("model weights stand-in");

DownloadableModelFile pinned(const QString& name, const QString& url) {
    return {name, QUrl(url), kBody.size(), QCryptographicHash::hash(kBody, QCryptographicHash::Sha256).toHex(), {}};
}

QString path_of(const char* name) { return QStringLiteral("/") + QLatin1String(name); }

// The object selection model's two files, served with the stand-in body.
std::vector<DownloadableModelFile> selection_files(test::LoopbackHttpServer& server) {
    std::vector<DownloadableModelFile> files;
    for (const char* name : {ai::kHighQualityEncoderFile, ai::kHighQualityDecoderFile}) {
        server.set(path_of(name), {200, kBody, {}});
        files.push_back(pinned(QLatin1String(name), server.url(path_of(name))));
    }
    return files;
}

class ScriptFiles {
public:
    ScriptFiles(std::vector<DownloadableModelFile> selection, std::vector<DownloadableModelFile> watermark) {
        set_script_model_download_files_for_testing(std::move(selection), std::move(watermark));
    }
    ~ScriptFiles() { set_script_model_download_files_for_testing({}, {}); }
    ScriptFiles(const ScriptFiles&) = delete;
    ScriptFiles& operator=(const ScriptFiles&) = delete;
};

class DownloadHooks {
public:
    explicit DownloadHooks(int transfer_timeout_ms) {
        ModelDownloadTestHooks hooks;
        hooks.transfer_timeout_ms = transfer_timeout_ms;
        set_model_download_test_hooks(hooks);
    }
    ~DownloadHooks() { set_model_download_test_hooks({}); }
    DownloadHooks(const DownloadHooks&) = delete;
    DownloadHooks& operator=(const DownloadHooks&) = delete;
};

// A downloaded-model folder of the test's own, made before the window so the
// window never sets one up from an earlier test's environment; the folder an
// earlier test of the process left comes back afterwards.
class ModelsFolder {
public:
    ModelsFolder() { ai::set_downloaded_model_directory(folder_.path()); }
    ~ModelsFolder() {
        ai::set_downloaded_model_directory(previous_);
        ai::set_high_quality_model_enabled(previous_high_quality_);
    }
    ModelsFolder(const ModelsFolder&) = delete;
    ModelsFolder& operator=(const ModelsFolder&) = delete;

    [[nodiscard]] QString file(const char* name) const {
        return QString::fromStdString((folder_ / name).string());
    }
    [[nodiscard]] bool empty() const { return std::filesystem::is_empty(folder_.path()); }

private:
    std::filesystem::path previous_ = ai::downloaded_model_directory();
    bool previous_high_quality_ = ai::high_quality_model_enabled();
    test::ScratchFolder folder_{"velmor-script-models"};
};

TEST(ScriptModelDownloads, APinnedFileArrivesAndAnotherIsRefusedWithItsReason) {
    const ModelsFolder models;
    test::LoopbackHttpServer server;
    QByteArray changed = kBody;
    changed.back() = 'X';
    server.set("/mark.bin", {200, changed, {}});
    const ScriptFiles files(selection_files(server), {pinned("mark.bin", server.url("/mark.bin"))});
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::StatusMessages shown(window.statusBar());

    EXPECT_EQ(test::run_window_script(window, "return app.downloadObjectSelectionModel();"), "[true]");
    QFile arrived(models.file(ai::kHighQualityEncoderFile));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), kBody);
    EXPECT_TRUE(ai::high_quality_model_available());

    EXPECT_EQ(test::run_window_script(window, "return app.downloadWatermarkModels();"),
              "error: The watermark models could not be downloaded: mark.bin did not match its expected checksum");
    EXPECT_FALSE(QFile::exists(models.file("mark.bin")));
    EXPECT_EQ(test::run_window_script(window, "return app.watermarkModelsAvailable;"), "[false]");
    // A run's download keeps the person's status bar as it was.
    EXPECT_TRUE(shown.taken().isEmpty());
}

TEST(ScriptModelDownloads, AStopOfTheRunEndsAHangingDownloadAndLeavesNothing) {
    const ModelsFolder models;
    test::LoopbackHttpServer server;
    std::vector<DownloadableModelFile> selection = selection_files(server);
    // Both first requests stay silent; left alone, the download would give
    // up on them after a short time-out and get the file from its retry.
    const DownloadHooks hooks(3000);
    server.stall(path_of(ai::kHighQualityEncoderFile), 1);
    server.stall("/mark.bin", 1);
    server.set("/mark.bin", {200, kBody, {}});
    const ScriptFiles files(std::move(selection), {pinned("mark.bin", server.url("/mark.bin"))});
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    ScriptEngineHost* host = window.script_engine_host();
    for (const char* call : {"app.downloadObjectSelectionModel()", "app.downloadWatermarkModels()"}) {
        SCOPED_TRACE(call);
        const int before = server.requests();
        // The stop comes once the hanging request has reached the server.
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, &stopper, [&] {
            if (server.requests() > before) {
                host->interrupt_from_any_thread();
                stopper.stop();
            }
        });
        stopper.start(10);
        const QString result = test::run_window_script(window, QStringLiteral("return %1;").arg(QLatin1String(call)));
        host->clear_external_interrupt();
        EXPECT_EQ(host->run(), nullptr);
        // A stopped run sets no result.
        EXPECT_EQ(result, "[null]");
        EXPECT_EQ(server.requests(), before + 1);
        EXPECT_TRUE(models.empty());
    }
    EXPECT_FALSE(ai::high_quality_model_available());
}

}  // namespace
}  // namespace velmor::ui
