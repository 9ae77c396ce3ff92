#pragma once

namespace velmor::psd {

// The calling thread's linear descriptor colours flag.
[[nodiscard]] bool linear_descriptor_colors_active() noexcept;

}  // namespace velmor::psd
