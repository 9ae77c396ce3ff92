// velmor-mcp's stress test door, started as a child process as a developer
// starts it: the four report files and the exit code.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/scratch_folder.h"

namespace velmor {
namespace {

// Launches the connector program as a child process, with valid smoke runs and with bad arguments,
// and judges it from outside by its exit code, error output and report files. run_connector does
// the launching under a home inside the caller's scratch folder and hands back a Finished. In that
// result -1 means the child did not finish in time or never started, and -2 that it crashed, so
// neither can pass for the 0 or 2 the tests expect.
struct Finished {
    int code = -1;
    QByteArray errors;
};

Finished run_connector(const test::ScratchFolder& home, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString root = QString::fromStdString(home.path().string());
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("VELMOR_NO_UPDATE_CHECK"), QStringLiteral("1"));
    // The environment starts as a copy of the tester's own, so an inherited value would otherwise
    // reach the child.
    environment.remove(QStringLiteral("VELMOR_SETTINGS_DIR"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    // The XDG rules ask for a runtime directory that its owner alone can access, mode 0700. The
    // folder has to exist before its permissions can be set.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner);
    QProcess process;
    process.setProcessEnvironment(environment);
    // The child reads end of file at once instead of waiting on a pipe that nobody writes to.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(VELMOR_MCP_PROGRAM), arguments);
    Finished finished;
    // The limit is four minutes. After a timeout the second wait lets the killed child end before
    // its QProcess is destroyed, and the early return leaves errors empty.
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    // An exit code has no meaning after a crash, hence the separate value.
    finished.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    finished.errors = process.readAllStandardError();
    return finished;
}

TEST(StressCommandLine, SmokeRunExitsZeroAndWritesTheFourFiles) {
    const test::ScratchFolder home("velmor-stress-cli");
    const QString reports = QString::fromStdString((home / "reports").string());
    const Finished finished = run_connector(
        home, {QStringLiteral("--visible"), QStringLiteral("--stress-test"), QStringLiteral("smoke"),
               QStringLiteral("--stress-report"), reports});
    ASSERT_EQ(finished.code, 0) << finished.errors.toStdString();
    QStringList files = QDir(reports).entryList(QDir::Files, QDir::Name);
    // The four report files beside the scene files.
    EXPECT_TRUE(files.contains(QStringLiteral("stress-scene.psd")));
    // The scene files leave the list after the PSD check above, so the count that follows covers
    // the report files alone.
    files.removeIf([](const QString& name) { return name.startsWith(QLatin1String("stress-scene.")); });
    ASSERT_EQ(files.size(), 4) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("stress-latest.json")));
    EXPECT_TRUE(files.contains(QStringLiteral("stress-latest.txt")));
    QFile json(QDir(reports).filePath(QStringLiteral("stress-latest.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_TRUE(root.value(u"success").toBool());
    // The default of true makes a missing key fail here; a plain toBool would return false and let
    // it pass.
    EXPECT_FALSE(root.value(u"run").toObject().value(u"interactive").toBool(true));
    EXPECT_TRUE(root.value(u"run").toObject().value(u"offscreen").toBool());
    EXPECT_EQ(root.value(u"run").toObject().value(u"window").toObject().value(u"width").toInt(), 768);
    const QJsonArray steps = root.value(u"steps").toArray();
    // Stops the test before first() is called on an empty array.
    ASSERT_GE(steps.size(), 1);
    EXPECT_EQ(steps.first().toObject().value(u"id").toString(), QStringLiteral("01_create_document"));
}

// The valid run asks for 32 bits and writes the preset in capitals, so it also shows that the
// preset's case does not matter.
TEST(StressCommandLine, DeepRunAndWrongArguments) {
    const test::ScratchFolder home("velmor-stress-cli-args");
    const QString reports = QString::fromStdString((home / "deep").string());
    const Finished deep = run_connector(home, {QStringLiteral("--visible"), QStringLiteral("--stress-bits"),
                                               QStringLiteral("32"), QStringLiteral("--stress-test"),
                                               QStringLiteral("SMOKE"), QStringLiteral("--stress-report"), reports});
    ASSERT_EQ(deep.code, 0) << deep.errors.toStdString();
    QFile json(QDir(reports).filePath(QStringLiteral("stress-latest.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(json.readAll()).object().value(u"run").toObject().value(u"bit_depth").toInt(), 32);

    struct Case {
        QStringList arguments;
        const char* message;
    };
    // The rows are an unknown preset, a preset option without its value, a depth of 12 and an
    // option the program does not take. The message is a fragment to look for in the error output,
    // not the whole text.
    const Case cases[] = {
        {{QStringLiteral("--visible"), QStringLiteral("--stress-test"), QStringLiteral("medium")}, "medium"},
        {{QStringLiteral("--visible"), QStringLiteral("--stress-test")}, "needs a value"},
        {{QStringLiteral("--visible"), QStringLiteral("--stress-test"), QStringLiteral("smoke"),
          QStringLiteral("--stress-bits"), QStringLiteral("12")},
         "8, 16 or 32"},
        {{QStringLiteral("--visible"), QStringLiteral("--stress-test"), QStringLiteral("smoke"),
          QStringLiteral("--fast"), QStringLiteral("1")},
         "--fast"},
    };
    for (const Case& c : cases) {
        const Finished wrong = run_connector(home, c.arguments);
        EXPECT_EQ(wrong.code, 2) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(wrong.errors.contains(c.message)) << wrong.errors.toStdString();
    }
}

}  // namespace
}  // namespace velmor
