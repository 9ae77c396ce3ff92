/*
 * Turns pixel buffers into JPEG XL files through libjxl, either one still image or a series of
 * timed frames. Both paths create an encoder, attach the thread pool, describe the image and its
 * metadata, make frame settings, add pixels, close the input and then drain the compressed bytes.
 * That order matters, because libjxl wants the image description before any frame and the end of
 * input before the last output. The still path does it all in one call, while the animation class
 * keeps the encoder alive between calls and drains it only at the end.
 */
#include "formats/jxl/jxl_codec.h"

#include "formats/jxl/jxl_encode_p.h"
#include "formats/jxl/jxl_library_p.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace velmor::jxl {
namespace {

// Process-wide record of the last tool settings, shared by all encoders. Both stay -1 until
// create_frame_settings has had the two options accepted, and hold 0 from then on.
std::atomic<std::int64_t> g_last_patches{-1};
std::atomic<std::int64_t> g_last_dots{-1};

[[noreturn]] void fail_encode() { throw std::runtime_error("Could not encode the JPEG XL image"); }

// For calls that have no fallback: whatever went wrong, the caller sees the same fixed sentence.
void check(JxlEncoderStatus status) {
    if (status != JXL_ENC_SUCCESS) {
        fail_encode();
    }
}

// libjxl's own quality-to-distance mapping (JxlEncoderDistanceFromQuality
// of later releases; 0.7 does not have it).
float distance_from_quality(int quality) noexcept {
    const double q = quality;
    // Quality 90 gives 0.1 + 10 × 0.09 = 1.0, and 100 gives 0. The two lower branches meet at 30,
    // where the line gives 6.4 and the curve 15.9 - 34.5 + 25 = 6.4. Quality 1 ends near 23.9.
    const double distance = q >= 100.0 ? 0.0
                            : q >= 30.0 ? 0.1 + (100.0 - q) * 0.09
                                        : 53.0 / 3000.0 * q * q - 23.0 / 20.0 * q + 25.0;
    return static_cast<float>(distance);
}

// Sets everything that belongs to the file rather than to a frame. It has to run once, before the
// first frame is added, and the basic info goes first because the colour setup depends on it.
void configure_encoder(JxlEncoder* encoder, const EncodeLayout& layout, const WriteOptions& options,
                       const std::vector<std::uint8_t>& icc_profile, bool animated, std::uint16_t loop_count) {
    // libjxl 0.7 exposes no default colour-management interface; its encoder
    // uses the one built in.
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(layout.width);
    info.ysize = static_cast<std::uint32_t>(layout.height);
    switch (layout.depth) {
    case BitDepth::u8: info.bits_per_sample = 8; info.exponent_bits_per_sample = 0; break;
    case BitDepth::u16: info.bits_per_sample = 16; info.exponent_bits_per_sample = 0; break;
    case BitDepth::f32: info.bits_per_sample = 32; info.exponent_bits_per_sample = 8; break;
    }
    info.num_color_channels = 3;
    // Alpha travels as the fourth interleaved sample, so it takes the same bit depth and exponent
    // bits as the colour samples.
    if (layout.has_alpha) {
        info.num_extra_channels = 1;
        info.alpha_bits = info.bits_per_sample;
        info.alpha_exponent_bits = info.exponent_bits_per_sample;
    }
    // Lossless needs the samples kept in their own colour space; with JXL_FALSE libjxl converts
    // them to its XYB space, which cannot give back exact values.
    info.uses_original_profile = options.lossless ? JXL_TRUE : JXL_FALSE;
    if (animated) {
        info.have_animation = JXL_TRUE;
        // 1000 ticks a second over 1 makes a tick one millisecond, so add can pass its delay
        // unchanged as the duration. A loop count of 0 means endless to libjxl.
        info.animation.tps_numerator = 1000;
        info.animation.tps_denominator = 1;
        info.animation.num_loops = loop_count;
    }
    check(JxlEncoderSetBasicInfo(encoder, &info));

    bool color_set = false;
    // A profile the library rejects does not fail the encode: the image is then tagged sRGB. Float
    // images skip the profile altogether and are tagged linear sRGB, so their samples must already
    // be linear.
    if (!icc_profile.empty() && layout.depth != BitDepth::f32) {
        color_set = JxlEncoderSetICCProfile(encoder, icc_profile.data(), icc_profile.size()) == JXL_ENC_SUCCESS;
    }
    if (!color_set) {
        JxlColorEncoding encoding{};
        if (layout.depth == BitDepth::f32) {
            JxlColorEncodingSetToLinearSRGB(&encoding, JXL_FALSE);
        } else {
            JxlColorEncodingSetToSRGB(&encoding, JXL_FALSE);
        }
        check(JxlEncoderSetColorEncoding(encoder, &encoding));
    }

    if (!options.exif.empty() || !options.xmp.empty()) {
        // Boxes must be announced before any are added; this also makes the output a container
        // instead of a bare codestream.
        check(JxlEncoderUseBoxes(encoder));
        if (!options.exif.empty()) {
            // A zero offset field: the TIFF header follows at once.
            std::vector<std::uint8_t> payload(4, 0);
            payload.insert(payload.end(), options.exif.begin(), options.exif.end());
            check(JxlEncoderAddBox(encoder, "Exif", payload.data(), payload.size(), JXL_FALSE));
        }
        if (!options.xmp.empty()) {
            check(JxlEncoderAddBox(encoder, "xml ", options.xmp.data(), options.xmp.size(), JXL_FALSE));
        }
        // Ends the boxes only. Frames can still be added, which an animation relies on.
        JxlEncoderCloseBoxes(encoder);
    }
}

// The returned settings belong to the encoder and are freed with it, so callers keep a plain
// pointer and must not use it after the encoder is gone.
JxlEncoderFrameSettings* create_frame_settings(JxlEncoder* encoder, const WriteOptions& options) {
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (!settings) {
        fail_encode();
    }
    check(JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_PATCHES, 0));
    check(JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_DOTS, 0));
    g_last_patches.store(0);
    g_last_dots.store(0);
    check(JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, std::clamp(options.effort, 1, 9)));
    if (options.lossless) {
        check(JxlEncoderSetFrameLossless(settings, JXL_TRUE));
    } else {
        check(JxlEncoderSetFrameDistance(settings, distance_from_quality(std::clamp(options.quality, 1, 100))));
    }
    return settings;
}

// Queues one frame whose rows must lie in memory without padding. The image must match the layout
// in size and depth and have at least its channel count, so gray buffers are refused.
void add_frame(JxlEncoderFrameSettings* settings, const PixelBuffer& image, const EncodeLayout& layout) {
    const PixelFormat format = image.format();
    const std::uint16_t channels = layout.has_alpha ? 4 : 3;
    if (image.width() != layout.width || image.height() != layout.height || format.depth != layout.depth ||
        format.channel_count < channels) {
        fail_encode();
    }
    const std::size_t sample = bytes_per_channel(layout.depth);
    const std::size_t out_pixel = sample * channels;
    const std::size_t in_pixel = bytes_per_pixel(format);
    const std::size_t pixels = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
    std::vector<std::uint8_t> packed;
    const std::uint8_t* data = image.data().data();
    // Extra channels are cut off by copying the front of each pixel: opaque 16-bit RGBA goes from
    // 8 bytes a pixel to 6. When the counts agree the buffer is passed without a copy.
    if (format.channel_count != channels) {
        packed.resize(pixels * out_pixel);
        for (std::size_t i = 0; i < pixels; ++i) {
            std::memcpy(packed.data() + i * out_pixel, data + i * in_pixel, out_pixel);
        }
        data = packed.data();
    }
    const JxlDataType type = layout.depth == BitDepth::u16   ? JXL_TYPE_UINT16
                             : layout.depth == BitDepth::f32 ? JXL_TYPE_FLOAT
                                                             : JXL_TYPE_UINT8;
    const JxlPixelFormat pixel_format{channels, type, JXL_NATIVE_ENDIAN, 0};
    check(JxlEncoderAddImageFrame(settings, &pixel_format, data, pixels * out_pixel));
}

// Call only after JxlEncoderCloseInput. The buffer starts at 65536 bytes and doubles each time the
// encoder asks for more room, and the unused tail is cut off at the end.
std::vector<std::uint8_t> drain(JxlEncoder* encoder) {
    std::vector<std::uint8_t> output(65536, 0);
    std::size_t written = 0;
    for (;;) {
        // Worked out again on each round from the offset, because the resize below can move the
        // storage.
        std::uint8_t* next = output.data() + written;
        std::size_t available = output.size() - written;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &available);
        written = static_cast<std::size_t>(next - output.data());
        if (status == JXL_ENC_NEED_MORE_OUTPUT) {
            output.resize(output.size() * 2, 0);
            continue;
        }
        if (status != JXL_ENC_SUCCESS) {
            fail_encode();
        }
        break;
    }
    output.resize(written);
    return output;
}

void attach_runner(JxlEncoder* encoder, const detail::Runner& runner) {
    if (runner.get()) {
        check(JxlEncoderSetParallelRunner(encoder, JxlThreadParallelRunner, runner.get()));
    }
}

// Decides whether a still image gets an alpha channel at all. One pixel below full alpha is enough
// and ends the scan; a fully opaque image is read to the end and then stored as RGB.
bool has_translucent_pixel(const PixelBuffer& image) {
    const PixelFormat format = image.format();
    if (format.channel_count < 4) {
        return false;
    }
    const std::size_t pixel = bytes_per_pixel(format);
    const std::size_t offset = 3 * bytes_per_channel(format.depth);
    const std::uint8_t* data = image.data().data();
    const std::size_t count = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* a = data + i * pixel + offset;
        switch (format.depth) {
        case BitDepth::u8:
            if (*a < 255) return true;
            break;
        case BitDepth::u16: {
            std::uint16_t v;
            std::memcpy(&v, a, 2);
            if (v < 65535) return true;
            break;
        }
        case BitDepth::f32: {
            float v;
            std::memcpy(&v, a, 4);
            // Values above 1 count as opaque, and so does NaN, since its comparison is false.
            if (v < 1.0f) return true;
            break;
        }
        }
    }
    return false;
}

}  // namespace

std::vector<std::uint8_t> detail::encode_still_image(const PixelBuffer& image, const WriteOptions& options,
                                                     const std::vector<std::uint8_t>& icc_profile) {
    if (image.width() < 1 || image.height() < 1) {
        throw std::runtime_error("The document has no pixels to save");
    }
    const EncodeLayout layout{image.width(), image.height(), image.format().depth, has_translucent_pixel(image)};
    EncoderPtr encoder(JxlEncoderCreate(nullptr));
    if (!encoder) {
        fail_encode();
    }
    const Runner runner;
    attach_runner(encoder.get(), runner);
    configure_encoder(encoder.get(), layout, options, icc_profile, false, 0);
    JxlEncoderFrameSettings* settings = create_frame_settings(encoder.get(), options);
    add_frame(settings, image, layout);
    JxlEncoderCloseInput(encoder.get());
    return drain(encoder.get());
}

struct AnimationEncoder::Impl {
    // Members go in reverse: the runner before the libjxl encoder that uses it.
    detail::EncoderPtr encoder;
    detail::Runner runner;
    EncodeLayout layout;
    WriteOptions options;
    // Owned by the encoder above and reused for each frame.
    JxlEncoderFrameSettings* frame_settings = nullptr;
    bool finished = false;
};

AnimationEncoder::AnimationEncoder(int width, int height, BitDepth depth, std::uint16_t loop_count,
                                   WriteOptions options, std::vector<std::uint8_t> icc_profile)
    : impl_(std::make_unique<Impl>()) {
    if (width < 1 || height < 1) {
        fail_encode();
    }
    impl_->encoder.reset(JxlEncoderCreate(nullptr));
    if (!impl_->encoder) {
        fail_encode();
    }
    attach_runner(impl_->encoder.get(), impl_->runner);
    // Alpha is fixed to true because the layout is set before any frame is seen, so add refuses
    // RGB buffers.
    impl_->layout = {width, height, depth, true};
    impl_->options = std::move(options);
    configure_encoder(impl_->encoder.get(), impl_->layout, impl_->options, icc_profile, true, loop_count);
    impl_->frame_settings = create_frame_settings(impl_->encoder.get(), impl_->options);
}

// Defined here because Impl is incomplete in the header, and unique_ptr needs the full type to
// delete it.
AnimationEncoder::~AnimationEncoder() = default;

// The header has to be set before the pixels, as it applies to the next frame added. A frame of
// the wrong shape throws before it is queued and leaves the encoder unfinished.
void AnimationEncoder::add(const PixelBuffer& frame, std::uint32_t delay_ms) {
    if (impl_->finished) {
        fail_encode();
    }
    JxlFrameHeader header;
    JxlEncoderInitFrameHeader(&header);
    header.duration = delay_ms;
    check(JxlEncoderSetFrameHeader(impl_->frame_settings, &header));
    add_frame(impl_->frame_settings, frame, impl_->layout);
}

std::vector<std::uint8_t> AnimationEncoder::finish() {
    if (impl_->finished) {
        fail_encode();
    }
    // Set before draining, so a failed drain cannot be retried and later calls throw.
    impl_->finished = true;
    JxlEncoderCloseInput(impl_->encoder.get());
    return drain(impl_->encoder.get());
}

std::pair<std::int64_t, std::int64_t> last_encoder_tool_settings() noexcept {
    return {g_last_patches.load(), g_last_dots.load()};
}

}  // namespace velmor::jxl
