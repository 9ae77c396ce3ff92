#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUuid>

#include "support/control_kit_files.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/dialogs/markdown_viewer_dialog.h"

namespace velmor::ui {
namespace {

// The shipped scripts folder beside this test program, as the build makes it
// beside velmor-mcp: the kit's guide, put there once (by a rename, so
// parallel tests never see half a file) and left for the next run.
void ensure_guide_beside_program() {
    const QString folder = QCoreApplication::applicationDirPath() + "/scripts";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString guide = folder + "/scripting-guide.md";
    if (QFileInfo(guide).isFile()) {
        return;
    }
    const QString staged = folder + "/." + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(QFile::copy(test::control_kit_path("references/scripting-guide.md"), staged));
    if (!QFile::rename(staged, guide)) {
        QFile::remove(staged);
    }
    ASSERT_TRUE(QFileInfo(guide).isFile());
}

QList<MarkdownViewerDialog*> viewers(MainWindow& window) {
    return window.findChildren<MarkdownViewerDialog*>(Qt::FindDirectChildrenOnly);
}

TEST(ScriptingGuideWindow, HelpScriptingGuideShowsTheGuideOnceAndBringsItBack) {
    ensure_guide_beside_program();
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const QString guide_text = test::control_kit_text("references/scripting-guide.md");
    ASSERT_FALSE(guide_text.isEmpty());

    test::DialogAnswerer answers;
    QString shown;
    QString title;
    int open_while_shown = -1;
    answers.expect("markdownViewerDialog", [&](QWidget& dialog) {
        shown = dialog.findChild<QTextBrowser*>("markdownViewerBrowser")->toPlainText();
        title = dialog.windowTitle();
        // A second request brings this one forward rather than opening another.
        harness.trigger("help.scripting_guide");
        open_while_shown = static_cast<int>(viewers(window).size());
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger("help.scripting_guide");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(title, "Scripting Guide");
    EXPECT_TRUE(shown.startsWith("Scripting guide")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("this guide explains how they fit together")) << shown.toStdString();
    EXPECT_EQ(open_while_shown, 1);

    // Closed, it is shown again when asked, still the one window.
    ASSERT_EQ(viewers(window).size(), 1);
    MarkdownViewerDialog* guide = viewers(window).front();
    EXPECT_FALSE(guide->isVisible());
    harness.trigger("help.scripting_guide");
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(viewers(window).size(), 1);
    guide->reject();
}

}  // namespace
}  // namespace velmor::ui
