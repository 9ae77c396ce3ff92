// A JPEG save through velmor-mcp whose cancel comes as the new file appears
// beside the old one, or as it takes the old one's name: the answer says
// "cancelled" and what happened to the file, either "saveAs was cancelled;
// <path> was not changed." with the old bytes kept, or "saveAs wrote <path>
// before the cancel took effect." with a JPEG of the document in its place,
// also when the cancel lands after the save had returned.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <optional>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::line_of;
using velmor::test::show;
using velmor::test::structured;

// Waits for the first event of the mask on a name of the folder that ends in the suffix.
class FolderWatch {
public:
    FolderWatch(const QString& folder, std::uint32_t mask) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0) {
            watch_ = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), mask);
        }
    }
    ~FolderWatch() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    [[nodiscard]] bool valid() const { return fd_ >= 0 && watch_ >= 0; }

    [[nodiscard]] bool wait(const QByteArray& suffix, int limit_ms = 60000) {
        alignas(inotify_event) char buffer[4096];
        pollfd ready{fd_, POLLIN, 0};
        while (poll(&ready, 1, limit_ms) > 0) {
            const ssize_t count = read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (QByteArray(event->len > 0 ? event->name : "").endsWith(suffix)) {
                    return true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_;
    int watch_ = -1;
};

// A 2048 × 2048 document of noise, whose JPEG takes a moment to encode.
const char* const kNoise =
    "var d = app.newDocument(2048, 2048), l = d.layers[0], b = new Uint8Array(2048 * 2048 * 4), s = 7;"
    "for (var i = 0; i < b.length; ++i) { s = (s * 1103515245 + 12345) | 0; b[i] = s >>> 24; }"
    "l.setPixels({x: 0, y: 0, width: 2048, height: 2048, data: b.buffer}); velmor.setResult(d.id);";

TEST(ConnectorCancelledJpegSave, TheAnswerSaysWhatHappenedToTheFile) {
    struct Case {
        const char* moment;  // when the cancel is sent
        std::uint32_t event;
        const char* suffix;
    };
    const Case cases[] = {
        {"as the new file is made beside the old one", IN_CREATE, ".velmor-tmp"},
        {"as the new file takes the old one's name", IN_MOVED_TO, "shot.jpg"},
        {"after the save returned", IN_MOVED_TO, "saved.txt"},
    };
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    ASSERT_EQ(structured(connector.tool(1, "execute_script", {{"code", kNoise}})).value("status"), "done");
    const QString target = home.work() + "/shot.jpg";
    const QString marker = home.work() + "/saved.txt";
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("the old file");
        old.close();
        FolderWatch watch(home.work(), c.event);
        ASSERT_TRUE(watch.valid());
        const int call = ++id;
        // The run goes on after the save, so that a cancel after it still stops the run.
        const QString code = QStringLiteral("var saved = app.activeDocument.saveAs('%1');"
                                            "velmor.io.writeTextFile('%2', String(saved));"
                                            "var t = Date.now(); while (Date.now() - t < 30000) {}"
                                            "velmor.setResult(saved);")
                                 .arg(target, marker);
        const QJsonObject params{{"name", "execute_script"}, {"arguments", QJsonObject{{"code", code}}}};
        connector.write(
            line_of(QJsonObject{{"jsonrpc", "2.0"}, {"id", call}, {"method", "tools/call"}, {"params", params}}) +
            '\n');
        ASSERT_TRUE(watch.wait(c.suffix));
        connector.write(line_of(QJsonObject{{"jsonrpc", "2.0"},
                                            {"method", "notifications/cancelled"},
                                            {"params", QJsonObject{{"requestId", call}}}}) +
                        '\n');
        const QJsonObject reply = structured(connector.reply_to(call).value("result").toObject());
        EXPECT_EQ(reply.value("status"), "cancelled") << show(reply);
        QStringList texts;
        for (const QJsonValue& entry : reply.value("logs").toArray()) {
            texts << entry.toObject().value("text").toString();
        }
        const bool kept = texts.contains(QStringLiteral("saveAs was cancelled; %1 was not changed.").arg(target));
        const bool wrote = texts.contains(QStringLiteral("saveAs wrote %1 before the cancel took effect.").arg(target));
        EXPECT_NE(kept, wrote) << show(QJsonArray::fromStringList(texts));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        const QByteArray now = old.readAll();
        old.close();
        EXPECT_EQ(now == QByteArray("the old file"), kept);
        if (wrote) {
            EXPECT_TRUE(now.startsWith("\xFF\xD8\xFF"));
            QProcess identify;
            identify.start("/usr/bin/identify", {"-format", "%m %w %h", target});
            ASSERT_TRUE(identify.waitForFinished(60000));
            EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), "JPEG 2048 2048")
                << identify.readAllStandardError().toStdString();
        }
        // The next call is answered, and the document is there.
        QFile::remove(marker);
        const QJsonObject next =
            structured(connector.tool(++id, "execute_script", {{"code", "velmor.setResult(app.documents.length)"}}));
        EXPECT_EQ(next.value("result"), 1) << show(next);
    }
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
