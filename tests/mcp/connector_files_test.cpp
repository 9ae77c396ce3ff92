// What the connector leaves on disk when it is stopped, killed or cancelled
// in the middle of its work.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

#include <csignal>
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

QStringList entries(const QString& folder, const QString& pattern = QStringLiteral("*")) {
    return QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QByteArray script_call(int id, const QString& code) {
    return line_of(QJsonObject{{"jsonrpc", "2.0"},
                               {"id", id},
                               {"method", "tools/call"},
                               {"params", QJsonObject{{"name", "execute_script"},
                                                      {"arguments", QJsonObject{{"code", code}}}}}}) +
           '\n';
}

// A document whose layered file is tens of megabytes: eight layers of noise
// that no compression shrinks.
const char* const kLargeDocument =
    "var d = app.newDocument(1024, 1024); var l = d.addLayer('Noise');"
    "var b = new Uint8Array(1024 * 1024 * 4); var s = 7;"
    "for (var i = 0; i < b.length; ++i) { s = (s * 1103515245 + 12345) | 0; b[i] = s >>> 24; }"
    "l.setPixels({x: 0, y: 0, width: 1024, height: 1024, data: b.buffer});"
    "for (var k = 0; k < 7; ++k) l.duplicate();"
    "velmor.setResult(d.id);";

// Watches a folder for the first file whose name ends in the suffix.
class CreationWatch {
public:
    explicit CreationWatch(const QString& folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0) {
            watch_ = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE);
        }
    }
    ~CreationWatch() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    [[nodiscard]] bool valid() const { return fd_ >= 0 && watch_ >= 0; }

    // The name, or none after the time limit.
    std::optional<QString> wait(const QByteArray& suffix, int limit_ms = 60000) {
        alignas(inotify_event) char buffer[4096];
        pollfd ready{fd_, POLLIN, 0};
        while (poll(&ready, 1, limit_ms) > 0) {
            const ssize_t count = read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const QByteArray name(event->len > 0 ? event->name : "");
                if (name.endsWith(suffix)) {
                    return QFile::decodeName(name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return std::nullopt;
    }

private:
    int fd_;
    int watch_ = -1;
};

QString own_folder_pattern(qint64 pid) { return QStringLiteral("velmor-mcp-%1-*").arg(pid); }

// A stop asked by the system ends the connector as the end of its input
// does, also while a script runs, and its temporary folder goes with it.
TEST(ConnectorFiles, StopSignalsEndTheConnectorAndRemoveItsFolder) {
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        ConnectorHome home;
        Connector connector(home);
        ASSERT_TRUE(connector.started());
        connector.initialize();
        EXPECT_EQ(structured(connector.tool(1, "execute_script", {{"code", "velmor.setResult(1)"}})).value("result"), 1);
        EXPECT_EQ(entries(home.temporary(), own_folder_pattern(connector.pid())).size(), 1) << stop;
        connector.write(script_call(2, QStringLiteral("while (true) {}")));
        ASSERT_EQ(kill(static_cast<pid_t>(connector.pid()), stop), 0);
        EXPECT_EQ(connector.wait_for_exit(), 128 + stop) << stop << ": " << connector.errors().toStdString();
        EXPECT_EQ(entries(home.temporary(), QStringLiteral("velmor-mcp-*")), QStringList{}) << stop;
    }
}

// The name of a temporary file that a killed writer of `target` left.
QString stale_temporary(const QString& target, qint64 pid) {
    return QStringLiteral("%1.%2-0-00000000000000ab.velmor-tmp").arg(target).arg(pid);
}

// A connector killed while it writes a large file leaves a partial temporary
// file and its folder; the next connector removes the folder, and the
// temporary files that killed writers left in the temporary and recovery
// folders, when it starts, and those of the folder of any file it saves.
TEST(ConnectorFiles, WhatAKilledSaveLeavesIsRemovedByTheNextOne) {
    ConnectorHome home;
    qint64 killed_pid = 0;
    {
        Connector first(home);
        ASSERT_TRUE(first.started());
        first.initialize();
        const QJsonObject made = first.tool(1, "execute_script", {{"code", kLargeDocument}});
        ASSERT_EQ(structured(made).value("status"), "done") << show(made);
        CreationWatch watch(home.work());
        ASSERT_TRUE(watch.valid());
        first.write(script_call(2, QStringLiteral("velmor.setResult(app.activeDocument.saveAs('big.psd'));")));
        const std::optional<QString> temporary = watch.wait(".velmor-tmp");
        ASSERT_TRUE(temporary.has_value()) << first.errors().toStdString();
        killed_pid = first.pid();
        ASSERT_EQ(kill(static_cast<pid_t>(killed_pid), SIGKILL), 0);
        EXPECT_EQ(first.wait_for_exit(), -1);
        EXPECT_EQ(entries(home.work()), QStringList{*temporary});
        EXPECT_EQ(entries(home.temporary(), own_folder_pattern(killed_pid)).size(), 1);
    }

    // Left by writers killed earlier: a recovery copy in the killed run's own recovery folder (a hidden run keeps
    // it under its temporary settings) and a file in the temporary folder. A partial copy in the person's recovery
    // folder is the editor's to clean: a hidden run leaves that folder alone.
    const QString killed_folder =
        home.temporary() + "/" + entries(home.temporary(), own_folder_pattern(killed_pid)).front();
    const QString recovery = killed_folder + "/Tolvane/Velmor/AutoRecover/" + QString::number(killed_pid) + "-1";
    const QString persons = home.path() + "/data/Tolvane/Velmor/AutoRecover/" + QString::number(killed_pid) + "-2";
    ASSERT_TRUE(QDir().mkpath(recovery));
    ASSERT_TRUE(QDir().mkpath(persons));
    for (const QString& file :
         {recovery + "/" + stale_temporary("1.psb", killed_pid), persons + "/" + stale_temporary("1.psb", killed_pid),
          home.temporary() + "/" + stale_temporary("export.png", killed_pid)}) {
        QFile left(file);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("partial");
    }

    Connector second(home);
    ASSERT_TRUE(second.started());
    second.initialize();
    EXPECT_EQ(entries(home.temporary(), own_folder_pattern(killed_pid)), QStringList{});
    EXPECT_EQ(entries(home.temporary(), "*.velmor-tmp"), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(recovery));
    EXPECT_EQ(entries(persons), QStringList{stale_temporary("1.psb", killed_pid)});
    const QJsonObject saved =
        second.tool(1, "execute_script",
                    {{"code", "var d = app.newDocument(24, 16); velmor.setResult(d.saveAs('small.psd'));"}});
    EXPECT_EQ(structured(saved).value("result"), true) << show(saved);
    EXPECT_EQ(entries(home.work()), QStringList{QStringLiteral("small.psd")});
    QProcess identify;
    identify.start("/usr/bin/identify", {"-format", "%w %h\n", home.work() + "/small.psd[0]"});
    ASSERT_TRUE(identify.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), QStringLiteral("24 16"))
        << identify.readAllStandardError().toStdString();
    EXPECT_EQ(second.finish(), 0) << second.errors().toStdString();
    EXPECT_EQ(entries(home.temporary(), QStringLiteral("velmor-mcp-*")), QStringList{});
}

// A cancel during a save is reported as what it did to the file: either the
// save gave up and the old file and the document's modified state stay, or
// the file had been replaced and the run says so.
TEST(ConnectorFiles, ACancelledSaveReportsWhatHappenedToTheFile) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString target = home.work() + "/target.psd";
    const QJsonObject old = connector.tool(
        1, "execute_script",
        {{"code", QStringLiteral("var d = app.newDocument(8, 8); velmor.setResult(d.saveAs('%1')); d.close();").arg(target)}});
    ASSERT_EQ(structured(old).value("result"), true) << show(old);
    // A save that writes nothing says why in the run's logs.
    const QJsonObject refused = connector.tool(
        5, "execute_script",
        {{"code", QStringLiteral("velmor.setResult(app.newDocument(8, 8).saveAs('%1/x.foo'));").arg(home.work())}});
    EXPECT_EQ(structured(refused).value("result"), false);
    EXPECT_TRUE(structured(refused).value("logs").toArray().contains(QJsonObject{
        {"level", "warning"},
        {"text", QStringLiteral("saveAs could not write %1/x.foo: Unsupported image format")
                     .arg(home.work())}}))
        << show(structured(refused));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    ASSERT_EQ(structured(connector.tool(2, "execute_script", {{"code", kLargeDocument}})).value("status"), "done");

    CreationWatch watch(home.work());
    ASSERT_TRUE(watch.valid());
    connector.write(script_call(3, QStringLiteral("velmor.setResult(app.activeDocument.saveAs('%1'));").arg(target)));
    ASSERT_TRUE(watch.wait(".velmor-tmp").has_value());
    connector.write(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})" "\n");
    const QJsonObject reply = connector.reply_to(3).value("result").toObject();
    EXPECT_EQ(structured(reply).value("status"), "cancelled") << show(reply);
    QStringList texts;
    for (const QJsonValue& entry : structured(reply).value("logs").toArray()) {
        texts << entry.toObject().value("text").toString();
    }
    const bool gave_up = texts.contains(QStringLiteral("saveAs was cancelled; %1 was not changed.").arg(target));
    const bool replaced = texts.contains(QStringLiteral("saveAs wrote %1 before the cancel took effect.").arg(target));
    EXPECT_NE(gave_up, replaced) << show(QJsonArray::fromStringList(texts));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll() == before, gave_up);
    const QJsonObject state = connector.tool(4, "execute_script", {{"code", "velmor.setResult(app.activeDocument.modified);"}});
    EXPECT_EQ(structured(state).value("result"), gave_up) << show(state);
    EXPECT_EQ(entries(home.work()), QStringList{QStringLiteral("target.psd")});
    EXPECT_EQ(connector.finish(), 0);
}

// A document of 4100 × 4100 pixels whose PNG and TIFF files take seconds to write.
const char* const kLargeFlatDocument =
    "var d = app.newDocument(1025, 1025), l = d.layers[0], b = new Uint8Array(1025 * 1025 * 4), s = 7;"
    "for (var i = 0; i < b.length; ++i) { s = (s * 1103515245 + 12345) | 0; b[i] = s >>> 24; }"
    "l.setPixels({x: 0, y: 0, width: 1025, height: 1025, data: b.buffer}); d.resizeImage(4100, 4100);"
    "velmor.setResult(d.id);";

// A cancel while a large PNG or TIFF is written stops the writer: the run
// says the file was not changed, and it was not.
TEST(ConnectorFiles, ACancelledFlatSaveLeavesTheOldFile) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    ASSERT_EQ(structured(connector.tool(1, "execute_script", {{"code", kLargeFlatDocument}})).value("status"), "done");
    int id = 1;
    for (const auto& [method, name] : {std::pair{"saveAs", "large.png"}, std::pair{"exportAs", "large.tif"}}) {
        SCOPED_TRACE(name);
        const QString target = home.work() + "/" + name;
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
        old.close();
        CreationWatch watch(home.work());
        ASSERT_TRUE(watch.valid());
        const int call = ++id;
        connector.write(script_call(
            call, QStringLiteral("velmor.setResult(app.activeDocument.%1('%2'));").arg(QLatin1String(method), target)));
        ASSERT_TRUE(watch.wait(".velmor-tmp").has_value());
        connector.write(line_of(QJsonObject{{"jsonrpc", "2.0"},
                                            {"method", "notifications/cancelled"},
                                            {"params", QJsonObject{{"requestId", call}}}}) +
                        '\n');
        const QJsonObject reply = connector.reply_to(call).value("result").toObject();
        EXPECT_EQ(structured(reply).value("status"), "cancelled") << show(reply);
        EXPECT_TRUE(structured(reply).value("logs").toArray().contains(QJsonObject{
            {"level", "warning"}, {"text", QStringLiteral("%1 was cancelled; %2 was not changed.").arg(method, target)}}))
            << show(reply);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the old file"));
        old.close();
        EXPECT_EQ(entries(home.work(), "*.velmor-tmp"), QStringList{});
    }
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
