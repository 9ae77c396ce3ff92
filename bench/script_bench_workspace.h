#pragma once

// A hidden main window whose script host runs unattended scripts to their
// end, its preferences and recovery copies in folders of their own.

#include <QApplication>
#include <QCoreApplication>
#include <QJsonValue>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "scripting/script_engine_host.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::bench {

class ScriptWorkspace {
public:
    // The application must exist before the window.
    explicit ScriptWorkspace(QApplication& /*application*/) {
        ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        window_ = std::make_unique<ui::MainWindow>();
        window_->set_unattended_automation(true);
    }
    ~ScriptWorkspace() {
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        ui::set_app_settings_root(QString());
    }
    ScriptWorkspace(const ScriptWorkspace&) = delete;
    ScriptWorkspace& operator=(const ScriptWorkspace&) = delete;

    ui::ScriptEngineHost& host() { return *window_->script_engine_host(); }

    // Runs the source to its end, the refreshes it asked for included.
    QJsonValue run(const QString& source) {
        ui::ScriptEngineHost::RunOptions options;
        options.name = QStringLiteral("Bench");
        options.unattended = true;
        host().run_source(source, options);
        while (host().run() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::processEvents();
        return host().result();
    }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    std::unique_ptr<ui::MainWindow> window_;
};

}  // namespace velmor::bench
