#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <map>

namespace {

const QString kNotAvailable = QStringLiteral("velmor-mcp: the agent connector is not available in this build yet.\n");

// The hidden workspace driven over its real standard input and output.
TEST(McpConnectorEndToEnd, AnswersTheHandshakeTheCatalogAndFramingErrorsOverStandardStreams) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const char* folder : {"config", "data", "tmp", "runtime", "work"}) {
        ASSERT_TRUE(QDir(home.path()).mkpath(folder));
    }
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith("VELMOR_") || name.startsWith("QT_")) {
            environment.remove(name);
        }
    }
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    environment.insert("TMPDIR", home.path() + "/tmp");
    environment.insert("VELMOR_NO_UPDATE_CHECK", "1");

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path() + "/work");
    process.start(VELMOR_MCP_PROGRAM, QStringList{});
    ASSERT_TRUE(process.waitForStarted(30000));
    process.write(
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\","
        "\"clientInfo\":{\"name\":\"end-to-end\"}}}\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":\"list\",\"method\":\"tools/list\"}\r\n"
        "not json\n"
        "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"no/such/method\"}\n");
    // End of input means the client has gone and drops what is still queued,
    // so the input stays open until every answer is in.
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (output.count('\n') < 5 && process.state() == QProcess::Running && clock.elapsed() < 60000) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    process.closeWriteChannel();
    // waitForFinished is false for a process that has already ended.
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
    if (!ended || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        FAIL() << "velmor-mcp did not end normally after its input closed: "
               << process.readAllStandardError().toStdString();
    }
    output += process.readAllStandardOutput();
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitCode() == 1 && errors == kNotAvailable) {
        GTEST_SKIP() << "the serving mode is not part of this build yet";
    }
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();

    ASSERT_TRUE(output.endsWith('\n')) << output.toStdString();
    std::map<QString, QJsonObject> by_id;
    int framing_errors = 0;
    for (const QByteArray& line : output.left(output.size() - 1).split('\n')) {
        QJsonParseError error;
        const QJsonObject reply = QJsonDocument::fromJson(line, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        // Compact: the writer adds nothing but the line feed.
        EXPECT_EQ(QJsonDocument(reply).toJson(QJsonDocument::Compact), line);
        EXPECT_EQ(reply.value("jsonrpc"), "2.0");
        if (reply.value("id").isNull()) {
            EXPECT_EQ(reply.value("error"), (QJsonObject{{"code", -32700}, {"message", "Invalid JSON-RPC message."}}));
            ++framing_errors;
        } else {
            by_id[QJsonDocument(QJsonArray{reply.value("id")}).toJson(QJsonDocument::Compact)] = reply;
        }
    }
    EXPECT_EQ(framing_errors, 1);
    ASSERT_EQ(by_id.size(), 4u);
    const QJsonObject handshake = by_id["[1]"].value("result").toObject();
    EXPECT_EQ(handshake.value("protocolVersion"), "2025-06-18");
    EXPECT_EQ(handshake.value("serverInfo"), (QJsonObject{{"name", "velmor"}, {"version", "1.55"}}));
    const QJsonArray tools = by_id["[\"list\"]"].value("result")["tools"].toArray();
    ASSERT_EQ(tools.size(), 8);
    EXPECT_EQ(tools[0].toObject().value("name"), "get_info");
    EXPECT_EQ(tools[7].toObject().value("name"), "redo");
    EXPECT_EQ(by_id["[3]"].value("result"), QJsonObject{});
    EXPECT_EQ(by_id["[4]"].value("error"), (QJsonObject{{"code", -32601}, {"message", "Unknown MCP method."}}));
}

}  // namespace
