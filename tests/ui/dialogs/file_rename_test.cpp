// File names judged and split, the no-replace rename on real files
// (existing targets, dangling links, a case-only rename with the folder's
// answer injected), and the Rename File dialog typed into with QTest over
// the main window.

#include "ui/dialogs/file_rename.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "support/window_harness.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// The split is at the last dot, which goes with the extension: archive.tar.gz gives .gz. A dot at
// the very start does not count, so .profile is all base, while a dot at the end is an extension
// by itself. In these rows base plus extension gives back the name.
TEST(FileNames, SplitIntoBaseAndExtension) {
    struct Case {
        const char* name;
        const char* base;
        const char* extension;
    };
    const Case cases[] = {
        {"photo.png", "photo", ".png"}, {"archive.tar.gz", "archive.tar", ".gz"}, {"README", "README", ""},
        {".profile", ".profile", ""},   {"ends.", "ends", "."},                   {"", "", ""},
    };
    for (const Case& c : cases) {
        const auto [base, extension] = split_file_name(QString::fromUtf8(c.name));
        EXPECT_EQ(base, QString::fromUtf8(c.base)) << c.name;
        EXPECT_EQ(extension, QString::fromUtf8(c.extension)) << c.name;
    }
}

TEST(FileNames, ProblemsInOneSentence) {
    // Too long even without an extension's help: with .png it comes to 259 bytes.
    const QString long_base(255, QLatin1Char('a'));
    struct Case {
        QString base;
        QString extension;
        QString problem;
    };
    // The limit is 255 bytes of UTF-8 for base and extension together. 251 + 4 = 255 passes and
    // 252 + 4 = 256 does not; 127 letters of two bytes each make 254, and .p brings them to 256.
    // Device names are compared without regard to case and up to the first dot, so nul.backup is
    // refused while COM10 and console pass. The superscript two (0xB2) counts as a digit after
    // lpt. The message repeats the name as it was typed.
    const Case cases[] = {
        {"", ".png", "Enter a file name."},
        {"   ", ".png", "Enter a file name."},
        {QStringLiteral("a\tb"), ".png", "A file name cannot contain control characters."},
        {QString("a") + QChar(0x7F), "", "A file name cannot contain control characters."},
        {"a/b", ".png", "A file name cannot contain / or \\."},
        {"a\\b", ".png", "A file name cannot contain / or \\."},
        {"a:b", ".png", "A file name cannot contain any of these characters: :"},
        {"...", ".png", "A file name cannot be only dots and spaces."},
        {". .", "", "A file name cannot be only dots and spaces."},
        {"con", ".png", "con is a reserved device name on Windows."},
        {"Com1", ".tar.gz", "Com1 is a reserved device name on Windows."},
        {QString("lpt") + QChar(0xB2), ".txt", QString("lpt") + QChar(0xB2) + " is a reserved device name on Windows."},
        {"nul.backup", ".png", "nul is a reserved device name on Windows."},
        {"COM10", ".png", ""},
        {"console", ".png", ""},
        {long_base, ".png", "The file name is too long."},
        {QString(252, QLatin1Char('a')), ".png", "The file name is too long."},
        {QString(251, QLatin1Char('a')), ".png", ""},
        {QString(127, QChar(0xE9)), ".p", "The file name is too long."},
        {"photo 2", ".png", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_name_problem(c.base, c.extension), c.problem) << c.base.toStdString();
    }
}

// Gives each test its own temporary folder, removed with the fixture, and helpers that take bare
// names inside it. The renames therefore act on real files.
class FileRename : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    // Returns void because ASSERT_TRUE needs that. A failure leaves this helper but not the test
    // that called it.
    void write(const char* name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, the same as an empty file, so the tests give
    // their files some content.
    QByteArray read(const char* name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // System brings in links that point nowhere and Hidden brings in dot files, so a leftover
    // under either guise would show in the list.
    QStringList names() const { return QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::Hidden); }
};

// The refusals come first and a.png must survive them all, since the successful rename further
// down still reads "A" from it.
TEST_F(FileRename, NeverReplacesAnotherFile) {
    write("a.png", "A");
    write("b.png", "B");
    EXPECT_EQ(rename_file_without_replacing(path("a.png"), path("b.png")).status, FileRenameStatus::target_exists);
    EXPECT_EQ(read("b.png"), "B");
    // Renaming a file to the very same path is reported as a clash too, not as a success.
    EXPECT_EQ(rename_file_without_replacing(path("a.png"), path("a.png")).status, FileRenameStatus::target_exists);
    EXPECT_EQ(rename_file_without_replacing(path("gone.png"), path("c.png")).status,
              FileRenameStatus::source_missing);
    // A dangling link of the new name counts as a file and is not followed.
    ASSERT_TRUE(QFile::link(path("nowhere.png"), path("link.png")));
    EXPECT_EQ(rename_file_without_replacing(path("a.png"), path("link.png")).status,
              FileRenameStatus::target_exists);
    // Had the link been followed, the rename would have created its target.
    EXPECT_FALSE(QFile::exists(path("nowhere.png")));
    const FileRenameResult moved = rename_file_without_replacing(path("a.png"), path("c.png"));
    EXPECT_EQ(moved.status, FileRenameStatus::ok);
    EXPECT_EQ(read("c.png"), "A");
    EXPECT_FALSE(QFile::exists(path("a.png")));
    // The new name is free but its folder does not exist. That is neither a clash nor a missing
    // source, so it comes back as failed, with a text to show.
    const FileRenameResult refused = rename_file_without_replacing(path("c.png"), path("missing/c.png"));
    EXPECT_EQ(refused.status, FileRenameStatus::failed);
    EXPECT_FALSE(refused.error_text.isEmpty());
}

// ext4 tells the case apart, so Photo.png beside photo.png is a plain rename.
TEST_F(FileRename, CaseOnlyRenames) {
    write("photo.png", "P");
    EXPECT_EQ(rename_file_without_replacing(path("photo.png"), path("Photo.png")).status, FileRenameStatus::ok);
    EXPECT_EQ(names(), QStringList{"Photo.png"});

    // A folder that ignores case: both names find the one file.
    const auto folded = [this](const QString& p) {
        return QDir(folder.path()).entryList(QDir::Files).contains(QFileInfo(p).fileName(), Qt::CaseInsensitive);
    };
    // The first function says whether a path exists, the second whether two paths are one file.
    // PHOTO.png seems to exist already, and the second answer is what tells this apart from a
    // clash.
    FileRenameProbe probe{folded, [&](const QString& a, const QString& b) { return folded(a) && folded(b); }};
    EXPECT_EQ(rename_file_without_replacing(path("Photo.png"), path("PHOTO.png"), probe).status,
              FileRenameStatus::ok);
    EXPECT_EQ(names(), QStringList{"PHOTO.png"}) << "no temporary name is left behind";
    EXPECT_EQ(read("PHOTO.png"), "P");

    // Another file that differs only in case is not the same file.
    write("other.png", "O");
    // The same existence answer, but now the two paths are declared different files. The folder
    // holds PHOTO.png, so Photo.png counts as taken and the rename is refused.
    FileRenameProbe distinct{folded, [](const QString&, const QString&) { return false; }};
    EXPECT_EQ(rename_file_without_replacing(path("other.png"), path("Photo.png"), distinct).status,
              FileRenameStatus::target_exists);
}

// The dialog over the main window: what it says while typed into, and what it asks of the rename.
TEST_F(FileRename, TheDialogJudgesWhileTyping) {
    WindowHarness harness;
    write("photo.png", "P");
    write("taken.png", "T");
    QStringList asked;
    // The dialog's way to the disk: an empty string means done, and any other text is shown as the
    // problem. The name is noted before the attempt, so refused tries are listed in asked as well.
    const auto rename = [&](const QString& to) {
        asked.append(QFileInfo(to).fileName());
        const FileRenameResult result = rename_file_without_replacing(path("photo.png"), to);
        return result.status == FileRenameStatus::ok ? QString() : QStringLiteral("A file of that name exists.");
    };
    DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorRenameFileDialog"), [&](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("renameFileNameEdit"));
        auto* extension = dialog.findChild<QLabel*>(QStringLiteral("renameFileExtensionLabel"));
        auto* problem = dialog.findChild<QLabel*>(QStringLiteral("renameFileProblemLabel"));
        auto* ok = dialog.findChild<QPushButton*>();
        // The first button found need not be the right one, so the one labelled Rename is looked
        // up by its text.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Rename")) {
                ok = button;
            }
        }
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("photo"));
        // The base is selected on opening and the extension stands in its own label, so typing at
        // once replaces the base and keeps .png.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("photo"));
        EXPECT_EQ(extension->text(), QStringLiteral(".png"));
        EXPECT_FALSE(problem->isVisible());
        struct Typed {
            const char* text;
            const char* problem;
        };
        const Typed typed[] = {
            {"   ", "Enter a file name."},
            {"a/b", "A file name cannot contain / or \\."},
            {"..", "A file name cannot be only dots and spaces."},
            {"con", "con is a reserved device name on Windows."},
            {"COM10", ""},
        };
        // The field is cleared by key before each entry, as a person would do it, so every row
        // starts from empty and is judged by its own text.
        for (const Typed& t : typed) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::fromUtf8(t.text));
            EXPECT_EQ(problem->text(), QString::fromUtf8(t.problem)) << t.text;
            // Looks at the first character: an empty string starts with the terminating zero,
            // which here means that no problem is expected. The label is visible exactly when
            // there is one, and the button is enabled exactly when there is none.
            EXPECT_EQ(problem->isVisible(), *t.problem != 0) << t.text;
            EXPECT_EQ(ok->isEnabled(), *t.problem == 0) << t.text;
        }
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("taken"));
        // taken passes the checks on the name itself, so the click reaches the rename function,
        // which finds taken.png in the way.
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << "a refused rename keeps the dialog open";
        EXPECT_EQ(problem->text(), QStringLiteral("A file of that name exists."));
        EXPECT_TRUE(ok->isEnabled());
        // The refused name is selected again. The next keys depend on this: they replace taken
        // with Photo instead of adding to it.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("taken"));
        QTest::keyClicks(edit, QStringLiteral("Photo"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_TRUE(request_file_rename(&harness.window(), path("photo.png"), rename));
    EXPECT_TRUE(answers.all_answered());
    // Two entries: none of the names typed in the loop reached the rename function. The extension
    // was added by the dialog, as only the base was typed.
    EXPECT_EQ(asked, (QStringList{"taken.png", "Photo.png"}));
    EXPECT_EQ(read("Photo.png"), "P");
    EXPECT_EQ(read("taken.png"), "T");

    // OK without a change closes as cancelled and renames nothing.
    asked.clear();
    answers.expect(QStringLiteral("velmorRenameFileDialog"), [](QWidget& dialog) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Rename")) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    // False although the button was Rename and not Cancel, because the name is still Photo.
    EXPECT_FALSE(request_file_rename(&harness.window(), path("Photo.png"), rename));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(answers.all_answered());

    // A name without an extension shows no extension label.
    write("README", "R");
    answers.expect(QStringLiteral("velmorRenameFileDialog"), [](QWidget& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("renameFileNameEdit"))->text(), "README");
        // The label exists in the dialog but is hidden, so it can be looked up without a null
        // check.
        EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("renameFileExtensionLabel"))->isVisible());
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_FALSE(request_file_rename(&harness.window(), path("README"), rename));
    EXPECT_TRUE(answers.all_answered());
}

}  // namespace
}  // namespace velmor::ui
