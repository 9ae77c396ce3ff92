#pragma once

// The pages of a multi-page TIFF: listed from the directory chain, and, once
// the open path has decoded each into a document of its own, stacked as the
// layers of one document. Pure functions; any thread.

#include "core/model/document.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct TiffPage {
    std::uint32_t directory_offset = 0;
    std::uint64_t index = 0;  // position in the chain, reduced-resolution directories counted
    std::uint32_t width = 0;  // 0 when the tag is absent
    std::uint32_t height = 0;
    std::string name;  // the cleaned PageName, empty when absent
};

struct TiffPageDocument {
    Document document;
    std::string name;
};

// The pages in chain order; empty for anything not a TIFF. Damage ends the
// list where the walk stops. Throws only std::bad_alloc.
[[nodiscard]] std::vector<TiffPage> tiff_pages(std::span<const std::uint8_t> file);

// One RGBA document as large as the largest page and as deep as the deepest,
// holding the bottom layer of each page, the first page on top and active.
// The pages' pixels are moved out. Extra channels of pages are left out with
// one warning when `warnings` is given. Throws std::invalid_argument "The
// TIFF has no pages to open" for an empty list.
[[nodiscard]] Document tiff_pages_as_layers(std::vector<TiffPageDocument> pages, std::vector<std::string>* warnings);

}  // namespace velmor::psd
