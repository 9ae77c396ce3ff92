// Plugins > Companions starting a real companion program, which attaches to
// the window through velmor-mcp --attach and answers "show" and "quit".

#include "mcp/mcp_attachment.h"

#include "support/dialog_child.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/menus/companion_menu.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace velmor::ui {
namespace {

// Starts the relay the environment names, announces itself as the companion,
// looks once (which attaches) and writes down each command it is sent.
constexpr const char* kCompanionScript = R"(#!/usr/bin/env python3
import json, os, subprocess, sys
relay = subprocess.Popen([sys.argv[1]] + json.loads(os.environ["VELMOR_MCP_ARGS"]),
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
def send(message):
    relay.stdin.write((json.dumps(message) + "\n").encode())
    relay.stdin.flush()
companion = {"id": os.environ["VELMOR_COMPANION_ID"], "name": "Sketch", "minProtocol": 1, "maxProtocol": 1}
send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
      "params": {"protocolVersion": "2025-06-18", "capabilities": {"experimental": {"velmor/companion": companion}}}})
with open(sys.argv[2], "a") as log:
    log.write("secret=%s\n" % os.environ.get("OPENAI_API_KEY", ""))
for line in relay.stdout:
    message = json.loads(line)
    if message.get("id") == 1:
        send({"jsonrpc": "2.0", "method": "notifications/initialized"})
        send({"jsonrpc": "2.0", "id": 2, "method": "tools/call", "params": {"name": "get_info", "arguments": {}}})
    params = message.get("params") or {}
    if message.get("method") == "notifications/velmor/event" and params.get("type") == "companionCommand":
        with open(sys.argv[2], "a") as log:
            log.write(params["action"] + "\n")
        if params["action"] == "quit":
            break
relay.stdin.close()
relay.wait()
)";

// A file that cannot be opened reads as empty text, so the waits below can poll the log before the
// script has created it.
QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The mode is set by chmod after writing, so the umask has no say in it. A failed ASSERT leaves
// only this function; the calling test goes on.
void write_private(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(CompanionMenuEndToEnd, AStartedCompanionAttachesShowsAndQuitsOnRequest) {
    const QTemporaryDir data;
    const QTemporaryDir meeting;
    // Objects are destroyed in reverse order: the attachment goes before the window it was given,
    // then the variables are dropped, and the two temporary folders go last.
    const test::ScopedEnv data_home("XDG_DATA_HOME", data.path().toUtf8().constData());
    // The same path is handed to McpAttachment below, so the window listens where the variable
    // points.
    const test::ScopedEnv endpoint("VELMOR_MCP_ENDPOINT", (meeting.path() + "/endpoint").toUtf8().constData());
    // The script writes down what it sees under this name, and the last check expects nothing
    // there.
    const test::ScopedEnv secret("OPENAI_API_KEY", "sk-not-for-companions");
    const test::ScopedEnv flatpak("FLATPAK_ID", nullptr);
    test::WindowHarness harness;
    McpAttachment attachment(harness.window(), meeting.path() + "/endpoint");
    ASSERT_TRUE(attachment.error().isEmpty()) << attachment.error().toStdString();

    const QString folder = companions_folder_path();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString script = data.filePath("sketch.py");
    const QString log = data.filePath("sketch.log");
    // The manifest names the script itself as the command, so its owner needs the right to execute
    // it.
    write_private(script, kCompanionScript, 0700);
    // The script reads these arguments by position: the relay program first, then the log file.
    const QJsonObject manifest{{"id", "org.example.sketch"},
                               {"name", "Sketch"},
                               {"command", script},
                               {"args", QJsonArray{VELMOR_MCP_PROGRAM, log}}};
    write_private(folder + "/sketch.json", QJsonDocument(manifest).toJson(), 0600);

    auto* menu = harness.window().findChild<CompanionMenu*>();
    ASSERT_NE(menu, nullptr);
    // Rebuilds the menu on each call, so the answer reflects whether the companion is attached at
    // that moment. Look an action up again after another call rather than keeping the pointer.
    auto entry = [&](const QString& name) -> QAction* {
        menu->rebuild();
        for (QAction* action : menu->menu()->actions()) {
            if (action->objectName() == name) {
                return action;
            }
        }
        return nullptr;
    };
    test::DialogAnswerer answers;
    // Registered before the trigger, since the approval question comes up while the companion is
    // being started.
    answers.expect("companionApprovalMessage", [](QWidget& box) { test::click_button(box, "Start"); });
    QAction* start = entry("companionAction_org.example.sketch");
    ASSERT_NE(start, nullptr);
    // Nothing is attached yet, so there is nothing to quit.
    EXPECT_EQ(entry("companionQuitAction_org.example.sketch"), nullptr);
    // Looked up anew, because the call above rebuilt the menu after `start` was found.
    entry("companionAction_org.example.sketch")->trigger();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Starting Sketch...");

    // Covers the start of Python and of the relay as well as the handshake. If it fails, the log
    // shows how far the script came.
    ASSERT_TRUE(test::wait_until([] { return McpAttachment::companion_attached("org.example.sketch"); }, 60000))
        << read_text(log).toStdString();
    // The same entry now does something else: with the companion attached, it asks for the panel
    // instead of starting a second process.
    entry("companionAction_org.example.sketch")->trigger();
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Asked Sketch to show its panel");
    // The status bar only tells that the request was made; the log proves that it reached the
    // script.
    ASSERT_TRUE(test::wait_until([&] { return read_text(log).contains("show\n"); }));

    QAction* quit = entry("companionQuitAction_org.example.sketch");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), "Quit Sketch");
    quit->trigger();
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Asked Sketch to quit");
    ASSERT_TRUE(test::wait_until([&] { return read_text(log).contains("quit\n"); }));
    // Its session ends with it: the menu offers to start it again.
    ASSERT_TRUE(test::wait_until([] { return !McpAttachment::companion_attached("org.example.sketch"); }));
    // The quit entry follows the attachment and is gone once the session has ended.
    EXPECT_EQ(entry("companionQuitAction_org.example.sketch"), nullptr);
    // The whole log is compared, as the script appends to it: a second start would add another
    // "secret=" line, and a command sent twice would appear twice. The empty value after "secret="
    // shows that the key was not passed on.
    EXPECT_EQ(read_text(log).toStdString(), "secret=\nshow\nquit\n");
}

}  // namespace
}  // namespace velmor::ui
