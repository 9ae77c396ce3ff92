/*
 * Encodes 8-bit samples as JP2 files towards a PSNR goal, a byte budget or the closeness of a
 * reference. Each way copies the samples into an OpenJPEG image, starts from the same lossy
 * parameters and hands both to detail::encode_jp2_image(). The budget search encodes again with a
 * higher compression ratio while the file is too large. The reference search raises a PSNR goal,
 * decodes each file that fits to measure it, and turns to the budget search when it cannot
 * succeed.
 */
#include "formats/jp2/jp2_codec.h"
#include "formats/jp2/jp2_library_p.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::jp2 {
namespace {

using detail::ImagePtr;

bool is_valid(const SampleImage& image) noexcept {
    if (image.width < 1 || image.width > 65535 || image.height < 1 || image.height > 65535) {
        return false;
    }
    if (image.channels != 1 && image.channels != 3 && image.channels != 4) {
        return false;
    }
    // Needs 64 bits: 4 × 65535 × 65535 is 17179344900, beyond a 32-bit integer.
    const std::uint64_t expected =
        std::uint64_t(image.channels) * std::uint64_t(image.width) * std::uint64_t(image.height);
    return image.samples.size() == expected;
}

// One unsigned 8-bit component per channel, filled from the interleaved samples.
ImagePtr sample_components(const SampleImage& image) {
    // Every encoding passes through here, so this check covers all public encoders before the
    // loops below index the samples.
    if (!is_valid(image)) {
        throw std::runtime_error(detail::kEmptyImage);
    }
    // Zeroed so that the fields not set below do not hold stray values.
    opj_image_cmptparm_t parameters[4]{};
    for (int k = 0; k < image.channels; ++k) {
        opj_image_cmptparm_t& component = parameters[k];
        component.dx = 1;
        component.dy = 1;
        component.w = static_cast<OPJ_UINT32>(image.width);
        component.h = static_cast<OPJ_UINT32>(image.height);
        component.x0 = 0;
        component.y0 = 0;
        component.prec = 8;
        component.sgnd = 0;
    }
    const OPJ_COLOR_SPACE space =
        image.channels == 1 ? OPJ_CLRSPC_GRAY : (image.channels == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_CMYK);
    ImagePtr result(opj_image_create(static_cast<OPJ_UINT32>(image.channels), parameters, space));
    if (!result) {
        throw std::runtime_error(detail::kWriteFailed);
    }
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
    const auto channels = static_cast<std::size_t>(image.channels);
    for (std::size_t k = 0; k < channels; ++k) {
        // OpenJPEG keeps one plane per component. With 3 channels, sample 1 of pixel 2 comes from
        // index 3 × 2 + 1 = 7.
        OPJ_INT32* data = result->comps[k].data;
        for (std::size_t i = 0; i < pixels; ++i) {
            data[i] = image.samples[channels * i + k];
        }
    }
    return result;
}

// Leaves the choice of rate or quality to the caller, which must also fill the first entry for the
// single layer. The defaults come first because they would overwrite the fields set after them.
// The colour transform works on three components as RGB, so gray and CMYK go without it.
opj_cparameters_t lossy_parameters(const SampleImage& image) {
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.irreversible = 1;
    parameters.tcp_mct = image.channels == 3 ? 1 : 0;
    parameters.numresolution = detail::resolution_count(image.width, image.height);
    return parameters;
}

// The rate is a compression ratio, not a size: 20 asks for about a twentieth of the uncompressed
// bytes.
std::vector<std::uint8_t> encode_at_rate(const SampleImage& image, double rate) {
    ImagePtr components = sample_components(image);
    opj_cparameters_t parameters = lossy_parameters(image);
    parameters.cp_disto_alloc = 1;
    parameters.tcp_rates[0] = static_cast<float>(rate);
    return detail::encode_jp2_image(*components, parameters);
}

// The decoded file's components interleaved back into bytes.
std::vector<std::uint8_t> decode_samples(std::span<const std::uint8_t> file, const SampleImage& image) {
    // Decoding serves here as a step of encoding, so its failures carry the write message too.
    detail::Decompression decompression(file, OPJ_CODEC_JP2, detail::kWriteFailed);
    if (!decompression.read_header() || !decompression.decode()) {
        throw detail::failure(detail::kWriteFailed, decompression.error());
    }
    const opj_image_t& decoded = *decompression.image();
    if (decoded.numcomps != static_cast<OPJ_UINT32>(image.channels) || decoded.comps == nullptr) {
        throw detail::failure(detail::kWriteFailed, decompression.error());
    }
    for (OPJ_UINT32 k = 0; k < decoded.numcomps; ++k) {
        const opj_image_comp_t& component = decoded.comps[k];
        // The copy below reads width × height values from each plane, so every component must have
        // exactly that size.
        if (component.data == nullptr || component.w != static_cast<OPJ_UINT32>(image.width) ||
            component.h != static_cast<OPJ_UINT32>(image.height)) {
            throw std::runtime_error(detail::kWriteFailed);
        }
    }
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
    const auto channels = static_cast<std::size_t>(image.channels);
    std::vector<std::uint8_t> samples(pixels * channels);
    for (std::size_t k = 0; k < channels; ++k) {
        const OPJ_INT32* data = decoded.comps[k].data;
        for (std::size_t i = 0; i < pixels; ++i) {
            // Lossy decoding can overshoot the 8-bit range. Clamping turns 258 into 255, where the
            // bare cast would wrap it to 2.
            samples[channels * i + k] = static_cast<std::uint8_t>(std::clamp<OPJ_INT32>(data[i], 0, 255));
        }
    }
    return samples;
}

}  // namespace

double jp2_quality_psnr_db(int quality) noexcept {
    // Clamping comes before the multiplication, so no quality value can overflow it. Quality 80
    // gives 20 + 240 / 10 = 44 dB; the range is 20.3 to 50 dB.
    return 20.0 + static_cast<double>(3 * std::clamp(quality, 1, 100)) / 10.0;
}

std::vector<std::uint8_t> encode_jp2_at_psnr(const SampleImage& image, double psnr_db) {
    ImagePtr components = sample_components(image);
    opj_cparameters_t parameters = lossy_parameters(image);
    // Makes the encoder allocate by the PSNR in tcp_distoratio instead of by tcp_rates.
    parameters.cp_fixed_quality = 1;
    // NaN compares false both ways; it asks for the lowest goal.
    const double goal = std::isnan(psnr_db) ? 10.0 : std::clamp(psnr_db, 10.0, 99.0);
    parameters.tcp_distoratio[0] = static_cast<float>(goal);
    return detail::encode_jp2_image(*components, parameters);
}

std::vector<std::uint8_t> encode_jp2_at_size(const SampleImage& image, std::uint64_t budget) {
    const double sample_bytes = static_cast<double>(image.samples.size());
    // The size to ask for, which shrinks from try to try while the budget itself stays fixed.
    // Starting at 1 or more keeps the first division defined for a budget of 0.
    double working = static_cast<double>(std::max<std::uint64_t>(budget, 1));
    std::vector<std::uint8_t> result;
    for (int attempt = 0; attempt < 6; ++attempt) {
        result = encode_at_rate(image, std::max(sample_bytes / working, 1.0));
        // A miss scales the working size by the overshoot and aims 10 % lower. With 100000 sample
        // bytes and a budget of 1000 the first ratio is 100; a result of 1250 bytes makes the
        // working size 1000 × 900 / 1250 = 720 and the next ratio about 139.
        if (result.size() <= budget) {
            return result;
        }
        // A budget of 0 would drive the ratio to infinity; one byte is the
        // smallest size worth asking for.
        working = std::max(working * (0.9 * static_cast<double>(budget)) / static_cast<double>(result.size()), 1.0);
    }
    return result;
}

double sample_psnr_db(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size() || a.empty()) {
        return 0.0;
    }
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int difference = int(a[i]) - int(b[i]);
        error += static_cast<std::uint64_t>(difference * difference);
    }
    if (error == 0) {
        return std::numeric_limits<double>::infinity();
    }
    // Differences of 3 and 4 over two samples give (9 + 16) / 2 = 12.5, which is about 37.2 dB.
    const double mean = static_cast<double>(error) / static_cast<double>(a.size());
    return 10.0 * std::log10(65025.0 / mean);
}

std::vector<std::uint8_t> encode_jp2_like_reference(const SampleImage& image, std::span<const std::uint8_t> reference,
                                                    std::uint64_t budget) {
    if (reference.size() != image.samples.size() || reference.empty()) {
        return encode_jp2_at_size(image, budget);
    }
    const double target = sample_psnr_db(image.samples, reference);
    // An infinite target means that the reference equals the image, which a lossy file cannot be
    // relied on to match.
    if (!std::isfinite(target) || !(target > 0.0)) {
        return encode_jp2_at_size(image, budget);
    }
    // Starts a little above the target, since the encoder may land below the goal it is given.
    double goal = target + 0.8;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<std::uint8_t> file = encode_jp2_at_psnr(image, goal);
        // Later tries would only ask for more quality, so a file over the budget ends this search.
        if (file.size() > budget) {
            return encode_jp2_at_size(image, budget);
        }
        const std::vector<std::uint8_t> decoded = decode_samples(file, image);
        const double achieved = sample_psnr_db(image.samples, decoded);
        if (achieved >= target) {
            return file;
        }
        // Adds the shortfall and a small margin: with a target of 38 and a goal of 38.8, reaching
        // only 37.5 moves the goal to 38.8 + 0.5 + 0.25 = 39.55.
        goal += (target - achieved) + 0.25;
    }
    return encode_jp2_at_size(image, budget);
}

}  // namespace velmor::jp2
