// velmor-mcp's script runs from the command line, started as a person or a
// shell would: the output file, the exit code, the refused options and a
// pasted example line.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "mcp/connector_process.h"
#include "support/qt_print.h"
#include "mcp/run_script_command_line.h"
#include "ui/window/script_folders.h"

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

struct ScriptRunCase {
    const char* name;
    QByteArray source;
    QStringList extra_arguments;  // after "--run-script <file> --script-output <file>"
    int exit_code;
    QString output;  // the whole file; a "*" at its end compares only what comes before
    std::map<QString, QString> variables{};
};

TEST(ConnectorRunScript, TheOutputFileAndExitCodeTellTheRun) {
    const std::vector<ScriptRunCase> cases = {
        {"log and warn",
         "console.log('first'); console.log('second'); console.warn('careful');",
         {},
         0,
         "first\nsecond\n[warn] careful\n[done]\n"},
        // Isolate marks go, a message's own line feeds stay.
        {"isolates and line feeds", "console.log('\\u2067right\\u2069 two\\nlines'); console.error('said');",
         {},
         0,
         "right two\nlines\n[error] said\n[done]\n"},
        // --script-arg pairs and the header's bare words reach the script in order.
        {"arguments",
         "console.log(JSON.stringify(velmor.args));",
         {"--script-arg", "size=12", "example.png", "--script-arg", "mode=a=b"},
         0,
         "{\"example.png\":\"\",\"mode\":\"a=b\",\"size\":\"12\"}\n[done]\n"},
        {"throws", "console.log('before'); throw new Error('boom');", {}, 4, "before\n[error] Error: boom*"},
        // The file is written when the last timer has run, not when the top level ends.
        {"timer",
         "console.log('start'); setTimeout(function () { console.log('later'); }, 300);",
         {},
         0,
         "start\nlater\n[done]\n"},
        {"a failing timer", "setTimeout(function () { undefinedName(); }, 50);", {}, 4, "[error] ReferenceError*"},
        {"visible window",
         "console.log(app.documents.length);",
         {"--visible"},
         0,
         "0\n[done]\n",
         {{"QT_QPA_PLATFORM", "offscreen"}}},
    };
    for (const ScriptRunCase& item : cases) {
        SCOPED_TRACE(item.name);
        ConnectorHome home;
        const QString script = home.work() + "/run.js";
        const QString output = home.work() + "/out.txt";
        write_file(script, item.source);
        // An old file is replaced, never appended to.
        write_file(output, "old line\nold line\n");
        QStringList arguments{"--run-script", script, "--script-output", output};
        arguments += item.extra_arguments;
        Connector connector(arguments, item.variables, {}, {});
        ASSERT_TRUE(connector.started());
        EXPECT_EQ(connector.wait_for_exit(), item.exit_code) << connector.errors().toStdString();
        const QString text = read_file(output);
        if (item.output.endsWith('*')) {
            EXPECT_TRUE(text.startsWith(item.output.chopped(1))) << text.toStdString();
            EXPECT_TRUE(text.endsWith("\n[failed]\n")) << text.toStdString();
        } else {
            EXPECT_EQ(text, item.output);
        }
    }
}

TEST(ConnectorRunScript, AMissingScriptFailsWithItsPathAndNoOutputPathStillGivesTheCode) {
    ConnectorHome home;
    const QString missing = home.work() + "/nowhere.js";
    const QString output = home.work() + "/out.txt";
    {
        Connector connector({"--run-script", missing, "--script-output", output}, {}, {}, {});
        EXPECT_EQ(connector.wait_for_exit(), 4);
    }
    EXPECT_EQ(read_file(output), "[error] Could not read script file: " + missing + "\n[failed]\n");

    write_file(home.work() + "/bad.js", "throw 1;");
    write_file(home.work() + "/good.js", "1;");
    Connector bad({"--run-script", home.work() + "/bad.js"}, {}, {}, {});
    EXPECT_EQ(bad.wait_for_exit(), 4);
    Connector good({"--run-script", home.work() + "/good.js"}, {}, {}, {});
    EXPECT_EQ(good.wait_for_exit(), 0);
    EXPECT_EQ(QDir(home.work()).entryList(QDir::Files).size(), 3) << "only the three files this test made";
}

TEST(ConnectorRunScript, AMissingOrMalformedOptionGivesTheUsageLineAndTwo) {
    ConnectorHome home;
    const QString script = home.work() + "/run.js";
    write_file(script, "console.log('ran');");
    const QString output = home.work() + "/out.txt";
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"--run-script"}, "--run-script needs a value"},
        {{"--run-script", ""}, "--run-script needs a file"},
        {{"--run-script", script, "--script-arg"}, "--script-arg needs a value"},
        {{"--run-script", script, "--script-arg", "novalue"}, "--script-arg takes key=value, not \"novalue\""},
        {{"--run-script", script, "--script-arg", "=v"}, "--script-arg takes key=value, not \"=v\""},
        {{"--run-script", script, "--script-output"}, "--script-output needs a value"},
        {{"--run-script", script, "--script-output", ""}, "--script-output needs a file"},
        {{"--run-script", script, "--script-output", output, "--script-output", output},
         "--script-output is given twice"},
        {{"--run-script", script, "--run-script", script}, "--run-script is given twice"},
        {{"--run-script", script, "--attach"}, "Unknown script run option \"--attach\""},
        {{"--visible", "--run-script", script, "--visible"}, "--visible is given twice"},
    };
    for (const auto& [arguments, error] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        Connector connector(arguments, {}, {}, {});
        EXPECT_EQ(connector.wait_for_exit(), 2);
        EXPECT_EQ(connector.errors().toStdString(),
                  ("velmor-mcp: " + error + "\n" + QString::fromLatin1(velmor::kMcpRunScriptUsageLine) + "\n").toStdString());
        EXPECT_FALSE(QFileInfo::exists(output));
    }
    // A script option without a script is no script run: the connector's own usage.
    Connector connector({"--script-arg", "k=v"}, {}, {}, {});
    EXPECT_EQ(connector.wait_for_exit(), 2);
    EXPECT_TRUE(connector.errors().startsWith("Usage: velmor-mcp [--attach | --visible | --check]."));
}

// The line the Script Manager shows, pasted into a shell: the script's name
// is data, never a command.
TEST(ConnectorRunScript, APastedExampleLineRunsTheScriptAndNothingElse) {
    ConnectorHome home;
    const QString script = home.work() + "/it's $(touch x).js";
    write_file(script,
               "// @name Hostile name\n"
               "// @cli --script-output out.txt --script-arg who=shell\n"
               "console.log('ran for ' + velmor.args.who);\n");
    const QString command = velmor::ui::script_cli_example_command(
        QStringLiteral(VELMOR_MCP_PROGRAM), script, velmor::ui::read_script_metadata(script),
        velmor::ui::CliShell::terminal);
    ASSERT_TRUE(command.contains("'\\''")) << command.toStdString();
    Connector shell({"-c", command}, {}, {}, QStringLiteral("/bin/sh"));
    ASSERT_TRUE(shell.started());
    EXPECT_EQ(shell.wait_for_exit(), 0) << shell.errors().toStdString();
    // The shell runs in the connector's own working folder.
    EXPECT_EQ(read_file(shell.home().work() + "/out.txt"), "ran for shell\n[done]\n");
    EXPECT_FALSE(QFileInfo::exists(shell.home().work() + "/x"));
    EXPECT_FALSE(QFileInfo::exists(home.work() + "/x"));

    // Without a "@cli " line the example ends in a bare "example.png", which the run takes as an argument.
    const QString plain = home.work() + "/plain $(touch x).js";
    write_file(plain, "if (!('example.png' in velmor.args)) throw new Error('no example');\n");
    const QString plain_command = velmor::ui::script_cli_example_command(
        QStringLiteral(VELMOR_MCP_PROGRAM), plain, velmor::ui::read_script_metadata(plain),
        velmor::ui::CliShell::terminal);
    ASSERT_TRUE(plain_command.endsWith(" example.png")) << plain_command.toStdString();
    Connector plain_shell({"-c", plain_command}, {}, {}, QStringLiteral("/bin/sh"));
    EXPECT_EQ(plain_shell.wait_for_exit(), 0) << plain_shell.errors().toStdString();
    EXPECT_FALSE(QFileInfo::exists(plain_shell.home().work() + "/x"));
    EXPECT_FALSE(QFileInfo::exists(home.work() + "/x"));
}

// The build puts the shipped scripts folder beside the program, holding the
// control kit's scripting guide as it is in the source tree.
TEST(ConnectorRunScript, TheProgramsScriptsFolderHoldsTheKitsGuide) {
    const QString bundled = QFileInfo(QStringLiteral(VELMOR_MCP_PROGRAM)).absolutePath() + "/scripts/scripting-guide.md";
    const QString source = QStringLiteral(VELMOR_TEST_DATA_DIR) +
                           "/../../resources/ai/velmor-control/references/scripting-guide.md";
    ASSERT_TRUE(QFileInfo(bundled).isFile());
    EXPECT_EQ(read_file(bundled), read_file(source));
}

}  // namespace
