#pragma once

// The transparency-group pass over a PDF the framework's painter wrote: each
// group page's content becomes a transparency-group form, each group an
// ExtGState with its blend mode, opacity and luminosity soft mask, each
// marker fill (pdf_transparency_markers.h) an invocation of both; group pages
// leave the page tree and document pages get a page group. Only files of the
// painter's shape are accepted (one classic cross-reference table from 0, a
// flat page tree, one content stream and one resource object per page, no
// encryption). Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/pdf/pdf_transparency_markers.h"

namespace velmor::pdf {

struct GroupSoftMask {
    std::int32_t width = 0;            // at least 1
    std::int32_t height = 0;           // at least 1
    std::vector<std::uint8_t> pixels;  // width x height gray values, top row first; 255 shows the group
    Matrix matrix = kIdentityMatrix;   // the image's unit square in the space at the group page's first q
    std::uint8_t backdrop = 0;         // the mask outside the image
};

struct TransparencyGroup {
    std::uint32_t id = 0;    // the number its marker colour encodes
    std::string blend_mode;  // a PDF blend-mode name without the slash, ASCII letters
    double opacity = 1;      // written clamped to 0..1
    bool isolated = false;
    std::optional<GroupSoftMask> soft_mask;
};

struct TransparencyPlan {
    // One entry per page written, in order: empty for a document page, the
    // group number for the page that holds that group's content.
    std::vector<std::optional<std::uint32_t>> pages;
    std::vector<TransparencyGroup> groups;
};

// True when `bytes` now hold the rewritten file (or the plan has no groups
// and they are unchanged); false, the bytes unchanged, when the file is not
// of the painter's shape, disagrees with the plan, or a planned group's
// marker is painted on no page.
[[nodiscard]] bool apply_transparency_groups(std::vector<std::uint8_t>& bytes, const TransparencyPlan& plan);

}  // namespace velmor::pdf
