#pragma once

// The most layers, groups included, a reader makes for one document: a file
// of more is refused, so that a small file cannot have the editor build and
// keep any number of them.

#include <cstdint>

namespace velmor::formats {

inline constexpr std::uint64_t kMaxDocumentLayers = 20000;

}  // namespace velmor::formats
