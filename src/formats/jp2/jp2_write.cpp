#include "formats/jp2/jp2_codec.h"
#include "formats/jp2/jp2_library_p.h"

#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "render/compositor.h"

#include <cstring>

namespace velmor::jp2 {
namespace {

std::uint32_t sample_at(const std::uint8_t* pixel, int channel, bool deep) noexcept {
    if (!deep) {
        return pixel[channel];
    }
    std::uint16_t value = 0;
    std::memcpy(&value, pixel + 2 * channel, sizeof value);
    return value;
}

bool has_transparency(const PixelBuffer& pixels, bool deep) {
    const std::uint32_t opaque = deep ? 65535 : 255;
    const std::size_t pixel_size = bytes_per_pixel(pixels.format());
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        for (std::size_t at = 0; at < row.size(); at += pixel_size) {
            if (sample_at(row.data() + at, 3, deep) < opaque) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::vector<std::uint8_t> write_jp2(const Document& document, const WriteOptions& options) {
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(detail::kEmptyImage);
    }
    const bool deep = document.color_state().depth == BitDepth::u16;
    const PixelBuffer pixels = deep ? Compositor{}.flatten_rgba_deep(document) : flatten_document_rgba8(document);
    if (pixels.width() < 1 || pixels.height() < 1) {
        throw std::runtime_error(detail::kEmptyImage);
    }
    const PixelFormat expected = with_bit_depth(PixelFormat::rgba8(), deep ? BitDepth::u16 : BitDepth::u8);
    if (pixels.format() != expected) {
        throw std::runtime_error(detail::kWriteFailed);
    }

    const bool alpha = has_transparency(pixels, deep);
    const OPJ_UINT32 count = alpha ? 4 : 3;
    opj_image_cmptparm_t parameters[4]{};
    for (OPJ_UINT32 k = 0; k < count; ++k) {
        parameters[k].dx = 1;
        parameters[k].dy = 1;
        parameters[k].w = static_cast<OPJ_UINT32>(pixels.width());
        parameters[k].h = static_cast<OPJ_UINT32>(pixels.height());
        parameters[k].prec = deep ? 16 : 8;
        parameters[k].sgnd = 0;
    }
    detail::ImagePtr image(opj_image_create(count, parameters, OPJ_CLRSPC_SRGB));
    if (!image) {
        throw std::runtime_error(detail::kWriteFailed);
    }
    if (alpha) {
        image->comps[3].alpha = 1;
    }
    const std::size_t pixel_size = bytes_per_pixel(pixels.format());
    std::size_t index = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        for (std::size_t at = 0; at < row.size(); at += pixel_size, ++index) {
            for (OPJ_UINT32 k = 0; k < count; ++k) {
                image->comps[k].data[index] = static_cast<OPJ_INT32>(sample_at(row.data() + at, int(k), deep));
            }
        }
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    if (options.lossless) {
        settings.tcp_rates[0] = 0.0f;
        settings.cp_disto_alloc = 1;
        settings.irreversible = 0;
    } else {
        settings.cp_fixed_quality = 1;
        settings.tcp_distoratio[0] = static_cast<float>(jp2_quality_psnr_db(options.quality));
        settings.irreversible = 1;
    }
    settings.numresolution = detail::resolution_count(pixels.width(), pixels.height());
    return detail::encode_jp2_image(*image, settings);
}

void write_jp2_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options) {
    const std::vector<std::uint8_t> bytes = write_jp2(document, options);
    formats::write_file_bytes(file, bytes, "JPEG 2000");
}

}  // namespace velmor::jp2
