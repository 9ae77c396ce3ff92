/*
 * Carries out a session's tool calls on the main window and its script host. A call passes the
 * busy and waiting checks, then the state check for edits, and then runs. Quick tools reply at
 * once; scripts and stroke batches start a run, and the reply follows when the run has ended.
 * State tokens tie an edit to the workspace the agent last saw. A timer compares documents,
 * selection and state with remembered values and sends the differences as events. attach must come
 * before calls and events, which reach the session through the pointer it sets.
 */
#include "mcp/mcp_workspace_tools.h"

#include "mcp/connector_update_notice.h"
#include "ui/shell/control_skill_folder.h"
#include "mcp/json_text.h"
#include "mcp/mcp_session_p.h"
#include "mcp/mcp_tool_catalog.h"
#include "scripting/json_member_runs.h"
#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace velmor::ui {

namespace {

// Counted in UTF-16 code units, so a character outside the basic plane counts as two. The error
// text in start_script spells out the same number and has to change with it.
constexpr qsizetype kMaxScriptLength = 4194304;
// Longer companion IDs and names are cut to these lengths, not refused.
constexpr qsizetype kMaxCompanionIdLength = 128;
constexpr qsizetype kMaxCompanionNameLength = 80;

const char* const kBusyMessage =
    "Finish the current gesture, text edit, transform, dialog, or script before using AI control.";
const char* const kStaleMessage =
    "The workspace changed or expectedState is missing. Inspect the current document and preview before "
    "retrying an edit.";

const char* const kCapabilities[] = {
    "persistentDocuments", "javascript",     "brush",          "eraser",          "pressure",
    "seededDynamics",      "pixels",         "preview",        "undo",            "redo",
    "vectorShapes",        "vectorPaths",    "vectorMasks",    "vectorPaints",    "brushTips",
    "brushPresets",        "brushDynamics",  "wetEdges",       "mixerBrush",      "penPose",
    "strokeSmoothing",     "timedAirbrush",  "brushLibraryWrites", "slowMode",    "pauseAutomation",
    "palettes",            "paletteColorNames", "indexedPng",  "pixelExchange",   "companionEvents",
};

// The translation context is fixed here, so a label is found only if it is listed under that
// context; otherwise the English text is shown.
QString activity_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::McpActivity", text);
}

// IDs travel as text because many JSON readers keep numbers as doubles, which are exact only up to
// 2^53. document_id reads the same form back.
QString decimal(std::int64_t value) {
    return QString::number(value);
}

// An ID of 0 means that no document is active: 0 becomes null and 7 becomes "7".
QJsonValue document_value(std::int64_t id) {
    return id != 0 ? QJsonValue(decimal(id)) : QJsonValue(QJsonValue::Null);
}

QString compact_text(const QJsonValue& value) {
    // A single value is written as the sole element of an array, then unwrapped.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The string 12 is written as ["12"], which is 6 bytes; keeping 4 bytes from position 1 leaves
    // "12" with its quotes.
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// The PNG writer's quality 80 is zlib level 1: the same picture, written
// several times faster than at the default level, a little larger.
constexpr int kFastPngQuality = 80;

// Equal pixels and everything the PNG writer stores beside them.
bool same_picture(const QImage& image, const QImage& other) {
    // A null `other` is the empty cache and must not count as a match.
    return !other.isNull() && image == other && image.dotsPerMeterX() == other.dotsPerMeterX() &&
           image.dotsPerMeterY() == other.dotsPerMeterY() && image.text() == other.text();
}

bool offscreen_platform() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// An integer member, `fallback` when absent or not a whole number.
int whole_number(const QJsonObject& object, const char* key, int fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) {
        return fallback;
    }
    const double number = value.toDouble();
    // Tested before the cast, because converting a double outside the range of int is undefined.
    // So 2.0 gives 2, while 2.5 and 3000000000 give the fallback.
    if (number != std::floor(number) || std::abs(number) > 2147483647.0) {
        return fallback;
    }
    return static_cast<int>(number);
}

}  // namespace

// The session takes ownership of the tools, which keep a reference to the window, so the window
// has to outlive the session.
McpSession::McpSession(MainWindow& window, bool attached, WriteFunction write)
    : McpSession(attached, std::move(write), std::make_unique<McpWorkspaceTools>(window)) {}

// The other methods use the host without testing it, so a window that has none is refused here.
McpWorkspaceTools::McpWorkspaceTools(MainWindow& window) : window_(window), host_(window.script_engine_host()) {
    if (host_ == nullptr) {
        throw std::logic_error("The workspace has no script host.");
    }
}

McpWorkspaceTools::~McpWorkspaceTools() {
    // The callback set by start_script captures this object and must not stay in the host after it
    // is gone.
    if (host_ != nullptr && host_->connector_progress()) {
        host_->set_connector_progress_callback({});
    }
    delete activity_.data();
}

// The session is the context of these connections, so they end with it. The handlers also use this
// object, which the session owns through its dispatcher.
void McpWorkspaceTools::attach(McpSession::Impl& session) {
    session_ = &session;
    activity_ = new McpActivity(window_, [this] { session_->cancel_current(QJsonValue::Undefined); }, false);
    QObject::connect(host_, &ScriptEngineHost::message_emitted, &session,
                     [this](int kind, const QString& text) { session_->collect_log(kind, text); });
    // Both tests are needed: a state change while a run still exists is not its end, and a run
    // that no request started has no reply owed.
    QObject::connect(host_, &ScriptEngineHost::run_state_changed, &session, [this] {
        if (session_->script_pending && host_->run() == nullptr) {
            finish_script();
        }
    });
    QObject::connect(host_, &ScriptEngineHost::painting_progress, &session, [this](const QString& text) {
        if (session_->script_pending && activity_) {
            activity_->set_operation(text, true);
        }
    });
    QObject::connect(&session.event_timer, &QTimer::timeout, &session, [this] { event_tick(); });
}

void McpWorkspaceTools::interrupt_from_any_thread() {
    host_->interrupt_from_any_thread();
}

void McpWorkspaceTools::stop_active_run() {
    host_->stop_active_run();
}

// The reply goes out first, so the handshake answer comes ahead of anything that setting up the
// connection may send.
void McpWorkspaceTools::initialize(McpSession::Impl& session, const QJsonValue& id, const QJsonObject& params) {
    session.reply(id, mcp_initialize_result(params));
    begin_connection(params);
}

// Members of the wrong type read as empty objects, so a malformed handshake still connects, under
// the name "MCP" and without the experimental features.
void McpWorkspaceTools::begin_connection(const QJsonObject& params) {
    const QJsonValue name = params.value("clientInfo").toObject().value("name");
    if (activity_) {
        activity_->set_connected(name.isString() ? name.toString() : QStringLiteral("MCP"));
    }
    start_events(params.value("capabilities").toObject().value("experimental").toObject());
    prepare_engine_when_idle();
}

// The lambda holds only the host, which is also its context, so the delayed call does not need
// this object to exist any longer.
void McpWorkspaceTools::prepare_engine_when_idle() {
    // After the reply, while the agent reads it: the next script starts at once.
    QTimer::singleShot(0, host_, [host = host_] { host->prepare_engine(); });
}

void McpWorkspaceTools::operation_finished() {
    if (activity_) {
        activity_->finish_operation();
    }
}

void McpWorkspaceTools::session_shut_down() {
    if (activity_) {
        activity_->set_disconnected();
    }
}

// ---- State tokens and events.

McpWorkspaceTools::StateText McpWorkspaceTools::state_text() const {
    // Written once: the token hashes the very text the reply carries.
    StateText result{host_->automation_state_text(true), {}};
    // The connection ID is part of the token, so a token from an earlier connection does not match
    // even when the workspace is unchanged.
    result.token = session_->connection_id + QLatin1Char('/') + host_->automation_fingerprint_of(result.text);
    // "stateToken" sorts after every other member of the state.
    result.text.chop(1);
    // With its closing brace cut off, {"a":1} becomes {"a":1,"stateToken":"..."}. The comma relies
    // on the state having at least one member.
    result.text += ",\"stateToken\":";
    append_json_string(result.text, result.token.toUtf8());
    result.text += '}';
    return result;
}


// Gives a token of the same form as state_text does, for the event check, which has no state text
// to send.
QString McpWorkspaceTools::state_token(bool refresh_brushes) const {
    return session_->connection_id + QLatin1Char('/') + host_->automation_fingerprint(refresh_brushes);
}

// Reads the client's experimental features and switches events on if asked. A protocol mismatch
// only shows a message in the status bar for ten seconds; the connection and its events go on.
void McpWorkspaceTools::start_events(const QJsonObject& experimental) {
    McpSession::Impl& session = *session_;
    const QJsonValue companion = experimental.value("velmor/companion");
    // A companion is announced as a bare string, which is its ID, or as an object with an "id";
    // only the object form can carry a protocol range.
    session.companion_id =
        (companion.isString() ? companion.toString() : companion.toObject().value("id").toString())
            .left(kMaxCompanionIdLength);
    if (companion.isObject()) {
        const QJsonObject announced = companion.toObject();
        const int min = whole_number(announced, "minProtocol", 1);
        const int max = whole_number(announced, "maxProtocol", min);
        // Two ranges overlap unless one begins after the other ends. A missing maximum equals the
        // minimum, so {"minProtocol": 2} means 2 to 2, and against a supported range of 1 to 1 it
        // asks for a newer Velmor.
        if (min > kCompanionProtocolMax || max < kCompanionProtocolMin) {
            const QJsonValue name_value = announced.value("name");
            const QString name =
                (name_value.isString() ? name_value.toString() : session.companion_id).left(kMaxCompanionNameLength);
            const QString text =
                min > kCompanionProtocolMax
                    ? QCoreApplication::translate("velmor::ui::McpSession", "%1 needs a newer version of Velmor")
                    : QCoreApplication::translate("velmor::ui::McpSession",
                                                  "%1 is too old for this version of Velmor; update it");
            window_.statusBar()->showMessage(text.arg(name), 10000);
        }
    }
    const QJsonValue events = experimental.value("velmor/events");
    // An object, even an empty one, or true turns events on; false, a text or a missing member
    // leaves them off.
    session.events_enabled = events.isObject() || events.toBool(false);
    if (session.events_enabled) {
        // The silent pass records the present documents, selection and token before the timer
        // starts, so what was already there is not reported as a change.
        observe(true, true);
        session.event_timer.start();
    }
}

void McpWorkspaceTools::event_tick() {
    McpSession::Impl& session = *session_;
    // Nothing is compared during a run. Its changes show up together as differences at the first
    // tick after it, and skipped ticks do not advance the counter.
    if (!session.events_enabled || !session.initialized || session.disconnected || host_->run() != nullptr) {
        return;
    }
    ++session.event_ticks;
    // Documents and selection are compared at each counted tick, the state token only at ticks 5,
    // 10, 15 and so on.
    observe(session.event_ticks % 5 == 0, false);
}

// Compares the workspace with the session's memory and updates that memory. With `silent` set the
// memory is updated but nothing is sent.
void McpWorkspaceTools::observe(bool check_state, bool silent) {
    McpSession::Impl& session = *session_;
    const std::vector<std::int64_t> ids = host_->session_ids();
    // Only closed documents are reported from this list; a newly opened one shows through the
    // active document or the state token.
    if (!session.known_documents.empty() && !silent) {
        for (const std::int64_t known : session.known_documents) {
            if (std::find(ids.begin(), ids.end(), known) == ids.end()) {
                session.post_event(QJsonObject{{"type", "documentClosed"}, {"documentId", decimal(known)}});
            }
        }
    }
    session.known_documents = ids;

    const std::int64_t active = host_->active_session_id();
    const bool active_changed = active != session.last_active_document;
    if (active_changed) {
        session.last_active_document = active;
        if (!silent) {
            session.post_event(QJsonObject{{"type", "activeDocumentChanged"}, {"documentId", document_value(active)}});
        }
    }

    std::optional<QRect> selection;
    if (active != 0 && host_->has_selection(active)) {
        selection = host_->selection_region(active).boundingRect();
    }
    // A change of the active document reports the selection even if the rectangle is equal,
    // because it now belongs to another document: going from 3 to 5, both without a selection,
    // sends null bounds for 5. Only bounding rectangles are compared, so a new shape within the
    // same bounds sends nothing here.
    if (active_changed || selection != session.last_selection) {
        session.last_selection = selection;
        if (!silent) {
            const QJsonValue bounds =
                selection ? QJsonValue(QJsonObject{{"x", selection->x()},
                                                   {"y", selection->y()},
                                                   {"width", selection->width()},
                                                   {"height", selection->height()}})
                          : QJsonValue(QJsonValue::Null);
            session.post_event(QJsonObject{
                {"type", "selectionChanged"}, {"documentId", document_value(active)}, {"bounds", bounds}});
        }
    }

    if (check_state) {
        const QString token = state_token(false);
        if (token != session.last_state_token) {
            // An empty remembered token means there is nothing to compare with, so the first token
            // is stored without an event.
            const bool first = session.last_state_token.isEmpty();
            session.last_state_token = token;
            if (!silent && !first) {
                session.post_event(QJsonObject{{"type", "stateChanged"}, {"stateToken", token}});
            }
        }
    }
}

// ---- Dispatch.

std::int64_t McpWorkspaceTools::document_id(const QJsonObject& arguments, bool active_fallback) const {
    const QJsonValue value = arguments.value("documentId");
    // The fallback is for a missing member only; an explicit null or a number goes on to the
    // error, as does a missing ID when no document is active.
    if (active_fallback && value.isUndefined() && host_->active_session_id() != 0) {
        return host_->active_session_id();
    }
    if (value.isString()) {
        const std::string text = value.toString().toStdString();
        std::int64_t id = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        // The whole text must be the number: "12a" parses as 12 but stops before its end and is
        // refused. Leading spaces and a plus sign are refused too.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty() &&
            window_.session_store().find_by_id(id) != nullptr) {
            return id;
        }
    }
    throw std::runtime_error("Unknown document ID.");
}

void McpWorkspaceTools::call_tool(McpSession::Impl& session, const McpToolCall& call) {
    const QString& name = call.name;
    const bool mutating = name == QLatin1String("execute_script") || name == QLatin1String("draw_strokes") ||
                          name == QLatin1String("undo") || name == QLatin1String("redo");
    // These two tools touch no document, so they answer even while a gesture, dialog or script
    // keeps the workspace busy.
    if (name != QLatin1String("get_info") && name != QLatin1String("get_help")) {
        // A host call that pumps events (the text editor's waits, progress)
        // may dispatch this request while it is still inside a script API
        // call: that counts as busy like a run does.
        if (!host_->automation_ready() || host_->api_depth() > 0) {
            session.complete_tool(call.id, QJsonObject{{"error", "busy"}, {"message", kBusyMessage}}, true);
            return;
        }
        // Document processing is waited for, not refused: the same message is handled again 16 ms
        // later, as often as needed. The session is the timer's context, so a pending retry is
        // dropped with it.
        if (host_->document_processing_wait_active()) {
            // The call keeps `busy` and comes back through every check.
            QTimer::singleShot(16, &session, [&session, message = call.message] { session.handle(message); });
            return;
        }
    }
    // An isolated session may leave expectedState out, but once the member is present it is
    // checked there too.
    if (mutating && (session.attached || call.arguments.contains("expectedState"))) {
        StateText current;
        try {
            current = state_text();
        } catch (const std::exception& error) {
            session.fail_tool(call.id, QString::fromUtf8(error.what()));
            return;
        }
        const QString expected = call.arguments.value("expectedState").toString();
        // A missing member or a non-string reads as empty and counts as stale. The reply carries
        // the fresh state with its token, so the agent can look again without another call.
        if (expected.isEmpty() || expected != current.token) {
            session.complete_tool_text(
                call.id,
                compact_with_member(QJsonObject{{"error", "stale_state"}, {"message", kStaleMessage}},
                                    QLatin1StringView("state"), current.text),
                true);
            return;
        }
    }
    QString label;
    if (name == QLatin1String("get_info")) {
        label = activity_text("Connection details");
    } else if (name == QLatin1String("get_help")) {
        label = activity_text("Instructions");
    } else if (name == QLatin1String("get_state")) {
        label = activity_text("Document state");
    } else if (name == QLatin1String("get_preview")) {
        label = activity_text("Preview");
    } else if (name == QLatin1String("draw_strokes")) {
        label = activity_text("Painting");
    } else if (name == QLatin1String("undo")) {
        label = activity_text("Undo");
    } else if (name == QLatin1String("redo")) {
        label = activity_text("Redo");
    } else {
        const QJsonValue script_name = call.arguments.value("name");
        label = script_name.isString() ? script_name.toString() : activity_text("Script");
    }
    if (activity_) {
        activity_->set_operation(label, mutating);
    }
    try {
        // A tool reports failure by throwing, and the throw becomes the error reply here. A branch
        // of run_tool must therefore not throw after it has replied, or the call would be answered
        // twice.
        run_tool(call);
    } catch (const std::exception& error) {
        session.fail_tool(call.id, QString::fromUtf8(error.what()));
    }
}

// Each branch replies itself or throws, except the two that start a script: their reply comes from
// finish_script.
void McpWorkspaceTools::run_tool(const McpToolCall& call) {
    McpSession::Impl& session = *session_;
    const QString& name = call.name;
    const QJsonObject& arguments = call.arguments;
    if (name == QLatin1String("get_info")) {
        QJsonArray capabilities;
        for (const char* capability : kCapabilities) {
            capabilities.append(QLatin1String(capability));
        }
        const QRect frame = window_.frameGeometry();
        // On the offscreen platform a window can count as visible without being on any screen, so
        // windowVisible is reported as false there.
        const bool offscreen = offscreen_platform();
        QJsonObject result{
            {"version", QCoreApplication::applicationVersion()},
            {"apiVersion", 1},
            {"mode", offscreen ? "offscreen" : "visible"},
            {"platform", QGuiApplication::platformName()},
            {"windowVisible", offscreen ? false : window_.isVisible()},
            {"skillDirectory", ai_control_skill_directory()},
            {"capabilities", capabilities},
            {"scriptTrust", "applicationPrivileges"},
            {"workspaceAvailable", true},
            {"liveWindowAttachment", session.attached},
            {"workspace", session.attached ? "attached" : "isolated"},
            {"requiresExpectedState", session.attached},
            {"processId", QString::number(QCoreApplication::applicationPid())},
            {"companionProtocol", QJsonObject{{"min", kCompanionProtocolMin}, {"max", kCompanionProtocolMax}}},
            {"mainWindow",
             QJsonObject{{"geometry", QJsonObject{{"x", frame.x()},
                                                  {"y", frame.y()},
                                                  {"width", frame.width()},
                                                  {"height", frame.height()}}},
                         {"minimized", window_.isMinimized()}}},
        };
        if (!session.attached && !connector_update_available().isEmpty()) {
            result.insert("updateAvailable", connector_update_available());
        }
        session.complete_tool(call.id, result, false);
        return;
    }
    if (name == QLatin1String("get_help")) {
        session.complete_tool(call.id, mcp_help_result(arguments), false);
        return;
    }
    if (name == QLatin1String("get_state")) {
        session.complete_tool_text(call.id, state_text().text, false);
        return;
    }
    if (name == QLatin1String("get_preview")) {
        const QJsonValue target_value = arguments.value("target");
        const QString target = target_value.isString() ? target_value.toString() : QStringLiteral("canvas");
        QImage image;
        QJsonObject info;
        if (target == QLatin1String("canvas")) {
            const std::int64_t id = document_id(arguments, true);
            image = host_->render_preview(id, arguments.value("options").toObject(), info);
        } else if (target == QLatin1String("window")) {
            if (arguments.contains("options") || arguments.contains("documentId")) {
                throw std::runtime_error("Window previews do not accept document or canvas options.");
            }
            window_.ensure_layer_row_widgets();
            // Delivers pending layout requests now instead of at the next turn of the event loop,
            // so the grab shows the window laid out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            image = window_.grab().toImage();
            info = QJsonObject{{"target", "window"},
                               {"offscreen", offscreen_platform()},
                               {"width", image.width()},
                               {"height", image.height()}};
        } else {
            throw std::runtime_error("Unknown preview target.");
        }
        if (image.isNull()) {
            throw std::runtime_error("Could not render the preview.");
        }
        // Encoding is skipped when the picture equals the previous one; the stored Base64 text is
        // sent again.
        if (!same_picture(image, last_preview_image_)) {
            QByteArray png;
            QBuffer buffer(&png);
            if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", kFastPngQuality)) {
                throw std::runtime_error("Could not render the preview.");
            }
            // The image is cleared first and set last. If storing the text fails in between, the
            // cache is left empty instead of pairing an old picture with other data.
            last_preview_image_ = QImage();
            last_preview_data_ = QString::fromLatin1(png.toBase64());
            last_preview_image_ = image;
        }
        // Read after rendering, so the token describes the state at the time of the reply and can
        // serve as expectedState for the next edit.
        info.insert("stateToken", state_text().token);
        const QJsonArray content{
            QJsonObject{{"type", "image"}, {"mimeType", "image/png"}, {"data", last_preview_data_}}};
        session.complete_tool(call.id, info, false, content);
        return;
    }
    if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
        // No fallback to the active document here: an undo or redo has to name the document it
        // changes.
        const std::int64_t id = document_id(arguments, false);
        // A false result is still a successful reply, with "changed" set to false. The state is
        // read afterwards, so its token already covers the step.
        const bool changed = host_->restore_session_history(id, name == QLatin1String("redo"));
        session.complete_tool_text(
            call.id, compact_with_member(QJsonObject{{"changed", changed}}, QLatin1StringView("state"), state_text().text),
            false);
        return;
    }
    if (name == QLatin1String("execute_script")) {
        start_script(call, arguments.value("code").toString());
        return;
    }
    if (name == QLatin1String("draw_strokes")) {
        (void)document_id(arguments, false);
        // The arguments are written as JSON, so quotes and backslashes in an ID are escaped.
        // Document "3", layer "7" and one empty stroke give
        // app.getDocument("3").getLayer("7").drawStrokes([{}]);
        const QString code = QStringLiteral("app.getDocument(") + compact_text(arguments.value("documentId")) +
                             QStringLiteral(").getLayer(") + compact_text(arguments.value("layerId")) +
                             QStringLiteral(").drawStrokes(") + compact_text(arguments.value("strokes")) +
                             QStringLiteral(");");
        // The generated text, strokes included, falls under the same length limit as a script sent
        // by the agent.
        start_script(call, code);
        return;
    }
    // The catalog names no other tool.
    throw std::runtime_error("Unknown tool.");
}

// The argument checks throw before any run state is set, so a refused call leaves nothing behind
// for finish_script to undo.
void McpWorkspaceTools::start_script(const McpToolCall& call, const QString& code) {
    McpSession::Impl& session = *session_;
    if (code.size() < 1 || code.size() > kMaxScriptLength) {
        throw std::runtime_error("Script source must contain 1 to 4194304 characters.");
    }
    ScriptEngineHost::RunOptions options;
    const QJsonValue name = call.arguments.value("name");
    options.name = name.isString() ? name.toString() : call.name;
    options.path = QDir::current().absoluteFilePath(QStringLiteral("velmor-agent.js"));
    const QJsonObject args = call.arguments.value("args").toObject();
    // The object is walked in key order, not in the order sent: {"b":"2","a":"1"} becomes a=1,
    // then b=2.
    for (auto member = args.begin(); member != args.end(); ++member) {
        if (!member.value().isString()) {
            throw std::runtime_error("Script argument values must be strings.");
        }
        options.arguments.append(member.key() + QLatin1Char('=') + member.value().toString());
    }
    options.unattended = true;

    // Logs and the list of written files start empty, so the reply speaks of this run only.
    session.script_logs = QJsonArray();
    host_->forget_files_written();
    // Set before the run starts: if it ends inside run_source, the state handler already finds the
    // reply owed and its ID.
    session.script_pending = true;
    session.script_request_id = call.id;
    // Kept so that finish_script can restore the setting that was in force before this run.
    saved_connector_run_ = host_->connector_automation();
    host_->set_connector_automation(true);
    host_->set_attached_client_run(session.attached);
    script_clock_.start();
    host_->set_connector_progress_callback([this] { pump_events(); });
    {
        // Clearing the old interrupt, marking the run and looking for a cancel happen under one
        // lock. An earlier cancel is seen here and a later one finds script_running set. The
        // clearing must come first, or it would wipe out the interrupt raised just below.
        const std::lock_guard lock(session.mutex);
        host_->clear_external_interrupt();
        session.script_running = true;
        if (session.cancel_requested || session.disconnected) {
            host_->interrupt_from_any_thread();
        }
    }
    const bool started = host_->run_source(code, options);
    // Covers a run that failed to start without a state change being reported. If the handler has
    // already replied, script_pending is false and nothing is sent twice.
    if (!started && session.script_pending && host_->run() == nullptr) {
        finish_script();
    }
}

// Runs at the host's progress reports and keeps the window responsive during a script. A report 30
// ms after the last turn returns at once; after 50 ms, events are handled for about 8 ms. They may
// include new requests, which call_tool then finds busy.
void McpWorkspaceTools::pump_events() {
    if (script_clock_.elapsed() < 50) {
        return;
    }
    // Restarted before the events run, so a nested call from one of them returns early instead of
    // pumping again.
    script_clock_.restart();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 8);
}

// Ends the run and sends the owed reply. It is reached from the state handler or from
// start_script; clearing script_pending first keeps the other route from replying again.
void McpWorkspaceTools::finish_script() {
    McpSession::Impl& session = *session_;
    session.script_pending = false;
    {
        // The run mark and any leftover interrupt go together under the lock, so a cancel that
        // arrived late does not carry over into the next script.
        const std::lock_guard lock(session.mutex);
        session.script_running = false;
        host_->clear_external_interrupt();
    }
    host_->set_connector_progress_callback({});
    host_->set_connector_automation(saved_connector_run_);
    host_->set_attached_client_run(false);
    // Read once, so the status, the error flag and the added log entries agree even if a cancel
    // arrives while the reply is being built.
    const bool cancelled = session.cancel_requested;
    // A cancelled run is reported as an error even if the script had already reached its end.
    const bool failed = cancelled || host_->last_run_failed();
    if (cancelled) {
        // The answer says "cancelled" however late the cancel came: it names
        // every file the run's saves had replaced by then, above the log limit.
        for (const QString& note : host_->files_written_notes()) {
            const QJsonObject entry{{"level", "warning"},
                                    {"text", without_direction_isolates(note).left(kMcpLogTextLimit)}};
            // A note the script's own log already holds in the same form is not listed twice.
            if (!session.script_logs.contains(entry)) {
                session.script_logs.append(entry);
            }
        }
    }
    QByteArray current = "{}";
    try {
        current = state_text().text;
    } catch (const std::exception&) {
        // The reply still goes out; the state is left empty.
    }
    const QJsonObject result{{"result", host_->result()},
                             {"logs", session.script_logs},
                             {"status", cancelled ? "cancelled" : failed ? "failed" : "done"}};
    session.script_logs = QJsonArray();
    session.complete_tool_text(session.script_request_id,
                               compact_with_member(result, QLatin1StringView("state"), current), failed);
    // Cleared only after the reply, which takes the ID by reference.
    session.script_request_id = QJsonValue::Null;
    prepare_engine_when_idle();
    // A connection lost during the run is shut down here, once the host settings are restored and
    // the call has ended.
    if (session.disconnected) {
        session.shutdown();
    }
}

}  // namespace velmor::ui
