#pragma once

// Sounds as complete WAV files in memory: the checks, parsing, assembly and
// tone synthesis shared by theme packages, scripts and the sound playback.
// Pure functions without state; any thread.

#include <QByteArray>

#include <cstdint>

namespace velmor::ui {

struct WavPcm {
    std::uint16_t format = 0;  // the stored tag: 1 PCM, 3 float, 0xFFFE extensible
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits_per_sample = 0;
    bool is_float = false;  // the effective sample code is 3
    QByteArray fmt;         // the whole fmt chunk payload
    QByteArray data;        // the samples, cut to whole frames
};

enum class ToneWave { Sine = 0, Square = 1 };

// A RIFF "WAVE" whose fmt chunk the player accepts (PCM, float or
// extensible; 1..8 channels; 1000..384000 Hz; 8, 16, 24 or 32 bits with a
// matching block alignment), followed by a non-empty data chunk, every chunk
// inside the RIFF size.
[[nodiscard]] bool is_well_formed_wav(const QByteArray& bytes);
// The default value when the bytes are not well formed.
[[nodiscard]] WavPcm parse_wav(const QByteArray& bytes);
[[nodiscard]] QByteArray make_wav(const QByteArray& fmt, const QByteArray& data);
// Whole milliseconds of playing time; 0 without samples.
[[nodiscard]] int wav_duration_ms(const QByteArray& bytes);
// Mono 16-bit 44100 Hz, 1..4000 ms, decaying, with a short attack and release.
[[nodiscard]] QByteArray build_tone_wav(double frequency, int duration_ms, double volume, ToneWave wave);

}  // namespace velmor::ui
