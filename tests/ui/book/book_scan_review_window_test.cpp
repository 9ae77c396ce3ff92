// The wizard's review step in the real main window, on a book scanned with
// the test scanner from spreads ImageMagick draws: the page list's labels,
// drops, delete, blank pages and pages of their own output, each read back
// from book.json; the export with the scripted recognition engine, read by
// pdfinfo, pdfimages and pdftotext; and exports onto the book's own files.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ocr/fake_engine.h"
#include "ocr/recognition.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "book_wizard_harness.h"
#include "ui/book/book_project_file.h"
#include "ui/book_scan/book_pages_list.h"
#include "ui/book_scan/book_scan_dialog.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;
using test::ScopedEnv;
using test::ScratchFolder;
using test::WindowHarness;

[[nodiscard]] QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Runs ImageMagick with the arguments in the order given, the output path last. Its output is not
// looked at.
void convert(const QStringList& arguments) {
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"), arguments);
}

// A cover spread and a page spread on an 850 x 1100 glass; the book lies at
// (100, 200) to (700, 800).
struct Spreads {
    // Both paths are ready when this body runs, because members are initialized in the order they
    // are declared and root comes first. In each picture the book covers 100 to 699 and 200 to 799
    // inclusive, 600 x 600 pixels; the cover's spine is a dark bar 21 pixels wide around x = 400.
    explicit Spreads(const ScratchFolder& folder) : root(folder.path()) {
        convert({QStringLiteral("-size"), QStringLiteral("850x1100"), QStringLiteral("xc:white"), QStringLiteral("-fill"),
                 QStringLiteral("#203a6b"), QStringLiteral("-draw"), QStringLiteral("rectangle 100,200 699,799"),
                 QStringLiteral("-fill"), QStringLiteral("#0c1530"), QStringLiteral("-draw"),
                 QStringLiteral("rectangle 390,200 410,799"), qpath(cover)});
        // The page spread has a thin gutter, 398 to 402, at the middle of the book, and one dark
        // bar in each half, so neither page is plain paper.
        convert({QStringLiteral("-size"), QStringLiteral("850x1100"), QStringLiteral("xc:white"), QStringLiteral("-fill"),
                 QStringLiteral("#d8b888"), QStringLiteral("-draw"), QStringLiteral("rectangle 100,200 699,799"),
                 QStringLiteral("-fill"), QStringLiteral("#6a5a40"), QStringLiteral("-draw"),
                 QStringLiteral("rectangle 398,200 402,799"), QStringLiteral("-fill"), QStringLiteral("#3a3025"),
                 QStringLiteral("-draw"), QStringLiteral("rectangle 150,260 360,270"), QStringLiteral("-draw"),
                 QStringLiteral("rectangle 450,260 660,270"), qpath(spread)});
    }
    // Has to stay above cover and spread, whose initializers read it.
    std::filesystem::path root;
    std::filesystem::path cover = root / "cover.png";
    std::filesystem::path spread = root / "spread.png";
};

// Points the home, settings and documents folders into a scratch folder and tells the test scanner
// which pictures to use. The folder is declared first because the variables below are built from
// its path, and they are undone before it is destroyed. images is a list of paths joined by
// colons; the tests pass three, for the cover and the two spreads that scan_book scans.
struct ScratchHome {
    explicit ScratchHome(const std::string& images) : scanner("VELMOR_FAKE_BOOK_SCANNER", images.c_str()) {}
    ScratchFolder home{"velmor-book-review-home"};
    ScopedEnv home_env{"HOME", home.path().c_str()};
    ScopedEnv config_env{"XDG_CONFIG_HOME", (home.path() / ".config").c_str()};
    ScopedEnv documents_env{"XDG_DOCUMENTS_DIR", (home.path() / "Documents").c_str()};
    ScopedEnv scanner;
};

void with_wizard(WindowHarness& harness, const std::function<void(BookScanDialog&)>& body) {
    test::with_book_wizard(harness, body);
}

// An EXPECT is used because a function that returns a value cannot hold an ASSERT. A manifest that
// does not open marks the test as failed and gives empty bytes.
[[nodiscard]] QByteArray manifest_bytes(const std::filesystem::path& folder) {
    QFile file(qpath(folder / "book.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The manifest is replaced whole on every save, so a save gives it a new inode.
[[nodiscard]] ino_t manifest_inode(const std::filesystem::path& folder) {
    // Zeroed, so that a failed stat returns 0 instead of an undefined number, besides failing the
    // test.
    struct stat info {};
    EXPECT_EQ(::stat((folder / "book.json").c_str(), &info), 0);
    return info.st_ino;
}

// A click on a disabled button would do nothing and the test would fail somewhere later, so the
// state is checked first. The ASSERT leaves only this helper: the caller carries on after a
// failure.
void click(QPushButton& button) {
    ASSERT_TRUE(button.isEnabled()) << button.objectName().toStdString();
    QTest::mouseClick(&button, Qt::LeftButton);
}

// The cover and two spreads, then Finished: the review step.
void scan_book(BookScanDialog& dialog, const std::filesystem::path& folder) {
    dialog_child<QLineEdit>(dialog, "bookScanFolderEdit").setText(qpath(folder));
    // The colon and the question mark are there for the export test, which checks the file name
    // offered for this title.
    dialog_child<QLineEdit>(dialog, "bookScanTitleEdit").setText(QStringLiteral("Sea: Book?"));
    click(dialog_child<QPushButton>(dialog, "bookScanCoverButton"));
    // Scanning goes on after the click returns, so each scan is waited for, up to 10 seconds. The
    // pages of the stack that the tests rely on are 0 for the setup, 1 after the cover and 3 for
    // the review step.
    ASSERT_TRUE(test::wait_until([&] { return !dialog.scan_in_progress(); }, 10000));
    ASSERT_EQ(dialog.stack->currentIndex(), 1) << dialog.last_error.toStdString();
    click(dialog_child<QPushButton>(dialog, "bookScanStartPagesButton"));
    for (int i = 0; i < 2; ++i) {
        click(dialog_child<QPushButton>(dialog, "bookScanScanButton"));
        ASSERT_TRUE(test::wait_until([&] { return !dialog.scan_in_progress(); }, 10000));
    }
    // The two spreads only; the cover is not counted in scans.
    ASSERT_EQ(dialog.project.scans.size(), 2u) << dialog.last_error.toStdString();
    click(dialog_child<QPushButton>(dialog, "bookScanFinishedButton"));
    ASSERT_EQ(dialog.stack->currentIndex(), 3);
}

// The texts as the user reads them, in row order, marks such as "(B/W)" included.
[[nodiscard]] QStringList labels(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) {
        texts << list.item(i)->text();
    }
    return texts;
}

// [kind, scan, side (1 right), turns, own output or -1] of each stored page, as
// the manifest reads back; none without an edited order.
[[nodiscard]] std::optional<std::vector<std::vector<int>>> stored_pages(const std::filesystem::path& folder) {
    QString message;
    // Reads the saved file afresh instead of asking the dialog, so a change that was shown but not
    // saved is noticed. A manifest that does not load fails the test and then looks like one
    // without an edited order.
    const std::optional<BookProject> book = load_book_project(qpath(folder), &message);
    EXPECT_TRUE(book.has_value()) << message.toStdString();
    // No order and an empty order are different answers: nothing is returned for the first, an
    // empty list for a book whose pages were all deleted.
    if (!book || !book->pages) {
        return std::nullopt;
    }
    std::vector<std::vector<int>> pages;
    for (const BookPageRef& page : *book->pages) {
        // Five numbers in the order listed_pages uses, so the two can be compared directly. A
        // blank page without its own output reads {1, -1, 0, 0, -1}.
        pages.push_back({static_cast<int>(page.kind), page.scan, page.side == BookPageSide::right ? 1 : 0, page.turns,
                         page.output ? static_cast<int>(*page.output) : -1});
    }
    return pages;
}

// The same five numbers taken from the data each list item carries, which is what the widget shows
// and not what is on disk.
[[nodiscard]] std::vector<std::vector<int>> listed_pages(const QListWidget& list) {
    std::vector<std::vector<int>> pages;
    for (int i = 0; i < list.count(); ++i) {
        const QVariantList page = list.item(i)->data(Qt::UserRole).toList();
        pages.push_back({page[0].toInt(), page[1].toInt(), page[2].toInt(), page[3].toInt(), page[4].toInt()});
    }
    return pages;
}

// Replaces the selection but leaves the current row alone, so tests that need a current row set it
// themselves. Each row has to exist, as item() gives null for others.
void select_rows(QListWidget& list, const std::vector<int>& rows) {
    list.clearSelection();
    for (const int row : rows) {
        list.item(row)->setSelected(true);
    }
}

// Drops the payload at the point of the viewport as a drag would.
bool drop(BookPagesList& list, const QByteArray& payload, QPoint at) {
    // The events go to the viewport, where an item view receives its drags. A payload refused on
    // entering is never dropped, as in a real drag, and the result is then false.
    QMimeData data;
    data.setData(QString::fromLatin1(kBookPagesMimeType), payload);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent dropped(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &dropped);
    // Gives work queued by the drop a chance to run before the caller looks at the list.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    return dropped.isAccepted();
}

// A point in the left half of the item: the drop lands before it; past the
// last item's centre it lands at the end.
[[nodiscard]] QPoint before_row(const QListWidget& list, int row) {
    // Any row from the count upwards means the end. The list must not be empty, since the point is
    // taken from its last item.
    if (row >= list.count()) {
        const QRect last = list.visualItemRect(list.item(list.count() - 1));
        return QPoint(last.right() - 2, last.center().y());
    }
    const QRect rect = list.visualItemRect(list.item(row));
    return QPoint(rect.left() + 2, rect.center().y());
}

// One book is taken through the edits one after another, so each step starts from the list the
// step before left. After nearly every edit the list is compared with the manifest read back from
// disk.
TEST(BookScanReviewWindow, PagesAreDroppedDeletedBlankedAndGivenTheirOwnOutput) {
    const ScratchFolder images("velmor-book-review-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.cover.string() + ":" + spreads.spread.string() + ":" + spreads.spread.string());
    const ScratchFolder books("velmor-book-review");
    const std::filesystem::path folder = books.path() / "sea";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_book(dialog, folder);
        auto& list = dialog_child<BookPagesList>(dialog, "bookScanPagesList");
        // The cover spread gives the front and the back cover, and the two page spreads give two
        // pages each. The numbers are places in the book, which is why the first page inside is 2.
        ASSERT_EQ(labels(list), (QStringList{"Front cover", "2", "3", "4", "5", "Back cover"}));
        EXPECT_FALSE(stored_pages(folder).has_value()) << "the generated order is not stored";
        EXPECT_FALSE(list.item(1)->icon().isNull());
        EXPECT_EQ(dialog_child<QLabel>(dialog, "bookScanReviewSummary").text().left(9), QStringLiteral("6 page(s)"));

        // Delete the page labelled 5: front cover, three pages, back cover.
        select_rows(list, {4});
        click(dialog_child<QPushButton>(dialog, "bookScanDeletePagesButton"));
        ASSERT_EQ(labels(list), (QStringList{"Front cover", "2", "3", "4", "Back cover"}));
        // The five rows kept here are the pieces that the reordering below is described with.
        const std::vector<std::vector<int>> before = listed_pages(list);
        // Also fails when no order is stored, because an empty optional never equals a list.
        EXPECT_EQ(stored_pages(folder), before);

        // The page labelled 3 in black and white.
        select_rows(list, {2});
        // NoUpdate makes the row current without touching the selection just made.
        list.setCurrentRow(2, QItemSelectionModel::NoUpdate);
        auto& own = dialog_child<QComboBox>(dialog, "bookScanPageOutputCombo");
        ASSERT_TRUE(own.isEnabled());
        // The entry is found by its value and not its text: 2 is the one labelled "(B/W)" in the
        // list, and -1 takes the page's own output away again.
        own.setCurrentIndex(own.findData(2));
        EXPECT_EQ(labels(list), (QStringList{"Front cover", "2", "3 (B/W)", "4", "Back cover"}));
        EXPECT_EQ(stored_pages(folder).value().at(2)[4], 2);
        // Relabelling the page must not lose the selection.
        EXPECT_TRUE(list.item(2)->isSelected());
        own.setCurrentIndex(own.findData(-1));
        EXPECT_EQ(list.item(2)->text(), QStringLiteral("3"));
        EXPECT_EQ(stored_pages(folder).value().at(2)[4], -1);

        // Rows 1 and 2 dropped before row 4: 0, 3, 1, 2, 4 with the moved rows selected.
        select_rows(list, {1, 2});
        ASSERT_TRUE(drop(list, list.drag_payload({1, 2}), before_row(list, 4)));
        ASSERT_TRUE(test::wait_until([&] { return listed_pages(list)[1] == before[3]; }, 5000));
        EXPECT_EQ(listed_pages(list), (std::vector<std::vector<int>>{before[0], before[3], before[1], before[2],
                                                                    before[4]}));
        // The gap before row 4 becomes row 2 once the two rows above it are taken out, so the
        // moved pages end up in rows 2 and 3.
        EXPECT_EQ(dialog.selected_review_rows(), (std::vector<int>{2, 3}));
        EXPECT_EQ(stored_pages(folder), listed_pages(list));

        // Drops that change nothing save nothing.
        const ino_t saved = manifest_inode(folder);
        const std::vector<std::vector<int>> now = listed_pages(list);
        // Before the first selected row, between the two, and just after the last: in all three
        // places rows 2 and 3 stay where they are.
        for (const int target : {2, 3, 4}) {
            select_rows(list, {2, 3});
            ASSERT_TRUE(drop(list, list.drag_payload({2, 3}), before_row(list, target))) << target;
            QCoreApplication::processEvents();
            EXPECT_EQ(listed_pages(list), now) << target;
            EXPECT_EQ(dialog.selected_review_rows(), (std::vector<int>{2, 3})) << target;
        }
        EXPECT_EQ(manifest_inode(folder), saved);

        // Another list's drag data is refused; rows out of range are dropped.
        BookPagesList other;
        // The payload says which list it came from, so row numbers of another list are not applied
        // to this one.
        EXPECT_FALSE(drop(list, other.drag_payload({0, 1}), before_row(list, 0)));
        EXPECT_EQ(listed_pages(list), now);
        QMimeData data;
        // An empty drag payload is the part that names the list; the rows are appended by hand. Of
        // "2,x,7,-1" only 2 is left, because x is no number and 7 and -1 lie outside the five
        // rows.
        data.setData(QString::fromLatin1(kBookPagesMimeType), list.drag_payload({}) + "2,x,7,-1");
        EXPECT_EQ(list.dragged_rows(&data), (std::optional<std::vector<int>>{{2}}));
        data.setData(QString::fromLatin1(kBookPagesMimeType), list.drag_payload({}));
        // The right list but no usable row counts as no drag at all, not as an empty one.
        EXPECT_FALSE(list.dragged_rows(&data).has_value());
        // Row 5 is one past the last of five, so the point in the last item's right half means the
        // end.
        EXPECT_EQ(list.insertion_row(before_row(list, 5)), 5);

        // Turn twice restores the page; a blank page goes after the current row.
        select_rows(list, {1});
        list.setCurrentRow(1, QItemSelectionModel::NoUpdate);
        click(dialog_child<QPushButton>(dialog, "bookScanRotatePagesButton"));
        // One click adds two turns, which puts the page upside down; the second click wraps round
        // to 0 and not to 4.
        EXPECT_EQ(listed_pages(list)[1][3], 2);
        EXPECT_EQ(stored_pages(folder).value().at(1)[3], 2);
        click(dialog_child<QPushButton>(dialog, "bookScanRotatePagesButton"));
        EXPECT_EQ(listed_pages(list)[1][3], 0);
        list.setCurrentRow(2);
        click(dialog_child<QPushButton>(dialog, "bookScanBlankPageButton"));
        EXPECT_EQ(list.item(3)->text(), QStringLiteral("Blank"));
        EXPECT_EQ(list.currentRow(), 3);
        EXPECT_EQ(stored_pages(folder), listed_pages(list));
        // Kind 1 is a blank page. It has no scan, which is stored as -1.
        EXPECT_EQ(listed_pages(list)[3], (std::vector<int>{1, -1, 0, 0, -1}));

        // Every page deleted: an empty stored order, and nothing to export.
        list.selectAll();
        click(dialog_child<QPushButton>(dialog, "bookScanDeletePagesButton"));
        EXPECT_EQ(list.count(), 0);
        // An empty order must be stored as such. Were it left out, the book would read as one
        // without an edited order.
        EXPECT_EQ(stored_pages(folder), std::vector<std::vector<int>>{}) << manifest_bytes(folder).toStdString();
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "bookScanReviewSummary").text().startsWith(QStringLiteral("0 page(s)")));
        QString error;
        {
            // The message box holds up the export until it is closed, so its answer is set up
            // before the call.
            DialogAnswerer answers;
            answers.expect(QStringLiteral("bookScanErrorMessageBox"), [&](QWidget& box) {
                error = static_cast<QMessageBox&>(box).text();
                static_cast<QMessageBox&>(box).accept();
            });
            EXPECT_FALSE(dialog.export_pdf(qpath(books.path() / "empty.pdf"), false));
        }
        EXPECT_EQ(error, QStringLiteral("The book has no pages to export."));
        EXPECT_FALSE(std::filesystem::exists(books.path() / "empty.pdf"));
    });
}

[[nodiscard]] int count_of(const QString& text, const QString& part) { return static_cast<int>(text.count(part)); }

// Exports seven pages, one blank and one in black and white, while something tries to close both
// windows, and then reads the PDF with outside tools.
TEST(BookScanReviewWindow, TheBookIsExportedAsASearchablePdfThroughTheExportButton) {
    const ScratchFolder images("velmor-book-review-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.cover.string() + ":" + spreads.spread.string() + ":" + spreads.spread.string());
    const ScratchFolder books("velmor-book-review");
    const std::filesystem::path folder = books.path() / "sea";
    const ScopedEnv lines("VELMOR_FAKE_OCR", "20,20,200,30=Velmor book line");
    // Slow enough that the progress dialog shows while pages remain.
    const ScopedEnv delay("VELMOR_FAKE_OCR_DELAY_MS", "150");
    // The configuration is read from the two variables above, so they have to be set first.
    const std::optional<ocr::FakeEngineConfig> config = ocr::fake_engine_config_from_environment();
    ASSERT_TRUE(config.has_value());
    // The engine is set for the whole process and not for this window. It is put back at the end
    // of the test, which is reached even when an ASSERT in the wizard's body fails, since that
    // leaves only the lambda.
    ocr::set_engines_for_testing([engine = ocr::make_fake_engine(*config)] { return ocr::EngineList{engine}; });
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_book(dialog, folder);
        auto& list = dialog_child<BookPagesList>(dialog, "bookScanPagesList");
        list.setCurrentRow(2);
        click(dialog_child<QPushButton>(dialog, "bookScanBlankPageButton"));
        select_rows(list, {1});
        list.setCurrentRow(1, QItemSelectionModel::NoUpdate);
        auto& own = dialog_child<QComboBox>(dialog, "bookScanPageOutputCombo");
        own.setCurrentIndex(own.findData(2));
        // The blank page takes place 4 without showing a number, and the pages after it count on
        // as 5 and 6.
        ASSERT_EQ(labels(list), (QStringList{"Front cover", "2 (B/W)", "3", "Blank", "5", "6", "Back cover"}));
        auto& searchable = dialog_child<QCheckBox>(dialog, "bookScanSearchableCheck");
        searchable.setChecked(true);
        // Ticking the box saves at once, without waiting for the export.
        EXPECT_TRUE(load_book_project(qpath(folder)).value().searchable);

        // The PDF goes into the book's own folder on purpose, to see that it outlives the clean-up
        // of that folder.
        const std::filesystem::path target = folder / "Sea_ Book_.pdf";
        QString offered;
        QString kept_question;
        // Starts as true, so the check below also fails when the progress dialog never came up.
        bool closed_mid_export = true;
        QString progress_label;
        {
            DialogAnswerer answers;
            answers.expect(QStringLiteral("bookScanExportFileDialog"), test::save_dialog_answer(qpath(target), &offered));
            // The main window stays while the export runs; so does the wizard.
            answers.expect(QStringLiteral("bookScanExportProgress"), [&](QWidget& progress) {
                progress_label = static_cast<QProgressDialog&>(progress).labelText();
                closed_mid_export = harness.window().close();
                dialog.reject();
            });
            answers.expect(QStringLiteral("bookScanKeepFolderMessageBox"), [&](QWidget& box) {
                kept_question = static_cast<QMessageBox&>(box).text();
                // No means the scans are not kept, which leads to the checks of the emptied folder
                // below.
                static_cast<QMessageBox&>(box).button(QMessageBox::No)->click();
            });
            // All answers are in place by now, because the file dialog, the progress and the
            // question come up before this click returns.
            click(dialog_child<QPushButton>(dialog, "bookScanExportButton"));
            EXPECT_TRUE(answers.all_answered());
        }
        EXPECT_FALSE(closed_mid_export);
        EXPECT_TRUE(harness.window().isVisible());
        EXPECT_TRUE(progress_label.startsWith(QStringLiteral("Recognizing text and writing page "))) << progress_label.toStdString();
        EXPECT_EQ(offered, qpath(target)) << "the title's colon and question mark become underscores";
        EXPECT_TRUE(kept_question.startsWith(QStringLiteral("The PDF is written."))) << kept_question.toStdString();
        EXPECT_EQ(dialog.stack->currentIndex(), 0) << "a new book starts";
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "bookScanSetupResult").text().startsWith(QStringLiteral("Wrote 7 page(s) to ")));
        EXPECT_EQ(harness.setting(QStringLiteral("ocr/engine")).toString().isEmpty(), false);

        // No kept folder: the scans and manifest go, the PDF inside stays.
        ASSERT_TRUE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(folder / "book.json"));
        EXPECT_FALSE(std::filesystem::exists(folder / "scans"));

        const QString info = test::tool_output(QStringLiteral("/usr/bin/pdfinfo"), {qpath(target)});
        // The word boundary keeps 7 from matching the start of a longer number such as 70.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+7\\b")))) << info.toStdString();
        // pdfimages prints a line of column names and a line of dashes first; what follows is one
        // row for each image.
        const QStringList rows = test::tool_output(QStringLiteral("/usr/bin/pdfimages"), {QStringLiteral("-list"), qpath(target)})
                                     .split(QLatin1Char('\n'))
                                     .mid(2);
        // One image on each page, the blank page included.
        ASSERT_EQ(rows.size(), 7) << rows.join('\n').toStdString();
        for (int i = 0; i < rows.size(); ++i) {
            // Runs of spaces between the columns become single ones, so the fields can be counted:
            // 0 is the page and 7 the bits per component.
            const QStringList fields = rows[i].simplified().split(QLatin1Char(' '));
            ASSERT_GE(fields.size(), 8);
            EXPECT_EQ(fields[0].toInt(), i + 1);
            // Only the second page was set to black and white, so it alone has 1 bit.
            EXPECT_EQ(fields[7].toInt(), i == 1 ? 1 : 8) << "bpc of page " << i + 1;
        }
        // The dash sends the text to standard output instead of a file.
        const QString text = test::tool_output(QStringLiteral("/usr/bin/pdftotext"), {qpath(target), QStringLiteral("-")});
        EXPECT_EQ(count_of(text, QStringLiteral("Velmor book line")), 6) << "every page but the blank one";
    });
    ocr::set_engines_for_testing({});
}

TEST(BookScanReviewWindow, AnExportOntoTheBooksOwnFilesIsRefusedAndTheNameGetsPdf) {
    const ScratchFolder images("velmor-book-review-images");
    const Spreads spreads(images);
    const ScratchHome home(spreads.cover.string() + ":" + spreads.spread.string() + ":" + spreads.spread.string());
    const ScratchFolder books("velmor-book-review");
    const std::filesystem::path folder = books.path() / "sea";
    WindowHarness harness;
    with_wizard(harness, [&](BookScanDialog& dialog) {
        scan_book(dialog, folder);
        const QByteArray before = manifest_bytes(folder);
        for (const std::filesystem::path& target :
             {folder / "book.json", folder / "scans" / "cover.png", folder / "scans" / "book.pdf",
              folder / "thumbs" / "x"}) {
            QString error;
            // A fresh one for each target, so each export has to bring up its own message.
            DialogAnswerer answers;
            answers.expect(QStringLiteral("bookScanErrorMessageBox"), [&](QWidget& box) {
                error = static_cast<QMessageBox&>(box).text();
                static_cast<QMessageBox&>(box).accept();
            });
            EXPECT_FALSE(dialog.export_pdf(qpath(target), true)) << target;
            EXPECT_TRUE(error.startsWith(QStringLiteral("The PDF cannot be written onto the book's own files")))
                << target << error.toStdString();
            // Refusing must come before anything is written, so the manifest is the same to the
            // byte and the wizard is still on the review step.
            EXPECT_EQ(manifest_bytes(folder), before) << target;
            EXPECT_EQ(dialog.stack->currentIndex(), 3);
        }
        EXPECT_TRUE(std::filesystem::exists(folder / "scans" / "cover.png"));
        EXPECT_FALSE(std::filesystem::exists(folder / "scans" / "book.pdf"));

        // A name without the extension gets it; the wizard stays on the step.
        EXPECT_TRUE(dialog.export_pdf(qpath(books.path() / "plain"), false)) << dialog.last_error.toStdString();
        EXPECT_TRUE(std::filesystem::exists(books.path() / "plain.pdf"));
        EXPECT_FALSE(std::filesystem::exists(books.path() / "plain"));
        EXPECT_EQ(dialog.stack->currentIndex(), 3);
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "bookScanReviewSummary").text().startsWith(QStringLiteral("Wrote 6 page(s)")));
        // Here the book stays as it was, unlike after the export button's question was answered
        // with No.
        EXPECT_TRUE(std::filesystem::exists(folder / "book.json"));
    });
}

}  // namespace
}  // namespace velmor::ui
