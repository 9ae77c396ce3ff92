#pragma once

// The tools of the hidden workspace before its window exists. The handshake
// needs no window: "initialize" is answered at once and the window is built
// right after the reply, while the agent reads it; a call that comes sooner
// builds it on the spot. Making the window is the first step of a call taken
// in while it is made: a cancel that comes meanwhile stops that call as it
// stops a running one. From then on every call goes to the window's
// McpWorkspaceTools. GUI thread only, except interrupt_from_any_thread.

#include "mcp/mcp_session.h"

#include <QJsonObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmor::ui {

class McpWorkspaceTools;

class LateWorkspaceTools final : public McpToolDispatcher {
public:
    // `build` makes the window once and returns it; the window must outlive
    // this dispatcher.
    explicit LateWorkspaceTools(std::function<MainWindow&()> build);
    ~LateWorkspaceTools() override;

    LateWorkspaceTools(const LateWorkspaceTools&) = delete;
    LateWorkspaceTools& operator=(const LateWorkspaceTools&) = delete;

    void call_tool(McpSession::Impl& session, const McpToolCall& call) override;
    void interrupt_from_any_thread() override;
    void stop_active_run() override;
    void attach(McpSession::Impl& session) override;
    void initialize(McpSession::Impl& session, const QJsonValue& id, const QJsonObject& params) override;
    void operation_finished() override;
    void session_shut_down() override;
    bool call_began(const QJsonValue& id) override;

    // Whether the window's tools exist yet.
    [[nodiscard]] bool built() const noexcept { return built_.load() != nullptr; }

private:
    McpWorkspaceTools& tools();

    std::function<MainWindow&()> build_;
    McpSession::Impl* session_ = nullptr;
    std::unique_ptr<McpWorkspaceTools> tools_;
    std::atomic<McpWorkspaceTools*> built_{nullptr};
    // The handshake's parameters, for the window's part of it once it exists.
    std::optional<QJsonObject> handshake_;
    // The id of the call taken in while the window was made, until dispatched.
    std::optional<QJsonValue> began_;
};

}  // namespace velmor::ui
