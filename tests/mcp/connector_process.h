#pragma once

// One velmor-mcp process, started in folders of its own (or shared ones) and
// spoken to line by line over its standard streams, for the tests that
// drive the program as an agent does.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/wait_limit.h"

namespace velmor::test {

inline std::string show(const QJsonValue& value) {
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

inline QByteArray line_of(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

// The folders a connector lives in: HOME with its configuration, data,
// runtime, temporary and working folders. Several connectors, one after the
// other, may share one.
class ConnectorHome {
public:
    ConnectorHome() {
        for (const char* folder : {"config", "data", "tmp", "runtime", "work"}) {
            QDir(folder_.path()).mkpath(folder);
        }
        QFile::setPermissions(folder_.path() + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    [[nodiscard]] QString path() const { return folder_.path(); }
    [[nodiscard]] QString work() const { return folder_.path() + "/work"; }
    [[nodiscard]] QString temporary() const { return folder_.path() + "/tmp"; }

private:
    QTemporaryDir folder_;
};

// One velmor-mcp process spoken to line by line, in folders of its own or
// in the given ones.
class Connector {
public:
    // `in_child` runs in the child before the program starts (to set resource limits, say).
    explicit Connector(const QStringList& arguments = {}, const std::map<QString, QString>& variables = {},
                       const std::function<void()>& in_child = {}, const QString& program = {})
        : home_(own_home_) {
        start(arguments, variables, in_child, program);
    }
    explicit Connector(const ConnectorHome& home) : home_(home) { start({}, {}, {}, {}); }
    ~Connector() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] const ConnectorHome& home() const { return home_; }
    [[nodiscard]] bool running() const { return process_.state() == QProcess::Running; }

    // Hands the bytes to the process at once.
    void write(const QByteArray& bytes) {
        process_.write(bytes);
        process_.waitForBytesWritten(wait_limit(10000));
    }
    // Hands the bytes to the process and waits until all of them are in the pipe.
    void write_through(const QByteArray& bytes) {
        process_.write(bytes);
        while (process_.bytesToWrite() > 0 && process_.waitForBytesWritten(wait_limit(60000))) {
        }
    }
    [[nodiscard]] qint64 pid() const { return process_.processId(); }
    // The resident size of the process in KiB ("VmHWM:" for its peak), from the kernel; -1 when unknown.
    [[nodiscard]] qint64 resident_kib(const char* field = "VmRSS:") const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QByteArray name(field);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name)) {
                return line.mid(name.size()).trimmed().split(' ').front().toLongLong();
            }
        }
        return -1;
    }
    // Waits for the end; the exit code, -1 when it did not end normally.
    int wait_for_exit() {
        const bool ended = process_.state() == QProcess::NotRunning || process_.waitForFinished(wait_limit(60000));
        if (!ended || process_.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return process_.exitCode();
    }

    // The next line the connector writes; none after 60 s (longer under a
    // sanitizer) or when it has ended.
    std::optional<QJsonObject> next_line(int limit_ms = 60000) { return next_line_within(wait_limit(limit_ms)); }
    std::optional<QJsonObject> next_line_within(int limit_ms) {
        QElapsedTimer clock;
        clock.start();
        while (!buffer_.contains('\n')) {
            if (clock.elapsed() > limit_ms) {
                return std::nullopt;
            }
            if (!process_.waitForReadyRead(100) && process_.state() == QProcess::NotRunning) {
                buffer_ += process_.readAllStandardOutput();
                if (!buffer_.contains('\n')) {
                    return std::nullopt;
                }
                break;
            }
            buffer_ += process_.readAllStandardOutput();
        }
        const qsizetype end = buffer_.indexOf('\n');
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        QJsonParseError error;
        const QJsonObject message = QJsonDocument::fromJson(line, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        // Compact: the writer adds nothing but the line feed.
        EXPECT_EQ(QJsonDocument(message).toJson(QJsonDocument::Compact), line);
        return message;
    }

    // Sends a request and returns its reply; when none comes within the
    // limit, a test failure and an empty object. Notifications met on the
    // way are kept.
    QJsonObject request(const QJsonValue& id, const char* method, const QJsonObject& params = {},
                        int limit_ms = 60000) {
        QJsonObject message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
        if (!params.isEmpty()) {
            message.insert("params", params);
        }
        write(line_of(message) + '\n');
        return reply_to(id, limit_ms);
    }
    QJsonObject reply_to(const QJsonValue& id, int limit_ms = 60000) {
        QElapsedTimer clock;
        clock.start();
        const int limit = wait_limit(limit_ms);
        const auto left = [&] { return static_cast<int>(std::max<qint64>(0, limit - clock.elapsed())); };
        while (const std::optional<QJsonObject> line = next_line_within(left())) {
            if (line->contains("id") && line->value("id") == id) {
                return *line;
            }
            notifications.push_back(*line);
        }
        ADD_FAILURE() << "no reply to " << show(id) << ": " << process_.readAllStandardError().toStdString();
        return {};
    }

    void initialize() {
        const QJsonObject reply = request(0, "initialize",
                                          QJsonObject{{"protocolVersion", "2025-06-18"},
                                                      {"clientInfo", QJsonObject{{"name", "end-to-end"}}}});
        ASSERT_TRUE(reply.contains("result")) << show(reply);
        write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
    }

    // A tools/call; the reply's "result".
    QJsonObject tool(int id, const char* name, const QJsonObject& arguments = {}, int limit_ms = 60000) {
        QJsonObject params{{"name", name}};
        if (!arguments.isEmpty()) {
            params.insert("arguments", arguments);
        }
        return request(id, "tools/call", params, limit_ms).value("result").toObject();
    }

    // Closes standard input and returns the exit code, -1 when the process did not end normally.
    int finish() {
        process_.closeWriteChannel();
        return wait_for_exit();
    }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

    std::vector<QJsonObject> notifications;

private:
    void start(const QStringList& arguments, const std::map<QString, QString>& variables,
               const std::function<void()>& in_child, const QString& program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys()) {
            if (name.startsWith("VELMOR_") || name.startsWith("QT_")) {
                environment.remove(name);
            }
        }
        environment.insert("HOME", home_.path());
        environment.insert("XDG_CONFIG_HOME", home_.path() + "/config");
        environment.insert("XDG_DATA_HOME", home_.path() + "/data");
        environment.insert("XDG_RUNTIME_DIR", home_.path() + "/runtime");
        environment.insert("TMPDIR", home_.temporary());
        environment.insert("VELMOR_NO_UPDATE_CHECK", "1");
        for (const auto& [name, value] : variables) {
            environment.insert(name, value);
        }
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(home_.work());
        if (in_child) {
            process_.setChildProcessModifier(in_child);
        }
        process_.start(program.isEmpty() ? QString(VELMOR_MCP_PROGRAM) : program, arguments);
        started_ = process_.waitForStarted(30000);
    }

    ConnectorHome own_home_;
    const ConnectorHome& home_;
    QProcess process_;
    QByteArray buffer_;
    bool started_ = false;
};

inline QJsonObject structured(const QJsonObject& result) {
    return result.value("structuredContent").toObject();
}

// The result an execute_script call set, expecting the call to succeed.
inline QJsonValue script_result(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result");
}

// The whole reply of an execute_script call expected to fail, as text to
// search for its message.
inline QString script_error(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_TRUE(reply.value("isError").toBool()) << show(reply);
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// A digest of the image get_preview answers, to tell whether the canvas changed.
inline QByteArray preview_digest(Connector& connector, int id) {
    const QJsonObject result = connector.tool(id, "get_preview", {});
    const QJsonObject image = result.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(result);
    return QCryptographicHash::hash(image.value("data").toString().toLatin1(), QCryptographicHash::Sha1);
}

// The first image of a get_preview answer as 32-bit RGB; null when there is none.
inline QImage preview_image(const QJsonObject& preview) {
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    return QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// The message the call raised in an execute_script run, or "" when it raised none.
inline QString call_error(Connector& connector, int id, const QString& call) {
    return script_result(connector, id,
                         QStringLiteral("try { %1; velmor.setResult(''); } catch (e) { velmor.setResult(e.message); }")
                             .arg(call))
        .toString();
}

}  // namespace velmor::test
