#pragma once

// Downloading pinned files (model weights, updates) into a folder: each file
// is saved only when its size and SHA-256 match what the caller pinned, over
// https only (plain http only to a loopback host).

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace velmor::ui {

struct DownloadableModelFile {
    QString name;
    QUrl url;
    qint64 size = 0;
    QByteArray sha256;
    std::vector<QUrl> fallback_urls;
};

struct ModelDownloadProgress {
    qint64 received = 0;
    qint64 total = 0;
    int file_index = 0;
    int file_count = 0;
    QString file_name;
    qint64 file_size = 0;
    qint64 file_received = 0;
    QUrl url;
};

struct ModelDownloadResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
};

// A running download. GUI thread only.
class ModelDownload {
public:
    virtual ~ModelDownload();
    // Aborts the transfer; the job then ends with `cancelled`. When nothing
    // runs, the job ends at once with `cancelled`.
    virtual void cancel() = 0;
};

// Downloads the files one after another into `folder`, skipping those already
// there with the pinned size and checksum. `progress` and `done` run on the
// context's thread; `done` runs exactly once unless the context is destroyed
// first. A file whose bytes differ from its pin never appears in the folder.
std::shared_ptr<ModelDownload> start_model_download(QObject* context, QString folder,
                                                    std::vector<DownloadableModelFile> files,
                                                    std::function<void(const ModelDownloadProgress&)> progress,
                                                    std::function<void(ModelDownloadResult)> done);

}  // namespace velmor::ui
