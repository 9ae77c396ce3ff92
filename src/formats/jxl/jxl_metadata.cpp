/*
 * Gathers descriptive data from a JPEG XL file without decoding pixels: the container's top-level
 * boxes, an ICC profile where the colour is not plain sRGB, and the Exif and XMP payloads. The box
 * list comes from a direct walk over the bytes, the rest from a libjxl decoder that reports box
 * and colour events. One payload can span several events, so a collector carries its buffer along
 * until the next box or the end of the input completes it. A decoder failure ends the loop, and
 * what was gathered until then is returned.
 */
#include "formats/jxl/jxl_codec.h"

#include "formats/jxl/jxl_library_p.h"

#include <cstring>

namespace velmor::jxl {
namespace {

constexpr std::size_t kMaxListedBoxes = 256;
constexpr std::size_t kFirstBoxBuffer = 65536;
constexpr std::size_t kMaxBoxBuffer = 67108864;

// Most significant byte first, so 00 00 01 00 gives 256. Nothing is checked here: the caller must
// make sure that offset + count stays within the span.
std::uint64_t big_endian(std::span<const std::uint8_t> bytes, std::size_t offset, int count) noexcept {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
    }
    return value;
}

void list_top_level_boxes(std::span<const std::uint8_t> bytes, std::vector<FileMetadata::Box>& boxes) {
    std::uint64_t offset = 0;
    const std::uint64_t total = bytes.size();
    // The size check below keeps offset at or under total, so this unsigned subtraction cannot
    // wrap. Eight bytes are the smallest header: a size and a type.
    while (boxes.size() < kMaxListedBoxes && total - offset >= 8) {
        const auto at = static_cast<std::size_t>(offset);
        std::uint64_t size = big_endian(bytes, at, 4);
        std::string type(reinterpret_cast<const char*>(bytes.data()) + at + 4, 4);
        // Size 0 marks a box that runs to the end of the file; size 1 means that the real size is
        // a 64-bit number behind the type.
        if (size == 0) {
            size = total - offset;
        } else if (size == 1) {
            if (total - offset < 16) {
                break;
            }
            size = big_endian(bytes, at + 8, 8);
        }
        // A size under 8 would not cover its own header. Comparing with the remaining bytes,
        // instead of adding to offset first, keeps a huge 64-bit size from overflowing.
        if (size < 8 || size > total - offset) {
            break;
        }
        boxes.push_back({std::move(type), offset, size});
        offset += size;
    }
}

bool is_plain_srgb(const JxlColorEncoding& encoding) noexcept {
    return encoding.color_space == JXL_COLOR_SPACE_RGB && encoding.white_point == JXL_WHITE_POINT_D65 &&
           encoding.primaries == JXL_PRIMARIES_SRGB && encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The Exif or XMP box being received into a growing buffer.
struct BoxCollector {
    bool active = false;
    bool exif = false;
    std::vector<std::uint8_t> buffer;

    void finish(JxlDecoder* decoder, FileMetadata& metadata) {
        if (!active) {
            return;
        }
        active = false;
        // The release returns how many bytes of the buffer stayed unused: 65000 left over from
        // 65536 means a payload of 536 bytes.
        const std::size_t unwritten = JxlDecoderReleaseBoxBuffer(decoder);
        buffer.resize(buffer.size() - std::min(unwritten, buffer.size()));
        if (!exif) {
            metadata.xmp = std::move(buffer);
        } else if (buffer.size() >= 4) {
            // The payload starts with the offset of the TIFF header behind this field.
            const std::uint64_t skip = big_endian(buffer, 0, 4);
            if (skip <= buffer.size() - 4) {
                metadata.exif.assign(buffer.begin() + 4 + static_cast<std::ptrdiff_t>(skip), buffer.end());
            }
        }
        buffer.clear();
    }

    void drop(JxlDecoder* decoder) {
        if (active) {
            JxlDecoderReleaseBoxBuffer(decoder);
        }
        active = false;
        buffer.clear();
    }
};

}  // namespace

FileMetadata read_metadata(std::span<const std::uint8_t> bytes) {
    FileMetadata metadata;
    const JxlSignature signature = JxlSignatureCheck(bytes.data(), bytes.size());
    if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER) {
        return metadata;
    }
    metadata.container = signature == JXL_SIG_CONTAINER;
    if (metadata.container && bytes.size() >= 8) {
        list_top_level_boxes(bytes, metadata.boxes);
    }

    detail::DecoderPtr decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BOX | JXL_DEC_COLOR_ENCODING) != JXL_DEC_SUCCESS ||
        JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
        return metadata;
    }
    // Declares the span to be the whole file, so that its end is final and no further input is
    // expected.
    JxlDecoderCloseInput(decoder.get());

    BoxCollector box;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_COLOR_ENCODING) {
            JxlColorEncoding encoding{};
            const bool encoded = JxlDecoderGetColorAsEncodedProfile(decoder.get(), nullptr,
                                                                    JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                                    &encoding) == JXL_DEC_SUCCESS;
            if (!encoded || !is_plain_srgb(encoding)) {
                metadata.icc = detail::original_icc(decoder.get());
            }
        } else if (status == JXL_DEC_BOX) {
            // A new box event means that the previous box is complete, so it must be stored before
            // the buffer is reused.
            box.finish(decoder.get(), metadata);
            JxlBoxType type;
            // JXL_TRUE asks for the type of the content, so a Brotli-compressed Exif or XMP box is
            // recognised as well.
            if (JxlDecoderGetBoxType(decoder.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS) {
                break;
            }
            const bool exif = std::memcmp(type, "Exif", 4) == 0;
            if (exif || std::memcmp(type, "xml ", 4) == 0) {
                box.buffer.assign(kFirstBoxBuffer, 0);
                if (JxlDecoderSetBoxBuffer(decoder.get(), box.buffer.data(), box.buffer.size()) == JXL_DEC_SUCCESS) {
                    box.active = true;
                    box.exif = exif;
                } else {
                    box.buffer.clear();
                }
            }
        } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT && box.active) {
            // The buffer must be released before the resize, which may move its memory. A full
            // 65536-byte buffer grows to 131072, and the decoder gets the second half to continue
            // in.
            const std::size_t unwritten = JxlDecoderReleaseBoxBuffer(decoder.get());
            const std::size_t written = box.buffer.size() - std::min(unwritten, box.buffer.size());
            if (box.buffer.size() >= kMaxBoxBuffer) {
                // Too large to keep: the rest of the box is skipped.
                box.active = false;
                box.buffer.clear();
                continue;
            }
            box.buffer.resize(box.buffer.size() * 2, 0);
            if (JxlDecoderSetBoxBuffer(decoder.get(), box.buffer.data() + written, box.buffer.size() - written) !=
                JXL_DEC_SUCCESS) {
                box.active = false;
                box.buffer.clear();
                break;
            }
        } else if (status == JXL_DEC_SUCCESS) {
            box.finish(decoder.get(), metadata);
            break;
        } else {
            box.drop(decoder.get());
            break;
        }
    }
    return metadata;
}

}  // namespace velmor::jxl
