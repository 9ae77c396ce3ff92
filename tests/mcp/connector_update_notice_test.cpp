#include "connector_process.h"

#include "mcp/connector_update_notice.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// By path: a running program file cannot be opened for writing.
void set_modified(const QString& path, std::chrono::seconds shift) {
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
        const velmor::ui::ReplacedFileWatch watch(path);
        test_case.change(path);
        EXPECT_EQ(watch.replaced(), test_case.replaced) << test_case.name;
    }
}

TEST(ReplacedFileWatch, AFileMissingAtTheStartIsNeverReplaced) {
    const QTemporaryDir folder;
    const QString path = folder.filePath("later");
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
    const QString before = velmor::ui::connector_update_available();
    velmor::ui::set_connector_update_available(message);
    EXPECT_EQ(velmor::ui::connector_update_available(), message);
    velmor::ui::set_connector_update_available(before);
}

TEST(ConnectorUpdateNotice, AReplacedProgramFileIsToldInTheNextToolResult) {
    const QTemporaryDir folder;
    const QString program = folder.filePath("velmor-mcp");
    ASSERT_TRUE(QFile::copy(VELMOR_MCP_PROGRAM, program));
    Connector connector({}, {}, {}, program);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject before = connector.tool(2, "get_info");
    EXPECT_FALSE(structured(before).contains("updateNotice")) << show(before);
    EXPECT_FALSE(structured(before).contains("updateAvailable")) << show(before);
    EXPECT_EQ(before.value("content").toArray().size(), 1) << show(before);
    const QString version = structured(before).value("version").toString();

    // Touched only: the same bytes with a new modification time.
    set_modified(program, std::chrono::hours(-1));
    const QJsonObject after = connector.tool(3, "get_state");
    const QString notice = structured(after).value("updateNotice").toString();
    EXPECT_EQ(notice, "Velmor was updated after this connection started. This connection still runs version " +
                          version +
                          ". Tell the user to restart this AI app, or start a new session, to use the new version; "
                          "help text and behavior may not match until then.");
    const QJsonArray content = after.value("content").toArray();
    ASSERT_EQ(content.size(), 2) << show(after);
    const QJsonObject shown = QJsonDocument::fromJson(content.at(0).toObject().value("text").toString().toUtf8()).object();
    EXPECT_EQ(shown.value("updateNotice").toString(), notice);
    EXPECT_EQ(content.at(1).toObject(), (QJsonObject{{"type", "text"}, {"text", notice}}));
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
