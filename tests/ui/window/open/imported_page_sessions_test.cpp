// Further pages and PDF images opened as sessions of the real window: their
// titles, paths, activation and modified state, the progress steps, the notes,
// and a multi-page TIFF opened as separate documents from a file ImageMagick
// wrote.

#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>

#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/shell/open_records.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Builds a one-layer RGBA8 document that is 10 pixels high. Only the width varies, so a test can
// recognise by it which page a session was made from.
[[nodiscard]] Document page(int width) {
    Document document(width, 10, PixelFormat::rgba8());
    document.add_pixel_layer("Page", PixelBuffer(width, 10, PixelFormat::rgba8()));
    return document;
}

// The blank document plays page 1, which is open before the call, so the vector starts at page 2.
// The active id is saved first, because the point is that adding sessions does not move the
// activation.
TEST(ImportedPageSessions, FurtherPagesOpenBehindTheActiveSession) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(8, 8, QStringLiteral("pages.tif - Page 1"));
    const std::int64_t first = window.session().id;
    std::vector<PdfImportedDocument> pages;
    pages.push_back({page(20), QStringLiteral("Page 2")});
    pages.push_back({page(30), QStringLiteral("Page 3")});
    QList<QString> notes;
    // The file name becomes the front of each new title, joined to the page's own label:
    // "pages.tif" and "Page 2" give "pages.tif - Page 2".
    window.open_extra_imported_page_sessions(QStringLiteral("pages.tif"), std::move(pages), 0, std::nullopt, notes);
    const std::vector<std::int64_t> ids = window.session_store().ids();
    // An ASSERT, because the loop below indexes up to ids[2] and would read past the end of a
    // shorter list.
    ASSERT_EQ(ids.size(), 3U);
    EXPECT_EQ(window.session().id, first);
    const QString titles[] = {QStringLiteral("pages.tif - Page 2"), QStringLiteral("pages.tif - Page 3")};
    const int widths[] = {20, 30};
    for (int i = 0; i < 2; ++i) {
        // ids[0] is the blank document, so page i sits at i + 1: for i = 1 that is ids[2], titled
        // "pages.tif - Page 3" and 30 wide.
        const DocumentSession* added = window.session_with_id(ids[static_cast<std::size_t>(i) + 1]);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->title, titles[i]);
        EXPECT_TRUE(added->file_path.isEmpty());
        EXPECT_EQ(added->document.width(), widths[i]);
    }
    // The total counts the page that is already open: two pages passed in make "of 3", and the
    // last one is number 3.
    EXPECT_EQ(window.open_progress_stats().steps.last(), QStringLiteral("Opening page 3 of 3..."));
    EXPECT_TRUE(notes.isEmpty());

    // Nothing to open: no progress step, nothing added.
    const qsizetype steps = window.open_progress_stats().steps.size();
    window.open_extra_imported_page_sessions(QStringLiteral("none.tif"), {}, 0, std::nullopt, notes);
    EXPECT_EQ(window.session_store().ids().size(), 3U);
    // The steps pile up over the window's life, so the check compares with the count taken just
    // before the call instead of with zero.
    EXPECT_EQ(window.open_progress_stats().steps.size(), steps);
}

// Three calls run on one window, so the ids add up: the blank document, then one 16-bit page, then
// two indexed pages at positions 2 and 3.
TEST(ImportedPageSessions, APageDepthIsAppliedAndAPaletteRequestConvertsEightBitPages) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(8, 8, QStringLiteral("doc.pdf - Page 1"));
    std::vector<PdfImportedDocument> pages;
    pages.push_back({page(20), QStringLiteral("Page 2")});
    QList<QString> notes;
    // page() builds 8-bit pixels, so finding u16 in the new session shows that the requested depth
    // was applied on the way in.
    window.open_extra_imported_page_sessions(QStringLiteral("doc.pdf"), std::move(pages), 0, BitDepth::u16, notes);
    const std::vector<std::int64_t> ids = window.session_store().ids();
    ASSERT_EQ(ids.size(), 2U);
    EXPECT_EQ(window.session_with_id(ids[1])->document.color_state().depth, BitDepth::u16);

    // A fresh vector, because the first one was moved from.
    std::vector<PdfImportedDocument> indexed;
    indexed.push_back({page(20), QStringLiteral("Page 2")});
    indexed.push_back({page(20), QStringLiteral("Page 3")});
    window.open_extra_imported_page_sessions(QStringLiteral("doc.pdf"), std::move(indexed), 3, BitDepth::u8, notes);
    EXPECT_TRUE(notes.isEmpty());
    const std::vector<std::int64_t> palette_ids = window.session_store().ids();
    ASSERT_EQ(palette_ids.size(), 4U);
    for (std::size_t i = 2; i < 4; ++i) {
        const Document& converted = window.session_with_id(palette_ids[i])->document;
        // An ASSERT, because the next line dereferences palette_editing().
        ASSERT_TRUE(converted.palette_editing());
        EXPECT_FALSE(converted.palette_editing()->colors.empty());
        EXPECT_TRUE(converted.indexed_palette());
    }

    // Deeper pages stay RGB, with one note for all of them.
    std::vector<PdfImportedDocument> deep;
    for (const char* name : {"Page 2", "Page 3"}) {
        Document sixteen = page(20);
        // The conversion changes the document in place, so each page gets its own document, which
        // is then moved into the list.
        convert_document_depth(sixteen, BitDepth::u16);
        deep.push_back({std::move(sixteen), QString::fromLatin1(name)});
    }
    window.open_extra_imported_page_sessions(QStringLiteral("doc.pdf"), std::move(deep), 3, BitDepth::u16, notes);
    // The notes were still empty after the second call, so comparing the whole list proves that
    // two refused pages added a single note.
    EXPECT_EQ(notes, QList<QString>{QStringLiteral("The pages stayed RGB: Indexed color needs flattened 8-bit pages.")});
}

// Unlike the further pages of a file, which stay behind the active session, extracted images take
// over the activation, and the first of them gets it.
TEST(ImportedPageSessions, PdfImagesOpenAsModifiedPathlessSessionsTheFirstActive) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(8, 8, QStringLiteral("Before"));
    std::vector<PdfImportedImage> images;
    // The third member is the image's own format. It comes back below as the extension that Save
    // As offers.
    images.push_back({page(11), QStringLiteral("scan.pdf image 1"), QStringLiteral("jpg")});
    images.push_back({page(12), QStringLiteral("scan.pdf image 2"), QStringLiteral("png")});
    images.push_back({page(13), QStringLiteral("scan.pdf image 3"), QStringLiteral("tif")});
    // The images are handed over as finished documents, and the test puts no file at this path.
    window.open_imported_pdf_images(QStringLiteral("/tmp/scan.pdf"), std::move(images),
                                    {QStringLiteral("Image 2 had no colour profile")});
    const std::vector<std::int64_t> ids = window.session_store().ids();
    ASSERT_EQ(ids.size(), 4U);
    EXPECT_EQ(window.session().title, QStringLiteral("scan.pdf image 1"));
    const char* extensions[] = {"jpg", "png", "tif"};
    for (std::size_t i = 0; i < 3; ++i) {
        // ids[0] is the document "Before", so image i is at i + 1.
        const DocumentSession* image = window.session_with_id(ids[i + 1]);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->file_path.isEmpty());
        EXPECT_EQ(image->save_as_extension, QString::fromLatin1(extensions[i]));
        // The test made no edit, so the modified state comes from the opening itself.
        EXPECT_TRUE(session_is_modified(*image)) << i;
    }
    // The note speaks of image 2 but is kept by the active session, which is image 1.
    EXPECT_EQ(window.session().import_notes, QList<QString>{QStringLiteral("Image 2 had no colour profile")});
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("Image 2 had no colour profile")))
        << window.statusBar()->currentMessage().toStdString();
}

TEST(ImportedPageSessions, ATiffOpenedAsSeparateDocumentsKeepsItsFirstPageActive) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("three.tif"));
    // One -size serves the three colours after it, and writing three images to one .tif gives
    // three pages of 9x7. execute() returns the exit code, or a negative value if the program
    // cannot start, so a missing ImageMagick stops the test here.
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {QStringLiteral("-size"), QStringLiteral("9x7"), QStringLiteral("xc:red"),
                                 QStringLiteral("xc:lime"), QStringLiteral("xc:blue"), path}),
              0);
    // Stores the choice before the open, so the pages become documents without the question box,
    // for which this test has no answer ready.
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("imports/tiffPagesOpen"), QStringLiteral("documents"));
    });
    MainWindow& window = harness.window();
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    const std::vector<std::int64_t> ids = window.session_store().ids();
    // Prints the window's last open failure if the count is wrong, since a failed read would
    // otherwise show only as too few sessions.
    ASSERT_EQ(ids.size(), 3U) << window.last_open_failure().toStdString();
    EXPECT_EQ(window.session().id, ids.front());
    // Starts at 1 because the title and path rules checked here are those of the pages after the
    // first.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const DocumentSession* further = window.session_with_id(ids[i]);
        EXPECT_TRUE(further->title.startsWith(QStringLiteral("three.tif - "))) << further->title.toStdString();
        EXPECT_TRUE(further->file_path.isEmpty());
    }
}

}  // namespace
}  // namespace velmor::ui
