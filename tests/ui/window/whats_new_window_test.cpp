#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include "support/dialog_child.h"
#include "support/window_harness.h"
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
