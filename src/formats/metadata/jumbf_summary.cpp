#include "formats/metadata/jumbf_summary.h"

namespace velmor::metadata {

JumbfSummary summarize_jumbf(std::span<const std::uint8_t> /*bytes*/) {
    return {};
}

}  // namespace velmor::metadata
