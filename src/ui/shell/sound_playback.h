#pragma once

// The platform audio layer: WAV bytes played asynchronously through an audio
// sink over a buffer. One-shots play independently (at most 16 alive, the
// oldest released first); one looping sound exists with an optional gapless
// intro. Nothing plays without an output device or with "VELMOR_NO_SOUND"
// set; nothing blocks and nothing is reported. GUI thread only.

#include <QByteArray>
#include <QString>

namespace velmor::ui {

// Does nothing when the bytes are not a well-formed WAV.
void play_wav_bytes(const QByteArray& wav);
// Stops a playing loop first; the intro is left out unless its sample format
// equals the loop's; a loop under 50 ms does not play.
void play_wav_loop(const QByteArray& intro, const QByteArray& loop);
void stop_wav_loop();
// Whether a loop plays: set when one started, cleared by stop_wav_loop, by
// the next play_wav_loop and when the output could not start it.
[[nodiscard]] bool wav_loop_active();
// Reads the file and plays it once; a file that cannot be read plays nothing.
void play_wav_file(const QString& path);
// 2500 ms of silence at 440 Hz, so that the device runs before a real sound.
void wake_audio_output();

// What stands where the device would: receives every sound that passes the
// layer's checks. Tests install a recording one.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void play(const QByteArray& wav) = 0;
    // intro is empty when it is left out; false when the loop could not start
    virtual bool play_loop(const QByteArray& intro, const QByteArray& loop) = 0;
    virtual void stop_loop() = 0;
};

// Null gives the device back. The caller keeps the output alive while installed.
void set_sound_output_for_testing(SoundOutput* output);

}  // namespace velmor::ui
