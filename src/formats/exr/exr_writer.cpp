/*
 * Writes a document as an OpenEXR image in memory through TinyEXR. The document is flattened to
 * one picture, converted to sRGB colours where an embedded profile calls for it, and then split
 * into four planes of linear 32-bit floats. The planes, the channel list and the chromaticities
 * stay in local arrays that the library's structs only point to, so they must live until the save
 * call returns. An empty picture or a failed save throws, while a failed colour conversion only
 * leaves a note.
 */
#include "formats/exr/exr_codec.h"

#include "core/color/rgb_profile.h"
#include "formats/exr/exr_library_p.h"
#include "formats/flatten.h"
#include "render/compositor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmor::exr {
namespace {

constexpr const char* kEmpty = "Cannot write an empty image as OpenEXR";

// Red, green and blue x, y, then the white point: sRGB's primaries and D65.
constexpr std::array<float, 8> kSrgbChromaticities{0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};

// The flattened picture with its colours in sRGB.
PixelBuffer flattened_in_srgb(const Document& document, std::vector<std::string>* notes) {
    // The depth decides the buffer format, and with it the branch linear_planes takes later.
    PixelBuffer flat = document.color_state().depth == BitDepth::u8 ? flatten_document_rgba8(document)
                                                                    : Compositor{}.flatten_rgba_deep(document);
    const std::span<const std::uint8_t> profile = rgb_profile_to_embed(document);
    // Without a profile the samples already count as sRGB, so no note is added.
    if (profile.empty()) {
        return flat;
    }
    const std::string name = document_rgb_profile_name(profile);
    std::optional<PixelBuffer> converted = pixels_in_srgb(flat, profile);
    if (notes != nullptr) {
        notes->push_back(converted ? "OpenEXR holds sRGB colors: converted from the color profile " + name + "."
                                   : "The color profile " + name +
                                         " could not be converted to sRGB, so the OpenEXR file takes the colors as "
                                         "sRGB.");
    }
    // A failed conversion is not an error: the flattened pixels go out unchanged, and the note
    // tells the user.
    return converted ? std::move(*converted) : flat;
}

// Entry i: the sRGB sample i / max as linear light.
std::vector<float> srgb_to_linear_table(std::size_t max) {
    // One entry more than max, because the sample max is itself an index. For max 255, sample 10
    // (0.0392) lies on the straight segment and gives about 0.0030, while sample 128 (0.502) takes
    // the power curve and gives about 0.216.
    std::vector<float> table(max + 1);
    for (std::size_t i = 0; i <= max; ++i) {
        const double v = static_cast<double>(i) / static_cast<double>(max);
        table[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return table;
}

// Four planes, red, green, blue, alpha, of linear floats.
std::array<std::vector<float>, 4> linear_planes(const PixelBuffer& flat) {
    const std::size_t count = static_cast<std::size_t>(flat.width()) * static_cast<std::size_t>(flat.height());
    std::array<std::vector<float>, 4> planes;
    for (auto& plane : planes) {
        // Channels the format lacks keep this 1.0, so a buffer with three channels comes out fully
        // opaque.
        plane.assign(count, 1.0f);
    }
    const PixelFormat format = flat.format();
    const std::size_t channels = std::min<std::size_t>(format.channel_count, 4);
    const std::size_t pixel = bytes_per_pixel(format);
    const std::uint8_t* data = flat.data().data();
    // Float samples are copied as they are, since they are taken to be linear already; the sRGB
    // curve would darken them.
    if (format.depth == BitDepth::f32) {
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < channels; ++c) {
                std::memcpy(&planes[c][i], data + i * pixel + c * 4, 4);
            }
        }
        return planes;
    }
    const bool wide = format.depth == BitDepth::u16;
    const double max = wide ? 65535.0 : 255.0;
    // A lookup replaces one pow call per sample; at most 65536 entries are computed, however large
    // the picture is.
    const std::vector<float> table = srgb_to_linear_table(wide ? 65535 : 255);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + i * pixel;
        for (std::size_t c = 0; c < channels; ++c) {
            std::uint16_t v = p[c];
            // 16-bit samples are read in the machine's byte order, and memcpy avoids relying on
            // the alignment of the byte buffer.
            if (wide) {
                std::memcpy(&v, p + c * 2, 2);
            }
            // Alpha is coverage, not light, so it is only scaled: 128 of 255 becomes about 0.502,
            // not 0.216.
            planes[c][i] = c < 3 ? table[v] : static_cast<float>(v / max);
        }
    }
    return planes;
}

}  // namespace

std::vector<std::uint8_t> write_exr(const Document& document, std::vector<std::string>* notes) {
    // The flattening refuses an empty canvas with its own words; this format's come first.
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(kEmpty);
    }
    const PixelBuffer flat = flattened_in_srgb(document, notes);
    // Checked again on the buffer itself, because its size, not the document's, is what the image
    // receives.
    if (flat.width() < 1 || flat.height() < 1) {
        throw std::runtime_error(kEmpty);
    }
    std::array<std::vector<float>, 4> planes = linear_planes(flat);

    // Zeroed, so the single letter written into each name below is already followed by its
    // terminator.
    std::array<EXRChannelInfo, 4> channels{};
    // OpenEXR keeps channels in alphabetical order. The image pointers below must follow the same
    // order, or colours would land in the wrong channel.
    const char* names[4] = {"A", "B", "G", "R"};
    for (std::size_t c = 0; c < 4; ++c) {
        channels[c].name[0] = names[c][0];
        channels[c].pixel_type = TINYEXR_PIXELTYPE_FLOAT;
    }
    std::array<int, 4> pixel_types{TINYEXR_PIXELTYPE_FLOAT, TINYEXR_PIXELTYPE_FLOAT, TINYEXR_PIXELTYPE_FLOAT,
                                   TINYEXR_PIXELTYPE_FLOAT};
    // The stored type equals the type in memory, so the floats are not reduced to half precision.
    std::array<int, 4> stored_types = pixel_types;
    // The header borrows these arrays; it is not handed to FreeEXRHeader.
    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = 4;
    header.channels = channels.data();
    header.pixel_types = pixel_types.data();
    header.requested_pixel_types = stored_types.data();
    header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
    std::array<unsigned char, sizeof(float) * 8> chromaticities{};
    for (std::size_t i = 0; i < kSrgbChromaticities.size(); ++i) {
        // OpenEXR stores its floats little-endian.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &kSrgbChromaticities[i], sizeof bits);
        for (std::size_t b = 0; b < 4; ++b) {
            // Shifting takes the lowest byte first on any host: 0.64f has the bits 0x3F23D70A and
            // is stored as 0A D7 23 3F.
            chromaticities[i * 4 + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    // Zeroed first: strncpy copies at most one byte less than each field holds, so both texts stay
    // terminated.
    EXRAttribute attribute{};
    std::strncpy(attribute.name, "chromaticities", sizeof attribute.name - 1);
    std::strncpy(attribute.type, "chromaticities", sizeof attribute.type - 1);
    attribute.value = chromaticities.data();
    attribute.size = static_cast<int>(chromaticities.size());
    header.num_custom_attributes = 1;
    header.custom_attributes = &attribute;

    // linear_planes returns red, green, blue, alpha, so the indices run backwards to match A, B,
    // G, R.
    std::array<unsigned char*, 4> images{reinterpret_cast<unsigned char*>(planes[3].data()),
                                         reinterpret_cast<unsigned char*>(planes[2].data()),
                                         reinterpret_cast<unsigned char*>(planes[1].data()),
                                         reinterpret_cast<unsigned char*>(planes[0].data())};
    EXRImage image;
    InitEXRImage(&image);
    image.images = images.data();
    image.width = flat.width();
    image.height = flat.height();
    image.num_channels = 4;

    unsigned char* raw_memory = nullptr;
    const char* raw_error = nullptr;
    const std::size_t size = SaveEXRImageToMemory(&image, &header, &raw_memory, &raw_error);
    const detail::OutputMemory memory(raw_memory);
    const detail::ErrorText error(raw_error);
    // The library signals failure by a size of 0, with its own message in the error text.
    if (size == 0 || !memory) {
        throw std::runtime_error(detail::with_detail("The OpenEXR file could not be written", error));
    }
    return std::vector<std::uint8_t>(memory.get(), memory.get() + size);
}

std::vector<std::uint8_t> write_exr(const Document& document) { return write_exr(document, nullptr); }

}  // namespace velmor::exr
