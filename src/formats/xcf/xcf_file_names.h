#pragma once

#include <string_view>

namespace velmor::xcf {

// True when the UTF-8 file name ends in .xcf.gz, .xcf.bz2 or .xcf.xz, in any case.
[[nodiscard]] bool is_compressed_xcf_file_name(std::string_view name) noexcept;

}  // namespace velmor::xcf
