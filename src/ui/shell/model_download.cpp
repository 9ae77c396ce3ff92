#include "ui/shell/model_download.h"

#include "ui/shell/update_check.h"
#include "ui/shell/update_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <exception>
#include <span>
#include <utility>

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

ModelDownload::~ModelDownload() = default;

namespace {

constexpr int kMaxRedirects = 5;
constexpr int kMaxRetries = 3;
constexpr int kRetryStepMs = 400;
// The transfer ends when no byte arrived for this long.
constexpr int kIdleTimeoutMs = 30000;

bool transient_error(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            return true;
        default:
            return false;
    }
}

// A plain file name: the download never leaves its folder.
bool plain_file_name(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool valid_pin(const DownloadableModelFile& file) {
    const QByteArray sha = file.sha256.toLower();
    return file.size > 0 && sha.size() == 64 && QByteArray::fromHex(sha).toHex() == sha;
}

class Job final : public ModelDownload, public std::enable_shared_from_this<Job> {
public:
    Job(QObject* context, QString folder, std::vector<DownloadableModelFile> files,
        std::function<void(const ModelDownloadProgress&)> progress, std::function<void(ModelDownloadResult)> done)
        : context_(context), folder_(std::move(folder)), files_(std::move(files)), progress_(std::move(progress)),
          done_(std::move(done)) {
        for (const DownloadableModelFile& file : files_) {
            total_ += file.size;
        }
    }

    void start() {
        self_ = shared_from_this();
        if (!QDir().mkpath(folder_)) {
            finish_later({false, false, QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(folder_))});
            return;
        }
        manager_ = new QNetworkAccessManager(context_);
        QTimer::singleShot(0, context_, [weak = weak_from_this()] {
            if (const auto job = weak.lock()) {
                job->next_file();
            }
        });
    }

    void cancel() override {
        if (finished_) {
            return;
        }
        cancelled_ = true;
        if (reply_ != nullptr) {
            reply_->abort();
            return;
        }
        finish({false, true, {}});
    }

private:
    void next_file() {
        if (finished_) {
            return;
        }
        if (cancelled_) {
            finish({false, true, {}});
            return;
        }
        if (file_index_ >= files_.size()) {
            finish({true, false, {}});
            return;
        }
        const DownloadableModelFile& file = files_[file_index_];
        if (!plain_file_name(file.name)) {
            finish({false, false, QStringLiteral("could not write %1").arg(file.name)});
            return;
        }
        if (!valid_pin(file)) {
            finish({false, false, QStringLiteral("%1 did not match its expected checksum").arg(file.name)});
            return;
        }
        if (file_matches_checksum(target_path(), file.size, file.sha256)) {
            done_bytes_ += file.size;
            ++file_index_;
            next_file();
            return;
        }
        urls_.clear();
        urls_.push_back(file.url);
        urls_.insert(urls_.end(), file.fallback_urls.begin(), file.fallback_urls.end());
        url_index_ = 0;
        attempt_ = 0;
        start_attempt();
    }

    [[nodiscard]] QString target_path() const { return folder_ + QLatin1Char('/') + files_[file_index_].name; }

    void start_attempt() {
        const QUrl url = urls_[url_index_];
        if (!update_address_is_safe(url)) {
            fail_address(QStringLiteral("%1 is not an https address").arg(url.toDisplayString()));
            return;
        }
        save_ = std::make_unique<AtomicFileReplacement>(to_filesystem_path(target_path()), true);
        if (!save_->created()) {
            save_.reset();
            finish({false, false, QStringLiteral("could not write %1").arg(QDir::toNativeSeparators(target_path()))});
            return;
        }
        hash_.reset();
        file_received_ = 0;
        overflow_ = false;
        write_failed_ = false;
        QNetworkRequest request = update_network_request(url, kIdleTimeoutMs);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        reply_ = manager_->get(request);
        refused_redirect_ = follow_only_safe_redirects(reply_);
        QObject::connect(reply_, &QNetworkReply::readyRead, context_, [weak = weak_from_this(), url] {
            if (const auto job = weak.lock()) {
                job->read_chunk(url);
            }
        });
        QObject::connect(reply_, &QNetworkReply::finished, context_, [weak = weak_from_this(), url] {
            if (const auto job = weak.lock()) {
                job->reply_finished(url);
            }
        });
        report_progress(url);
    }

    void read_chunk(const QUrl& url) {
        if (reply_ == nullptr) {
            return;
        }
        const QByteArray chunk = reply_->readAll();
        const qint64 expected = files_[file_index_].size;
        // More bytes than pinned can never match: stop reading at once.
        if (file_received_ + chunk.size() > expected) {
            overflow_ = true;
            reply_->abort();
            return;
        }
        if (!save_->write_through_handle(std::as_bytes(
                std::span(chunk.constData(), static_cast<std::size_t>(chunk.size()))))) {
            write_failed_ = true;
            reply_->abort();
            return;
        }
        hash_.addData(chunk);
        file_received_ += chunk.size();
        report_progress(url);
    }

    void report_progress(const QUrl& url) {
        if (!progress_) {
            return;
        }
        const DownloadableModelFile& file = files_[file_index_];
        ModelDownloadProgress progress;
        progress.received = done_bytes_ + file_received_;
        progress.total = total_;
        progress.file_index = static_cast<int>(file_index_) + 1;
        progress.file_count = static_cast<int>(files_.size());
        progress.file_name = file.name;
        progress.file_size = file.size;
        progress.file_received = file_received_;
        progress.url = url;
        progress_(progress);
    }

    void reply_finished(const QUrl& url) {
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        if (reply == nullptr) {
            return;
        }
        reply->deleteLater();
        if (!overflow_ && !write_failed_ && reply->error() == QNetworkReply::NoError) {
            read_remaining(*reply, url);
        }
        const DownloadableModelFile& file = files_[file_index_];
        if (cancelled_) {
            save_.reset();
            finish({false, true, {}});
            return;
        }
        if (write_failed_) {
            const QString error = QString::fromStdString(save_->error().message());
            save_.reset();
            finish({false, false,
                    QStringLiteral("could not save %1: %2").arg(QDir::toNativeSeparators(target_path()), error)});
            return;
        }
        if (*refused_redirect_) {
            save_.reset();
            fail_address(QStringLiteral("unexpected redirect for %1").arg(file.name));
            return;
        }
        if (!overflow_ && reply->error() != QNetworkReply::NoError) {
            save_.reset();
            if (transient_error(reply->error()) && attempt_ < kMaxRetries) {
                ++attempt_;
                file_received_ = 0;
                QTimer::singleShot(kRetryStepMs * attempt_, context_, [weak = weak_from_this()] {
                    if (const auto job = weak.lock(); job && !job->finished_) {
                        if (job->cancelled_) {
                            job->finish({false, true, {}});
                        } else {
                            job->start_attempt();
                        }
                    }
                });
                return;
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            fail_address(QStringLiteral("%1: %2 (network error %3%4)")
                             .arg(url.host(), reply->errorString(), QString::number(static_cast<int>(reply->error())),
                                  status > 0 ? QStringLiteral(", HTTP %1").arg(status) : QString()));
            return;
        }
        const bool matches = !overflow_ && file_received_ == file.size &&
                             hash_.result().toHex() == file.sha256.toLower();
        if (!matches) {
            save_.reset();
            fail_address(QStringLiteral("%1 did not match its expected checksum").arg(file.name));
            return;
        }
        try {
            save_->commit("could not save");
        } catch (const FileReplacementError& failure) {
            const QString error = QString::fromStdString(failure.reason().message());
            save_.reset();
            finish({false, false,
                    QStringLiteral("could not save %1: %2").arg(QDir::toNativeSeparators(target_path()), error)});
            return;
        }
        save_.reset();
        done_bytes_ += file.size;
        ++file_index_;
        next_file();
    }

    void read_remaining(QNetworkReply& reply, const QUrl& url) {
        if (reply.bytesAvailable() > 0) {
            reply_ = &reply;
            read_chunk(url);
            reply_ = nullptr;
        }
    }

    // This address failed: the next fallback address, else the job fails with `error`.
    void fail_address(const QString& error) {
        if (url_index_ + 1 < urls_.size()) {
            ++url_index_;
            attempt_ = 0;
            start_attempt();
            return;
        }
        finish({false, false, error});
    }

    void finish_later(ModelDownloadResult result) {
        QTimer::singleShot(0, context_, [weak = weak_from_this(), result = std::move(result)] {
            if (const auto job = weak.lock()) {
                job->finish(result);
            }
        });
    }

    void finish(const ModelDownloadResult& result) {
        if (finished_) {
            return;
        }
        finished_ = true;
        if (manager_ != nullptr) {
            manager_->deleteLater();
            manager_ = nullptr;
        }
        auto done = std::move(done_);
        const auto keep = std::move(self_);
        if (done && context_) {
            done(result);
        }
    }

    QPointer<QObject> context_;
    QString folder_;
    std::vector<DownloadableModelFile> files_;
    std::function<void(const ModelDownloadProgress&)> progress_;
    std::function<void(ModelDownloadResult)> done_;
    std::shared_ptr<Job> self_;
    QPointer<QNetworkAccessManager> manager_;
    QNetworkReply* reply_ = nullptr;
    std::shared_ptr<bool> refused_redirect_ = std::make_shared<bool>(false);
    std::unique_ptr<AtomicFileReplacement> save_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    std::vector<QUrl> urls_;
    std::size_t file_index_ = 0;
    std::size_t url_index_ = 0;
    int attempt_ = 0;
    qint64 total_ = 0;
    qint64 done_bytes_ = 0;
    qint64 file_received_ = 0;
    bool overflow_ = false;
    bool write_failed_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};

}  // namespace

std::shared_ptr<ModelDownload> start_model_download(QObject* context, QString folder,
                                                    std::vector<DownloadableModelFile> files,
                                                    std::function<void(const ModelDownloadProgress&)> progress,
                                                    std::function<void(ModelDownloadResult)> done) {
    if (context == nullptr) {
        return {};
    }
    auto job = std::make_shared<Job>(context, std::move(folder), std::move(files), std::move(progress),
                                     std::move(done));
    job->start();
    return job;
}

}  // namespace velmor::ui
