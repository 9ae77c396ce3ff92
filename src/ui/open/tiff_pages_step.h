#pragma once

// The pages of a multi-page TIFF opened page by page, as layers of one
// document or as documents of their own. Each page is decoded from the
// file's bytes, read once by the caller; unreadable pages are left out and
// named in a notice, and pages past the memory budget are left out with a
// notice of their own. Any thread.

#include <cstdint>
#include <span>

#include "ui/shell/image_file_reader.h"
#include "ui/shell/open_records.h"

namespace velmor::ui {

// Fills the result's document, names, extra documents, notes and page
// notes and returns true when at least one page of a file of two or more
// pages was readable; otherwise changes nothing and returns false. Sets
// `source_was_cmyk` when the first readable page was CMYK.
bool read_tiff_pages(std::span<const std::uint8_t> bytes, TiffPagesChoice choice, const ImageReadLimits& limits,
                     OpenDocumentResult& result);

}  // namespace velmor::ui
