#pragma once

// Decoding the channel image data of one layer record into the pixels of the
// future layer: 8-bit RGB(A), deep RGB(A) when the file's depth is kept, the
// user mask and the real user mask, and for gray, CMYK, duotone and Lab files
// the planes in the file's own model for a lossless re-save. Guards against
// records that claim huge pixels with almost no data.

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/psd_file_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

namespace velmor::psd {

// Per call of read_layer_info_records: what the file may make the reader
// allocate.
struct LayerDecodeBudget {
    // Spent by records whose channel data is implausibly small for their size.
    std::uint64_t expansion_allowance = 64ull << 20;
    // Decoded bytes beyond what canvas-sized buffers of the same records
    // would take. Rectangles are not tied to the canvas, so this keeps a few
    // megabytes of deflated data from asking for tens of gigabytes; layers
    // within the canvas never spend it.
    std::uint64_t off_canvas_bytes_left = 1ull << 30;
    std::uint64_t canvas_pixels = 0;
};

// The budget of one call over `available` bytes of layer data: the
// off-canvas allowance is the larger of 1 GiB and 256 times those bytes
// (more than PackBits can expand, so run-length layers always fit).
[[nodiscard]] LayerDecodeBudget make_layer_decode_budget(std::uint64_t available, int canvas_width,
                                                         int canvas_height) noexcept;

// What the channel decoding decides from the colour mode, the depth and the
// caller's wish to keep deep pixels; fixed for one call.
struct LayerChannelPlan {
    std::uint16_t color_mode = 3;
    std::uint16_t depth = 8;
    bool psb = false;
    std::size_t bytes_per_sample = 1;
    BitDepth deep_depth = BitDepth::u16;
    bool read_deep_samples = false;
    bool keep_deep_pixels = false;
    bool convert_deep_color_planes = false;
    bool capture_native_planes = false;
};

[[nodiscard]] LayerChannelPlan make_layer_channel_plan(std::uint16_t color_mode, std::uint16_t depth, bool psb,
                                                       bool keep_deep, const CmykColorConverter& converter);

// The pixels of one record.
struct DecodedLayerPixels {
    PixelBuffer pixels;              // 8-bit RGB or RGBA, record size (empty when not asked for)
    std::optional<PixelBuffer> deep;  // only when deep pixels are kept
    std::optional<LayerMask> user_mask;       // channel -2
    std::optional<LayerMask> real_user_mask;  // channel -3
    std::array<std::vector<std::uint8_t>, 4> native_planes;  // ids 0..3
    bool has_transparency = false;
};

// One channel whose data passed the checks, ready to be decoded.
struct PreparedChannel {
    std::int16_t id = 0;
    bool color = false;  // a colour channel of the document's mode
    int width = 0;       // the channel's pixel size
    int height = 0;
    std::span<const std::uint8_t> stored;  // its bytes, compression code included
    ChannelRows rows;
};

// One record's channel data after every check that can end the read: the
// channels left to decode, as views of the reader's bytes (which must outlive
// it). Channels that are skipped or cannot be decoded are gone already.
struct PreparedLayerChannels {
    int width = 0;  // the record's rectangle, negative sides as 0
    int height = 0;
    bool has_color = false;
    bool has_transparency = false;
    // With deep pixels kept, the 8-bit pixels are made only when asked for
    // (a text record's preview is judged on them).
    bool eight_bit_pixels = true;
    std::vector<PreparedChannel> pixel_channels;  // the record's size, in record order
    std::vector<PreparedChannel> user_masks;      // -2 with mask data
    std::vector<PreparedChannel> real_masks;      // -3 with a real user mask
};

// The checks of one record's channel data, in file order: throws
// std::runtime_error "PSD layer channel data is truncated", "Invalid PSD
// layer channel length" and "There is not enough memory available to open
// this file." (the off-canvas allowance is spent). Channels implausibly small
// for their pixels, and run-length channels whose rows overrun their data,
// add their height to *damaged_rows here. The reader stands on the record's
// data and ends after it.
[[nodiscard]] PreparedLayerChannels prepare_layer_channels(BigEndianReader& reader, const LayerRecord& record,
                                                           const LayerChannelPlan& plan, LayerDecodeBudget& budget,
                                                           std::size_t* damaged_rows);

// The pixels of prepared records, and where decoding stopped.
struct DecodedLayers {
    std::vector<DecodedLayerPixels> layers;  // one per record before `failed`
    std::size_t failed = 0;                  // the first record whose decoding threw, or the count
    std::exception_ptr error;                // what it threw
};

// Decodes the prepared records (records[i] belongs to prepared[i]) in row
// bands spread over the worker budget (current_blocking_fanout_budget); the
// result for each record is the same on one thread or many. ZIP channels that
// turn out corrupt add their height to *damaged_rows and leave the layer as
// if they were absent. Stored bytes are handed to source->release (when
// given) as soon as they are decoded. Records after a failing one are not
// decoded.
[[nodiscard]] DecodedLayers decode_prepared_layers(std::span<PreparedLayerChannels> prepared,
                                                   std::span<const LayerRecord> records,
                                                   const LayerChannelPlan& plan, const CmykColorConverter& converter,
                                                   std::size_t* damaged_rows, const SourceFileBytes* source);

// Checks and decodes the channel data of `record`; the reader stands on it
// and ends after it. Throws std::runtime_error "PSD layer channel data is
// truncated", "Invalid PSD layer channel length" and "There is not enough
// memory available to open this file." (the off-canvas allowance is spent).
// Channels that fail to decode add their height to *damaged_rows.
[[nodiscard]] DecodedLayerPixels decode_layer_channels(BigEndianReader& reader, const LayerRecord& record,
                                                       const LayerChannelPlan& plan,
                                                       const CmykColorConverter& converter,
                                                       LayerDecodeBudget& budget, std::size_t* damaged_rows);

// The deep buffer with its colours converted to RGB where the plan says so;
// call only when the 8-bit pixels were not replaced (text placeholders).
// Null when no deep pixels are kept.
void finish_deep_layer_pixels(DecodedLayerPixels& decoded, const LayerChannelPlan& plan,
                              const CmykColorConverter& converter);

}  // namespace velmor::psd
