// An agent reads and changes the watermark and save-metadata preferences
// through velmor-mcp: each option checked before anything is stored, stored
// values read back as the preference store gives them, and a client attached
// to the person's window refused.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>

namespace velmor::test {
namespace {

// Both groups come back in one reply, under w and m, so a read costs a single request.
constexpr const char* kRead =
    "velmor.setResult({w: app.watermarkPreferences, m: app.saveMetadataPreferences});";

// Gives the two groups as w and m. The caller supplies the request id, because the tests mix these
// reads with other calls on the same connection.
QJsonObject read_preferences(Connector& connector, int id) {
    return script_result(connector, id, kRead).toObject();
}

TEST(McpAppPreferences, TheSettersStoreAllOrNothing) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 0;
    const QJsonObject defaults = read_preferences(connector, ++id);
    // Comparing whole objects also fails on a member that is missing or newly added, so a new
    // preference has to be entered here and in the later comparisons.
    EXPECT_EQ(defaults.value("w").toObject(),
              (QJsonObject{{"text", ""}, {"addOnSave", "never"}, {"checkOnOpen", false}}));
    EXPECT_EQ(defaults.value("m").toObject(),
              (QJsonObject{{"mode", "basic"}, {"name", ""}, {"copyright", ""}, {"email", ""}, {"website", ""},
                           {"askBeforeAdding", true}, {"dataMining", ""}}));
    EXPECT_EQ(script_result(connector, ++id, "velmor.setResult(app.watermarkModelsAvailable);"), false);

    // One setter call. The text in call is pasted between the parentheses, so an empty string
    // calls the setter with no argument at all.
    struct Case {
        const char* call;
        const char* error;  // empty: stored
    };
    // The cases share one connector and their order matters: the second stores values, and each
    // one after it must be refused. Eight characters, 'ABCDEFGH', are accepted and nine are not. A
    // known option with a value of the wrong type, such as text: 7, gets the same "unknown option"
    // answer as a name that does not exist. An empty object is accepted and changes nothing.
    const Case watermark_cases[] = {
        {"{}", ""},
        {"{text: 'ABCDEFGH', addOnSave: 'ask', checkOnOpen: true}", ""},
        {"{text: 'ABCDEFGHI'}", "setWatermarkPreferences: text must be printable ASCII of at most 8 characters."},
        {"{text: 'AB\\tC'}", "setWatermarkPreferences: text must be printable ASCII of at most 8 characters."},
        {"{text: 'caf\\u00e9'}", "setWatermarkPreferences: text must be printable ASCII of at most 8 characters."},
        {"{addOnSave: 'Ask'}", "setWatermarkPreferences: addOnSave must be \"never\", \"ask\" or \"always\"."},
        {"{checkOnOpen: 'yes'}", "setWatermarkPreferences: unknown option checkOnOpen."},
        {"{text: 7}", "setWatermarkPreferences: unknown option text."},
        {"{colour: 'red'}", "setWatermarkPreferences: unknown option colour."},
        // The good member before the bad one is not stored either.
        {"{addOnSave: 'always', bogus: 1}", "setWatermarkPreferences: unknown option bogus."},
        {"[]", "setWatermarkPreferences takes an object such as {addOnSave: \"ask\"}."},
        {"'ask'", "setWatermarkPreferences takes an object such as {addOnSave: \"ask\"}."},
        {"", "setWatermarkPreferences takes an object such as {addOnSave: \"ask\"}."},
    };
    for (const Case& c : watermark_cases) {
        // call_error gives an empty string when the call throws nothing, which is how a stored
        // case is told from a refused one.
        EXPECT_EQ(call_error(connector, ++id, QStringLiteral("app.setWatermarkPreferences(%1)").arg(c.call)),
                  QString::fromUtf8(c.error))
            << c.call;
    }
    // These are still the second case's values. Had {addOnSave: 'always', bogus: 1} been stored in
    // part, addOnSave would now read "always".
    EXPECT_EQ(read_preferences(connector, ++id).value("w").toObject(),
              (QJsonObject{{"text", "ABCDEFGH"}, {"addOnSave", "ask"}, {"checkOnOpen", true}}));

    // The first case sets all seven members, with blanks around three of them to show the
    // trimming. Two of the refused ones pair a valid member with a bad one, so a partial store
    // would show as mode "none" or name "Other" in the read below.
    const Case metadata_cases[] = {
        {"{mode: 'personal', name: '  Ada Lovelace  ', copyright: ' (c) Ada ', email: 'ada@example.org', "
         "website: 'https://example.org', askBeforeAdding: false, "
         "dataMining: ' http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED '}",
         ""},
        {"{mode: 'Basic'}", "setSaveMetadataPreferences: mode must be \"none\", \"basic\" or \"personal\"."},
        {"{mode: 'none', nickname: 'x'}", "setSaveMetadataPreferences: unknown option nickname."},
        {"{name: 'Other', askBeforeAdding: 'no'}", "setSaveMetadataPreferences: unknown option askBeforeAdding."},
        {"{dataMining: 'DMI-PROHIBITED'}",
         "setSaveMetadataPreferences: dataMining must be \"\" or a PLUS Data Mining URI."},
        {"[1]", "setSaveMetadataPreferences takes an object such as {mode: \"basic\"}."},
    };
    for (const Case& c : metadata_cases) {
        EXPECT_EQ(call_error(connector, ++id, QStringLiteral("app.setSaveMetadataPreferences(%1)").arg(c.call)),
                  QString::fromUtf8(c.error))
            << c.call;
    }
    EXPECT_EQ(read_preferences(connector, ++id).value("m").toObject(),
              (QJsonObject{{"mode", "personal"},
                           {"name", "Ada Lovelace"},
                           {"copyright", "(c) Ada"},
                           {"email", "ada@example.org"},
                           {"website", "https://example.org"},
                           {"askBeforeAdding", false},
                           {"dataMining", "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED"}}));
    // Blanks alone store no data-mining choice; members not given keep their values.
    EXPECT_EQ(call_error(connector, ++id, "app.setSaveMetadataPreferences({dataMining: '   '})"), "");
    const QJsonObject kept = read_preferences(connector, ++id).value("m").toObject();
    EXPECT_EQ(kept.value("dataMining"), "");
    EXPECT_EQ(kept.value("name"), "Ada Lovelace");
    EXPECT_EQ(kept.value("mode"), "personal");
    // The connector must also end cleanly after the refused calls: finish gives its exit code.
    EXPECT_EQ(connector.finish(), 0);
}

// Values another program (or an older version) left in the preference file.
TEST(McpAppPreferences, StoredValuesThatAreNoTokensReadAsTheDefaults) {
    QTemporaryDir settings;
    {
        // The file is written before the connector starts, so the values are already in place when
        // the program comes up.
        QDir().mkpath(settings.path() + "/Tolvane/Velmor");
        // The inner block ends this object's life, and QSettings writes its pending values when
        // destroyed. Without that the connector could start before the file is on disk.
        QSettings file(settings.path() + "/Tolvane/Velmor/Velmor.ini", QSettings::IniFormat);
        // Each value breaks a rule of its setter: "sometimes" is not never, ask or always, the
        // text has 19 characters against a limit of 8, and "everything" is not a metadata mode.
        file.setValue("watermarks/addOnSave", "sometimes");
        file.setValue("watermarks/payloadText", "far too long for it");
        file.setValue("saveMetadata/autoAdd", "everything");
    }
    // The variable points the connector at the temporary folder, which keeps the test away from
    // the settings of whoever runs it.
    Connector connector({}, {{"VELMOR_SETTINGS_DIR", settings.path()}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject read = read_preferences(connector, 1);
    EXPECT_EQ(read.value("w").toObject(),
              (QJsonObject{{"text", ""}, {"addOnSave", "never"}, {"checkOnOpen", false}}));
    EXPECT_EQ(read.value("m").toObject().value("mode"), "basic");
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpAppPreferences, AClientAttachedToThePersonsWindowIsRefusedTheSettersAndDownloads) {
    QTemporaryDir folder;
    // The window and the relay get the same endpoint path; that is how the two processes find each
    // other.
    const QString endpoint = folder.path() + "/endpoint";
    // The offscreen platform lets the window run without a display.
    Connector window({"--visible"}, {{"VELMOR_MCP_ENDPOINT", endpoint}, {"QT_QPA_PLATFORM", "offscreen"}});
    window.initialize();
    Connector relay({"--attach"}, {{"VELMOR_MCP_ENDPOINT", endpoint}});
    relay.initialize();
    // get_info comes first because it makes the relay connect to the window. If that fails, the
    // refusals below would mean nothing, so the test stops here.
    ASSERT_EQ(structured(relay.tool(1, "get_info")).value("workspace"), "attached");
    // An attached client's script has to carry the state token it last saw, or it is answered with
    // stale_state before it runs.
    const QString token = structured(relay.tool(2, "get_state")).value("stateToken").toString();
    // Each call has its own try block, so one refusal does not keep the next from being tested.
    // The last push reads the preferences, which an attached client may still do, and shows that
    // both kept their defaults.
    const QJsonObject reply = relay.tool(
        3, "execute_script",
        {{"code", "var out = []; "
                  "try { app.setWatermarkPreferences({addOnSave: 'always'}); } catch (e) { out.push(e.message); } "
                  "try { app.setSaveMetadataPreferences({mode: 'none'}); } catch (e) { out.push(e.message); } "
                  "try { app.downloadWatermarkModels(); } catch (e) { out.push(e.message); } "
                  "try { app.downloadObjectSelectionModel(); } catch (e) { out.push(e.message); } "
                  "out.push(app.watermarkPreferences.addOnSave, app.saveMetadataPreferences.mode); "
                  "velmor.setResult(out);"},
         {"expectedState", token}});
    // The script catches the exceptions itself, so the tool call as a whole succeeds even though
    // four calls inside it are refused.
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QString consent =
        " is refused for a client attached to the person's window: changing their preferences needs their consent.";
    const QString download_consent =
        " is refused for a client attached to the person's window: downloading models needs their consent.";
    // The array follows the order of the calls in the script, then the two values read back.
    EXPECT_EQ(structured(reply).value("result").toArray(),
              (QJsonArray{"setWatermarkPreferences" + consent, "setSaveMetadataPreferences" + consent,
                          "downloadWatermarkModels" + download_consent, "downloadObjectSelectionModel" + download_consent,
                          "never", "basic"}))
        << show(reply);
    // The window's own agent keeps the setters.
    EXPECT_EQ(call_error(window, 4, "app.setWatermarkPreferences({addOnSave: 'always'})"), "");
    EXPECT_EQ(script_result(window, 5, "velmor.setResult(app.watermarkPreferences.addOnSave);"), "always");
    // The relay is finished first, while the window it is attached to still runs.
    EXPECT_EQ(relay.finish(), 0);
    EXPECT_EQ(window.finish(), 0);
}

}  // namespace
}  // namespace velmor::test
