#pragma once

// A stand-in for the audio device that records every sound the audio layer
// lets through; installed for its scope, with "VELMOR_NO_SOUND" cleared.

#include <QByteArray>
#include <QList>

#include "support/scoped_env.h"
#include "ui/shell/sound_playback.h"

namespace velmor::test {

class RecordingSoundOutput final : public ui::SoundOutput {
public:
    RecordingSoundOutput() : sound_on_("VELMOR_NO_SOUND", nullptr) { ui::set_sound_output_for_testing(this); }
    ~RecordingSoundOutput() override { ui::set_sound_output_for_testing(nullptr); }
    RecordingSoundOutput(const RecordingSoundOutput&) = delete;
    RecordingSoundOutput& operator=(const RecordingSoundOutput&) = delete;

    void play(const QByteArray& wav) override { played.append(wav); }
    bool play_loop(const QByteArray& intro, const QByteArray& loop) override {
        loop_intro = intro;
        looping = loop;
        return loop_starts;
    }
    void stop_loop() override {
        looping.clear();
        ++loop_stops;
    }

    QList<QByteArray> played;
    QByteArray loop_intro;
    QByteArray looping;
    int loop_stops = 0;
    bool loop_starts = true;  // false stands for an output that cannot start the loop

private:
    ScopedEnv sound_on_;
};

}  // namespace velmor::test
