// Books assembled from scans that ImageMagick writes, exported to PDF and
// read back with poppler's tools.

#include <gtest/gtest.h>

#include <QString>

#include <sys/wait.h>

#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ocr/fake_engine.h"
#include "ocr/tesseract_engine.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/book/book_pdf_writer.h"
#include "ui/book/book_project_file.h"

namespace velmor::ui {
namespace {

// A status of -1 means that the command could not be started or did not exit normally.
struct CommandOutput {
    int status = -1;
    std::string text;  // standard output
};

// popen() runs the command through the shell, so callers can use pipes and redirections. Only
// standard output is captured; most callers append 2>&1 so that error text shows up in failure
// messages.
CommandOutput run_command(const std::string& command) {
    CommandOutput output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.text.append(buffer, read);
    }
    // pclose() waits for the command and returns a wait status, whose exit code is valid only
    // after a normal exit. For a pipeline this is the status of its last command.
    const int status = pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string shell_quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct ImageRow {
    int page = 0;
    int width = 0;
    int height = 0;
    std::string color;
    int bpc = 0;
    std::string encoding;
};

// The rows of `pdfimages -list`.
std::vector<ImageRow> pdf_images(const std::filesystem::path& pdf) {
    const CommandOutput listed = run_command("/usr/bin/pdfimages -list " + shell_quoted(pdf) + " 2>&1");
    // The ASSERT macros need a function returning void, so helpers that return a value use EXPECT
    // and carry on with whatever text they got.
    EXPECT_EQ(listed.status, 0) << listed.text;
    std::istringstream lines(listed.text);
    std::string line;
    std::vector<ImageRow> rows;
    int skipped = 0;
    while (std::getline(lines, line)) {
        // The first two lines are the column titles and a rule of dashes.
        if (skipped < 2) {
            ++skipped;
            continue;
        }
        std::istringstream fields(line);
        ImageRow row;
        int number = 0;
        std::string type;
        int components = 0;
        fields >> row.page >> number >> type >> row.width >> row.height >> row.color >> components >> row.bpc >>
            row.encoding;
        // Extraction fails on a line with missing or non-numeric columns, and such a line gives no
        // row. Columns after the encoding are ignored.
        if (fields) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::string pdf_info(const std::filesystem::path& pdf) {
    const CommandOutput info = run_command("/usr/bin/pdfinfo " + shell_quoted(pdf) + " 2>&1");
    EXPECT_EQ(info.status, 0) << info.text;
    return info.text;
}

std::string pdf_text(const std::filesystem::path& pdf) {
    // The dash sends the text to standard output instead of a file beside the PDF.
    const CommandOutput text = run_command("/usr/bin/pdftotext " + shell_quoted(pdf) + " - 2>&1");
    EXPECT_EQ(text.status, 0) << text.text;
    return text.text;
}

void magick(const std::string& arguments) {
    const CommandOutput made = run_command("/usr/bin/convert " + arguments + " 2>&1");
    // A failed ASSERT leaves only this function; the calling test or SetUp() goes on, with the
    // failure recorded.
    ASSERT_EQ(made.status, 0) << arguments << "\n" << made.text;
}

// The box starts 20 pixels in from the scan's corner, matching the images drawn in SetUp(): a 600
// x 900 box is centred at 320, 470.
BookScanEntry scan_entry(const std::string& file, BookScanMode mode, double w, double h, double dpi = 100) {
    BookScanEntry scan;
    scan.file = file;
    scan.dpi = dpi;
    scan.mode = mode;
    scan.layout.box = OrientedBox{w / 2 + 20, h / 2 + 20, w, h, 0};
    return scan;
}

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t found = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++found;
    }
    return found;
}

// A spread cover, a colour spread, a gray page and a 1-bit page: at 100 ppi
// every page is 6 x 9 inches, 600 x 900 pixels.
class BookPdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_ / "book" / "scans");
        const std::string scans = (folder_ / "book" / "scans").string() + "/";
        magick("-size 1300x940 xc:white -fill '#2050c0' -draw 'rectangle 20,20 1270,920' " +
               shell_quoted(scans + "cover.png"));
        // The white strip from 600 to 640 lies around x = 620, the middle of the box from 20 to
        // 1220, where the two pages of the spread meet.
        magick(
            "-size 1240x940 xc:white -fill '#c03020' -draw 'rectangle 20,20 1220,920' "
            "-fill white -draw 'rectangle 600,20 640,920' " +
            shell_quoted(scans + "spread-0001.png"));
        magick("-size 640x940 xc:gray70 -colorspace Gray -type Grayscale " + shell_quoted(scans + "page-0002.png"));
        // The black block runs from 100, 100 to 400, 500 in the scan, which is 80, 80 to 380, 480
        // on the page once the 20 pixel border is cut away.
        magick("-size 640x940 xc:white -fill black -draw 'rectangle 100,100 400,500' -type Bilevel " +
               shell_quoted(scans + "page-0003.png"));
        project_.folder = (folder_ / "book").string();
        project_.title = "Ein Buch";
        project_.author = "Velmor Tester";
        // The box covers 20 to 1270 across. The dividers at 0.48 and 0.52 leave 600 pixels for
        // each cover and 50 between them for the spine.
        project_.cover =
            BookCover{"scans/cover.png", 100, CoverLayout{OrientedBox{645, 470, 1250, 900, 0}, 0.48, 0.52}, false};
        BookScanEntry spread = scan_entry("scans/spread-0001.png", BookScanMode::two_pages, 1200, 900);
        project_.scans = {spread, scan_entry("scans/page-0002.png", BookScanMode::one_page, 600, 900),
                          scan_entry("scans/page-0003.png", BookScanMode::one_page, 600, 900)};
        // Only this scan is marked gray. The 1-bit scan after it keeps the default colour mode,
        // which later tests rely on.
        project_.scans[1].color = ScanColorMode::gray;
    }

    // Project and target are read at the time of the call, so a test changes them first and then
    // writes. An empty progress function means nobody is asked to cancel, and an empty recognition
    // means no text layer.
    BookPdfResult write(const BookPdfProgress& progress = {}, const BookPdfRecognition& recognition = {}) {
        return write_book_pdf(project_, QString::fromStdString(target_.string()), progress, recognition);
    }

    test::ScratchFolder folder_{"velmor-book-pdf"};
    // This initializer uses folder_, so folder_ must stay declared before it.
    std::filesystem::path target_ = folder_ / "out" / "book.pdf";
    BookProject project_;

    // Not part of SetUp(): each test that writes calls this first to create the output folder.
    void SetUpTarget() { std::filesystem::create_directories(target_.parent_path()); }
};

TEST_F(BookPdfTest, ColourBookHasOneImagePerPageInBookOrder) {
    SetUpTarget();
    project_.pages = generated_page_order(project_);
    ASSERT_EQ(project_.pages->size(), 6u);  // F 0L 0R 1L 2L B
    (*project_.pages)[2].turns = 1;
    (*project_.pages)[3].output = BookOutputMode::black_and_white;
    // Inserted after the edits at 2 and 3, so those indices still mean the right half of the
    // spread and the gray page. The 1-bit page moves from 4 to 5 and the back cover to 6.
    project_.pages->insert(project_.pages->begin() + 4,
                           BookPageRef{BookPageKind::blank, -1, BookPageSide::left, 0, std::nullopt});
    project_.quality = "lossless";
    int calls = 0;
    const BookPdfResult result = write([&](int done, int total) {
        // Progress is reported once per page, in order, counting from 1 up to the total.
        EXPECT_EQ(done, ++calls);
        EXPECT_EQ(total, 7);
        return true;
    });
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.pages, 7);
    EXPECT_EQ(calls, 7);
    const std::string info = pdf_info(target_);
    EXPECT_NE(info.find("Pages:           7"), std::string::npos) << info;
    // PDF points are 1/72 inch: 6 x 72 = 432 and 9 x 72 = 648.
    EXPECT_NE(info.find("Page size:       432 x 648 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Ein Buch"), std::string::npos) << info;
    EXPECT_NE(info.find("Velmor Tester"), std::string::npos) << info;

    const std::vector<ImageRow> images = pdf_images(target_);
    ASSERT_EQ(images.size(), 7u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].page, static_cast<int>(i) + 1);
        // The blank page takes the capture resolution, 300 ppi.
        const bool turned = i == 2;
        const bool blank = i == 4;
        // Scan pages keep their own 100 ppi, so 6 x 9 inches are 600 x 900 pixels, and the turned
        // page swaps its sides. At 300 ppi the blank one has 1800 x 2700.
        EXPECT_EQ(images[i].width, blank ? 1800 : turned ? 900 : 600) << i;
        EXPECT_EQ(images[i].height, blank ? 2700 : turned ? 600 : 900) << i;
    }
    EXPECT_EQ(images[0].color, "rgb");
    EXPECT_EQ(images[1].encoding, "image");  // lossless Flate
    EXPECT_EQ(images[3].bpc, 1);             // the page's own black and white
    EXPECT_EQ(images[3].color, "gray");
    EXPECT_EQ(images[5].color, "gray");  // the 1-bit scan in a colour book: 8-bit gray
    EXPECT_EQ(images[5].bpc, 8);
}

TEST_F(BookPdfTest, BlackAndWhiteBooksAreOneBitWhateverTheQuality) {
    SetUpTarget();
    project_.output.mode = static_cast<std::uint8_t>(BookOutputMode::black_and_white);
    project_.quality = "low";
    // This resolution applies to all pages in place of the scans' own: 6 x 50 = 300 and 9 x 50 =
    // 450.
    project_.output_dpi = 50;
    const BookPdfResult result = write();
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    const std::vector<ImageRow> images = pdf_images(target_);
    ASSERT_EQ(images.size(), 6u);
    for (const ImageRow& row : images) {
        EXPECT_EQ(row.bpc, 1);
        EXPECT_EQ(row.color, "gray");
        EXPECT_EQ(row.width, 300);
        EXPECT_EQ(row.height, 450);
    }
    // The 1-bit page reads back with its black block.
    const CommandOutput pixel = run_command("/usr/bin/pdftoppm -f 5 -l 5 -r 50 -gray " + shell_quoted(target_) +
                                            " | /usr/bin/convert - -format '%[fx:p{120,120}.r] %[fx:p{5,5}.r]' info:");
    // Page 5 is the 1-bit scan, after the front cover, two spread halves and the gray page. At 50
    // ppi, pixel 120, 120 is 240, 240 on the 100 ppi page and so inside the block that spans 80,
    // 80 to 380, 480; pixel 5, 5 lies in the white border.
    EXPECT_EQ(pixel.text, "0 1");
}

TEST_F(BookPdfTest, UnknownQualityWritesAsHigh) {
    SetUpTarget();
    project_.quality = "extreme";
    ASSERT_TRUE(write().ok);
    // Read before the next write, which replaces the same target file.
    const std::vector<ImageRow> odd = pdf_images(target_);
    project_.quality = "high";
    ASSERT_TRUE(write().ok);
    const std::vector<ImageRow> high = pdf_images(target_);
    ASSERT_EQ(odd.size(), high.size());
    for (std::size_t i = 0; i < odd.size(); ++i) {
        EXPECT_EQ(odd[i].encoding, high[i].encoding);
        EXPECT_EQ(odd[i].encoding, "jpeg");
    }
}

TEST_F(BookPdfTest, NoPagesOrFailingPagesLeaveTheTargetAlone) {
    SetUpTarget();
    BookProject empty;
    empty.folder = project_.folder;
    BookPdfResult result = write_book_pdf(empty, QString::fromStdString(target_.string()), {}, {});
    EXPECT_FALSE(result.ok);
    // An empty book is a failure with a message and not a cancellation; callers can tell the two
    // apart by this flag.
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.message, "The book has no pages to export.");
    EXPECT_FALSE(std::filesystem::exists(target_));

    // An older file stands at the target, so the checks below show that a failed export neither
    // replaces nor removes it.
    std::ofstream(target_) << "old";
    const auto untouched = [this] {
        std::ifstream in(target_);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "old");
        // Exactly one entry in the folder means that no partial or temporary file stayed beside
        // the target.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target_.parent_path()), {}), 1);
    };
    // This is the fourth page of the book, so the failure comes after pages that can be read.
    std::filesystem::remove(folder_ / "book" / "scans" / "page-0002.png");
    result = write();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "A scan of this book could not be read.");
    untouched();

    // A page over the side limit names itself and its size.
    project_.scans.pop_back();
    // Only the spread remains, and its file exists, so the next failure can come only from the
    // page size.
    project_.scans.pop_back();
    project_.include_covers = false;
    project_.size_policy = BookPageSizePolicy::custom;
    project_.custom_size = {20, 9};
    // 20 x 2400 = 48000 and 9 x 2400 = 21600, which breaks the side limit and, at about 1037
    // megapixels, the area limit as well.
    project_.output_dpi = 2400;
    result = write();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.toStdString(),
              "Page 1 is too large to export: 48000 × 21600 pixels, more than 30000 pixels a side or 900 megapixels.");
    untouched();
}

TEST_F(BookPdfTest, CancellingLeavesNoFileNotEvenAfterTheLastPage) {
    SetUpTarget();
    const std::filesystem::path kept = target_;
    target_ = target_.parent_path() / "kept.pdf";
    std::ofstream(target_) << "old";
    int progressed = 0;
    // The third call answers false, which cancels an export over an existing file; that file must
    // keep its content.
    EXPECT_TRUE(write([&](int, int) { return ++progressed < 3; }).cancelled);
    {
        std::ifstream in(target_);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "old");
    }
    // The loop below expects an empty folder, so the older file has to go before the target is
    // switched back.
    std::filesystem::remove(target_);
    target_ = kept;
    // 6 is the last page: a cancel given there still counts, so the file may take its final name
    // only after that answer.
    for (const int stop_at : {2, 6}) {
        int last = 0;
        const BookPdfResult result = write([&](int done, int) {
            last = done;
            return done < stop_at;
        });
        EXPECT_TRUE(result.cancelled) << stop_at;
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.isEmpty());
        // Once the callback has answered false it is not called again.
        EXPECT_EQ(last, stop_at);
        EXPECT_FALSE(std::filesystem::exists(target_));
        EXPECT_TRUE(std::filesystem::is_empty(target_.parent_path()));
    }
}

TEST_F(BookPdfTest, FakeRecognitionWritesAnInvisibleTextLayer) {
    SetUpTarget();
    // Must be set before the configuration is read from the environment on the next line.
    const test::ScopedEnv lines("VELMOR_FAKE_OCR", "40,60,400,60=Velmor searchable line");
    const std::optional<ocr::FakeEngineConfig> config = ocr::fake_engine_config_from_environment();
    ASSERT_TRUE(config.has_value());
    const std::shared_ptr<ocr::FakeEngine> engine = ocr::make_fake_engine(*config);
    project_.pages = generated_page_order(project_);
    // The list is made explicit so that a blank can be appended: six pages with content and one
    // without.
    project_.pages->push_back(BookPageRef{BookPageKind::blank, -1, BookPageSide::left, 0, std::nullopt});
    project_.output.mode = static_cast<std::uint8_t>(BookOutputMode::black_and_white);
    int slices = 0;
    // The counter is always above 0 after the increment, so this callback never cancels.
    const BookPdfResult result = write([&](int, int) { return ++slices > 0; }, BookPdfRecognition{engine, "en-US"});
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.pages, 7);
    EXPECT_EQ(count(pdf_text(target_), "Velmor searchable line"), 6u);  // not on the blank page
    const std::vector<ocr::FakeEngine::Call> calls = engine->calls();
    // One call for each page with content; the blank one is not sent to the engine.
    ASSERT_EQ(calls.size(), 6u);
    // Recognition sees the page before its conversion: the gray scan as gray, the
    // others (the 1-bit scan reads as colour) as RGB, and only the 1-bit one bilevel.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const ocr::FakeEngine::Call& call) { return call.layout == ocr::PixelLayout::gray8; }),
              1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const ocr::FakeEngine::Call& call) { return call.bilevel; }),
              1);
    for (const ImageRow& row : pdf_images(target_)) {
        EXPECT_EQ(row.bpc, 1);
    }
}

TEST_F(BookPdfTest, RecognitionFailuresAreReportedWithoutAFile) {
    SetUpTarget();
    ocr::FakeEngineConfig config;
    std::shared_ptr<ocr::FakeEngine> engine = ocr::make_fake_engine(config);
    // The engine does not accept this language, so the export fails before any page is recognized.
    BookPdfResult result = write({}, BookPdfRecognition{engine, "xx-YY"});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith("Text recognition could not start: ")) << result.message.toStdString();
    EXPECT_FALSE(std::filesystem::exists(target_));

    // Here the engine starts but fails on a page, and its own text is passed on in the message.
    config.failure = "the engine broke";
    engine = ocr::make_fake_engine(config);
    result = write({}, BookPdfRecognition{engine, "en-US"});
    EXPECT_EQ(result.message, "The text on a page could not be recognized: the engine broke");
    EXPECT_TRUE(std::filesystem::is_empty(target_.parent_path()));
}

TEST_F(BookPdfTest, SystemEngineFindsRenderedTextOnAPage) {
    SetUpTarget();
    const std::string file = (folder_ / "book" / "scans" / "page-0004.png").string();
    magick("-size 1840x640 xc:white -font DejaVu-Sans -pointsize 110 -fill black -annotate +80+380 'Quiet harbour' " +
           shell_quoted(file));
    project_.cover.reset();
    // 1800 x 600 pixels at 300 dpi are 6 x 2 inches, the 432 x 144 points checked at the end.
    project_.scans = {scan_entry("scans/page-0004.png", BookScanMode::one_page, 1800, 600, 300)};
    project_.output.mode = static_cast<std::uint8_t>(BookOutputMode::gray);
    const std::shared_ptr<ocr::Engine> engine = ocr::make_tesseract_engine(ocr::tesseract_data_folder());
    // The test needs installed recognition data; without it this fails with the engine's reason
    // and does not skip.
    ASSERT_EQ(engine->unavailable(), ocr::Unavailability::none) << engine->unavailable_reason();
    const BookPdfResult result = write({}, BookPdfRecognition{engine, "en"});
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_NE(pdf_text(target_).find("Quiet harbour"), std::string::npos) << pdf_text(target_);
    EXPECT_NE(pdf_info(target_).find("Page size:       432 x 144 pts"), std::string::npos);
}

TEST(BookPdfWorkersTest, LargePagesGetFewerWorkers) {
    EXPECT_EQ(book_pdf_page_workers(2550 * 3300), 4);
    EXPECT_EQ(book_pdf_page_workers(std::int64_t{30000} * 30000), 1);
    EXPECT_EQ(book_pdf_page_workers(0), 4);
    // 144 megapixels lie between the two extremes above. The exact count is left open, only that
    // it has dropped below the maximum of four.
    EXPECT_LT(book_pdf_page_workers(std::int64_t{12000} * 12000), 4);
}

}  // namespace
}  // namespace velmor::ui
