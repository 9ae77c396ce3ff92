#pragma once

// The paper size of a book's pages, the pages that size cuts off, and one
// page of the book as pixels: the scan read, turned upright, the page cut
// out at the requested resolution, turned and converted to its output mode.
// A small cache keeps the upright scans that the two pages of a spread and
// parallel page workers share. Also the conversions between QImage and
// PixelBuffer for scans and the 1-bit rows of black-and-white pages.
//
// Nothing here reports a message: a scan that is unreadable, unsafe or too
// large gives an empty buffer. The functions only read the project and may run
// on any thread; BookScanCache guards itself.

#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/book_pages.h"
#include "core/model/pixel_buffer.h"
#include "ui/book/book_project.h"

namespace velmor::ui {

// Pixels one page or scan may hold; with kBookMaxSidePixels a side.
inline constexpr std::int64_t kBookMaxPagePixels = std::int64_t{30000} * 30000;

struct BookPageSource {
    std::string file;
    double dpi = 0.0;
    int turns = 0;  // make the stored scan upright
    BookPageCut cut;
};

[[nodiscard]] std::vector<BookPageSize> measured_page_sizes(const BookProject& project);
[[nodiscard]] std::vector<BookScanMeasure> book_scan_measures(const BookProject& project);
[[nodiscard]] std::optional<BookPageSize> measured_page_size(const BookProject& project, const BookPageRef& page);
// Never zero: 8.5 x 11 inches when nothing else gives a size.
[[nodiscard]] BookPageSize resolved_page_size(const BookProject& project);
// Positions in the book's page order, ascending.
[[nodiscard]] std::vector<int> book_pages_cut_off(const BookProject& project, BookPageSize size);

[[nodiscard]] PixelBuffer book_pixels_from_image(const QImage& image);
// Bytes a pixel of the reader's image takes once decoded, for its allocation
// limit: 8 for 16-bit scans, else 4.
[[nodiscard]] int book_decoded_pixel_bytes(QImageReader& reader);
[[nodiscard]] QImage book_image_from_pixels(const PixelBuffer& pixels);

// Empty for a name outside the folder, an unreadable file, or a scan over
// kBookMaxSidePixels a side or kBookMaxPagePixels. Read under a reader
// allocation limit raised for this scan alone.
[[nodiscard]] PixelBuffer load_upright_scan(const BookProject& project, const std::string& file, int turns);

class BookScanCache {
public:
    struct Entry {
        std::string file;
        int turns = 0;
        std::shared_ptr<const PixelBuffer> pixels;  // empty buffer for an unreadable scan
    };

    // The project must outlive the cache.
    explicit BookScanCache(const BookProject* project) : project_(project) {}

    [[nodiscard]] std::shared_ptr<const PixelBuffer> get(const std::string& file, int turns);
    void clear();

    static constexpr std::size_t kMaxEntries = 4;

private:
    const BookProject* project_;
    std::mutex mutex_;
    std::list<Entry> entries_;  // least recently used first
};

[[nodiscard]] std::optional<BookPageSource> book_page_source(const BookProject& project, const BookPageRef& page,
                                                             BookPageSize size);
// The resolution a page renders at: `dpi`, or below 1 the scan's (for a blank
// page capture_dpi); 0 when the page has no source.
[[nodiscard]] double book_page_resolution(const BookProject& project, const BookPageRef& page, int dpi);
// Width and height in pixels of a page of `size` at `resolution`, each at
// least 1; empty when a side would pass kBookMaxSidePixels or the whole
// kBookMaxPagePixels.
[[nodiscard]] std::optional<std::pair<int, int>> book_page_pixels(BookPageSize size, double resolution);
[[nodiscard]] PixelBuffer render_book_page(const BookProject& project, const BookPageRef& page, BookPageSize size,
                                           int dpi, BookScanCache& cache, bool apply_output);

// (width + 7) / 8 bytes a row, most significant bit leftmost, set for 128 and
// above (white).
[[nodiscard]] std::vector<std::uint8_t> pack_one_bit_rows(const PixelBuffer& page);

}  // namespace velmor::ui
