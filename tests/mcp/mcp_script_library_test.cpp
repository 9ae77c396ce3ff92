// An agent manages the script library through velmor-mcp: installing a
// script writes it into the user scripts folder and gives it a command whose
// shortcut can be set, refused and restored; paths outside the folder and keys
// that cannot be bound are refused without a trace. A hidden run with no
// folder named keeps its scripts under its own settings, away from HOME's.

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using velmor::test::call_error;
using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::show;

// Lists every entry by its path relative to the folder, each subfolder's name directly before its
// contents: a folder holding only Mine/export.js gives "Mine", then "Mine/export.js". Hidden
// entries count too, so a dot-file left by a refused call would show. A folder that does not exist
// gives an empty list, the same as an empty one. Two lists compare equal only if the names and
// their order agree; file contents are not looked at.
QStringList files_below(const QString& folder) {
    QStringList found;
    const QDir root(folder);
    for (const QFileInfo& info : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        found << info.fileName();
        if (info.isDir()) {
            for (const QString& inner : files_below(info.filePath())) {
                found << info.fileName() + "/" + inner;
            }
        }
    }
    return found;
}

TEST(McpScriptLibrary, InstallsScriptsAndBindsTheirShortcuts) {
    QTemporaryDir scripts;
    ASSERT_TRUE(scripts.isValid());
    // The folder is declared before the connector, so it is destroyed after it and outlives the
    // process that uses it.
    Connector connector({}, {{"VELMOR_USER_SCRIPTS_DIR", scripts.path()}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Each request takes the next id, so no two calls in a session share one.
    int id = 1;

    // The path is given untidy on purpose: the outer blanks, the doubled slash and the "." segment
    // must all drop out, leaving "Mine/export.js". The doubled backslashes reach the script as \n,
    // which JavaScript turns into real line breaks in the header. The second install shows that
    // ".JS" passes as a script ending and that its capitals are kept.
    const QJsonObject installed =
        script_result(
            connector, id++,
            QStringLiteral("var e = velmor.scripts.install(' Mine//./export.js ', '// @name Export all\\n// @author "
                           "Ada\\n// @hotkey Alt+Shift+F7\\nvelmor.setResult(1);\\n');velmor.setResult({entry: e, "
                           "keys: Object.keys(e), folder: velmor.scripts.userFolder, capitals: "
                           "velmor.scripts.install('Mine/Loud.JS', '').relativePath});"))
            .toObject();
    const QString target = scripts.path() + "/Mine/export.js";
    const QJsonObject entry = installed.value("entry").toObject();
    // The key order is checked through Object.keys() inside the script, because a QJsonObject
    // sorts its keys and would lose the order the script sees.
    EXPECT_EQ(show(installed.value("keys").toArray()),
              show((QJsonArray{"name", "fileName", "relativePath", "path", "bundled", "modified", "description",
                               "author", "hotkey", "defaultHotkey", "commandId"})));
    // The name comes from the @name line of the header, while fileName keeps the name on disk.
    EXPECT_EQ(entry.value("name").toString(), "Export all");
    EXPECT_EQ(entry.value("fileName").toString(), "export.js");
    EXPECT_EQ(entry.value("relativePath").toString(), "Mine/export.js");
    EXPECT_EQ(entry.value("path").toString(), target);
    EXPECT_FALSE(entry.value("bundled").toBool());
    EXPECT_EQ(entry.value("author").toString(), "Ada");
    EXPECT_EQ(entry.value("hotkey").toString(), "Alt+Shift+F7");
    // No shortcut has been set yet, so the one in force and the header's default are the same.
    // They part once setHotkey() is called below.
    EXPECT_EQ(entry.value("defaultHotkey").toString(), "Alt+Shift+F7");
    // The command id is "script." followed by the relative path percent-encoded, so the slash in
    // "Mine/export.js" becomes %2F and the dot stays.
    EXPECT_EQ(entry.value("commandId").toString(), "script.Mine%2Fexport.js");
    EXPECT_EQ(installed.value("folder").toString(), scripts.path());
    EXPECT_EQ(installed.value("capitals").toString(), "Mine/Loud.JS");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().endsWith("velmor.setResult(1);\n"));

    // Bound, read back, refused without a change, then back to the header's key.
    EXPECT_EQ(
        show(script_result(connector, id++,
                           "velmor.setResult([velmor.scripts.setHotkey('Mine/export.js', 'Ctrl+Alt+D'), "
                           "velmor.scripts.getHotkey('Mine/export.js'), velmor.scripts.setHotkey('Mine/export.js', "
                           "'Shift+5'), velmor.scripts.setHotkey('Mine/export.js', 'Ctrl+5'), "
                           "velmor.scripts.setHotkey('Mine/export.js', 'Ctrl+Alt+D')]);")
                 .toArray()),
        show((QJsonArray{"Ctrl+Alt+D", "Ctrl+Alt+D", "Shift+5", "Ctrl+5", "Ctrl+Alt+D"})));
    // None of these may be bound: a sequence of two chords, keys without a modifier, Ctrl with
    // Esc, and a word that names no key. The bare "5" is refused although "Shift+5" and "Ctrl+5"
    // were accepted above, so the modifier decides there.
    for (const char* refused : {"Ctrl+K, Ctrl+S", "Space", "Tab", "Return", "Left", "5", "Ctrl+Esc", "Nonsense"}) {
        // The same text fills %1 in the call and in the expected message, so the refusal must
        // quote the shortcut exactly as it was given.
        EXPECT_EQ(call_error(connector, id++,
                             QStringLiteral("velmor.scripts.setHotkey('Mine/export.js', '%1')").arg(refused)),
                  QStringLiteral("velmor.scripts: \"%1\" is not a shortcut Velmor can bind (use Qt's portable "
                                 "spelling, such as \"Ctrl+Alt+D\").")
                      .arg(refused))
            << refused;
    }
    // The binding is read directly and through list() before it is reset, which proves that the
    // eight refusals left Ctrl+Alt+D in place. A shortcut of blanks then drops the user's choice
    // and returns the header's Alt+Shift+F7.
    EXPECT_EQ(
        show(script_result(
                 connector, id++,
                 "var before = velmor.scripts.getHotkey('Mine/export.js');var listed = "
                 "velmor.scripts.list().filter(function (e) { return e.relativePath === 'Mine/export.js'; "
                 "})[0];velmor.setResult([before, listed.hotkey, velmor.scripts.setHotkey('Mine/export.js', '  ')]);")
                 .toArray()),
        show((QJsonArray{"Ctrl+Alt+D", "Ctrl+Alt+D", "Alt+Shift+F7"})));
    // The path is well formed and inside the folder, but no script was installed there, so it gets
    // a message of its own rather than the one for a bad path.
    EXPECT_EQ(call_error(connector, id++, "velmor.scripts.setHotkey('Mine/never.js', 'Ctrl+Alt+N')"),
              "velmor.scripts: no script at \"Mine/never.js\" (install it or call rescan() first).");

    // A file put into the folder shows at the next rescan.
    ASSERT_TRUE(QDir(scripts.path()).mkpath("Later"));
    QFile later(scripts.path() + "/Later/late.js");
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    later.write("// @name Late\n");
    // Closing flushes QFile's buffer; without it the rescan could read the file before its header
    // is on disk.
    later.close();
    // Bundled scripts are filtered out, so the result does not depend on what ships with the
    // program. The expected order ignores case: by character code "Mine/Loud.JS" would come before
    // "Mine/export.js", since L is 76 and e is 101.
    EXPECT_EQ(show(script_result(connector, id++,
                                 "velmor.setResult(velmor.scripts.rescan().filter(function (e) { return !e.bundled; "
                                 "}).map(function (e) { return e.relativePath; }));")
                       .toArray()),
              show((QJsonArray{"Later/late.js", "Mine/export.js", "Mine/Loud.JS"})));

    // Taken after the last wanted change and compared once all the refusals below are done.
    const QStringList before = files_below(scripts.path());
    // In "Mine/../../outside.js" the first ".." only cancels "Mine" and the second leaves the
    // folder, so looking at the first segment is not enough. "C:/outside.js" would be a plain
    // relative path on Unix and is refused all the same, and "Mine/notes.txt" stays inside but has
    // the wrong ending.
    for (const char* path : {"/tmp/outside.js", "../outside.js", "Mine/../../outside.js", "C:/outside.js",
                             "Mine/notes.txt", "", "..", "Mine/../../../x.js"}) {
        EXPECT_EQ(call_error(connector, id++, QStringLiteral("velmor.scripts.install('%1', 'x')").arg(path)),
                  QStringLiteral("velmor.scripts: the script path must be a .js file path inside the user scripts "
                                 "folder (\"Mine/export.js\"), not \"%1\".")
                      .arg(path))
            << path;
    }
    struct Refusal {
        const char* call;
        const char* message;
    };
    // An array and null both have typeof "object" in JavaScript, so a check by typeof alone would
    // let them through as options. Path and content are valid in all three calls, which leaves the
    // options as the only reason to refuse.
    const Refusal refusals[] = {
        {"velmor.scripts.install('Mine/b.js', 'x', [])",
         "velmor.scripts.install: options must be an object such as {hotkey: \"Ctrl+Alt+D\"}."},
        {"velmor.scripts.install('Mine/b.js', 'x', null)",
         "velmor.scripts.install: options must be an object such as {hotkey: \"Ctrl+Alt+D\"}."},
        {"velmor.scripts.install('Mine/b.js', 'x', {hotkey: 5})",
         "velmor.scripts.install: hotkey must be a string such as \"Ctrl+Alt+D\"."},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(call_error(connector, id++, refusal.call), refusal.message) << refusal.call;
    }
    // Had one of the refused calls written its file, or made a folder for it, the name would
    // appear here.
    EXPECT_EQ(files_below(scripts.path()), before);

    // A refused hotkey keeps the script installed, without a binding.
    EXPECT_EQ(call_error(connector, id++, "velmor.scripts.install('Mine/c.js', 'x', {hotkey: 'Tab'})"),
              "velmor.scripts: \"Tab\" is not a shortcut Velmor can bind (use Qt's portable spelling, such as "
              "\"Ctrl+Alt+D\").");
    // The install on the left runs first and shows that a shortcut given in the options is bound
    // at once. Nothing follows the bar because c.js, whose shortcut was refused, has none.
    EXPECT_EQ(script_result(connector, id++,
                            "velmor.setResult(velmor.scripts.install('Mine/d.js', 'x', {hotkey: 'Ctrl+Alt+J'}).hotkey "
                            "+ '|' + velmor.scripts.getHotkey('Mine/c.js'));")
                  .toString(),
              "Ctrl+Alt+J|");
    EXPECT_TRUE(QFileInfo::exists(scripts.path() + "/Mine/c.js"));
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpScriptLibrary, AHiddenRunLeavesTheUsersScriptsFolderAlone) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The place under this connector's HOME where a user's own scripts would live; the run must
    // not touch it.
    const QString home_scripts = connector.home().path() + "/data/Tolvane/Velmor/scripts";
    const QStringList before = files_below(home_scripts);
    // Both an install and a shortcut are made, since either could write to the user's settings.
    // The recovery folder is asked for as well, because it must move away from HOME in the same
    // way.
    const QJsonObject result =
        script_result(connector, 1,
                      "var e = velmor.scripts.install('Mine/hidden.js', '// @name "
                      "Hidden\\n');velmor.scripts.setHotkey('Mine/hidden.js', 'Ctrl+Alt+H');velmor.setResult({folder: "
                      "velmor.scripts.userFolder, path: e.path, recovery: velmor.recovery.directory});")
            .toObject();
    const QString folder = result.value("folder").toString();
    // The rest of the folder's name is left open; only its parent and prefix are fixed.
    EXPECT_TRUE(folder.startsWith(connector.home().temporary() + "/velmor-mcp-")) << folder.toStdString();
    EXPECT_EQ(result.value("path").toString(), folder + "/Mine/hidden.js");
    EXPECT_TRUE(QFileInfo::exists(folder + "/Mine/hidden.js"));
    EXPECT_TRUE(result.value("recovery").toString().startsWith(connector.home().temporary() + "/velmor-mcp-"))
        << show(result);
    // Compared with the list taken before the install, so the check holds whether or not the
    // folder existed at the start.
    EXPECT_EQ(files_below(home_scripts), before);
    EXPECT_FALSE(QFileInfo::exists(home_scripts + "/Mine/hidden.js"));
    EXPECT_EQ(connector.finish(), 0);
}

// Links are followed before the path is checked: one that leads a folder or
// the file out of the user scripts folder is refused and nothing is written
// outside it; a link inside is replaced through and kept. A FIFO is never
// written, and a path holding a NUL never cut short.
TEST(McpScriptLibrary, InstallsStayInsideTheFolderWhateverItsLinksAndFiles) {
    QTemporaryDir scripts;
    QTemporaryDir outside;
    ASSERT_TRUE(scripts.isValid() && outside.isValid());
    // QFile::link() takes the target first and the name of the new link second.
    ASSERT_TRUE(QFile::link(outside.path(), scripts.path() + "/link"));
    const QString outside_file = outside.path() + "/kept.js";
    {
        // The inner block closes the file, so its content is on disk before anything tries to
        // write through the link.
        QFile file(outside_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ASSERT_TRUE(QFile::link(outside_file, scripts.path() + "/escape.js"));
    // The target does not exist, so a check that only follows links to existing files would miss
    // it, and writing through the link would create missing.js outside.
    ASSERT_TRUE(QFile::link(outside.path() + "/missing.js", scripts.path() + "/dangling.js"));
    ASSERT_TRUE(QDir(scripts.path()).mkpath("Mine"));
    {
        QFile file(scripts.path() + "/Mine/real.js");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(scripts.path() + "/Mine/real.js", scripts.path() + "/inside.js"));
    // Opening a FIFO for writing normally blocks until something reads from it, so an install that
    // simply opened this path could hang the connector.
    ASSERT_EQ(mkfifo(QFile::encodeName(scripts.path() + "/fifo.js").constData(), 0600), 0);

    Connector connector({}, {{"VELMOR_USER_SCRIPTS_DIR", scripts.path()}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    const auto refusal = [](const QString& path) {
        return QString("velmor.scripts: the script path must be a .js file path inside the user scripts folder "
                       "(\"Mine/export.js\"), not \"%1\".")
            .arg(path);
    };
    // "link/deeper" does not exist, so the link above it has to be noticed before any missing
    // folder is created.
    for (const char* path : {"link/evil.js", "link/deeper/evil.js", "escape.js", "dangling.js"}) {
        EXPECT_EQ(call_error(connector, id++, QString("velmor.scripts.install('%1', 'x')").arg(path)), refusal(path))
            << path;
    }
    // The script passes a real NUL character, while the message spells it as a backslash and a
    // zero. A path handed on as a C string would end at the NUL and become "cut".
    EXPECT_EQ(call_error(connector, id++, "velmor.scripts.install('cut' + String.fromCharCode(0) + '.js', 'x')"),
              refusal("cut\\0.js"));
    // The path itself is allowed here, so the failure is reported as a write error. Only the start
    // of the message is compared, and the reason after the colon is left open.
    EXPECT_TRUE(call_error(connector, id++, "velmor.scripts.install('fifo.js', 'x')")
                    .startsWith("velmor.scripts: could not write " + scripts.path() + "/fifo.js: "));
    // The link's target lies inside the folder, so this install must succeed and give no error.
    EXPECT_EQ(call_error(connector, id++, "velmor.scripts.install('inside.js', 'written')"), "");

    // Neither evil.js, a "deeper" folder nor missing.js may have appeared next to the file that
    // was there.
    EXPECT_EQ(files_below(outside.path()), QStringList{"kept.js"});
    QFile kept(outside_file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    // A save that moved a new file over the path would have replaced the link with a regular file
    // and left real.js empty.
    EXPECT_TRUE(QFileInfo(scripts.path() + "/inside.js").isSymLink());
    QFile real(scripts.path() + "/Mine/real.js");
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_EQ(real.readAll(), "written");
    EXPECT_FALSE(QFileInfo::exists(scripts.path() + "/cut"));
    // The FIFO must not have been swapped for a regular file either.
    EXPECT_FALSE(QFileInfo(scripts.path() + "/fifo.js").isFile());
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
