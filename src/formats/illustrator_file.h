#pragma once

// Telling ".ai" files apart by their bytes: PDF-based files with page
// content, PDF-based files saved without it (whose one page only shows a
// notice), old PostScript-based files and other content. Pure; any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace velmor::formats {

enum class IllustratorFileKind : std::int32_t {
    pdf_content = 0,          // or a PDF that cannot be examined: the PDF road may open it
    without_pdf_content = 1,  // saved without PDF content
    postscript = 2,           // saved by Illustrator 8 or older
    other_content = 3,        // neither PDF nor PostScript
};

// From the first bytes only: pdf_content, postscript or other_content.
[[nodiscard]] IllustratorFileKind classify_illustrator_file_head(std::span<const std::uint8_t> head) noexcept;

// The whole file; every failure to examine a PDF gives pdf_content.
[[nodiscard]] IllustratorFileKind classify_illustrator_file(std::vector<std::uint8_t> bytes);

}  // namespace velmor::formats
