#pragma once

// A tiny HTTP/1.1 server on the loopback address: each path answers a fixed
// status, body and extra headers; the connection closes after each answer.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <map>
#include <memory>

namespace velmor::test {

class LoopbackHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray headers;  // extra header lines, each ending in "\r\n"
    };

    LoopbackHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void set(const QString& path, Answer answer) { answers_[path] = std::move(answer); }
    [[nodiscard]] QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    [[nodiscard]] int requests() const { return requests_; }

private:
    void serve(QTcpSocket* socket) {
        QByteArray& pending = buffers_[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n")) {
            return;
        }
        ++requests_;
        const QList<QByteArray> words = pending.left(pending.indexOf("\r\n")).split(' ');
        buffers_.erase(socket);
        QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        path = path.left(path.indexOf(QLatin1Char('?')) < 0 ? path.size() : path.indexOf(QLatin1Char('?')));
        const auto found = answers_.find(path);
        const Answer answer = found != answers_.end() ? found->second : Answer{404, "not found", {}};
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n" + answer.headers + "\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QString, Answer> answers_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    int requests_ = 0;
};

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
