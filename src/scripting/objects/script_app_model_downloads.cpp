// app's model downloads: the pinned object selection and watermark model
// files fetched into the downloaded-model folder while the script waits,
// through the same waits as the window's own downloads.

#include "scripting/objects/script_app_object.h"

#include <functional>
#include <utility>

#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/shell/model_files.h"
#include "ui/window/model_download_wait.h"
#include "ui/window/selection/high_quality_object_selection_model.h"

namespace velmor::ui {

using script_objects::ApiCall;
using script_objects::host_text;

namespace {

std::vector<DownloadableModelFile>& watermark_test_files() {
    static std::vector<DownloadableModelFile> files;
    return files;
}

// A run's download shows nothing; a stop of the run cancels it, and every
// report counts as the run being alive.
ModelDownloadWait script_wait(ScriptEngineHost& host) {
    ModelDownloadWait wait;
    wait.show_dialog = false;
    wait.show_status = false;
    wait.progressed = [&host] { host.keep_alive_for_ui(); };
    wait.stop_requested = [&host] { return host.external_interrupt_requested(); };
    return wait;
}

// The download, with its failure thrown as `failure` ("%1" the reason); no
// reason means it was cancelled.
bool run_download(ScriptEngineHost& host, const char* member, const char* failure,
                  const std::function<bool(ModelDownloadWait, QString*)>& download) {
    if (host.attached_client_run()) {
        host.throw_js_error(host_text("%1 is refused for a client attached to the person's window: downloading "
                                      "models needs their consent.")
                                .arg(QLatin1String(member)));
        return false;
    }
    QString error;
    if (download(script_wait(host), &error)) {
        return true;
    }
    if (error.isEmpty()) {
        host.throw_js_error(host_text("The download was cancelled."));
    } else {
        host.throw_js_error(host_text(failure).arg(error));
    }
    return false;
}

}  // namespace

void set_script_model_download_files_for_testing(std::vector<DownloadableModelFile> object_selection,
                                                 std::vector<DownloadableModelFile> watermark) {
    set_high_quality_download_files_for_testing(std::move(object_selection));
    watermark_test_files() = std::move(watermark);
}

bool ScriptAppObject::downloadObjectSelectionModel() {
    ApiCall call(host_);
    // The window's own download: the selection commands find the model at once.
    return run_download(host_, "downloadObjectSelectionModel", "The High Quality model could not be downloaded: %1",
                        [this](ModelDownloadWait wait, QString* error) {
                            return download_high_quality_object_selection_model(host_.window(), std::move(wait),
                                                                                error);
                        });
}

bool ScriptAppObject::downloadWatermarkModels() {
    ApiCall call(host_);
    return run_download(host_, "downloadWatermarkModels", "The watermark models could not be downloaded: %1",
                        [this](ModelDownloadWait wait, QString* error) {
                            wait.files = watermark_test_files().empty() ? watermark_model_files()
                                                                        : watermark_test_files();
                            const ModelDownloadResult result = wait_for_model_download(host_.window(), wait);
                            if (!result.ok) {
                                *error = result.cancelled ? QString() : result.error;
                            }
                            return result.ok;
                        });
}

}  // namespace velmor::ui
