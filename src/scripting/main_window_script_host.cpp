// The window members that live with the script host.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "scripting/script_engine_host.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

ScriptEngineHost* MainWindow::script_engine_host() {
    if (auto* host = existing_script_engine_host()) {
        return host;
    }
    auto* host = new ScriptEngineHost(*this);
    script_engine_host_ = host;
    connect(host, &ScriptEngineHost::message_emitted, this, [this](int kind, const QString& text) {
        if (kind == static_cast<int>(ScriptEngineHost::MessageKind::Error)) {
            show_status_error(text);
        }
    });
    return host;
}

ScriptEngineHost* MainWindow::existing_script_engine_host() const noexcept {
    return static_cast<ScriptEngineHost*>(script_engine_host_.data());
}

bool MainWindow::unattended_automation() const {
    const ScriptEngineHost* host = existing_script_engine_host();
    if (host == nullptr) {
        return unattended_automation_;
    }
    if (host->manual_edit_pause()) {
        return false;
    }
    if (unattended_automation_) {
        return true;
    }
    return host->run() != nullptr && host->run()->unattended;
}

QString MainWindow::bundled_scripts_directory() const {
    const QString program_dir = QCoreApplication::applicationDirPath();
    const QStringList candidates{program_dir + QStringLiteral("/scripts"),
                                 program_dir + QStringLiteral("/../share/velmor/scripts")};
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isDir()) {
            return QDir::cleanPath(info.absoluteFilePath());
        }
    }
    return {};
}

QString MainWindow::user_scripts_directory() const {
    QString folder = qEnvironmentVariable("VELMOR_USER_SCRIPTS_DIR");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/scripts");
    }
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QDir().mkpath(folder);
    return folder;
}

}  // namespace velmor::ui
