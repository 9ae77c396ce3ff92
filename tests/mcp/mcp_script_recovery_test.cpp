// An agent writes recovery copies from a script, and a later connector
// finds and recovers those of a connector that was killed: both share the
// recovery root "VELMOR_RECOVERY_DIR" names, the killed one's copy comes back
// as a modified document with its layers. A hidden connector, whose default
// recovery root that is, leaves them alone.

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::show;

// The order of the connectors matters. The hidden one starts first, because its HOME decides the
// recovery root; the first writes a copy there and is killed; the hidden one then has to ignore
// that copy; and only after that does the second recover it, which takes it off the list of
// orphans.
TEST(McpScriptRecovery, CopiesOfAKilledConnectorAreListedAndRecovered) {
    // A hidden connector whose HOME holds the person's recovery root, where the killed one writes.
    Connector hidden;
    ASSERT_TRUE(hidden.started());
    hidden.initialize();
    const QString root = hidden.home().path() + "/data/Tolvane/Velmor/AutoRecover";
    // Given to the first and second connectors but not to the hidden one, which has to choose its
    // folder by itself.
    const std::map<QString, QString> shared{{"VELMOR_RECOVERY_DIR", root}};
    int id = 1;
    // Kept outside the block, since the path and folder of the killed connector are compared again
    // after it is gone.
    QString written;
    QString folder;
    {
        Connector first({}, shared);
        ASSERT_TRUE(first.started());
        first.initialize();
        // Setting 7 must throw and leave the interval as it was, so after7 is still 10, and the
        // allowed value 15 is then taken. No document is open yet, so writeNow() has nothing to
        // copy and returns an empty list.
        const QJsonObject settings =
            script_result(
                first, id++,
                "var refused = '';try { velmor.recovery.intervalMinutes = 7; } catch (e) { refused = e.message; }var "
                "after7 = velmor.recovery.intervalMinutes;velmor.recovery.intervalMinutes = "
                "15;velmor.setResult({refused: refused, after7: after7, now: velmor.recovery.intervalMinutes, enabled: "
                "velmor.recovery.enabled, nothing: velmor.recovery.writeNow(), directory: velmor.recovery.directory, "
                "files: velmor.recovery.listFiles()});")
                .toObject();
        EXPECT_EQ(settings.value("refused").toString(), "intervalMinutes must be 5, 10, 15, 30, or 60");
        EXPECT_EQ(settings.value("after7").toInt(), 10);
        EXPECT_EQ(settings.value("now").toInt(), 15);
        EXPECT_TRUE(settings.value("enabled").toBool());
        EXPECT_EQ(show(settings.value("nothing").toArray()), show(QJsonArray{}));
        EXPECT_EQ(show(settings.value("files").toArray()), show(QJsonArray{}));
        folder = settings.value("directory").toString();
        // Each session writes to a folder of its own directly below the root, which is how a later
        // connector can tell another's copies from its own.
        EXPECT_EQ(QFileInfo(folder).absolutePath(), root);

        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        // A named document with a second layer, so that the title, the size and the layers can all
        // be recognized after the recovery.
        const QJsonArray paths = script_result(first, id++,
                                               "var d = app.newDocument(32, 24, {name: 'Sketch'}); "
                                               "d.addLayer('Ink');velmor.setResult(velmor.recovery.writeNow());")
                                     .toArray();
        // An ASSERT, as the next line reads the first element.
        ASSERT_EQ(paths.size(), 1) << show(paths);
        written = paths[0].toString();
        EXPECT_TRUE(written.startsWith(folder + "/")) << written.toStdString();
        EXPECT_TRUE(written.endsWith(".psb"));
        // The worker writes after the call returns: wait for its entry.
        QJsonArray files;
        // Asks again until the copy is listed, for 30 seconds at most; on a timeout the list is
        // still empty and the size check below ends the test.
        QElapsedTimer clock;
        clock.start();
        while (files.isEmpty() && clock.elapsed() < 30000) {
            files = script_result(first, id++, "velmor.setResult(velmor.recovery.listFiles());").toArray();
        }
        ASSERT_EQ(files.size(), 1);
        const QJsonObject entry = files[0].toObject();
        EXPECT_EQ(entry.keys(), (QStringList{"file", "originalPath", "savedAt", "title"}));
        EXPECT_EQ(entry.value("file").toString(), written);
        EXPECT_EQ(entry.value("title").toString(), "Sketch");
        EXPECT_EQ(entry.value("originalPath").toString(), "");
        const double saved = entry.value("savedAt").toDouble();
        // The time must be whole milliseconds: the cast drops a fraction, so a value such as
        // 1000.5 would come back as 1000 and differ.
        EXPECT_EQ(saved, static_cast<double>(static_cast<qint64>(saved)));
        // One second of slack on either side allows for a coarser clock behind the saved time.
        EXPECT_GE(static_cast<qint64>(saved), started - 1000);
        EXPECT_LE(static_cast<qint64>(saved), QDateTime::currentMSecsSinceEpoch() + 1000);
        EXPECT_TRUE(QFileInfo::exists(written));
        // SIGKILL cannot be caught, so the connector has no chance to remove its copy as an
        // orderly exit might. A result of 0 only says that the signal was sent.
        ASSERT_EQ(::kill(static_cast<pid_t>(first.pid()), SIGKILL), 0);
        // Waits until the process is really gone, so that its copies belong to no running session
        // when the next connectors look. The -1 stands for an end by signal, without an exit code.
        EXPECT_EQ(first.wait_for_exit(), -1);
    }

    // The hidden run keeps to its own recovery folder: it neither lists nor discards the person's copies.
    EXPECT_EQ(show(script_result(hidden, id++,
                                 "velmor.setResult([velmor.recovery.listOrphaned(), velmor.recovery.discardOrphaned(), "
                                 "velmor.recovery.recoverAll()]);")),
              show(QJsonArray{QJsonArray{}, 0, QJsonArray{}}));
    // discardOrphaned() has just run in the hidden connector, so the copy still being on disk
    // shows that it was not within its reach.
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(hidden.finish(), 0);

    // Starts only after the kill and shares the root with the killed connector.
    Connector second({}, shared);
    ASSERT_TRUE(second.started());
    second.initialize();
    const QJsonObject orphaned =
        script_result(second, id++,
                      "velmor.setResult({list: velmor.recovery.listOrphaned(), own: velmor.recovery.directory});")
            .toObject();
    const QJsonArray list = orphaned.value("list").toArray();
    ASSERT_EQ(list.size(), 1) << show(orphaned);
    const QJsonObject orphan = list[0].toObject();
    // The entry names the killed session's folder and file, so the copy found is the very one
    // written above.
    EXPECT_EQ(orphan.value("directory").toString(), folder);
    EXPECT_EQ(orphan.value("file").toString(), written);
    EXPECT_EQ(orphan.value("title").toString(), "Sketch");
    // The new session has a folder of its own and does not take over the dead one's.
    EXPECT_NE(orphaned.value("own").toString(), folder);

    // The properties are evaluated in order after recoverAll(), so left and discarded describe
    // what remains once the copy is recovered. The length test keeps docs[0] from being read when
    // nothing came back, so a failure shows in the checks below and not as a script error.
    const QJsonObject recovered =
        script_result(
            second, id++,
            "var docs = velmor.recovery.recoverAll();velmor.setResult({names: docs.map(function (d) { return d.name; "
            "}), layers: docs.map(function (d) { return d.layers.map(function (l) { return l.name; }); }), modified: "
            "docs.map(function (d) { return d.modified; }), size: docs.length ? docs[0].width + 'x' + docs[0].height : "
            "'', left: velmor.recovery.listOrphaned().length, discarded: velmor.recovery.discardOrphaned()});")
            .toObject();
    // The recovered document takes the saved title with a suffix, which tells it apart from the
    // original.
    EXPECT_EQ(show(recovered.value("names").toArray()), show(QJsonArray{"Sketch (Recovered)"}));
    EXPECT_EQ(show(recovered.value("layers").toArray()), show((QJsonArray{QJsonArray{"Background", "Ink"}})));
    EXPECT_EQ(show(recovered.value("modified").toArray()), show(QJsonArray{true}));
    EXPECT_EQ(recovered.value("size").toString(), "32x24");
    // A recovered copy is no longer an orphan: it is not offered a second time, and nothing is
    // left to discard.
    EXPECT_EQ(recovered.value("left").toInt(), 0);
    EXPECT_EQ(recovered.value("discarded").toInt(), 0);
    EXPECT_EQ(second.finish(), 0);
}

}  // namespace
