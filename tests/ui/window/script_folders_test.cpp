// Script folders: header comments, the two trees with user copies running in
// place of shipped scripts, command ids, example command lines and icons;
// and the window's one command per script with its hotkey.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/window/main_window.h"
#include "ui/window/script_folders.h"

namespace velmor::ui {
namespace {

// Writes small script trees into scratch folders, reads them back through the header reader and
// the scanners, and compares titles, paths, hotkeys and icons. The helpers here are shared: a test
// writes files, scans, and may change the files and scan again, since a scan result is a snapshot
// of the disk. The command line test goes further and lets a real shell split the result. The last
// test puts its folder in the environment before the window is made, because the commands are
// built at start, and later refreshes them from a fresh scan.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString folder_of(const test::ScratchFolder& scratch) { return QString::fromStdString(scratch.path().string()); }

// Each call has a scratch folder of its own, so no header can leak into the next case. The
// metadata is returned by value, so it stays usable after the folder object is gone.
ScriptMetadata header_of(const QByteArray& text) {
    test::ScratchFolder scratch;
    const QString path = folder_of(scratch) + "/s.js";
    write_file(path, text);
    return read_script_metadata(path);
}

TEST(ScriptMetadata, HeaderLines) {
    struct Case {
        const char* text;
        const char* name;
        const char* description;
        const char* hotkey;
        bool window;
    };
    // The rows fix these rules. Code ends the header, while a blank line does not. A later name
    // replaces an earlier one, but descriptions are joined with a space. Hotkeys are rewritten in
    // standard form; Escape, a bare "1" and a two-step sequence are refused, and a refused one
    // does not erase an earlier good one. The window tag counts only when nothing follows it, and
    // a tab after a tag does not separate it from its value.
    const std::vector<Case> cases{
        {"//@name Snake\n", "Snake", "", "", false},
        {"  //   @name   Snake   \n", "Snake", "", "", false},
        {"// @name\n", "", "", "", false},
        {"var x = 1;\n// @name Snake\n", "", "", "", false},
        {"// @name A\n\n// @name B\n", "B", "", "", false},
        {"// @description A\n// @description B\n", "", "A B", "", false},
        {"// @hotkey Ctrl+Shift+K\n", "", "", "Ctrl+Shift+K", false},
        {"// @hotkey ctrl+shift+k\n", "", "", "Ctrl+Shift+K", false},
        {"// @hotkey Esc\n", "", "", "", false},
        {"// @hotkey 1\n", "", "", "", false},
        {"// @hotkey Shift+1\n", "", "", "Shift+1", false},
        {"// @hotkey Ctrl+A, Ctrl+B\n", "", "", "", false},
        {"// @hotkey Ctrl+K\n// @hotkey Escape\n", "", "", "Ctrl+K", false},
        {"// @window\n", "", "", "", true},
        {"// @window please\n", "", "", "", false},
        {"// @author\tX\n// @name\tY\n", "", "", "", false},
    };
    // The header text is printed with each failure, since the loop alone would not tell which row
    // broke.
    for (const Case& c : cases) {
        const ScriptMetadata header = header_of(c.text);
        EXPECT_EQ(header.name, c.name) << c.text;
        EXPECT_EQ(header.description, c.description) << c.text;
        EXPECT_EQ(header.hotkey, c.hotkey) << c.text;
        EXPECT_EQ(header.opens_window, c.window) << c.text;
    }
}

TEST(ScriptMetadata, ThirtyLinesAtMostAndLongLinesSplit) {
    QByteArray lines;
    // Makes 29 lines that alternate between comments and blanks, which shows that blank lines
    // count towards the limit too.
    for (int i = 0; i < 29; ++i) {
        lines += (i % 2 == 0) ? "// comment\n" : "\n";
    }
    EXPECT_EQ(header_of(lines + "// @name Thirtieth\n").name, "Thirtieth");
    EXPECT_TRUE(header_of(lines + "//\n// @name Late\n").name.isEmpty()) << "line 31 is never read";
    EXPECT_TRUE(header_of("// " + QByteArray(600, 'x') + "\n// @name A\n").name.isEmpty())
        << "the rest of a long line counts as a line that is not a comment";
    // A line of 503 characters is still read whole, whereas the 603 characters above are split;
    // the pair brackets the length limit from both sides.
    EXPECT_EQ(header_of("// " + QByteArray(500, 'x') + "\n// @name A\n").name, "A");
    EXPECT_EQ(header_of("// @author A\n// @author B\n").author, "B");
    // A file that cannot be opened gives empty metadata rather than an error.
    EXPECT_EQ(read_script_metadata("/nonexistent/x.js").name, "");
}

TEST(ScriptFolders, CommandIdsAndRelativePaths) {
    // The whole relative path is percent-encoded into one flat id: a slash becomes %2F, a space
    // %20, and "é" its two UTF-8 bytes, %C3%A9. Letters, dots, hyphens, underscores and tildes
    // stay as they are.
    EXPECT_EQ(script_hotkey_command_id("Games/snake.js"), "script.Games%2Fsnake.js");
    EXPECT_EQ(script_hotkey_command_id("a b~-_.js"), "script.a%20b~-_.js");
    EXPECT_EQ(script_hotkey_command_id(QString::fromUtf8("é.js")), "script.%C3%A9.js");
    struct Case {
        QString root;
        QString path;
        QString expected;
    };
    // An empty result means that the path is not below the root: the root itself, a sibling, or an
    // empty root or path. A name starting with two dots is refused as well. The last row shows
    // that a trailing slash and a "./" step are cleaned away before the comparison.
    const std::vector<Case> cases{
        {"/a/b", "/a/b/c/d.js", "c/d.js"},
        {"/a/b", "/a/b", ""},
        {"/a/b", "/a/x.js", ""},
        {"", "/a/b/c.js", ""},
        {"/a/b", "", ""},
        {"/a/b", "/a/b/..x.js", ""},
        {"/a/b/", "/a/b/./c.js", "c.js"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relative_path_under(c.root, c.path), c.expected) << c.path.toStdString();
    }
    // The icon goes under the user folder at the script's relative path, with the extension
    // changed to .png. ".hidden" has nothing before its dot, so .png is added instead. An empty
    // user folder gives an empty target, which write_script_icon refuses.
    EXPECT_EQ(script_icon_write_target("/u", "Games/snake.js"), "/u/Games/snake.png");
    EXPECT_EQ(script_icon_write_target("/u", ".hidden"), "/u/.hidden.png");
    EXPECT_EQ(script_icon_write_target("", "a.js"), "");
    EXPECT_EQ(script_folder_display_name("Games"), "Games");
    EXPECT_EQ(script_folder_display_name("games"), "games");
}

TEST(ScriptFolders, ExampleCommandQuotesEveryArgument) {
    // Without arguments of its own, a script that opens no window gets example.png as a sample
    // output file; one that opens a window gets none.
    ScriptMetadata plain;
    EXPECT_EQ(script_cli_example_command("/usr/bin/velmor-mcp", "/s/a.js", plain, CliShell::terminal),
              "/usr/bin/velmor-mcp --run-script '/s/a.js' example.png");
    ScriptMetadata window;
    window.opens_window = true;
    // The program is quoted only when its path needs it, here for the space, while the script path
    // is quoted in every case.
    EXPECT_EQ(script_cli_example_command("/opt/My Apps/velmor", "/s/a.js", window, CliShell::terminal),
              "'/opt/My Apps/velmor' --run-script '/s/a.js'");
    // PowerShell treats a quoted string at the start of a line as a value, so the call operator &
    // is needed to run it.
    EXPECT_EQ(script_cli_example_command("/opt/My Apps/velmor", "/s/a.js", window, CliShell::powershell),
              "& '/opt/My Apps/velmor' --run-script '/s/a.js'");
    ScriptMetadata arguments;
    // The double quotes group "size=12 px" into one word. The header's arguments are split first
    // and each is then quoted again, and they take the place of example.png.
    arguments.cli_arguments = "--script-arg \"size=12 px\" out.png";
    // An apostrophe cannot stand inside single quotes, so the quote is closed, an escaped
    // apostrophe is added, and the quote is opened again.
    EXPECT_EQ(script_cli_example_command("/v", "/s/x$(touch y)'.js", arguments, CliShell::terminal),
              "/v --run-script '/s/x$(touch y)'\\''.js' '--script-arg' 'size=12 px' 'out.png'");

    // The shell reads the line back as exactly the intended words, and runs nothing else.
    test::ScratchFolder scratch;
    // This file appears only if the shell runs one of the touch commands hidden in the arguments
    // or in the script name.
    const QString marker = folder_of(scratch) + "/ran";
    ScriptMetadata hostile;
    hostile.cli_arguments = QString("$(touch %1) `touch %1`").arg(marker);
    const QString line = script_cli_example_command("/bin/echo", QString("/s/'$(touch %1)'.js").arg(marker), hostile,
                                                    CliShell::terminal);
    QProcess shell;
    // The program and its space are cut off and printf put in their place, so the shell prints
    // each word it parsed on a line of its own.
    shell.start("/bin/sh", {"-c", "printf '%s\\n' " + line.mid(QString("/bin/echo ").size())});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(marker));
    const QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The six words are --run-script, the script path, and four pieces from splitting the two
    // touch texts at their spaces; words[2] is the first of those pieces.
    ASSERT_EQ(words.size(), 6);
    EXPECT_EQ(words[1], QString("/s/'$(touch %1)'.js").arg(marker));
    EXPECT_EQ(words[2], "$(touch");
}

TEST(ScriptFolders, ScanOrdersFoldersAndTitles) {
    test::ScratchFolder scratch;
    const QString root = folder_of(scratch);
    write_file(root + "/b.js", "// @name Banana\n");
    write_file(root + "/a.js", "// @name apple\n");
    // The upper-case extension still counts as a script, and with no header the title falls back
    // to the base name, "C".
    write_file(root + "/C.JS", "");
    write_file(root + "/.hidden.js", "");
    write_file(root + "/notes.txt", "");
    write_file(root + "/alpha/x.js", "");
    write_file(root + "/Zeta/y.js", "");
    write_file(root + "/Zeta/y.png", "");
    // A folder that holds only pictures has no script in it and must not appear in the result; the
    // same goes for the empty folders made next.
    write_file(root + "/images/picture.png", "");
    QDir().mkpath(root + "/empty/deeper");
    const std::vector<ScriptFolderEntry> entries = scan_script_folder(root);
    std::vector<QString> names;
    for (const ScriptFolderEntry& entry : entries) {
        // The added slash tells folders from scripts in the flat list that is compared below.
        names.push_back(entry.is_folder ? entry.name + "/" : entry.title);
    }
    // Folders come before scripts. Folder names sort with capitals first, so "Zeta" precedes
    // "alpha", while script titles ignore case, so "apple" precedes "Banana".
    EXPECT_EQ(names, (std::vector<QString>{"Zeta/", "alpha/", "apple", "Banana", "C"}));
    // The relative path starts at the scanned root, not at the parent folder.
    EXPECT_EQ(entries[0].children[0].relative_path, "Zeta/y.js");
    EXPECT_EQ(entries[0].children[0].icon_path, QFileInfo(root + "/Zeta/y.png").absoluteFilePath());
    EXPECT_EQ(entries[2].path, QFileInfo(root + "/a.js").absoluteFilePath());
    EXPECT_EQ(entries[2].file_name, "a.js");
    EXPECT_TRUE(scan_script_folder(root + "/missing").empty());
    EXPECT_TRUE(scan_script_folder("").empty());
}

TEST(ScriptFolders, SymlinkedFoldersAreSkippedAndDepthIsCapped) {
    test::ScratchFolder scratch;
    const QString root = folder_of(scratch);
    write_file(root + "/loop/a.js", "");
    // This link points back at its own parent, so a scan that followed it would go round in a
    // circle. The next one points at a sibling and would list the same script twice.
    ASSERT_TRUE(QFile::link(root + "/loop", root + "/loop/again"));
    ASSERT_TRUE(QFile::link(root + "/loop", root + "/linked"));
    QString deep = root;
    // Builds a chain from d0 to d19 with a script at every level, so that no level can be dropped
    // for being empty.
    for (int level = 0; level < 20; ++level) {
        deep += QString("/d%1").arg(level);
        write_file(deep + "/s.js", "");
    }
    const std::vector<ScriptFolderEntry> entries = scan_script_folder(root);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "d0");
    EXPECT_EQ(entries[1].name, "loop");
    ASSERT_EQ(entries[1].children.size(), 1u);
    int depth = 0;
    // Folders sort before scripts, so the first child is the next level down until the deepest
    // scanned folder, whose first child is its script; that ends the loop.
    for (const ScriptFolderEntry* level = &entries[0]; level->is_folder; level = &level->children.front()) {
        ++depth;
    }
    // Levels d0 to d15 are kept, and the four below them are cut off.
    EXPECT_EQ(depth, 16);
}

TEST(ScriptFolders, UserCopiesReplaceShippedScripts) {
    test::ScratchFolder shipped_scratch;
    test::ScratchFolder user_scratch;
    const QString shipped = folder_of(shipped_scratch);
    const QString user = folder_of(user_scratch);
    write_file(shipped + "/Games/snake.js", "// @name Snake\n");
    write_file(shipped + "/Games/tetris.js", "// @name Tetris\n");
    // This copy has the same relative path as the shipped snake script, and that match is what
    // makes it an override.
    write_file(user + "/Games/snake.js", "// @name Snake Mine\n// @hotkey Ctrl+Shift+K\n");
    // A picture without a script beside it overrides nothing, but it does supply the icon for the
    // shipped tetris script.
    write_file(user + "/Games/tetris.png", "");
    write_file(user + "/own.js", "");
    ScriptScan scan = scan_scripts(shipped, user);
    ASSERT_EQ(scan.bundled.size(), 1u);
    // This reference points into scan and is dead once scan is assigned again below, so it must
    // not be read after that.
    const ScriptFolderEntry& snake = scan.bundled[0].children[0];
    EXPECT_TRUE(snake.overridden);
    EXPECT_EQ(snake.title, "Snake Mine");
    EXPECT_EQ(snake.hotkey, "Ctrl+Shift+K");
    // The path names the file that will run, the user's copy, while bundled_path still leads to
    // the shipped original.
    EXPECT_EQ(snake.path, QFileInfo(user + "/Games/snake.js").absoluteFilePath());
    EXPECT_EQ(snake.bundled_path, QFileInfo(shipped + "/Games/snake.js").absoluteFilePath());
    EXPECT_EQ(scan.bundled[0].children[1].icon_path, QFileInfo(user + "/Games/tetris.png").absoluteFilePath());
    ASSERT_EQ(scan.user.size(), 1u) << "the folder of only overriding copies is gone from the user tree";
    EXPECT_EQ(scan.user[0].relative_path, "own.js");

    // Removing the copy and scanning again is enough to bring the shipped script and its title
    // back.
    QFile::remove(user + "/Games/snake.js");
    scan = scan_scripts(shipped, user);
    EXPECT_FALSE(scan.bundled[0].children[0].overridden);
    EXPECT_EQ(scan.bundled[0].children[0].title, "Snake");
}

TEST(ScriptFolders, IconsAndIconFiles) {
    test::ScratchFolder scratch;
    const QString target = folder_of(scratch) + "/Games/snake.png";
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // Paints the columns 0 to 49 red. The centred square of a 300 by 200 image spans columns 50 to
    // 249, so the band falls just outside it.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 50; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    // The Games folder does not exist yet, so the write has to create it.
    ASSERT_TRUE(write_script_icon(image, target));
    const QImage written(target);
    EXPECT_EQ(written.size(), QSize(128, 128));
    // Column 2 of 128 maps to about column 53 of the source when the image is cropped. Had it been
    // squeezed instead, it would map to about column 5 and be red.
    EXPECT_EQ(QColor(written.pixel(2, 64)), QColor(Qt::blue)) << "the red band lies outside the centred square";
    EXPECT_FALSE(write_script_icon(QImage(), target));
    EXPECT_FALSE(write_script_icon(image, ""));

    ScriptFolderEntry entry;
    entry.icon_path = target;
    EXPECT_EQ(script_entry_icon(entry).pixmap(128).toImage().size(), QSize(128, 128));
    entry.icon_path = folder_of(scratch) + "/broken.png";
    write_file(entry.icon_path, "not a picture");
    // Equal cache keys mean the same shared icon, so an unreadable picture falls back to the
    // generic one.
    EXPECT_EQ(script_entry_icon(entry).cacheKey(), script_generic_icon().cacheKey());
    for (const QIcon& icon : {script_generic_icon(), script_folder_icon(), script_stop_icon(), script_cli_icon()}) {
        EXPECT_FALSE(icon.isNull());
    }
    EXPECT_EQ(script_stop_icon().availableSizes().value(0), QSize(32, 32));
}

// The window makes one command per script at start, keeps it in step with
// the folders and hands its key to the host.
TEST(ScriptCommands, OneActionPerScriptWithItsHotkey) {
    test::ScratchFolder user_scratch;
    const QString user = folder_of(user_scratch);
    write_file(user + "/Games/snake.js", "// @name Snake\n// @hotkey Ctrl+Shift+K\n");
    write_file(user + "/plain.js", "");
    // The variable has to be set before the harness makes the window, which reads the folder at
    // start. Being declared first, it also outlasts the window.
    const test::ScopedEnv scripts("VELMOR_USER_SCRIPTS_DIR", user.toUtf8().constData());
    test::WindowHarness harness(true, true);
    MainWindow& window = harness.window();
    // The cast is unchecked and relies on the harness having given the window its fake run
    // control.
    auto& host = static_cast<test::FakeScriptRunControl&>(*window.script_run_control());

    QAction* snake = window.script_actions().value("script.Games%2Fsnake.js");
    ASSERT_NE(snake, nullptr);
    EXPECT_EQ(snake->objectName(), "scriptAction.script.Games%2Fsnake.js");
    EXPECT_EQ(snake->text(), "Snake");
    EXPECT_EQ(snake->shortcut(), QKeySequence("Ctrl+Shift+K"));
    EXPECT_TRUE(snake->property("velmor.commandSearchDataEntry").toBool());
    EXPECT_EQ(window.registered_action("script.Games%2Fsnake.js"), snake);
    EXPECT_EQ(window.script_actions().size(), 2);

    // The keys go to the window rather than to the action, so this covers the whole way from
    // shortcut to host.
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.files_run, QStringList{QFileInfo(user + "/Games/snake.js").absoluteFilePath()});

    // With the host marked active, the trigger must add nothing, so the list still holds the one
    // run from the key press.
    host.active = true;
    snake->trigger();
    EXPECT_EQ(host.files_run.size(), 1) << "a running script is left alone";
    host.active = false;

    // A new hotkey becomes the default; a deleted script loses its command.
    write_file(user + "/Games/snake.js", "// @name Snake\n// @hotkey Ctrl+Alt+Shift+F9\n");
    QFile::remove(user + "/plain.js");
    // The commands are refreshed from an explicit scan, with an empty shipped folder, so only the
    // user's scripts count.
    window.refresh_script_commands(scan_scripts(QString(), window.user_scripts_directory()));
    // The action pointer taken earlier is still valid, because the refresh updates an existing
    // command in place.
    EXPECT_EQ(snake->shortcut(), QKeySequence("Ctrl+Alt+Shift+F9"));
    EXPECT_EQ(window.script_actions().size(), 1);
    EXPECT_EQ(window.registered_action("script.plain.js"), nullptr);
}

}  // namespace
}  // namespace velmor::ui
