/*
 * Checks the JSON manifest of a book project: writing it, reading it back, and resolving the scan
 * files it names. The reader treats bad input in two ways. A bad setting is clamped or replaced by
 * its default and the rest of the book survives, while a wrong format, a newer version or a scan
 * entry with an unusable path or resolution refuses the whole manifest. The project's folder is
 * not stored in the JSON; loading from disk fills it in. The last tests work on real folders,
 * including ones with symbolic links.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/comma_decimal_locale.h"
#include "support/scratch_folder.h"
#include "ui/book/book_project_file.h"

namespace velmor::ui {
namespace {

// The smallest root the other cases build on. Even the version may be missing, as the first
// clamping case shows, but the format must match.
QJsonObject minimal() { return QJsonObject{{"format", "velmor-book-scan"}, {"version", 1}}; }

QJsonObject scan_object(const QString& file) { return QJsonObject{{"file", file}, {"dpi", 300}}; }

// The object is turned into bytes first, so each case goes through the parser as a file's content
// would.
std::optional<BookProject> read(const QJsonObject& root, QString* message = nullptr) {
    return book_project_from_json(QJsonDocument(root).toJson(), message);
}

// Sets the optional parts as well, so that the round trip covers covers, scan boxes, an explicit
// page list and output settings.
BookProject full_project() {
    BookProject p;
    p.title = "Kleine Stadt";
    p.author = "A. Writer";
    p.device = "fake";
    p.capture_dpi = 600;
    p.capture_color = ScanColorMode::gray;
    p.book_area = false;
    p.area_inches = BookAreaInches{0.25, 0.5, 8, 10.5};
    p.up_turns = 3;
    p.direction = BookReadingDirection::right_to_left;
    p.scan_mode = BookScanMode::one_page;
    p.include_covers = false;
    p.finished = true;
    p.binding_margin = 0.25;
    p.cover_binding_margin = 0.125;
    p.detect_each_scan = false;
    // Needed for the back cover below: the reader drops a back cover when the style is a spread.
    p.cover_style = BookCoverStyle::separate;
    p.cover = BookCover{"scans/front.png", 300, CoverLayout{OrientedBox{600, 900, 1100, 1700, 1.5}, 0.49, 0.51}, true};
    p.back_cover =
        BookCover{"scans/back.png", 200, CoverLayout{OrientedBox{500, 800, 1000, 1600, -0.5}, 0.49, 0.51}, false};
    BookScanEntry a;
    a.file = "scans/page-0001.png";
    a.dpi = 300;
    a.color = ScanColorMode::color;
    a.mode = BookScanMode::one_page;
    a.turns = 2;
    a.area = BookScanArea::book;
    a.area_inches = BookAreaInches{1, 2, 6, 9};
    a.layout = SpreadLayout{OrientedBox{900, 1300, 1750, 2600, 0.25}, 0.5};
    BookScanEntry b;
    b.file = "scans/spread-0002.png";
    b.dpi = 150;
    b.color = ScanColorMode::gray;
    b.mode = BookScanMode::two_pages;
    b.area = BookScanArea::glass;
    b.layout = SpreadLayout{OrientedBox{1200, 800, 2300, 1500, -1}, 0.47};
    b.edited = true;
    b.use = BookPageUse::right;
    p.scans = {a, b};
    // Pages refer to scans by index, and -1 stands where there is no scan. The second scan comes
    // before the first here, so the test notices if the list's order is not kept.
    p.pages = std::vector<BookPageRef>{{BookPageKind::front_cover, -1, BookPageSide::left, 0, std::nullopt},
                                       {BookPageKind::scan, 1, BookPageSide::right, 1, BookOutputMode::black_and_white},
                                       {BookPageKind::blank, -1, BookPageSide::left, 0, std::nullopt},
                                       {BookPageKind::scan, 0, BookPageSide::left, 0, std::nullopt},
                                       {BookPageKind::back_cover, -1, BookPageSide::left, 2, BookOutputMode::gray}};
    p.size_policy = BookPageSizePolicy::custom;
    p.custom_size = BookPageSize{6, 9};
    p.output = BookOutputOptions{2, 12, 230, 140};
    p.output_dpi = 400;
    p.quality = "lossless";
    p.searchable = true;
    return p;
}

TEST(BookProjectFileTest, ProjectsRoundTripAndDefaultsWriteNoOptionalKeys) {
    const BookProject defaults;
    const QByteArray bytes = book_project_json(defaults);
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    // Parts still at their default are left out of the file, so a missing key must read back as
    // that default.
    for (const char* key : {"bindingMargin", "coverBindingMargin", "detectEachScan", "cover", "backCover", "pages"}) {
        EXPECT_FALSE(root.contains(key)) << key;
    }
    EXPECT_FALSE(root.value("output").toObject().contains("searchable"));
    EXPECT_EQ(root.value("format").toString(), "velmor-book-scan");
    EXPECT_EQ(root.value("version").toInt(), 1);

    for (const BookProject& project : {defaults, full_project()}) {
        const std::optional<BookProject> back = book_project_from_json(book_project_json(project));
        ASSERT_TRUE(back.has_value());
        // The folder depends on where the book lies, so reading from bytes leaves it empty.
        EXPECT_TRUE(back->folder.empty());
        // Comparing the JSON of both projects covers many fields at once, but cannot notice a
        // field that the writer itself leaves out.
        EXPECT_EQ(book_project_json(*back), book_project_json(project));
    }
    const std::optional<BookProject> full = book_project_from_json(book_project_json(full_project()));
    ASSERT_TRUE(full.has_value());
    // These direct checks close that gap for some fields: they fail if a value is lost on the way
    // out as well as on the way in.
    EXPECT_EQ(full->title, "Kleine Stadt");
    EXPECT_EQ(full->scans[1].use, BookPageUse::right);
    EXPECT_EQ(full->scans[0].area_inches, (BookAreaInches{1, 2, 6, 9}));
    EXPECT_DOUBLE_EQ(full->back_cover->layout.outline.angle, -0.5);
    EXPECT_EQ((*full->pages)[1].output, BookOutputMode::black_and_white);
    EXPECT_EQ((*full->pages)[4].turns, 2);
}

TEST(BookProjectFileTest, NumbersIgnoreACommaDecimalLocale) {
    // With a decimal comma, number formatting that follows the locale would write 0,125, which is
    // not one JSON number.
    VELMOR_COMMA_DECIMAL_LOCALE(locale, LC_NUMERIC);
    const BookProject project = full_project();
    const QByteArray bytes = book_project_json(project);
    EXPECT_TRUE(bytes.contains("0.125")) << bytes.toStdString();
    const std::optional<BookProject> back = book_project_from_json(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_DOUBLE_EQ(back->cover_binding_margin, 0.125);
    // The fraction must survive parsing too; a reader that follows the locale could stop at the
    // point and return 0.
    EXPECT_DOUBLE_EQ(back->scans[1].layout.gutter, 0.47);
}

TEST(BookProjectFileTest, ReaderClampsAndFallsBackPerKey) {
    struct Case {
        const char* name;
        QJsonObject root;
        std::function<void(const BookProject&)> check;
    };
    // Adds the given entries to a valid root; insert() replaces a key that is already there.
    const auto with = [](std::initializer_list<std::pair<QString, QJsonValue>> entries) {
        QJsonObject root = minimal();
        for (const auto& [key, value] : entries) {
            root.insert(key, value);
        }
        return root;
    };
    // Out of range and unusable are different things here. A whole dpi is moved to the nearest
    // limit, 20 to 50 and 5000 to 2400, while 301.5 is not whole and gives way to the default of
    // 300.
    const std::vector<Case> cases{
        {"no version", QJsonObject{{"format", "velmor-book-scan"}}, [](const BookProject&) {}},
        {"dpi 20", with({{"capture", QJsonObject{{"dpi", 20}}}}),
         [](const BookProject& p) { EXPECT_EQ(p.capture_dpi, 50); }},
        {"dpi 5000", with({{"capture", QJsonObject{{"dpi", 5000}}}}),
         [](const BookProject& p) { EXPECT_EQ(p.capture_dpi, 2400); }},
        {"dpi not whole", with({{"capture", QJsonObject{{"dpi", 301.5}}}}),
         [](const BookProject& p) { EXPECT_EQ(p.capture_dpi, 300); }},
        {"margin 3.5", with({{"bindingMargin", 3.5}, {"coverBindingMargin", -1}}),
         [](const BookProject& p) {
             // Margins are held between 0 and 2 inches, so 3.5 becomes 2 and -1 becomes 0.
             EXPECT_EQ(p.binding_margin, 2.0);
             EXPECT_EQ(p.cover_binding_margin, 0.0);
         }},
        {"up turns", with({{"upTurns", 7}}), [](const BookProject& p) { EXPECT_EQ(p.up_turns, 3); }},
        {"wrong types", with({{"title", 5}, {"includeCovers", "no"}, {"direction", true}}),
         [](const BookProject& p) {
             // A value of the wrong type is not converted: the number 5 does not become the title
             // "5". Each key falls back alone.
             EXPECT_EQ(p.title, "");
             EXPECT_TRUE(p.include_covers);
             EXPECT_EQ(p.direction, BookReadingDirection::left_to_right);
         }},
        {"unknown keys", with({{"somethingNew", QJsonArray{1, 2}}, {"capture", QJsonObject{{"lamp", "on"}}}}),
         [](const BookProject& p) { EXPECT_EQ(p.capture_dpi, 300); }},
        {"gray capture gives gray scans",
         with({{"capture", QJsonObject{{"mode", "gray"}}},
               {"mode", "one-page"},
               {"scans", QJsonArray{scan_object("a.png")}}}),
         [](const BookProject& p) {
             // The scan names neither colour nor mode, so it takes both from the book's own
             // settings. This ASSERT leaves only the lambda, which is enough to protect the index
             // below.
             ASSERT_EQ(p.scans.size(), 1u);
             EXPECT_EQ(p.scans[0].color, ScanColorMode::gray);
             EXPECT_EQ(p.scans[0].mode, BookScanMode::one_page);
         }},
        {"book area needs four numbers",
         with({{"scans",
                QJsonArray{QJsonObject{{"file", "a.png"}, {"area", "book"}, {"areaInches", QJsonArray{1, 2}}}}}}),
         [](const BookProject& p) { EXPECT_EQ(p.scans[0].area, BookScanArea::none); }},
        {"gutter clamp", with({{"scans", QJsonArray{QJsonObject{{"file", "a.png"}, {"gutter", 1.5}}}}}),
         [](const BookProject& p) { EXPECT_EQ(p.scans[0].layout.gutter, 1.0); }},
        {"empty pages", with({{"pages", QJsonArray{}}}),
         [](const BookProject& p) {
             // An empty list is kept apart from no list: it is a book whose pages were all
             // removed, whereas without a list the order is generated from the scans.
             ASSERT_TRUE(p.pages.has_value());
             EXPECT_TRUE(p.pages->empty());
         }},
        {"page of a missing scan",
         with(
             {{"scans", QJsonArray{scan_object("a.png"), scan_object("b.png")}},
              {"pages", QJsonArray{QJsonObject{{"kind", "scan"}, {"scan", 9}}, QJsonObject{{"kind", "blank"}},
                                   QJsonObject{{"kind", "back-cover"}}, QJsonObject{{"scan", 1}, {"side", "right"}}}}}),
         [](const BookProject& p) {
             // The entry for scan 9 is dropped because there are only two scans; the other three
             // keep their order.
             ASSERT_EQ(p.pages->size(), 3u);
             EXPECT_EQ((*p.pages)[0].kind, BookPageKind::blank);
             EXPECT_EQ((*p.pages)[1].kind, BookPageKind::back_cover);
             // This entry has no kind, yet its scan index and side are still read.
             EXPECT_EQ((*p.pages)[2].scan, 1);
             EXPECT_EQ((*p.pages)[2].side, BookPageSide::right);
         }},
        {"back cover under spread", with({{"coverStyle", "spread"}, {"backCover", QJsonObject{{"file", "b.png"}}}}),
         [](const BookProject& p) { EXPECT_FALSE(p.back_cover.has_value()); }},
        {"back cover under separate", with({{"coverStyle", "separate"}, {"backCover", QJsonObject{{"file", "b.png"}}}}),
         [](const BookProject& p) { EXPECT_TRUE(p.back_cover.has_value()); }},
        {"unsafe or flat cover dropped", with({{"cover", QJsonObject{{"file", "../c.png"}}}}),
         [](const BookProject& p) { EXPECT_FALSE(p.cover.has_value()); }},
        {"cover without resolution dropped", with({{"cover", QJsonObject{{"file", "c.png"}, {"dpi", 0}}}}),
         [](const BookProject& p) { EXPECT_FALSE(p.cover.has_value()); }},
        {"levels",
         with({{"output", QJsonObject{{"blackPoint", 120}, {"whitePoint", 100}, {"threshold", 0}, {"dpi", 9000}}}}),
         [](const BookProject& p) {
             EXPECT_EQ(p.output.black_point, 120);
             // White must stay above black: 100 is below the black point of 120, so it is raised
             // to 120 + 1.
             EXPECT_EQ(p.output.white_point, 121);
             // The threshold is at least 1, so 0 is raised.
             EXPECT_EQ(p.output.threshold, 1);
             EXPECT_EQ(p.output_dpi, 2400);
         }},
        {"quality of another type", with({{"output", QJsonObject{{"quality", 3}}}}),
         [](const BookProject& p) { EXPECT_EQ(p.quality, "high"); }},
        {"custom size not two", with({{"output", QJsonObject{{"customSize", QJsonArray{6, 9, 1}}}}}),
         [](const BookProject& p) { EXPECT_EQ(p.custom_size.width, 0.0); }},
        // Sizes that would reach allocations are capped.
        {"huge custom size and boxes",
         with({{"output", QJsonObject{{"customSize", QJsonArray{1e12, -4}}}},
               {"cover",
                QJsonObject{{"file", "c.png"}, {"outline", QJsonObject{{"w", 1e300}, {"h", -5}, {"cx", 1e30}}}}},
               {"scans",
                QJsonArray{QJsonObject{{"file", "a.png"}, {"spread", QJsonObject{{"w", 9e9}, {"h", 40000}}}}}}}),
         [](const BookProject& p) {
             // Paper sides are capped at 600 inches and negative ones become 0, each number on its
             // own.
             EXPECT_EQ(p.custom_size.width, 600.0);
             EXPECT_EQ(p.custom_size.height, 0.0);
             // Box sides stop at 30000 pixels, the same side limit that the PDF export names in
             // its message.
             EXPECT_EQ(p.cover->layout.outline.w, 30000.0);
             EXPECT_EQ(p.cover->layout.outline.h, 0.0);
             // Centres have a much wider range than sides, with 1e6 as the upper end.
             EXPECT_EQ(p.cover->layout.outline.cx, 1e6);
             EXPECT_EQ(p.scans[0].layout.box.w, 30000.0);
             EXPECT_EQ(p.scans[0].layout.box.h, 30000.0);
         }},
    };
    for (const Case& c : cases) {
        QString message;
        const std::optional<BookProject> project = read(c.root, &message);
        // Has to stop before the dereference below. It also ends the loop, so cases after a
        // refused one are not run.
        ASSERT_TRUE(project.has_value()) << c.name << ": " << message.toStdString();
        c.check(*project);
    }
}

TEST(BookProjectFileTest, ReaderRefusesWhatIsNoBookOrNamesAScanOutside) {
    const QString not_book = "This folder does not hold a Velmor book scan.";
    const QString newer = "This book scan was saved by a newer version of Velmor.";
    const QString outside = "The book scan's manifest names a scan outside its folder.";
    // Puts one scan into an otherwise valid manifest, so a refusal can come only from that scan.
    const auto with_scan = [](const QJsonObject& scan) {
        QJsonObject root = minimal();
        root.insert("scans", QJsonArray{scan});
        return QJsonDocument(root).toJson();
    };
    QJsonObject v2 = minimal();
    v2.insert("version", 2);
    QJsonObject wrong_format = minimal();
    // The trailing space is deliberate: the format name has to match exactly, without trimming.
    wrong_format.insert("format", "velmor-book-scan ");
    // Paths are refused when they climb out at once or after entering a subfolder, are absolute,
    // carry a drive prefix or are empty. A resolution of 0 or below gives the same message, since
    // sizes in inches divide by it.
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"not json", not_book},
        {"[1, 2]", not_book},
        {QJsonDocument(wrong_format).toJson(), not_book},
        {QJsonDocument(v2).toJson(), newer},
        {with_scan(scan_object("../x.png")), outside},
        {with_scan(scan_object("/tmp/x.png")), outside},
        {with_scan(scan_object("C:x.png")), outside},
        {with_scan(scan_object("scans/../../x.png")), outside},
        {with_scan(scan_object("")), outside},
        {with_scan(QJsonObject{{"file", "a.png"}, {"dpi", 0}}), outside},
        {with_scan(QJsonObject{{"file", "a.png"}, {"dpi", -3}}), outside},
    };
    for (const auto& [bytes, expected] : cases) {
        QString message;
        EXPECT_FALSE(book_project_from_json(bytes, &message).has_value()) << bytes.left(60).toStdString();
        EXPECT_EQ(message, expected) << bytes.left(60).toStdString();
        // The message pointer is optional, so a refusal must work without one.
        EXPECT_FALSE(book_project_from_json(bytes, nullptr).has_value());
    }
    QJsonObject root = minimal();
    // One bad entry refuses the whole book and is not skipped: pages name scans by index, and
    // dropping an entry would shift the ones after it.
    root.insert("scans", QJsonArray{scan_object("scans/./page-0001.png"), 7});
    QString message;
    EXPECT_FALSE(book_project_from_json(QJsonDocument(root).toJson(), &message).has_value());
    EXPECT_EQ(message, outside);  // a scan that is no object has no file
    root.insert("scans", QJsonArray{scan_object("scans/./page-0001.png")});
    // With the 7 gone the same path is accepted, so a "." step inside the folder is no reason to
    // refuse.
    EXPECT_TRUE(book_project_from_json(QJsonDocument(root).toJson()).has_value());
}

TEST(BookProjectFileTest, SaveReplacesTheManifestAndLoadSetsTheFolder) {
    const test::ScratchFolder scratch("velmor-book-file");
    const QString folder = QString::fromStdString(scratch.path().string());
    QString message;
    // A folder without a manifest gets the same answer as one with foreign content.
    EXPECT_FALSE(load_book_project(folder, &message).has_value());
    EXPECT_EQ(message, "This folder does not hold a Velmor book scan.");

    BookProject project = full_project();
    project.folder = folder.toStdString();
    save_book_project(project);
    // The odd ending checks that the stored folder is the cleaned absolute path and not the text
    // passed in.
    const std::optional<BookProject> loaded = load_book_project(folder + "/./", &message);
    ASSERT_TRUE(loaded.has_value()) << message.toStdString();
    EXPECT_EQ(loaded->folder, QDir(folder).absolutePath().toStdString());
    // The folder is not in the JSON, so this compares only what the manifest holds.
    EXPECT_EQ(book_project_json(*loaded), book_project_json(project));
    // Nothing but the manifest is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);

    // Saving does not create missing folders; it throws, and the message names the file it meant
    // to write.
    project.folder = (scratch.path() / "missing" / "deeper").string();
    try {
        save_book_project(project);
        // Reached only when nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "saved into a folder that does not exist";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The book scan's manifest could not be written to " + project.folder + "/book.json.");
    }
}

TEST(BookProjectFileTest, ScanPathsMustStayInsideTheFolderAfterLinksResolve) {
    const test::ScratchFolder scratch("velmor-book-links");
    const std::filesystem::path book = scratch / "book";
    const std::filesystem::path outside = scratch / "outside";
    std::filesystem::create_directories(book / "real");
    std::filesystem::create_directories(outside);
    // The file really exists, so the refusals below cannot be explained by a missing file.
    std::ofstream(outside / "secret.png") << "x";
    std::ofstream(book / "real" / "page.png") << "x";
    // Three links: a folder and a file that lead out of the book, and a folder that stays within
    // it. Only the last may be followed.
    std::filesystem::create_directory_symlink(outside, book / "scans");
    std::filesystem::create_symlink(outside / "secret.png", book / "entry.png");
    std::filesystem::create_directory_symlink(book / "real", book / "inner");

    BookProject project;
    project.folder = book.string();
    EXPECT_FALSE(book_file_path(project, "scans/secret.png").has_value());
    EXPECT_FALSE(book_file_path(project, "entry.png").has_value());
    EXPECT_FALSE(book_file_path(project, "../outside/secret.png").has_value());
    // The book's folder itself is inside by any path comparison, but it is not a file in the book.
    EXPECT_FALSE(book_file_path(project, ".").has_value());
    const auto inner = book_file_path(project, "inner/page.png");
    ASSERT_TRUE(inner.has_value());
    // The returned path has its links resolved, so it names the real file and not the way through
    // "inner".
    EXPECT_EQ(*inner, std::filesystem::canonical(book / "real" / "page.png"));
    // A path that does not exist yet must be allowed, because a new scan needs its path before it
    // is written.
    EXPECT_TRUE(book_file_path(project, "scans-new/page-0001.png").has_value());  // not made yet

    // A folder reached through a link of its own is fine.
    std::filesystem::create_directory_symlink(book, scratch / "book-link");
    // Here the book's own folder is the link. It has to be resolved as well, or the real path of a
    // scan would not appear to lie under it.
    project.folder = (scratch / "book-link").string();
    EXPECT_TRUE(book_file_path(project, "real/page.png").has_value());
    // A link above the book does not loosen the rule for links within it.
    EXPECT_FALSE(book_file_path(project, "scans/secret.png").has_value());
}

}  // namespace
}  // namespace velmor::ui
