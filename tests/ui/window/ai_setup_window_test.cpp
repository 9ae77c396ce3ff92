/*
 * Checks the setup prompt that lets an AI assistant control the program, for plain, AppImage and
 * Flatpak installs. Each window test builds a temporary program folder, makes it the application
 * folder, and opens the dialog through its command. The dialog stays open while the test goes on,
 * so the fixture polls for it and waits again until it has closed. Command lines from the prompt
 * are run through a real shell against small echo programs, which proves the quoting. The last
 * tests cover the quoting function and the Markdown viewer without a window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>

#include <sys/stat.h>

#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/dialogs/ai_setup_dialog.h"
#include "ui/dialogs/markdown_viewer_dialog.h"
#include "ui/dialogs/release_notes_dialog.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {
namespace {

using test::ScopedEnv;

// A program that prints the program name it was started as and its arguments, one a line.
void write_echo_program(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // printf repeats its format for each argument, so started as /x/velmor-mcp with the argument
    // a, the script prints /x/velmor-mcp and then a on its own line.
    file.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\n");
    // Closing writes out the buffered bytes, so the script is complete before anything starts it.
    file.close();
    // Without the execute bits, the shell could not start the file by its path.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
}

// Creates missing parent folders first, because QFile doesn't. A failed ASSERT leaves only this
// helper, not the calling test.
void write_file(const QString& path, const QByteArray& bytes = "text\n") {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A build tree: the program folder, with or without the connector and the control kit.
class BuildTree {
public:
    // Lays out the folder on disk first and then makes it the application folder, so the dialog
    // finds the files complete. Leaving out the connector or the kit gives the broken installs
    // that the tests need.
    BuildTree(bool connector, bool kit, const QString& folder_name = QStringLiteral("bin")) {
        folder_ = QDir(root_.path()).filePath(folder_name);
        EXPECT_TRUE(QDir().mkpath(folder_));
        if (connector) {
            write_echo_program(connector_path());
        }
        if (kit) {
            write_file(kit_path() + "/SKILL.md");
            write_file(kit_path() + "/references/setup.md");
        }
        set_ai_control_application_folder_for_testing(folder_);
    }
    // The override is global to the process, and the folder is deleted together with root_, so it
    // must not outlive this object.
    ~BuildTree() { set_ai_control_application_folder_for_testing(QString()); }
    // A copy's destructor would clear the override while the original still relies on it.
    BuildTree(const BuildTree&) = delete;
    BuildTree& operator=(const BuildTree&) = delete;

    [[nodiscard]] QString folder() const { return folder_; }
    [[nodiscard]] QString connector_path() const { return folder_ + "/velmor-mcp"; }
    [[nodiscard]] QString kit_path() const { return folder_ + "/ai/velmor-control"; }

private:
    QTemporaryDir root_;
    QString folder_;
};

// What the dialog showed, copied out before it closes.
struct SetupView {
    QString blurb;
    QString status;
    bool open_skill_enabled = false;
};

// Both packaging variables are cleared before the window is built, so a run inside an AppImage or
// a Flatpak still starts as a plain install. Single tests then set them again with guards of their
// own.
class AiSetupWindow : public testing::Test {
protected:
    ScopedEnv appimage_{"APPIMAGE", nullptr};
    ScopedEnv flatpak_{"FLATPAK_ID", nullptr};
    test::WindowHarness harness_;

    // The command may return before the dialog is visible, so this polls for it. On a timeout it
    // records a failure and returns null, which the caller has to check.
    QWidget* open_dialog() {
        harness_.trigger("help.ai_setup");
        QWidget* dialog = nullptr;
        EXPECT_TRUE(test::wait_until([&] {
            dialog = test::DialogAnswerer::find_visible(QStringLiteral("aiSetupDialog"));
            return dialog != nullptr;
        }));
        return dialog;
    }

    // Reads everything before pressing Close and then waits until no such dialog is visible.
    // Otherwise the next open_dialog() could find the old one, with the texts of the case before.
    // If no dialog opens, the view comes back empty.
    SetupView view_and_close() {
        SetupView view;
        QWidget* dialog = open_dialog();
        if (dialog == nullptr) {
            return view;
        }
        view.blurb = test::dialog_child<QPlainTextEdit>(*dialog, "aiSetupBlurbText").toPlainText();
        view.status = test::dialog_child<QLabel>(*dialog, "aiSetupStatusLabel").text();
        view.open_skill_enabled = test::dialog_child<QPushButton>(*dialog, "aiSetupOpenSkillFolderButton").isEnabled();
        test::dialog_child<QPushButton>(*dialog, "aiSetupCloseButton").click();
        EXPECT_TRUE(test::wait_until([] { return test::DialogAnswerer::find_visible("aiSetupDialog") == nullptr; }));
        return view;
    }
};

// Returns the first matching line whole, or an empty string if there is none. The start may itself
// be a complete line, which turns the search into a check that the line is there.
QString line_starting(const QString& text, const QString& start) {
    for (const QString& line : text.split('\n')) {
        if (line.startsWith(start)) {
            return line;
        }
    }
    return {};
}

// The colour comes from the current theme as #rrggbb, so the expected markup follows the palette
// instead of fixing a value.
QString warning_span(const char* text) {
    return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(theme().console_warning_text.name(), text);
}

TEST_F(AiSetupWindow, AnInstalledCopyGivesTheWholePromptAndOpensItsSkillFolder) {
    const BuildTree tree(true, true);
    ReleaseNotesBrowser sink;
    // Links to folders and to the online guide both end in the local browser object, whose source
    // then tells what was opened.
    QDesktopServices::setUrlHandler("file", &sink, "setSource");
    QDesktopServices::setUrlHandler("https", &sink, "setSource");
    QWidget* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    const QString blurb = test::dialog_child<QPlainTextEdit>(*dialog, "aiSetupBlurbText").toPlainText();
    // Holds the opening quote only; each use adds the rest of the path and the closing quote, as
    // in '/tmp/x/bin + /velmor-mcp'.
    const QString q = "'" + tree.folder();
    // The prompt is compared in full, so any change to its wording has to be made here as well.
    EXPECT_EQ(blurb.toStdString(),
              "Please set up this AI assistant so it can control Velmor, the image editor installed on this computer. "
              "Do the setup yourself. Do not change, remove, or reorder any other MCP servers, skills, or settings.\n"
              "Paths below are quoted for a POSIX shell: each is in single quotes, and a single quote inside a path "
              "is written as '\\''.\n"
              "\n"
              "Read the setup guide first:\n"
              "  Local: " + (q + "/ai/velmor-control/references/setup.md'").toStdString() + "\n"
              "  Online: https://velmor.org/guide/ai-control/setup/\n"
              "\n"
              "Then:\n"
              "1. Register Velmor's local MCP connector as a stdio server named \"velmor\". It needs no Python or "
              "Node.\n"
              "   Command: " + (q + "/velmor-mcp'").toStdString() + "\n"
              "   For a new connection, use no connector arguments. Reuse an existing matching Velmor connection "
              "without changing its workspace mode.\n"
              "   This is a one-time setup. For later tasks, follow the workflow to use my open workspace, work "
              "visibly, or work in the background without reinstalling. Use the existing connector or the "
              "command-line API as appropriate.\n"
              "2. Create a \"velmor-control\" folder in your skills directory and copy only SKILL.md from this folder "
              "into it. The skill fetches current instructions from Velmor; leave references and scripts here:\n"
              "   " + (q + "/ai/velmor-control'").toStdString() + "\n"
              "3. Call \"get_info\", read get_help(workflow) and get_help(api), and call get_state. In attached mode, "
              "use the returned stateToken as expectedState for every editing tool.\n"
              "   For the setup test, create a new 64x64 document without changing any existing documents, draw a "
              "small smiley face, and show me the get_preview image. Save the drawing as a PSD and PNG and tell me "
              "where they are.\n"
              "   If the new tools are unavailable in this chat, tell me exactly what is configured and how to "
              "reconnect or restart. Do not claim the drawing test passed until you have called the tools.\n"
              "\n"
              "If anything above says NOT FOUND, tell me exactly what is missing and stop.");
    // The status label shows the bare paths, unlike the prompt, where they are quoted for a shell.
    EXPECT_EQ(test::dialog_child<QLabel>(*dialog, "aiSetupStatusLabel").text(),
              "Connector: " + tree.connector_path() + "<br>Skill folder: " + tree.kit_path());

    // Copying: the clipboard, the button's feedback and the window's note.
    auto& copy = test::dialog_child<QPushButton>(*dialog, "aiSetupCopyButton");
    // As the default button, it lets Return in the dialog copy the prompt.
    EXPECT_TRUE(copy.isDefault());
    copy.click();
    EXPECT_EQ(QApplication::clipboard()->text(), blurb);
    EXPECT_EQ(copy.text(), "Copied");
    EXPECT_FALSE(harness_.window().statusBar()->currentMessage().isEmpty());
    // The button's feedback is temporary; the test allows up to 5000 ms for the old caption to
    // return.
    EXPECT_TRUE(test::wait_until([&] { return copy.text() == "Copy Setup Prompt"; }, 5000));

    // The examples: choosing one shows its prompt.
    auto& examples = test::dialog_child<QComboBox>(*dialog, "aiSetupExamplesComboBox");
    auto& example = test::dialog_child<QPlainTextEdit>(*dialog, "aiSetupExampleText");
    EXPECT_EQ(examples.count(), 7);
    // Each entry carries its prompt as item data, and the first one is shown before anything is
    // chosen.
    EXPECT_EQ(example.toPlainText(), examples.itemData(0).toString());
    // Index 6 is the last of the seven entries.
    examples.setCurrentIndex(6);
    EXPECT_TRUE(example.toPlainText().startsWith("Look at the document I have open in Velmor"));

    test::dialog_child<QPushButton>(*dialog, "aiSetupOpenSkillFolderButton").click();
    EXPECT_EQ(sink.source(), QUrl::fromLocalFile(tree.kit_path()));
    test::dialog_child<QPushButton>(*dialog, "aiSetupOpenGuideButton").click();
    EXPECT_EQ(sink.source(), QUrl("https://velmor.org/guide/ai-control/setup/"));
    // The handlers point at the local sink, so they are removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("https");

    // At most one: asking again brings the same dialog forward.
    harness_.trigger("help.ai_setup");
    int shown = 0;
    // Counts visible dialogs only, because one that was closed earlier may still be a child of the
    // window.
    for (AiSetupDialog* open : harness_.window().findChildren<AiSetupDialog*>()) {
        shown += open->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    test::dialog_child<QPushButton>(*dialog, "aiSetupCloseButton").click();
}

// Each row describes an install and the lines it must produce. The rows differ in which parts
// exist and in how the program is packaged, and each row gets a fresh tree and fresh guards.
TEST_F(AiSetupWindow, WhatIsMissingIsMarkedNotFound) {
    struct Case {
        bool connector;
        bool kit;
        bool appimage;
        bool flatpak;
        const char* command_line;  // %F: the program folder, %A: the AppImage file
        const char* skill_line;
        const char* guide_line;
        const char* status;  // %W(...) a warning
        bool open_skill;
    };
    // The placeholders are filled in for each row, since the temporary folders have new names
    // every time. The first row's status, %W1<br>%W2, becomes the two not-found warnings on
    // separate lines.
    const Case cases[] = {
        {false, false, false, false, "   Command: NOT FOUND (expected '%F/velmor-mcp')",
         "   NOT FOUND (expected '%F/ai/velmor-control')", "  Local: not installed; use the online copy",
         "%W1<br>%W2", false},
        {true, false, true, false, "   Command: '%A' velmor-mcp", "   NOT FOUND (expected '%F/ai/velmor-control')",
         "  Local: not installed; use the online copy", "Connector: '%A' velmor-mcp<br>%W3", false},
        {true, true, true, false, "   Command: '%A' velmor-mcp", "   '%F/ai/velmor-control'",
         "  Local (only while Velmor is open): '%F/ai/velmor-control/references/setup.md'",
         "Connector: '%A' velmor-mcp<br>Skill folder: %F/ai/velmor-control<br>%W3", true},
        {true, true, false, true, "   Command: flatpak run --command=velmor-mcp org.velmor.Velmor",
         "   /app/share/velmor/ai/velmor-control (inside the Flatpak sandbox)", "  Online: ",
         "Connector: flatpak run --command=velmor-mcp org.velmor.Velmor<br>Skill folder: "
         "/app/share/velmor/ai/velmor-control<br>%W4",
         false},
    };
    // Numbered from one in the table: %W1 stands for warnings[0] and %W4 for warnings[3].
    const char* warnings[] = {
        "The velmor-mcp connector was not found next to Velmor. Reinstall Velmor or download a full package.",
        "The velmor-control skill folder was not found. Reinstall Velmor or download a full package.",
        "Velmor is running from an AppImage; the skill folder exists only while Velmor is open.",
        "Velmor is running inside a Flatpak sandbox; the skill folder is only visible from inside it.",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_line);
        const BuildTree tree(c.connector, c.kit);
        QTemporaryDir image_folder;
        const QString image = image_folder.filePath("Velmor-x86_64.AppImage");
        write_echo_program(image);
        // The guards live for one pass of the loop, so no row inherits the packaging of the row
        // before.
        const ScopedEnv appimage("APPIMAGE", c.appimage ? image.toUtf8().constData() : nullptr);
        // Set, even empty, it counts.
        const ScopedEnv flatpak("FLATPAK_ID", c.flatpak ? "" : nullptr);
        // arg() replaces only %1 in the pattern, so i = 2 gives %W3, which is then swapped for
        // warnings[2] in its coloured span. The folder and image paths are filled in afterwards.
        const auto fill = [&](QString text) {
            for (int i = 0; i < 4; ++i) {
                text.replace(QStringLiteral("%W%1").arg(i + 1), warning_span(warnings[i]));
            }
            return text.replace("%F", tree.folder()).replace("%A", image);
        };
        const SetupView view = view_and_close();
        const QString command = fill(QString::fromLatin1(c.command_line));
        EXPECT_EQ(line_starting(view.blurb, "   Command: "), command);
        // The expected line is both the search text and the result: if it is missing, the search
        // returns an empty string and the comparison fails.
        EXPECT_EQ(line_starting(view.blurb, fill(QString::fromLatin1(c.skill_line))),
                  fill(QString::fromLatin1(c.skill_line)));
        // Only the start has to match, so the Flatpak row can give just "  Online: " and leave the
        // rest of the line open.
        EXPECT_FALSE(line_starting(view.blurb, fill(QString::fromLatin1(c.guide_line))).isEmpty());
        // The note belongs to an AppImage that contains the kit. The second row is an AppImage
        // without one, so there is no folder to warn about.
        EXPECT_EQ(view.blurb.contains("(inside the running AppImage: this folder disappears when Velmor closes"),
                  c.appimage && c.kit);
        EXPECT_TRUE(view.blurb.endsWith("If anything above says NOT FOUND, tell me exactly what is missing and stop."));
        EXPECT_EQ(view.status, fill(QString::fromLatin1(c.status)));
        // The button is off without a kit, and also in the Flatpak row, where the kit exists but
        // is visible only from inside the sandbox.
        EXPECT_EQ(view.open_skill_enabled, c.open_skill);
    }
}

// The program a person's shell reaches from the pasted command line.
QStringList run_through_shell(const QString& command_line) {
    QProcess shell;
    // The line is passed to -c as one argument, so this shell is the only thing that interprets
    // its quotes.
    shell.start("/bin/sh", {"-c", command_line});
    EXPECT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // The final newline would add an empty last entry, which SkipEmptyParts drops. It would drop
    // an empty argument as well, so this can't be used to test for one.
    return QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(AiSetupWindow, CommandLinesReachTheProgramWhateverTheFolderIsCalled) {
    // Each special character would change the command if it were left unquoted: spaces split it,
    // $HOME is expanded, backquotes run a command, and the single quote ends the quoting itself.
    const QString awkward = QStringLiteral("it's \"a\" $HOME `x` folder");
    const BuildTree tree(true, true, awkward);
    {
        const SetupView view = view_and_close();
        const QString command = line_starting(view.blurb, "   Command: ").mid(QStringLiteral("   Command: ").size());
        // The output is the connector's path alone, which shows that it was started under its
        // exact name and without arguments.
        EXPECT_EQ(run_through_shell(command), QStringList{tree.connector_path()});
        // Of the prompt's lines, the skill folder's is the one that begins with three spaces and a
        // quote; the command line has its label there and the guide line is indented by two.
        const QString skill = line_starting(view.blurb, "   '").trimmed();
        // A folder can't be run, so printf prints the path after the shell has removed the
        // quoting.
        EXPECT_EQ(run_through_shell("printf '%s\\n' " + skill), QStringList{tree.kit_path()});
    }
    QTemporaryDir image_folder;
    const QString image = QDir(image_folder.path()).filePath(awkward + ".AppImage");
    write_echo_program(image);
    // Set only now, so the block above still saw a plain install with the connector in its folder.
    const ScopedEnv appimage("APPIMAGE", image.toUtf8().constData());
    const SetupView view = view_and_close();
    const QString command = line_starting(view.blurb, "   Command: ").mid(QStringLiteral("   Command: ").size());
    // From an AppImage, the image itself is the program and velmor-mcp is its first argument.
    EXPECT_EQ(run_through_shell(command), (QStringList{image, "velmor-mcp"}));
}

// A single quote can't stand inside single quotes, so each one closes the quoting, adds an escaped
// quote and opens it again: it's becomes 'it' + \' + 's'. An empty path still gives '' so that the
// shell sees an argument. Other characters, such as $ and double quotes, pass through unchanged.
TEST(AiSetupTexts, ShellQuotingKeepsEveryCharacter) {
    struct Case {
        const char* path;
        const char* quoted;
    };
    for (const Case& c : {Case{"/opt/velmor", "'/opt/velmor'"}, Case{"", "''"}, Case{"it's", "'it'\\''s'"},
                          Case{"$HOME \"x\"", "'$HOME \"x\"'"}, Case{"''", "''\\'''\\'''"}}) {
        EXPECT_EQ(shell_quoted_path(QString::fromLatin1(c.path)).toStdString(), c.quoted) << c.path;
    }
}

TEST(MarkdownViewer, ShowsAFileWithThemedLinksAndRefusesAMissingOne) {
    QTemporaryDir folder;
    const QString path = folder.filePath("guide.md");
    write_file(path, "# Guide\n\nSee [the site](https://velmor.org/) for more.\n");
    MarkdownViewerDialog viewer(QStringLiteral("Scripting Guide"), nullptr);
    // Both refused loads come before the good one, so the test also shows that a failure leaves
    // the viewer usable.
    EXPECT_FALSE(viewer.load_file(QString()));
    EXPECT_FALSE(viewer.load_file(folder.filePath("missing.md")));
    ASSERT_TRUE(viewer.load_file(path));
    auto& browser = test::dialog_child<QTextBrowser>(viewer, "markdownViewerBrowser");
    // The text holds the link's caption without brackets or address, so the file was read as
    // Markdown and not shown as plain text.
    EXPECT_TRUE(browser.toPlainText().contains("See the site for more."));
    bool link_seen = false;
    // A link's colour belongs to its text fragment, so the walk goes through each fragment of each
    // block to find the anchors.
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                link_seen = true;
                EXPECT_EQ(it.fragment().charFormat().foreground().color(), theme().script_accent);
            }
        }
    }
    // Without this check, a document in which no link was recognised would pass, as the colour
    // test inside the loop would never run.
    EXPECT_TRUE(link_seen);
}

}  // namespace
}  // namespace velmor::ui
