/*
 * Builds the JSON that describes the tool interface: the tool list, the handshake answer and the
 * help texts. One table pairs the help topics with their files and serves twice, as the
 * enumeration in the get_help schema and as the index for the lookup. The tool list is put
 * together once from small schema builders and then handed out as a shared value. Help files are
 * read from disk at each request, and a failed lookup leaves as an exception, which the workspace
 * tools turn into an error reply.
 */
#include "mcp/mcp_tool_catalog.h"

#include "ui/shell/control_skill_folder.h"

#include <QCoreApplication>
#include <QFile>

#include <stdexcept>

namespace velmor::ui {

namespace {

// The file is a path relative to the skill folder. A row added to the table appears in the schema
// and in the lookup together, so the two cannot drift apart.
struct HelpTopic {
    const char* topic;
    const char* file;
};

// Also the order of get_help's "topic" enumeration.
constexpr HelpTopic kHelpTopics[] = {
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

constexpr const char* kUnavailableResource = "The requested control-kit resource is unavailable.";
constexpr const char* kUnreadableResource = "Could not read the control-kit resource.";

// Sets no length or format, so whether an ID names an open document is left for the tool itself to
// find out.
QJsonObject string_schema() {
    return QJsonObject{{"type", "string"}};
}

// A member missing from `properties` violates the schema, so a new argument has to be listed here
// before a client can send it. Without `required` the list is written as an empty array, not left
// out.
QJsonObject object_schema(const QJsonObject& properties, const QJsonArray& required = {}) {
    return QJsonObject{
        {"type", "object"},
        {"properties", properties},
        {"required", required},
        {"additionalProperties", false},
    };
}

// All three hints follow from the one flag, so undo and redo are announced as destructive and
// open-world just like execute_script. The texts are taken as Latin-1, one byte per character, so
// a UTF-8 character beyond ASCII in a description would come out garbled.
QJsonObject tool(const char* name, bool read_only, const char* description, const QJsonObject& schema) {
    return QJsonObject{
        {"name", QLatin1String(name)},
        {"description", QLatin1String(description)},
        {"inputSchema", schema},
        {"annotations",
         QJsonObject{
             {"readOnlyHint", read_only},
             {"destructiveHint", !read_only},
             {"openWorldHint", !read_only},
         }},
    };
}

QJsonArray build_tool_catalog() {
    QJsonArray topics;
    for (const HelpTopic& entry : kHelpTopics) {
        topics.append(QLatin1String(entry.topic));
    }
    // Shared by undo and redo. expectedState stays optional because the schema is the same in both
    // modes; call_tool demands it when the session is attached.
    const QJsonObject document_edit = object_schema(
        {{"documentId", string_schema()}, {"expectedState", string_schema()}}, QJsonArray{"documentId"});

    // The "args" of execute_script may use any member names but only string values, a rule
    // start_script checks again. A stroke batch holds 1 to 1000 objects whose members are left
    // open here.
    return QJsonArray{
        tool("get_info", true, "Discover Velmor versions, capabilities, and the installed control skill.",
             object_schema({})),
        tool("get_help", true, "Read the scripting API, workflow, or a runnable example. Use before writing scripts.",
             object_schema({{"topic", QJsonObject{{"type", "string"}, {"enum", topics}}}})),
        tool("get_state", true, "Inspect open documents, stable IDs, layers, selections, and undo availability.",
             object_schema({})),
        tool("execute_script", false,
             "Run JavaScript in the persistent workspace. Use velmor.setResult(value) for a JSON result. Globals "
             "reset each run; documents persist. Normally edits form one undo step per document; Slow mode "
             "separates strokes and edits. Errors can leave partial edits. Scripts are trusted and can access "
             "files.",
             object_schema(
                 {
                     {"code", string_schema()},
                     {"expectedState", string_schema()},
                     {"name", string_schema()},
                     {"args", QJsonObject{{"type", "object"}, {"additionalProperties", string_schema()}}},
                 },
                 QJsonArray{"code"})),
        tool("draw_strokes", false,
             "Paint a batch through the native Brush, Eraser, or Mixer Brush. Read get_help(painting-guide) for "
             "tips, dynamics, pen inputs, and timed strokes. Coordinates are document pixels. Normally the batch "
             "is one undo step; Slow mode gives each stroke its own step.",
             object_schema(
                 {
                     {"documentId", string_schema()},
                     {"expectedState", string_schema()},
                     {"layerId", string_schema()},
                     {"strokes", QJsonObject{{"type", "array"},
                                             {"minItems", 1},
                                             {"maxItems", 1000},
                                             {"items", QJsonObject{{"type", "object"}}}}},
                 },
                 QJsonArray{"documentId", "layerId", "strokes"})),
        tool("get_preview", true,
             "Return a fresh canvas PNG image and coordinate metadata, or a capture of the connected Velmor "
             "window. No save path or document state changes.",
             object_schema({
                 {"documentId", string_schema()},
                 {"target", QJsonObject{{"type", "string"}, {"enum", QJsonArray{"canvas", "window"}}}},
                 {"options", QJsonObject{{"type", "object"}}},
             })),
        tool("undo", false, "Undo one edit in the named document.", document_edit),
        tool("redo", false, "Redo one edit in the named document.", document_edit),
    };
}

}  // namespace

QJsonArray mcp_tool_catalog() {
    // Every tool call looks its schema up here; the catalog never changes.
    static const QJsonArray catalog = build_tool_catalog();
    // The array is implicitly shared: returning it copies no elements, and a caller that changes
    // its copy detaches from the static one.
    return catalog;
}

// Only a request for exactly 2025-06-18 gets that version back; any other value, or none, is
// answered with 2025-11-25, and the client decides whether it can go on. The companion range is
// written out here while get_info takes it from constants, so a change of range touches both.
QJsonObject mcp_initialize_result(const QJsonObject& params) {
    const bool older = params.value("protocolVersion").toString() == QLatin1String("2025-06-18");
    return QJsonObject{
        {"protocolVersion", older ? "2025-06-18" : "2025-11-25"},
        {"capabilities",
         QJsonObject{
             {"tools", QJsonObject{}},
             {"experimental",
              QJsonObject{
                  {"velmor/events", QJsonObject{}},
                  {"velmor/companion", QJsonObject{{"minProtocol", 1}, {"maxProtocol", 1}}},
              }},
         }},
        {"serverInfo", QJsonObject{{"name", "velmor"}, {"version", QCoreApplication::applicationVersion()}}},
        {"instructions",
         "Read get_info to identify the workspace: isolated, or the user's open Velmor window with --attach. "
         "Read get_help(workflow) and get_help(api). In attached mode every mutating tool requires expectedState "
         "from a fresh get_state or preview. If state is stale, inspect again before editing. Use document/layer "
         "IDs, batch edits, inspect get_preview, and save checkpoints. JS globals reset between calls. Requests "
         "are serialized; failed scripts may leave undoable edits."},
    };
}

QJsonObject mcp_help_result(const QJsonObject& arguments) {
    return mcp_help_result_from(arguments, ai_control_skill_directory());
}

QJsonObject mcp_help_result_from(const QJsonObject& arguments, const QString& skill_directory) {
    const QJsonValue requested = arguments.value("topic");
    // A topic that is not a string falls back, but an unknown string is refused: 5 gives the
    // workflow, while "API" throws because the comparison is case-sensitive.
    const QString topic = requested.isString() ? requested.toString() : QStringLiteral("workflow");
    const HelpTopic* found = nullptr;
    for (const HelpTopic& entry : kHelpTopics) {
        if (topic == QLatin1String(entry.topic)) {
            found = &entry;
            break;
        }
    }
    // The topic must match a table row before a path is built, so the file name comes from the
    // table and never from the request.
    if (found == nullptr || skill_directory.isEmpty()) {
        throw std::runtime_error(kUnavailableResource);
    }
    // Opened without text translation, so line ends reach the agent unchanged.
    QFile file(skill_directory + QLatin1Char('/') + QLatin1String(found->file));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(kUnreadableResource);
    }
    // The reply names the topic actually used, which shows the fallback to the caller. Bytes that
    // are not valid UTF-8 become replacement characters instead of an error.
    return QJsonObject{{"topic", topic}, {"text", QString::fromUtf8(file.readAll())}};
}

}  // namespace velmor::ui
