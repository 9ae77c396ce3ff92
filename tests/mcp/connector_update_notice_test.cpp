/*
 * Checks how a user's AI app learns that the running connector is out of date, either because its
 * program file was replaced or because a newer release is offered. The file watch and the message
 * text are tested directly in this process. The other tests start a real connector and read its
 * tool results: one touches the program file between two calls, the other serves release manifests
 * from a local server whose address is passed in the connector's environment.
 */
#include "connector_process.h"

#include "mcp/connector_update_notice.h"
#include "support/loopback_http_server.h"
#include "ui/shell/update_check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The ASSERT macros return from the function they stand in, so this helper must return void, and
// after a failure the calling test still goes on.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// By path: a running program file cannot be opened for writing.
void set_modified(const QString& path, std::chrono::seconds shift) {
    // The shift is added to the file's present time stamp and not to the clock, so the new stamp
    // differs from the old one by exactly that amount.
    const std::filesystem::path file = path.toStdString();
    std::error_code error;
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + shift, error);
    ASSERT_FALSE(error) << error.message();
}

TEST(ReplacedFileWatch, TellsAReplacedFileFromAnUnchangedOne) {
    struct Case {
        const char* name;
        void (*change)(const QString& path);
        bool replaced;
    };
    // Each row changes the file in one way. The second grows it from 5 bytes to 12, the third
    // keeps the content and moves the stamp 5 hours back, so an older file must count as replaced
    // as well. The lambdas capture nothing, which lets them convert to the plain function pointer.
    const Case cases[] = {
        {"unchanged", [](const QString&) {}, false},
        {"new content of another size", [](const QString& path) { write_file(path, "longer bytes"); }, true},
        {"a new modification time only",
         [](const QString& path) { set_modified(path, std::chrono::hours(-5)); }, true},
        {"removed", [](const QString& path) { QFile::remove(path); }, true},
    };
    for (const Case& test_case : cases) {
        const QTemporaryDir folder;
        const QString path = folder.filePath("program");
        write_file(path, "bytes");
        // The watch has to be created after the first write and before the change, since it
        // compares the file with what it found at its creation.
        const velmor::ui::ReplacedFileWatch watch(path);
        test_case.change(path);
        EXPECT_EQ(watch.replaced(), test_case.replaced) << test_case.name;
    }
}

TEST(ReplacedFileWatch, AFileMissingAtTheStartIsNeverReplaced) {
    const QTemporaryDir folder;
    const QString path = folder.filePath("later");
    // Nothing exists at the path yet, so the watch has no earlier state to compare with and must
    // stay silent when the file appears.
    const velmor::ui::ReplacedFileWatch watch(path);
    write_file(path, "bytes");
    EXPECT_FALSE(watch.replaced());
    const velmor::ui::ReplacedFileWatch folder_watch(folder.path());
    EXPECT_FALSE(folder_watch.replaced());
}

TEST(ConnectorUpdateAvailable, NamesTheOfferedAndTheRunningVersion) {
    const QString message = velmor::ui::connector_update_available_message("9.1");
    EXPECT_TRUE(message.startsWith("Velmor 9.1 is available; this connection runs " +
                                   QCoreApplication::applicationVersion() + ". Tell the user."))
        << message.toStdString();
    EXPECT_TRUE(message.contains(" or download it from https://")) << message.toStdString();
    EXPECT_TRUE(message.endsWith(". Afterwards they restart this AI app, or start a new session, so it uses the "
                                 "new version."));
    // The message is kept for the whole process, so the earlier one is saved here and put back at
    // the end for the tests that follow.
    const QString before = velmor::ui::connector_update_available();
    velmor::ui::set_connector_update_available(message);
    EXPECT_EQ(velmor::ui::connector_update_available(), message);
    velmor::ui::set_connector_update_available(before);
}

TEST(ConnectorUpdateNotice, AReplacedProgramFileIsToldInTheNextToolResult) {
    const QTemporaryDir folder;
    const QString program = folder.filePath("velmor-mcp");
    // The connector runs from a copy, so that changing the time stamp does not touch the built
    // program that other tests start.
    ASSERT_TRUE(QFile::copy(VELMOR_MCP_PROGRAM, program));
    Connector connector({}, {}, {}, program);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject before = connector.tool(2, "get_info");
    EXPECT_FALSE(structured(before).contains("updateNotice")) << show(before);
    EXPECT_FALSE(structured(before).contains("updateAvailable")) << show(before);
    EXPECT_EQ(before.value("content").toArray().size(), 1) << show(before);
    // Read before the file is touched, this is the version the notice must name as still running.
    const QString version = structured(before).value("version").toString();

    // Touched only: the same bytes with a new modification time.
    set_modified(program, std::chrono::hours(-1));
    // A different tool is called this time, which shows that the notice is not tied to get_info.
    const QJsonObject after = connector.tool(3, "get_state");
    const QString notice = structured(after).value("updateNotice").toString();
    EXPECT_EQ(notice, "Velmor was updated after this connection started. This connection still runs version " +
                          version +
                          ". Tell the user to restart this AI app, or start a new session, to use the new version; "
                          "help text and behavior may not match until then.");
    // The notice arrives twice: inside the JSON text of the first item, which mirrors the
    // structured result, and alone as a second plain text item.
    const QJsonArray content = after.value("content").toArray();
    ASSERT_EQ(content.size(), 2) << show(after);
    const QJsonObject shown = QJsonDocument::fromJson(content.at(0).toObject().value("text").toString().toUtf8()).object();
    EXPECT_EQ(shown.value("updateNotice").toString(), notice);
    EXPECT_EQ(content.at(1).toObject(), (QJsonObject{{"type", "text"}, {"text", notice}}));
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace

namespace {

// The entry is filed under the platform name of this build, where the connector under test looks
// for its own release.
QByteArray manifest_offering(const QString& version) {
    const QJsonObject entry{{"version", version}, {"download_url", "https://example.org/get"}};
    return QJsonDocument(QJsonObject{{"platforms", QJsonObject{{velmor::ui::current_update_platform(), entry}}}})
        .toJson();
}

// get_info until the start-up check has answered, or 30 s.
QJsonObject info_after_check(Connector& connector, int& id) {
    QElapsedTimer clock;
    clock.start();
    QJsonObject info;
    for (;;) {
        info = structured(connector.tool(++id, "get_info"));
        // The check runs beside the tool calls, so the first replies may lack the field. The time
        // is tested after a reply, so at least one request is made, and on a timeout the caller
        // gets the last reply without the field and fails on it. Each request takes a new id
        // through the caller's counter.
        if (info.contains("updateAvailable") || clock.elapsed() > 30000) {
            return info;
        }
        QThread::msleep(50);
    }
    return info;
}

TEST(ConnectorUpdateCheck, ANewerReleaseOnTheManifestServerIsToldInGetInfo) {
    // The server is declared before the connectors, so it is destroyed after them and can answer
    // for as long as they run.
    velmor::test::ThreadedLoopbackHttpServer server(
        {{"/newer.json", {200, manifest_offering("99.1"), {}}}, {"/current.json", {200, manifest_offering("1.0"), {}}}});
    Connector connector({}, {{"VELMOR_NO_UPDATE_CHECK", "0"}, {"VELMOR_UPDATE_MANIFEST_URL", server.url("/newer.json")}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    const QJsonObject info = info_after_check(connector, id);
    EXPECT_TRUE(info.value("updateAvailable").toString().startsWith(
        "Velmor 99.1 is available; this connection runs " + info.value("version").toString() + ". Tell the user."))
        << show(info);
    EXPECT_EQ(connector.finish(), 0);

    // An older release, or checks turned off, tell nothing.
    for (const auto& variables : std::vector<std::map<QString, QString>>{
             {{"VELMOR_NO_UPDATE_CHECK", "0"}, {"VELMOR_UPDATE_MANIFEST_URL", server.url("/current.json")}},
             {{"VELMOR_NO_UPDATE_CHECK", "1"}, {"VELMOR_UPDATE_MANIFEST_URL", server.url("/newer.json")}}}) {
        // Each of these runs differs from the first one in a single variable: either the manifest
        // offers 1.0 instead of 99.1, or the check is switched off.
        Connector quiet({}, variables);
        ASSERT_TRUE(quiet.started());
        quiet.initialize();
        EXPECT_FALSE(structured(quiet.tool(2, "get_info")).contains("updateAvailable"));
        EXPECT_EQ(quiet.finish(), 0);
    }
}

}  // namespace
