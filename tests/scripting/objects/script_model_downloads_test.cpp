// app.downloadObjectSelectionModel and app.downloadWatermarkModels against a
// loopback server standing in for the pinned sources: a file whose checksum
// matches its pin arrives, any other is refused and leaves nothing behind.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "scripting/objects/script_app_object.h"
#include "support/loopback_http_server.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "support/window_script.h"

namespace velmor::ui {
namespace {

const QByteArray kBody = QByteArrayLiteral("model weights stand-in");

DownloadableModelFile pinned(const QString& name, const QString& url) {
    return {name, QUrl(url), kBody.size(), QCryptographicHash::hash(kBody, QCryptographicHash::Sha256).toHex(), {}};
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

TEST(ScriptModelDownloads, APinnedFileArrivesAndAnotherIsRefusedWithItsReason) {
    QTemporaryDir models;
    test::ScopedEnv folder("VELMOR_DOWNLOADED_MODELS_DIR", models.path().toUtf8().constData());
    test::LoopbackHttpServer server;
    server.set("/sam.bin", {200, kBody, {}});
    QByteArray changed = kBody;
    changed.back() = 'X';
    server.set("/mark.bin", {200, changed, {}});
    const ScriptFiles files({pinned("sam.bin", server.url("/sam.bin"))}, {pinned("mark.bin", server.url("/mark.bin"))});
    test::WindowHarness harness;
    MainWindow& window = harness.window();

    EXPECT_EQ(test::run_window_script(window, "return app.downloadObjectSelectionModel();"), "[true]");
    QFile arrived(QDir(models.path()).filePath("sam.bin"));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), kBody);

    EXPECT_EQ(test::run_window_script(window, "return app.downloadWatermarkModels();"),
              "error: The watermark models could not be downloaded: mark.bin did not match its expected checksum");
    EXPECT_FALSE(QFile::exists(QDir(models.path()).filePath("mark.bin")));
    EXPECT_EQ(test::run_window_script(window, "return app.watermarkModelsAvailable;"), "[false]");
}

}  // namespace
}  // namespace velmor::ui
