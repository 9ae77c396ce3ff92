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

void close_dialog(QWidget& dialog) {
    test::dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Close)->click();
}

TEST(WhatsNewWindow, HelpWhatsNewShowsTheBuiltInNotesOfThisRelease) {
    test::WindowHarness harness;
    const QString version = QCoreApplication::applicationVersion().isEmpty()
                                ? QStringLiteral("1.55")
                                : QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(version);
    test::DialogAnswerer answers;
    QString shown;
    bool has_once_label = true;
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
    show_upgrade_notes_if_due(harness.window(), settings, "1.55", true);
    EXPECT_EQ(settings.value("updates/lastRunVersion").toString(), "1.56");
    settings.remove("updates/lastRunVersion");
    show_upgrade_notes_if_due(harness.window(), settings, "1.55", false);
    EXPECT_EQ(settings.value("updates/lastRunVersion").toString(), "1.55");

    settings.setValue("updates/lastRunVersion", "1.54");
    test::DialogAnswerer answers;
    QString shown;
    answers.expect(QStringLiteral("postUpgradeNotesDialog"), [&](QWidget& dialog) {
        shown = test::dialog_child<ReleaseNotesBrowser>(dialog, "updateReleaseNotesBrowser").toPlainText();
        auto& never = test::dialog_child<QCheckBox>(dialog, "postUpgradeNotesNeverCheck");
        EXPECT_FALSE(never.isChecked());
        never.click();
        close_dialog(dialog);
    });
    show_upgrade_notes_if_due(harness.window(), settings, "1.55", false);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(shown.startsWith("Version 1.55")) << shown.toStdString();
    EXPECT_EQ(settings.value("updates/lastRunVersion").toString(), "1.55");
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
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    test::WindowHarness harness;
    auto* action = harness.window().findChild<QAction*>(QStringLiteral("helpAppImageMenuEntryAction"));
    ASSERT_NE(action, nullptr);
    refresh_appimage_menu_entry_action(harness.window());
    EXPECT_FALSE(action->isVisible());

    const test::ScopedEnv appimage("APPIMAGE", image.toUtf8().constData());
    const test::ScopedEnv mounted("APPDIR", appdir.toUtf8().constData());
    const test::ScopedEnv data("XDG_DATA_HOME", root.filePath("data").toUtf8().constData());
    const test::ScopedEnv system("XDG_DATA_DIRS", root.filePath("system").toUtf8().constData());
    refresh_appimage_menu_entry_action(harness.window());
    EXPECT_TRUE(action->isVisible());
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    const QString entry = root.filePath("data/applications/org.velmor.Velmor.desktop");
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Velmor was added to the applications menu");
    EXPECT_EQ(action->text(), "Remove Velmor from Applications Menu");
    action->trigger();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(stored_appimage_menu_entry_prompt_declined());
}

}  // namespace
}  // namespace velmor::ui
