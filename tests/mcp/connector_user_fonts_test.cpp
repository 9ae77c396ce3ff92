/*
 * Starts the connector twice on one home folder to show that fonts stored there are loaded at
 * start and that a removal list left in the store is carried out at the next start. The test
 * writes the fonts and the list itself, then asks each connector for its font families through a
 * script.
 */
#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include "ui/fonts/named_font_fixture.h"

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

QStringList listed_families(Connector& connector) {
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", "velmor.setResult(app.listFonts());"}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(structured(reply).value("logs"));
    QStringList families;
    for (const QJsonValue& value : structured(reply).value("result").toArray()) {
        families.append(value.toObject().value("family").toString());
    }
    return families;
}

// The fonts a person added are registered at every start, under their
// Windows names, until the store is cleared and the program starts again.
TEST(ConnectorUserFonts, StoredFontsAreRegisteredAtEveryStartUntilRemoved) {
    ConnectorHome home;
    const QString store = home.path() + "/data/Tolvane/Velmor/user-fonts";
    ASSERT_TRUE(QDir().mkpath(store));
    // One file carries two sets of names, and only the Windows set may show up in the list.
    std::vector<velmor::test::NameRecordFixture> records = velmor::test::windows_names("Velmor Stored Win");
    const auto mac = velmor::test::macintosh_names("Velmor Stored Mac");
    records.insert(records.end(), mac.begin(), mac.end());
    for (const auto& [name, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {"Stored.ttf", velmor::test::font_with_names(records)},
             {"Kept.otf", velmor::test::font_with_names(velmor::test::windows_names("Velmor Stored Kept"))}}) {
        QFile file(store + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    {
        // The block ends this connector before the removal list is written, so only the second
        // start can act on it.
        Connector connector(home);
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QStringList families = listed_families(connector);
        EXPECT_TRUE(families.contains("Velmor Stored Win")) << families.join(", ").toStdString();
        EXPECT_TRUE(families.contains("Velmor Stored Kept"));
        EXPECT_FALSE(families.contains("Velmor Stored Mac"));
        EXPECT_EQ(connector.finish(), 0);
    }
    {
        // The list holds one file name per line. The second line would lead out of the store to
        // the escape.ttf created below, which has to survive.
        QFile pending(store + "/.remove-at-next-launch");
        ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
        pending.write("Stored.ttf\n../escape.ttf");
    }
    QFile outside(home.path() + "/data/Tolvane/Velmor/escape.ttf");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QStringList families = listed_families(connector);
    EXPECT_FALSE(families.contains("Velmor Stored Win"));
    EXPECT_TRUE(families.contains("Velmor Stored Kept"));
    // Hidden files are listed too, so this also proves that the removal list itself is gone after
    // use.
    EXPECT_EQ(QDir(store).entryList(QDir::Files | QDir::Hidden), QStringList{"Kept.otf"});
    EXPECT_TRUE(outside.exists());
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
