// A running window asked through its single-instance server to run a
// script, with a server of the test's own (nothing in the program claims
// the name yet).

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <optional>
#include <vector>

#include "mcp/run_script_request.h"
#include "mcp/velmor_application.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/shell/single_instance_server.h"

namespace velmor {
namespace {

// Round-trips a script request through its string-list form, then drives a real window over a
// single-instance server that listens under a random name. Requests go out with
// send_run_script_request, the window runs the script, and the answer lands in a file that the
// test polls with read_file. The phases of the second test share one window, server and folder, so
// their order matters: an idle run, a message of another kind, a request during an active run,
// then idle again. write_file truncates, so a path can be reused with new contents between phases.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives an empty string while the file cannot be opened, so polling may begin before the window
// has created it.
QString read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(RunScriptRequest, TheListCarriesThePrefixPathsAndArguments) {
    const RunScriptRequest request{"/s/a.js", "/o.txt", {"k=v", "bare"}};
    const QStringList list = run_script_request(request);
    EXPECT_EQ(list, (QStringList{kRunScriptCommandPrefix, "/s/a.js", "/o.txt", "k=v", "bare"}));
    const std::optional<RunScriptRequest> back = read_run_script_request(list);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->script_path, "/s/a.js");
    EXPECT_EQ(back->output_path, "/o.txt");
    EXPECT_EQ(back->arguments, (QStringList{"k=v", "bare"}));

    const std::vector<QStringList> not_requests = {
        {},
        {kRunScriptCommandPrefix, "/s/a.js"},
        {kRunScriptCommandPrefix, "", "/o.txt"},
        {kScreenshotCommandPrefix, "/s/a.js", "/o.txt"},
        {"velmor-cmd:run-script", "/s/a.js", "/o.txt"},
        {"/some/picture.png", "/s/a.js", "/o.txt"},
    };
    for (const QStringList& list_case : not_requests) {
        EXPECT_FALSE(read_run_script_request(list_case).has_value()) << list_case.join('|').toStdString();
    }
}

TEST(RunScriptRequest, ARunningWindowRunsTheScriptAndABusyOneAnswersInTheFile) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    ui::MainWindow& window = harness.window();
    ui::SingleInstanceServer server;
    // A fresh UUID keeps test runs in parallel from meeting on one server name.
    const QString name = QStringLiteral("velmor-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(server.listen(name));
    serve_run_script_requests(window, server);

    const QString script = folder.filePath("run.js");
    // The argument k=v arrives as args.k and the one without a value adds nothing to it: the sum
    // prints v, where undefined would print vundefined.
    write_file(script, "console.warn('w'); console.log(velmor.args.k + velmor.args.bare);");
    const QString output = folder.filePath("out.txt");
    ASSERT_TRUE(send_run_script_request(name, {script, output, {"k=v", "bare"}}));
    QTRY_COMPARE_WITH_TIMEOUT(read_file(output), QStringLiteral("[warn] w\nv\n[done]\n"), 30000);

    // Another request is dropped; the window keeps serving.
    ASSERT_TRUE(ui::forward_to_single_instance(name, {folder.filePath("picture.png")}));

    // While a run is active nothing starts, and only a file asked for says so.
    ui::ScriptEngineHost* host = window.script_engine_host();
    ASSERT_NE(host, nullptr);
    // The interval keeps the run alive after the script's last statement, so the window stays busy
    // until stop_active_run.
    write_file(folder.filePath("long.js"), "setInterval(function () {}, 20);");
    ASSERT_TRUE(host->run_file(folder.filePath("long.js"), {}, true));
    ASSERT_TRUE(host->run_active());
    const QString busy = folder.filePath("busy.txt");
    write_file(busy, "old\n");
    // True means delivered, not run: the refusal shows up in busy.txt, where it must replace the
    // old text.
    ASSERT_TRUE(send_run_script_request(name, {script, busy, {}}));
    QTRY_COMPARE_WITH_TIMEOUT(read_file(busy), QStringLiteral("[error] A script is already running.\n[failed]\n"),
                              30000);
    EXPECT_EQ(host->active_run_path(), folder.filePath("long.js"));
    host->stop_active_run();
    QTRY_VERIFY_WITH_TIMEOUT(!host->run_active(), 30000);

    // Idle again: the next request runs; a failing script says so last.
    write_file(script, "throw new Error('late');");
    ASSERT_TRUE(send_run_script_request(name, {script, output, {}}));
    // The first run left this file ending in [done], so waiting for [failed] cannot be satisfied
    // by the earlier output.
    QTRY_VERIFY_WITH_TIMEOUT(read_file(output).endsWith("\n[failed]\n"), 30000);
    EXPECT_TRUE(read_file(output).startsWith("[error] Error: late")) << read_file(output).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("picture.png")));
    server.close();
}

}  // namespace
}  // namespace velmor
