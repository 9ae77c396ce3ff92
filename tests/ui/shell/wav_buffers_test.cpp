/*
 * Checks the WAV code in three directions: validating bytes, parsing them into WavPcm, and
 * building files from chunks or generated tones. Most inputs come from fmt_payload wrapped by
 * make_wav, or from one good file with a few bytes edited, so a rejected case strays from a valid
 * file in a known place. The edits rely on the usual 44-byte header, with channels at offset 22,
 * rate at 24, block align at 32, bits at 34 and the data size at 40.
 */
#include "ui/shell/wav_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "support/qt_print.h"
#include "support/theme_package_fixture.h"

namespace velmor::ui {
namespace {

// WAV numbers are little-endian, low byte first. The array must already reach past the last byte
// written, as these helpers overwrite and do not grow it.
void put_u16(QByteArray& bytes, qsizetype at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void put_u32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A fmt chunk of the given payload size (a plain 16-bit mono one padded with
// zeros, or cut short).
[[nodiscard]] QByteArray fmt_payload(int size, std::uint16_t tag = 1) {
    // At least 16 bytes are allocated so that the field writes below fit even for a shorter
    // request; truncate then cuts to the asked size. Size 15 thus loses only the top byte of the
    // bit depth.
    QByteArray fmt(std::max(size, 16), '\0');
    put_u16(fmt, 0, tag);
    put_u16(fmt, 2, 1);
    put_u32(fmt, 4, 44100);
    // Bytes per second: 44100 frames of 2 bytes each.
    put_u32(fmt, 8, 88200);
    put_u16(fmt, 12, 2);
    put_u16(fmt, 14, 16);
    fmt.truncate(size);
    return fmt;
}

TEST(WavBuffers, WellFormedFilesFollowEveryRule) {
    const QByteArray good = test::wav_bytes(2, 44100, 16, 10);
    struct Case {
        const char* what;
        std::function<QByteArray()> bytes;
        bool accepted;
    };
    const auto edited = [&good](auto edit) {
        // The inner lambda holds its own copy of the good file and of the edit, so it stays usable
        // after this call returns and no case sees another's changes.
        return [good, edit] {
            QByteArray bytes = good;
            edit(bytes);
            return bytes;
        };
    };
    // Limits are probed from just outside, such as 999 Hz and 384001 Hz. For the RIFF size, size()
    // - 8 bytes follow the field, so size() - 7 claims one byte too many, while extra bytes after
    // the declared end are accepted.
    const Case cases[] = {
        {"plain 16-bit stereo", [&] { return good; }, true},
        {"empty", [] { return QByteArray(); }, false},
        {"eleven bytes", [&] { return good.left(11); }, false},
        {"other four-character code", edited([](QByteArray& b) { b.replace(0, 4, "RIFX"); }), false},
        {"not WAVE", edited([](QByteArray& b) { b.replace(8, 4, "AVI "); }), false},
        {"RIFF size 3", edited([](QByteArray& b) { put_u32(b, 4, 3); }), false},
        {"RIFF size past the bytes", edited([](QByteArray& b) { put_u32(b, 4, static_cast<std::uint32_t>(b.size() - 7)); }),
         false},
        {"trailing bytes after the RIFF data", edited([](QByteArray& b) { b.append("junk"); }), true},
        {"fmt of 15 bytes", [] { return make_wav(fmt_payload(15), QByteArray(4, '\0')); }, false},
        {"format tag 2", [] { return make_wav(fmt_payload(16, 2), QByteArray(4, '\0')); }, false},
        {"float tag", [] {
             QByteArray fmt = fmt_payload(16, 3);
             // Four bytes per 32-bit mono frame. The byte rate stays at 88200 although 44100 × 4
             // is 176400, and the file is still accepted, so that field is not held to the others.
             put_u16(fmt, 12, 4);
             put_u16(fmt, 14, 32);
             return make_wav(fmt, QByteArray(8, '\0'));
         }, true},
        {"0 channels", edited([](QByteArray& b) { put_u16(b, 22, 0); }), false},
        {"9 channels", edited([](QByteArray& b) { put_u16(b, 22, 9); }), false},
        {"999 Hz", edited([](QByteArray& b) { put_u32(b, 24, 999); }), false},
        {"384001 Hz", edited([](QByteArray& b) { put_u32(b, 24, 384001); }), false},
        {"1000 Hz", edited([](QByteArray& b) { put_u32(b, 24, 1000); }), true},
        {"12 bits", edited([](QByteArray& b) { put_u16(b, 34, 12); }), false},
        {"block align 3 for 16-bit stereo", edited([](QByteArray& b) { put_u16(b, 32, 3); }), false},
        {"empty data chunk", [] { return make_wav(fmt_payload(16), QByteArray()); }, false},
        {"data before fmt", [] {
             QByteArray bytes("RIFF");
             bytes.append(QByteArray(4, '\0'));
             bytes.append("WAVEdata");
             // A size of 2 followed by two data bytes. The explicit length is needed because a
             // plain string literal would end at the first zero.
             bytes.append(QByteArray("\x02\0\0\0\0\0", 6));
             bytes.append("fmt ");
             bytes.append(QByteArray("\x10\0\0\0", 4));
             bytes.append(fmt_payload(16));
             // The RIFF size can be filled in only once the chunks are complete; it leaves out the
             // 8 bytes of "RIFF" and the field itself.
             put_u32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
             return bytes;
         }, false},
        {"odd LIST chunk between fmt and data", [] {
             QByteArray bytes("RIFF");
             bytes.append(QByteArray(4, '\0'));
             bytes.append("WAVEfmt ");
             bytes.append(QByteArray("\x10\0\0\0", 4));
             bytes.append(fmt_payload(16));
             bytes.append("LIST");
             // The size says 3, but a pad byte follows "abc" to reach an even offset. A reader
             // that skipped only 3 bytes would look for the next chunk one byte early and miss
             // "data".
             bytes.append(QByteArray("\x03\0\0\0abc\0", 8));
             bytes.append("data");
             bytes.append(QByteArray("\x02\0\0\0\x01\x02", 6));
             put_u32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
             return bytes;
         }, true},
        {"chunk running past the RIFF end", edited([](QByteArray& b) { put_u32(b, 40, 41); }), false},
        {"no data chunk", [&] {
             // 36 bytes are the 12-byte RIFF header, the 8-byte chunk header and 16 bytes of fmt;
             // 36 - 8 gives the size 28.
             QByteArray bytes = good.left(36);
             put_u32(bytes, 4, 28);
             return bytes;
         }, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_well_formed_wav(c.bytes()), c.accepted) << c.what;
    }
}

TEST(WavBuffers, ParsingCutsDataToWholeFramesAndReadsTheSampleCode) {
    const WavPcm stereo = parse_wav(make_wav(
        [] {
            QByteArray fmt = fmt_payload(16);
            put_u16(fmt, 2, 2);
            put_u16(fmt, 12, 4);
            return fmt;
        }(),
        QByteArray(1001, '\x01')));
    EXPECT_EQ(stereo.channels, 2);
    // Frames are 4 bytes here, so 1001 bytes hold 250 whole frames and the last byte is dropped.
    EXPECT_EQ(stereo.data.size(), 1000);
    EXPECT_FALSE(stereo.is_float);

    struct Case {
        int size;
        std::uint16_t code;
        bool is_float;
    };
    // Tag 0xFFFE moves the real sample code to offset 24, which takes a payload of at least 26
    // bytes. With 24 or 25 bytes the code is absent or halved, and the result falls back to not
    // float.
    for (const Case c : {Case{40, 3, true}, Case{40, 1, false}, Case{24, 3, false}, Case{25, 3, false}}) {
        QByteArray fmt = fmt_payload(c.size, 0xFFFE);
        if (c.size >= 26) {
            put_u16(fmt, 24, c.code);
        }
        const WavPcm pcm = parse_wav(make_wav(fmt, QByteArray(4, '\0')));
        EXPECT_EQ(pcm.format, 0xFFFE) << c.size;
        EXPECT_EQ(pcm.is_float, c.is_float) << c.size << " " << c.code;
        EXPECT_EQ(pcm.fmt.size(), c.size);
    }
    // Input that cannot be parsed is recognised by its zero channel count.
    EXPECT_EQ(parse_wav(QByteArray("RIFF")).channels, 0);
}

TEST(WavBuffers, AssemblyPadsOddChunksAndDurationsRoundDown) {
    const QByteArray odd = make_wav(QByteArray(3, 'f'), QByteArray(5, 'd'));
    // 12 bytes of RIFF header, 8 + 3 + 1 for fmt and 8 + 5 + 1 for data make 38. The RIFF size of
    // 30 therefore counts both pad bytes.
    EXPECT_EQ(odd.size(), 38);
    EXPECT_EQ(static_cast<unsigned char>(odd[4]), 30);
    EXPECT_EQ(odd.mid(12, 4), "fmt ");
    EXPECT_EQ(odd[23], '\0');  // the pad after the 3-byte fmt payload

    EXPECT_EQ(wav_duration_ms(make_wav(fmt_payload(16), QByteArray(88200, '\0'))), 1000);
    // 44099 frames last 999.98 ms, which is cut to 999 and not rounded up.
    EXPECT_EQ(wav_duration_ms(make_wav(fmt_payload(16), QByteArray(88198, '\0'))), 999);
    EXPECT_EQ(wav_duration_ms(QByteArray("not a wav")), 0);
}

TEST(WavBuffers, TonesAreClampedDecayingSixteenBitMono) {
    struct Case {
        int duration_ms;
        int samples;
    };
    // Zero and negative lengths become 1 ms, which is 44 samples, and 10000 ms is held to 4
    // seconds, 4 × 44100 samples. Each sample takes 2 bytes after the 44-byte header.
    for (const Case c : {Case{0, 44}, Case{-5, 44}, Case{100, 4410}, Case{10000, 176400}}) {
        const QByteArray tone = build_tone_wav(440, c.duration_ms, 1.0, ToneWave::Sine);
        ASSERT_TRUE(is_well_formed_wav(tone)) << c.duration_ms;
        EXPECT_EQ(tone.size(), 44 + 2 * c.samples) << c.duration_ms;
        EXPECT_EQ(parse_wav(tone).sample_rate, 44100U);
    }
    const auto peak = [](const QByteArray& tone) {
        const WavPcm pcm = parse_wav(tone);
        int best = 0;
        for (qsizetype i = 0; i + 1 < pcm.data.size(); i += 2) {
            // Going through unsigned char keeps a low byte of 0x80 or more from being
            // sign-extended over the high byte.
            const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(pcm.data[i]) |
                                                          (static_cast<unsigned char>(pcm.data[i + 1]) << 8));
            best = std::max(best, std::abs(static_cast<int>(sample)));
        }
        return best;
    };
    // These exact peaks pin level, decay and rounding together, so a change to any of them in the
    // tone builder shows up here.
    EXPECT_EQ(peak(build_tone_wav(440, 1000, 1.0, ToneWave::Square)), 14526);
    EXPECT_EQ(peak(build_tone_wav(440, 1000, 1.0, ToneWave::Sine)), 19352);
    EXPECT_EQ(peak(build_tone_wav(440, 100, -1.0, ToneWave::Sine)), 0);
    // Out-of-range arguments must give the same bytes as the nearest limit: volume 1.0, and
    // frequencies of 20 and 20000 Hz.
    EXPECT_EQ(build_tone_wav(440, 100, 2.0, ToneWave::Sine), build_tone_wav(440, 100, 1.0, ToneWave::Sine));
    EXPECT_EQ(build_tone_wav(5, 100, 1.0, ToneWave::Sine), build_tone_wav(20, 100, 1.0, ToneWave::Sine));
    EXPECT_EQ(build_tone_wav(30000, 100, 1.0, ToneWave::Sine), build_tone_wav(20000, 100, 1.0, ToneWave::Sine));
    const WavPcm first = parse_wav(build_tone_wav(440, 100, 1.0, ToneWave::Square));
    // Even a square wave begins at zero and does not jump straight to its full level.
    EXPECT_EQ(first.data.left(2), QByteArray(2, '\0'));
}

}  // namespace
}  // namespace velmor::ui
