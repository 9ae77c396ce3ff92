// app's model downloads: the pinned object selection and watermark model
// files fetched into the downloaded-model folder while the script waits.

#include "scripting/objects/script_app_object.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/shell/model_files.h"

namespace velmor::ui {

using script_objects::ApiCall;
using script_objects::host_text;

namespace {

// How often a waiting download looks whether the run was stopped.
constexpr int kStopPollMs = 50;

struct TestFiles {
    std::vector<DownloadableModelFile> object_selection;
    std::vector<DownloadableModelFile> watermark;
};

TestFiles& test_files() {
    static TestFiles files;
    return files;
}

// Runs the job to its end in a local loop; a stop of the run cancels it.
ModelDownloadResult download_and_wait(ScriptEngineHost& host, std::vector<DownloadableModelFile> files) {
    std::optional<ModelDownloadResult> result;
    QEventLoop loop;
    const std::shared_ptr<ModelDownload> job = start_model_download(
        &loop, downloaded_models_folder(), std::move(files),
        [&host](const ModelDownloadProgress&) { host.keep_alive_for_ui(); },
        [&result, &loop](ModelDownloadResult done) {
            result = std::move(done);
            loop.quit();
        });
    QTimer stop_watch;
    QObject::connect(&stop_watch, &QTimer::timeout, &loop, [&host, &job] {
        if (job != nullptr && host.external_interrupt_requested()) {
            job->cancel();
        }
    });
    stop_watch.start(kStopPollMs);
    if (!result && job != nullptr) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return result.value_or(ModelDownloadResult{false, true, QString()});
}

// The download, with its failure thrown as `failure` ("%1" the reason).
bool run_download(ScriptEngineHost& host, const char* member, std::vector<DownloadableModelFile> files,
                  const char* failure) {
    if (host.attached_client_run()) {
        host.throw_js_error(host_text("%1 is refused for a client attached to the person's window: downloading "
                                      "models needs their consent.")
                                .arg(QLatin1String(member)));
        return false;
    }
    const ModelDownloadResult result = download_and_wait(host, std::move(files));
    if (result.ok) {
        return true;
    }
    if (result.cancelled || result.error.isEmpty()) {
        host.throw_js_error(host_text("The download was cancelled."));
    } else {
        host.throw_js_error(host_text(failure).arg(result.error));
    }
    return false;
}

}  // namespace

void set_script_model_download_files_for_testing(std::vector<DownloadableModelFile> object_selection,
                                                 std::vector<DownloadableModelFile> watermark) {
    test_files() = {std::move(object_selection), std::move(watermark)};
}

bool ScriptAppObject::downloadObjectSelectionModel() {
    ApiCall call(host_);
    const std::vector<DownloadableModelFile>& files =
        test_files().object_selection.empty() ? high_quality_model_files() : test_files().object_selection;
    const bool ok = run_download(host_, "downloadObjectSelectionModel", files,
                                 "The High Quality model could not be downloaded: %1");
    if (ok) {
        // The selection commands find the model at once.
        configure_downloaded_object_selection_model();
    }
    return ok;
}

bool ScriptAppObject::downloadWatermarkModels() {
    ApiCall call(host_);
    const std::vector<DownloadableModelFile>& files =
        test_files().watermark.empty() ? watermark_model_files() : test_files().watermark;
    return run_download(host_, "downloadWatermarkModels", files, "The watermark models could not be downloaded: %1");
}

}  // namespace velmor::ui
