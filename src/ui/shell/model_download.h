#pragma once

// Downloading pinned files (model files, update packages) into a folder, one
// after another: each file is fetched from its primary source or, failing
// that, from its fallbacks in order, transient network failures are retried
// 400, 800 and 1200 ms apart, up to five https redirects are followed, and
// a file is moved into place atomically only when its size and SHA-256 match
// its pin. Sources are https, or plain http to a loopback host. A file
// already there with its pinned size and digest is not fetched again.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace velmor::ui {

struct DownloadableModelFile {
    QString name;  // a plain file name inside the folder
    QUrl url;
    qint64 size = 0;
    QByteArray sha256;  // 64 lower-case hexadecimal characters
    std::vector<QUrl> fallback_urls;
};

struct ModelDownloadProgress {
    qint64 received = 0;  // of the whole job
    qint64 total = 0;
    int file_index = 0;  // 1-based; file_count once every file is done
    int file_count = 0;
    QString file_name;  // empty once every file is done
    qint64 file_size = 0;
    qint64 file_received = 0;  // from the current source
    QUrl source;
};

// Success {true, false, ""}, cancelled {false, true, ""} or failure {false, false, message}.
struct ModelDownloadResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
};

// The running job; it lives only while a shared pointer to it does, so a
// caller keeps the handle until its finish callback has run.
class ModelDownload {
public:
    virtual ~ModelDownload();
    // Ends the job as cancelled, at once or when the running transfer has
    // been aborted; an uncommitted file leaves nothing behind.
    virtual void cancel() = 0;
};

// Starts the job and takes its first steps before returning: when every file
// is already there, the final progress and the success both run inside this
// call. Callbacks run on the context's thread, never after the context is
// destroyed; `done` runs at most once. A null context starts nothing.
std::shared_ptr<ModelDownload> start_model_download(QObject* context, QString folder,
                                                    std::vector<DownloadableModelFile> files,
                                                    std::function<void(const ModelDownloadProgress&)> progress,
                                                    std::function<void(ModelDownloadResult)> done);

// Tests only: certificates (PEM) trusted besides the system's, local file
// sources allowed, and a shorter transfer time-out.
struct ModelDownloadTestHooks {
    QList<QByteArray> trusted_certificates;
    bool allow_local_files = false;
    int transfer_timeout_ms = 60000;
};
void set_model_download_test_hooks(ModelDownloadTestHooks hooks);

}  // namespace velmor::ui
