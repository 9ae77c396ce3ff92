/*
 * Sends requests to the image service over HTTP and passes each outcome to the caller's callbacks.
 * A new request first cancels the running one; a POST then builds its body on a worker thread,
 * comes back to the owner's thread to be sent, and ends in the same reply handler a GET uses. The
 * generation counter ties a worker's result to the request that started it, and properties set on
 * a reply tell a cancelled or oversized transfer from a network failure.
 */
#include "ui/openai/image_service_client.h"

#include "ui/shell/update_check.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <memory>
#include <mutex>

namespace velmor::ui::openai {

namespace {

constexpr const char* kContext = "velmor::ui::OpenAiImagesDialog";
// Both marks are set on a reply before abort(), since abort() makes the reply finish and the
// finished handler must then know why.
constexpr const char* kCancelledProperty = "velmorCancelled";
constexpr const char* kTooLargeProperty = "velmorTooLarge";

QString tr(const char* text) { return QCoreApplication::translate(kContext, text); }

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace

QString default_model() { return QStringLiteral("gpt-image-2.6-sunburst"); }

QUrl default_base_url() { return QUrl(QStringLiteral("https://api.openai.com/v1")); }

// Trimming drops a stray space or newline that would otherwise end up inside the header value.
QString environment_api_key() { return qEnvironmentVariable("OPENAI_API_KEY").trimmed(); }

QUrl configured_base_url() {
    const QString named = qEnvironmentVariable("VELMOR_OPENAI_BASE_URL");
    if (named.isEmpty()) {
        return default_base_url();
    }
    const QUrl url(named, QUrl::TolerantMode);
    if (update_address_is_safe(url)) {
        return url;
    }
    // The address itself is not echoed: whatever it holds stays out of logs.
    static std::once_flag said;
    std::call_once(said, [] {
        std::fputs("Velmor: VELMOR_OPENAI_BASE_URL is not an https address nor an http address on this computer; "
                   "the image service uses its default address.\n",
                   stderr);
    });
    return default_base_url();
}

QByteArray authorization_value(const QString& api_key) { return "Bearer " + api_key.toUtf8(); }

// The base address is read from the environment here, so a later change of the variable does not
// reach an existing client.
Client::Client(QObject* owner_object)
    : owner(owner_object),
      manager(new QNetworkAccessManager(owner_object)),
      base_url(configured_base_url()),
      context_(new QObject(owner_object)) {}

// The owner must still exist here, as context_ is its child held by plain pointer. Cancelling
// comes first so that the aborted reply still finds its finished handler, which schedules its
// deletion.
Client::~Client() {
    cancel();
    delete context_;
}

// A POST passes through two phases: preparing covers the worker building the body, and reply
// covers the transfer.
bool Client::busy() const { return preparing || !reply.isNull(); }

void Client::cancel() {
    // A worker cannot be interrupted, so its result is made stale instead. From 0, a first POST
    // cancels (1) and takes number 2; a second cancels (3) and takes 4, so the first worker's 2 no
    // longer matches and its body is dropped.
    ++generation;
    preparing = false;
    if (QObject* running = reply.data()) {
        // Cleared before abort(), so the client already counts as idle if the finished handler
        // runs inside that call.
        reply = nullptr;
        running->setProperty(kCancelledProperty, true);
        static_cast<QNetworkReply*>(running)->abort();
    }
}

QNetworkRequest Client::make_request(const QString& endpoint) const {
    QUrl url = base_url;
    // Read fully decoded because setPath() expects a decoded path; percent signs would otherwise
    // be encoded twice. Trailing slashes go, so "/v1/" plus "/models" gives "/v1/models".
    QString base_path = url.path(QUrl::FullyDecoded);
    while (base_path.endsWith(QLatin1Char('/'))) {
        base_path.chop(1);
    }
    url.setPath(base_path + endpoint);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization_value(api_key));
    // The bearer header must never follow a redirect to another host or to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The default of 360000 ms is six minutes. When it expires Qt aborts the reply with
    // OperationCanceledError, which watch() reports as a missing answer.
    request.setTransferTimeout(transfer_timeout_ms);
    return request;
}

// Makes the reply the current one and settles its outcome. The object must really be a
// QNetworkReply, as the cast is unchecked. Help from an earlier error is cleared so it cannot
// appear beside this request's result.
void Client::watch(QObject* network_reply, std::function<void(QByteArray)> on_done,
                   std::function<void(QString)> on_error) {
    auto* watched = static_cast<QNetworkReply*>(network_reply);
    reply = watched;
    error_help = {};
    const qint64 limit = reply_limit_bytes;
    // A size equal to the limit passes; one byte more aborts. The property keeps later progress
    // signals from aborting again, and the limit is copied, so changing the member affects later
    // requests.
    const auto stop_when_too_large = [watched, limit](qint64 size) {
        if (size > limit && !watched->property(kTooLargeProperty).toBool()) {
            watched->setProperty(kTooLargeProperty, true);
            watched->abort();
        }
    };
    // Stops an oversized reply before its body arrives. Without a Content-Length the value reads
    // as 0 and passes, which leaves the check to the progress signal below.
    QObject::connect(watched, &QNetworkReply::metaDataChanged, context_, [watched, stop_when_too_large] {
        stop_when_too_large(watched->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(watched, &QNetworkReply::downloadProgress, context_,
                     [stop_when_too_large](qint64 received, qint64) { stop_when_too_large(received); });
    QObject::connect(watched, &QNetworkReply::finished, context_,
                     [this, watched, on_done = std::move(on_done), on_error = std::move(on_error)] {
                         // Scheduled before the early returns, so the reply is released on each
                         // path.
                         watched->deleteLater();
                         if (watched->property(kCancelledProperty).toBool()) {
                             return;
                         }
                         // Cleared before a callback runs, so the callback sees an idle client and
                         // may start a new request. The comparison protects a newer reply.
                         if (reply.data() == watched) {
                             reply = nullptr;
                         }
                         if (watched->property(kTooLargeProperty).toBool()) {
                             on_error(unreadable_reply_message());
                             return;
                         }
                         // Stays 0 when no HTTP response arrived, which separates network failures
                         // from error statuses below.
                         const int status = watched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         const QByteArray body = watched->isOpen() ? watched->readAll() : QByteArray();
                         const QNetworkReply::NetworkError error = watched->error();
                         if (status >= 200 && status <= 299 && error == QNetworkReply::NoError) {
                             on_done(body);
                         } else if (status > 0) {
                             // Set before on_error, so the callback can already read the matching
                             // help.
                             error_help = api_error_help(body, status);
                             on_error(api_error_message(body, status));
                         } else if (error == QNetworkReply::OperationCanceledError) {
                             on_error(tr("OpenAI did not answer in time."));
                         } else {
                             on_error(tr("Could not reach OpenAI: %1").arg(watched->errorString()));
                         }
                     });
}

void Client::post_prepared(const QString& endpoint, const QByteArray& content_type, std::function<QByteArray()> prepare,
                           std::function<void(QByteArray)> on_done, std::function<void(QString)> on_error) {
    cancel();
    path = endpoint;
    preparing = true;
    const std::uint64_t number = ++generation;
    // Shared by the worker, which fills it, and the handler, which reads it after the thread has
    // finished, so the two do not touch it at once.
    auto body = std::make_shared<QByteArray>();
    QThread* worker = QThread::create([body, prepare = std::move(prepare)] { *body = prepare(); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // context_ lives on the owner's thread, so this handler is queued there. Both connections are
    // made before start(), or a quick worker could finish unnoticed.
    QObject::connect(worker, &QThread::finished, context_,
                     [this, number, endpoint, content_type, body, on_done = std::move(on_done),
                      on_error = std::move(on_error)]() mutable {
                         if (generation != number) {
                             return;
                         }
                         preparing = false;
                         // Built after preparation, so api_key and base_url are read now rather
                         // than when the call was made.
                         QNetworkRequest request = make_request(endpoint);
                         request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(content_type));
                         watch(manager->post(request, *body), std::move(on_done), std::move(on_error));
                     });
    worker->start();
}

void Client::list_models(std::function<void(QList<QString>)> on_done, std::function<void(QString)> on_error) {
    cancel();
    path = QStringLiteral("/models");
    watch(manager->get(make_request(path)),
          [on_done = std::move(on_done), on_error](const QByteArray& body) {
              QString message;
              QList<QString> ids = image_model_ids(body, &message);
              // Success is judged by the message, because an empty list is a valid answer for a
              // key without image models.
              if (!message.isEmpty()) {
                  on_error(message);
              } else {
                  on_done(std::move(ids));
              }
          },
          on_error);
}

void Client::generate(const GenerateRequest& request, std::function<void(GenerateResult)> on_done,
                      std::function<void(QString)> on_error) {
    const bool creation = request.references.isEmpty() && request.image.isNull();
    // Made here rather than in the worker, since the Content-Type header and the body must carry
    // the same boundary.
    const QByteArray boundary = "velmor-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const auto read = [on_done = std::move(on_done), on_error](const QByteArray& body) {
        QString message;
        GenerateResult result = parse_images_response(body, &message);
        if (result.images.isEmpty()) {
            on_error(message);
        } else {
            on_done(std::move(result));
        }
    };
    if (creation) {
        post_prepared(QStringLiteral("/images/generations"), "application/json",
                      [request] { return compact(generation_request_json(request)); }, read, on_error);
    } else {
        post_prepared(QStringLiteral("/images/edits"), "multipart/form-data; boundary=" + boundary,
                      [request, boundary] { return edits_multipart_body(request, boundary); }, read, on_error);
    }
}

void Client::describe(const QImage& image, std::function<void(DescribeResult)> on_done,
                      std::function<void(QString)> on_error) {
    post_prepared(
        QStringLiteral("/responses"), "application/json",
        [image] { return compact(describe_request_json(image, QString::fromLatin1(kDescribeModel))); },
        [on_done = std::move(on_done), on_error](const QByteArray& body) {
            QString message;
            DescribeResult result = parse_describe_response(body, &message);
            // The parser sets a message whenever it found no text, so an empty message means a
            // usable description.
            if (!message.isEmpty()) {
                on_error(message);
            } else {
                on_done(std::move(result));
            }
        },
        on_error);
}

}  // namespace velmor::ui::openai
