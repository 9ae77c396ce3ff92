#pragma once

// The document-level text engine block of a document without type layers,
// in the bare form with numbered keys: what the writer starts from when a
// document brought no "Txt2" block of its own. It has no text objects and
// no frames; its font set holds "AdobeInvisFont" (0) and
// "MyriadPro-Regular" (1); one character style sheet and one paragraph sheet
// ("Normal RGB") and the document defaults [1, 2] and [1, 3].

#include <cstdint>
#include <span>

namespace velmor::psd {

// Static bytes that live for the whole run of the program.
[[nodiscard]] std::span<const std::uint8_t> text_engine_template_bytes() noexcept;

}  // namespace velmor::psd
