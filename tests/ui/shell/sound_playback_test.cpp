// The audio layer's files and loop state, through the recording output that
// stands where the device would.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/recording_sound_output.h"
#include "support/scoped_env.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/sound_playback.h"
#include "ui/shell/wav_buffers.h"

namespace velmor::ui {
namespace {

// EXPECT is used because ASSERT cannot return from a function with a result. The file closes when
// `file` goes out of scope, so the bytes are on disk before the caller opens the path.
[[nodiscard]] QString write_file(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(SoundFiles, AWavFilePlaysItsBytesOnce) {
    test::RecordingSoundOutput audio;
    QTemporaryDir folder;
    const QByteArray wav = test::wav_bytes(2, 44100, 16, 441);
    // 441 frames at 44100 Hz make a sound of 10 ms, and the output must receive the whole file,
    // header included.
    play_wav_file(write_file(folder, QStringLiteral("chime.wav"), wav));
    ASSERT_EQ(audio.played.size(), 1);
    EXPECT_EQ(audio.played[0], wav);
}

TEST(SoundFiles, MissingMalformedAndSilencedFilesPlayNothing) {
    test::RecordingSoundOutput audio;
    QTemporaryDir folder;
    play_wav_file(folder.filePath(QStringLiteral("missing.wav")));
    play_wav_file(folder.path());
    // The explicit length of 12 keeps the zero bytes; as a plain C string the data would end after
    // `RIFF\x04`. What remains is a RIFF header with no chunks behind it.
    play_wav_file(write_file(folder, QStringLiteral("noise.wav"), QByteArray("RIFF\x04\0\0\0WAVE", 12)));
    play_wav_file(QString());
    {
        const test::ScopedEnv silence("VELMOR_NO_SOUND", "1");
        // This file is well formed, so the variable is the reason nothing plays.
        play_wav_file(write_file(folder, QStringLiteral("ok.wav"), test::wav_bytes()));
    }
    EXPECT_TRUE(audio.played.isEmpty());
}

TEST(SoundLoop, ActiveFromStartUntilStopOrARefusedLoop) {
    test::RecordingSoundOutput audio;
    EXPECT_FALSE(wav_loop_active());
    // 2205 frames at 22050 Hz last 100 ms, well above the shortest loop accepted.
    const QByteArray loop = test::wav_bytes(1, 22050, 16, 2205);
    play_wav_loop(QByteArray(), loop);
    EXPECT_TRUE(wav_loop_active());
    EXPECT_EQ(audio.looping, loop);
    stop_wav_loop();
    EXPECT_FALSE(wav_loop_active());

    play_wav_loop(QByteArray(), loop);
    ASSERT_TRUE(wav_loop_active());
    // 49 ms is refused, and the running loop is still stopped.
    play_wav_loop(QByteArray(), test::wav_bytes(1, 1000, 16, 49));
    EXPECT_FALSE(wav_loop_active());
    EXPECT_TRUE(audio.looping.isEmpty());
    // 50 frames at 1000 Hz are exactly 50 ms, the accepted side of the limit.
    play_wav_loop(QByteArray(), test::wav_bytes(1, 1000, 16, 50));
    EXPECT_TRUE(wav_loop_active());

    {
        const test::ScopedEnv silence("VELMOR_NO_SOUND", "1");
        // A loop is running here, so a silenced start must also end the one before it.
        play_wav_loop(QByteArray(), loop);
        EXPECT_FALSE(wav_loop_active());
    }
    // The output now refuses to start a loop, and the active state must follow its answer rather
    // than the request.
    audio.loop_starts = false;
    play_wav_loop(QByteArray(), loop);
    EXPECT_FALSE(wav_loop_active());
}

}  // namespace
}  // namespace velmor::ui
