/*
 * Decides whether a linked path may be opened, by classifying the path and then trying the
 * cheapest grounds first: local path, the document's own server, and last the allowed list. That
 * list is read from the settings on first use and afterwards served from memory. Functions that
 * change it update the memory copy and the settings under the same lock, so the two stay in step.
 */
#include "ui/open/network_link_servers.h"

#include <QDir>
#include <QSettings>

#include <mutex>
#include <optional>

#include "core/process/path_location.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

constexpr const char* kAllowedServersKey = "imports/allowedLinkServers";

std::mutex& trust_mutex() {
    static std::mutex mutex;
    return mutex;
}

// An unset optional means the settings have not been read yet, which differs from a list that was
// read and is empty.
std::optional<QStringList>& loaded_servers() {
    static std::optional<QStringList> servers;
    return servers;
}

// The first occurrence keeps its place: " NAS ", "nas", "" and "Files" become "nas", "files".
QStringList cleaned(const QStringList& entries) {
    QStringList out;
    for (const QString& entry : entries) {
        const QString server = entry.trimmed().toLower();
        if (!server.isEmpty() && !out.contains(server)) {
            out.append(server);
        }
    }
    return out;
}

// Call with the mutex held.
QStringList& servers_locked() {
    std::optional<QStringList>& servers = loaded_servers();
    if (!servers) {
        servers = cleaned(app_settings().value(kAllowedServersKey).toStringList());
    }
    return *servers;
}

// Call with the mutex held.
void store_locked(const QStringList& servers) {
    QSettings settings = app_settings();
    // An empty list drops the key altogether; the next load then reads a missing value, which also
    // gives an empty list.
    if (servers.isEmpty()) {
        settings.remove(kAllowedServersKey);
    } else {
        settings.setValue(kAllowedServersKey, servers);
    }
}

}  // namespace

QString network_link_server(const QString& path, bool* unnamed) {
    // The byte array must stay alive through the classification, because the string view only
    // points into it.
    const QByteArray bytes = path.toUtf8();
    const PathLocation location = classify_path_location(std::string_view(bytes.constData(), bytes.size()));
    if (unnamed != nullptr) {
        *unnamed = location.kind == PathLocationKind::network_unnamed;
    }
    return location.kind == PathLocationKind::network_server ? QString::fromStdString(location.server) : QString();
}

bool network_link_path_allowed(const QString& path, const QString& document_folder, QString* blocked_server) {
    bool unnamed = false;
    const QString server = network_link_server(path, &unnamed);
    // This has to come before the empty test: an unnamed network path also yields an empty server
    // and would otherwise pass as local.
    if (unnamed) {
        return false;
    }
    if (server.isEmpty()) {
        return true;
    }
    if (!document_folder.isEmpty() && network_link_server(document_folder) == server) {
        return true;
    }
    {
        const std::lock_guard lock(trust_mutex());
        if (servers_locked().contains(server)) {
            return true;
        }
    }
    // Only this refusal names a server; after the refusal of an unnamed path the caller's string
    // is unchanged.
    if (blocked_server != nullptr) {
        *blocked_server = server;
    }
    return false;
}

QStringList allowed_network_link_servers() {
    const std::lock_guard lock(trust_mutex());
    // The returned list is copied while the lock is still held, so callers never share the guarded
    // one.
    return servers_locked();
}

void allow_network_link_server(const QString& server_or_path) {
    QString server = network_link_server(server_or_path);
    if (server.isEmpty()) {
        // With no server found, a separator marks the text as a path and not a bare name, so it
        // must not enter the list.
        if (server_or_path.contains(QLatin1Char('/')) || server_or_path.contains(QLatin1Char('\\'))) {
            return;
        }
        server = server_or_path.trimmed().toLower();
        if (server.isEmpty()) {
            return;
        }
    }
    const std::lock_guard lock(trust_mutex());
    // This refers to the cached list itself, so it may be used only while the lock lives, and the
    // append below already changes the cache.
    QStringList& servers = servers_locked();
    if (!servers.contains(server)) {
        servers.append(server);
        store_locked(servers);
    }
}

void set_allowed_network_link_servers(const QStringList& servers) {
    const std::lock_guard lock(trust_mutex());
    // The old list is not loaded first, since nothing of it survives.
    loaded_servers() = cleaned(servers);
    store_locked(*loaded_servers());
}

QString network_link_server_display_name(const QString& server) {
    return QDir::toNativeSeparators(QStringLiteral("//") + server);
}

}  // namespace velmor::ui
