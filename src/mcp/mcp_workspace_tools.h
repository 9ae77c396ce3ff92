#pragma once

// The tools of a session that drives one editor window: the eight tools run
// against the window's workspace through its script host, edits are refused
// when the agent's state token is stale, and workspace events are derived
// from what changed between observations. GUI thread only, except
// interrupt_from_any_thread.

#include "mcp/mcp_session.h"
#include "ui/shell/companion_manifest.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <cstdint>

namespace velmor::ui {

class McpActivity;
class ScriptEngineHost;

class McpWorkspaceTools final : public McpToolDispatcher {
public:
    // Takes the window's script host; the window must outlive the session.
    explicit McpWorkspaceTools(MainWindow& window);
    ~McpWorkspaceTools() override;

    McpWorkspaceTools(const McpWorkspaceTools&) = delete;
    McpWorkspaceTools& operator=(const McpWorkspaceTools&) = delete;

    void call_tool(McpSession::Impl& session, const McpToolCall& call) override;
    void interrupt_from_any_thread() override;
    void stop_active_run() override;
    void attach(McpSession::Impl& session) override;
    void initialize(McpSession::Impl& session, const QJsonValue& id, const QJsonObject& params) override;
    void operation_finished() override;
    void session_shut_down() override;

    // The host's workspace state with "stateToken" added, as its compact
    // JSON text, what Qt's compact writer gives for that object, and the token.
    struct StateText {
        QByteArray text;
        QString token;
    };
    [[nodiscard]] StateText state_text() const;
    // The connection id, "/", and the host's workspace fingerprint.
    [[nodiscard]] QString state_token(bool refresh_brushes) const;
    // Compares the workspace with the last observation and posts events;
    // a silent observation only records.
    void observe(bool check_state, bool silent);
    // What "initialize" does in the workspace besides its reply: names the
    // client, switches events on and negotiates the companion.
    void begin_connection(const QJsonObject& params);
    // The event switch and companion negotiation of "initialize".
    void start_events(const QJsonObject& experimental);
    // Sends the reply of the pending connector script.
    void finish_script();

    [[nodiscard]] McpActivity* activity() const noexcept { return activity_; }

private:
    // Throws std::runtime_error "Unknown document ID.".
    [[nodiscard]] std::int64_t document_id(const QJsonObject& arguments, bool active_fallback) const;
    void run_tool(const McpToolCall& call);
    void start_script(const McpToolCall& call, const QString& code);
    void event_tick();
    void pump_events();
    void prepare_engine_when_idle();

    MainWindow& window_;
    ScriptEngineHost* host_;
    McpSession::Impl* session_ = nullptr;
    QPointer<McpActivity> activity_;
    QElapsedTimer script_clock_;
    bool saved_connector_run_ = false;
    // The last preview and its PNG in Base64: the same picture again is not
    // encoded again.
    QImage last_preview_image_;
    QString last_preview_data_;
};

}  // namespace velmor::ui
