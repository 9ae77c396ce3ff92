#pragma once

// One page size for a scanned book, every page cut from its scan at that
// size (white where the scan shows no book), and the page turned into
// colour, gray or black and white. Sizes in inches, boxes and cuts in scan
// pixels. Pure functions, any thread.

#include <cstdint>
#include <vector>

#include "core/edit/book_outline.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

struct BookPageSize {
    double width = 0.0;
    double height = 0.0;
};

// What one scan shows of its pages, in inches.
struct BookScanMeasure {
    double span_width = 0.0;
    double span_height = 0.0;
    double page_width = 0.0;
    double page_height = 0.0;
};

inline constexpr double kNoPageLimit = 1e300;

// A page on a scan and the part of it the book covers, measured from the
// page's left and top edges along its axes; ±kNoPageLimit for none.
struct BookPageCut {
    OrientedBox box;
    double content_left = -kNoPageLimit;
    double content_right = kNoPageLimit;
    double content_top = -kNoPageLimit;
    double content_bottom = kNoPageLimit;
};

struct BookOutputOptions {
    std::uint8_t mode = 0;  // 0 colour, 1 gray, 2 black and white
    std::int32_t black_point = 0;
    std::int32_t white_point = 255;
    std::int32_t threshold = 128;
};

[[nodiscard]] BookPageSize median_page_size(std::vector<BookPageSize> sizes);
[[nodiscard]] BookPageSize largest_page_size(const std::vector<BookPageSize>& sizes);
[[nodiscard]] double book_page_fit_tolerance(double length);
[[nodiscard]] bool book_length_clearly_larger(double length, double reference);
[[nodiscard]] BookPageSize fitted_page_size(BookPageSize base, const std::vector<BookScanMeasure>& measures);
[[nodiscard]] BookPageSize cover_page_size(const CoverLayout& cover, double resolution, double binding_margin);
[[nodiscard]] double spread_page_width(const SpreadLayout& spread, BookPageSide side, double binding_margin);
[[nodiscard]] OrientedBox uniform_spread_page_box(const SpreadLayout& spread, BookPageSide side, double page_width,
                                                  double page_height, double binding_margin);
[[nodiscard]] BookPageCut uniform_spread_page_cut(const SpreadLayout& spread, BookPageSide side, double page_width,
                                                  double page_height, double binding_margin);
[[nodiscard]] OrientedBox centered_page_box(const OrientedBox& box, double page_width, double page_height);
[[nodiscard]] BookPageCut centered_page_cut(const OrientedBox& box, double page_width, double page_height);
[[nodiscard]] BookPageCut scaled_page_cut(const BookPageCut& cut, double factor);
// Empty unless the scan is 8-bit gray (1–2 channels) or RGB (3–4) and the
// output is 1..30000 a side; gray or RGB out, never alpha.
[[nodiscard]] PixelBuffer extract_book_page(const PixelBuffer& scan, const OrientedBox& box, int output_width,
                                            int output_height);
[[nodiscard]] PixelBuffer extract_book_page_cut(const PixelBuffer& scan, const BookPageCut& cut, int output_width,
                                                int output_height);
[[nodiscard]] PixelBuffer apply_book_output(const PixelBuffer& page, const BookOutputOptions& options);
[[nodiscard]] double book_page_color_fraction(const PixelBuffer& image);
[[nodiscard]] bool book_page_looks_grayscale(const PixelBuffer& image);
[[nodiscard]] bool book_spread_fits_bed(double width, double height, double bed_width, double bed_height,
                                        double margin);
[[nodiscard]] SpreadLayout half_turned_spread(const SpreadLayout& spread, int scan_width, int scan_height);
[[nodiscard]] CoverLayout half_turned_cover(const CoverLayout& cover, int scan_width, int scan_height);
// A rectangle found on the scan turned by turns & 3 clockwise quarter turns,
// back on the unturned scan of that size.
[[nodiscard]] Rect unturned_rect(Rect rect, int turns, int unturned_width, int unturned_height);

namespace book_pages_detail {
[[nodiscard]] PixelBuffer extract_book_page_cut(const PixelBuffer& scan, const BookPageCut& cut, int output_width,
                                                int output_height, int max_bands);
[[nodiscard]] PixelBuffer apply_book_output(const PixelBuffer& page, const BookOutputOptions& options, int max_bands);
}  // namespace book_pages_detail

}  // namespace velmor
