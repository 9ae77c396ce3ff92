// Scan a Book to PDF is the person's: an agent's app.runCommand of it is
// refused with the connector's reason, opens no wizard and writes no book
// folder, even with a scanner at hand. The agent's way to a book PDF is
// app.buildBookPdf.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonObject>
#include <QStringList>

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

TEST(McpBookScanCommand, RunningTheCommandOpensNoWizardAndWritesNoFolder) {
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}, {"VELMOR_FAKE_BOOK_SCANNER", ""}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", "var refusal = '';"
                  "try { app.runCommand('file.import_scan_book_pdf'); } catch (error) { refusal = String(error.message); }"
                  "velmor.setResult({refusal: refusal, documents: app.documents.length,"
                  " listed: app.commandIds().indexOf('file.import_scan_book_pdf') >= 0});"}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    EXPECT_EQ(result.value("refusal").toString(),
              QStringLiteral("Menu commands are unavailable in the background connector. Use the scripting API."));
    EXPECT_TRUE(result.value("listed").toBool());
    EXPECT_EQ(result.value("documents").toInt(), 0);
    EXPECT_EQ(connector.finish(), 0);

    QStringList written;
    QDirIterator it(connector.home().path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("Book Scans")) || it.fileName() == QLatin1String("book.json") ||
            it.fileName() == QLatin1String("scanner-log.txt")) {
            written << path;
        }
    }
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
}
