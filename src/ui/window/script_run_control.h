#pragma once

// What the window layer needs of the script host: the running script's
// pause, slow mode and keep-alive, and the signals that tell of their
// changes. The host itself (ScriptEngineHost) lives in the scripting library
// above this one and implements the interface; the window creates it through
// the factory that library registers (MainWindow::set_script_host_factory).
//
// GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>

namespace velmor::ui {

class ScriptRunControl : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ScriptRunControl() override;

    ScriptRunControl(const ScriptRunControl&) = delete;
    ScriptRunControl& operator=(const ScriptRunControl&) = delete;

    // A script run is active.
    [[nodiscard]] virtual bool run_active() const noexcept = 0;
    // The window is driven by automation, or the active run was started unattended.
    [[nodiscard]] virtual bool unattended_run() const = 0;
    [[nodiscard]] virtual bool paused() const noexcept = 0;
    // Refused (with a script error) unless a visible automation run can pause.
    virtual void set_paused(bool paused) = 0;
    // The run is paused at rest, so the person may edit meanwhile.
    [[nodiscard]] virtual bool manual_edit_pause() const noexcept = 0;
    [[nodiscard]] virtual bool slow_mode() const = 0;
    virtual void set_slow_mode(bool enabled) = 0;
    // The interface is alive: the run's watchdog counts it as activity.
    virtual void keep_alive_for_ui() = 0;
    // Starts the file as a run; false, with an error message, when it cannot be read.
    virtual bool run_file(const QString& path, const QStringList& arguments, bool unattended) = 0;
    // The active run's display name; empty without one.
    [[nodiscard]] virtual QString active_run_name() const = 0;

signals:
    void run_state_changed();
    void slow_mode_changed(bool enabled);
    void paused_changed(bool paused);
};

}  // namespace velmor::ui
