// What an agent reaches of the window's commands and CMYK Proof, headless and
// at a visible window, and what the window's preferences hold after a fresh run.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QStringList>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The strict comparison also fails on a repeated id, so `ordered` means sorted without duplicates.
// The second document gets a palette, which makes turning the proof on throw; `after` then reads
// the property again to show that the failed assignment left it off.
constexpr const char* kScript =
    "var ids = app.commandIds();"
    "var ordered = ids.every(function (id, i) { return i === 0 || ids[i - 1] < id; });"
    "var d = app.newDocument(4, 4);"
    "d.cmykProof = true; var on = d.cmykProof;"
    "d.cmykProof = false; var off = d.cmykProof;"
    "var e = app.newDocument(4, 4); e.setPalette(['#f00', '#0f0']);"
    "var refusal = '';"
    "try { e.cmykProof = true; } catch (error) { refusal = String(error.message); }"
    "velmor.setResult({ordered: ordered, on: on, off: off, refusal: refusal, after: e.cmykProof});";

TEST(McpCommandRegistry, CommandIdsAndCmykProofHeadlessAndVisible) {
    for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("--visible")}}) {
        // The offscreen platform lets the --visible run open its window on a machine without a
        // display.
        Connector connector(arguments, {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QJsonObject reply = connector.tool(1, "execute_script", {{"code", kScript}});
        // Stops before the fields are read: a failed script has no result object, and the checks
        // below would report misleading differences.
        ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
        const QJsonObject result = structured(reply).value("result").toObject();
        const std::string mode = arguments.join(' ').toStdString();
        EXPECT_EQ(result.value("ordered"), true) << mode;
        EXPECT_EQ(result.value("on"), true) << mode;
        EXPECT_EQ(result.value("off"), false) << mode;
        EXPECT_EQ(result.value("refusal").toString(),
                  QStringLiteral("Convert the document to RGB Color before turning on CMYK Proof."))
            << mode;
        EXPECT_EQ(result.value("after"), false) << mode;

        // The run's own preferences file, while the run still owns it: the
        // view, pen and command settings write only the migration flag.
        const QStringList runs = QDir(connector.home().temporary()).entryList({"velmor-mcp-*"}, QDir::Dirs);
        // Exactly one folder must match, or front() could name the wrong run's preferences or fail
        // on an empty list.
        ASSERT_EQ(runs.size(), 1) << mode;
        QFile ini(connector.home().temporary() + "/" + runs.front() + "/Tolvane/Velmor/Velmor.ini");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly)) << mode;
        const QByteArray stored = ini.readAll();
        // The section header and the line after it are matched together, so the flag has to be the
        // first key under [view].
        EXPECT_TRUE(stored.contains("[view]\nguideColorDefaultMigrated=true\n")) << stored.toStdString();
        // Sections and bare key names are both searched as plain text in the whole file, so a key
        // counts as present under whatever section it was written.
        for (const char* absent : {"[hotkeys]", "[input]", "[layersPanel]", "rulersVisible", "extras"}) {
            EXPECT_FALSE(stored.contains(absent)) << absent << "\n" << stored.toStdString();
        }
        EXPECT_EQ(connector.finish(), 0) << mode;
    }
}

}  // namespace
