/*
 * Turns a BookProject into the JSON manifest book.json and back, and ties stored file names to the
 * project folder. Saving builds one JSON tree from the project and writes its bytes; loading
 * parses the bytes, refuses a foreign format, a newer version or an unusable scan entry, and fills
 * or bounds most other values so that a partly damaged manifest still opens. Enum values travel as
 * words, so each writing helper has a reading counterpart that must know the same words. The
 * folder path stays out of the JSON and is set again on loading from where the manifest was found.
 */
#include "ui/book/book_project_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <span>
#include <stdexcept>
#include <system_error>

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// Compared exactly on loading, so changing this text makes every manifest already saved
// unreadable.
constexpr const char* kFormat = "velmor-book-scan";
// The loader refuses by the literal 2, not by this constant, so raising the version means changing
// that test as well.
constexpr int kVersion = 1;
// Centres and angles far beyond any scan still convert to ints safely.
constexpr double kLargestCoordinate = 1e6;
// A custom page of 600 inches is 30000 pixels at the smallest capture resolution.
constexpr double kLargestCustomInches = 600.0;

// Looks the sentence up in the BookScanProject translation context on each call; with no
// translation installed the source text comes back.
QString text(const char* source) { return QCoreApplication::translate("BookScanProject", source); }

// JSON numbers arrive as doubles, so a value counts as an int when it is whole and fits: 300 and
// 300.0 are accepted, while 300.5, 1e12 and the string "300" give the fallback.
int read_int(const QJsonObject& object, const char* key, int fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) {
        return fallback;
    }
    const double number = value.toDouble();
    // The range has to be tested before the cast, because converting an out-of-range double to int
    // is undefined behaviour.
    if (!std::isfinite(number) || number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return fallback;
    }
    return static_cast<int>(number);
}

// Applies no bounds of its own: the fallback replaces a missing or non-numeric value, and limits
// are left to the caller.
double read_number(const QJsonObject& object, const char* key, double fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

bool read_bool(const QJsonObject& object, const char* key, bool fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// A missing key and a value of the wrong type both read as an empty string, which in the word
// comparisons below lands on the default choice.
QString read_string(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A missing or non-object value gives an empty object, so reads of nested keys simply take their
// fallbacks.
QJsonObject read_object(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toObject();
}

double clamped_margin(double value) { return std::isfinite(value) && value > 0 ? std::min(value, 2.0) : 0.0; }

// A non-finite value becomes 0.0 instead of the nearest bound, so a range passed here should
// contain zero, as the ranges used in this code do.
double clamped(double value, double low, double high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : 0.0;
}

// The array must have exactly four elements, or there is no area. A non-numeric element does not
// reject it but counts as 0: [1, "a", 5, 7] gives x 1, y 0, width 5, height 7.
std::optional<BookAreaInches> read_area(const QJsonValue& value) {
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != 4) {
        return std::nullopt;
    }
    const auto at = [&array](int i) { return array.at(i).isDouble() ? array.at(i).toDouble() : 0.0; };
    return BookAreaInches{at(0), at(1), at(2), at(3)};
}

// The order x, y, width, height is the one read_area expects.
QJsonArray area_json(const BookAreaInches& area) { return {area.x, area.y, area.width, area.height}; }

QString color_word(ScanColorMode mode) { return mode == ScanColorMode::gray ? "gray" : "color"; }
QString pages_word(BookScanMode mode) { return mode == BookScanMode::one_page ? "one-page" : "two-pages"; }
// Any word but "one-page", the empty one included, means two pages.
BookScanMode pages_from(const QString& word) {
    return word == "one-page" ? BookScanMode::one_page : BookScanMode::two_pages;
}
QString side_word(BookPageSide side) { return side == BookPageSide::right ? "right" : "left"; }

QString output_word(BookOutputMode mode) {
    return mode == BookOutputMode::black_and_white ? "bw" : mode == BookOutputMode::gray ? "gray" : "color";
}
// Reverses output_word; unknown or empty words fall back to color.
BookOutputMode output_from(const QString& word) {
    return word == "bw"     ? BookOutputMode::black_and_white
           : word == "gray" ? BookOutputMode::gray
                            : BookOutputMode::color;
}

QString use_word(BookPageUse use) {
    return use == BookPageUse::left ? "left" : use == BookPageUse::right ? "right" : "both";
}

// Scan leaves the switch and shares the final return, which matches the reader, where an
// unrecognised word also means a scan page.
QString kind_word(BookPageKind kind) {
    switch (kind) {
    case BookPageKind::blank:
        return "blank";
    case BookPageKind::front_cover:
        return "front-cover";
    case BookPageKind::back_cover:
        return "back-cover";
    case BookPageKind::scan:
        break;
    }
    return "scan";
}

QString policy_word(BookPageSizePolicy policy) {
    switch (policy) {
    case BookPageSizePolicy::largest:
        return "largest";
    case BookPageSizePolicy::cover:
        return "cover";
    case BookPageSizePolicy::custom:
        return "custom";
    case BookPageSizePolicy::median:
        break;
    }
    return "median";
}

// Spine lines are written for the cover stored under "cover" and left out for a separate back
// cover. cover_from has to be called with the same flag.
QJsonObject cover_json(const BookCover& cover, bool with_spine) {
    QJsonObject object{{"file", QString::fromStdString(cover.file)},
                       {"dpi", cover.dpi},
                       {"outline", box_json(cover.layout.outline)},
                       {"edited", cover.edited}};
    if (with_spine) {
        object.insert("spineLeft", cover.layout.spine_left);
        object.insert("spineRight", cover.layout.spine_right);
    }
    return object;
}

// Gives nullopt for an unusable file name or resolution, and the project then loads without that
// cover. Without the spine flag the layout keeps the 0.49 and 0.51 set by BookCover.
std::optional<BookCover> cover_from(const QJsonObject& object, bool with_spine) {
    BookCover cover;
    cover.file = read_string(object, "file").toStdString();
    cover.dpi = read_number(object, "dpi", 300.0);
    cover.layout.outline = box_from(read_object(object, "outline"));
    if (with_spine) {
        cover.layout.spine_left = read_number(object, "spineLeft", 0.49);
        cover.layout.spine_right = read_number(object, "spineRight", 0.51);
    }
    cover.edited = read_bool(object, "edited", false);
    // Written as a negated comparison so that NaN fails too; isfinite then catches infinity.
    if (!(cover.dpi > 0) || !std::isfinite(cover.dpi) || !safe_relative_file(QString::fromStdString(cover.file))) {
        return std::nullopt;
    }
    return cover;
}

}  // namespace

// Works on the text alone and does not touch the disk. Empty and absolute names are refused, and
// so is any name with a colon, which covers drive forms such as "C:page.png".
bool safe_relative_file(const QString& file) {
    if (file.isEmpty() || !QDir::isRelativePath(file) || file.contains(QLatin1Char(':'))) {
        return false;
    }
    // Cleaning first brings a climb hidden in the middle to the front: "scans/../../a.png" becomes
    // "../a.png" and is refused, while "scans/../a.png" becomes "a.png" and passes.
    const QString cleaned = QDir::cleanPath(file);
    return !cleaned.startsWith(QLatin1String("..")) && !cleaned.startsWith(QLatin1Char('/'));
}

// Resolves a stored name to a real path, following symbolic links, which the text test cannot see.
// The folder itself must exist; the file need not. Gives nullopt when the folder is empty, a path
// cannot be resolved, or the result lies outside the folder.
std::optional<std::filesystem::path> book_file_path(const BookProject& project, const std::string& file) {
    if (!safe_relative_file(QString::fromStdString(file)) || project.folder.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(project.folder), error);
    if (error) {
        return std::nullopt;
    }
    // The weak form resolves the part of the path that exists and normalises the rest, so it also
    // serves for a file that has yet to be created.
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::path(project.folder) / std::filesystem::path(file), error);
    if (error) {
        return std::nullopt;
    }
    // Inside means the folder's components are a proper prefix of the file's.
    auto f = folder.begin();
    auto r = resolved.begin();
    // Comparing whole components matters: as plain strings "/books/a" is a prefix of
    // "/books/ab/1.png", but the component "a" differs from "ab". The end test comes first because
    // the resolved path may be the shorter one.
    for (; f != folder.end(); ++f, ++r) {
        if (r == resolved.end() || *f != *r) {
            return std::nullopt;
        }
    }
    // Both paths ended together, so the name led to the folder itself, as "." does.
    if (r == resolved.end()) {
        return std::nullopt;
    }
    return resolved;
}

// The five keys are the ones box_from reads, and both the covers and the scans use them.
QJsonObject box_json(const OrientedBox& box) {
    return {{"cx", box.cx}, {"cy", box.cy}, {"w", box.w}, {"h", box.h}, {"angle", box.angle}};
}

// Each field is bounded on its own and a missing one is 0, so an empty object gives an all-zero
// box. A width of -5 becomes 0.
OrientedBox box_from(const QJsonObject& object) {
    const double side = kBookMaxSidePixels;
    return OrientedBox{clamped(read_number(object, "cx", 0.0), -kLargestCoordinate, kLargestCoordinate),
                       clamped(read_number(object, "cy", 0.0), -kLargestCoordinate, kLargestCoordinate),
                       clamped(read_number(object, "w", 0.0), 0.0, side),
                       clamped(read_number(object, "h", 0.0), 0.0, side),
                       clamped(read_number(object, "angle", 0.0), -kLargestCoordinate, kLargestCoordinate)};
}

// Several keys are written just when they differ from what the reader assumes in their absence, so
// a default changed on one side must change on the other, or saved books change meaning.
QByteArray book_project_json(const BookProject& project) {
    QJsonObject root;
    root.insert("format", kFormat);
    root.insert("version", kVersion);
    root.insert("title", QString::fromStdString(project.title));
    root.insert("author", QString::fromStdString(project.author));
    root.insert("device", QString::fromStdString(project.device));
    QJsonObject capture{
        {"dpi", project.capture_dpi}, {"mode", color_word(project.capture_color)}, {"bookArea", project.book_area}};
    if (project.area_inches) {
        capture.insert("areaInches", area_json(*project.area_inches));
    }
    root.insert("capture", capture);
    root.insert("upTurns", project.up_turns);
    root.insert("direction", project.direction == BookReadingDirection::right_to_left ? "rtl" : "ltr");
    root.insert("mode", pages_word(project.scan_mode));
    root.insert("includeCovers", project.include_covers);
    root.insert("finished", project.finished);
    if (project.binding_margin > 0) {
        root.insert("bindingMargin", project.binding_margin);
    }
    if (project.cover_binding_margin > 0) {
        root.insert("coverBindingMargin", project.cover_binding_margin);
    }
    if (!project.detect_each_scan) {
        root.insert("detectEachScan", false);
    }
    if (project.cover) {
        root.insert("cover", cover_json(*project.cover, true));
    }
    root.insert("coverStyle", project.cover_style == BookCoverStyle::separate ? "separate" : "spread");
    if (project.back_cover) {
        root.insert("backCover", cover_json(*project.back_cover, false));
    }
    QJsonArray scans;
    for (const BookScanEntry& scan : project.scans) {
        QJsonObject object{{"file", QString::fromStdString(scan.file)},
                           {"dpi", scan.dpi},
                           {"mode", color_word(scan.color)},
                           {"turns", scan.turns},
                           {"spread", box_json(scan.layout.box)},
                           {"gutter", scan.layout.gutter},
                           {"edited", scan.edited},
                           {"use", use_word(scan.use)}};
        // A scan that follows the book's mode stores nothing, and the loader fills it in from the
        // book's "mode".
        if (scan.mode != project.scan_mode) {
            object.insert("pagesPerScan", pages_word(scan.mode));
        }
        // A scan without an area gets no key at all, which reads back as none.
        if (scan.area == BookScanArea::book) {
            object.insert("area", "book");
            object.insert("areaInches", area_json(scan.area_inches));
        } else if (scan.area == BookScanArea::glass) {
            object.insert("area", "glass");
        }
        scans.append(object);
    }
    root.insert("scans", scans);
    // An absent key means the order is generated, while an empty array is an edited order with no
    // pages. The two must stay distinct.
    if (project.pages) {
        QJsonArray pages;
        for (const BookPageRef& page : *project.pages) {
            QJsonObject object{{"kind", kind_word(page.kind)}, {"turns", page.turns}};
            // The number is the scan's position in the "scans" array, so that array has to keep
            // the order of project.scans.
            if (page.kind == BookPageKind::scan) {
                object.insert("scan", page.scan);
                object.insert("side", side_word(page.side));
            }
            if (page.output) {
                object.insert("output", output_word(*page.output));
            }
            pages.append(object);
        }
        root.insert("pages", pages);
    }
    // The output options hold the mode as a plain number, hence the cast to the enum before it
    // becomes a word.
    QJsonObject output{{"sizePolicy", policy_word(project.size_policy)},
                       {"customSize", QJsonArray{project.custom_size.width, project.custom_size.height}},
                       {"mode", output_word(static_cast<BookOutputMode>(project.output.mode))},
                       {"blackPoint", project.output.black_point},
                       {"whitePoint", project.output.white_point},
                       {"threshold", project.output.threshold},
                       {"dpi", project.output_dpi},
                       {"quality", QString::fromStdString(project.quality)}};
    if (project.searchable) {
        output.insert("searchable", true);
    }
    root.insert("output", output);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Damage to the format, the version or a scan entry ends the load; most other bad values are
// replaced or bounded. The message may be null and is left untouched on success. The returned
// project has an empty folder, which load_book_project sets.
std::optional<BookProject> book_project_from_json(const QByteArray& bytes, QString* message) {
    const auto fail = [message](const char* reason) -> std::optional<BookProject> {
        if (message) {
            *message = text(reason);
        }
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return fail("This folder does not hold a Velmor book scan.");
    }
    const QJsonObject root = document.object();
    const QJsonValue format = root.value("format");
    if (!format.isString() || format.toString() != QLatin1String(kFormat)) {
        return fail("This folder does not hold a Velmor book scan.");
    }
    // A missing or non-integer version reads as 0 and is accepted.
    if (read_int(root, "version", 0) >= 2) {
        return fail("This book scan was saved by a newer version of Velmor.");
    }

    BookProject project;
    project.title = read_string(root, "title").toStdString();
    project.author = read_string(root, "author").toStdString();
    project.device = read_string(root, "device").toStdString();
    const QJsonObject capture = read_object(root, "capture");
    // A missing resolution becomes 300, while numbers out of range move to the nearest bound: 20
    // becomes 50 and 4800 becomes 2400.
    project.capture_dpi = std::clamp(read_int(capture, "dpi", 300), 50, 2400);
    project.capture_color = read_string(capture, "mode") == "gray" ? ScanColorMode::gray : ScanColorMode::color;
    project.book_area = read_bool(capture, "bookArea", true);
    project.area_inches = read_area(capture.value("areaInches"));
    // Masking keeps the turns in 0..3 for negative numbers too: 5 gives 1 and -1 gives 3, where
    // the remainder operator would leave -1.
    project.up_turns = read_int(root, "upTurns", 0) & 3;
    project.direction = read_string(root, "direction") == "rtl" ? BookReadingDirection::right_to_left
                                                                : BookReadingDirection::left_to_right;
    project.scan_mode = pages_from(read_string(root, "mode"));
    project.include_covers = read_bool(root, "includeCovers", true);
    project.finished = read_bool(root, "finished", false);
    project.binding_margin = clamped_margin(read_number(root, "bindingMargin", 0.0));
    project.cover_binding_margin = clamped_margin(read_number(root, "coverBindingMargin", 0.0));
    project.detect_each_scan = read_bool(root, "detectEachScan", true);
    if (root.contains("cover")) {
        project.cover = cover_from(read_object(root, "cover"), true);
    }
    project.cover_style =
        read_string(root, "coverStyle") == "separate" ? BookCoverStyle::separate : BookCoverStyle::spread;
    // Depends on cover_style having been read just above; with a spread cover, a "backCover" entry
    // is ignored.
    if (root.contains("backCover") && project.cover_style == BookCoverStyle::separate) {
        project.back_cover = cover_from(read_object(root, "backCover"), false);
    }

    // An element that is not an object reads as an empty one, so its file name is empty and the
    // check below ends the load.
    for (const QJsonValue value : root.value("scans").toArray()) {
        const QJsonObject object = value.toObject();
        BookScanEntry scan;
        scan.file = read_string(object, "file").toStdString();
        scan.dpi = read_number(object, "dpi", 300.0);
        // One bad scan fails the whole load. Skipping it would shift the later scans, and the
        // indices in "pages" would then point at the wrong ones.
        if (!safe_relative_file(QString::fromStdString(scan.file)) || !(scan.dpi > 0) || !std::isfinite(scan.dpi)) {
            return fail("The book scan's manifest names a scan outside its folder.");
        }
        const QString mode = read_string(object, "mode");
        // A scan without a mode takes the book's capture color, so "capture" must be read before
        // the scans. An unknown word means color.
        scan.color = mode.isEmpty()   ? project.capture_color
                     : mode == "gray" ? ScanColorMode::gray
                                      : ScanColorMode::color;
        scan.mode =
            object.contains("pagesPerScan") ? pages_from(read_string(object, "pagesPerScan")) : project.scan_mode;
        scan.turns = read_int(object, "turns", 0) & 3;
        const QString area = read_string(object, "area");
        if (area == "book") {
            // The book area needs its rectangle; if that is missing or malformed, the scan stays
            // at none.
            if (const std::optional<BookAreaInches> inches = read_area(object.value("areaInches"))) {
                scan.area = BookScanArea::book;
                scan.area_inches = *inches;
            }
        } else if (area == "glass") {
            scan.area = BookScanArea::glass;
        }
        scan.layout.box = box_from(read_object(object, "spread"));
        // The gutter is limited to 0..1: a missing value is 0.5, and 1.7 becomes 1.0.
        scan.layout.gutter = clamped(read_number(object, "gutter", 0.5), 0.0, 1.0);
        scan.edited = read_bool(object, "edited", false);
        const QString use = read_string(object, "use");
        scan.use = use == "right" ? BookPageUse::right : use == "left" ? BookPageUse::left : BookPageUse::both;
        project.scans.push_back(std::move(scan));
    }

    // The key's presence alone makes the order an edited one, even if its value is no array and
    // yields no pages.
    if (root.contains("pages")) {
        std::vector<BookPageRef> pages;
        // Page indices are checked against this count, so the scans must be complete by now.
        const int scan_count = static_cast<int>(project.scans.size());
        for (const QJsonValue value : root.value("pages").toArray()) {
            const QJsonObject object = value.toObject();
            BookPageRef page;
            const QString kind = read_string(object, "kind");
            // An unknown kind counts as a scan page and is then kept only if its scan index is
            // valid.
            page.kind = kind == "front-cover"  ? BookPageKind::front_cover
                        : kind == "back-cover" ? BookPageKind::back_cover
                        : kind == "blank"      ? BookPageKind::blank
                                               : BookPageKind::scan;
            page.scan = read_int(object, "scan", -1);
            page.side = read_string(object, "side") == "right" ? BookPageSide::right : BookPageSide::left;
            page.turns = read_int(object, "turns", 0) & 3;
            if (object.contains("output")) {
                page.output = output_from(read_string(object, "output"));
            }
            // Drops the page and keeps the others in order. With three scans the valid indices are
            // 0 to 2; a missing index reads as -1 and is dropped as well.
            if (page.kind == BookPageKind::scan && (page.scan < 0 || page.scan >= scan_count)) {
                continue;
            }
            // Blank and cover pages go back to the defaults of BookPageRef whatever the manifest
            // says, so they carry no stray scan index.
            if (page.kind != BookPageKind::scan) {
                page.scan = -1;
                page.side = BookPageSide::left;
            }
            pages.push_back(page);
        }
        project.pages = std::move(pages);
    }

    const QJsonObject output = read_object(root, "output");
    const QString policy = read_string(output, "sizePolicy");
    project.size_policy = policy == "largest"  ? BookPageSizePolicy::largest
                          : policy == "cover"  ? BookPageSizePolicy::cover
                          : policy == "custom" ? BookPageSizePolicy::custom
                                               : BookPageSizePolicy::median;
    const QJsonValue custom = output.value("customSize");
    // Needs exactly two elements, otherwise the default size stays. A side that is negative or not
    // a number becomes 0, and 900 becomes 600.
    if (custom.isArray() && custom.toArray().size() == 2) {
        const QJsonArray array = custom.toArray();
        const auto side = [&array](int i) {
            return clamped(array.at(i).isDouble() ? array.at(i).toDouble() : 0.0, 0.0, kLargestCustomInches);
        };
        project.custom_size = BookPageSize{side(0), side(1)};
    }
    project.output.mode = static_cast<std::uint8_t>(output_from(read_string(output, "mode")));
    // Stopping at 254 leaves room for a white point above it within 255.
    project.output.black_point = std::clamp(read_int(output, "blackPoint", 0), 0, 254);
    const int white = read_int(output, "whitePoint", 255);
    // Keeps the white point at least one above the black point: black 200 with white 150 gives
    // 201, and black 0 with white 400 gives 255.
    project.output.white_point =
        white > project.output.black_point ? std::min(white, 255) : project.output.black_point + 1;
    project.output.threshold = std::clamp(read_int(output, "threshold", 160), 1, 255);
    project.output_dpi = std::clamp(read_int(output, "dpi", 0), 0, 2400);
    // Tested here rather than through read_string, because an empty string is kept as it is while
    // a missing or non-string value becomes "high".
    const QJsonValue quality = output.value("quality");
    project.quality = quality.isString() ? quality.toString().toStdString() : std::string("high");
    project.searchable = read_bool(output, "searchable", false);
    return project;
}

// Writes into project.folder, which must be set beforehand. Failure to write is reported by an
// exception, unlike loading, which returns nullopt.
void save_book_project(const BookProject& project) {
    const QByteArray bytes = book_project_json(project);
    const QString path = QDir(QString::fromStdString(project.folder)).filePath(QStringLiteral("book.json"));
    try {
        // The span views the byte array without copying it, so bytes has to live until the call
        // returns.
        write_file_bytes_atomically(to_filesystem_path(path),
                                    std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))),
                                    "cannot create the manifest", "cannot write the manifest");
    } catch (const std::exception&) {
        // Replaces the inner error with a translated sentence naming the path; the inner text is
        // not passed on.
        throw std::runtime_error(text("The book scan's manifest could not be written to %1.")
                                     .arg(QDir::toNativeSeparators(path))
                                     .toStdString());
    }
}

// A manifest that cannot be opened gives the same message as one of a foreign format. Parse
// failures bring their own message from book_project_from_json.
std::optional<BookProject> load_book_project(const QString& folder, QString* message) {
    QFile file(QDir(folder).filePath(QStringLiteral("book.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        if (message) {
            *message = text("This folder does not hold a Velmor book scan.");
        }
        return std::nullopt;
    }
    std::optional<BookProject> project = book_project_from_json(file.readAll(), message);
    if (project) {
        // Made absolute so that later lookups through book_file_path do not depend on the working
        // directory.
        project->folder = QDir(folder).absolutePath().toStdString();
    }
    return project;
}

}  // namespace velmor::ui
