#pragma once

// The window's side of an attached agent: a local socket that only the same
// user's programs reach (a private folder, the peer's credentials and a
// per-user token), served on a thread of its own, with one session per
// client for at most four clients at a time.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace velmor::ui {

class MainWindow;

// At most this many clients are served at once.
inline constexpr int kMcpAttachmentSlots = 4;
// A client that has not sent its token within this time is dropped.
inline constexpr int kMcpAttachmentTokenLimitMs = 2000;

// "VelmorMcp-" and 32 lowercase hexadecimal digits of the SHA-256 of the home
// folder, a line feed and the application folder.
[[nodiscard]] QString mcp_attachment_endpoint_name(const QString& home, const QString& application_folder);

// The per-user folder the endpoint lives in: "$XDG_RUNTIME_DIR/velmor", else
// "<temp>/velmor-<uid>".
[[nodiscard]] QString mcp_attachment_folder();

// The socket's path. "VELMOR_MCP_ENDPOINT" names it when not empty: with a
// "/" it is the whole path, otherwise the file name inside the private folder;
// else the derived name inside the private folder.
[[nodiscard]] QString mcp_attachment_endpoint();

// Checks, and with `create` first makes (0700), the folder that holds the
// endpoint: a real directory owned by the effective user with no group or
// other access. Returns the refusal, empty when the folder is private.
[[nodiscard]] QString check_private_endpoint_folder(const QString& endpoint, bool create);

// The token file beside the socket.
[[nodiscard]] QString mcp_attachment_token_path(const QString& endpoint);

// Reads the server's token: a regular file (no link) owned by the effective
// user, without group or other access, holding 64 hexadecimal digits.
[[nodiscard]] std::optional<QByteArray> read_mcp_attachment_token(const QString& endpoint);

// The user id of the process at the other end of a connected local socket; none when unknown.
[[nodiscard]] std::optional<unsigned> local_socket_peer_uid(qintptr descriptor);

// Equal lengths and bytes, compared in time that does not depend on where they differ.
[[nodiscard]] bool same_secret(const QByteArray& left, const QByteArray& right);

class McpAttachment {
public:
    class Impl;

    // GUI thread. Creates the four sessions on the window, starts the server
    // thread and returns once it listens or has failed (see error()).
    McpAttachment(MainWindow& window, const QString& endpoint);
    // GUI thread: stops the server thread and shuts the sessions down.
    ~McpAttachment();

    McpAttachment(const McpAttachment&) = delete;
    McpAttachment& operator=(const McpAttachment&) = delete;

    // Why the server does not listen; empty when it does.
    [[nodiscard]] QString error() const;

    // GUI thread: posts {"type": "companionCommand", "companion", "action"} to
    // every ready session of that companion; true when one got it.
    static bool send_companion_command(const QString& companion_id, const QString& action);
    // GUI thread: whether a ready session has that companion id.
    [[nodiscard]] static bool companion_attached(const QString& companion_id);

private:
    static Impl* active_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmor::ui
