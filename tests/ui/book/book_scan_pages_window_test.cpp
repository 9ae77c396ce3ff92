// A book scanned end to end in the wizard of the real main window, with the
// test scanner serving book spreads that ImageMagick draws: the cover and its
// turns, page scans by Space and by the Scan button, a rescan, picks and
// edits in the strip, deleting scans, and a scan that lost its scanner.
// After each step book.json is read back as JSON and the "scans" folder
// listed.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "book_wizard_harness.h"
#include "ui/book/book_project_file.h"
#include "ui/book/scanner_session.h"
#include "ui/book_scan/book_page_strip.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_preview.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;
using test::ScopedEnv;
using test::ScratchFolder;
using test::WindowHarness;

[[nodiscard]] QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The glass is 850 x 1100 pixels; the book lies at (100, 200) to (700, 800)
// unless drawn otherwise.
void draw(const std::filesystem::path& path, const QStringList& operations) {
    // Every picture starts as white glass and the operations paint on it in order. The tool's
    // output is thrown away, so the existence check below is what notices a failed run. An ASSERT
    // leaves just the function it stands in: the caller goes on after a failure here.
    QStringList arguments{QStringLiteral("-size"), QStringLiteral("850x1100"), QStringLiteral("xc:white")};
    arguments << operations << qpath(path);
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"), arguments);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
}

// The pictures the test scanner serves, drawn into the given folder when the object is made. The
// constructor body runs after the paths below have been set, and the turned, tilted and gray
// pictures are made from upright, so upright has to be drawn before them.
struct Spreads {
    explicit Spreads(const ScratchFolder& folder) : root(folder.path()) {
        // Two dark bars on each page stand for lines of text: x 150 to 360 on the left page, 450
        // to 660 on the right, all in the upper part. After a half turn they lie between about y
        // 790 and 840 instead.
        const QStringList text{QStringLiteral("-fill"), QStringLiteral("#3a3025"),
                               QStringLiteral("-draw"), QStringLiteral("rectangle 150,260 360,270"),
                               QStringLiteral("-draw"), QStringLiteral("rectangle 450,260 660,270"),
                               QStringLiteral("-draw"), QStringLiteral("rectangle 150,300 360,310"),
                               QStringLiteral("-draw"), QStringLiteral("rectangle 450,300 660,310")};
        // Corners are inclusive, so 100,200 to 699,799 is 600 x 600 pixels around (400, 500). The
        // darker spine, 390 to 410, covers about 0.48 to 0.52 of the width.
        draw(cover, {QStringLiteral("-fill"), QStringLiteral("#203a6b"), QStringLiteral("-draw"),
                     QStringLiteral("rectangle 100,200 699,799"), QStringLiteral("-fill"), QStringLiteral("#0c1530"),
                     QStringLiteral("-draw"), QStringLiteral("rectangle 390,200 410,799")});
        // The gutter is a dark strip five pixels wide around x 400, the middle of the book, so a
        // correct find puts it at 0.5 of the width.
        QStringList spread{QStringLiteral("-fill"), QStringLiteral("#d8b888"), QStringLiteral("-draw"),
                           QStringLiteral("rectangle 100,200 699,799"), QStringLiteral("-fill"),
                           QStringLiteral("#6a5a40"), QStringLiteral("-draw"), QStringLiteral("rectangle 398,200 402,799")};
        draw(upright, spread + text);
        (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                                {qpath(upright), QStringLiteral("-rotate"), QStringLiteral("180"), qpath(turned)});
        (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                                {qpath(upright), QStringLiteral("-background"), QStringLiteral("white"),
                                 QStringLiteral("-rotate"), QStringLiteral("4"), QStringLiteral("-gravity"),
                                 QStringLiteral("center"), QStringLiteral("-extent"), QStringLiteral("850x1100"),
                                 qpath(tilted)});
        draw(one_page, {QStringLiteral("-fill"), QStringLiteral("#d8b888"), QStringLiteral("-draw"),
                        QStringLiteral("rectangle 200,200 499,799")});
        (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                                {qpath(upright), QStringLiteral("-colorspace"), QStringLiteral("Gray"), qpath(gray)});
    }
    // Builds the value for the scanner's environment variable: paths joined by colons, in the
    // order they are to be served. The same picture may appear more than once. A colon inside a
    // path could not be told from a separator.
    [[nodiscard]] std::string list(std::initializer_list<const std::filesystem::path*> scans) const {
        std::string joined;
        for (const std::filesystem::path* scan : scans) {
            joined += (joined.empty() ? "" : ":") + scan->string();
        }
        return joined;
    }
    // Has to stay the first member: members are initialised in the order they are declared, and
    // the paths below are built from root.
    std::filesystem::path root;
    std::filesystem::path cover = root / "cover-spread.png";
    std::filesystem::path upright = root / "upright.png";
    std::filesystem::path turned = root / "turned.png";
    std::filesystem::path tilted = root / "tilted.png";
    std::filesystem::path one_page = root / "one-page.png";
    std::filesystem::path gray = root / "gray.png";
};

// The upright spread at twice its size, and an empty glass.
void draw_more(const Spreads& spreads, const std::filesystem::path& doubled, const std::filesystem::path& blank) {
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                            {qpath(spreads.upright), QStringLiteral("-resize"), QStringLiteral("200%"), qpath(doubled)});
    draw(blank, {});
}

// A home of its own and the test scanner serving these images in turn.
struct ScratchHome {
    // scanner is named here but set last, since members follow their order of declaration: the
    // folder comes first because the three environment values below are built from its path. At
    // the end they go in reverse, the variables before the folder. The tests create this object
    // ahead of the window harness, so the window starts with this home and closes before the home
    // is gone.
    explicit ScratchHome(const std::string& images) : scanner("VELMOR_FAKE_BOOK_SCANNER", images.c_str()) {}
    ScratchFolder home{"velmor-book-pages-home"};
    ScopedEnv home_env{"HOME", home.path().c_str()};
    ScopedEnv config_env{"XDG_CONFIG_HOME", (home.path() / ".config").c_str()};
    ScopedEnv documents_env{"XDG_DOCUMENTS_DIR", (home.path() / "Documents").c_str()};
    ScopedEnv scanner;
};

// The body runs while the wizard is open. A failed ASSERT in it returns from the body alone, so
// checks that a test makes after this call still run.
void with_wizard(WindowHarness& harness, const std::function<void(BookScanDialog&)>& body) {
    test::with_book_wizard(harness, body);
}

[[nodiscard]] std::string json_text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Reads book.json from disk at each call, so a check sees what the wizard has saved, not what it
// holds in memory. If the file cannot be opened, the failure is recorded and an empty object comes
// back; lookups in it then give their default values.
[[nodiscard]] QJsonObject manifest(const std::filesystem::path& folder) {
    QFile file(qpath(folder / "book.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Names are sorted, with hidden and system entries included, so that a temporary file left behind
// or a link whose target is gone makes an exact comparison fail.
[[nodiscard]] QStringList listing(const std::filesystem::path& folder) {
    return QDir(qpath(folder)).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// The index counts from 0, while the wizard's texts count from 1: index 1 is what the user sees as
// scan 2. An index past the end gives an empty object, not a crash.
[[nodiscard]] QJsonObject scan_json(const std::filesystem::path& folder, int index) {
    return manifest(folder).value("scans").toArray().at(index).toObject();
}

// The scan cycle ended: no scan runs any more.
void wait_for_scan(BookScanDialog& dialog) {
    // Returns as soon as the cycle is over, whether the scan succeeded, failed or was cancelled,
    // so callers check the status or the saved book afterwards. The limit is ten seconds.
    ASSERT_TRUE(test::wait_until([&] { return !dialog.scan_in_progress(); }, 10000));
}

// Sizes get twice the tolerance of the centre. If each edge may be off by 12 pixels, a book from
// 100 to 700 may be found as 88 to 712: its width is then 624, off by 24, while its centre could
// move by 12 at most.
void expect_box_near(const QJsonObject& box, double cx, double cy, double w, double h, double tolerance) {
    EXPECT_NEAR(box.value("cx").toDouble(), cx, tolerance) << json_text(box);
    EXPECT_NEAR(box.value("cy").toDouble(), cy, tolerance) << json_text(box);
    EXPECT_NEAR(box.value("w").toDouble(), w, 2 * tolerance) << json_text(box);
    EXPECT_NEAR(box.value("h").toDouble(), h, 2 * tolerance) << json_text(box);
}

// A click on a disabled button does nothing, and the test would then fail further on for no clear
// reason; the check names the button instead. The click runs the connected code before it returns,
// so a modal box opened by it has to be answered from within: callers set up their answers first.
void click(QPushButton& button) {
    ASSERT_TRUE(button.isEnabled()) << button.objectName().toStdString();
    QTest::mouseClick(&button, Qt::LeftButton);
}

// Sets up a new book in the folder and scans the cover from the setup step.
void scan_cover(BookScanDialog& dialog, const std::filesystem::path& folder) {
    // The callers pass a folder that does not exist yet. The stack moves to page 1, the cover
    // step, once the cover is there; otherwise the check prints the wizard's last error.
    dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder));
    dialog_child<QLineEdit>(dialog, "bookScanTitleEdit").setText(QStringLiteral("Sea Book"));
    click(dialog_child<QPushButton>(dialog, "bookScanCoverButton"));
    wait_for_scan(dialog);
    ASSERT_EQ(dialog.stack->currentIndex(), 1) << dialog.last_error.toStdString();
}

// The strip row of the first page of that scan.
[[nodiscard]] int strip_row_of_scan(const QListWidget& strip, int scan) {
    // Each row carries a list of five values; a first value of 0 marks a page of a scan and the
    // second is the scan's index. Rows for covers are passed over that way. A spread has two rows
    // and the first is returned; -1 means the scan has no row.
    for (int row = 0; row < strip.count(); ++row) {
        const QVariantList page = strip.item(row)->data(Qt::UserRole).toList();
        if (page.size() == 5 && page[0].toInt() == 0 && page[1].toInt() == scan) {
            return row;
        }
    }
    return -1;
}

void click_strip(BookPageStrip& strip, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A row of -1 from the lookup above stops here, before item(row) could return null.
    ASSERT_GE(row, 0);
    const QPoint at = strip.visualItemRect(strip.item(row)).center();
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, modifiers, at);
}

// Follows one book through the cover step and the page step. The steps build on one another: the
// scanner's next picture, the scan numbers and the strip all depend on the scans made before, so
// an inserted or removed scan shifts what comes after it.
TEST(BookScanPagesWindow, ABookIsScannedWithItsCoverTurnedPagesByTheKeyAndTheButtonAndARescan) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    // One picture for each scan below, in this order: the cover, the spread scanned by Space, the
    // tilted one by the button, the turned one for Rescan Last and the cover again for Rescan
    // Cover.
    const ScratchHome home(
        spreads.list({&spreads.cover, &spreads.upright, &spreads.tilted, &spreads.turned, &spreads.cover}));
    const ScratchFolder books("velmor-book-pages");
    const std::filesystem::path folder = books.path() / "sea";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_cover(dialog, folder);
        QJsonObject book = manifest(folder);
        EXPECT_EQ(book.value("title").toString(), QStringLiteral("Sea Book"));
        const QJsonObject cover = book.value("cover").toObject();
        EXPECT_EQ(cover.value("file").toString(), QStringLiteral("scans/cover.png"));
        EXPECT_DOUBLE_EQ(cover.value("dpi").toDouble(), 300.0) << "300 is offered";
        expect_box_near(cover.value("outline").toObject(), 400, 500, 600, 600, 12);
        EXPECT_EQ(listing(folder / "scans"), QStringList{"cover.png"});

        // Up <-> 0 turns, Right 3, Down 2, Left 1. A half turn keeps the
        // corrected lines, mapped onto the turned scan.
        auto& up = dialog_child<QComboBox>(dialog, "bookScanUpCombo");
        auto& preview = dialog_child<BookScanPreview>(dialog, "bookScanCoverPreview");
        // Setting the lines and calling on_edited stands in for a drag by the mouse. The two
        // values do not mirror each other, so a half turn shows: 0.45 and 0.50 become 1 - 0.50 =
        // 0.50 and 1 - 0.45 = 0.55, with the order swapped so that the left line stays the
        // smaller.
        preview.first_line = 0.45;
        preview.second_line = 0.50;
        preview.on_edited();
        up.setCurrentIndex(2);
        EXPECT_EQ(dialog.project.up_turns, 2);
        book = manifest(folder);
        EXPECT_EQ(book.value("upTurns").toInt(), 2) << json_text(book);
        EXPECT_TRUE(dialog.project.cover->edited);
        // A half turn maps a point (x, y) of the 850 x 1100 scan to (850 - x, 1100 - y), so the
        // centre goes from (400, 500) to (450, 600).
        EXPECT_NEAR(dialog.project.cover->layout.outline.cx, 850 - 400, 12);
        EXPECT_NEAR(dialog.project.cover->layout.outline.cy, 1100 - 500, 12);
        EXPECT_NEAR(dialog.project.cover->layout.spine_left, 0.50, 1e-9);
        EXPECT_NEAR(dialog.project.cover->layout.spine_right, 0.55, 1e-9);
        up.setCurrentIndex(1);  // Right: a quarter turn detects again
        EXPECT_EQ(dialog.project.up_turns, 3);
        // The outline has been found anew, so it no longer counts as corrected by hand. The drawn
        // book is square: its width is 600 however it lies.
        EXPECT_FALSE(dialog.project.cover->edited);
        EXPECT_NEAR(dialog.project.cover->layout.outline.w, 600, 24) << "the book lies across the turned scan";
        up.setCurrentIndex(0);
        EXPECT_EQ(dialog.project.up_turns, 0);
        EXPECT_EQ(harness.setting(QStringLiteral("bookScan/upTurns")).toInt(), 0);

        click(dialog_child<QPushButton>(dialog, "bookScanStartPagesButton"));
        ASSERT_EQ(dialog.stack->currentIndex(), 2);
        auto& instruction = dialog_child<QLabel>(dialog, "bookScanInstructionLabel");
        auto& finished = dialog_child<QPushButton>(dialog, "bookScanFinishedButton");
        EXPECT_EQ(instruction.text(), QStringLiteral("Open the book at the first pages, lay it face down on the "
                                                     "glass, then press Scan (or Space)."));
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "bookScanRescanButton").isEnabled());
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "bookScanSelectAllButton").isEnabled());
        EXPECT_EQ(finished.text(), QStringLiteral("Finished (0 page(s))"));

        // Space scans the first spread; the Scan button the next.
        auto& scan_button = dialog_child<QPushButton>(dialog, "bookScanScanButton");
        // A focused Qt button also answers to Space by itself. One new file in the listing below
        // shows that one key press made one scan, not two.
        scan_button.setFocus();
        QTest::keyClick(&scan_button, Qt::Key_Space);
        wait_for_scan(dialog);
        auto& status = dialog_child<QLabel>(dialog, "bookScanStatusLabel");
        EXPECT_EQ(status.text(), QStringLiteral("Scan 1 done.")) << dialog.last_error.toStdString();
        QJsonObject first = scan_json(folder, 0);
        EXPECT_EQ(first.value("file").toString(), QStringLiteral("scans/spread-0001.png")) << json_text(first);
        // The page text near the top edge may pull the outline up a little.
        expect_box_near(first.value("spread").toObject(), 400, 500, 600, 600, 30);
        EXPECT_NEAR(first.value("gutter").toDouble(0.5), 0.5, 0.03) << json_text(first);
        EXPECT_EQ(listing(folder / "scans"), (QStringList{"cover.png", "spread-0001.png"}));
        EXPECT_TRUE(listing(folder / "thumbs").contains(QStringLiteral("spread-0001.png")));

        click(scan_button);
        wait_for_scan(dialog);
        EXPECT_EQ(status.text(), QStringLiteral("Scan 2 done."));
        const QJsonObject tilted = scan_json(folder, 1);
        // Positive angles are clockwise, as in ImageMagick's rotate. The tolerance of 1.5 keeps
        // the value well away from 0, which an upright box would give.
        EXPECT_NEAR(tilted.value("spread").toObject().value("angle").toDouble(), 4.0, 1.5) << json_text(tilted);
        EXPECT_EQ(instruction.text(), QStringLiteral("Turn to pages 5 and 6, lay the book face down, then press "
                                                     "Scan. Press Finished after the last pages."));
        EXPECT_EQ(finished.text(), QStringLiteral("Finished (4 page(s))"));

        // Rescan Last replaces scan 2 under its own name with the next image.
        auto& rescan = dialog_child<QPushButton>(dialog, "bookScanRescanButton");
        EXPECT_EQ(rescan.text(), QStringLiteral("Rescan Last"));
        click(rescan);
        wait_for_scan(dialog);
        EXPECT_EQ(status.text(), QStringLiteral("Scan 2 was scanned again."));
        // The third spread picture lies straight, so an angle near 0 in place of 4 proves that the
        // scan was replaced. The name stays spread-0002 and the book still has two scans.
        const QJsonObject again = scan_json(folder, 1);
        EXPECT_EQ(again.value("file").toString(), QStringLiteral("scans/spread-0002.png"));
        EXPECT_NEAR(again.value("spread").toObject().value("angle").toDouble(), 0.0, 1.0) << json_text(again);
        EXPECT_EQ(listing(folder / "scans"), (QStringList{"cover.png", "spread-0001.png", "spread-0002.png"}));
        EXPECT_EQ(manifest(folder).value("scans").toArray().size(), 2);

        // The front cover comes first in the book and takes no page number.
        QString question;
        {
            // The box opens inside the click and blocks it, so the answer is registered first. Its
            // text is copied out and checked after the click; No leaves both scans in place for
            // the steps below.
            DialogAnswerer answers;
            answers.expect(QStringLiteral("bookScanDeleteScansMessageBox"), [&](QWidget& box) {
                question = static_cast<QMessageBox&>(box).text();
                static_cast<QMessageBox&>(box).button(QMessageBox::No)->click();
            });
            click(dialog_child<QPushButton>(dialog, "bookScanDeleteScanButton"));
        }
        EXPECT_TRUE(question.startsWith(QStringLiteral("Delete scan 2?\n\nScan 2: pages 3 and 4\n")))
            << question.toStdString();

        // The cover item of the strip edits the cover; Rescan Cover replaces it.
        auto& strip = dialog_child<BookPageStrip>(dialog, "bookScanPageStrip");
        // The strip begins with the front cover, ahead of the first scan, so row numbers are not
        // scan numbers.
        ASSERT_EQ(strip.item(0)->text(), QStringLiteral("Front cover"));
        click_strip(strip, 0);
        EXPECT_TRUE(dialog.editing_cover);
        EXPECT_EQ(instruction.text().section(QLatin1Char('\n'), 0, 0),
                  QStringLiteral("Editing the cover: drag its outline and the two spine lines onto the spine's "
                                 "edges, or press Rescan Cover."));
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "bookScanDeleteScanButton").isVisible());
        EXPECT_EQ(rescan.text(), QStringLiteral("Rescan Cover"));
        click(rescan);
        wait_for_scan(dialog);
        EXPECT_EQ(status.text(), QStringLiteral("The cover was scanned again."));
        EXPECT_EQ(dialog.stack->currentIndex(), 2);
        EXPECT_EQ(manifest(folder).value("cover").toObject().value("file").toString(),
                  QStringLiteral("scans/cover.png"));
        EXPECT_EQ(listing(folder / "scans"), (QStringList{"cover.png", "spread-0001.png", "spread-0002.png"}));
    });
}

// Skips the cover and scans that many spreads with the Scan button.
void scan_pages(BookScanDialog& dialog, const std::filesystem::path& folder, int count) {
    // Skipping the cover switches covers off for the book. A count of 0 just opens the page step
    // with no scan made.
    dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder));
    click(dialog_child<QPushButton>(dialog, "bookScanSkipCoverButton"));
    ASSERT_EQ(dialog.stack->currentIndex(), 1);
    EXPECT_FALSE(dialog_child<QCheckBox>(dialog, "bookScanCoversCheck").isEnabled());
    // The default is true so that a missing key fails the check instead of passing for false.
    EXPECT_FALSE(manifest(folder).value("includeCovers").toBool(true));
    click(dialog_child<QPushButton>(dialog, "bookScanStartPagesButton"));
    ASSERT_EQ(dialog.stack->currentIndex(), 2);
    for (int i = 0; i < count; ++i) {
        click(dialog_child<QPushButton>(dialog, "bookScanScanButton"));
        wait_for_scan(dialog);
    }
    // A scan that failed adds no entry, so comparing the count after the loop catches it, with the
    // wizard's last error as the reason.
    ASSERT_EQ(static_cast<int>(dialog.project.scans.size()), count) << dialog.last_error.toStdString();
}

// All six pictures are the same: the scans are told apart by index and file name. Two picked scans
// are deleted first, and the edits that follow work on the four scans left, with their new
// indexes.
TEST(BookScanPagesWindow, PicksInTheStripChooseWhatTheEditsAndDeleteChange) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const std::string six = spreads.list({&spreads.upright, &spreads.upright, &spreads.upright, &spreads.upright,
                                          &spreads.upright, &spreads.upright});
    const ScratchHome home(six);
    const ScratchFolder books("velmor-book-picks");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_pages(dialog, folder, 6);
        auto& strip = dialog_child<BookPageStrip>(dialog, "bookScanPageStrip");
        auto& remove = dialog_child<QPushButton>(dialog, "bookScanDeleteScanButton");
        auto& note = dialog_child<QLabel>(dialog, "bookScanPagesNote");
        auto& status = dialog_child<QLabel>(dialog, "bookScanStatusLabel");
        ASSERT_EQ(strip.count(), 12) << "two pages a scan, no covers";
        EXPECT_EQ(remove.text(), QStringLiteral("Delete Last"));
        EXPECT_EQ(note.text(), QStringLiteral("Sets the scans you make next. The scans made so far keep their own."));

        // A press on one page released on another is no click; a right
        // click never picks and cancels a pending left press.
        const QPoint third = strip.visualItemRect(strip.item(2)).center();
        const QPoint fourth = strip.visualItemRect(strip.item(4)).center();
        QTest::mousePress(strip.viewport(), Qt::LeftButton, {}, third);
        QTest::mouseRelease(strip.viewport(), Qt::LeftButton, {}, fourth);
        EXPECT_FALSE(dialog.shown_scan.has_value());
        QTest::mousePress(strip.viewport(), Qt::LeftButton, {}, third);
        QTest::mouseClick(strip.viewport(), Qt::RightButton, {}, third);
        QTest::mouseRelease(strip.viewport(), Qt::LeftButton, {}, third);
        EXPECT_FALSE(dialog.shown_scan.has_value());

        // The pick is index 1, shown to the user as scan 2. From here the controls act on this
        // scan and their texts say so; the setting for the next scans is left alone.
        click_strip(strip, strip_row_of_scan(strip, 1));
        ASSERT_EQ(dialog.shown_scan, std::optional<int>(1));
        EXPECT_EQ(remove.text(), QStringLiteral("Delete This Scan"));
        EXPECT_EQ(note.text(), QStringLiteral("Changes scan 2 only. The next scans keep their setting."));
        EXPECT_TRUE(dialog.instruction_text.startsWith(
            QStringLiteral("Editing scan 2 of 6: adjust its boxes and options, or press Rescan This Scan.")));
        // Ctrl adds a scan to the picks and shows it; the first pick stays, and its row stays
        // selected.
        click_strip(strip, strip_row_of_scan(strip, 4), Qt::ControlModifier);
        EXPECT_EQ(dialog.picked_scans, (std::vector<int>{1, 4}));
        EXPECT_EQ(dialog.shown_scan, std::optional<int>(4));
        EXPECT_EQ(remove.text(), QStringLiteral("Delete 2 Scans"));
        EXPECT_TRUE(strip.item(strip_row_of_scan(strip, 1))->isSelected());
        EXPECT_FALSE(strip.item(strip_row_of_scan(strip, 2))->isSelected());

        // Deleting lists the pages the picks hold and removes their files.
        QString question;
        {
            DialogAnswerer answers;
            answers.expect(QStringLiteral("bookScanDeleteScansMessageBox"), [&](QWidget& box) {
                auto& message = static_cast<QMessageBox&>(box);
                question = message.text();
                message.button(QMessageBox::Yes)->click();
            });
            click(remove);
            EXPECT_TRUE(answers.all_answered());
        }
        // With two pages a scan, scan n holds pages 2n - 1 and 2n, which gives 9 and 10 for scan
        // 5.
        EXPECT_EQ(question, QStringLiteral("Delete 2 scans?\n\nScan 2: pages 3 and 4\nScan 5: pages 9 and 10\n\nThe "
                                           "scan files are deleted from the book's folder. This cannot be undone: to "
                                           "get the pages back, scan them again."));
        EXPECT_EQ(status.text(), QStringLiteral("2 scans were deleted."));
        // The files left keep their names, with gaps at 2 and 5, while the entries close up: index
        // 1 is now spread-0003. The small pictures in thumbs go with the scans, the thumbnail and
        // the larger view.
        EXPECT_EQ(listing(folder / "scans"),
                  (QStringList{"spread-0001.png", "spread-0003.png", "spread-0004.png", "spread-0006.png"}));
        EXPECT_FALSE(listing(folder / "thumbs").contains(QStringLiteral("spread-0002.png")));
        EXPECT_FALSE(listing(folder / "thumbs").contains(QStringLiteral("spread-0005-view.jpg")));
        QJsonArray scans = manifest(folder).value("scans").toArray();
        ASSERT_EQ(scans.size(), 4);
        EXPECT_EQ(scans[1].toObject().value("file").toString(), QStringLiteral("scans/spread-0003.png"));
        EXPECT_FALSE(dialog.shown_scan.has_value()) << "back to the next pages";

        // Shift extends from the anchor; the edits then change every pick.
        click_strip(strip, strip_row_of_scan(strip, 0));
        // The plain click set the anchor at 0 and Shift fills in the scans up to 2. The Shift
        // click does not move the anchor.
        click_strip(strip, strip_row_of_scan(strip, 2), Qt::ShiftModifier);
        EXPECT_EQ(dialog.picked_scans, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(dialog.pick_anchor, 0);
        // Turns add up from the way each scan lay: the three picks go from 0 to 1, and scan 4
        // stays at 0.
        click(dialog_child<QPushButton>(dialog, "bookScanTurnRightButton"));
        EXPECT_EQ(status.text(), QStringLiteral("3 highlighted scans were turned, each from the way it lay. The "
                                                "other scans were not changed."));
        auto& pages = dialog_child<QComboBox>(dialog, "bookScanPagesCombo");
        pages.setCurrentIndex(1);
        EXPECT_EQ(status.text(), QStringLiteral("3 highlighted scan(s) now hold one page each."));
        scans = manifest(folder).value("scans").toArray();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const QJsonObject scan = scans[i].toObject();
            EXPECT_EQ(scan.value("turns").toInt(), i < 3 ? 1 : 0);
            EXPECT_EQ(scan.value("pagesPerScan").toString(QStringLiteral("two-pages")),
                      i < 3 ? QStringLiteral("one-page") : QStringLiteral("two-pages"));
        }
        EXPECT_EQ(manifest(folder).value("mode").toString(), QStringLiteral("two-pages"))
            << "the next scans keep their setting";

        // A click on empty space returns to the next pages; with nothing
        // picked, Delete asks about the newest scan alone (after three one-page
        // scans its pages are 4 and 5), and No keeps it.
        QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(strip.viewport()->width() - 4, 4));
        EXPECT_TRUE(dialog.picked_scans.empty());
        {
            DialogAnswerer answers;
            answers.expect(QStringLiteral("bookScanDeleteScansMessageBox"), [&](QWidget& box) {
                auto& message = static_cast<QMessageBox&>(box);
                question = message.text();
                message.button(QMessageBox::No)->click();
            });
            click(remove);
        }
        EXPECT_TRUE(question.startsWith(QStringLiteral("Delete scan 4?\n\nScan 4: pages 4 and 5\n")))
            << question.toStdString();
        EXPECT_EQ(manifest(folder).value("scans").toArray().size(), 4);
    });
}

// Deleting compares the names to keep exactly and removes only files
// inside the book's folder.
TEST(BookScanPagesWindow, DeletingAScanKeepsAFileOfAnotherCaseAndNeverFollowsALinkOut) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home("");
    // In the first case two names differ by case alone, which needs a file system that keeps
    // Page.png and page.png apart; on another one the second copy would fail because the file
    // exists. In the second case the leading > is a mark for the test and is cut off before the
    // name is used.
    const struct {
        const char* first;
        const char* second;  // a link to a file outside the book when it starts with '>'
        const char* status;
    } cases[] = {
        {"scans/Page.png", "scans/page.png", "Scan 1 was deleted."},
        {"scans/spread-0001.png", ">scans/linked.png",
         "Scan 2 was deleted. 1 scan file(s) could not be deleted and stay in the book's folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const ScratchFolder books("velmor-book-delete");
        const ScratchFolder outside("velmor-book-outside");
        const std::filesystem::path folder = books.path() / "book";
        std::filesystem::create_directories(folder / "scans");
        const bool link = c.second[0] == '>';
        const std::string second = link ? c.second + 1 : c.second;
        std::filesystem::copy_file(spreads.upright, folder / c.first);
        if (link) {
            std::filesystem::copy_file(spreads.upright, outside.path() / "elsewhere.png");
            std::filesystem::create_symlink(outside.path() / "elsewhere.png", folder / second);
        } else {
            std::filesystem::copy_file(spreads.gray, folder / second);
        }
        // The book is written straight to disk and opened with Continue, which needs no scan to be
        // made and lets the test choose the file names itself.
        BookProject book;
        book.folder = folder.string();
        for (const std::string& file : {std::string(c.first), second}) {
            BookScanEntry scan;
            scan.file = file;
            scan.layout.box = OrientedBox{400, 500, 600, 600, 0};
            book.scans.push_back(scan);
        }
        save_book_project(book);
        WindowHarness harness;
        with_wizard(harness, [&](BookScanDialog& dialog) {
            dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder));
            click(dialog_child<QPushButton>(dialog, "bookScanContinueButton"));
            ASSERT_EQ(dialog.stack->currentIndex(), 2);
            auto& strip = dialog_child<BookPageStrip>(dialog, "bookScanPageStrip");
            // The linked scan is the second entry; in the other case the first one, Page.png, is
            // deleted while page.png is still in use.
            click_strip(strip, strip_row_of_scan(strip, link ? 1 : 0));
            DialogAnswerer answers;
            answers.expect(QStringLiteral("bookScanDeleteScansMessageBox"), [](QWidget& box) {
                static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
            });
            click(dialog_child<QPushButton>(dialog, "bookScanDeleteScanButton"));
            EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanStatusLabel").text(), QLatin1String(c.status));
        });
        // The wizard is closed by now, so this is the state that lasts. In the case with the link
        // the entry has left the book although its file could not be deleted, and the target
        // outside still exists.
        const QJsonArray scans = manifest(folder).value("scans").toArray();
        ASSERT_EQ(scans.size(), 1);
        if (link) {
            EXPECT_TRUE(std::filesystem::exists(outside.path() / "elsewhere.png"));
            EXPECT_EQ(scans[0].toObject().value("file").toString(), QStringLiteral("scans/spread-0001.png"));
        } else {
            EXPECT_EQ(listing(folder / "scans"), QStringList{"page.png"});
            EXPECT_EQ(scans[0].toObject().value("file").toString(), QStringLiteral("scans/page.png"));
        }
    }
}

// A scan whose scanner went away while it ran is started once more on the
// reopened scanner: a page scan at the nearest resolution it now offers, a
// cover scan as asked; a scanner that does not come back is reported.
TEST(BookScanPagesWindow, AScanThatLostItsScannerIsRetriedOnceOnTheReopenedScanner) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.list({&spreads.cover, &spreads.upright, &spreads.upright}));
    // 300 is not in this list and nothing above it is, so the cover is asked at the highest value,
    // 250.
    const ScopedEnv offered("VELMOR_FAKE_BOOK_SCANNER_DPIS", "150,250");
    // Keeps a scan running long enough for the device change to arrive in the middle of it.
    const ScopedEnv delay("VELMOR_FAKE_BOOK_SCANNER_DELAY_MS", "100");
    const ScratchFolder books("velmor-book-retry");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        auto& status = dialog_child<QLabel>(dialog, "bookScanStatusLabel");
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder));
        {
            click(dialog_child<QPushButton>(dialog, "bookScanCoverButton"));
            // Set after the click, so the scan has begun with the first list, and before the
            // notice, so the reopened scanner finds the new one. At the end of the block the first
            // list is back.
            const ScopedEnv changed("VELMOR_FAKE_BOOK_SCANNER_DPIS", "150,300");
            notify_test_scanner_devices_changed();
            wait_for_scan(dialog);
        }
        ASSERT_TRUE(dialog.project.cover.has_value()) << dialog.last_error.toStdString();
        // The retried cover keeps its 250 although the scanner offered 150 and 300 by then.
        EXPECT_DOUBLE_EQ(manifest(folder).value("cover").toObject().value("dpi").toDouble(), 250.0);
        click(dialog_child<QPushButton>(dialog, "bookScanStartPagesButton"));
        notify_test_scanner_devices_changed();  // closes the device; the scan opens it at 150, 250
        {
            click(dialog_child<QPushButton>(dialog, "bookScanScanButton"));
            // The page scan starts out at 250. When it is started again the choices are 150 and
            // 300, and 300 is nearer, 50 away instead of 100; the saved scan below carries that
            // value.
            EXPECT_EQ(dialog.pending_request.dpi, 250);
            const ScopedEnv changed("VELMOR_FAKE_BOOK_SCANNER_DPIS", "150,300");
            notify_test_scanner_devices_changed();
            EXPECT_TRUE(dialog.devices_changed_during_scan);
            // This text gives way to another when the scan ends, so it is waited for before the
            // end of the scan.
            ASSERT_TRUE(test::wait_until(
                [&] { return status.text() == QStringLiteral("Reconnected to the scanner. Scanning again..."); },
                5000));
            wait_for_scan(dialog);
        }
        EXPECT_EQ(status.text(), QStringLiteral("Scan 1 done.")) << dialog.last_error.toStdString();
        EXPECT_DOUBLE_EQ(scan_json(folder, 0).value("dpi").toDouble(), 300.0);

        // The scanner does not come back: the loss is reported once.
        DialogAnswerer answers;
        QString error;
        answers.expect(QStringLiteral("bookScanErrorMessageBox"), [&](QWidget& box) {
            error = static_cast<QMessageBox&>(box).text();
            static_cast<QMessageBox&>(box).accept();
        });
        {
            click(dialog_child<QPushButton>(dialog, "bookScanScanButton"));
            const ScopedEnv none("VELMOR_FAKE_BOOK_SCANNER_DEVICES", "");
            notify_test_scanner_devices_changed();
            wait_for_scan(dialog);
        }
        EXPECT_EQ(error, QStringLiteral("The test scanner is not open."));
        EXPECT_EQ(status.text(), error);
        EXPECT_EQ(manifest(folder).value("scans").toArray().size(), 1);
        EXPECT_FALSE(dialog.session_open);
    });
}

// The first scan of a colour book that looks gray offers grayscale; with
// detection off the next scans take the boxes of the scan before them, at
// their own resolution; detection that finds nothing takes the whole scan.
TEST(BookScanPagesWindow, AGrayFirstScanOffersGrayscaleAndScansWithoutDetectionCarryTheBoxes) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const std::filesystem::path doubled = images.path() / "doubled.png";
    const std::filesystem::path blank = images.path() / "blank.png";
    draw_more(spreads, doubled, blank);
    const ScratchHome home(spreads.list({&spreads.gray, &spreads.upright, &doubled, &blank}));
    const ScratchFolder books("velmor-book-carry");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_pages(dialog, folder, 1);
        auto& status = dialog_child<QLabel>(dialog, "bookScanStatusLabel");
        auto& hint = dialog_child<QLabel>(dialog, "bookScanGrayscaleHint");
        EXPECT_TRUE(hint.isVisible());
        click(dialog_child<QPushButton>(dialog, "bookScanGrayscaleSwitch"));
        EXPECT_FALSE(hint.isVisible());
        EXPECT_EQ(status.text(), QStringLiteral("The next pages are scanned in Grayscale."));
        EXPECT_EQ(manifest(folder).value("capture").toObject().value("mode").toString(), QStringLiteral("gray"));

        QTest::mouseClick(&dialog_child<QCheckBox>(dialog, "bookScanDetectCheck"), Qt::LeftButton);
        EXPECT_EQ(status.text(), QStringLiteral("New scans use the boxes of the scan before them."));
        EXPECT_FALSE(manifest(folder).value("detectEachScan").toBool(true));
        auto& scan_button = dialog_child<QPushButton>(dialog, "bookScanScanButton");
        click(scan_button);
        wait_for_scan(dialog);
        EXPECT_EQ(status.text(), QStringLiteral("Scan 2 done."));
        const QJsonObject first = scan_json(folder, 0).value("spread").toObject();
        EXPECT_EQ(scan_json(folder, 1).value("spread").toObject(), first);
        EXPECT_EQ(scan_json(folder, 1).value("mode").toString(), QStringLiteral("gray"));

        // 300 to 600 dpi on a scan of twice the size doubles every length.
        auto& resolution = dialog_child<QComboBox>(dialog, "bookScanScanningResolutionCombo");
        resolution.setCurrentIndex(resolution.findData(600));
        EXPECT_EQ(manifest(folder).value("capture").toObject().value("dpi").toInt(), 600);
        click(scan_button);
        wait_for_scan(dialog);
        // The factor is the new resolution over the old, 600 / 300 = 2: a centre x near 400
        // becomes one near 800. An angle does not depend on resolution and is carried as it is.
        const QJsonObject twice = scan_json(folder, 2).value("spread").toObject();
        for (const char* key : {"cx", "cy", "w", "h"}) {
            EXPECT_DOUBLE_EQ(twice.value(key).toDouble(), 2 * first.value(key).toDouble()) << key;
        }
        EXPECT_DOUBLE_EQ(twice.value("angle").toDouble(), first.value("angle").toDouble());

        // Nothing to carry and nothing found: the whole scan, gutter in the middle.
        QTest::mouseClick(&dialog_child<QCheckBox>(dialog, "bookScanDetectCheck"), Qt::LeftButton);
        click(scan_button);
        wait_for_scan(dialog);
        const QJsonObject empty = scan_json(folder, 3);
        expect_box_near(empty.value("spread").toObject(), 425, 550, 850, 1100, 0.5);
        EXPECT_DOUBLE_EQ(empty.value("gutter").toDouble(), 0.5);
    });
}

// Pages so far count the pages each scan gives; the book turned by half
// swaps the left and right pages of every spread.
TEST(BookScanPagesWindow, TheStepCountsThePagesSoFarAndAHalfTurnSwapsTheUsedPage) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.list({&spreads.upright, &spreads.upright, &spreads.upright}));
    const ScratchFolder books("velmor-book-count");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_pages(dialog, folder, 3);
        auto& strip = dialog_child<BookPageStrip>(dialog, "bookScanPageStrip");
        click_strip(strip, strip_row_of_scan(strip, 1));
        // Index 1 uses the left page alone, so the three scans give 2 + 1 + 2 = 5 pages and the
        // strip loses a row. The next pair is therefore 6 and 7.
        dialog_child<QComboBox>(dialog, "bookScanUseCombo").setCurrentIndex(1);
        EXPECT_EQ(scan_json(folder, 1).value("use").toString(), QStringLiteral("left"));
        click(dialog_child<QPushButton>(dialog, "bookScanBackToNextButton"));
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanInstructionLabel").text(),
                  QStringLiteral("Turn to pages 6 and 7, lay the book face down, then press Scan. Press Finished "
                                 "after the last pages."));
        EXPECT_EQ(dialog_child<QPushButton>(dialog, "bookScanFinishedButton").text(),
                  QStringLiteral("Finished (5 page(s))"));
        EXPECT_EQ(strip.count(), 5);
        // With no scan picked this choice still acts on a scan, the newest, unlike the controls
        // that set up the next scans; the tooltip has to say so.
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "bookScanUseCombo").toolTip(),
                  QStringLiteral("Leaves out a page of this scan, such as a blank inside cover or the empty side of "
                                 "the last spread. Changes scan 3, the newest scan. It is not a setting for the next "
                                 "scans."));
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "bookScanRescanButton")
                        .toolTip()
                        .startsWith(QStringLiteral("Scans the newest scan again and replaces it.")));

        // Read before the turn as the base for the checks. The half turn maps the saved values
        // without a new search: cx becomes 850 - cx, the gutter 1 - gutter, and a left page is a
        // right page afterwards.
        const double cx = scan_json(folder, 1).value("spread").toObject().value("cx").toDouble();
        const double gutter = scan_json(folder, 1).value("gutter").toDouble();
        dialog_child<QComboBox>(dialog, "bookScanScanningUpCombo").setCurrentIndex(2);
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanStatusLabel").text(),
                  QStringLiteral("Every scan of this book was turned."));
        const QJsonObject turned = scan_json(folder, 1);
        EXPECT_EQ(turned.value("use").toString(), QStringLiteral("right"));
        EXPECT_DOUBLE_EQ(turned.value("spread").toObject().value("cx").toDouble(), 850 - cx);
        EXPECT_DOUBLE_EQ(turned.value("gutter").toDouble(), 1 - gutter);
        EXPECT_EQ(manifest(folder).value("upTurns").toInt(), 2);

        // A tilt typed for scan 2 and not confirmed goes to scan 2 when scan 3 is clicked.
        click_strip(strip, strip_row_of_scan(strip, 1));
        auto& tilt = dialog_child<QDoubleSpinBox>(dialog, "bookScanSpreadTiltSpin");
        // The text goes into the spin box's inner line edit, since setValue would take effect at
        // once and leave nothing unconfirmed. selectAll makes the 7 replace the old value; without
        // it the digit would be added to the old text.
        QLineEdit* typed = tilt.findChild<QLineEdit*>();
        ASSERT_NE(typed, nullptr);
        typed->selectAll();
        QTest::keyClicks(typed, QStringLiteral("7"));
        // The click has to save the typed value for scan 2 before scan 3 takes over the box. The
        // values and edited marks below show that it reached scan 2 and not the scan now shown.
        click_strip(strip, strip_row_of_scan(strip, 2));
        EXPECT_EQ(dialog.shown_scan, std::optional<int>(2));
        EXPECT_DOUBLE_EQ(scan_json(folder, 1).value("spread").toObject().value("angle").toDouble(), 7.0);
        EXPECT_NE(scan_json(folder, 2).value("spread").toObject().value("angle").toDouble(), 7.0);
        EXPECT_TRUE(scan_json(folder, 1).value("edited").toBool());
        EXPECT_FALSE(scan_json(folder, 2).value("edited").toBool());
    });
}

// The cover is asked at 300 dpi when offered (or when nothing is listed),
// else at the first resolution above it, else at the highest.
TEST(BookScanPagesWindow, TheCoverIsScannedAtTheResolutionNearestAboveThreeHundred) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    // These are three ways the choice can go: 600 is the first above 300 in a list without it, 150
    // is the highest where nothing reaches 300, and an empty list falls back to 300.
    const struct {
        const char* offered;
        double dpi;
    } cases[] = {{"150,600,1200", 600}, {"75,150", 150}, {"", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        const ScratchHome home(spreads.list({&spreads.cover}));
        const ScopedEnv offered("VELMOR_FAKE_BOOK_SCANNER_DPIS", c.offered);
        const ScratchFolder books("velmor-book-cover-dpi");
        WindowHarness harness;
        with_wizard(harness, [&](BookScanDialog& dialog) {
            scan_cover(dialog, books.path() / "book");
            EXPECT_DOUBLE_EQ(manifest(books.path() / "book").value("cover").toObject().value("dpi").toDouble(),
                             c.dpi);
            // Index and turns run opposite ways: index i stands for (4 - i) % 4 quarter turns, so
            // index 3 gives 1 and index 1, Right, gives 3.
            dialog_child<QComboBox>(dialog, "bookScanUpCombo").setCurrentIndex(3);
            EXPECT_EQ(dialog.project.up_turns, 1) << "Left is one quarter turn";
        });
    }
}

// The scanner's own button scans while the step listens; a press under
// 1500 ms after the last scan counts as a double and is dropped.
TEST(BookScanPagesWindow, TheScannersButtonScansAndADoublePressIsDropped) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.list({&spreads.upright, &spreads.upright}));
    const ScopedEnv button("VELMOR_FAKE_BOOK_SCANNER_BUTTON", "1");
    const ScratchFolder books("velmor-book-button");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_pages(dialog, folder, 0);
        auto& check = dialog_child<QCheckBox>(dialog, "bookScanScannerButtonCheck");
        // A press counts while the step listens, so the test waits for that state before the first
        // one.
        ASSERT_TRUE(test::wait_until([&] { return dialog.listening_for_button; }, 5000));
        EXPECT_TRUE(check.isVisible());
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "bookScanScannerButtonHint").isVisible());
        press_test_scanner_button();
        wait_for_scan(dialog);
        EXPECT_EQ(manifest(folder).value("scans").toArray().size(), 1);
        // This press follows the finished scan at once, within the 1500 ms, and must not start
        // anything. The log line is checked in two parts because the measured time stands between
        // them.
        press_test_scanner_button();
        EXPECT_FALSE(dialog.scan_in_progress());
        EXPECT_TRUE(scanner_log_lines().last().contains(QStringLiteral("scan button press dropped: it came ")))
            << scanner_log_lines().last().toStdString();
        EXPECT_TRUE(scanner_log_lines().last().contains(QStringLiteral("(under 1500 ms counts as a double)")));
        // Waits on the wizard's own clock for the time since its last scan instead of sleeping for
        // a fixed time.
        ASSERT_TRUE(test::wait_until([&] { return dialog.since_last_scan.elapsed() >= 1500; }, 5000));
        press_test_scanner_button();
        wait_for_scan(dialog);
        EXPECT_EQ(manifest(folder).value("scans").toArray().size(), 2);

        // Unticked, the step stops listening.
        QTest::mouseClick(&check, Qt::LeftButton);
        EXPECT_FALSE(dialog.listening_for_button);
        EXPECT_FALSE(harness.setting(QStringLiteral("bookScan/scannerButton")).toBool());
    });
}

// Cancel Scan asks once and shows its notice; the book stays as it was. A
// scan the scanner writes as BMP is stored as PNG under its final name.
TEST(BookScanPagesWindow, CancellingAScanKeepsTheBookAndABmpScanIsStoredAsPng) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.list({&spreads.upright, &spreads.upright}));
    const ScopedEnv bmp("VELMOR_FAKE_BOOK_SCANNER_FORMAT", "bmp");
    // The delay leaves time to press Cancel while the scan is still running.
    const ScopedEnv delay("VELMOR_FAKE_BOOK_SCANNER_DELAY_MS", "200");
    const ScratchFolder books("velmor-book-cancel");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_pages(dialog, folder, 0);
        auto& cancel = dialog_child<QPushButton>(dialog, "bookScanCancelButton");
        auto& status = dialog_child<QLabel>(dialog, "bookScanStatusLabel");
        click(dialog_child<QPushButton>(dialog, "bookScanScanButton"));
        EXPECT_TRUE(cancel.isVisible()) << "the test scanner applies its settings itself";
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "bookScanFinishedButton").isEnabled());
        EXPECT_FALSE(dialog_child<QCheckBox>(dialog, "bookScanSystemDialogCheck").isEnabled());
        // The cancel is a request: the click returns while the scan is still ending. Until then
        // the button is disabled, so a second request cannot be made, and the notice is shown.
        click(cancel);
        EXPECT_EQ(cancel.text(), QStringLiteral("Cancelling..."));
        EXPECT_FALSE(cancel.isEnabled());
        EXPECT_EQ(status.text(), QStringLiteral("Cancelling the scan..."));
        // Taken as a plain pointer for the checks that follow. It must not be used after the wait,
        // when the notice is gone; cancel_notice itself then reads as null.
        QWidget* notice = dialog.cancel_notice;
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->objectName(), QStringLiteral("bookScanCancellingDialog"));
        EXPECT_EQ(notice->windowTitle(), QStringLiteral("Cancelling Scan"));
        wait_for_scan(dialog);
        EXPECT_EQ(status.text(), QStringLiteral("Scan cancelled."));
        EXPECT_TRUE(dialog.cancel_notice.isNull());
        EXPECT_EQ(cancel.text(), QStringLiteral("Cancel Scan"));
        EXPECT_FALSE(cancel.isVisible());
        EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "bookScanSystemDialogCheck").isEnabled());
        // A cancelled scan adds no entry and uses up no number: the next scan is spread-0001.
        EXPECT_TRUE(manifest(folder).value("scans").toArray().isEmpty());

        click(dialog_child<QPushButton>(dialog, "bookScanScanButton"));
        wait_for_scan(dialog);
        EXPECT_EQ(status.text(), QStringLiteral("Scan 1 done.")) << dialog.last_error.toStdString();
        // The full listing would show a BMP left beside the PNG. The size is then read from the
        // file itself, so the picture is checked and not just its name.
        EXPECT_EQ(listing(folder / "scans"), QStringList{"spread-0001.png"});
        EXPECT_EQ(test::identified_size(qpath(folder / "scans" / "spread-0001.png")), QStringLiteral("850x1100"));
    });
}

// Covers scanned one at a time: the front, then the back from the cover
// step, each shown by Show:, and no spine lines or cover margin.
TEST(BookScanPagesWindow, SeparateCoversAreScannedFrontThenBack) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.list({&spreads.one_page, &spreads.one_page}));
    const ScratchFolder books("velmor-book-separate");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        // Index 1 picks separate covers. Each scan then shows one cover of 300 x 600 pixels.
        dialog_child<QComboBox>(dialog, "bookScanCoverStyleCombo").setCurrentIndex(1);
        scan_cover(dialog, folder);
        auto& hint = dialog_child<QLabel>(dialog, "bookScanCoverHint");
        auto& back = dialog_child<QPushButton>(dialog, "bookScanBackCoverButton");
        // The hint leads on to the back cover, and the spine lines and the margin are left out
        // because there is no spine in a single cover.
        EXPECT_EQ(hint.text(), QStringLiteral("Check the outline of the front cover. Then turn the book over, lay the "
                                              "back cover face down on the glass and press Scan Back Cover."));
        EXPECT_TRUE(back.isVisible());
        EXPECT_FALSE(dialog_child<QDoubleSpinBox>(dialog, "bookScanCoverBindingMarginSpin").isVisible());
        EXPECT_EQ(dialog_child<BookScanPreview>(dialog, "bookScanCoverPreview").line_mode, PreviewLineMode::box_only);
        click(back);
        wait_for_scan(dialog);
        EXPECT_FALSE(back.isVisible());
        EXPECT_TRUE(dialog.showing_back_cover);
        auto& side = dialog_child<QComboBox>(dialog, "bookScanCoverSideCombo");
        EXPECT_TRUE(side.isVisible());
        EXPECT_EQ(side.currentIndex(), 1);
        EXPECT_EQ(hint.text(), QStringLiteral("Check the outline of each cover: drag its edges or the whole box. Show "
                                              "picks the cover."));
        const QJsonObject book = manifest(folder);
        EXPECT_EQ(book.value("backCover").toObject().value("file").toString(), QStringLiteral("scans/back-cover.png"));
        expect_box_near(book.value("backCover").toObject().value("outline").toObject(), 350, 500, 300, 600, 12);
        EXPECT_FALSE(book.value("capture").toObject().contains("areaInches")) << "no book area for separate covers";
        EXPECT_EQ(listing(folder / "scans"), (QStringList{"back-cover.png", "cover.png"}));
        side.setCurrentIndex(0);
        EXPECT_FALSE(dialog.showing_back_cover);
    });
}

// The book's area on the glass is its cover outline grown by 15 mm and cut
// to the glass; with Book area the page scans take only that part.
TEST(BookScanPagesWindow, PageScansTakeTheBookAreaFoundOnTheCover) {
    const ScratchFolder images("velmor-book-pages-images");
    // For left = 300 the cover spans 1 to 7 inches across and 1.5 to 9.5 down at 300 ppi, and 15
    // mm is 0.5906 inches, so x is 0.4094, y 0.9094 and the size 7.1811 x 9.1811. For left = 100
    // the cover starts at 0.3333, less than the margin: x is cut to 0 and the width ends at 0.3333
    // + 6 + 0.5906 = 6.9239, give or take rounding.
    const struct {
        int left;
        double x, y, width, height;
    } cases[] = {{300, 0.4094, 0.9094, 7.1811, 9.1811}, {100, 0.0, 0.9094, 6.9239, 9.1811}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        // A glass of 8.5 x 11.7 inches at 300 ppi with a cover of 1800 x 2400 pixels.
        const std::filesystem::path cover = images.path() / ("cover-" + std::to_string(c.left) + ".png");
        // Both corners belong to the rectangle, so + 1799 and 450 to 2849 give exactly 1800 x 2400
        // pixels.
        const std::string rectangle = "rectangle " + std::to_string(c.left) + ",450 " +
                                      std::to_string(c.left + 1799) + ",2849";
        (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                                {QStringLiteral("-size"), QStringLiteral("2550x3510"), QStringLiteral("xc:white"),
                                 QStringLiteral("-fill"), QStringLiteral("#203a6b"), QStringLiteral("-draw"),
                                 QString::fromStdString(rectangle), qpath(cover)});
        // The same picture serves the cover and the page scan; the scanner cuts the second to the
        // area it is asked for.
        const std::string list = cover.string() + ":" + cover.string();
        const ScratchHome home(list);
        const ScratchFolder books("velmor-book-area");
        const std::filesystem::path folder = books.path() / "book";
        WindowHarness harness;
        with_wizard(harness, [&](BookScanDialog& dialog) {
            scan_cover(dialog, folder);
            // x, y, width, height in inches; the outline as found may be a few pixels larger.
            const QJsonArray area = manifest(folder).value("capture").toObject().value("areaInches").toArray();
            ASSERT_EQ(area.size(), 4);
            EXPECT_NEAR(area[0].toDouble(), c.x, 0.02);
            EXPECT_NEAR(area[1].toDouble(), c.y, 0.02);
            EXPECT_NEAR(area[2].toDouble(), c.width, 0.03);
            EXPECT_NEAR(area[3].toDouble(), c.height, 0.03);
            EXPECT_EQ(dialog_child<QComboBox>(dialog, "bookScanAreaCombo").currentIndex(), 0);
            click(dialog_child<QPushButton>(dialog, "bookScanStartPagesButton"));
            EXPECT_TRUE(dialog_child<QComboBox>(dialog, "bookScanScanningAreaCombo").isVisible());
            click(dialog_child<QPushButton>(dialog, "bookScanScanButton"));
            wait_for_scan(dialog);
            const QJsonObject scan = scan_json(folder, 0);
            EXPECT_EQ(scan.value("area").toString(), QStringLiteral("book")) << json_text(scan);
            const QString size = test::identified_size(qpath(folder / "scans" / "spread-0001.png"));
            // The expected size comes from the saved area, not from the table, so that a few
            // pixels' difference in the found outline does not matter: 7.1811 x 9.1811 inches at
            // 300 dpi are 2154 x 2754 pixels.
            EXPECT_EQ(size, QStringLiteral("%1x%2")
                                .arg(std::lround(area[2].toDouble() * 300))
                                .arg(std::lround(area[3].toDouble() * 300)))
                << "the scanner took the book area only";
        });
    }
}

// A scan of 16 bits a channel (as the SANE sheet may write) takes twice the
// memory of an 8-bit one once decoded; it is read, shown and reduced all the same.
TEST(BookScanPagesWindow, ASixteenBitScanIsShownAndReduced) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home("");
    const ScratchFolder books("velmor-book-deep");
    const std::filesystem::path folder = books.path() / "book";
    std::filesystem::create_directories(folder / "scans");
    // 5000 x 3400 pixels: past the reader's default 128 MiB only at 8 bytes a pixel.
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                            {QStringLiteral("-size"), QStringLiteral("5000x3400"), QStringLiteral("gradient:#d8b888-#b09060"),
                             QStringLiteral("-fill"), QStringLiteral("#6a5a40"), QStringLiteral("-draw"),
                             QStringLiteral("rectangle 2490,0 2510,3399"), QStringLiteral("-depth"),
                             QStringLiteral("16"), qpath(folder / "scans" / "spread-0001.png")});
    // Makes sure the file really has 16 bits a channel. At 8 bytes a pixel it needs 5000 x 3400 x
    // 8 = 136,000,000 bytes, above 128 MiB (134,217,728); at 4 bytes it would need half, stay
    // below the limit and test nothing.
    ASSERT_TRUE(test::tool_output(QStringLiteral("/usr/bin/identify"), {qpath(folder / "scans" / "spread-0001.png")})
                    .contains(QStringLiteral("16-bit")));
    BookProject book;
    book.folder = folder.string();
    BookScanEntry scan;
    scan.file = "scans/spread-0001.png";
    scan.layout.box = OrientedBox{2500, 1700, 4800, 3200, 0};
    book.scans.push_back(scan);
    save_book_project(book);
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder));
        click(dialog_child<QPushButton>(dialog, "bookScanContinueButton"));
        ASSERT_EQ(dialog.stack->currentIndex(), 2);
        EXPECT_EQ(dialog_child<BookScanPreview>(dialog, "bookScanSpreadPreview").logical_size().isValid(), true);
        // The longer side is reduced to 1600, a factor of 0.32, which takes 3400 to 1088.
        EXPECT_EQ(test::identified_size(qpath(folder / "thumbs" / "spread-0001-view.jpg")),
                  QStringLiteral("1600x1088"));
        EXPECT_FALSE(dialog_child<BookPageStrip>(dialog, "bookScanPageStrip").item(0)->icon().isNull());
    });
}

// While a scan is shown, the capture controls set what Rescan This Scan
// asks for; the book's settings for the next scans stay as they were.
TEST(BookScanPagesWindow, TheCaptureControlsOfAShownScanServeItsRescanOnly) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    // One picture for the scan and one for its rescan, both the same, so the change shows in the
    // recorded resolution and not in the pixels.
    const ScratchHome home(spreads.list({&spreads.upright, &spreads.upright}));
    const ScratchFolder books("velmor-book-capture");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_pages(dialog, folder, 1);
        auto& strip = dialog_child<BookPageStrip>(dialog, "bookScanPageStrip");
        auto& note = dialog_child<QLabel>(dialog, "bookScanCaptureNote");
        auto& resolution = dialog_child<QComboBox>(dialog, "bookScanScanningResolutionCombo");
        // No scan is shown yet: the controls still stand for the next scans and the note has
        // nothing to describe.
        EXPECT_FALSE(note.isVisible());
        EXPECT_EQ(resolution.toolTip(),
                  QStringLiteral("The resolution of the next scans. Earlier scans keep their own."));
        click_strip(strip, strip_row_of_scan(strip, 0));
        EXPECT_EQ(note.text(), QStringLiteral("Scanned at 300 dpi in color."));
        // Changes what the rescan will ask for. Nothing is scanned and the book's own value stays
        // 300, as the read of book.json below shows.
        resolution.setCurrentIndex(resolution.findData(600));
        EXPECT_EQ(note.text(), QStringLiteral("Scanned at 300 dpi in color. Rescan This Scan scans it again with the "
                                              "settings above."));
        EXPECT_EQ(resolution.toolTip(),
                  QStringLiteral("The resolution Rescan This Scan uses for scan 1. The scan changes only when it is "
                                 "scanned again, and the next scans keep their setting."));
        EXPECT_EQ(manifest(folder).value("capture").toObject().value("dpi").toInt(), 300);
        auto& rescan = dialog_child<QPushButton>(dialog, "bookScanRescanButton");
        EXPECT_EQ(rescan.text(), QStringLiteral("Rescan This Scan"));
        click(rescan);
        wait_for_scan(dialog);
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanStatusLabel").text(),
                  QStringLiteral("Scan 1 was scanned again."));
        EXPECT_DOUBLE_EQ(scan_json(folder, 0).value("dpi").toDouble(), 600.0);
        EXPECT_EQ(manifest(folder).value("capture").toObject().value("dpi").toInt(), 300);
        EXPECT_EQ(listing(folder / "scans"), QStringList{"spread-0001.png"});
    });
}

// Select All Scans and its key pick every scan; the Delete key deletes the
// picks. One page per scan hides the scan area, and the cover margin stops at 2 inches.
TEST(BookScanPagesWindow, SelectAllAndTheDeleteKeyActOnEveryScan) {
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.list({&spreads.cover, &spreads.upright, &spreads.upright, &spreads.upright}));
    const ScratchFolder books("velmor-book-all");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_cover(dialog, folder);
        // Set through the dialog, not the spin box, whose own maximum would hide a missing limit:
        // 3 inches have to be cut to 2 before they are saved.
        dialog.set_cover_binding_margin(3.0);
        EXPECT_DOUBLE_EQ(manifest(folder).value("coverBindingMargin").toDouble(), 2.0);
        const auto& margin = dialog_child<QDoubleSpinBox>(dialog, "bookScanCoverBindingMarginSpin");
        // The box shows inches or millimetres depending on the regional settings in force, so both
        // are accepted: 2 x 25.4 = 50.8.
        EXPECT_DOUBLE_EQ(margin.value(), margin.suffix() == QStringLiteral(" mm") ? 50.8 : 2.0);
        click(dialog_child<QPushButton>(dialog, "bookScanStartPagesButton"));
        auto& scan_button = dialog_child<QPushButton>(dialog, "bookScanScanButton");
        for (int i = 0; i < 3; ++i) {
            click(scan_button);
            wait_for_scan(dialog);
        }
        auto& area = dialog_child<QComboBox>(dialog, "bookScanScanningAreaCombo");
        EXPECT_TRUE(area.isVisible());
        // With no scan picked this sets the next scans. It is set back to two pages below; the
        // three scans already made keep their two pages throughout, as the page numbers in the
        // question show.
        dialog_child<QComboBox>(dialog, "bookScanPagesCombo").setCurrentIndex(1);
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanStatusLabel").text(),
                  QStringLiteral("The next scans hold one page each. Earlier scans were not changed."));
        EXPECT_FALSE(area.isVisible()) << "no book area for one-page scans";
        dialog_child<QComboBox>(dialog, "bookScanPagesCombo").setCurrentIndex(0);

        click(dialog_child<QPushButton>(dialog, "bookScanSelectAllButton"));
        // The cover is in the strip too but is not among the picks, which hold scan indexes.
        EXPECT_EQ(dialog.picked_scans, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(dialog.shown_scan, std::optional<int>(2)) << "the newest scan is shown";
        EXPECT_EQ(dialog_child<QPushButton>(dialog, "bookScanDeleteScanButton").text(),
                  QStringLiteral("Delete 3 Scans"));
        click(dialog_child<QPushButton>(dialog, "bookScanBackToNextButton"));
        EXPECT_TRUE(dialog.picked_scans.empty());
        EXPECT_TRUE(scan_button.hasFocus());
        // The key goes to the Scan button, which has the focus after returning to the next pages:
        // the shortcut has to work there and not just in the strip.
        QTest::keyClick(&scan_button, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(dialog.picked_scans, (std::vector<int>{0, 1, 2}));

        DialogAnswerer answers;
        QString question;
        answers.expect(QStringLiteral("bookScanDeleteScansMessageBox"), [&](QWidget& box) {
            question = static_cast<QMessageBox&>(box).text();
            static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
        });
        QTest::keyClick(&scan_button, Qt::Key_Delete);
        ASSERT_TRUE(answers.all_answered());
        EXPECT_TRUE(question.startsWith(QStringLiteral("Delete 3 scans?\n\nScan 1: pages 1 and 2\nScan 2: pages 3 "
                                                       "and 4\nScan 3: pages 5 and 6\n")))
            << question.toStdString();
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanStatusLabel").text(), QStringLiteral("3 scans were deleted."));
        EXPECT_EQ(listing(folder / "scans"), QStringList{"cover.png"}) << "the cover stays";
        EXPECT_TRUE(manifest(folder).value("cover").isObject());
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "bookScanDeleteScanButton").isEnabled());
    });
}

// Under German regional settings lengths show in millimetres with no
// decimals, the margin boxes count in millimetres up to 50.8, and book.json
// keeps its inches with a full stop.
TEST(BookScanPagesWindow, MetricSettingsShowMillimetresAndStoreInches) {
    // Switches the default locale for the length of the test. before is initialised ahead of the
    // constructor body and so holds the old default; the destructor puts it back even when an
    // ASSERT ends the test early. The object comes before the window harness, so the widgets are
    // made under the German settings and are gone when it ends.
    struct DefaultLocale {
        QLocale before;
        DefaultLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
        ~DefaultLocale() { QLocale::setDefault(before); }
    } german;
    const ScratchFolder images("velmor-book-pages-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.list({&spreads.cover}));
    const ScratchFolder books("velmor-book-metric");
    const std::filesystem::path folder = books.path() / "book";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_cover(dialog, folder);
        // The 600 x 600 pixel cover at 300 dpi: two halves of 0.98 x 2 inches.
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanPageSizeLabel").text(), QStringLiteral("about 25 x 51 mm"));
        auto& margin = dialog_child<QDoubleSpinBox>(dialog, "bookScanCoverBindingMarginSpin");
        EXPECT_EQ(margin.suffix(), QStringLiteral(" mm"));
        EXPECT_DOUBLE_EQ(margin.maximum(), 50.8);
        // 12.7 mm / 25.4 = 0.5 inches: the box counts in millimetres while the project and the
        // file keep inches.
        margin.setValue(12.7);
        EXPECT_DOUBLE_EQ(dialog.project.cover_binding_margin, 0.5);
        // The raw text is searched, since a parsed number would no longer show how it was written;
        // a German decimal comma would make the file invalid JSON.
        QFile file(qpath(folder / "book.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("\"coverBindingMargin\": 0.5"));
        // Past the maximum the spin box stops at 50.8, which is stored as 50.8 / 25.4 = 2 inches.
        margin.setValue(60.0);
        EXPECT_DOUBLE_EQ(margin.value(), 50.8);
        EXPECT_DOUBLE_EQ(manifest(folder).value("coverBindingMargin").toDouble(), 2.0);
    });
}

}  // namespace
}  // namespace velmor::ui
