/*
 * Pins the exact replies an MCP client gets from Velmor: the tool catalog, the handshake answer,
 * the help texts, and the folder those texts are read from. Expected values are written out as
 * JSON or tables and compared whole, so a changed word, default or order shows as a failure. The
 * help tests hand a temporary kit folder to mcp_help_result_from, while the last test goes through
 * mcp_help_result, which finds the folder beside the running program. State that belongs to the
 * whole process, namely the application version and the ai folder next to the test program, is put
 * back or removed by the tests that touch it.
 */
#include "ui/shell/control_skill_folder.h"
#include "mcp/mcp_tool_catalog.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <set>
#include <stdexcept>
#include <string>

namespace velmor::ui {
namespace {

// The two refusals mean different things. This one covers a topic that is not in the table, or no
// kit folder at all; kUnreadable covers a known topic whose file cannot be read from the folder
// given. The texts are compared character by character with what the exceptions carry.
const char* const kUnavailable = "The requested control-kit resource is unavailable.";
const char* const kUnreadable = "Could not read the control-kit resource.";

// Takes an object or an array at the top level. A syntax error records a failure but does not stop
// the test: the caller then gets an empty object, so a later comparison will usually fail as well.
QJsonValue parse(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Used for failure messages only. QJsonDocument holds just an array or an object at its root, so
// any other kind of value prints as an empty object.
std::string text(const QJsonValue& value) {
    return QJsonDocument(value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
        .toJson(QJsonDocument::Indented)
        .toStdString();
}

// Key order inside these objects does not matter, because QJsonObject compares by key. Array order
// does: the tools, the topic enum and the required lists must come in this sequence. A change to a
// description or schema in the catalog needs the same change here.
const char* const kExpectedCatalog = R"json([
 {"name": "get_info",
  "description": "Discover Velmor versions, capabilities, and the installed control skill.",
  "inputSchema": {"type": "object", "properties": {}, "required": [], "additionalProperties": false},
  "annotations": {"readOnlyHint": true, "destructiveHint": false, "openWorldHint": false}},
 {"name": "get_help",
  "description": "Read the scripting API, workflow, or a runnable example. Use before writing scripts.",
  "inputSchema": {"type": "object",
                  "properties": {"topic": {"type": "string", "enum": [
                      "workflow", "api", "guide", "pixel-art", "painting", "edit-document", "reference-art",
                      "vector-art", "edit-shape", "paths-masks", "painting-guide", "brush-swatches",
                      "fur-strokes", "wet-paint", "brush-library", "timed-brush"]}},
                  "required": [], "additionalProperties": false},
  "annotations": {"readOnlyHint": true, "destructiveHint": false, "openWorldHint": false}},
 {"name": "get_state",
  "description": "Inspect open documents, stable IDs, layers, selections, and undo availability.",
  "inputSchema": {"type": "object", "properties": {}, "required": [], "additionalProperties": false},
  "annotations": {"readOnlyHint": true, "destructiveHint": false, "openWorldHint": false}},
 {"name": "execute_script",
  "description": "Run JavaScript in the persistent workspace. Use velmor.setResult(value) for a JSON result. Globals reset each run; documents persist. Normally edits form one undo step per document; Slow mode separates strokes and edits. Errors can leave partial edits. Scripts are trusted and can access files.",
  "inputSchema": {"type": "object",
                  "properties": {"code": {"type": "string"}, "expectedState": {"type": "string"},
                                 "name": {"type": "string"},
                                 "args": {"type": "object", "additionalProperties": {"type": "string"}}},
                  "required": ["code"], "additionalProperties": false},
  "annotations": {"readOnlyHint": false, "destructiveHint": true, "openWorldHint": true}},
 {"name": "draw_strokes",
  "description": "Paint a batch through the native Brush, Eraser, or Mixer Brush. Read get_help(painting-guide) for tips, dynamics, pen inputs, and timed strokes. Coordinates are document pixels. Normally the batch is one undo step; Slow mode gives each stroke its own step.",
  "inputSchema": {"type": "object",
                  "properties": {"documentId": {"type": "string"}, "expectedState": {"type": "string"},
                                 "layerId": {"type": "string"},
                                 "strokes": {"type": "array", "minItems": 1, "maxItems": 1000,
                                             "items": {"type": "object"}}},
                  "required": ["documentId", "layerId", "strokes"], "additionalProperties": false},
  "annotations": {"readOnlyHint": false, "destructiveHint": true, "openWorldHint": true}},
 {"name": "get_preview",
  "description": "Return a fresh canvas PNG image and coordinate metadata, or a capture of the connected Velmor window. No save path or document state changes.",
  "inputSchema": {"type": "object",
                  "properties": {"documentId": {"type": "string"},
                                 "target": {"type": "string", "enum": ["canvas", "window"]},
                                 "options": {"type": "object"}},
                  "required": [], "additionalProperties": false},
  "annotations": {"readOnlyHint": true, "destructiveHint": false, "openWorldHint": false}},
 {"name": "undo",
  "description": "Undo one edit in the named document.",
  "inputSchema": {"type": "object",
                  "properties": {"documentId": {"type": "string"}, "expectedState": {"type": "string"}},
                  "required": ["documentId"], "additionalProperties": false},
  "annotations": {"readOnlyHint": false, "destructiveHint": true, "openWorldHint": true}},
 {"name": "redo",
  "description": "Redo one edit in the named document.",
  "inputSchema": {"type": "object",
                  "properties": {"documentId": {"type": "string"}, "expectedState": {"type": "string"}},
                  "required": ["documentId"], "additionalProperties": false},
  "annotations": {"readOnlyHint": false, "destructiveHint": true, "openWorldHint": true}}
])json";

TEST(McpToolCatalog, ListsTheEightToolsExactly) {
    const QJsonArray catalog = mcp_tool_catalog();
    const QJsonArray expected = parse(kExpectedCatalog).toArray();
    // A wrong count ends the test here, so the loop below pairs entries one to one and an extra or
    // lost tool is reported as such, not as a run of mismatches.
    ASSERT_EQ(catalog.size(), 8);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(catalog[i], expected[i]) << "entry " << i << ":\n" << text(catalog[i]);
    }
}

// Checks rules that should survive an edit to the expected catalog above: a new tool copied into
// both places with a contradictory schema or hints passes the exact comparison but fails here.
TEST(McpToolCatalog, EveryEntryHasTheFixedFrameAndConsistentHints) {
    for (const QJsonValue& value : mcp_tool_catalog()) {
        const QJsonObject entry = value.toObject();
        const std::string name = entry.value("name").toString().toStdString();
        // QJsonObject returns its keys sorted, so these lists are alphabetical whatever order the
        // catalog was built in. An exact match also catches an extra key.
        EXPECT_EQ(entry.keys(), (QStringList{"annotations", "description", "inputSchema", "name"})) << name;
        const QJsonObject schema = entry.value("inputSchema").toObject();
        EXPECT_EQ(schema.keys(), (QStringList{"additionalProperties", "properties", "required", "type"})) << name;
        EXPECT_EQ(schema.value("type"), "object") << name;
        EXPECT_EQ(schema.value("additionalProperties"), false) << name;
        const QJsonObject properties = schema.value("properties").toObject();
        // With additionalProperties false, a required name that is not among the properties could
        // never be satisfied: the schema would demand the argument and forbid it at once.
        for (const QJsonValue& required : schema.value("required").toArray()) {
            EXPECT_TRUE(properties.contains(required.toString())) << name;
        }
        const QJsonObject hints = entry.value("annotations").toObject();
        EXPECT_EQ(hints.keys(), (QStringList{"destructiveHint", "openWorldHint", "readOnlyHint"})) << name;
        // A tool either only reads or counts as destructive, and the open-world hint follows the
        // destructive one. So get_state has true, false, false for read-only, destructive and
        // open-world, and undo has false, true, true. The key check above matters because toBool()
        // turns a missing hint into false.
        EXPECT_EQ(hints.value("destructiveHint").toBool(), !hints.value("readOnlyHint").toBool()) << name;
        EXPECT_EQ(hints.value("openWorldHint"), hints.value("destructiveHint")) << name;
    }
}

TEST(McpToolCatalog, OnlyScriptArgumentsAllowFurtherMembersAndOnlyAsText) {
    for (const QJsonValue& value : mcp_tool_catalog()) {
        const QJsonObject entry = value.toObject();
        const QJsonObject properties = entry.value("inputSchema").toObject().value("properties").toObject();
        // Looks one level down, at the schema of each argument. Schemas nested deeper, such as the
        // items of strokes, are not visited.
        for (auto property = properties.begin(); property != properties.end(); ++property) {
            const QJsonObject schema = property.value().toObject();
            const bool script_args = entry.value("name") == "execute_script" && property.key() == "args";
            if (script_args) {
                // The args object takes names chosen by the caller, but each value must be a
                // string, so a number has to be passed as text.
                EXPECT_EQ(schema.value("additionalProperties"), QJsonObject({{"type", "string"}}));
            } else {
                // Other object arguments, such as options of get_preview, must leave the keyword
                // out altogether; even an explicit false fails here.
                EXPECT_FALSE(schema.contains("additionalProperties"))
                    << entry.value("name").toString().toStdString() << "." << property.key().toStdString();
            }
        }
    }
}

// The handshake reports the application version, which is one value for the whole process. The
// fixture sets a known one for each test and restores the old one afterwards, so tests that run
// later see what they would have seen without it.
class McpHandshake : public ::testing::Test {
protected:
    void SetUp() override {
        saved_version_ = QCoreApplication::applicationVersion();
        // Must match the version under serverInfo in the expected announcement below.
        QCoreApplication::setApplicationVersion("1.55");
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(saved_version_); }

private:
    QString saved_version_;
};

TEST_F(McpHandshake, AnswersTheOlderProtocolOnlyWhenAskedForItExactly) {
    struct Case {
        const char* params;
        const char* answer;
    };
    // Only the exact string 2025-06-18 is echoed. Older, newer, missing and non-string versions
    // get 2025-11-25 instead of an error, and so does 2025-06-18 with a trailing space, which
    // shows that the text is not trimmed before it is compared.
    const Case cases[] = {
        {R"({"protocolVersion": "2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion": "2025-11-25"})", "2025-11-25"},
        {R"({"protocolVersion": "2024-11-05"})", "2025-11-25"},
        {R"({"protocolVersion": "2026-01-01"})", "2025-11-25"},
        {R"({"protocolVersion": "2025-06-18 "})", "2025-11-25"},
        {R"({"protocolVersion": ""})", "2025-11-25"},
        {R"({"protocolVersion": 20250618})", "2025-11-25"},
        {R"({})", "2025-11-25"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mcp_initialize_result(parse(c.params).toObject()).value("protocolVersion"), c.answer) << c.params;
    }
}

TEST_F(McpHandshake, AnnouncesCapabilitiesServerAndInstructions) {
    // Asks for the older protocol, so the expected answer carries 2025-06-18 and not the default.
    const QJsonObject result = mcp_initialize_result(QJsonObject{{"protocolVersion", "2025-06-18"}});
    const QJsonObject expected = parse(R"json({
        "protocolVersion": "2025-06-18",
        "capabilities": {"tools": {},
                         "experimental": {"velmor/events": {},
                                          "velmor/companion": {"minProtocol": 1, "maxProtocol": 1}}},
        "serverInfo": {"name": "velmor", "version": "1.55"},
        "instructions": "Read get_info to identify the workspace: isolated, or the user's open Velmor window with --attach. Read get_help(workflow) and get_help(api). In attached mode every mutating tool requires expectedState from a fresh get_state or preview. If state is stale, inspect again before editing. Use document/layer IDs, batch edits, inspect get_preview, and save checkpoints. JS globals reset between calls. Requests are serialized; failed scripts may leave undoable edits."
    })json").toObject();
    // Compares the whole object, so an added capability or a reworded instruction fails too; the
    // printed result shows what was really sent.
    EXPECT_EQ(result, expected) << text(result);
}

struct TopicFile {
    const char* topic;
    const char* file;
};

// Serves two purposes: SetUp writes one file per row, and the topic column must equal the enum of
// get_help in content and order. A new topic therefore needs a row here at the same position as in
// the enum.
const TopicFile kTopics[] = {
    {"workflow", "references/workflow.md"},
    {"api", "references/velmor.d.ts"},
    {"guide", "references/scripting-guide.md"},
    {"pixel-art", "scripts/pixel-art.js"},
    {"painting", "scripts/painting.js"},
    {"edit-document", "scripts/edit-document.js"},
    {"reference-art", "references/reference-art.md"},
    {"vector-art", "scripts/vector-art.js"},
    {"edit-shape", "scripts/edit-shape.js"},
    {"paths-masks", "scripts/paths-masks.js"},
    {"painting-guide", "references/painting.md"},
    {"brush-swatches", "scripts/brush-swatches.js"},
    {"fur-strokes", "scripts/fur-strokes.js"},
    {"wet-paint", "scripts/wet-paint.js"},
    {"brush-library", "scripts/brush-library.js"},
    {"timed-brush", "scripts/timed-brush.js"},
};

// Creates missing parent folders and replaces a file that is already there. The file is not opened
// in text mode, so \r\n reaches the disk as written on every platform. A failed ASSERT returns
// from this helper only; the calling test is marked as failed but runs on.
void write_file(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A control kit whose every file names its topic, so a mixed-up table shows.
class McpHelp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        write_file(kit("SKILL.md"), "# skill\n");
        for (const TopicFile& entry : kTopics) {
            // Mixes \r\n and \n on purpose, so reading that converts line ends in either direction
            // changes the text. For api the file holds "topic api\r\nline two\n".
            write_file(kit(entry.file), QByteArray("topic ") + entry.topic + "\r\nline two\n");
        }
    }
    // Without an argument this is the kit folder itself, with no trailing slash; kit("SKILL.md")
    // is the path of that file inside it.
    [[nodiscard]] QString kit(const QString& relative = {}) const {
        return folder.path() + "/kit" + (relative.isEmpty() ? QString() : "/" + relative);
    }

    // GoogleTest builds a new fixture object for each test, so files that one test removes or
    // overwrites are back for the next, and the folder is deleted along with the object.
    QTemporaryDir folder;
};

TEST_F(McpHelp, ServesEveryTopicFromItsOwnFileWithLineEndsUnchanged) {
    QStringList enumerated;
    // Index 1 is get_help; this relies on the catalog order pinned by the first test.
    for (const QJsonValue& topic : mcp_tool_catalog()[1]
                                       .toObject()
                                       .value("inputSchema")["properties"]["topic"]["enum"]
                                       .toArray()) {
        enumerated << topic.toString();
    }
    QStringList table;
    for (const TopicFile& entry : kTopics) {
        table << entry.topic;
        const QJsonObject result = mcp_help_result_from(QJsonObject{{"topic", entry.topic}}, kit());
        EXPECT_EQ(result, (QJsonObject{{"topic", entry.topic},
                                       {"text", QString("topic ") + entry.topic + "\r\nline two\n"}}))
            << entry.topic;
    }
    // Comparing the lists in both content and order catches a topic that is offered but not tested
    // here, and one that is served but never offered.
    EXPECT_EQ(enumerated, table);
}

TEST_F(McpHelp, FallsBackToTheWorkflowWhenNoTopicTextIsGiven) {
    // A missing topic and one that is not a string (number, null, array) are treated alike: the
    // workflow is served and named in the answer. A string that matches no topic is refused
    // instead, as the test of refusals shows.
    for (const char* arguments : {R"({})", R"({"topic": 3})", R"({"topic": null})", R"({"topic": ["api"]})"}) {
        const QJsonObject result = mcp_help_result_from(parse(arguments).toObject(), kit());
        EXPECT_EQ(result.value("topic"), "workflow") << arguments;
        EXPECT_EQ(result.value("text"), "topic workflow\r\nline two\n") << arguments;
    }
}

TEST_F(McpHelp, DecodesTheFileAsUtf8) {
    // Overwrites the file from SetUp with sequences of two, three and four bytes. The last
    // character, U+1F58C, takes two UTF-16 units in a QString, so decoding byte by byte or as
    // Latin-1 would give a different text.
    write_file(kit("references/velmor.d.ts"), "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x96\x8C");
    EXPECT_EQ(mcp_help_result_from(QJsonObject{{"topic", "api"}}, kit()).value("text").toString(),
              QString::fromUtf8("caf\u00E9 \u2192 \U0001F58C"));
}

TEST_F(McpHelp, RefusesUnknownTopicsMissingFilesAndAMissingFolder) {
    // Both topics stay in the table while their files go, which separates an unreadable file from
    // an unknown topic. The fur-strokes file has to be removed first, since a folder cannot be
    // created under a name that a file still holds.
    ASSERT_TRUE(QFile::remove(kit("scripts/wet-paint.js")));
    ASSERT_TRUE(QFile::remove(kit("scripts/fur-strokes.js")));
    // A folder in the file's place cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(kit("scripts/fur-strokes.js")));
    struct Case {
        const char* arguments;
        QString folder;
        const char* message;
    };
    // Topic names are case-sensitive, and a path such as ../SKILL.md is refused as an unknown name
    // rather than looked up on disk. An empty folder path gives kUnavailable even for a valid
    // topic, while a path that is set but does not exist, like elsewhere, gets as far as reading
    // and gives kUnreadable.
    const Case cases[] = {
        {R"({"topic": "API"})", kit(), kUnavailable},
        {R"({"topic": "nonsense"})", kit(), kUnavailable},
        {R"({"topic": ""})", kit(), kUnavailable},
        {R"({"topic": "../SKILL.md"})", kit(), kUnavailable},
        {R"({"topic": "wet-paint"})", kit(), kUnreadable},
        {R"({"topic": "fur-strokes"})", kit(), kUnreadable},
        {R"({"topic": "workflow"})", QString(), kUnavailable},
        {R"({})", QString(), kUnavailable},
        {R"({"topic": "api"})", folder.path() + "/elsewhere", kUnreadable},
    };
    for (const Case& c : cases) {
        try {
            // Reaching the line after this call means nothing was thrown, which is recorded as a
            // failure while the remaining cases still run.
            static_cast<void>(mcp_help_result_from(parse(c.arguments).toObject(), c.folder));
            ADD_FAILURE() << c.arguments << " did not throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.arguments;
        }
    }
}

TEST(McpControlSkillFolder, TakesTheFirstCandidateThatHoldsTheMarker) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString app = root.path() + "/install/bin";
    ASSERT_TRUE(QDir().mkpath(app));
    // The three candidates in order of preference: beside the program, in a Resources folder next
    // to the program's own folder, and under share/velmor next to it.
    const QString beside = app + "/ai/velmor-control";
    const QString bundle = root.path() + "/install/Resources/ai/velmor-control";
    const QString shared = root.path() + "/install/share/velmor/ai/velmor-control";

    EXPECT_EQ(ai_control_skill_directory_from(app), QString());
    // A folder without its marker does not count.
    ASSERT_TRUE(QDir().mkpath(beside + "/references"));
    EXPECT_EQ(ai_control_skill_directory_from(app), QString());

    // Markers are added from the least preferred place to the most preferred, so each step must
    // overtake the one before while the earlier markers are still there. In the opposite order the
    // answer would never change and the ranking would go untested.
    write_file(shared + "/SKILL.md", "");
    EXPECT_EQ(ai_control_skill_directory_from(app), shared);
    write_file(bundle + "/SKILL.md", "");
    EXPECT_EQ(ai_control_skill_directory_from(app), bundle);
    write_file(beside + "/SKILL.md", "");
    EXPECT_EQ(ai_control_skill_directory_from(app), beside);
    // Cleaned: no "..", no doubled or trailing separators.
    EXPECT_EQ(ai_control_skill_directory_from(app + "/../bin/"), beside);
    // The folder beside the program still exists with its references, but without the marker the
    // search moves on to the bundle, not to the shared folder, which also qualifies.
    ASSERT_TRUE(QFile::remove(beside + "/SKILL.md"));
    EXPECT_EQ(ai_control_skill_directory_from(app + "//"), bundle);
}

TEST(McpControlSkillFolder, IsLookedUpBesideTheRunningProgram) {
    const QString kit = QCoreApplication::applicationDirPath() + "/ai/velmor-control";
    // Stops before anything is written if a kit is already there. It would spoil the check for a
    // missing kit, and the cleanup at the end would delete it.
    ASSERT_FALSE(QFileInfo::exists(kit)) << "a control kit is left beside the test program";
    EXPECT_EQ(ai_control_skill_directory(), QString());
    try {
        static_cast<void>(mcp_help_result(QJsonObject{}));
        ADD_FAILURE() << "get_help without a control kit did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), kUnavailable);
    }

    write_file(kit + "/SKILL.md", "# skill\n");
    write_file(kit + "/references/workflow.md", "the workflow\n");
    // applicationDirPath() gives the same base that the lookup uses, and the expected path is
    // cleaned because the lookup returns cleaned paths.
    EXPECT_EQ(ai_control_skill_directory(), QDir::cleanPath(kit));
    // Declared outside the try block so that the kit can be removed before the result is compared.
    // An exception is caught and recorded for the same reason: if it left the test here, the ai
    // folder would stay behind.
    QJsonObject result;
    try {
        result = mcp_help_result(QJsonObject{});
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    // Removes the whole ai folder, not just the kit inside it. Were it left, the check at the top
    // of this test would fail on the next run from the same directory.
    QDir(QCoreApplication::applicationDirPath() + "/ai").removeRecursively();
    EXPECT_EQ(result, (QJsonObject{{"topic", "workflow"}, {"text", "the workflow\n"}}));
}

}  // namespace
}  // namespace velmor::ui
