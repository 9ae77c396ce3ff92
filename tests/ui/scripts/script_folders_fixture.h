#pragma once

// The real window with the shipped fixture scripts beside the test program
// (Demos/hello.js and Games/snake.js, copied there by the build) and a user
// scripts folder of the test's own ("VELMOR_USER_SCRIPTS_DIR"); the window's
// folder reveals are recorded instead of reaching a file manager.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include <vector>

#include "scripting/script_engine_host.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/window/main_window.h"

namespace velmor::test {

// Answers the next visible menu of that object name by picking its entry of
// the given object name (none: closes it); `names` receives its entries'
// object names, separators as "-".
inline void choose_from_menu(DialogAnswerer& answers, const QString& menu_name, const QString& choice,
                             QStringList* names = nullptr) {
    answers.expect(menu_name, [names, choice](QWidget& widget) {
        auto& menu = static_cast<QMenu&>(widget);
        if (names != nullptr) {
            for (QAction* entry : menu.actions()) {
                *names << (entry->isSeparator() ? QStringLiteral("-") : entry->objectName());
            }
        }
        QAction* chosen = choice.isEmpty() ? nullptr : menu.findChild<QAction*>(choice);
        if (chosen == nullptr) {
            menu.close();
            return;
        }
        menu.setActiveAction(chosen);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
}

inline QString shipped_scripts_folder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/scripts"); }

class ScriptFoldersFixture : public ::testing::Test {
protected:
    ScriptFoldersFixture() {
        ui::register_script_engine_host_factory();
        ui::MainWindow::set_folder_opener_for_testing([this](const QUrl& url) { opened.push_back(url); });
    }
    ~ScriptFoldersFixture() override { ui::MainWindow::set_folder_opener_for_testing({}); }

    [[nodiscard]] QString user_folder() const {
        return QString::fromStdString(scratch_.path().string()) + QStringLiteral("/user");
    }
    [[nodiscard]] QString user_path(const QString& relative) const {
        return QFileInfo(user_folder() + QLatin1Char('/') + relative).absoluteFilePath();
    }

    void write_user(const QString& relative, const QByteArray& text) const {
        const QString path = user_path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    ScratchFolder scratch_{"velmor-scripts"};
    ScopedEnv user_env_{"VELMOR_USER_SCRIPTS_DIR", user_folder().toUtf8().constData()};
    // No file manager on the bus: a reveal opens the folder through the recorder.
    ScopedEnv bus_env_{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    std::vector<QUrl> opened;
    WindowHarness harness_;
};

}  // namespace velmor::test
