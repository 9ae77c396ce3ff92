/*
 * Puts off building the window until its tools are needed: the first tool call, or a zero timer
 * set by the handshake, goes through tools(), which builds it once, hands over the session and the
 * kept handshake, and returns the same object from then on. Stop, finish and shutdown notices that
 * come before that have nothing to act on and are dropped.
 */
#include "mcp/late_workspace_tools.h"

#include "mcp/mcp_session_p.h"
#include "mcp/mcp_tool_catalog.h"
#include "mcp/mcp_workspace_tools.h"
#include "ui/window/mcp_activity.h"

#include <QTimer>

#include <mutex>
#include <utility>

namespace velmor::ui {

LateWorkspaceTools::LateWorkspaceTools(std::function<MainWindow&()> build) : build_(std::move(build)) {}

LateWorkspaceTools::~LateWorkspaceTools() = default;

void LateWorkspaceTools::attach(McpSession::Impl& session) { session_ = &session; }

void LateWorkspaceTools::initialize(McpSession::Impl& session, const QJsonValue& id, const QJsonObject& params) {
    if (tools_ != nullptr) {
        tools_->initialize(session, id, params);
        return;
    }
    session.reply(id, mcp_initialize_result(params));
    handshake_ = params;
    QTimer::singleShot(0, &session, [this] {
        if (!session_->disconnected) {
            (void)tools();
        }
    });
}

void LateWorkspaceTools::call_tool(McpSession::Impl& session, const McpToolCall& call) {
    McpWorkspaceTools& workspace = tools();
    // Cleared after tools(), which may have just set it for this very call.
    began_.reset();
    workspace.call_tool(session, call);
}

bool LateWorkspaceTools::call_began(const QJsonValue& id) {
    return began_.has_value() && *began_ == id;
}

// Reads the atomic copy because tools_ itself is written on the GUI thread without a lock.
void LateWorkspaceTools::interrupt_from_any_thread() {
    if (McpWorkspaceTools* tools = built_.load()) {
        tools->interrupt_from_any_thread();
    }
}

void LateWorkspaceTools::stop_active_run() {
    if (tools_ != nullptr) {
        tools_->stop_active_run();
    }
}

void LateWorkspaceTools::operation_finished() {
    if (tools_ != nullptr) {
        tools_->operation_finished();
    }
}

void LateWorkspaceTools::session_shut_down() {
    if (tools_ != nullptr) {
        tools_->session_shut_down();
    }
}

McpWorkspaceTools& LateWorkspaceTools::tools() {
    if (tools_ == nullptr) {
        tools_ = std::make_unique<McpWorkspaceTools>(build_());
        tools_->attach(*session_);
        built_.store(tools_.get());
        // The exchange empties handshake_, so the window's part of the handshake runs once.
        if (handshake_) {
            tools_->begin_connection(*std::exchange(handshake_, std::nullopt));
        }
        // A call taken in meanwhile waits in the queue with its work begun.
        std::lock_guard lock(session_->mutex);
        if (session_->busy) {
            began_ = session_->running_request_id;
        }
    }
    return *tools_;
}

}  // namespace velmor::ui
