// velmor.ocr through an agent's execute_script: whether an engine can run
// and the registered engines with their languages, with the scripted test
// engine that "VELMOR_FAKE_OCR" installs and with the system engine.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <map>

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

namespace {

// Runs one script in a connector of its own, because the engines are chosen by the environment the
// process starts with. The map is taken by value so that the platform can be added to it. The
// checks are EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used here;
// after a failure the callers get an empty or partial object and fail on their own checks.
QJsonObject ocr_answer(std::map<QString, QString> variables) {
    // Lets Qt run on a machine without a display.
    variables[QStringLiteral("QT_QPA_PLATFORM")] = QStringLiteral("offscreen");
    Connector connector({}, variables);
    EXPECT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", "velmor.setResult({available: velmor.ocr.available, engines: velmor.ocr.engines()});"}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    EXPECT_EQ(connector.finish(), 0);
    return structured(reply).value("result").toObject();
}

TEST(McpScriptOcrEngines, TheScriptedEngineAloneWithItsLanguages) {
    // The engine's script is one line of text, "x", in a 10 by 10 box at the origin. The languages
    // are tag=name pairs separated by semicolons.
    const QJsonObject result = ocr_answer({{QStringLiteral("VELMOR_FAKE_OCR"), QStringLiteral("0,0,10,10=x")},
                                           {QStringLiteral("VELMOR_FAKE_OCR_LANGUAGES"),
                                            QStringLiteral("en-US=English;de-DE=German")}});
    EXPECT_TRUE(result.value("available").toBool());
    const QJsonArray engines = result.value("engines").toArray();
    // Exactly one engine: the scripted one stands in place of the system's and is not added to it.
    ASSERT_EQ(engines.size(), 1) << show(result);
    const QJsonObject engine = engines.first().toObject();
    // QJsonObject returns its keys sorted, so this fixes which keys exist, not the order the
    // script sees. The parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(engine.keys(), (QStringList{"available", "defaultLanguage", "id", "languages", "name",
                                          "unavailableReason"}));
    EXPECT_TRUE(engine.value("available").toBool());
    EXPECT_EQ(engine.value("unavailableReason").toString(), QString());
    const QJsonArray languages = engine.value("languages").toArray();
    ASSERT_EQ(languages.size(), 2) << show(result);
    EXPECT_EQ(languages.at(0).toObject().value("tag").toString(), QStringLiteral("en-US"));
    EXPECT_EQ(languages.at(1).toObject().value("tag").toString(), QStringLiteral("de-DE"));
    EXPECT_EQ(languages.at(1).toObject().value("name").toString(), QStringLiteral("German"));
    EXPECT_EQ(engine.value("id").toString(), QStringLiteral("fake"));
}

TEST(McpScriptOcrEngines, TheSystemEngineListsItsInstalledLanguages) {
    // With no scripted engine set, the answer depends on the machine: Tesseract and its English
    // data must be installed for this test to pass.
    const QJsonObject result = ocr_answer({});
    EXPECT_TRUE(result.value("available").toBool());
    const QJsonArray engines = result.value("engines").toArray();
    QJsonObject tesseract;
    // Looked up by id, as other engines may be listed beside it and in any order.
    for (const QJsonValue& each : engines) {
        if (each.toObject().value("id").toString() == QLatin1String("tesseract")) {
            tesseract = each.toObject();
        }
    }
    ASSERT_FALSE(tesseract.isEmpty()) << show(result);
    EXPECT_TRUE(tesseract.value("available").toBool());
    // The tag must be exactly "en", not the "eng" that Tesseract itself uses for its language
    // data.
    bool english = false;
    for (const QJsonValue& language : tesseract.value("languages").toArray()) {
        english = english || language.toObject().value("tag").toString() == QLatin1String("en");
    }
    EXPECT_TRUE(english) << show(result);
}

}  // namespace
