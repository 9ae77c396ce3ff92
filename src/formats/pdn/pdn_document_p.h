#pragma once

// What the parts of one Paint.NET read share: the payload, the errors, the
// trace, the read's allowance, the block table and the parallel fan-out.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "formats/nrbf/nrbf.h"
#include "formats/pdn/pdn_document.h"

namespace velmor::pdn::detail {

// Contents that are not what the reader expects.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Well formed but larger than the reader allows.
class SizeLimitError : public ImportError {
public:
    using ImportError::ImportError;
};

inline constexpr std::int64_t kMaxSide = 300000;
inline constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kMaxTotalBlockBytes = std::uint64_t{8} << 30;
inline constexpr std::int64_t kMaxLayers = 4096;

[[nodiscard]] nrbf::Limits parse_limits() noexcept;

// "[pdn] " lines on standard error when VELMOR_PDN_TRACE is set.
void trace(std::string_view message);

// Bytes the read may still hold; charge throws SizeLimitError past it.
struct Allowance {
    std::uint64_t remaining = 0;
    void charge(std::uint64_t bytes);
};

struct Payload {
    std::vector<std::uint8_t> inflated;
    std::span<const std::uint8_t> bytes;  // `inflated`, or the whole file
    std::uint64_t stream_offset = 0;
};

[[nodiscard]] Payload locate_payload(std::span<const std::uint8_t> file, const std::optional<Header>& header,
                                     Allowance& allowance);
// Length of one gzip member's header.
[[nodiscard]] std::size_t gzip_body_offset(std::span<const std::uint8_t> member);
[[nodiscard]] const nrbf::Object& document_root(const nrbf::Graph& graph);
[[nodiscard]] std::vector<std::pair<std::string, std::string>> collect_user_metadata(const nrbf::Graph& graph,
                                                                                   const nrbf::Object& root);

struct ExifEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> bytes;
};
[[nodiscard]] std::vector<ExifEntry> exif_entries(const std::vector<std::pair<std::string, std::string>>& pairs);
[[nodiscard]] std::optional<std::string_view> xml_attribute(std::string_view text, std::string_view element,
                                                            std::string_view attribute);
[[nodiscard]] std::vector<std::uint8_t> decode_base64(std::string_view text);

struct ImportStats {
    std::uint64_t damaged_blocks = 0;
    std::uint64_t unmapped_blend_modes = 0;
    std::uint64_t blank_layers = 0;
    bool checksum_failed = false;
};

struct Chunk {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct BlockData {
    std::uint64_t length = 0;
    std::uint8_t format = 0;  // deferred: 0 gzip chunks, 1 stored chunks
    std::uint64_t chunk_size = 0;
    std::vector<Chunk> chunks;
    bool complete = false;
    std::vector<std::uint8_t> data;  // direct blocks
};

using BlockTable = std::unordered_map<std::int32_t, BlockData>;

// Every memory block of the graph; direct bytes are charged to the allowance.
// Throws SizeLimitError past 8 GiB of blocks in all.
[[nodiscard]] BlockTable scan_blocks(const nrbf::Graph& graph, std::span<const std::uint8_t> payload,
                                     ImportStats& stats, Allowance& allowance);

// Exactly `length` bytes into `out`; true when the block is damaged.
bool decode_block(const BlockData& block, std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out,
                  bool& checksum_failed);

// The surface's BGRA rows as an RGBA buffer of the part that lies on the
// canvas, min(surface, canvas) on each side, from the top-left corner.
[[nodiscard]] PixelBuffer convert_surface(std::span<const std::uint8_t> bytes, int surface_width, int surface_height,
                                          std::uint64_t stride, int canvas_width, int canvas_height);

// fn(0) … fn(count − 1) on at most 16 workers; rethrows a worker's exception.
void run_in_parallel(std::size_t count, const std::function<void(std::size_t)>& fn);

}  // namespace velmor::pdn::detail
