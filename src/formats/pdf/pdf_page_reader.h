#pragma once

// The importing side's handle on one PDF document held in memory: pages
// counted and probed, the images the pages paint listed and decoded one by
// one, and a page turned into a layered document (shape, image, text and
// group layers with their masks). Free functions answer from raw bytes
// without keeping a reader. A reader is used by one thread at a time.

#include "core/model/document.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_text_run.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor {
struct PdfSourcePage;
}

namespace velmor::pdf {

// What one page paints, counted after the last full-page image.
struct PageProbe {
    int paths = 0;
    int texts = 0;
    int shadings = 0;
    int images = 0;
    int undecodable_images = 0;        // JPX, CCITT fax or JBIG2
    double undecodable_coverage = 0;   // share of the page those cover, 0..1
    bool has_annotations = false;
    // A page of exactly one full-page JPEG or JPEG 2000 image kept as stored.
    std::shared_ptr<const PdfSourcePage> source_page;
};

struct EmbeddedImageInfo {
    int page = 0;  // the first page that paints it, from 0
    int width = 0;
    int height = 0;
    bool jpeg = false;
    bool has_mask = false;
};

struct EmbeddedImageIndex {
    struct Source {
        Object image;
        Object resources;
    };
    std::vector<EmbeddedImageInfo> images;
    int skipped = 0;  // distinct images in codecs that are not decoded
    std::vector<Source> sources;  // parallel to `images`
};

struct EmbeddedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> jpeg;   // the DCT data as stored, when delivered so
    std::vector<std::uint8_t> alpha;  // for `jpeg`, only when not fully opaque
    std::vector<std::uint8_t> rgba;   // decoded pixels, 4 bytes each
    bool has_alpha = false;
    std::vector<std::string> notices;
};

// The budget a page conversion renders within when the caller names none.
inline constexpr std::uint64_t kDefaultPdfImportMemoryBudget = std::uint64_t{2} << 30;

struct VectorReadOptions {
    int page_index = 0;
    double scale = 1;  // pixels per point; not above 0 means 1
    bool cull_offpage_paths = false;
    std::string password;  // used by read_page_as_vectors only
    bool grayscale = false;
    bool white_background = false;
    std::function<std::string(const UnmappedTextSpan&)> unmapped_text;
    // Bytes the rendered shape pixels and soft masks may take together.
    std::uint64_t memory_budget = kDefaultPdfImportMemoryBudget;
};

struct VectorReadResult {
    Document document;
    std::vector<std::string> notices;
    int shape_layers = 0;
    int text_layers = 0;
    int image_layers = 0;
    bool lossy = false;  // something was approximated or left out
};

class PageReader {
public:
    // Throws std::runtime_error "This file is not a readable PDF." or "This
    // PDF is password protected.".
    PageReader(std::vector<std::uint8_t> bytes, std::string_view password);
    PageReader(PageReader&&) noexcept;
    PageReader& operator=(PageReader&&) noexcept;
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;
    ~PageReader();

    [[nodiscard]] int page_count() const;
    // All zero for a bad index or a page that fails to run; never throws.
    [[nodiscard]] PageProbe probe_page(int index) const;
    // Built on the first call and kept.
    [[nodiscard]] const EmbeddedImageIndex& images() const;
    // std::out_of_range outside the list; std::runtime_error when the image
    // does not decode to plain pixels.
    [[nodiscard]] EmbeddedImage read_image(std::size_t index) const;
    // The page as layers; std::runtime_error with one sentence, and no
    // partial result, when it cannot be made.
    [[nodiscard]] VectorReadResult read_page(const VectorReadOptions& options) const;

    [[nodiscard]] const File& file() const noexcept { return *file_; }
    [[nodiscard]] const std::vector<std::string>& warnings() const noexcept { return warnings_; }

private:
    std::unique_ptr<File> file_;
    std::vector<std::string> warnings_;
    mutable std::unique_ptr<EmbeddedImageIndex> image_index_;
};

[[nodiscard]] std::vector<std::string> pdf_extensions();
// "%PDF-" starting at an offset from 0 to 1024.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;
// 0 for bytes that are not a readable PDF.
[[nodiscard]] int page_count(std::span<const std::uint8_t> bytes);
// 0 x 0 for unreadable bytes or a bad index.
[[nodiscard]] std::pair<int, int> page_size_in_pixels(std::span<const std::uint8_t> bytes, int index, double scale);

// Opens the bytes with `options.password` and reads that page.
[[nodiscard]] VectorReadResult read_page_as_vectors(std::span<const std::uint8_t> bytes,
                                                    const VectorReadOptions& options);

// Locale-free general notation with ten significant digits; 0 for values
// that are not finite.
[[nodiscard]] std::string format_number(double value);

}  // namespace velmor::pdf
