// The window's side of the script host: the factory registered from the
// scripting library, the automation flag that depends on the running script,
// and the script folders.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

#include "ui/window/main_window.h"
#include "ui/window/script_run_control.h"

namespace velmor::ui {

namespace {

MainWindow::ScriptHostFactory& script_host_factory() {
    static MainWindow::ScriptHostFactory factory;
    return factory;
}

}  // namespace

void MainWindow::set_script_host_factory(ScriptHostFactory factory) { script_host_factory() = std::move(factory); }

ScriptRunControl* MainWindow::script_run_control() {
    if (ScriptRunControl* host = existing_script_run_control()) {
        return host;
    }
    const ScriptHostFactory& factory = script_host_factory();
    if (!factory) {
        return nullptr;
    }
    script_host_ = factory(*this);
    return script_host_.data();
}

ScriptRunControl* MainWindow::existing_script_run_control() const noexcept { return script_host_.data(); }

bool MainWindow::unattended_automation() const {
    const ScriptRunControl* host = existing_script_run_control();
    if (host == nullptr) {
        return unattended_automation_;
    }
    if (host->manual_edit_pause()) {
        return false;
    }
    return unattended_automation_ || host->unattended_run();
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
