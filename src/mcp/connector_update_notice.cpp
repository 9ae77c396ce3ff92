/*
 * Compares the running program's file with a snapshot and words the update notices for the agent.
 * The first use of the shared watch takes the snapshot, so watch_running_executable has to run
 * early: a replacement made before that first use becomes the baseline and goes unnoticed. The
 * text about an available release is kept separately and does not depend on the watch.
 */
#include "mcp/connector_update_notice.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace velmor::ui {

namespace {

constexpr const char* kLatestReleasePage = "https://velmor.org/download/";

QString& update_available_text() {
    static QString text;
    return text;
}

const ReplacedFileWatch& running_executable_watch() {
    // A function-local static is initialised once, thread-safely.
    static const ReplacedFileWatch watch(user_visible_executable_path());
    return watch;
}

}  // namespace

ReplacedFileWatch::ReplacedFileWatch(QString path) : path_(std::move(path)) {
    // An empty path, like one that is not a file, leaves was_file_ false, so replaced() stays
    // false even if a file appears later.
    if (path_.isEmpty()) {
        return;
    }
    const QFileInfo info(path_);
    was_file_ = info.isFile();
    if (was_file_) {
        size_ = info.size();
        modified_ = info.lastModified();
    }
}

bool ReplacedFileWatch::replaced() const {
    if (!was_file_) {
        return false;
    }
    // QFileInfo caches what it reads, so each check needs a new object.
    const QFileInfo info(path_);
    if (!info.isFile()) {
        return true;
    }
    // Contents are not read: a file of 500 bytes replaced by another of 500 bytes counts through
    // its new modification time.
    return info.size() != size_ || info.lastModified() != modified_;
}

void watch_running_executable() {
    (void)running_executable_watch();
}

QString connector_update_notice() {
    if (!running_executable_watch().replaced()) {
        return {};
    }
    return QStringLiteral(
               "Velmor was updated after this connection started. This connection still runs version %1. Tell "
               "the user to restart this AI app, or start a new session, to use the new version; help text and "
               "behavior may not match until then.")
        .arg(QCoreApplication::applicationVersion());
}

bool add_connector_update_notice(QJsonObject& structured, QJsonArray& notices) {
    const QString notice = connector_update_notice();
    // Without a notice, both the result and the list stay untouched.
    if (notice.isEmpty()) {
        return false;
    }
    structured.insert("updateNotice", notice);
    notices.append(QJsonObject{{"type", "text"}, {"text", notice}});
    return true;
}

QString connector_update_available_message(const QString& offered_version) {
    // Both versions go in through one arg call, so a "%2" inside offered_version would not be
    // substituted.
    return QStringLiteral("Velmor %1 is available; this connection runs %2. Tell the user. To update, they open the "
                          "Velmor app, which offers the update when it starts, or download it from ")
               .arg(offered_version, QCoreApplication::applicationVersion()) +
           QLatin1String(kLatestReleasePage) +
           QStringLiteral(". Afterwards they restart this AI app, or start a new session, so it uses the new version.");
}

void set_connector_update_available(const QString& text) {
    update_available_text() = text;
}

QString connector_update_available() {
    return update_available_text();
}

}  // namespace velmor::ui
