/*
 * Fetches a list of pinned files one after another into a folder as a single asynchronous job. The
 * job moves from file to file through next_file, request, get and reply_finished; a committed file
 * leads back to next_file, a redirect back to request, and a failed source to fail_or_fall_back.
 * Bytes are hashed and written to a pending replacement as they arrive, and the commit comes only
 * after size and digest agree with the pin. Callbacks hold weak pointers to the job and run in the
 * context's thread, so the job can vanish between any two steps. The indexes, counters and flags
 * of the job are shared by these steps and must be reset at the right transitions.
 */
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
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <span>
#include <utility>

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

ModelDownload::~ModelDownload() = default;

namespace {

// Counted per attempt at a source: both a retry and a change of source start again at zero.
constexpr int kRedirectsFollowed = 5;
// Retries after the first attempt, so one source is tried at most four times before the job moves
// on.
constexpr int kRetries = 3;
constexpr int kHostCheckMs = 10000;
constexpr int kTransferTimeoutMs = 60000;
constexpr int kRetryStepMs = 400;

// One set of hooks for the process, built on first use. It is read again at each check and
// request, so a change also reaches jobs already running.
ModelDownloadTestHooks& test_hooks() {
    static ModelDownloadTestHooks hooks;
    return hooks;
}

// Decides what is worth another try at the same source. Errors outside this list, such as those
// for HTTP statuses like 404, go straight to the next source.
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
    // Both kinds of slash are refused on every platform, so a name cannot pass on one system and
    // mean a subfolder on another.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
           !QDir::isAbsolutePath(name);
}

bool valid_pin(const DownloadableModelFile& file) {
    const QByteArray& sha = file.sha256;
    // The round trip through fromHex and toHex proves the form: fromHex skips characters that are
    // not hexadecimal and toHex writes lower case, so "AB" comes back as "ab" and is refused. This
    // matters because the computed digest is later compared with the pin as lower-case text.
    return file.size > 0 && sha.size() == 64 && QByteArray::fromHex(sha).toHex() == sha;
}

bool allowed_source(const QUrl& url) {
    return update_address_is_safe(url) || (url.isLocalFile() && test_hooks().allow_local_files);
}

class ModelDownloadJob final : public ModelDownload, public std::enable_shared_from_this<ModelDownloadJob> {
public:
    ModelDownloadJob(QObject* context, QString folder, std::vector<DownloadableModelFile> files,
                     std::function<void(const ModelDownloadProgress&)> progress,
                     std::function<void(ModelDownloadResult)> done)
        : context_(context), folder_(std::move(folder)), files_(std::move(files)), on_progress_(std::move(progress)),
          on_finished_(std::move(done)) {
        for (const DownloadableModelFile& file : files_) {
            // The total also counts files already in the folder; next_file adds those to
            // done_bytes_ as it skips them. With files of 100 and 50 bytes and the first one
            // present, progress starts at 100 of 150.
            total_bytes_ += file.size;
        }
    }

    ~ModelDownloadJob() override = default;

    void cancel() override {
        if (finished_) {
            return;
        }
        // Set before the abort, so that reply_finished takes the resulting error for a cancel and
        // not for a time-out.
        cancelled_ = true;
        if (reply_ != nullptr) {
            // The finished signal is delivered through the event loop, so the job ends in
            // reply_finished and not inside this call.
            reply_->abort();
            return;
        }
        // No transfer is running: the job waits for a host check or a retry timer, or is inside a
        // progress callback. Those continuations find finished_ or cancelled_ set and start
        // nothing more.
        finish({false, true, {}});
    }

    // Skips files that are already complete and starts the transfer of the first one that is not.
    // Names and pins are checked when their file is reached, so a bad third entry fails the job
    // after the first two have been saved. An empty list succeeds at once.
    void next_file() {
        while (file_index_ < files_.size()) {
            const DownloadableModelFile& file = files_[file_index_];
            if (!plain_file_name(file.name)) {
                finish({false, false, QStringLiteral("could not write %1").arg(file.name)});
                return;
            }
            // An unpinned file could never match: refused before any transfer.
            if (!valid_pin(file)) {
                finish({false, false, QStringLiteral("%1 did not match its expected checksum").arg(file.name)});
                return;
            }
            if (!file_matches_checksum(target_path(), file.size, file.sha256)) {
                break;
            }
            done_bytes_ += file.size;
            ++file_index_;
        }
        if (file_index_ >= files_.size()) {
            report_progress(0);
            finish({true, false, {}});
            return;
        }
        if (!QDir().mkpath(folder_)) {
            finish({false, false, QStringLiteral("cannot create %1").arg(folder_)});
            return;
        }
        // The per-file state must be cleared before the progress report, because the report
        // derives its source from source_index_.
        file_received_ = 0;
        source_index_ = 0;
        redirects_ = 0;
        retries_ = 0;
        report_progress(0);
        request(current_source());
    }

private:
    [[nodiscard]] QString target_path() const { return QDir(folder_).filePath(files_[file_index_].name); }

    [[nodiscard]] QUrl current_source() const {
        const DownloadableModelFile& file = files_[file_index_];
        // Index 0 is the primary address and index n is fallback n - 1, so the index may run up to
        // the number of fallbacks.
        return source_index_ == 0 ? file.url : file.fallback_urls[source_index_ - 1];
    }

    // Gate for first attempts, retries, fallbacks and redirect targets alike: the address must be
    // allowed and, unless it is a local file, its host must resolve before get opens a transfer.
    void request(const QUrl& url) {
        // A progress callback run just before this call may have cancelled the job; finish then
        // does nothing the second time.
        if (cancelled_) {
            finish({false, true, {}});
            return;
        }
        if (!allowed_source(url)) {
            fail_or_fall_back(QStringLiteral("%1 is not an https address").arg(url.toDisplayString()));
            return;
        }
        if (url.isLocalFile()) {
            get(url);
            return;
        }
        if (!context_) {
            // With the context gone no callback may run, so the job just stops without a result.
            return;
        }
        const QString host = url.host(QUrl::FullyDecoded);
        resolve_host_first(
            context_.data(), host,
            [weak = weak_from_this(), url, host](bool resolved) {
                const auto job = weak.lock();
                if (!job || job->finished_) {
                    return;
                }
                if (job->cancelled_) {
                    job->finish({false, true, {}});
                } else if (resolved) {
                    job->get(url);
                } else {
                    // An unresolved host is not retried; the job goes to the next source at once.
                    job->fail_or_fall_back(QStringLiteral("could not reach %1").arg(host));
                }
            },
            kHostCheckMs);
    }

    void get(const QUrl& url) {
        if (cancelled_) {
            finish({false, true, {}});
            return;
        }
        if (!context_) {
            return;
        }
        if (manager_ == nullptr) {
            // Created on first need and owned by the context, so destroying the context also
            // destroys the manager and its replies.
            manager_ = new QNetworkAccessManager(context_.data());
        }
        // Opened before the request is sent, so a folder that cannot be written ends the job
        // without a transfer. Every attempt starts a new replacement from byte zero; nothing is
        // resumed.
        output_ = std::make_unique<AtomicFileReplacement>(to_filesystem_path(target_path()), true);
        if (!output_->created()) {
            const QString error = QString::fromStdString(output_->error().message());
            output_.reset();
            finish({false, false, QStringLiteral("cannot write %1: %2").arg(target_path(), error)});
            return;
        }
        hash_.reset();
        file_received_ = 0;
        write_failed_ = false;
        QNetworkRequest request(url);
        // Redirects are left to reply_finished, so that each hop is counted and passes through
        // request with its address and host checks.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // The minimum means that the hook can shorten the time-out but never lengthen it.
        request.setTransferTimeout(std::min(kTransferTimeoutMs, test_hooks().transfer_timeout_ms));
        if (!test_hooks().trusted_certificates.isEmpty()) {
            // Works on a copy of the default configuration: the usual authorities stay in force
            // and other requests are unaffected.
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            for (const QByteArray& pem : test_hooks().trusted_certificates) {
                ssl.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
            }
            request.setSslConfiguration(ssl);
        }
        QNetworkReply* reply = manager_->get(request);
        reply_ = reply;
        const std::weak_ptr<ModelDownloadJob> weak = weak_from_this();
        QObject::connect(reply, &QNetworkReply::readyRead, context_.data(), [weak, reply] {
            // Comparing with reply_ ignores late signals of a reply that the job has already left
            // behind.
            if (const auto job = weak.lock(); job && job->reply_ == reply) {
                job->read_available(reply);
            }
        });
        // Queued: an abort from inside a read must not finish the transfer under it.
        // The reply may be gone by then (the manager goes when the job finishes).
        QObject::connect(
            reply, &QNetworkReply::finished, context_.data(),
            [weak, guarded = QPointer<QNetworkReply>(reply)] {
                if (guarded == nullptr) {
                    return;
                }
                const auto job = weak.lock();
                if (job && job->reply_ == guarded) {
                    job->reply_finished(guarded.data());
                } else {
                    guarded->deleteLater();
                }
            },
            Qt::QueuedConnection);
    }

    [[nodiscard]] static int status_of(const QNetworkReply& reply) {
        return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    void read_available(QNetworkReply* reply) {
        if (output_ == nullptr || write_failed_ || overflowed_) {
            return;
        }
        const int status = status_of(*reply);
        // The body of a redirect is not file content. It is drained here so that it reaches
        // neither the digest nor the output.
        if (status >= 300 && status <= 399) {
            (void)reply->readAll();
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) {
            return;
        }
        file_received_ += chunk.size();
        // More bytes than pinned can never match.
        if (file_received_ > files_[file_index_].size) {
            // The abort surfaces as a cancelled operation. This flag lets reply_finished tell it
            // from a time-out, so the same source is not retried.
            overflowed_ = true;
            reply->abort();
            return;
        }
        hash_.addData(chunk);
        if (!output_->write_through_handle(
                std::as_bytes(std::span(chunk.constData(), static_cast<std::size_t>(chunk.size()))))) {
            write_failed_ = true;
            reply->abort();
            return;
        }
        report_progress(file_received_);
    }

    // Settles one transfer. The order of the checks matters: a cancel comes first, then redirects,
    // the remaining bytes, write failures, retries, other errors and finally the pin.
    void reply_finished(QNetworkReply* reply) {
        // Cleared first, so that a cancel from a callback below finishes the job directly and does
        // not abort a reply that has ended.
        reply_ = nullptr;
        reply->deleteLater();
        const bool overflowed = std::exchange(overflowed_, false);
        const DownloadableModelFile& file = files_[file_index_];
        if (cancelled_) {
            output_.reset();
            finish({false, true, {}});
            return;
        }
        QNetworkReply::NetworkError error = reply->error();
        QString error_text = reply->errorString();
        // The network library reports its own transfer time-out as a cancel;
        // nothing here aborted the reply, so it is the time-out.
        if (error == QNetworkReply::OperationCanceledError && !overflowed && !write_failed_) {
            // Renaming the error makes it transient, so a stalled transfer gets its retries.
            error = QNetworkReply::TimeoutError;
            error_text = QStringLiteral("Operation timed out");
        }
        const int status = status_of(*reply);
        if (error == QNetworkReply::NoError && status >= 300 && status <= 399) {
            output_.reset();
            const QUrl target =
                reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            // The counter is compared before it is raised: values 0 to 4 pass, which allows five
            // hops, and the sixth redirect fails the source. A target must be https, even where
            // the first address was plain http to a loopback host.
            if (redirects_++ <= kRedirectsFollowed - 1 && target.isValid() &&
                target.scheme() == QLatin1String("https")) {
                request(target);
            } else {
                fail_or_fall_back(QStringLiteral("unexpected redirect for %1").arg(file.name));
            }
            return;
        }
        if (!overflowed) {
            // Bytes may still be buffered after the last readyRead; they must be hashed and
            // written before the size and digest are compared.
            read_available(reply);
        }
        if (write_failed_) {
            output_.reset();
            // A write failure ends the job without trying fallbacks, since they would be written
            // to the same place.
            finish({false, false, QStringLiteral("could not write %1").arg(file.name)});
            return;
        }
        if (context_ && transient_error(error) && retries_ < kRetries) {
            ++retries_;
            output_.reset();
            // The retry begins at the source's own address and not at the last redirect target, so
            // the hops are counted afresh.
            redirects_ = 0;
            file_received_ = 0;
            report_progress(0);
            // The delay grows with the retry number: 1 x 400, 2 x 400, then 3 x 400 ms.
            QTimer::singleShot(retries_ * kRetryStepMs, context_.data(), [weak = weak_from_this()] {
                if (const auto job = weak.lock(); job && !job->finished_) {
                    job->request(job->current_source());
                }
            });
            return;
        }
        if (error != QNetworkReply::NoError) {
            fail_or_fall_back(QStringLiteral("%1: %2 (network error %3%4)")
                                  .arg(reply->url().host(), error_text,
                                       QString::number(static_cast<int>(error)),
                                       status >= 1 ? QStringLiteral(", HTTP %1").arg(status) : QString()));
            return;
        }
        // The size check catches a transfer that ended short without an error; the digest catches
        // changed content of the right length.
        if (file_received_ != file.size || hash_.result().toHex() != file.sha256) {
            fail_or_fall_back(QStringLiteral("%1 did not match its expected checksum").arg(file.name));
            return;
        }
        try {
            // Until this call the target keeps its former state. Failure is reported by exception
            // and ends the job.
            output_->commit("could not save");
        } catch (const FileReplacementError& failure) {
            const QString reason = QString::fromStdString(failure.reason().message());
            output_.reset();
            finish({false, false, QStringLiteral("could not save %1: %2").arg(file.name, reason)});
            return;
        }
        output_.reset();
        done_bytes_ += file.size;
        // Raised only after the commit and the byte count, so files before file_index_ are
        // complete and done_bytes_ is their sum.
        ++file_index_;
        next_file();
    }

    // Drops the partial output and moves to the next source with fresh retry and redirect counts.
    // With two fallbacks the index goes 0, 1, 2, and the next failure ends the job; only that last
    // error is reported.
    void fail_or_fall_back(const QString& error) {
        output_.reset();
        if (!cancelled_ && source_index_ < files_[file_index_].fallback_urls.size()) {
            ++source_index_;
            redirects_ = 0;
            retries_ = 0;
            file_received_ = 0;
            report_progress(0);
            request(current_source());
            return;
        }
        finish({false, false, error});
    }

    void finish(const ModelDownloadResult& result) {
        if (finished_) {
            return;
        }
        // Set before the callback runs, so a cancel from inside it does nothing and the result is
        // delivered at most once.
        finished_ = true;
        if (manager_ != nullptr) {
            // Deleted later, because this may run inside a handler of one of the manager's own
            // replies.
            manager_->deleteLater();
            manager_ = nullptr;
        }
        if (on_finished_ && context_) {
            on_finished_(result);
        }
    }

    void report_progress(qint64 file_received) {
        if (!on_progress_ || !context_) {
            return;
        }
        ModelDownloadProgress progress;
        // The received figure can fall: a retry or fallback reports zero for the current file
        // again.
        progress.received = done_bytes_ + file_received;
        progress.total = total_bytes_;
        progress.file_count = static_cast<int>(files_.size());
        if (file_index_ < files_.size()) {
            const DownloadableModelFile& file = files_[file_index_];
            progress.file_index = static_cast<int>(file_index_) + 1;
            progress.file_name = file.name;
            progress.file_size = file.size;
            progress.file_received = file_received;
            progress.source = current_source();
        } else {
            // Past the last file there is no entry to describe, and current_source would index
            // beyond the list.
            progress.file_index = progress.file_count;
        }
        on_progress_(progress);
    }

    // Becomes null when the context is destroyed, which silences both callbacks.
    QPointer<QObject> context_;
    QString folder_;
    std::vector<DownloadableModelFile> files_;
    std::function<void(const ModelDownloadProgress&)> on_progress_;
    std::function<void(ModelDownloadResult)> on_finished_;
    QPointer<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    // Held only while an attempt is under way; resetting it abandons whatever has not been
    // committed.
    std::unique_ptr<AtomicFileReplacement> output_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    std::size_t file_index_ = 0;
    std::size_t source_index_ = 0;
    int redirects_ = 0;
    int retries_ = 0;
    qint64 total_bytes_ = 0;
    qint64 done_bytes_ = 0;
    qint64 file_received_ = 0;
    bool overflowed_ = false;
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
    auto job = std::make_shared<ModelDownloadJob>(context, std::move(folder), std::move(files), std::move(progress),
                                                  std::move(done));
    // Must follow construction: weak_from_this yields an empty pointer until a shared pointer owns
    // the job. The job may already be finished when the handle is returned.
    job->next_file();
    return job;
}

void set_model_download_test_hooks(ModelDownloadTestHooks hooks) { test_hooks() = std::move(hooks); }

}  // namespace velmor::ui
