#pragma once

// What the end-to-end filter benchmarks share: a PNG of the benchmark's
// pixels in a folder of its own, and one velmor-mcp process (the program
// beside the benchmarks) living in that folder that runs an agent's scripts,
// and the library's own program timed on the same file.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_application.h"
#include "core/model/pixel_buffer.h"

namespace velmor::bench {

// An 8-bit RGBA buffer saved as "in.png"; "out.png" names the result.
class PngFolder {
public:
    PngFolder(const char* program_name, const PixelBuffer& pixels) {
        offscreen_application(program_name);
        QImage image(pixels.width(), pixels.height(), QImage::Format_RGBA8888);
        for (int y = 0; y < pixels.height(); ++y) {
            std::memcpy(image.scanLine(y), pixels.row(y).data(), static_cast<std::size_t>(pixels.width()) * 4);
        }
        ok_ = image.save(input());
    }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] QString input() const { return folder_.filePath("in.png"); }
    [[nodiscard]] QString output() const { return folder_.filePath("out.png"); }
    [[nodiscard]] QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    bool ok_ = false;
};

// VELMOR_MCP_PROGRAM, else the build tree's bin/velmor-mcp.
inline QString connector_program() {
    const QString given = qEnvironmentVariable("VELMOR_MCP_PROGRAM");
    return !given.isEmpty() ? given
                            : QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/velmor-mcp");
}

// The next line of the connector's output, waiting up to 10 minutes for it.
inline QByteArray read_connector_line(QProcess& process, QByteArray& buffer) {
    while (!buffer.contains('\n') && process.waitForReadyRead(600000)) {
        buffer += process.readAllStandardOutput();
    }
    const qsizetype end = buffer.indexOf('\n');
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return line;
}

// One initialized velmor-mcp process whose home and data folders are `folder`.
class ConnectorScripts {
public:
    explicit ConnectorScripts(const QString& folder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            environment.insert(name, folder);
        }
        environment.remove("VELMOR_SETTINGS_DIR");
        environment.insert("VELMOR_NO_UPDATE_CHECK", "1");
        process_.setProcessEnvironment(environment);
        process_.start(connector_program(), QStringList{});
        process_.write(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
                       "\n");
        read_connector_line(process_, buffer_);
    }
    ~ConnectorScripts() {
        process_.closeWriteChannel();
        process_.waitForFinished(60000);
    }
    ConnectorScripts(const ConnectorScripts&) = delete;
    ConnectorScripts& operator=(const ConnectorScripts&) = delete;

    // The request line of one execute_script call.
    [[nodiscard]] static QByteArray script_line(const QString& code) {
        const QJsonObject call{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                               {"params", QJsonObject{{"name", "execute_script"},
                                                      {"arguments", QJsonObject{{"code", code}}}}}};
        return QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n";
    }
    // Sends the line and answers the connector's reply line.
    QByteArray run(const QByteArray& line) {
        process_.write(line);
        return read_connector_line(process_, buffer_);
    }
    [[nodiscard]] qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QByteArray buffer_;
};

// Runs `program` with `arguments` once per iteration; a failure skips the
// benchmark with the end of its standard error.
inline void time_program(benchmark::State& state, const QString& program, const QStringList& arguments) {
    for (auto _ : state) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            const QByteArray error = program.toUtf8() + " failed (is its package installed?): " +
                                     process.readAllStandardError().right(300);
            state.SkipWithError(error.constData());
            break;
        }
    }
}

}  // namespace velmor::bench
