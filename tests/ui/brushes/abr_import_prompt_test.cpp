// The Photoshop brush import prompt in the window: it starts in the
// remembered folder and remembers where the person was, chosen or not.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "support/window_harness.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Runs the import prompt twice against one settings key, first cancelled and then accepted, and
// reads the key back after each run. The answerers are set up before prompt() is called, because
// the call returns only once the dialog has closed. The three temporary folders differ, so the
// folder found under the key tells which step wrote it.
QString remembered() { return app_settings().value("brushes/lastImportDirectory").toString(); }

TEST(AbrImportPrompt, RemembersTheChosenFilesFolderAndTheBrowsedOneOnCancel) {
    WindowHarness harness;
    QTemporaryDir start;
    QTemporaryDir browsed;
    QTemporaryDir chosen;
    {
        // The inner scope ends the QSettings object before the prompt runs, so the start folder
        // has been handed over when the prompt reads the key.
        QSettings settings = app_settings();
        settings.setValue("brushes/lastImportDirectory", start.path());
    }
    const auto prompt = [&] {
        return get_abr_import_file_name(&harness.window(), "Import Photoshop Brushes", "Photoshop Brushes (*.abr)",
                                        "brushImportDialog");
    };

    DialogAnswerer cancel;
    cancel.expect("brushImportDialog", [&](QWidget& widget) {
        auto& dialog = static_cast<QFileDialog&>(widget);
        EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir(start.path()).absolutePath());
        // The dialog moves away from the start folder before it is rejected. Otherwise the
        // remembered folder would be the same whether or not cancelling stored anything.
        dialog.setDirectory(browsed.path());
        dialog.reject();
    });
    EXPECT_TRUE(prompt().isEmpty());
    EXPECT_TRUE(cancel.all_answered());
    EXPECT_EQ(QDir(remembered()).absolutePath(), QDir(browsed.path()).absolutePath());

    const QString file = chosen.filePath("set.abr");
    {
        QFile abr(file);
        ASSERT_TRUE(abr.open(QIODevice::WriteOnly));
        abr.write("8BIM");
    }
    DialogAnswerer pick;
    pick.expect("brushImportDialog", [&](QWidget& widget) {
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The full path is typed because the dialog does not stand in the chosen folder. Return
        // then accepts it as a person would.
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(prompt(), file);
    EXPECT_TRUE(pick.all_answered());
    EXPECT_EQ(QDir(remembered()).absolutePath(), QDir(chosen.path()).absolutePath());
    EXPECT_EQ(QDir(brush_tip_import_directory()).absolutePath(), QDir(chosen.path()).absolutePath());
}

}  // namespace
}  // namespace velmor::ui
