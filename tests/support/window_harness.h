#pragma once

// The real main window, shown off screen, for tests of window features: a
// temporary preferences folder ("VELMOR_SETTINGS_DIR") and recovery folder,
// documents added through the session code, commands triggered by id, keys
// and mouse sent with QTest to the real widgets, modal dialogs answered by
// object name from a zero-delay timer, and the preferences file read back.
// Link the test with velmor_ui.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/script_run_control.h"

namespace velmor::test {

// A script host's run controls, set by the test: whether a run is active,
// unattended (an agent's run) or paused for the person's edits.
class FakeScriptRunControl : public ui::ScriptRunControl {
public:
    using ui::ScriptRunControl::ScriptRunControl;

    [[nodiscard]] bool run_active() const noexcept override { return active; }
    [[nodiscard]] bool unattended_run() const override { return unattended; }
    [[nodiscard]] bool paused() const noexcept override { return pause; }
    void set_paused(bool paused) override { pause = paused; }
    [[nodiscard]] bool manual_edit_pause() const noexcept override { return pause && manual; }
    [[nodiscard]] bool slow_mode() const override { return false; }
    void set_slow_mode(bool /*enabled*/) override {}
    void keep_alive_for_ui() override {}
    bool run_file(const QString& path, const QStringList& /*arguments*/, bool /*unattended*/) override {
        files_run.append(path);
        return true;
    }
    [[nodiscard]] QString active_run_name() const override { return active ? QStringLiteral("fake") : QString(); }

    QStringList files_run;
    bool active = false;
    bool unattended = false;
    bool pause = false;
    bool manual = false;
};

// Answers dialogs as they come: each answer waits for a visible top-level
// widget of its object name (or one the match accepts) and then runs once,
// in order of registration; a dialog opened inside an answer's nested loop is
// answered by the next one.
class DialogAnswerer {
public:
    using Answer = std::function<void(QWidget&)>;
    using Match = std::function<bool(QWidget&)>;

    DialogAnswerer() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    void expect(const QString& object_name, Answer answer) {
        pending_.push_back({object_name, {}, std::move(answer)});
    }
    void expect_matching(const QString& description, Match match, Answer answer) {
        pending_.push_back({description, std::move(match), std::move(answer)});
    }

    // The object names of the dialogs answered so far, in order.
    [[nodiscard]] const std::vector<QString>& answered() const { return answered_; }
    [[nodiscard]] bool all_answered() const { return pending_.empty(); }

    // The visible top-level widget of that name, or null.
    [[nodiscard]] static QWidget* find_visible(const QString& object_name) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == object_name) {
                return widget;
            }
        }
        return nullptr;
    }

private:
    struct Pending {
        QString name;
        Match match;
        Answer answer;
    };

    [[nodiscard]] static QWidget* find_visible(const Match& match) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && match(*widget)) {
                return widget;
            }
        }
        return nullptr;
    }

    void poll() {
        if (pending_.empty()) {
            return;
        }
        QWidget* widget = pending_.front().match ? find_visible(pending_.front().match)
                                                 : find_visible(pending_.front().name);
        if (widget == nullptr) {
            return;
        }
        auto next = std::make_shared<Pending>(std::move(pending_.front()));
        pending_.erase(pending_.begin());
        answered_.push_back(next->name);
        // Run from a timer of its own: a timer never fires again while its own
        // slot runs, so the polling goes on inside the answer's nested loops.
        QPointer<QWidget> target(widget);
        QTimer::singleShot(0, widget, [next, target] {
            if (target) {
                next->answer(*target);
            }
        });
    }

    std::vector<Pending> pending_;
    std::vector<QString> answered_;
    QTimer timer_;
};

class WindowHarness {
public:
    using SettingsSeed = std::function<void(QSettings&)>;

    // Shown unless `shown` is false; a fake script host when asked, reached
    // through run_control().
    // A template so that a seeding lambda never reads as a bool.
    template <std::same_as<bool> Flag = bool>
    explicit WindowHarness(Flag shown = true, Flag fake_script_host = false)
        : WindowHarness(SettingsSeed(), shown, fake_script_host) {}

    // Writes the preferences the window finds when it is built.
    explicit WindowHarness(const SettingsSeed& seed, bool shown = true, bool fake_script_host = false) {
        ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_SETTINGS_DIR", settings_.path().toUtf8());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        if (seed) {
            QSettings settings = ui::app_settings();
            seed(settings);
        }
        if (fake_script_host) {
            ui::MainWindow::set_script_host_factory(
                [](ui::MainWindow& window) { return new FakeScriptRunControl(&window); });
        }
        window_ = std::make_unique<ui::MainWindow>();
        if (fake_script_host) {
            (void)window_->script_run_control();
            ui::MainWindow::set_script_host_factory({});
        }
        if (shown) {
            window_->show();
            (void)QTest::qWaitForWindowExposed(window_.get());
        }
    }

    ~WindowHarness() {
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        qunsetenv("VELMOR_SETTINGS_DIR");
        ui::set_app_settings_root(QString());
    }

    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    [[nodiscard]] ui::MainWindow& window() { return *window_; }
    [[nodiscard]] FakeScriptRunControl* run_control() {
        return dynamic_cast<FakeScriptRunControl*>(window_->existing_script_run_control());
    }
    [[nodiscard]] QString settings_folder() const { return settings_.path(); }

    // A document added as opening does, made the active one.
    ui::DocumentSession& add_document(Document document, const QString& title = QStringLiteral("Untitled"),
                                      const QString& file_path = QString()) {
        window_->add_document_session(std::move(document), title, file_path, QString(),
                                      ui::MainWindow::SessionActivation::activate, {});
        return window_->session();
    }
    ui::DocumentSession& add_blank_document(int width = 16, int height = 16,
                                            const QString& title = QStringLiteral("Untitled")) {
        return add_document(Document(width, height, PixelFormat::rgba8()), title);
    }

    // Triggers the registered command; fails the test when it is unknown.
    void trigger(const QString& command_id) {
        QAction* action = window_->registered_action(command_id);
        ASSERT_NE(action, nullptr) << command_id.toStdString();
        action->trigger();
    }

    // The preferences file as written, and one value from it.
    [[nodiscard]] QByteArray settings_bytes() const {
        QFile file(ui::app_settings_file_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    [[nodiscard]] QVariant setting(const QString& key) const { return ui::app_settings().value(key); }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    std::unique_ptr<ui::MainWindow> window_;
};

}  // namespace velmor::test
