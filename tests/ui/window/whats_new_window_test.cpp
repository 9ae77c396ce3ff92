/*
 * Exercises the release notes, shown on request or once after an update, and the applications menu
 * entry of an AppImage, all through a real window. The notes tests register an answer before the
 * dialog opens, then compare the stored last run version. The AppImage tests build a fake image in
 * a temporary folder and point environment variables at it, which must stay set for as long as the
 * window's commands run. Their results are read from the entry file on disk, the action's text and
 * the stored refusal.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include "support/dialog_child.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/menus/appimage_menu_entry_command.h"
#include "ui/dialogs/release_notes_dialog.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Ends the dialog through its own Close button, as a user would. The button box returns null for a
// standard button it lacks, so this suits only dialogs that have Close.
void close_dialog(QWidget& dialog) {
    test::dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Close)->click();
}

TEST(WhatsNewWindow, HelpWhatsNewShowsTheBuiltInNotesOfThisRelease) {
    test::WindowHarness harness;
    // A test program may have no application version set, in which case 1.55 is used. The version
    // is global to the process and stays set after this test.
    const QString version = QCoreApplication::applicationVersion().isEmpty()
                                ? QStringLiteral("1.55")
                                : QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(version);
    test::DialogAnswerer answers;
    QString shown;
    // Starts as true so that the last check can pass only if the handler ran and found no such
    // label.
    bool has_once_label = true;
    // The handler copies out what it needs while the dialog exists; the checks after the trigger
    // work on these copies.
    answers.expect(QStringLiteral("postUpgradeNotesDialog"), [&](QWidget& dialog) {
        shown = test::dialog_child<ReleaseNotesBrowser>(dialog, "updateReleaseNotesBrowser").toPlainText();
        EXPECT_TRUE(test::dialog_child<QLabel>(dialog, "updateAllReleaseNotesLink").text().contains("href=\"https://"));
        has_once_label = dialog.findChild<QLabel*>(QStringLiteral("postUpgradeNotesOnceLabel")) != nullptr;
        close_dialog(dialog);
    });
    harness.window().findChild<QAction*>(QStringLiteral("helpWhatsNewAction"))->trigger();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(shown.startsWith("Version 1.55")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("could not be loaded"));
    EXPECT_FALSE(has_once_label);
}

TEST(WhatsNewWindow, NotesShowOnceAfterAnUpdateAndCanBeTurnedOff) {
    test::WindowHarness harness;
    QSettings settings = app_settings();
    // A downgrade keeps the stored version and shows nothing; so does a first run not asked to.
    settings.setValue("updates/lastRunVersion", "1.56");
    // The stored 1.56 is newer than the running 1.55, so nothing is shown even though the last
    // argument is true.
    show_upgrade_notes_if_due(harness.window(), settings, "1.55", true);
    EXPECT_EQ(settings.value("updates/lastRunVersion").toString(), "1.56");
    settings.remove("updates/lastRunVersion");
    // With the key removed this counts as a first run. The false keeps the notes away, yet 1.55 is
    // stored so that the next update has something to compare with.
    show_upgrade_notes_if_due(harness.window(), settings, "1.55", false);
    EXPECT_EQ(settings.value("updates/lastRunVersion").toString(), "1.55");

    // An older stored version, 1.54 against 1.55, is what makes the notes due.
    settings.setValue("updates/lastRunVersion", "1.54");
    test::DialogAnswerer answers;
    QString shown;
    answers.expect(QStringLiteral("postUpgradeNotesDialog"), [&](QWidget& dialog) {
        shown = test::dialog_child<ReleaseNotesBrowser>(dialog, "updateReleaseNotesBrowser").toPlainText();
        auto& never = test::dialog_child<QCheckBox>(dialog, "postUpgradeNotesNeverCheck");
        EXPECT_FALSE(never.isChecked());
        // The box starts unchecked, so one click turns the notes off for later updates.
        never.click();
        close_dialog(dialog);
    });
    // The last argument is false here as well, yet the dialog appears: once an older version is
    // stored, the false does not hold the notes back.
    show_upgrade_notes_if_due(harness.window(), settings, "1.55", false);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(shown.startsWith("Version 1.55")) << shown.toStdString();
    EXPECT_EQ(settings.value("updates/lastRunVersion").toString(), "1.55");
    // Read through a fresh settings object, which shows that the choice was stored and not merely
    // kept by the dialog.
    EXPECT_FALSE(release_notes_after_update_enabled(app_settings()));
    // Turned off: the next update shows nothing, and the version still moves on.
    show_upgrade_notes_if_due(harness.window(), settings, "1.56", false);
    EXPECT_EQ(settings.value("updates/lastRunVersion").toString(), "1.56");
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

TEST(AppImageMenuEntryWindow, TheHelpCommandShowsForAnAppImageAndAddsTheEntry) {
    QTemporaryDir root;
    const QString image = root.filePath("Velmor.AppImage");
    const QString appdir = root.filePath("mount");
    QDir().mkpath(appdir + "/usr/share/applications");
    QDir().mkpath(appdir + "/usr/share/icons/hicolor/scalable/apps");
    for (const auto& [path, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {image, "ELF"},
             {appdir + "/usr/share/applications/org.velmor.Velmor.desktop",
              "[Desktop Entry]\nType=Application\nName=Velmor\nExec=velmor %F\nIcon=org.velmor.Velmor\n"},
             {appdir + "/usr/share/icons/hicolor/scalable/apps/org.velmor.Velmor.svg", "<svg/>"}}) {
        // The file object ends with each pass of the loop, which flushes and closes the file
        // before the window's code reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    test::WindowHarness harness;
    auto* action = harness.window().findChild<QAction*>(QStringLiteral("helpAppImageMenuEntryAction"));
    ASSERT_NE(action, nullptr);
    // Without the AppImage variables the action is hidden. Setting them does not change it by
    // itself, so the refresh is called again further down.
    refresh_appimage_menu_entry_action(harness.window());
    EXPECT_FALSE(action->isVisible());

    const test::ScopedEnv appimage("APPIMAGE", image.toUtf8().constData());
    const test::ScopedEnv mounted("APPDIR", appdir.toUtf8().constData());
    // The entry is written below XDG_DATA_HOME, so this keeps it in the temporary folder and out
    // of the user's own menu. XDG_DATA_DIRS is redirected too, so that entries installed on the
    // machine play no part.
    const test::ScopedEnv data("XDG_DATA_HOME", root.filePath("data").toUtf8().constData());
    const test::ScopedEnv system("XDG_DATA_DIRS", root.filePath("system").toUtf8().constData());
    refresh_appimage_menu_entry_action(harness.window());
    EXPECT_TRUE(action->isVisible());
    EXPECT_TRUE(action->isEnabled());
    // The one action works both ways: this trigger adds the entry and changes the text to
    // "Remove", and the second deletes the file again.
    action->trigger();
    const QString entry = root.filePath("data/applications/org.velmor.Velmor.desktop");
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Velmor was added to the applications menu");
    EXPECT_EQ(action->text(), "Remove Velmor from Applications Menu");
    action->trigger();
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Removing the entry by hand is stored as a refusal, so the offer does not come back.
    EXPECT_TRUE(stored_appimage_menu_entry_prompt_declined());
}

// A fake AppImage: its file, its mounted folder with a desktop file and an icon.
class FakeAppImage {
public:
    FakeAppImage() {
        QDir().mkpath(appdir() + "/usr/share/applications");
        QDir().mkpath(appdir() + "/usr/share/icons/hicolor/scalable/apps");
        for (const auto& [path, bytes] : std::vector<std::pair<QString, QByteArray>>{
                 {image(), "ELF"},
                 {appdir() + "/usr/share/applications/org.velmor.Velmor.desktop",
                  "[Desktop Entry]\nType=Application\nName=Velmor\nExec=velmor %F\nIcon=org.velmor.Velmor\n"},
                 {appdir() + "/usr/share/icons/hicolor/scalable/apps/org.velmor.Velmor.svg", "<svg/>"}}) {
            QFile file(path);
            // An ASSERT returns from its function and cannot be used in a constructor, hence
            // EXPECT.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }
    [[nodiscard]] QString image() const { return root_.filePath("Velmor.AppImage"); }
    [[nodiscard]] QString appdir() const { return root_.filePath("mount"); }
    [[nodiscard]] QString entry() const { return root_.filePath("data/applications/org.velmor.Velmor.desktop"); }
    [[nodiscard]] QString path(const char* name) const { return root_.filePath(name); }

private:
    // Members are initialised in the order they are declared, so the folder must stay first: the
    // variables below take their paths from it. They are all set before the constructor's body
    // writes the files.
    QTemporaryDir root_;
    test::ScopedEnv appimage_{"APPIMAGE", root_.filePath("Velmor.AppImage").toUtf8().constData()};
    test::ScopedEnv mounted_{"APPDIR", root_.filePath("mount").toUtf8().constData()};
    test::ScopedEnv data_{"XDG_DATA_HOME", root_.filePath("data").toUtf8().constData()};
    test::ScopedEnv system_{"XDG_DATA_DIRS", root_.filePath("system").toUtf8().constData()};
};

// Showing the offer puts a holder in the splitter's place as central widget, and answering it puts
// the same splitter back.
TEST(AppImageMenuEntryWindow, TheOfferBarSitsAboveTheWorkspaceUntilAnswered) {
    const FakeAppImage appimage;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QWidget* splitter = window.findChild<QWidget*>(QStringLiteral("workspaceSplitter"));
    ASSERT_EQ(window.centralWidget(), splitter);
    struct Case {
        const char* button;
        bool added;
        bool declined;
    };
    // The order matters. "Not now" neither adds the entry nor stores a refusal, so the bar can be
    // offered again for the second case; once the entry is added, no further offer is made.
    const Case cases[] = {
        {"appImageMenuEntryNotNowButton", false, false},
        {"appImageMenuEntryAddButton", true, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(offer_appimage_menu_entry(window)) << c.button;
        // While a bar is up, another offer is turned down.
        EXPECT_FALSE(offer_appimage_menu_entry(window)) << "a second bar";
        EXPECT_EQ(window.centralWidget()->objectName(), "appImageMenuEntryOfferHolder");
        auto* text = window.findChild<QLabel*>(QStringLiteral("appImageMenuEntryOfferText"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().startsWith("Add Velmor to your applications menu?"));
        // Lets pending show and layout events run before visibility is asked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(splitter->isVisible());
        EXPECT_TRUE(text->isVisible());
        window.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        // QMainWindow disposes of a central widget that is replaced, so the splitter has to be
        // taken out of the holder alive. The same pointer, still visible after the events, shows
        // that it was.
        EXPECT_EQ(window.centralWidget(), splitter) << c.button;
        QCoreApplication::processEvents();
        EXPECT_TRUE(splitter->isVisible());
        EXPECT_EQ(QFileInfo::exists(appimage.entry()), c.added) << c.button;
        EXPECT_EQ(stored_appimage_menu_entry_prompt_declined(), c.declined) << c.button;
    }
    // Installed: nothing is offered; removed: declined, so nothing is offered again.
    EXPECT_FALSE(offer_appimage_menu_entry(window));
    set_appimage_menu_entry(window, false);
    EXPECT_TRUE(stored_appimage_menu_entry_prompt_declined());
    EXPECT_FALSE(offer_appimage_menu_entry(window));
}

TEST(AppImageMenuEntryWindow, DontAskAgainIsKeptAndAnUnattendedWindowIsNotAsked) {
    const FakeAppImage appimage;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The unattended window is refused without storing an answer, which is why the offer succeeds
    // as soon as the flag is cleared.
    window.set_unattended_automation(true);
    EXPECT_FALSE(offer_appimage_menu_entry(window));
    window.set_unattended_automation(false);
    ASSERT_TRUE(offer_appimage_menu_entry(window));
    window.findChild<QPushButton*>(QStringLiteral("appImageMenuEntryDontAskButton"))->click();
    EXPECT_TRUE(stored_appimage_menu_entry_prompt_declined());
    EXPECT_FALSE(QFileInfo::exists(appimage.entry()));
    EXPECT_FALSE(offer_appimage_menu_entry(window));
}

TEST(AppImageMenuEntryWindow, StartUpRefreshesAnEntryAfterTheAppImageMoved) {
    const FakeAppImage appimage;
    test::WindowHarness harness;
    // Writes the entry while APPIMAGE still names the first path, so the file on disk is out of
    // date after the rename.
    set_appimage_menu_entry(harness.window(), true);
    ASSERT_TRUE(QFileInfo::exists(appimage.entry()));
    const QString moved = appimage.path("Moved.AppImage");
    ASSERT_TRUE(QFile::rename(appimage.image(), moved));
    // Overrides the value set by the fake image, as if the moved file had been started. It must be
    // in place before the start-up call, which rewrites the entry from it.
    const test::ScopedEnv now("APPIMAGE", moved.toUtf8().constData());
    begin_appimage_menu_entry_startup(harness.window());
    QFile entry(appimage.entry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray bytes = entry.readAll();
    EXPECT_TRUE(bytes.contains("Moved.AppImage")) << bytes.toStdString();
    // The new path must replace the old one, not join it. The leading slash ties the search to the
    // image's file name within a path.
    EXPECT_FALSE(bytes.contains("/Velmor.AppImage")) << bytes.toStdString();
    auto* action = harness.window().findChild<QAction*>(QStringLiteral("helpAppImageMenuEntryAction"));
    EXPECT_EQ(action->text(), "Remove Velmor from Applications Menu");
}

}  // namespace
}  // namespace velmor::ui
