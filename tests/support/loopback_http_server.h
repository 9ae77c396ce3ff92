#pragma once

// A tiny HTTP/1.1 server on the loopback address: each path answers a fixed
// status, body and extra headers; the connection closes after each answer.
// Over TLS when given a certificate and key (see make_loopback_certificate).
// It answers at most `request_limit` requests and closes any further one.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velmor::test {

class LoopbackHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray headers;  // extra header lines, each ending in "\r\n"
        // A Content-Length other than the body's: with a larger one the
        // connection stays open after the body, as a long transfer would.
        qint64 declared_length = -1;
        // No Content-Length at all: the body ends when the connection closes.
        bool unannounced_length = false;
    };
    // One request as it arrived: its method, path, header block and body
    // (read whole when it carries a Content-Length).
    struct Received {
        QByteArray method;
        QString path;
        QByteArray headers;
        QByteArray body;
        [[nodiscard]] QByteArray header(const QByteArray& name) const {
            for (const QByteArray& line : headers.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                    return line.mid(colon + 1).trimmed();
                }
            }
            return {};
        }
    };

    LoopbackHttpServer() : server_(std::make_unique<QTcpServer>()) { listen(); }

    // TLS with this certificate and key.
    LoopbackHttpServer(const QSslCertificate& certificate, const QSslKey& key) : tls_(true) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        server_ = std::move(server);
        listen();
    }

    void set(const QString& path, Answer answer) { answers_[path] = std::move(answer); }
    // The first `count` requests of the path get no answer at all: the
    // connection stays open and silent until the client gives up.
    void stall(const QString& path, int count) { stalls_[path] = count; }
    [[nodiscard]] QString url(const QString& path) const {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(server_->serverPort())
            .arg(path);
    }
    [[nodiscard]] int requests() const { return requests_; }
    [[nodiscard]] const std::vector<Received>& received() const { return received_; }
    // When each request arrived, in milliseconds since the server started.
    [[nodiscard]] const std::vector<qint64>& request_times() const { return request_times_; }
    int request_limit = 20;

private:
    void listen() {
        started_.start();
        server_->listen(QHostAddress::LocalHost, 0);
        // Announced once a connection is ready, also once the TLS handshake is done.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                if (socket->bytesAvailable() > 0) {
                    serve(socket);
                }
            }
        });
    }

    void serve(QTcpSocket* socket) {
        QByteArray& pending = buffers_[socket];
        pending += socket->readAll();
        const qsizetype header_end = pending.indexOf("\r\n\r\n");
        if (header_end < 0) {
            return;
        }
        Received request;
        request.headers = pending.left(header_end + 2);
        const qint64 body_length = request.header("Content-Length").toLongLong();
        if (pending.size() - header_end - 4 < body_length) {
            return;
        }
        request.body = pending.mid(header_end + 4, body_length);
        ++requests_;
        request_times_.push_back(started_.elapsed());
        const QList<QByteArray> words = pending.left(pending.indexOf("\r\n")).split(' ');
        buffers_.erase(socket);
        QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        path = path.left(path.indexOf(QLatin1Char('?')) < 0 ? path.size() : path.indexOf(QLatin1Char('?')));
        request.method = words.value(0);
        request.path = path;
        received_.push_back(std::move(request));
        if (requests_ > request_limit) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (stalls_[path]-- > 0) {
            return;
        }
        const auto found = answers_.find(path);
        const Answer answer = found != answers_.end() ? found->second : Answer{404, "not found", {}};
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        const qint64 length = answer.declared_length >= 0 ? answer.declared_length : answer.body.size();
        if (!answer.unannounced_length) {
            reply += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        reply += "Connection: close\r\n" + answer.headers + "\r\n" + answer.body;
        socket->write(reply);
        if (length <= answer.body.size()) {
            socket->disconnectFromHost();
        }
    }

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    QElapsedTimer started_;
    std::map<QString, Answer> answers_;
    std::map<QString, int> stalls_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::vector<qint64> request_times_;
    std::vector<Received> received_;
    int requests_ = 0;
};

// A self-signed certificate for 127.0.0.1 and its key, made by `openssl req`
// in the folder; clients trust it only where a test says so.
struct LoopbackCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QByteArray pem;
};

inline LoopbackCertificate make_loopback_certificate(const std::filesystem::path& folder) {
    const QString key_path = QString::fromStdString((folder / "loopback.key").string());
    const QString certificate_path = QString::fromStdString((folder / "loopback.pem").string());
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key_path,
                   QStringLiteral("-out"), certificate_path, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        throw std::runtime_error("openssl req failed: " + openssl.readAllStandardError().toStdString());
    }
    QFile certificate_file(certificate_path);
    QFile key_file(key_path);
    if (!certificate_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("openssl req wrote no certificate");
    }
    LoopbackCertificate made;
    made.pem = certificate_file.readAll();
    made.certificate = QSslCertificate(made.pem, QSsl::Pem);
    made.key = QSslKey(key_file.readAll(), QSsl::Rsa, QSsl::Pem);
    return made;
}

// The same server on a thread of its own, for tests that block while a child
// process asks it.
class ThreadedLoopbackHttpServer {
public:
    explicit ThreadedLoopbackHttpServer(std::map<QString, LoopbackHttpServer::Answer> answers) {
        anchor_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &anchor_,
            [this, answers = std::move(answers)] {
                server_ = std::make_unique<LoopbackHttpServer>();
                for (const auto& [path, answer] : answers) {
                    server_->set(path, answer);
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedLoopbackHttpServer() {
        QMetaObject::invokeMethod(&anchor_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    [[nodiscard]] QString url(const QString& path) const { return server_->url(path); }

private:
    QThread thread_;
    QObject anchor_;
    std::unique_ptr<LoopbackHttpServer> server_;
};

}  // namespace velmor::test
