#pragma once

// Aseprite sprites (.aseprite, .ase). Reading gives a document of 8-bit RGBA
// pixel layers and groups; a file of several frames becomes one collapsed
// group per frame, frame 1 on top, each holding the layer tree as that frame
// shows it. Writing stores one frame, indexed when the document is edited in
// palette mode with at most 255 colours, RGBA otherwise. Every refusal is one
// std::runtime_error sentence; what opens reduced is reported as notices.
// Stateless; every call runs on its caller's thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/model/document.h"

namespace velmor::aseprite {

// What one read may decode into RGBA pixels, all frames together.
inline constexpr std::uint64_t kDefaultDecodeAllowance = std::uint64_t{1} << 32;

// True for at least 6 bytes whose u16 at offset 4 is 0xA5E0.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// ".aseprite" and ".ase".
[[nodiscard]] const std::vector<std::string>& aseprite_extensions();

// The allowance for an open under a memory budget in bytes (0: no budget):
// the smaller of the two.
[[nodiscard]] std::uint64_t decode_allowance_for_memory(std::uint64_t memory_budget_bytes) noexcept;

// Frame number from 1 and duration in milliseconds to the frame group's name.
using FrameNamer = std::function<std::string(int frame, unsigned duration_ms)>;

struct DocumentIo {
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept { return sniff(bytes); }

    // `restructured`, when given, is set when the file has two or more frames
    // or holds a tilemap layer. Without a namer frame groups are named
    // "Frame 1 0.1s". The bytes must outlive the call only.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices = nullptr,
                                       bool* restructured = nullptr, const FrameNamer& frame_namer = {},
                                       std::uint64_t decode_allowance = kDefaultDecodeAllowance);
    [[nodiscard]] static Document read_file(const std::filesystem::path& path,
                                            std::vector<std::string>* notices = nullptr);

    // The whole file. Layer buffers deeper than 8 bits are converted first.
    [[nodiscard]] static std::vector<std::uint8_t> write(const Document& document);
    // Replaces the file atomically.
    static void write_file(const Document& document, const std::filesystem::path& path);
};

}  // namespace velmor::aseprite
