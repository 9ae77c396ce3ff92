// Saves an agent makes, headless and at a visible window: one road, asking
// nothing, writing the files and leaving the sessions as each save says.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QStringList>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Returns at most size bytes from the start of the file. A file that cannot be opened gives an
// empty array, so a save that wrote nothing shows up below as a failed comparison.
[[nodiscard]] QByteArray head_of(const QString& path, int size) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
}

TEST(McpSaveRoad, SaveAsAndExportAskNothingHeadlessOrVisible) {
    for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("--visible")}}) {
        // The offscreen platform lets the --visible run make its windows on a machine without a
        // display.
        Connector connector(arguments, {{"QT_QPA_PLATFORM", "offscreen"}, {"VELMOR_SAVE_PROGRESS_DELAY_MS", "0"}});
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QString work = connector.home().work();
        // The state after the PNG save is copied into afterPng at once, because the later PSD save
        // changes the modified flag and the name. The last save aims at a folder that does not
        // exist; the catch turns an exception into 'threw', so the check for false below also
        // proves that saveAs reported the failure by its return value.
        const QString script = QStringLiteral(
            "var d = app.newDocument(8, 8); d.addLayer('second');"
            "var png = d.saveAs('%1/flat.png');"
            "var afterPng = {layers: d.layers.length, modified: d.modified};"
            "var exported = d.exportAs('%1/copy.jpg');"
            "var psd = d.saveAs('%1/a.psd');"
            "var missing = false;"
            "try { missing = d.saveAs('%1/no/such/folder/b.psd'); } catch (e) { missing = 'threw'; }"
            "velmor.setResult({png: png, afterPng: afterPng, exported: exported, psd: psd, name: d.name,"
            " modified: d.modified, layers: d.layers.length, missing: missing});")
                                   .arg(work);
        const QJsonObject reply = connector.tool(1, "execute_script", {{"code", script}});
        const std::string mode = arguments.join(' ').toStdString();
        ASSERT_FALSE(reply.value("isError").toBool()) << mode << show(reply);
        const QJsonObject result = structured(reply).value("result").toObject();
        EXPECT_EQ(result.value("png"), true) << mode << show(result);
        // A save to a flat format leaves the session as it was: both layers are still there and
        // the document still counts as modified.
        EXPECT_EQ(result.value("afterPng").toObject().value("layers").toInt(), 2) << mode;
        EXPECT_EQ(result.value("afterPng").toObject().value("modified"), true) << mode;
        EXPECT_EQ(result.value("exported"), true) << mode;
        EXPECT_EQ(result.value("psd"), true) << mode;
        // These values are read after the failed save to b.psd, so they also show that a failure
        // neither renames the document nor marks it modified again.
        EXPECT_EQ(result.value("name").toString(), QStringLiteral("a.psd")) << mode;
        EXPECT_EQ(result.value("modified"), false) << mode;
        EXPECT_EQ(result.value("layers").toInt(), 2) << mode;
        EXPECT_EQ(result.value("missing"), false) << mode << show(result);
        EXPECT_EQ(head_of(work + "/flat.png", 8), QByteArray("\x89PNG\r\n\x1a\n", 8)) << mode;
        EXPECT_EQ(head_of(work + "/copy.jpg", 3), QByteArray("\xff\xd8\xff", 3)) << mode;
        EXPECT_EQ(head_of(work + "/a.psd", 4), QByteArray("8BPS")) << mode;

        // No dialog stands over the window after the saves.
        const QJsonObject state = connector.tool(2, "get_state");
        EXPECT_EQ(show(state).find("saveProgressDialog"), std::string::npos) << mode;
        EXPECT_EQ(show(state).find("saveFailedMessageBox"), std::string::npos) << mode;
        // One failed save does not fail the session: the process still ends with 0.
        EXPECT_EQ(connector.finish(), 0) << mode;
        // The failed save is one line on standard error, naming the path.
        const QString errors = connector.errors();
        // A count of exactly one means that the three successful saves log no failure and that the
        // failed one is not reported twice.
        EXPECT_EQ(errors.count(QStringLiteral("Save failed: ")), 1) << mode << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("(%1/no/such/folder/b.psd)\n").arg(work)))
            << mode << errors.toStdString();
    }
}

}  // namespace
