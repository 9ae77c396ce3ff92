/*
 * Builds small JPEG XL files in memory by driving libjxl's encoder from a plain description. A
 * test fills a Fixture, taking frame bytes from make_pixels or as_bytes and, if it wants an ICC
 * profile, bytes from custom_rgb_icc. encode_fixture then makes the libjxl calls in a fixed order:
 * container, basic info, extra channel, colour, boxes, frames, close, output. A failing call
 * throws through expect_ok, and no state outlives encode_fixture apart from the bytes it returns.
 */
#pragma once

// Small JPEG XL fixtures made with libjxl's encoder inside the tests.

#include <jxl/encode.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor::jxl::testing {

// The constructor is not explicit, so a bare vector of pixel bytes converts to a frame with no
// duration and no depth channel.
struct FixtureFrame {
    FixtureFrame(std::vector<std::uint8_t> pixels_in = {}, std::uint32_t duration_in = 0,
                 std::vector<std::uint8_t> depth_channel_in = {})
        : pixels(std::move(pixels_in)), duration(duration_in), depth_channel(std::move(depth_channel_in)) {}

    std::vector<std::uint8_t> pixels;  // interleaved, `channels` samples per pixel
    // Written only when the fixture is animated. At the default 1000/1 ticks per second, 100 means
    // 0.1 s.
    std::uint32_t duration = 0;         // ticks
    // The first frame decides for the whole file. If its depth channel is not empty, every later
    // frame needs one too.
    std::vector<std::uint8_t> depth_channel;  // one extra non-alpha channel when not empty
};

struct FixtureBox {
    // Must hold at least four characters, because encode_fixture copies exactly four bytes from
    // it.
    std::string type;
    std::vector<std::uint8_t> payload;
    bool compress = false;
};

struct Fixture {
    std::uint32_t width = 4;
    std::uint32_t height = 3;
    std::uint32_t channels = 3;  // 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA
    JxlDataType type = JXL_TYPE_UINT8;
    // Has to agree with `type`: 8 or 16 with 0 exponent bits for those integer types, 32 with 8
    // exponent bits for JXL_TYPE_FLOAT.
    std::uint32_t bits_per_sample = 8;
    std::uint32_t exponent_bits = 0;
    bool lossless = true;
    // Read only when `lossless` is false.
    float distance = 1.0f;
    float intensity_target = 0.0f;  // 0: libjxl's default
    JxlOrientation orientation = JXL_ORIENT_IDENTITY;
    bool use_encoding = true;
    JxlColorEncoding encoding{};  // used when use_encoding; defaults to sRGB
    std::vector<std::uint8_t> icc;  // used when !use_encoding
    bool animated = false;
    std::uint32_t tps_numerator = 1000;
    std::uint32_t tps_denominator = 1;
    // 0 means loop forever.
    std::uint32_t loops = 0;
    // Boxes need the container, so a non-empty `boxes` turns it on even when this is false.
    bool container = false;
    std::vector<FixtureBox> boxes;
    std::vector<FixtureFrame> frames;

    // JXL_FALSE asks for the three-channel encoding. It does not follow `channels`, so a gray
    // fixture has to set a gray encoding itself.
    Fixture() { JxlColorEncodingSetToSRGB(&encoding, JXL_FALSE); }
};

// Bytes per sample. A 4 × 3 RGB frame of 16-bit samples needs 4 * 3 * 3 * 2 = 72 bytes.
inline std::size_t sample_size(JxlDataType type) {
    return type == JXL_TYPE_FLOAT ? 4 : type == JXL_TYPE_UINT16 ? 2 : 1;
}

// Frees the encoder on the throwing paths as well. Frame settings belong to the encoder and go
// with it.
struct EncoderDeleter {
    void operator()(JxlEncoder* encoder) const noexcept { JxlEncoderDestroy(encoder); }
};

inline void expect_ok(JxlEncoderStatus status, const char* what) {
    if (status != JXL_ENC_SUCCESS) {
        throw std::runtime_error(std::string("fixture encoder failed at ") + what);
    }
}

inline std::vector<std::uint8_t> encode_fixture(const Fixture& f) {
    std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
    JxlEncoder* enc = encoder.get();
    const bool gray = f.channels <= 2;
    const bool alpha = f.channels == 2 || f.channels == 4;
    // Settled before any frame is added, because the basic info must already state the number of
    // extra channels.
    const bool depth_channel = !f.frames.empty() && !f.frames.front().depth_channel.empty();
    if (f.container || !f.boxes.empty()) {
        expect_ok(JxlEncoderUseContainer(enc, JXL_TRUE), "container");
    }
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = f.width;
    info.ysize = f.height;
    info.bits_per_sample = f.bits_per_sample;
    info.exponent_bits_per_sample = f.exponent_bits;
    info.num_color_channels = gray ? 1 : 3;
    // Alpha counts as an extra channel, not a colour channel: RGBA with depth is 3 colour and 2
    // extra channels.
    info.num_extra_channels = (alpha ? 1 : 0) + (depth_channel ? 1 : 0);
    if (alpha) {
        info.alpha_bits = f.bits_per_sample;
        info.alpha_exponent_bits = f.exponent_bits;
    }
    // Lossless frames need the original profile. Otherwise libjxl converts the colours to XYB,
    // which is not exact.
    info.uses_original_profile = f.lossless ? JXL_TRUE : JXL_FALSE;
    info.orientation = f.orientation;
    if (f.intensity_target > 0.0f) {
        info.intensity_target = f.intensity_target;
    }
    if (f.animated) {
        info.have_animation = JXL_TRUE;
        info.animation.tps_numerator = f.tps_numerator;
        info.animation.tps_denominator = f.tps_denominator;
        info.animation.num_loops = f.loops;
    }
    expect_ok(JxlEncoderSetBasicInfo(enc, &info), "basic info");
    if (depth_channel) {
        JxlExtraChannelInfo extra;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_DEPTH, &extra);
        extra.bits_per_sample = f.bits_per_sample;
        extra.exponent_bits_per_sample = f.exponent_bits;
        // Alpha takes index 0 when present, which moves depth to 1. The buffer call for each frame
        // must use the same index.
        expect_ok(JxlEncoderSetExtraChannelInfo(enc, alpha ? 1 : 0, &extra), "extra channel");
    }
    if (f.use_encoding) {
        expect_ok(JxlEncoderSetColorEncoding(enc, &f.encoding), "colour encoding");
    } else {
        expect_ok(JxlEncoderSetICCProfile(enc, f.icc.data(), f.icc.size()), "ICC profile");
    }
    if (!f.boxes.empty()) {
        expect_ok(JxlEncoderUseBoxes(enc), "use boxes");
        for (const FixtureBox& box : f.boxes) {
            JxlBoxType type;
            // JxlBoxType is an array of four chars with no terminator.
            std::memcpy(type, box.type.data(), 4);
            expect_ok(JxlEncoderAddBox(enc, type, box.payload.data(), box.payload.size(), box.compress ? JXL_TRUE : JXL_FALSE),
                      "box");
        }
        JxlEncoderCloseBoxes(enc);
    }
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    expect_ok(JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 3), "effort");
    if (f.lossless) {
        expect_ok(JxlEncoderSetFrameLossless(settings, JXL_TRUE), "lossless");
    } else {
        expect_ok(JxlEncoderSetFrameDistance(settings, f.distance), "distance");
    }
    // Native endianness matches the host-order bytes from as_bytes, and alignment 0 means rows
    // follow each other without padding.
    const JxlPixelFormat format{f.channels, f.type, JXL_NATIVE_ENDIAN, 0};
    for (const FixtureFrame& frame : f.frames) {
        if (f.animated) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration = frame.duration;
            expect_ok(JxlEncoderSetFrameHeader(settings, &header), "frame header");
        }
        expect_ok(JxlEncoderAddImageFrame(settings, &format, frame.pixels.data(), frame.pixels.size()), "frame");
        if (depth_channel) {
            const JxlPixelFormat one{1, f.type, JXL_NATIVE_ENDIAN, 0};
            // Depth is not part of the interleaved pixels, so it is handed over separately, right
            // after the frame it belongs to.
            expect_ok(JxlEncoderSetExtraChannelBuffer(settings, &one, frame.depth_channel.data(),
                                                      frame.depth_channel.size(), alpha ? 1 : 0),
                      "extra channel buffer");
        }
    }
    // Marks the last added frame as final. Without it the encoder would keep waiting for input and
    // the file would not be completed.
    JxlEncoderCloseInput(enc);
    std::vector<std::uint8_t> out(1 << 16);
    std::uint8_t* next = out.data();
    std::size_t avail = out.size();
    JxlEncoderStatus status;
    while ((status = JxlEncoderProcessOutput(enc, &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
        // resize can move the storage and leave `next` dangling, so the position is kept as an
        // offset. With all 65536 bytes used, the buffer grows to 131072 and 65536 are free again.
        const std::size_t offset = static_cast<std::size_t>(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + offset;
        avail = out.size() - offset;
    }
    // The loop also ends on an error, so the status still has to be checked.
    expect_ok(status, "output");
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

// Samples of one type as bytes.
template <typename T>
std::vector<std::uint8_t> as_bytes(const std::vector<T>& samples) {
    // Copies the samples in host byte order, as encode_fixture's native-endian format expects.
    std::vector<std::uint8_t> bytes(samples.size() * sizeof(T));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// A w × h frame of `channels` samples per pixel whose samples are f(x, y, c).
template <typename T, typename F>
std::vector<std::uint8_t> make_pixels(std::uint32_t w, std::uint32_t h, std::uint32_t channels, F&& f) {
    // Rows, then pixels, then channels: the interleaved order libjxl reads.
    std::vector<T> samples;
    samples.reserve(static_cast<std::size_t>(w) * h * channels);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                samples.push_back(static_cast<T>(f(x, y, c)));
            }
        }
    }
    return as_bytes(samples);
}

// An RGB display profile with a tabulated tone curve that matches no curve
// JPEG XL can name, so files made with it keep it as ICC bytes.
inline std::vector<std::uint8_t> custom_rgb_icc() {
    // The ICC header takes 128 bytes; fields not set below stay zero.
    std::vector<std::uint8_t> p(128, 0);
    // ICC numbers are big-endian. The buffer grows when a write passes its end, so later blocks
    // can be appended by writing at p.size().
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        if (p.size() < at + 4) p.resize(at + 4, 0);
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    const auto put_text = [&](std::size_t at, const char* text) {
        if (p.size() < at + 4) p.resize(at + 4, 0);
        std::memcpy(p.data() + at, text, 4);
    };
    // Converts to ICC's signed 16.16 fixed point: 1.0 becomes 65536 and 0.9642 becomes 63190.
    // Adding 0.5 rounds correctly only for values that are not negative, as all of these are.
    const auto fixed = [](double v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0 + 0.5)); };
    put32(8, 0x02100000);
    put_text(12, "mntr");
    put_text(16, "RGB ");
    put_text(20, "XYZ ");
    put_text(36, "acsp");
    put32(68, fixed(0.9642));
    put32(72, fixed(1.0));
    put32(76, fixed(0.8249));
    // Entry i of the tag table describes tags[i], and row i of `xyz` belongs to tags[i + 1].
    const char* tags[] = {"desc", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
    const double xyz[4][3] = {{0.9642, 1.0, 0.8249}, {0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
    put32(128, 8);
    // The tag table follows the count at 128: eight 12-byte entries of signature, offset and size,
    // so tag data starts at 228.
    std::size_t data = 128 + 4 + 8 * 12;
    p.resize(data, 0);
    // desc
    const std::size_t desc = data;
    put_text(desc, "desc");
    // The length counts the terminating zero after "Test".
    put32(desc + 8, 5);
    p.resize(desc + 12 + 5 + 8 + 3 + 67, 0);  // ASCII, Unicode and ScriptCode parts
    std::memcpy(p.data() + desc + 12, "Test", 4);
    // Tag data must start on a multiple of four: the text block ends at 323, so the next starts at
    // 324.
    data = (p.size() + 3) / 4 * 4;
    p.resize(data, 0);
    put32(132, 0x64657363);
    put32(136, static_cast<std::uint32_t>(desc));
    put32(140, static_cast<std::uint32_t>(data - desc));
    for (int i = 0; i < 4; ++i) {
        const std::size_t at = p.size();
        put_text(at, "XYZ ");
        put32(at + 4, 0);
        for (int c = 0; c < 3; ++c) put32(at + 8 + 4 * c, fixed(xyz[i][c]));
        std::memcpy(p.data() + 132 + 12 * (i + 1), tags[i + 1], 4);
        put32(132 + 12 * (i + 1) + 4, static_cast<std::uint32_t>(at));
        put32(132 + 12 * (i + 1) + 8, 20);
    }
    const std::size_t curve = p.size();
    put_text(curve, "curv");
    put32(curve + 4, 0);
    put32(curve + 8, 5);
    const std::uint16_t table[5] = {0, 0x2000, 0x5000, 0x9000, 0xFFFF};
    // Twelve bytes of head, ten of table and two of padding. The tag size recorded below is 22,
    // without the padding.
    p.resize(curve + 12 + 10 + 2, 0);
    for (int i = 0; i < 5; ++i) {
        p[curve + 12 + 2 * i] = static_cast<std::uint8_t>(table[i] >> 8);
        p[curve + 13 + 2 * i] = static_cast<std::uint8_t>(table[i] & 0xFF);
    }
    // All three channels point at the same curve data, which ICC allows.
    for (int i = 5; i < 8; ++i) {
        std::memcpy(p.data() + 132 + 12 * i, tags[i], 4);
        put32(132 + 12 * i + 4, static_cast<std::uint32_t>(curve));
        put32(132 + 12 * i + 8, 22);
    }
    // The total size can be written only now that the buffer has stopped growing.
    put32(0, static_cast<std::uint32_t>(p.size()));
    return p;
}

}  // namespace velmor::jxl::testing
