#pragma once

// OpenRaster files (a ZIP archive with "mimetype", "stack.xml" and one PNG per
// layer) read into layered documents: nested stacks become groups, and
// positions, opacity, visibility, blend modes, exact clipping, the image-pixel
// lock, the selected layer, the resolution and 16-bit images are kept. What
// cannot be represented opens reduced and is reported as grouped warnings.
// Stateless; every call runs on its caller's thread (image decoding fans out
// and joins before it returns).

#include "core/color/blend_mode.h"
#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::ora {

// True only when the first entry is the stored "mimetype" saying "image/openraster".
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

struct DocumentIo {
    // Throws std::runtime_error with one sentence naming the format on every
    // failure of its own; warning sentences are appended to `warnings` when given.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings);
    [[nodiscard]] static Document read_file(const std::filesystem::path& path, std::vector<std::string>* warnings);
};

[[nodiscard]] std::runtime_error read_error(const std::string& message);
// Appends `text` only when no equal string is in the list.
void add_unique(std::vector<std::string>& list, const std::string& text);

namespace detail {
// The blend mode of an OpenRaster or Krita composite-operation name, matched
// exactly; empty for names this table does not hold ("svg:src-atop" included).
[[nodiscard]] std::optional<BlendMode> blend_mode_from_composite_op(std::string_view name);
}  // namespace detail

}  // namespace velmor::ora
