/*
 * Starts one connector, has a script return app.listFonts(), and checks the reply in a single pass
 * that also gathers what the later checks need: the case-folded family names and the Liberation
 * Sans entry. The machine must have DejaVu Sans and Liberation Sans installed.
 */
#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// An agent lists the installed font families through a script.
TEST(ConnectorFonts, ScriptsListTheInstalledFamiliesWithTheirStyles) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", "velmor.setResult(app.listFonts());"}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(structured(reply).value("logs"));
    const QJsonArray fonts = structured(reply).value("result").toArray();
    ASSERT_FALSE(fonts.isEmpty()) << show(reply);
    QSet<QString> folded;
    QJsonObject liberation;
    for (const QJsonValue& value : fonts) {
        const QJsonObject entry = value.toObject();
        // QJsonObject::keys() comes sorted, so this list must stay alphabetical, and an extra key
        // fails as a missing one does.
        EXPECT_EQ(entry.keys(), (QStringList{"family", "styles", "writingSystems"})) << show(entry);
        const QString family = entry.value("family").toString();
        EXPECT_FALSE(family.isEmpty());
        EXPECT_FALSE(family.startsWith("VelmorLang ")) << show(entry);
        // Qt writes a family that several foundries supply as "Family [Foundry]".
        EXPECT_FALSE(family.contains(" [")) << show(entry);
        // Folding makes names that differ only in case, such as "Arial" and "ARIAL", count as
        // duplicates.
        EXPECT_FALSE(folded.contains(family.toCaseFolded())) << show(entry);
        folded.insert(family.toCaseFolded());
        if (family == "Liberation Sans") {
            liberation = entry;
        }
    }
    EXPECT_TRUE(folded.contains("dejavu sans"));
    // Without a Liberation Sans entry the object is still empty, so each check below fails.
    const QJsonArray styles = liberation.value("styles").toArray();
    for (const char* style : {"Regular", "Bold", "Italic", "Bold Italic"}) {
        EXPECT_TRUE(styles.contains(style)) << show(liberation);
    }
    EXPECT_TRUE(liberation.value("writingSystems").toArray().contains("Latin")) << show(liberation);
    EXPECT_TRUE(liberation.value("writingSystems").toArray().contains("Cyrillic")) << show(liberation);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
