// Files a script names that are no regular files, made in the test's own
// folder: a FIFO without a writer and a link to a character device
// (/dev/zero). The brush readers and the camera raw sidecar refuse them at
// once with "It is not a regular file" instead of waiting in the open or
// reading without end, and the next call is answered with the documents kept.

#include "support/qt_print.h"

#include "formats/raw/dng_fixture.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// A reply far sooner than the connector's own limits: a reader that waits
// for a FIFO's writer never gives one.
constexpr int kReplyLimitMs = 20000;

struct Node {
    const char* kind;
    std::function<bool(const QString&)> make;
};

const Node kNodes[] = {
    {"fifo", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    {"character device",
     [](const QString& path) {
         std::error_code error;
         std::filesystem::create_symlink("/dev/zero", path.toStdString(), error);
         return !error;
     }},
};

struct SpecialFiles : testing::Test {
    QTemporaryDir root;
    Connector connector{{}, {{"VELMOR_SETTINGS_DIR", root.path()}}};
    int next_id = 1;

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(connector.started());
        connector.initialize();
    }
    // The run's structured answer, within the short limit.
    QJsonObject run(const QString& code) {
        return structured(connector.tool(next_id++, "execute_script", {{"code", code}}, kReplyLimitMs));
    }
    // The message of the error the expression throws, or "ok".
    QString error_of(const QString& expression) {
        return run(QString("try { %1; velmor.setResult('ok'); } catch (e) { velmor.setResult(e.message); }")
                       .arg(expression))
            .value("result")
            .toString();
    }
};

TEST_F(SpecialFiles, BrushReadersRefuseFifosAndDevices) {
    const QString document = run("velmor.setResult(app.newDocument(32, 24).id)").value("result").toString();
    ASSERT_FALSE(document.isEmpty());
    for (const Node& node : kNodes) {
        SCOPED_TRACE(node.kind);
        const QString abr = root.path() + "/" + QString(node.kind).replace(' ', '-') + ".abr";
        const QString tip = root.path() + "/" + QString(node.kind).replace(' ', '-') + ".png";
        ASSERT_TRUE(node.make(abr));
        ASSERT_TRUE(node.make(tip));
        QElapsedTimer clock;
        clock.start();
        const QString name = QFileInfo(abr).fileName();
        EXPECT_EQ(error_of("velmor.brushes.importAbr('" + abr + "')"),
                  QString("Invalid brush argument: Could not open \"%1\". It is not a regular file.").arg(name));
        EXPECT_EQ(error_of("velmor.brushes.createTip('Tip', '" + tip + "')"),
                  "Invalid brush argument: image: It is not a regular file.");
        EXPECT_LT(clock.elapsed(), kReplyLimitMs);
        // Nothing was added, and the nodes are what they were.
        EXPECT_EQ(run("velmor.setResult(velmor.brushes.listTips().filter(function (t) {"
                      " return t.name === 'Tip'; }).length)")
                      .value("result"),
                  0);
        EXPECT_NE(std::filesystem::symlink_status(abr.toStdString()).type(), std::filesystem::file_type::regular);
    }
    EXPECT_EQ(run("velmor.setResult(app.documents.map(function (d) { return d.id; }))").value("result"),
              QJsonArray{document});
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

TEST_F(SpecialFiles, ACameraRawSidecarThatIsNoRegularFileGivesTheDefaults) {
    velmor::raw::test::DngFixture fixture;
    fixture.width = 48;
    fixture.height = 32;
    const std::vector<std::uint8_t> dng = velmor::raw::test::build_dng(fixture);
    for (const Node& node : kNodes) {
        SCOPED_TRACE(node.kind);
        const QString photo = root.path() + "/" + QString(node.kind).replace(' ', '-') + ".dng";
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(dng.data()), static_cast<qint64>(dng.size())),
                  static_cast<qint64>(dng.size()));
        file.close();
        ASSERT_TRUE(node.make(photo + ".rawprefs"));
        const QJsonObject opened = run(QStringLiteral("var d = app.open('%1');"
                                                      "velmor.setResult({width: d.width, notes: d.importNotes});")
                                           .arg(photo));
        EXPECT_EQ(opened.value("result").toObject().value("width"), 48) << show(opened);
        EXPECT_TRUE(opened.value("result").toObject().value("notes").toArray().contains(
            "Saved RAW settings could not be read. Velmor defaults are being used."))
            << show(opened);
        EXPECT_NE(std::filesystem::symlink_status((photo + ".rawprefs").toStdString()).type(),
                  std::filesystem::file_type::regular);
    }
    EXPECT_EQ(run("velmor.setResult(app.documents.length)").value("result"), 2);
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
