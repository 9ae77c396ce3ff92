#pragma once

// A real hidden editor window with its script host, for the host's tests.
// `probe` is a QAction that scripts can trigger: each trigger runs the test's
// handler synchronously inside the script's evaluation, so a test can drive
// host operations from the middle of a run.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace velmor::ui::test_support {

inline constexpr std::uint64_t kLayer = 1;

// Sets an environment variable for the scope and restores its earlier state.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
        old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

class ScopedWindowFolders {
public:
    ScopedWindowFolders() {
        set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        qputenv("VELMOR_USER_SCRIPTS_DIR", user_scripts_.path().toUtf8());
    }
    ~ScopedWindowFolders() {
        qunsetenv("VELMOR_USER_SCRIPTS_DIR");
        qunsetenv("VELMOR_RECOVERY_DIR");
        set_app_settings_root(QString());
    }
    [[nodiscard]] QString user_scripts() const { return user_scripts_.path(); }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    QTemporaryDir user_scripts_;
};

inline Document painted_document() {
    Document document(16, 16, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, 16, 16}));
    return document;
}

struct HostFixture : testing::Test {
    HostFixture() : host(*window.script_engine_host()) {
        probe.setObjectName(QStringLiteral("probe"));
        QObject::connect(&probe, &QAction::triggered, [this] {
            if (on_probe) {
                on_probe();
            }
        });
        // The engine exists from here until the run finishes: expose the probe.
        QObject::connect(&host, &ScriptEngineHost::run_state_changed, [this] {
            ++run_state_changes;
            if (QJSEngine* engine = host.engine(); engine != nullptr && host.run() != nullptr) {
                QJSEngine::setObjectOwnership(&probe, QJSEngine::CppOwnership);
                engine->globalObject().setProperty(QStringLiteral("probe"), engine->newQObject(&probe));
            }
        });
        QObject::connect(&host, &ScriptEngineHost::message_emitted,
                         [this](int kind, const QString& text) { messages.emplace_back(kind, text); });
    }

    // Adds a document session and answers its id.
    std::int64_t add_document(const QString& title) {
        window.add_document_session(painted_document(), title, QString(), QStringLiteral("Open"),
                                    MainWindow::SessionActivation::activate, {});
        return window.session().id;
    }

    bool run(const QString& source, const QString& name = QStringLiteral("test.js"), bool unattended = false,
             const QStringList& arguments = {}, const QString& path = QString()) {
        ScriptEngineHost::RunOptions options;
        options.name = name;
        options.path = path;
        options.arguments = arguments;
        options.unattended = unattended;
        return host.run_source(source, options);
    }

    // Turns the event loop until the run is over; false on time-out.
    bool wait_idle(int timeout_ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (host.run() != nullptr) {
            if (clock.elapsed() > timeout_ms) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QCoreApplication::processEvents();
        return true;
    }

    [[nodiscard]] std::vector<QString> texts(ScriptEngineHost::MessageKind kind) const {
        std::vector<QString> out;
        for (const auto& [k, text] : messages) {
            if (k == static_cast<int>(kind)) {
                out.push_back(text);
            }
        }
        return out;
    }

    // One script change of the session: bracketed, prepared, reported.
    void change(std::int64_t session_id, std::uint8_t value) {
        host.begin_api_call();
        if (host.prepare_mutation(session_id)) {
            DocumentSession* session = window.session_with_id(session_id);
            session->document.find_layer(kLayer)->pixels().pixel(1, 1)[0] = value;
            host.note_pixels_changed(session_id, QRect(1, 1, 1, 1), true);
        }
        host.end_api_call();
    }

    ScopedWindowFolders folders;
    MainWindow window;
    ScriptEngineHost& host;
    QAction probe;
    std::function<void()> on_probe;
    int run_state_changes = 0;
    std::vector<std::pair<int, QString>> messages;
};

}  // namespace velmor::ui::test_support
