#pragma once

// The HTTP client of the OpenAI image service. One request runs at a time:
// a new one cancels the one before. POST bodies are built on a short-lived
// worker thread; replies are read and every callback runs on the GUI thread,
// with `owner` as the context of each connection, so no callback runs once
// the owner is gone. Each request ends in exactly one on_done or on_error
// unless it is cancelled or replaced first; then neither runs.
//
// The bearer key goes only into the "Authorization" header of requests to the
// base address, which must be https or http on a loopback address; it is
// never written to a log or a message.

#include "ui/openai/image_service_requests.h"

#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;
class QObject;

namespace velmor::ui::openai {

inline constexpr const char* kDescribeModel = "gpt-6.1-sol";
inline constexpr int kTransferTimeoutMs = 360000;
// Replies above this size are aborted rather than held in memory.
inline constexpr qint64 kReplyLimitBytes = qint64(256) * 1024 * 1024;

[[nodiscard]] QString default_model();
[[nodiscard]] QUrl default_base_url();
// "OPENAI_API_KEY", trimmed; empty when unset.
[[nodiscard]] QString environment_api_key();
// The base address "VELMOR_OPENAI_BASE_URL" names when it is set, not empty
// and safe for the key; otherwise the default (an unsafe one is reported once
// on standard error).
[[nodiscard]] QUrl configured_base_url();
// "Bearer " and the key: the one place the header value is made.
[[nodiscard]] QByteArray authorization_value(const QString& api_key);

class Client {
public:
    explicit Client(QObject* owner);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    [[nodiscard]] bool busy() const;
    void cancel();
    void list_models(std::function<void(QList<QString>)> on_done, std::function<void(QString)> on_error);
    void generate(const GenerateRequest& request, std::function<void(GenerateResult)> on_done,
                  std::function<void(QString)> on_error);
    void describe(const QImage& image, std::function<void(DescribeResult)> on_done,
                  std::function<void(QString)> on_error);

    QObject* owner = nullptr;
    QNetworkAccessManager* manager = nullptr;
    QPointer<QObject> reply;  // the QNetworkReply in flight
    bool preparing = false;
    std::uint64_t generation = 0;
    QUrl base_url;
    QString api_key;  // assigned, trimmed, before each request
    QString path;     // endpoint of the latest request
    ErrorHelp error_help;
    // Fixed for the service; tests shorten them to watch them act.
    int transfer_timeout_ms = kTransferTimeoutMs;
    qint64 reply_limit_bytes = kReplyLimitBytes;

private:
    // Context of every connection, a child of `owner` that dies with the
    // client, so a client destroyed before its owner leaves no callback behind.
    QObject* context_ = nullptr;

    [[nodiscard]] QNetworkRequest make_request(const QString& endpoint) const;
    void watch(QObject* network_reply, std::function<void(QByteArray)> on_done, std::function<void(QString)> on_error);
    void post_prepared(const QString& endpoint, const QByteArray& content_type, std::function<QByteArray()> prepare,
                       std::function<void(QByteArray)> on_done, std::function<void(QString)> on_error);
};

}  // namespace velmor::ui::openai
