/*
 * Checks that commands which cannot run in the web version show a notice in place of their usual
 * work, and that the notice can lead to the download page. The fixture owns a window with a
 * document, a set of prepared dialog answers and a list of URLs, which a replacement opener fills
 * so that no browser starts. The window tests first turn commands into desktop-only ones, then
 * trigger them and check the notice and the recorded URLs. An answer has to be registered before
 * its trigger, because the trigger is what brings up the notice.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/dialogs/ai_setup_dialog.h"
#include "ui/menus/web_desktop_only_commands.h"

namespace velmor::ui {
namespace {

struct Notice {
    QString name;
    QString title;
    QString text;
};

class WebDesktopOnly : public testing::Test {
protected:
    WebDesktopOnly() {
        // Some of the commands wait for a document before they are enabled.
        harness_.add_blank_document();
        set_desktop_download_opener_for_testing([this](const QUrl& url) { opened_.push_back(url); });
    }
    // The opener is set outside this object and its lambda holds this, so an empty function takes
    // its place before opened_ is destroyed. Otherwise a later call would write into a dead
    // vector.
    ~WebDesktopOnly() override { set_desktop_download_opener_for_testing({}); }

    QAction& action(const char* name) {
        auto* found = harness_.window().findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Triggers the action and answers its notice with the button of that object name (or OK).
    Notice trigger_and_answer(QAction& entry, const char* box_name, const char* button_name = nullptr) {
        Notice notice;
        // Registered ahead of trigger() so that the handler is ready when the box appears. It
        // writes to notice by reference, so this function may not return before the answer has
        // run; wait_until below holds it here.
        answers_.expect(QString::fromLatin1(box_name), [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            // Copied before the click, since the click ends the box.
            notice = {box.objectName(), box.windowTitle(), box.text()};
            EXPECT_EQ(box.defaultButton(), box.findChild<QPushButton*>("desktopDownloadButton"));
            if (button_name != nullptr) {
                test::dialog_child<QPushButton>(box, button_name).click();
            } else {
                box.button(QMessageBox::Ok)->click();
            }
        });
        entry.trigger();
        EXPECT_TRUE(test::wait_until([&] { return answers_.all_answered(); }));
        return notice;
    }

    test::WindowHarness harness_;
    test::DialogAnswerer answers_;
    std::vector<QUrl> opened_;
};

QString notice_text(const QString& feature) {
    return feature + " does not work in the web version of Velmor. To use it, download the desktop version, which "
                     "is free for Windows, macOS and Linux.";
}

TEST(WebDesktopOnlyTable, NamesTheDesktopCommandsOnce) {
    const auto table = web_desktop_only_commands();
    // An assertion rather than an expectation, so that front() and back() are not reached on an
    // empty table.
    ASSERT_EQ(table.size(), 21U);
    EXPECT_STREQ(table.front().object_name, "fileOpenFolderAction");
    EXPECT_STREQ(table.back().object_name, "helpAiSetupAction");
    int custom = 0;
    // A null message means the general text built from the menu path, so just one command brings
    // its own wording.
    for (const DesktopOnlyCommand& command : table) {
        custom += command.message != nullptr ? 1 : 0;
    }
    EXPECT_EQ(custom, 1);
}

TEST_F(WebDesktopOnly, ACommandIsNamedByItsMenuPathAndAppliedTwiceStillShowsOneNotice) {
    apply_web_desktop_only_commands(harness_.window());
    // The second call must not add a second handler: three triggers below have to leave three
    // answered notices, not six.
    apply_web_desktop_only_commands(harness_.window());
    struct Case {
        const char* action;
        const char* path;
    };
    for (const Case& c : {Case{"fileOpenFolderAction", "File › Open Folder"},
                          Case{"fileImportFilesAsLayersAction", "File › Import › Files as Layers"},
                          Case{"helpAiSetupAction", "Help › Set up AI Control"}}) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(action_menu_path(&action(c.action), &harness_.window()), path);
        const Notice notice = trigger_and_answer(action(c.action), "desktopOnlyFeatureMessageBox");
        EXPECT_EQ(notice.title, "Desktop Version Only");
        EXPECT_EQ(notice.text, notice_text(path));
    }
    // One notice per trigger, and the commands themselves never ran.
    EXPECT_EQ(answers_.answered().size(), 3U);
    EXPECT_TRUE(harness_.window().findChildren<AiSetupDialog*>().isEmpty());
    EXPECT_TRUE(opened_.empty());
}

TEST_F(WebDesktopOnly, TheGmicLibraryTellsItsOwnMessageAndTheButtonOpensTheDownloadPage) {
    apply_web_desktop_only_commands(harness_.window());
    const Notice notice =
        trigger_and_answer(action("filterGmicLibraryAction"), "gmicDesktopOnlyMessageBox", "desktopDownloadButton");
    EXPECT_EQ(notice.title, "G'MIC Filter Library");
    EXPECT_EQ(notice.text, "The G'MIC Filter Library, nearly 400 filters, is part of the desktop version of Velmor "
                           "for Windows, macOS and Linux.");
    // One click hands over exactly one URL; the assertion also guards opened_[0].
    ASSERT_EQ(opened_.size(), 1U);
    EXPECT_EQ(opened_[0], desktop_download_url());
}

TEST_F(WebDesktopOnly, AnActionOutsideTheMenusIsNamedByItsText) {
    // The expected name loses the mnemonic mark and the trailing dots. The action is a child of
    // the window but lives on the stack: it is destroyed before harness_ and leaves the window's
    // child list by itself, so the window does not delete it.
    QAction lonely(QStringLiteral("Lonely &Thing..."), &harness_.window());
    EXPECT_EQ(action_menu_path(&lonely, &harness_.window()), "Lonely Thing");
    EXPECT_EQ(action_menu_path(nullptr, &harness_.window()), QString());
    make_desktop_only_command(&lonely, &harness_.window(), {"lonely", nullptr, nullptr});
    EXPECT_TRUE(lonely.property(kDesktopOnlyCommandProperty).toBool());
    const Notice notice = trigger_and_answer(lonely, "desktopOnlyFeatureMessageBox");
    EXPECT_EQ(notice.text, notice_text("Lonely Thing"));
}

TEST_F(WebDesktopOnly, UnattendedNoNoticeShowsAndNothingOpens) {
    apply_web_desktop_only_commands(harness_.window());
    harness_.window().set_unattended_automation(true);
    // Triggered directly, because trigger_and_answer would wait for a notice that must not come.
    action("fileOpenFolderAction").trigger();
    action("filterGmicLibraryAction").trigger();
    // Lets queued events run, so that a notice posted for later would be visible to the checks
    // below.
    QCoreApplication::processEvents();
    harness_.window().set_unattended_automation(false);
    EXPECT_EQ(test::DialogAnswerer::find_visible("desktopOnlyFeatureMessageBox"), nullptr);
    EXPECT_EQ(test::DialogAnswerer::find_visible("gmicDesktopOnlyMessageBox"), nullptr);
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace velmor::ui
