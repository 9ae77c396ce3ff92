#pragma once

// What a C2PA manifest store (Content Credentials, a JUMBF box tree) says
// about itself, as the file-information rows show it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::metadata {

struct JumbfSummary {
    std::vector<std::string> labels;             // of the description boxes that carry one, in walk order
    std::string claim_generator;                 // may be empty
    std::vector<std::string> lines;              // at most 64
    std::vector<std::string> soft_bindings;      // algorithm names, at most 16
    std::vector<std::string> watermark_actions;  // "c2pa.watermarked..." actions, at most 16
};

// The summary of a JUMBF box tree; empty for bytes that cannot be walked.
// The box walk is not built yet, so every store summarises as empty. Never
// throws but std::bad_alloc.
[[nodiscard]] JumbfSummary summarize_jumbf(std::span<const std::uint8_t> bytes);

}  // namespace velmor::metadata
