#pragma once

// Which network servers linked files may be opened from. A path that names a
// share server ("//host/share", "\\?\UNC\host\share") is opened only when the
// server holds the document itself or the user allowed it; the list of
// allowed servers is process-wide, kept under "imports/allowedLinkServers",
// loaded once and written back on every change, and guarded by one mutex, so
// every function here may be called from any thread.

#include <QString>
#include <QStringList>

namespace velmor::ui {

// The lower-case server a share path names, else empty; `unnamed` (when
// given) is set exactly for a path that leaves the machine but names none.
[[nodiscard]] QString network_link_server(const QString& path, bool* unnamed = nullptr);

// False for an unnamed network path and for a server neither holding the
// document folder nor allowed (then `blocked_server`, when given, receives
// it); true for local paths.
[[nodiscard]] bool network_link_path_allowed(const QString& path, const QString& document_folder,
                                             QString* blocked_server = nullptr);

[[nodiscard]] QStringList allowed_network_link_servers();
// Takes the server of a share path, or a bare server name (trimmed, lower
// case); a local path with separators names none and changes nothing.
void allow_network_link_server(const QString& server_or_path);
// Replaces the whole list (trimmed, lower case, no empty entries or repeats).
void set_allowed_network_link_servers(const QStringList& servers);

// The server as shown in messages.
[[nodiscard]] QString network_link_server_display_name(const QString& server);

}  // namespace velmor::ui
