/*
 * Checks, takes apart and builds WAV files held in byte arrays. All reading goes through walk_wav,
 * which validates the chunks and passes the fmt and data payloads to callbacks: is_well_formed_wav
 * keeps only the verdict, while parse_wav fills a WavPcm and discards it if the verdict is bad.
 * Building runs the other way, with build_tone_wav computing samples that make_wav wraps in
 * headers. Numbers are put together byte by byte in little-endian order, so the host's byte order
 * does not matter.
 */
#include "ui/shell/wav_buffers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace velmor::ui {

namespace {

// Does no bounds check: the caller must know that four bytes exist at the offset. The unsigned
// pointer keeps bytes above 127 from being sign-extended.
[[nodiscard]] std::uint32_t u32_at(const QByteArray& bytes, qsizetype offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

[[nodiscard]] std::uint16_t u16_at(const QByteArray& bytes, qsizetype offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Lowest byte first: 44100, or 0xAC44, is written as 44 AC 00 00.
void append_u32(QByteArray& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

void append_u16(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

// One walk over the chunks for both the check and the parse. The visitor sees
// each valid fmt payload and the data payload; the result is the verdict.
[[nodiscard]] bool walk_wav(const QByteArray& bytes, const std::function<void(const QByteArray&)>& on_fmt,
                            const std::function<void(qsizetype, std::uint32_t)>& on_data) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return false;
    }
    // Held in 64 bits so that adding 8 cannot wrap. The size counts from byte 8, so it is at least
    // 4 for "WAVE"; bytes after the RIFF end are tolerated.
    const std::uint64_t riff = u32_at(bytes, 4);
    if (riff < 4 || riff + 8 > static_cast<std::uint64_t>(bytes.size())) {
        return false;
    }
    bool fmt_seen = false;
    std::uint64_t offset = 12;
    // Chunk headers lie inside the RIFF data (riff + 8 bytes from the start).
    while (offset <= riff && offset + 8 <= riff + 8) {
        const auto at = static_cast<qsizetype>(offset);
        const QByteArray id = bytes.mid(at, 4);
        const std::uint64_t size = u32_at(bytes, at + 4);
        // The payload starts at offset + 8 and the RIFF ends at riff + 8, which leaves riff -
        // offset bytes. With riff 40 and a chunk at 36, at most 4 bytes fit. The loop condition
        // keeps the subtraction from going below zero.
        if (size > riff - offset) {
            return false;
        }
        if (id == "fmt ") {
            // The fields read below take up the first 16 bytes of the payload.
            if (size < 16) {
                return false;
            }
            const std::uint16_t tag = u16_at(bytes, at + 8);
            const std::uint16_t channels = u16_at(bytes, at + 10);
            const std::uint32_t rate = u32_at(bytes, at + 12);
            const std::uint16_t align = u16_at(bytes, at + 20);
            const std::uint16_t bits = u16_at(bytes, at + 22);
            // The alignment must be the bytes of one frame, such as 4 for 16-bit stereo. With at
            // least one channel and 8 bits it cannot be zero, and parse_wav and wav_duration_ms
            // rely on that when they divide by it.
            if ((tag != 1 && tag != 3 && tag != 0xFFFE) || channels < 1 || channels > 8 || rate < 1000 ||
                rate > 384000 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
                align != static_cast<std::uint16_t>(channels * bits / 8)) {
                return false;
            }
            fmt_seen = true;
            if (on_fmt) {
                on_fmt(bytes.mid(at + 8, static_cast<qsizetype>(size)));
            }
        } else if (id == "data") {
            // The first data chunk ends the walk, good or bad: it needs samples and an earlier fmt
            // chunk, and later chunks are not looked at.
            const bool good = size > 0 && fmt_seen;
            if (good && on_data) {
                on_data(at + 8, static_cast<std::uint32_t>(size));
            }
            return good;
        }
        // An odd payload is followed by a pad byte that its size leaves out, so a size of 5
        // advances 14 bytes.
        offset += 8 + size + (size & 1U);
    }
    return false;
}

}  // namespace

bool is_well_formed_wav(const QByteArray& bytes) {
    return walk_wav(bytes, {}, {});
}

WavPcm parse_wav(const QByteArray& bytes) {
    WavPcm pcm;
    const bool good = walk_wav(
        bytes,
        [&pcm](const QByteArray& fmt) {
            pcm.format = u16_at(fmt, 0);
            pcm.channels = u16_at(fmt, 2);
            pcm.sample_rate = u32_at(fmt, 4);
            pcm.block_align = u16_at(fmt, 12);
            pcm.bits_per_sample = u16_at(fmt, 14);
            // An extensible header keeps its real sample code at byte 24 of the payload, in the
            // first two bytes of the sub-format. If the payload is too short for that, the stored
            // tag stays and the sound does not count as float.
            const std::uint16_t code = pcm.format == 0xFFFE && fmt.size() >= 26 ? u16_at(fmt, 24) : pcm.format;
            pcm.is_float = code == 3;
            pcm.fmt = fmt;
        },
        [&pcm, &bytes](qsizetype at, std::uint32_t size) {
            // Cuts a partial last frame: 10 bytes with an alignment of 4 leave 8. The walk reports
            // fmt before data, so block_align is already set.
            const std::uint32_t whole = size - size % pcm.block_align;
            pcm.data = bytes.mid(at, static_cast<qsizetype>(whole));
        });
    // The fmt callback may have filled pcm before a later chunk failed, so a bad verdict returns a
    // fresh value.
    return good ? pcm : WavPcm{};
}

QByteArray make_wav(const QByteArray& fmt, const QByteArray& data) {
    const auto pad = [](const QByteArray& chunk) { return static_cast<std::uint32_t>(chunk.size() & 1); };
    QByteArray out;
    out.reserve(20 + fmt.size() + data.size() + 2 + 8);
    out.append("RIFF");
    // 20 is "WAVE" plus two 8-byte chunk headers. Pad bytes count here but not in the size of
    // their own chunk.
    append_u32(out, static_cast<std::uint32_t>(20 + fmt.size() + pad(fmt) + data.size() + pad(data)));
    out.append("WAVE");
    for (const auto& [id, chunk] : {std::pair{"fmt ", &fmt}, std::pair{"data", &data}}) {
        out.append(id);
        append_u32(out, static_cast<std::uint32_t>(chunk->size()));
        out.append(*chunk);
        if (pad(*chunk) != 0) {
            out.append('\0');
        }
    }
    return out;
}

int wav_duration_ms(const QByteArray& bytes) {
    const WavPcm pcm = parse_wav(bytes);
    // Also covers a failed parse, whose zero alignment and sample rate would otherwise be divisors
    // below.
    if (pcm.data.isEmpty()) {
        return 0;
    }
    const std::int64_t frames = pcm.data.size() / pcm.block_align;
    return static_cast<int>(frames * 1000 / static_cast<std::int64_t>(pcm.sample_rate));
}

QByteArray build_tone_wav(double frequency, int duration_ms, double volume, ToneWave wave) {
    constexpr int kRate = 44100;
    const int duration = duration_ms < 2 ? 1 : std::min(duration_ms, 4000);
    const int count = duration * kRate / 1000;
    // A quarter of the samples, at most 220: 10 ms has 441 samples and a fade of 110. Even 1 ms
    // gives 11, so the divisions by fade are never by zero.
    const int fade = std::min(duration * kRate / 4000, 220);
    // A frequency or volume that is not a number sounds as the lowest tone in silence.
    const double f = std::isfinite(frequency) ? frequency : 20.0;
    const double omega = 2.0 * std::numbers::pi * (f < 20.0 ? 20.0 : std::min(f, 20000.0)) / kRate;
    const double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    // The square wave gets a lower peak than the sine. Both stay below the 16-bit limit, so the
    // later narrowing cannot overflow.
    const double amplitude = v * (wave == ToneWave::Square ? 0.45 : 0.6) * 32767.0;

    QByteArray fmt;
    append_u16(fmt, 1);
    append_u16(fmt, 1);
    append_u32(fmt, kRate);
    append_u32(fmt, kRate * 2);
    append_u16(fmt, 2);
    append_u16(fmt, 16);
    QByteArray samples;
    samples.reserve(static_cast<qsizetype>(count) * 2);
    for (int i = 0; i < count; ++i) {
        double s = std::sin(omega * i);
        if (wave == ToneWave::Square) {
            s = s >= 0.0 ? 1.0 : -1.0;
        }
        // Decays towards e^-3, about 5 percent of the starting level, by the end of the tone.
        double envelope = std::exp(-3.0 * i / count);
        if (i < fade) {
            envelope *= static_cast<double>(i) / fade;
        }
        // The release runs from full level down to 1/fade at the last sample, so the tone does not
        // break off with a click.
        if (i >= count - fade) {
            envelope *= static_cast<double>(count - i) / fade;
        }
        const auto sample = static_cast<std::int16_t>(std::lround(s * envelope * amplitude));
        append_u16(samples, static_cast<std::uint16_t>(sample));
    }
    return make_wav(fmt, samples);
}

}  // namespace velmor::ui
