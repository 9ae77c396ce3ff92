/*
 * Turns a book project into page sizes and page pixels. Sizes come from the scans' boxes divided
 * by their dpi, and resolved_page_size reduces them to one size in inches according to the
 * project's policy. For rendering, a page reference becomes a BookPageSource, the cache supplies
 * the upright scan, the cut is extracted at the wanted pixel size, and the page's own turns and
 * output mode come last. Failures travel as an empty optional or an empty buffer, so callers have
 * to test for these. BookScanCache holds the shared mutable state; its mutex covers the entry list
 * but not the decoding.
 */
#include "ui/book/book_page_render.h"

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/edit/photo_extract.h"
#include "ui/book/book_project_file.h"
#include "ui/shell/image_reader_allocation_limit.h"

namespace velmor::ui {

namespace {

constexpr double kFallbackWidth = 8.5;
constexpr double kFallbackHeight = 11.0;

// Page references carry a plain int, so the range is checked before the index is cast to
// std::size_t; a negative one would otherwise wrap to a huge index.
bool valid_scan_index(const BookProject& project, int index) {
    return index >= 0 && index < static_cast<int>(project.scans.size());
}

bool uses_side(BookPageUse use, BookPageSide side) {
    return use == BookPageUse::both || (use == BookPageUse::left && side == BookPageSide::left) ||
           (use == BookPageUse::right && side == BookPageSide::right);
}

// Gives inches: a box 2550 pixels wide at 300 dpi measures 8.5. Divides by scan.dpi, so the caller
// must have checked that it is above zero. The binding margin is kept in inches and is scaled to
// scan pixels to match the layout.
BookPageSize scan_page_size(const BookProject& project, const BookScanEntry& scan, BookPageSide side) {
    const double height = scan.layout.box.h / scan.dpi;
    if (scan.mode == BookScanMode::one_page) {
        return {scan.layout.box.w / scan.dpi, height};
    }
    return {spread_page_width(scan.layout, side, project.binding_margin * scan.dpi) / scan.dpi, height};
}

// Also false for a size that is not a number, since such comparisons fail.
bool usable(BookPageSize size) { return size.width > 0 && size.height > 0; }

}  // namespace

std::optional<BookPageSize> measured_page_size(const BookProject& project, const BookPageRef& page) {
    if (page.kind != BookPageKind::scan || !valid_scan_index(project, page.scan)) {
        return std::nullopt;
    }
    const BookScanEntry& scan = project.scans[static_cast<std::size_t>(page.scan)];
    // Written as a negation so that a dpi that is not a number is rejected along with zero and
    // negative values.
    if (!(scan.dpi > 0)) {
        return std::nullopt;
    }
    return scan_page_size(project, scan, page.side);
}

// Lists one size per used page, not per scan, so a spread with both sides in use counts twice in
// the median. The use setting has no effect on a one-page scan.
std::vector<BookPageSize> measured_page_sizes(const BookProject& project) {
    std::vector<BookPageSize> sizes;
    for (const BookScanEntry& scan : project.scans) {
        if (!(scan.dpi > 0)) {
            continue;
        }
        if (scan.mode == BookScanMode::one_page) {
            sizes.push_back({scan.layout.box.w / scan.dpi, scan.layout.box.h / scan.dpi});
            continue;
        }
        for (const BookPageSide side : {BookPageSide::left, BookPageSide::right}) {
            if (uses_side(scan.use, side)) {
                sizes.push_back(scan_page_size(project, scan, side));
            }
        }
    }
    return sizes;
}

// Gives one entry per scan with a valid dpi: first the page size an even split would give, then
// the widest page in use. For a one-page scan the two are the same.
std::vector<BookScanMeasure> book_scan_measures(const BookProject& project) {
    std::vector<BookScanMeasure> measures;
    for (const BookScanEntry& scan : project.scans) {
        if (!(scan.dpi > 0)) {
            continue;
        }
        const OrientedBox& box = scan.layout.box;
        const double height = box.h / scan.dpi;
        if (scan.mode == BookScanMode::one_page) {
            measures.push_back({box.w / scan.dpi, height, box.w / scan.dpi, height});
            continue;
        }
        const double m = project.binding_margin * scan.dpi;
        // The margin is taken off both halves: a box of 5100 pixels with a margin of 75 at 300 dpi
        // gives (5100 - 150) * 0.5 / 300 = 8.25 inches. A negative margin counts as zero here, and
        // one wider than half the box gives 0 instead of a negative width.
        const double even_half = std::max(box.w - 2 * std::max(m, 0.0), 0.0) * 0.5 / scan.dpi;
        double widest = 0.0;
        for (const BookPageSide side : {BookPageSide::left, BookPageSide::right}) {
            if (uses_side(scan.use, side)) {
                widest = std::max(widest, spread_page_width(scan.layout, side, m) / scan.dpi);
            }
        }
        measures.push_back({even_half, height, widest, height});
    }
    return measures;
}

BookPageSize resolved_page_size(const BookProject& project) {
    std::optional<BookPageSize> size;
    switch (project.size_policy) {
    case BookPageSizePolicy::median:
        size = fitted_page_size(median_page_size(measured_page_sizes(project)), book_scan_measures(project));
        break;
    case BookPageSizePolicy::largest:
        size = largest_page_size(measured_page_sizes(project));
        break;
    case BookPageSizePolicy::cover:
        size = book_cover_page_size(project);
        break;
    case BookPageSizePolicy::custom:
        size = project.custom_size;
        break;
    }
    // The policy may yield nothing, for example with no measurable scan, or a custom size with a
    // zero side. The cover is tried next, and because its size may be unusable too, the same test
    // runs again before the fixed size is taken.
    if (!size || !usable(*size)) {
        if (const std::optional<BookPageSize> cover = book_cover_page_size(project)) {
            size = cover;
        }
    }
    if (!size || !usable(*size)) {
        size = BookPageSize{kFallbackWidth, kFallbackHeight};
    }
    return *size;
}

// Positions count covers and blank pages as well, since they index the whole page order, but such
// pages have no measured size and so are not reported themselves.
std::vector<int> book_pages_cut_off(const BookProject& project, BookPageSize size) {
    std::vector<int> positions;
    const std::vector<BookPageRef> order = book_page_order(project);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::optional<BookPageSize> measured = measured_page_size(project, order[i]);
        if (measured && (book_length_clearly_larger(measured->width, size.width) ||
                         book_length_clearly_larger(measured->height, size.height))) {
            positions.push_back(static_cast<int>(i));
        }
    }
    return positions;
}

PixelBuffer book_pixels_from_image(const QImage& image) {
    if (image.isNull()) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    // Decided from the image's colors, so a file stored as RGB that holds nothing but grays
    // becomes a one-channel buffer.
    const bool gray = image.isGrayscale();
    const QImage converted = image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (converted.isNull()) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    PixelBuffer pixels(converted.width(), converted.height(), gray ? PixelFormat::gray8() : PixelFormat::rgb8());
    const std::size_t bytes = static_cast<std::size_t>(converted.width()) * (gray ? 1 : 3);
    for (int y = 0; y < converted.height(); ++y) {
        // Copied row by row because QImage pads its scan lines to four bytes: a row of 5 RGB
        // pixels has 15 bytes of data in a 16-byte line.
        std::memcpy(pixels.row(y).data(), converted.constScanLine(y), bytes);
    }
    return pixels;
}

// Expects 8-bit gray or RGB pixels: one channel is copied as one byte a pixel, everything else as
// three. An image that could not be allocated comes back null.
QImage book_image_from_pixels(const PixelBuffer& pixels) {
    if (pixels.empty()) {
        return {};
    }
    const bool gray = pixels.format().channel_count == 1;
    QImage image(pixels.width(), pixels.height(), gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) {
        return {};
    }
    const std::size_t bytes = static_cast<std::size_t>(pixels.width()) * (gray ? 1 : 3);
    for (int y = 0; y < pixels.height(); ++y) {
        std::memcpy(image.scanLine(y), pixels.row(y).data(), bytes);
    }
    return image;
}

int book_decoded_pixel_bytes(QImageReader& reader) {
    const QImage::Format format = reader.imageFormat();
    if (format == QImage::Format_Invalid) {
        return 4;
    }
    // The division drops fractions, so a 1-bit format gives 0 and is raised to 4, as is a 24-bit
    // one with 3; a 64-bit format gives 8.
    return std::max(4, static_cast<int>(QImage::toPixelFormat(format).bitsPerPixel() / 8));
}

PixelBuffer load_upright_scan(const BookProject& project, const std::string& file, int turns) {
    const PixelBuffer none(0, 0, PixelFormat::rgb8());
    const std::optional<std::filesystem::path> path = book_file_path(project, file);
    if (!path) {
        return none;
    }
    QImageReader reader(QString::fromStdString(path->string()));
    // Orientation stored in the file is ignored, because the project's turns alone make the scan
    // upright; applying both could rotate it twice.
    reader.setAutoTransform(false);
    // Asks for the size before decoding, so an oversized scan is turned down before its pixels are
    // allocated. A file whose size the reader cannot tell ahead is turned down too.
    const QSize announced = reader.size();
    if (!announced.isValid() || announced.width() > kBookMaxSidePixels || announced.height() > kBookMaxSidePixels ||
        std::int64_t{announced.width()} * announced.height() > kBookMaxPagePixels) {
        return none;
    }
    // Other readers may have lowered the process-wide limit for good; this
    // scan gets room for its own decoded size.
    const std::int64_t mib =
        std::int64_t{announced.width()} * announced.height() * book_decoded_pixel_bytes(reader) / (1024 * 1024) + 1;
    QImage image;
    {
        // The limit is in whole MiB, and the added 1 covers the remainder: 6000 x 8000 pixels at 4
        // bytes are 183.1 MiB, which gives 184. The enclosing block confines the limit's lifetime
        // to the read.
        const ScopedImageReaderAllocationLimit limit(static_cast<int>(mib));
        image = reader.read();
    }
    PixelBuffer pixels = book_pixels_from_image(image);
    // Releases the decoded image before a rotation needs memory for yet another copy.
    image = QImage();
    if (pixels.empty() || (turns & 3) == 0) {
        return pixels;
    }
    return rotated_quarter_turns(pixels, turns & 3);
}

// Looks up under the lock but decodes outside it, so a slow read does not hold up other threads.
// Two threads that miss the same scan at the same time both decode it and both add an entry;
// lookups take the first match and the other one ages out.
std::shared_ptr<const PixelBuffer> BookScanCache::get(const std::string& file, int turns) {
    // Masking maps equal rotations to one key: 5 becomes 1 and -1 becomes 3.
    const int t = turns & 3;
    {
        const std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->file == file && it->turns == t) {
                // Moves the hit to the back without copying it, which keeps the least recently
                // used entry at the front for eviction.
                entries_.splice(entries_.end(), entries_, it);
                return entries_.back().pixels;
            }
        }
    }
    // An empty buffer is stored like any other result, so an unreadable scan is not read again
    // until its entry is evicted or cleared.
    auto pixels = std::make_shared<const PixelBuffer>(load_upright_scan(*project_, file, t));
    const std::lock_guard lock(mutex_);
    entries_.push_back(Entry{file, t, pixels});
    while (entries_.size() > kMaxEntries) {
        // Drops just the cache's reference; a renderer still holding the shared pointer keeps its
        // pixels alive.
        entries_.pop_front();
    }
    return pixels;
}

void BookScanCache::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

// Describes where a page's pixels come from without reading the file. The size in inches is scaled
// by the dpi of the scan or cover, so the cut is in that image's own pixels. A blank page has no
// source.
std::optional<BookPageSource> book_page_source(const BookProject& project, const BookPageRef& page, BookPageSize size) {
    if (page.kind == BookPageKind::scan) {
        if (!valid_scan_index(project, page.scan)) {
            return std::nullopt;
        }
        const BookScanEntry& scan = project.scans[static_cast<std::size_t>(page.scan)];
        const double tw = size.width * scan.dpi;
        const double th = size.height * scan.dpi;
        const BookPageCut cut =
            scan.mode == BookScanMode::one_page
                ? centered_page_cut(scan.layout.box, tw, th)
                : uniform_spread_page_cut(scan.layout, page.side, tw, th, scan.dpi * project.binding_margin);
        // Adds the scan's own turns to the project's, modulo four: 3 and 2 make 1. The page's
        // turns are left out here, since render_book_page applies them after the cut.
        return BookPageSource{scan.file, scan.dpi, (scan.turns + project.up_turns) & 3, cut};
    }
    if (page.kind == BookPageKind::front_cover || page.kind == BookPageKind::back_cover) {
        const std::optional<BookCoverPart> part = book_cover_part(project, page.kind == BookPageKind::front_cover);
        if (!part) {
            return std::nullopt;
        }
        const double dpi = part->cover->dpi;
        return BookPageSource{part->cover->file, dpi, project.up_turns & 3,
                              centered_page_cut(part->box, size.width * dpi, size.height * dpi)};
    }
    return std::nullopt;
}

double book_page_resolution(const BookProject& project, const BookPageRef& page, int dpi) {
    if (dpi >= 1) {
        return dpi;
    }
    if (page.kind == BookPageKind::blank) {
        return project.capture_dpi;
    }
    // The 1 x 1 size is arbitrary, because the dpi of the source does not depend on it.
    const std::optional<BookPageSource> source = book_page_source(project, page, BookPageSize{1, 1});
    return source ? source->dpi : 0.0;
}

std::optional<std::pair<int, int>> book_page_pixels(BookPageSize size, double resolution) {
    const double w = std::max(1.0, std::round(size.width * resolution));
    const double h = std::max(1.0, std::round(size.height * resolution));
    // The limits are tested on doubles, before the casts, because converting a value too large for
    // int is undefined. A page of 8.5 x 11 inches at 300 gives 2550 x 3300.
    if (!std::isfinite(w) || !std::isfinite(h) || w > kBookMaxSidePixels || h > kBookMaxSidePixels ||
        w * h > static_cast<double>(kBookMaxPagePixels)) {
        return std::nullopt;
    }
    return std::pair<int, int>{static_cast<int>(w), static_cast<int>(h)};
}

// Returns an empty buffer when the page has no source, is too large or its scan cannot be read.
// With apply_output false the pixels keep the scan's tones, so that a caller can recognize text
// first and convert later.
PixelBuffer render_book_page(const BookProject& project, const BookPageRef& page, BookPageSize size, int dpi,
                             BookScanCache& cache, bool apply_output) {
    const PixelBuffer none(0, 0, PixelFormat::rgb8());
    PixelBuffer rendered;
    if (page.kind == BookPageKind::blank) {
        const std::optional<std::pair<int, int>> pixels =
            book_page_pixels(size, book_page_resolution(project, page, dpi));
        if (!pixels) {
            return none;
        }
        // A blank page has no scan to take its channels from, so it is gray when the capture was
        // gray or when its output mode is not color.
        const bool gray =
            project.capture_color == ScanColorMode::gray || page_output_mode(project, page) != BookOutputMode::color;
        rendered = PixelBuffer(pixels->first, pixels->second, gray ? PixelFormat::gray8() : PixelFormat::rgb8());
        rendered.clear(255);
    } else {
        const std::optional<BookPageSource> source = book_page_source(project, page, size);
        if (!source) {
            return none;
        }
        const std::optional<std::pair<int, int>> pixels =
            book_page_pixels(size, dpi >= 1 ? static_cast<double>(dpi) : source->dpi);
        // Checked before the cache is asked, so a page that is too large does not cost a decode.
        if (!pixels) {
            return none;
        }
        const std::shared_ptr<const PixelBuffer> scan = cache.get(source->file, source->turns);
        if (!scan || scan->empty()) {
            return none;
        }
        rendered = extract_book_page_cut(*scan, source->cut, pixels->first, pixels->second);
        if (rendered.empty()) {
            return none;
        }
    }
    // Turns the finished cut, unlike source->turns, which bring the whole scan upright before
    // anything is cut from it.
    if ((page.turns & 3) != 0) {
        rendered = rotated_quarter_turns(rendered, page.turns & 3);
    }
    if (apply_output) {
        return apply_book_output(rendered, page_output_options(project, page));
    }
    return rendered;
}

std::vector<std::uint8_t> pack_one_bit_rows(const PixelBuffer& page) {
    if (page.empty() || page.format().channel_count != 1) {
        return {};
    }
    // Rounds up to whole bytes: 10 pixels take 2 bytes a row.
    const std::size_t row_bytes = (static_cast<std::size_t>(page.width()) + 7) / 8;
    std::vector<std::uint8_t> packed(row_bytes * static_cast<std::size_t>(page.height()), 0);
    for (int y = 0; y < page.height(); ++y) {
        const std::uint8_t* source = page.row(y).data();
        std::uint8_t* target = packed.data() + row_bytes * static_cast<std::size_t>(y);
        for (int x = 0; x < page.width(); ++x) {
            if (source[x] >= 128) {
                // Pixel 10 lands in byte 1 as 0x80 >> 2 = 0x20. The vector starts out zeroed, so
                // dark pixels and the padding at the end of a row stay 0.
                target[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
    }
    return packed;
}

}  // namespace velmor::ui
