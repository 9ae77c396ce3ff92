// File > Import > Scan a Book to PDF... on the real main window with the test
// scanner: the wizard's setup step, its folder proposal and folder states,
// Continue This Book and Start Over on folders the tests prepare (scans made
// by ImageMagick), the device list and a lost device, the remembered choices,
// one wizard at a time, and nothing at all for an unattended run.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "book_wizard_harness.h"
#include "ui/book/book_project_file.h"
#include "ui/book/book_scan_step_bar.h"
#include "ui/book/scanner_session.h"
#include "ui/book_scan/book_scan_dialog.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;
using test::ScopedEnv;
using test::ScratchFolder;
using test::WindowHarness;

[[nodiscard]] QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A home of its own, so the proposed folder lies in a scratch Documents folder.
struct ScratchHome {
    // The folder has to stay the first member: the lines below read its path in their
    // initialisers, and members are built in declaration order. Being destroyed last, it also
    // outlives the variables that point into it.
    ScratchFolder home{"velmor-book-home"};
    ScopedEnv home_env{"HOME", home.path().c_str()};
    ScopedEnv config_env{"XDG_CONFIG_HOME", (home.path() / ".config").c_str()};
    ScopedEnv documents_env{"XDG_DOCUMENTS_DIR", (home.path() / "Documents").c_str()};
    ScopedEnv scanner{"VELMOR_FAKE_BOOK_SCANNER", ""};
    // Entries are id=name pairs split by semicolons. The combo shows the name and keeps the id as
    // item data, so entry 1 reads "Scanner B" and carries "b". Tests that need another list put a
    // ScopedEnv of their own on top of this one.
    ScopedEnv devices{"VELMOR_FAKE_BOOK_SCANNER_DEVICES", "a=Scanner A;b=Scanner B"};
};

// Runs the body on an open wizard and then checks that none is left running, so every test that
// goes through here also proves that its wizard closed. A dialog left over would be raised by the
// next trigger instead of a new one opening.
void with_wizard(WindowHarness& harness, const std::function<void(BookScanDialog&)>& body) {
    test::with_book_wizard(harness, body);
    EXPECT_EQ(running_book_scan_dialog(), nullptr);
}

void make_scan(const std::filesystem::path& path, const char* colour) {
    // ImageMagick does not create missing folders, so the parent is made before it writes a plain
    // 300x200 picture.
    std::filesystem::create_directories(path.parent_path());
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                            {QStringLiteral("-size"), QStringLiteral("300x200"),
                             QStringLiteral("xc:") + QLatin1String(colour), qpath(path)});
}

// A book of both covers and ten scans, the scans under `scans_at`.
BookProject prepare_book(const std::filesystem::path& folder, const std::filesystem::path& scans_at, bool finished) {
    // Writes a complete book to disk and returns the same data. The tests ignore the return value
    // on purpose: the wizard has to find everything through book.json. The wizard counts covers as
    // scans too, so this book shows up as 2 + 10 = 12 scans in its messages.
    BookProject book;
    book.folder = folder.string();
    // The spaces around the title matter: the wizard's messages show it trimmed, the title box
    // shows it exactly as stored, and continuing the book saves it trimmed.
    book.title = "  Moby Dick ";
    book.author = "Melville";
    // This is the second scanner of ScratchHome's list, so a test that finds "b" selected knows it
    // came from the book and not from the first entry being picked by default.
    book.device = "b";
    book.finished = finished;
    book.cover_style = BookCoverStyle::separate;  // a back cover of its own
    make_scan(folder / "covers" / "front.png", "navy");
    make_scan(folder / "covers" / "back.png", "maroon");
    book.cover = BookCover{"covers/front.png", 300.0, {}, false};
    book.back_cover = BookCover{"covers/back.png", 300.0, {}, false};
    for (int i = 1; i <= 10; ++i) {
        // Adding 1000 and dropping the first digit pads the number to three places: 1 becomes
        // "1001" and then "001", 10 becomes "1010" and then "010". The files run from
        // spread-001.png to spread-010.png.
        const std::string name = "spread-" + std::to_string(1000 + i).substr(1) + ".png";
        make_scan(scans_at / name, "white");
        BookScanEntry scan;
        // The entry stays relative to the book's folder wherever the picture was really written.
        // When `scans_at` is the target of a link named "scans", both paths still reach the same
        // file.
        scan.file = "scans/" + name;
        book.scans.push_back(scan);
    }
    save_book_project(book);
    return book;
}

// Reads the saved book back from disk without going through the project code. If the file cannot
// be opened, the expectation fails and an empty object comes back, so the caller's own checks go
// on without crashing.
[[nodiscard]] QJsonObject manifest(const std::filesystem::path& folder) {
    QFile file(qpath(folder / "book.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(BookScanWizardWindow, OpensOnTheSetupStepWithTheProposedFolderAndTheDevices) {
    const ScratchHome home;
    WindowHarness harness;
    // The expected proposal lies under ScratchHome's Documents folder, which nothing has created
    // yet. That is what gives the later checks that it does not exist their meaning.
    const QString proposed = qpath(home.home.path() / "Documents" / "Velmor Book Scans");
    with_wizard(harness, [&](BookScanDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Scan a Book to PDF"));
        // The wizard must leave the main window usable; the end of this test relies on it by
        // triggering the menu action again while the wizard is open.
        EXPECT_FALSE(dialog.isModal());
        auto& bar = dialog_child<BookScanStepBar>(dialog, "bookScanStepBar");
        EXPECT_EQ(bar.steps, (QStringList{"Set up", "Check the book", "Scan the pages", "Review and export"}));
        EXPECT_EQ(bar.current, 0);
        // The spoken name counts steps from 1 while `current` counts from 0, and it carries a
        // longer text than the label "Set up" in the bar.
        EXPECT_EQ(bar.accessibleName(), QStringLiteral("1. Set up and scan the cover"));
        EXPECT_EQ(dialog.stack->currentIndex(), 0);

        auto& folder = dialog_child<QLineEdit>(dialog, "bookScanFolderEdit");
        EXPECT_EQ(folder.text(), QDir::toNativeSeparators(proposed));
        EXPECT_FALSE(QFileInfo::exists(proposed)) << "proposing a folder creates nothing";
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanFolderStatus").text(),
                  QStringLiteral("A new book is saved in this folder."));
        EXPECT_TRUE(dialog_child<QFrame>(dialog, "bookScanSetupGuide").isVisible());
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "bookScanCoverButton").isVisible());
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "bookScanCoverButton").isDefault());
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "bookScanCoverButton").isEnabled());
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "bookScanSkipCoverButton").isEnabled());
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "bookScanContinueButton").isVisible());
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "bookScanStartOverButton").isVisible());

        auto& devices = dialog_child<QComboBox>(dialog, "bookScanDeviceCombo");
        // A failed ASSERT leaves only this lambda, not the whole test. It is still needed here,
        // because the next lines read entry 1.
        ASSERT_EQ(devices.count(), 2);
        EXPECT_EQ(devices.itemText(1), QStringLiteral("Scanner B"));
        EXPECT_EQ(devices.itemData(1).toString(), QStringLiteral("b"));

        // Switching the covers changes the guide at once.
        auto& heading = dialog_child<QLabel>(dialog, "bookScanGuideHeading");
        auto& picture = dialog_child<BookPlacementPicture>(dialog, "bookScanPlacementPicture");
        EXPECT_EQ(heading.text(), QStringLiteral("Scan the cover first"));
        EXPECT_EQ(picture.size(), QSize(280, 196));
        auto& covers = dialog_child<QComboBox>(dialog, "bookScanCoverStyleCombo");
        covers.setFocus();
        // A real key press moves the combo from the first entry to the second, as a user would do
        // it. The heading, the picture, the third guide line and the stored setting are then read
        // at once, so all of them have to follow without a further step.
        QTest::keyClick(&covers, Qt::Key_Down);
        EXPECT_EQ(covers.currentData().toString(), QStringLiteral("separate"));
        EXPECT_EQ(heading.text(), QStringLiteral("Scan the covers first"));
        EXPECT_EQ(picture.cover_style, BookCoverStyle::separate);
        EXPECT_EQ(dialog.guide_step_labels.at(2)->text(),
                  QStringLiteral("In the next step, turn the book over and scan the back cover."));
        // The choice is stored as soon as it is made, not when the book is started or the wizard
        // closes.
        EXPECT_EQ(harness.setting(QStringLiteral("bookScan/coverStyle")).toString(), QStringLiteral("separate"));

        // A typed folder with spaces around it is read trimmed.
        const ScratchFolder elsewhere("velmor-book-new");
        // Only the parent exists; "book" itself does not. The free space has to be shown for such
        // a folder too. The pattern takes either wording and either decimal sign, since the amount
        // and the number format depend on the machine.
        folder.setText(qpath(elsewhere.path() / "book"));
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "bookScanDiskLabel")
                        .text()
                        .contains(QRegularExpression(QStringLiteral("^(Free space: |Low disk space: )[0-9.,]+ GB"))));
        // The keys turn the path into two spaces, the path and one more space. The status is
        // recomputed while typing, and it must still describe a new book at the end.
        QTest::keyClick(&folder, Qt::Key_Home);
        QTest::keyClicks(&folder, QStringLiteral("  "));
        QTest::keyClick(&folder, Qt::Key_End);
        QTest::keyClicks(&folder, QStringLiteral(" "));
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanFolderStatus").text(),
                  QStringLiteral("A new book is saved in this folder."));

        // A second Scan a Book to PDF raises this one and opens no other.
        harness.trigger(QStringLiteral("file.import_scan_book_pdf"));
        int wizards = 0;
        // Qt's list of top-level widgets includes hidden ones, so visibility is checked as well;
        // only a second wizard on screen would raise the count above 1.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            wizards += widget->objectName() == QLatin1String("bookScanDialog") && widget->isVisible() ? 1 : 0;
        }
        EXPECT_EQ(wizards, 1);
        EXPECT_EQ(running_book_scan_dialog(), &dialog);
    });
    EXPECT_FALSE(QFileInfo::exists(proposed)) << "closing on the setup step writes nothing";
}

TEST(BookScanWizardWindow, RemembersChoicesWithinTheirRanges) {
    struct Case {
        QVariant margin, turns, color, style, dpi;
        double want_margin;
        int want_turns;
        BookCoverStyle want_style;
        int want_dpi;
    };
    // The first row shows the upper limits and exact matching: margin 5 becomes 2.0, 6 turns
    // become 6 mod 4 = 2, 5000 dpi becomes 2400, and the capitalised "Gray" and "Separate" fall
    // back to colour and spread. The second shows the lower limits: margin -1 becomes 0.0, -1
    // turns wrap to 3 and not to -1, 10 dpi becomes 50. In the third, a margin that is no number
    // becomes 0.0 and values within range stay as they are.
    const Case cases[] = {
        {5, 6, "Gray", "Separate", 5000, 2.0, 2, BookCoverStyle::spread, 2400},
        {-1, -1, "gray", "separate", 10, 0.0, 3, BookCoverStyle::separate, 50},
        {"wide", 1, "color", "spread", 600, 0.0, 1, BookCoverStyle::spread, 600},
    };
    const ScratchHome home;
    for (const Case& c : cases) {
        // Each row gets a window of its own with the settings already filled in, so no row sees
        // what the wizard of an earlier one stored.
        WindowHarness harness([&](QSettings& settings) {
            settings.setValue("bookScan/bindingMargin", c.margin);
            settings.setValue("bookScan/upTurns", c.turns);
            settings.setValue("bookScan/colorMode", c.color);
            settings.setValue("bookScan/coverStyle", c.style);
            settings.setValue("bookScan/dpi", c.dpi);
        });
        with_wizard(harness, [&](BookScanDialog& dialog) {
            EXPECT_DOUBLE_EQ(dialog.project.binding_margin, c.want_margin);
            EXPECT_EQ(dialog.project.up_turns, c.want_turns);
            EXPECT_EQ(dialog.project.capture_color,
                      c.color.toString() == "gray" ? ScanColorMode::gray : ScanColorMode::color);
            EXPECT_EQ(dialog.project.cover_style, c.want_style);
            EXPECT_EQ(dialog.project.capture_dpi, c.want_dpi);
            EXPECT_TRUE(dialog.project.book_area) << "no stored scan area means the book area";
            // The remembered style has to reach the widget as well as the project; entry 0 is the
            // spread and entry 1 the separate covers.
            EXPECT_EQ(dialog_child<QComboBox>(dialog, "bookScanCoverStyleCombo").currentIndex(),
                      c.want_style == BookCoverStyle::separate ? 1 : 0);
        });
    }
}

TEST(BookScanWizardWindow, ContinuesTheBookFoundInTheFolder) {
    const ScratchHome home;
    const ScratchFolder folder("velmor-book-continue");
    (void)prepare_book(folder.path(), folder.path() / "scans", false);
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        auto& edit = dialog_child<QLineEdit>(dialog, "bookScanFolderEdit");
        // The status is read straight after setText, with no key press and no wait between, so the
        // folder lookup has to run at once on a change made by code as well as on typing.
        edit.setText(qpath(folder.path()));
        // The 12 are the ten scans and the two covers, and the title appears here without its
        // surrounding spaces.
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanFolderStatus").text(),
                  QStringLiteral("This folder holds \"Moby Dick\" (12 scan(s) so far). Continue This Book picks up "
                                 "where you stopped; Start Over deletes its scans so a new book can be scanned "
                                 "here."));
        // Finding a book fills in the boxes and the scanner from the manifest. The title keeps its
        // spaces at this point; trimming waits until the book is saved.
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "bookScanTitleEdit").text(), QStringLiteral("  Moby Dick "));
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "bookScanDeviceCombo").currentData().toString(), QStringLiteral("b"));
        auto& continue_button = dialog_child<QPushButton>(dialog, "bookScanContinueButton");
        EXPECT_TRUE(continue_button.isVisible());
        EXPECT_TRUE(continue_button.isDefault());
        EXPECT_FALSE(dialog_child<QFrame>(dialog, "bookScanSetupGuide").isVisible());

        // An empty author box clears the stored author; the title stays as typed.
        auto& author = dialog_child<QLineEdit>(dialog, "bookScanAuthorEdit");
        author.selectAll();
        QTest::keyClick(&author, Qt::Key_Delete);
        QTest::mouseClick(&continue_button, Qt::LeftButton);
        // The stack pages follow the step bar: 0 is the setup, 1 the check, 2 the scanning and 3
        // the review. Having scans already lets the book pass over the check.
        EXPECT_EQ(dialog.stack->currentIndex(), 2) << "a book with scans continues on the scanning step";
        EXPECT_EQ(dialog_child<BookScanStepBar>(dialog, "bookScanStepBar").current, 2);
        EXPECT_FALSE(dialog.session_open) << "the scanner is not opened for a book with scans";
    });
    // Read after the wizard has closed, so this is what stays on disk. The author check accepts
    // both an empty entry and a missing one, because a missing JSON value also reads as an empty
    // string.
    const QJsonObject saved = manifest(folder.path());
    EXPECT_EQ(saved.value("title").toString(), QStringLiteral("Moby Dick"));
    EXPECT_EQ(saved.value("author").toString(), QString());
    // The folder is remembered as an absolute path with the platform's separators, so the expected
    // value is built the same way.
    EXPECT_EQ(harness.setting(QStringLiteral("bookScan/lastFolder")).toString(),
              QDir::toNativeSeparators(QDir(qpath(folder.path())).absolutePath()));
}

TEST(BookScanWizardWindow, ContinuesAFinishedBookOnTheReviewStep) {
    const ScratchHome home;
    const ScratchFolder folder("velmor-book-finished");
    (void)prepare_book(folder.path(), folder.path() / "scans", true);
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        // The only difference from the unfinished book is the `finished` flag. It changes the
        // status from "so far" to "ready to export" and makes Continue open page 3 instead of page
        // 2.
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder.path()));
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "bookScanFolderStatus")
                        .text()
                        .startsWith(QStringLiteral("This folder holds \"Moby Dick\" (12 scan(s)), ready to export.")));
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "bookScanContinueButton"), Qt::LeftButton);
        EXPECT_EQ(dialog.stack->currentIndex(), 3);
    });
}

TEST(BookScanWizardWindow, AnUnreadableManifestKeepsTheNewBookButtons) {
    const ScratchHome home;
    const ScratchFolder folder("velmor-book-unreadable");
    QFile file(qpath(folder.path() / "book.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": "velmor-book-scan", "version": 99})");
    // Closing writes out the buffered text; otherwise the wizard could find an empty file instead
    // of one with a version it does not accept.
    file.close();
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder.path()));
        // Only the start of the message is fixed, because the reason after the colon comes from
        // the reader of the manifest. Such a folder offers no Continue, and the button for
        // scanning a cover stays.
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "bookScanFolderStatus")
                        .text()
                        .startsWith(QStringLiteral("This folder holds a book scan Velmor cannot read: ")));
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "bookScanCoverButton").isVisible());
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "bookScanContinueButton").isVisible());
    });
}

TEST(BookScanWizardWindow, StartOverDeletesOnlyTheBooksFilesInsideItsFolder) {
    const ScratchHome home;
    const ScratchFolder folder("velmor-book-over");
    const ScratchFolder outside("velmor-book-outside");
    // The scans entry is a link to a folder elsewhere: what lies there stays.
    std::filesystem::create_directory_symlink(outside.path(), folder.path() / "scans");
    (void)prepare_book(folder.path(), outside.path(), false);
    // A reduced copy of a cover. It is not listed in the manifest, yet Start Over has to remove
    // it, and the folder along with it once it is empty.
    make_scan(folder.path() / "thumbs" / "front.png", "navy");
    // An exported PDF lies beside the book's files but belongs to the user, so Start Over has to
    // leave it alone.
    QFile pdf(qpath(folder.path() / "Moby Dick.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();

    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder.path()));
        DialogAnswerer answers;
        QString question;
        // Both answers are registered before the click, since it is the click that brings up the
        // boxes: first the question, then the report on files that stayed. Each handler copies the
        // text before pressing a key, because the key closes the box.
        answers.expect(QStringLiteral("bookScanStartOverMessageBox"), [&](QWidget& box) {
            question = qobject_cast<QMessageBox*>(&box)->text();
            QTest::keyClick(&box, Qt::Key_Y);
        });
        QString error;
        answers.expect(QStringLiteral("bookScanErrorMessageBox"), [&](QWidget& box) {
            error = qobject_cast<QMessageBox*>(&box)->text();
            QTest::keyClick(&box, Qt::Key_Return);
        });
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "bookScanStartOverButton"), Qt::LeftButton);
        // The strings compared below are filled in by the handlers, so the test waits until both
        // boxes have been answered.
        EXPECT_TRUE(test::wait_until([&] { return answers.all_answered(); }));
        EXPECT_TRUE(question.startsWith(QStringLiteral("Delete the 12 scan(s) of \"Moby Dick\" in ")));
        // Of the 12 files the two covers are deleted. The ten scans resolve through the link to a
        // place outside the book's folder, so they are refused and counted here.
        EXPECT_EQ(error, QStringLiteral("10 file(s) of the book could not be deleted and stay in the folder."));
        // Files that stayed do not keep the book alive: with book.json gone, the folder counts as
        // empty for a new book.
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanFolderStatus").text(),
                  QStringLiteral("A new book is saved in this folder."));
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "bookScanCoverButton").isVisible());
    });
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "book.json"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "covers" / "front.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "thumbs")) << "the emptied copies folder goes";
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Moby Dick.pdf"));
    // is_symlink looks at the link itself and does not follow it, so this proves the entry was not
    // removed. The next two lines check the first and the last scan at its target.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "scans"));
    EXPECT_TRUE(std::filesystem::exists(outside.path() / "spread-001.png"));
    EXPECT_TRUE(std::filesystem::exists(outside.path() / "spread-010.png"));
}

TEST(BookScanWizardWindow, StartOverAnsweredNoKeepsEverything) {
    const ScratchHome home;
    const ScratchFolder folder("velmor-book-keep");
    (void)prepare_book(folder.path(), folder.path() / "scans", false);
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder.path()));
        DialogAnswerer answers;
        answers.expect(QStringLiteral("bookScanStartOverMessageBox"),
                       [](QWidget& box) { QTest::keyClick(&box, Qt::Key_N); });
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "bookScanStartOverButton"), Qt::LeftButton);
        // There is no wait here, unlike after a Yes: the answer must already be given when the
        // click returns. Declining must also leave the folder's state as it was, with Continue
        // still on offer.
        EXPECT_TRUE(answers.all_answered());
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "bookScanContinueButton").isVisible());
    });
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "book.json"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "scans" / "spread-001.png"));
}

TEST(BookScanWizardWindow, TheProjectsScannerGoingAwayIsReportedAndItsReturnClearsIt) {
    const ScratchHome home;
    const ScratchFolder folder("velmor-book-devices");
    (void)prepare_book(folder.path(), folder.path() / "scans", false);
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        auto& devices = dialog_child<QComboBox>(dialog, "bookScanDeviceCombo");
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder.path()));
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "bookScanContinueButton"), Qt::LeftButton);
        // Continuing has bound the project to "b". From here on the wizard watches for that
        // scanner in particular, not just for any scanner in the list.
        ASSERT_EQ(dialog.project.device, "b");
        const QString gone =
            QStringLiteral("The scanner is switched off or disconnected. Switch it on to keep scanning.");
        {
            // Changing the variable alone goes unnoticed; the notification makes the wizard read
            // the list again. At the closing brace the former value returns. One scanner is still
            // listed here, but it is not the book's, so it counts as missing.
            const ScopedEnv only_a("VELMOR_FAKE_BOOK_SCANNER_DEVICES", "a=Scanner A");
            notify_test_scanner_devices_changed();
            EXPECT_EQ(devices.count(), 1);
            EXPECT_EQ(dialog.status_label->text(), gone);
            EXPECT_FALSE(dialog.scanner_present);
        }
        {
            const ScopedEnv none("VELMOR_FAKE_BOOK_SCANNER_DEVICES", "");
            notify_test_scanner_devices_changed();
            EXPECT_EQ(devices.itemText(0), QStringLiteral("No scanner found"));
            EXPECT_EQ(devices.toolTip(),
                      QStringLiteral("Switch on or connect a scanner. This list updates when one appears."));
        }
        // Both blocks have ended, so ScratchHome's two scanners are listed again. The wizard must
        // select "b" once more and not the first entry, which shows that it kept the book's
        // scanner through both changes, and it must clear its message.
        notify_test_scanner_devices_changed();
        EXPECT_EQ(devices.currentData().toString(), QStringLiteral("b"));
        EXPECT_TRUE(dialog.scanner_present);
        EXPECT_TRUE(dialog.status_label->text().isEmpty());
    });
}

TEST(BookScanWizardWindow, OnTheSetupStepAnEmptyDeviceListIsNoMissingScanner) {
    const ScratchHome home;
    // Declared after ScratchHome so that it replaces the list set there, and is undone before it.
    const ScopedEnv none("VELMOR_FAKE_BOOK_SCANNER_DEVICES", "");
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "bookScanDeviceCombo").itemText(0),
                  QStringLiteral("No scanner found"));
        EXPECT_TRUE(dialog.status_label->text().isEmpty());
        // With no book continued yet, no particular scanner can be missing. The flag therefore
        // stays true and no message appears, although the list itself says that nothing was found.
        EXPECT_TRUE(dialog.scanner_present);
    });
}

TEST(BookScanWizardWindow, ContinuingABookWithoutScansOpensTheChosenScanner) {
    const ScratchHome home;
    const ScratchFolder folder("velmor-book-empty");
    BookProject book;
    book.folder = folder.path().string();
    book.title = "Empty";
    // The saved book has neither covers nor scans and names no scanner, so the wizard has to use
    // the one chosen in the list.
    save_book_project(book);
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder.path()));
        auto& devices = dialog_child<QComboBox>(dialog, "bookScanDeviceCombo");
        devices.setCurrentIndex(devices.findData(QStringLiteral("a")));
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "bookScanContinueButton"), Qt::LeftButton);
        // Without scans the book goes to the check on page 1, and that page needs the scanner, so
        // it is opened at once and its resolutions are known. Books with scans go to page 2 with
        // the scanner still closed.
        EXPECT_EQ(dialog.stack->currentIndex(), 1);
        EXPECT_TRUE(dialog.session_open);
        EXPECT_EQ(dialog.capabilities.resolutions, (QList<int>{150, 200, 300, 600}));
    });
    // The chosen scanner is kept in two places: in the settings for the next wizard and in the
    // manifest for this book.
    EXPECT_EQ(harness.setting(QStringLiteral("bookScan/deviceId")).toString(), QStringLiteral("a"));
    EXPECT_EQ(manifest(folder.path()).value("device").toString(), QStringLiteral("a"));
}

TEST(BookScanWizardWindow, ASystemDialogSessionTakesThePlaceOfTheTestScanner) {
    const ScratchHome home;
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        // Kept only to compare addresses. Ticking the box replaces the session, so this pointer
        // must not be followed afterwards.
        ScannerSession* before = dialog.session.get();
        QTest::mouseClick(&dialog_child<QCheckBox>(dialog, "bookScanSystemDialogCheck"), Qt::LeftButton);
        EXPECT_NE(dialog.session.get(), before);
        EXPECT_EQ(dialog.session->backend_name(), QStringLiteral("System scan dialog")) << "the sheet's session";
        // Ticking the box only exchanges the session; it does not open it.
        EXPECT_FALSE(dialog.session_open);
    });
}

// A book of one scan of that size at 300 dpi, continued in the wizard.
void with_one_scan_book(const ScratchFolder& folder, const char* size,
                        const std::function<void(BookScanDialog&)>& body) {
    // The window and the wizard live inside this function, so both are gone when it returns.
    // Callers rely on that: they look at the files on disk afterwards, and start a second wizard
    // that shares no memory with this one.
    std::filesystem::create_directories(folder.path() / "scans");
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                            {QStringLiteral("-size"), QLatin1String(size), QStringLiteral("gradient:white-navy"),
                             qpath(folder.path() / "scans" / "spread-001.png")});
    BookProject book;
    book.folder = folder.path().string();
    BookScanEntry scan;
    scan.file = "scans/spread-001.png";
    book.scans.push_back(scan);
    save_book_project(book);
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder.path()));
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "bookScanContinueButton"), Qt::LeftButton);
        body(dialog);
    });
}

TEST(BookScanWizardWindow, ScanCopiesInThumbsHaveTheirSizes) {
    const ScratchHome home;
    struct Case {
        const char* scan;
        const char* view;
        const char* small;
    };
    // The view's longer side is held to 1600 pixels: 2400x3600 shrinks by 1600/3600 to 1067x1600,
    // 1601x1000 to 1600x999, and 1600x1000 sits on the limit and stays. The small copy has 0.12 of
    // the scan's size at 300 dpi: 2400x3600 gives 288x432, and 1601 x 0.12 = 192.12 gives 192.
    for (const Case& c : {Case{"2400x3600", "1067x1600", "288x432"}, Case{"1601x1000", "1600x999", "192x120"},
                          Case{"1600x1000", "1600x1000", "192x120"}}) {
        const ScratchFolder folder("velmor-book-copies");
        with_one_scan_book(folder, c.scan, [&](BookScanDialog& dialog) {
            const BookScanDialog::ScanView* view = dialog.scan_view(QStringLiteral("scans/spread-001.png"), 300.0);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(QStringLiteral("%1x%2").arg(view->pixels.width()).arg(view->pixels.height()),
                      QLatin1String(c.view));
            const BookScanDialog::SmallScan* small = dialog.small_scan(QStringLiteral("scans/spread-001.png"), 300.0);
            ASSERT_NE(small, nullptr);
            // The tolerance leaves room for rounding to whole pixels; 192/1601, for example, is
            // 0.1199.
            EXPECT_NEAR(small->scale, 0.12, 0.001);
        });
        EXPECT_EQ(test::identified_size(qpath(folder.path() / "thumbs" / "spread-001-view.jpg")),
                  QLatin1String(c.view));
        EXPECT_EQ(test::identified_size(qpath(folder.path() / "thumbs" / "spread-001.png")), QLatin1String(c.small));
    }
}

TEST(BookScanWizardWindow, AScanNewerThanItsCopiesIsReducedAgain) {
    const ScratchHome home;
    const ScratchFolder folder("velmor-book-stale");
    const QString view_file = qpath(folder.path() / "thumbs" / "spread-001-view.jpg");
    with_one_scan_book(folder, "400x300", [&](BookScanDialog& dialog) {
        ASSERT_NE(dialog.scan_view(QStringLiteral("scans/spread-001.png"), 300.0), nullptr);
        const BookScanDialog::UprightPreview& turned =
            dialog.upright_preview(QStringLiteral("scans/spread-001.png"), 300.0, 5);
        // Five quarter turns equal one, so the 400x300 scan comes out as 300x400. The key holds
        // the reduced number, ending in "/1" and not "/5", so equal positions share one picture.
        EXPECT_EQ(turned.size, QSize(300, 400));
        EXPECT_EQ(dialog.upright_key, QStringLiteral("scans/spread-001.png/1"));
        EXPECT_EQ(turned.image.size(), QSize(300, 400));
    });
    // A copy a minute older than the scan is not used: the next wizard makes it again.
    {
        QFile copy(view_file);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        // Moves the copy 3600 seconds into the past, far enough that coarse file times cannot hide
        // the difference. Qt changes the time only on an open file, and the block closes it before
        // the next wizard reads it.
        ASSERT_TRUE(copy.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                            {QStringLiteral("-size"), QStringLiteral("500x200"), QStringLiteral("xc:white"),
                             qpath(folder.path() / "scans" / "spread-001.png")});
    // A new window and wizard hold nothing from the first run in memory, so only the files on disk
    // decide. The scan is now 500x200 while the copy still shows 400x300; a result of 500x200
    // proves that the old copy was passed over.
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder.path()));
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "bookScanContinueButton"), Qt::LeftButton);
        const BookScanDialog::ScanView* view = dialog.scan_view(QStringLiteral("scans/spread-001.png"), 300.0);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->full_size, QSize(500, 200));
    });
    // The copy on disk is replaced too, not just the picture in memory. At 500x200 the scan is
    // below the 1600 limit, so the copy has its full size.
    EXPECT_EQ(test::identified_size(view_file), QStringLiteral("500x200"));
}

TEST(BookScanWizardWindow, AnUnattendedRunOpensNoWizard) {
    const ScratchHome home;
    WindowHarness harness(true, true);
    // Both flags are set before the action is triggered. The action is triggered directly because
    // with_wizard needs a wizard to hand to its body.
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    harness.trigger(QStringLiteral("file.import_scan_book_pdf"));
    EXPECT_EQ(running_book_scan_dialog(), nullptr);
    // Hidden widgets are in this list as well, so not even a wizard that was built and never shown
    // would pass.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_NE(widget->objectName(), QStringLiteral("bookScanDialog"));
    }
    // The run must not touch the disk either: not even the folder above the proposed one may
    // appear.
    EXPECT_FALSE(std::filesystem::exists(home.home.path() / "Documents"));
}

}  // namespace
}  // namespace velmor::ui
