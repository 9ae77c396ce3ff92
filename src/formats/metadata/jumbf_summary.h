#pragma once

// What a C2PA manifest store (Content Credentials, a JUMBF box tree whose
// assertions and claims are CBOR items) says about itself, read without
// verifying anything. Pure functions; any thread may call them. Nothing here
// throws but std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::metadata {

struct JumbfSummary {
    std::vector<std::string> labels;          // of the description boxes that carry one, in walk order
    std::string claim_generator;              // of the last claim that names one; may be empty
    std::vector<std::string> actions;         // one line per recorded action, at most 64
    std::string digital_source_type;          // the first one an action names, as written
    std::vector<std::string> soft_binding_algorithms;  // at most 16
    std::vector<std::string> watermark_actions;        // "c2pa.watermarked..." actions, at most 16
};

// The summary of a JUMBF box tree: superboxes to depth 16, at most 4095 box
// headers, CBOR to depth 16 and 20000 items a box. Malformed boxes end the
// walk of their level; what was read before is kept.
[[nodiscard]] JumbfSummary summarize_jumbf(std::span<const std::uint8_t> bytes);

// One CBOR data item as compact text ({"a": 1, "b": true}); a rendering longer
// than `limit` bytes is cut there and followed by "...". Bytes after the first
// item are ignored; what could not be decoded shows as "?".
[[nodiscard]] std::string cbor_to_text(std::span<const std::uint8_t> bytes, std::size_t limit);

}  // namespace velmor::metadata
