// An agent's cancel while recognizeText waits on a slow scripted engine
// ("VELMOR_FAKE_OCR" with a band delay of minutes, the cancel sent once the
// engine has said it started): the run ends at once with the stop's answer,
// the document keeps its layers and history, and the connector answers the
// next call.

#include "support/qt_print.h"
#include "support/scratch_folder.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

namespace {

using velmor::test::Connector;
using velmor::test::line_of;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;

// Far longer than any wait of the test: an answer at all means the engine was stopped.
constexpr const char* kBandDelayMs = "600000";

// Waits for a file of that name to appear in the folder.
class FileAppears {
public:
    FileAppears(const QString& folder, QString name)
        : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), name_(std::move(name)) {
        if (fd_ >= 0) {
            watch_ = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE | IN_MOVED_TO);
        }
    }
    ~FileAppears() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileAppears(const FileAppears&) = delete;
    FileAppears& operator=(const FileAppears&) = delete;

    [[nodiscard]] bool wait(int limit_ms = 60000) {
        if (fd_ < 0 || watch_ < 0) {
            return false;
        }
        alignas(inotify_event) char buffer[4096];
        pollfd ready{fd_, POLLIN, 0};
        while (poll(&ready, 1, limit_ms) > 0) {
            const ssize_t count = read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QString::fromLocal8Bit(event->name) == name_) {
                    return true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_ = -1;
    int watch_ = -1;
    QString name_;
};

QStringList log_texts(const QJsonObject& result) {
    QStringList texts;
    for (const QJsonValue& entry : result.value("logs").toArray()) {
        texts << entry.toObject().value("text").toString();
    }
    return texts;
}

TEST(McpScriptRecognizeTextStop, ACancelDuringTheEngineAddsNothingAndTheNextCallAnswers) {
    const char* const calls[] = {
        "d.recognizeText({layers: 'visible', grouping: 'lines'})",
        "d.layers[1].recognizeText({layers: 'replace'})",
        "d.recognizeText({rect: {x: 0, y: 0, width: 300, height: 100}, layers: 'hidden'})",
    };
    const velmor::test::ScratchFolder marks("velmor-ocr-stop");
    const QString started = QString::fromStdString((marks / "started").string());
    Connector connector({}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                             {QStringLiteral("VELMOR_FAKE_OCR"), QStringLiteral("20,20,200,30=Hello brave world")},
                             {QStringLiteral("VELMOR_FAKE_OCR_DELAY_MS"), QString::fromLatin1(kBandDelayMs)},
                             {QStringLiteral("VELMOR_FAKE_OCR_STARTED_FILE"), started}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString work = connector.home().work();
    int id = 0;
    for (const char* call_text : calls) {
        SCOPED_TRACE(call_text);
        // The page in one run, its ink in the next: that run is the last undo step.
        const QString document =
            script_result(connector, ++id, "velmor.setResult(app.newDocument(400, 200).id)").toString();
        ASSERT_FALSE(document.isEmpty());
        script_result(connector, ++id,
                      QStringLiteral("app.getDocument('%1').addLayer('Ink').fill('#202020');").arg(document));

        const QString after = QStringLiteral("after-%1.txt").arg(id + 1);
        QFile::remove(started);
        FileAppears reading(QString::fromStdString(marks.path().string()), QStringLiteral("started"));
        const int call = ++id;
        const QString code = QStringLiteral("var d = app.getDocument('%1'); var r = %2;"
                                            "velmor.io.writeTextFile('%3/%4', String(r));")
                                 .arg(document, QString::fromLatin1(call_text), work, after);
        const QJsonObject params{{"name", "execute_script"}, {"arguments", QJsonObject{{"code", code}}}};
        connector.write(
            line_of(QJsonObject{{"jsonrpc", "2.0"}, {"id", call}, {"method", "tools/call"}, {"params", params}}) +
            '\n');
        ASSERT_TRUE(reading.wait());
        connector.write(line_of(QJsonObject{{"jsonrpc", "2.0"},
                                            {"method", "notifications/cancelled"},
                                            {"params", QJsonObject{{"requestId", call}}}}) +
                        '\n');
        // No answer within the wait would mean the engine went on with its band.
        const QJsonObject answer = connector.reply_to(call);
        ASSERT_TRUE(answer.contains("result")) << show(answer);
        const QJsonObject reply = answer.value("result").toObject();
        const QJsonObject result = structured(reply);
        EXPECT_TRUE(reply.value("isError").toBool()) << show(reply);
        EXPECT_EQ(result.value("status").toString(), QStringLiteral("cancelled")) << show(reply);
        EXPECT_EQ(log_texts(result), QStringList{QStringLiteral("Script stopped.")}) << show(reply);
        EXPECT_FALSE(QFile::exists(work + '/' + after));

        // The next call answers: the page as it was, and its last undo step still the ink's.
        const QJsonObject now =
            script_result(connector, ++id,
                          QStringLiteral("var d = app.getDocument('%1');"
                                         "var names = d.layers.map(function (l) { return l.name; });"
                                         "var inkShown = d.layers[1].visible; d.undo();"
                                         "velmor.setResult({names: names, inkShown: inkShown,"
                                         " afterUndo: d.layers.length});")
                              .arg(document))
                .toObject();
        EXPECT_EQ(now.value("names").toArray(), (QJsonArray{"Background", "Ink"})) << show(now);
        EXPECT_TRUE(now.value("inkShown").toBool()) << show(now);
        EXPECT_EQ(now.value("afterUndo").toInt(), 1) << show(now);
    }
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
