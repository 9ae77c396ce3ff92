// A script command of the window runs its script through the window's own
// script host when its header's key is pressed.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "scripting/script_engine_host.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Writes a script with a name and hotkey header into a temporary scripts folder, builds a window
// over it and sends the key to that window. The result 42 must then appear in the window's own
// host. Afterwards the file is deleted and started by its path, so the same window has to report
// the read error in its status bar.
TEST(ScriptCommandsWindow, TheHotkeyRunsTheScriptThroughTheWindowsHost) {
    QTemporaryDir user;
    ASSERT_TRUE(QDir().mkpath(user.path() + "/Games"));
    QFile script(user.path() + "/Games/answer.js");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("// @name Answer\n// @hotkey Ctrl+Alt+Shift+F8\nvelmor.setResult(6 * 7);\n");
    script.close();
    const test::ScopedEnv scripts("VELMOR_USER_SCRIPTS_DIR", user.path().toUtf8().constData());
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    ScriptEngineHost& host = *window.script_engine_host();
    // The action's key holds the path below the scripts folder with its slash percent-encoded, so
    // Games/answer.js becomes Games%2Fanswer.js.
    QAction* action = window.script_actions().value("script.Games%2Fanswer.js");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Answer");

    QTest::keyClick(&window, Qt::Key_F8, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.run() == nullptr && host.result() == QJsonValue(42); }, 10000));

    QFile::remove(script.fileName());
    window.run_script_from_menu(script.fileName());
    EXPECT_EQ(host.run(), nullptr);
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith("Could not read script file:"))
        << window.statusBar()->currentMessage().toStdString();
}

}  // namespace
}  // namespace velmor::ui
