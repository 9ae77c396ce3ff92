#pragma once

// Krita documents (.kra, .krz): a ZIP archive with "mimetype", "maindoc.xml",
// tiled pixel data per layer, mask and selection, annotations and a merged
// "mergedimage.png". Reading gives the canvas, resolution, colour profile,
// guides, global light and selection masks as alpha channels; the layer list
// and every layer's tiled pixels are read and checked within the file's
// budgets, and the document opens as its merged image (or one empty layer).
// Stateless; a read runs on its caller's thread and joins the workers that
// decode layer tiles before it returns.

#include "core/model/document.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velmor::kra {

// The most decoded pixels of one read, layers, masks and selections together.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 31;

// True when the bytes start like a Krita document: a stored "mimetype" first
// entry saying "application/x-krita".
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// ".kra" and ".krz".
[[nodiscard]] const std::vector<std::string>& kra_extensions();

// The decoded-pixel budget of one read for a memory budget in bytes: four
// bytes a pixel, never above kMaxDecodedPixels.
[[nodiscard]] std::uint64_t pixel_budget_for_memory(std::uint64_t memory_budget_bytes) noexcept;

struct DocumentIo {
    // Throws std::runtime_error with one sentence ("This file is not a Krita
    // document", "The Krita file …", "The Krita layer list …") on every fatal
    // problem; notices are appended to `warnings` when given. `base_folder`
    // holds the file; `allow_server` says whether a network server may be
    // read and `refused_servers` collects those that were not.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings,
                                       const std::filesystem::path& base_folder,
                                       const std::function<bool(const std::string&)>& allow_server,
                                       std::vector<std::string>* refused_servers,
                                       std::uint64_t pixel_budget = kMaxDecodedPixels);
    [[nodiscard]] static Document read_file(const std::filesystem::path& path, std::vector<std::string>* warnings);
};

}  // namespace velmor::kra
