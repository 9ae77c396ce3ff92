/*
 * Writes the two kinds of keyed records in a PSD file, additional layer blocks and image
 * resources, and answers which block keys take a wide length. Both writers put a signature, an id
 * and a length before the payload and can add a zero byte to make it even, but they count that
 * byte differently.
 */
#include "formats/psd/tagged_block.h"

#include "formats/psd/psd_stream_p.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmor::psd {

// The keys whose length takes eight bytes in a PSB file. The writer below asks only when psb is
// set, so plain PSD blocks keep four bytes.
bool tagged_block_length_is_u64(std::string_view key) noexcept {
    static constexpr std::array<std::string_view, 14> kKeys = {
        "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
        "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD", "cinf",
    };
    return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

bool is_layer_block_key(std::string_view key) noexcept {
    return key == "Layr" || key == "Lr16" || key == "Lr32";
}

std::optional<FourCharKey> block_key_from_string(std::string_view text) noexcept {
    if (text.size() != 4) {
        return std::nullopt;
    }
    FourCharKey key{};
    std::memcpy(key.data(), text.data(), 4);
    return key;
}

void write_additional_layer_block(BigEndianWriter& writer, const FourCharKey& key,
                                  std::span<const std::uint8_t> payload, bool psb, bool force_u64, bool pad_even) {
    const bool long_length = psb && (force_u64 || tagged_block_length_is_u64(key_view(key)));
    const bool pad = pad_even && (payload.size() % 2 != 0);
    // The padding byte is part of the stored length: five bytes with pad_even give length 6.
    const std::size_t length = payload.size() + (pad ? 1 : 0);
    // Check before anything is appended, so a refused block leaves no header behind.
    const std::uint32_t short_length = long_length ? 0 : checked_u32(length, "additional layer block length");
    write_signature(writer, four_char_key(long_length ? "8B64" : "8BIM"));
    write_signature(writer, key);
    if (long_length) {
        writer.write_u64(length);
    } else {
        writer.write_u32(short_length);
    }
    writer.write_bytes(payload);
    if (pad) {
        writer.write_u8(0);
    }
}

void append_image_resource(std::vector<std::uint8_t>& out, std::uint16_t resource_id,
                           std::span<const std::uint8_t> payload) {
    // The record is built apart, so `out` stays unchanged if checked_u32 refuses the length. Here
    // the length leaves out the padding: five bytes are stored as length 5, followed by a zero.
    BigEndianWriter record;
    write_signature(record, four_char_key("8BIM"));
    record.write_u16(resource_id);
    record.write_u16(0);
    record.write_u32(checked_u32(payload.size(), "image resource length"));
    record.write_bytes(payload);
    if (payload.size() % 2 != 0) {
        record.write_u8(0);
    }
    out.insert(out.end(), record.bytes().begin(), record.bytes().end());
}

}  // namespace velmor::psd
