#pragma once

// Where a PDF page lands in pixel space, and the notices that page runs
// report to the user.

#include "formats/affine.h"
#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_file.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {

struct PixelSize {
    int width = 1;
    int height = 1;
};

// The page's user space to a raster with its origin at the top-left corner
// of the page as displayed, y down, `scale` pixels per point, the page
// turned clockwise by its rotation.
[[nodiscard]] formats::Affine page_base_transform(const Page& page, double scale) noexcept;

// The raster size of the visible box at that scale, sides exchanged for a
// quarter turn; each side at least 1. Callers apply their own upper limits.
[[nodiscard]] PixelSize page_pixel_size(const Page& page, double scale) noexcept;

// Runs a page's content streams, joined with a line feed after each, into
// the sink at that scale; nothing happens for a page without content. The
// probe does not decode image XObjects and recovers no unmapped text.
// Exceptions of lookups, decoders and the sink reach the caller.
void execute_page(const File& file, const Page& page, double scale, ContentSink& sink,
                  const std::function<std::string(const UnmappedTextSpan&)>& unmapped_text);
void probe_page_content(const File& file, const Page& page, double scale, ContentSink& sink);
// A content buffer against a resource dictionary with the caller's options.
void execute_content(const File& file, std::span<const std::uint8_t> content, const Object& resources,
                     const ContentOptions& options, ContentSink& sink);
// The transparency group of a soft mask, clipped to its bounding box.
void execute_soft_mask_group(const File& file, const SoftMask& mask, ContentSink& sink);

// The frame of the notice that lists fonts whose text could not be
// recovered; the application translates the frame and keeps the list.
[[nodiscard]] const char* unmapped_font_notice_prefix() noexcept;
[[nodiscard]] const char* unmapped_font_notice_suffix() noexcept;
// The fonts joined by ", " inside the frame.
[[nodiscard]] std::string unmapped_font_notice(const std::string& fonts);

// The notice of a page whose drawing events passed the interpreter's
// limit, and the test for it.
[[nodiscard]] std::string item_limit_notice(std::uint64_t limit);
[[nodiscard]] bool is_item_limit_notice(std::string_view notice) noexcept;

// Adds a notice unless an equal one is listed; an unmapped-font notice
// merges its fonts into the listed one, in first-seen order.
void add_pdf_notice(std::vector<std::string>& notices, std::string notice);

}  // namespace velmor::pdf
