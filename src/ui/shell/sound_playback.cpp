/*
 * Turns WAV bytes into running audio sinks. The free functions first check the environment switch
 * and the WAV itself, then hand the bytes to output(), which is an installed replacement or the
 * one DeviceOutput. The device side parses the bytes, converts them to a format a sink takes and
 * lets the sink pull from a QBuffer or, for a loop, from a LoopSource. A playing loop is recorded
 * both as the sink in DeviceOutput and as the loop_playing() flag, so the two must change
 * together.
 */
#include "ui/shell/sound_playback.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <memory>

#include "ui/shell/wav_buffers.h"

namespace velmor::ui {

namespace {

constexpr std::size_t kMaxOneShots = 16;
constexpr int kShortestLoopMs = 50;

SoundOutput*& output_override() {
    static SoundOutput* output = nullptr;
    return output;
}

// Only the presence of the variable counts, so setting it to 0 also silences everything. It is
// read anew at each call.
[[nodiscard]] bool sound_disabled() {
    return qEnvironmentVariableIsSet("VELMOR_NO_SOUND");
}

[[nodiscard]] bool same_sample_format(const WavPcm& a, const WavPcm& b) {
    return a.channels == b.channels && a.sample_rate == b.sample_rate && a.bits_per_sample == b.bits_per_sample &&
           a.is_float == b.is_float;
}

// Samples the sink takes, with 24-bit PCM widened to 32 bits; false for a
// layout no sink format describes.
[[nodiscard]] bool sink_samples(const WavPcm& pcm, QAudioFormat& format, QByteArray& samples) {
    format.setSampleRate(static_cast<int>(pcm.sample_rate));
    format.setChannelCount(pcm.channels);
    samples = pcm.data;
    if (pcm.is_float) {
        if (pcm.bits_per_sample != 32) {
            return false;
        }
        format.setSampleFormat(QAudioFormat::Float);
        return true;
    }
    switch (pcm.bits_per_sample) {
        case 8:
            format.setSampleFormat(QAudioFormat::UInt8);
            return true;
        case 16:
            format.setSampleFormat(QAudioFormat::Int16);
            return true;
        case 32:
            format.setSampleFormat(QAudioFormat::Int32);
            return true;
        case 24: {
            format.setSampleFormat(QAudioFormat::Int32);
            const qsizetype count = pcm.data.size() / 3;
            samples = QByteArray(count * 4, '\0');
            const auto* in = reinterpret_cast<const unsigned char*>(pcm.data.constData());
            auto* out = reinterpret_cast<unsigned char*>(samples.data());
            for (qsizetype i = 0; i < count; ++i) {
                // The three little-endian bytes move up by one, so the sign stays in the top byte:
                // 56 34 12 (0x123456) becomes 00 56 34 12 (0x12345600).
                out[4 * i] = 0;
                out[4 * i + 1] = in[3 * i];
                out[4 * i + 2] = in[3 * i + 1];
                out[4 * i + 3] = in[3 * i + 2];
            }
            return true;
        }
        default:
            return false;
    }
}

// Serves the intro once, then the loop without end.
class LoopSource final : public QIODevice {
public:
    LoopSource(QByteArray intro, QByteArray loop, QObject* parent)
        : QIODevice(parent), intro_(std::move(intro)), loop_(std::move(loop)) {}

    [[nodiscard]] bool isSequential() const override { return true; }
    // Reports at least a full loop at any time, so a reader that asks before reading does not take
    // the stream for finished.
    [[nodiscard]] qint64 bytesAvailable() const override { return loop_.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override {
        qint64 written = 0;
        // An empty loop must end here, since the wrap below would otherwise repeat without writing
        // a byte. With a 4-byte intro, a 6-byte loop and max 16, the first call writes the intro
        // once and the loop twice.
        while (written < max && !loop_.isEmpty()) {
            const QByteArray& source = in_intro_ ? intro_ : loop_;
            if (offset_ >= source.size()) {
                in_intro_ = false;
                offset_ = 0;
                continue;
            }
            const qint64 take = std::min<qint64>(max - written, source.size() - offset_);
            std::copy_n(source.constData() + offset_, take, data + written);
            offset_ += take;
            written += take;
        }
        return written;
    }
    qint64 writeData(const char* /*data*/, qint64 /*size*/) override { return -1; }

private:
    QByteArray intro_;
    QByteArray loop_;
    bool in_intro_ = true;
    qint64 offset_ = 0;
};

struct OneShot {
    QPointer<QAudioSink> sink;
};

// The device side: sinks made on demand, nothing when there is no device.
class DeviceOutput final : public SoundOutput {
public:
    void play(const QByteArray& wav) override {
        QAudioFormat format;
        QByteArray samples;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !sink_samples(parse_wav(wav), format, samples) || !device.isFormatSupported(format)) {
            return;
        }
        std::erase_if(shots_, [](const OneShot& shot) { return shot.sink.isNull(); });
        // Runs after the finished ones are removed, so only living sinks count. With 16 alive the
        // oldest is cut off at once and the new one takes its place.
        while (shots_.size() >= kMaxOneShots) {
            delete shots_.front().sink.data();
            shots_.pop_front();
        }
        auto* sink = new QAudioSink(device, format);
        // The sink owns the buffer, which must live as long as the sink reads from it.
        auto* buffer = new QBuffer(sink);
        buffer->setData(samples);
        buffer->open(QIODevice::ReadOnly);
        // Connected before start(), so a stop during the start also cleans up. Idle means that the
        // buffer has run out. The sink is itself sending this signal, hence deleteLater() instead
        // of delete.
        QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
            if (state == QAudio::IdleState || state == QAudio::StoppedState) {
                sink->deleteLater();
            }
        });
        shots_.push_back({sink});
        sink->start(buffer);
    }

    bool play_loop(const QByteArray& intro, const QByteArray& loop) override {
        QAudioFormat format;
        QByteArray loop_samples;
        QByteArray intro_samples;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !sink_samples(parse_wav(loop), format, loop_samples) ||
            !device.isFormatSupported(format)) {
            return false;
        }
        if (!intro.isEmpty()) {
            QAudioFormat intro_format;
            if (!sink_samples(parse_wav(intro), intro_format, intro_samples)) {
                // sink_samples() may fill its output before it returns false, so the leftovers are
                // cleared and the loop plays alone.
                intro_samples.clear();
            }
        }
        // Intro and loop both run in the loop's format. Assigning destroys an earlier sink
        // together with the source it owns.
        loop_sink_ = std::make_unique<QAudioSink>(device, format);
        auto* source = new LoopSource(intro_samples, loop_samples, loop_sink_.get());
        source->open(QIODevice::ReadOnly);
        loop_sink_->start(source);
        if (loop_sink_->error() != QAudio::NoError) {
            loop_sink_.reset();
            return false;
        }
        return true;
    }

    void stop_loop() override {
        if (loop_sink_ != nullptr) {
            loop_sink_->stop();
            loop_sink_.reset();
        }
    }

private:
    std::deque<OneShot> shots_;
    std::unique_ptr<QAudioSink> loop_sink_;
};

bool& loop_playing() {
    static bool playing = false;
    return playing;
}

SoundOutput& output() {
    if (SoundOutput* replacement = output_override()) {
        return *replacement;
    }
    // Never destroyed: its sinks must not outlive the application object at exit.
    static auto* device = new DeviceOutput;
    return *device;
}

}  // namespace

void play_wav_bytes(const QByteArray& wav) {
    if (sound_disabled() || !is_well_formed_wav(wav)) {
        return;
    }
    output().play(wav);
}

void play_wav_loop(const QByteArray& intro, const QByteArray& loop) {
    // Comes before the checks, so a refused loop still ends the previous one and leaves silence.
    stop_wav_loop();
    if (sound_disabled() || wav_duration_ms(loop) < kShortestLoopMs) {
        return;
    }
    // One sink plays both parts, so a 44100 Hz intro before a 48000 Hz loop is replaced by an
    // empty array and the loop starts directly.
    const bool intro_fits = is_well_formed_wav(intro) && same_sample_format(parse_wav(intro), parse_wav(loop));
    loop_playing() = output().play_loop(intro_fits ? intro : QByteArray(), loop);
}

void stop_wav_loop() {
    loop_playing() = false;
    output().stop_loop();
}

bool wav_loop_active() {
    return loop_playing();
}

void play_wav_file(const QString& path) {
    if (sound_disabled()) {
        return;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        play_wav_bytes(file.readAll());
    }
}

void wake_audio_output() {
    play_wav_bytes(build_tone_wav(440.0, 2500, 0.0, ToneWave::Sine));
}

// Swaps only the pointer. A loop running on the previous output and the loop flag stay as they
// are, so call stop_wav_loop() before swapping.
void set_sound_output_for_testing(SoundOutput* output) {
    output_override() = output;
}

}  // namespace velmor::ui
