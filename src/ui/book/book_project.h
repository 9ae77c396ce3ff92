#pragma once

// A scanned book in memory: its covers, its page scans in scanning order and
// the order of its pages, generated from them or edited by hand. Plain
// values: copying a project copies everything it holds. Lengths on a scan are
// pixels of the upright scan, lengths on paper inches, turns clockwise
// quarter turns taken modulo 4. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/book_outline.h"
#include "core/edit/book_pages.h"

namespace velmor::ui {

enum class ScanColorMode : std::uint8_t { color = 0, gray = 1 };
enum class BookReadingDirection : std::uint8_t { left_to_right = 0, right_to_left = 1 };
enum class BookScanMode : std::uint8_t { two_pages = 0, one_page = 1 };
enum class BookPageUse : std::uint8_t { both = 0, left = 1, right = 2 };
enum class BookCoverStyle : std::uint8_t { spread = 0, separate = 1 };
enum class BookPageKind : std::uint8_t { scan = 0, blank = 1, front_cover = 2, back_cover = 3 };
enum class BookScanArea : std::uint8_t { none = 0, glass = 1, book = 2 };
enum class BookPageSizePolicy : std::uint8_t { median = 0, largest = 1, cover = 2, custom = 3 };
// The values of BookOutputOptions::mode.
enum class BookOutputMode : std::uint8_t { color = 0, gray = 1, black_and_white = 2 };

// x, y, width, height in inches.
struct BookAreaInches {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const BookAreaInches&, const BookAreaInches&) = default;
};

struct BookCover {
    std::string file;  // relative to the project folder
    double dpi = 300.0;
    CoverLayout layout{OrientedBox{}, 0.49, 0.51};
    bool edited = false;
};

struct BookScanEntry {
    std::string file;  // relative to the project folder
    double dpi = 300.0;
    ScanColorMode color = ScanColorMode::color;
    BookScanMode mode = BookScanMode::two_pages;
    int turns = 0;  // on top of the project's up_turns
    BookScanArea area = BookScanArea::none;
    BookAreaInches area_inches;  // meaningful only for BookScanArea::book
    SpreadLayout layout{OrientedBox{}, 0.5};
    bool edited = false;
    BookPageUse use = BookPageUse::both;  // ignored for one-page scans
};

struct BookPageRef {
    BookPageKind kind = BookPageKind::scan;
    int scan = -1;  // index into BookProject::scans for scan pages
    BookPageSide side = BookPageSide::left;
    int turns = 0;                         // applied after the page is cut out
    std::optional<BookOutputMode> output;  // instead of the book's mode
};

struct BookProject {
    std::string folder;  // absolute; never stored in the manifest
    std::string title;
    std::string author;
    std::string device;
    int capture_dpi = 300;
    ScanColorMode capture_color = ScanColorMode::color;
    bool book_area = true;
    std::optional<BookAreaInches> area_inches;
    int up_turns = 0;
    BookReadingDirection direction = BookReadingDirection::left_to_right;
    BookScanMode scan_mode = BookScanMode::two_pages;
    bool include_covers = true;
    bool finished = false;
    double binding_margin = 0.0;        // inches beside every divider, 0..2
    double cover_binding_margin = 0.0;  // inches beside each spine line, 0..2
    bool detect_each_scan = true;
    BookCoverStyle cover_style = BookCoverStyle::spread;
    std::optional<BookCover> cover;
    std::optional<BookCover> back_cover;  // separate covers only
    std::vector<BookScanEntry> scans;
    std::optional<std::vector<BookPageRef>> pages;  // the edited order
    BookPageSizePolicy size_policy = BookPageSizePolicy::median;
    BookPageSize custom_size;
    BookOutputOptions output{0, 0, 255, 160};
    int output_dpi = 0;  // 0: as scanned
    std::string quality = "high";
    bool searchable = false;
};

struct BookCoverPart {
    const BookCover* cover = nullptr;  // owned by the project
    OrientedBox box;
};

[[nodiscard]] int pages_per_scan(const BookScanEntry& scan);
[[nodiscard]] bool book_has_two_page_scans(const BookProject& project);
[[nodiscard]] std::vector<BookPageRef> generated_page_order(const BookProject& project);
// The edited order when there is one, else the generated one.
[[nodiscard]] std::vector<BookPageRef> book_page_order(const BookProject& project);
// Rewrites one scan's pages after its pages per scan changed; nothing when the
// scan has no page in the order.
void replace_scan_pages_in_order(std::vector<BookPageRef>& order, int scan, BookScanMode mode,
                                 BookReadingDirection direction);
// Drops the pages of removed scans and renumbers the rest.
void remove_scans_from_order(std::vector<BookPageRef>& order, const std::vector<int>& removed);
// The removed records in their old order; out-of-range indices are ignored.
std::vector<BookScanEntry> remove_book_scans(BookProject& project, const std::vector<int>& indices);
// "page-0001" or "spread-0001" style, free among the project's file names.
[[nodiscard]] std::string next_scan_base_name(const BookProject& project, BookScanMode mode, int at_least);
[[nodiscard]] std::optional<BookCoverPart> book_cover_part(const BookProject& project, bool front);
[[nodiscard]] std::optional<BookPageSize> book_cover_page_size(const BookProject& project);
[[nodiscard]] BookOutputOptions page_output_options(const BookProject& project, const BookPageRef& page);
// The page's own mode, else the book's.
[[nodiscard]] BookOutputMode page_output_mode(const BookProject& project, const BookPageRef& page);

}  // namespace velmor::ui
