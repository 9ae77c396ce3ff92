#pragma once

// Opening PSD and PSB files: recognising them, reading them into a document
// and finding the ICC profile they carried. Reads run on the calling thread,
// share nothing between calls and keep no reference to the bytes; the only
// state that outlives a read is the process-wide ink-space registry entry a
// CMYK or gray file may add.

#include "core/model/document.h"
#include "formats/psd/write_options.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct LayeredSaveColorMode;

// Callers set every field.
struct ReadOptions {
    // Capture gray, CMYK, duotone and Lab data so that an unchanged document
    // can be saved back in its own colour mode.
    bool keep_native_colors = false;
    // When the merged image is real, skip the layers and open the merged image.
    bool prefer_composite = false;
    // With layers, also decode the merged image as the saved composite.
    bool keep_composite = false;
    // Non-fatal notices, appended in the order they arise; null for none.
    std::vector<std::string>* notices = nullptr;
    // Overrides the deep-editing setting for this read.
    std::optional<bool> deep_editing;
};

struct DocumentIo {
    // At least 4 bytes, and they are "8BPS".
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept;
    // Throws std::runtime_error with a sentence for the user; running out of
    // memory becomes "There is not enough memory available to open this file."
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, ReadOptions options);
    // The file's bytes (mapped when it is a regular file), then read(); they
    // are released on return.
    [[nodiscard]] static Document read_file(const std::filesystem::path& path, ReadOptions options);
    // Resource 1039 of the document's preserved image resources; empty when
    // there is none or the section does not parse.
    [[nodiscard]] static std::vector<std::uint8_t> source_icc_profile(const Document& document);

    // ---- Writing a flat file (flat_writer.cpp) ----
    // The whole PSD (or PSB with options.psb) file of the document without
    // layers, at the document's depth (8, 16 or 32 bits). Only reads the
    // document; throws std::runtime_error with a sentence for the user.
    [[nodiscard]] static std::vector<std::uint8_t> write_flat_rgb8(const Document& document, WriteOptions options);
    // The same bytes, replacing the file atomically; on failure an existing
    // file is left as it was.
    static void write_flat_rgb8_file(const Document& document, const std::filesystem::path& path,
                                     WriteOptions options);

    // ---- Writing a layered file (layered_writer.cpp, layered_save_plan.cpp) ----
    // The whole layered PSD (or PSB) file: every layer record with its kept
    // blocks, the document-level blocks and the merged image, at the
    // document's depth and in the colour mode of layered_save_color_mode.
    // Only reads the document; throws std::runtime_error with a sentence for
    // the user and returns nothing partial.
    [[nodiscard]] static std::vector<std::uint8_t> write_layered_rgb8(const Document& document, WriteOptions options);
    // The same bytes, replacing the file atomically.
    static void write_layered_rgb8_file(const Document& document, const std::filesystem::path& path,
                                        WriteOptions options);
    // The colour mode a layered save writes and, for a refused CMYK proof,
    // why it falls back to RGB (layered_save_plan.h).
    [[nodiscard]] static LayeredSaveColorMode layered_save_color_mode(const Document& document, WriteOptions options);
    // Whether that mode is anything but RGB.
    [[nodiscard]] static bool layered_save_keeps_source_color_mode(const Document& document, WriteOptions options);
};

class SourceFileBytes;

// The pipeline behind DocumentIo::read, without the memory translation.
// With `source`, the bytes are that file's and the pages of layer data are
// handed back as they are decoded.
[[nodiscard]] Document read_document(std::span<const std::uint8_t> bytes, ReadOptions options,
                                     const SourceFileBytes* source = nullptr);

}  // namespace velmor::psd
