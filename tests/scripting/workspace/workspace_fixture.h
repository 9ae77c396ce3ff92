/*
 * Gives a test an editor window whose settings, recovery data and user scripts live in temporary
 * folders, plus helpers to add documents and run scripts. The folders are set up before the window
 * and outlive it. When a run starts, the fixture puts its probe into that run's engine, so a
 * script can call back into the test.
 */
#pragma once

// A real hidden editor window with its script host for the workspace tests,
// and the canvas state those tests switch directly.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QTemporaryDir>

#include <functional>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// Writes the fields directly, so no other canvas code runs at the change and the host has to find
// it by reading.
struct CanvasWidgetTestAccess {
    static void set_tool(CanvasWidget& canvas, CanvasTool tool) { canvas.tool_ = tool; }
    static void set_edit_target(CanvasWidget& canvas, LayerEditTarget target) { canvas.edit_target_ = target; }
    static void set_quick_mask(CanvasWidget& canvas, bool active) { canvas.quick_mask_.active = active; }
    static void set_brush_size(CanvasWidget& canvas, int size) { canvas.brush_size_ = size; }
};

namespace workspace_test {

class ScopedWindowFolders {
public:
    ScopedWindowFolders() {
        set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        qputenv("VELMOR_USER_SCRIPTS_DIR", scripts_.path().toUtf8());
    }
    // The members are destroyed after this body, so the folders disappear only once nothing points
    // to them any more.
    ~ScopedWindowFolders() {
        qunsetenv("VELMOR_USER_SCRIPTS_DIR");
        qunsetenv("VELMOR_RECOVERY_DIR");
        set_app_settings_root(QString());
    }
    ScopedWindowFolders(const ScopedWindowFolders&) = delete;
    ScopedWindowFolders& operator=(const ScopedWindowFolders&) = delete;

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    QTemporaryDir scripts_;
};

// `probe.trigger()` from a script runs `on_probe` inside the evaluation.
struct WorkspaceFixture : testing::Test {
    WorkspaceFixture() : host(*window.script_engine_host()) {
        QObject::connect(&probe, &QAction::triggered, [this] {
            if (on_probe) {
                on_probe();
            }
        });
        QObject::connect(&host, &ScriptEngineHost::run_state_changed, [this] {
            if (QJSEngine* engine = host.engine(); engine != nullptr && host.run() != nullptr) {
                // The probe is a member without a parent. Without this, the engine would take
                // ownership and its garbage collector could delete it.
                QJSEngine::setObjectOwnership(&probe, QJSEngine::CppOwnership);
                engine->globalObject().setProperty(QStringLiteral("probe"), engine->newQObject(&probe));
            }
        });
    }

    // Adds and activates a session; answers it.
    DocumentSession& add(Document document, const QString& title) {
        window.add_document_session(std::move(document), title, QString(), QStringLiteral("Open"),
                                    MainWindow::SessionActivation::activate, {});
        return window.session();
    }

    // Waits up to five seconds for the run to end, processing events meanwhile. The answer is what
    // run_source returned, not whether the wait succeeded.
    bool run(const QString& source) {
        ScriptEngineHost::RunOptions options;
        options.name = QStringLiteral("workspace.js");
        const bool ok = host.run_source(source, options);
        QElapsedTimer clock;
        clock.start();
        while (host.run() != nullptr && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return ok;
    }

    // Order matters: the folders must exist before the window is built, and the window before the
    // host reference is bound.
    ScopedWindowFolders folders;
    MainWindow window;
    ScriptEngineHost& host;
    QAction probe;
    std::function<void()> on_probe;
};

}  // namespace workspace_test
}  // namespace velmor::ui
