#include "scripting/script_host_neighbours.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "scripting/script_engine_host.h"

namespace velmor::ui {

// ---- Drawing windows.

ScriptCanvasWindow::ScriptCanvasWindow(QWidget* widget, QObject* parent) : QObject(parent), widget_(widget) {}

ScriptCanvasWindow::~ScriptCanvasWindow() { delete widget_.data(); }

bool ScriptCanvasWindow::is_open() const { return widget_ != nullptr && widget_->isVisible(); }

void ScriptCanvasWindow::release_script_state() {
    released_ = true;
    if (widget_ != nullptr && widget_->isVisible()) {
        widget_->close();
    }
}

// ---- Tones.

namespace {

void put_u16(QByteArray& bytes, std::uint16_t value) {
    bytes.append(static_cast<char>(value & 0xff));
    bytes.append(static_cast<char>((value >> 8) & 0xff));
}

void put_u32(QByteArray& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xff));
    }
}

}  // namespace

QByteArray build_tone_wav(double frequency_hz, int duration_ms, double volume, ToneWave wave) {
    constexpr std::uint32_t rate = 44100;
    const double frequency = std::isfinite(frequency_hz) ? std::clamp(frequency_hz, 20.0, 20000.0) : 20.0;
    const int duration = std::clamp(duration_ms, 1, 4000);
    const double level = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    const auto samples = static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * duration / 1000);
    const std::uint32_t ramp = std::min<std::uint32_t>(220, samples / 2);
    const std::uint32_t data_bytes = samples * 2;

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(44 + data_bytes));
    bytes.append("RIFF");
    put_u32(bytes, 36 + data_bytes);
    bytes.append("WAVE");
    bytes.append("fmt ");
    put_u32(bytes, 16);
    put_u16(bytes, 1);  // PCM
    put_u16(bytes, 1);  // mono
    put_u32(bytes, rate);
    put_u32(bytes, rate * 2);
    put_u16(bytes, 2);
    put_u16(bytes, 16);
    bytes.append("data");
    put_u32(bytes, data_bytes);
    // Decays to about 5% over the tone.
    const double decay = 3.0 / std::max<std::uint32_t>(samples, 1);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * i / rate;
        double value = std::sin(phase);
        if (wave == ToneWave::square) {
            value = value >= 0.0 ? 1.0 : -1.0;
        }
        double envelope = std::exp(-decay * i);
        if (ramp > 0 && i < ramp) {
            envelope *= static_cast<double>(i) / ramp;
        }
        if (ramp > 0 && samples - 1 - i < ramp) {
            envelope *= static_cast<double>(samples - 1 - i) / ramp;
        }
        const auto sample = static_cast<std::int16_t>(std::lround(value * envelope * level * 32767.0));
        put_u16(bytes, static_cast<std::uint16_t>(sample));
    }
    return bytes;
}

void play_wav_bytes(const QByteArray& bytes) {
    if (qEnvironmentVariableIsSet("VELMOR_NO_SOUND")) {
        return;
    }
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return;
    }
    // No sound output in this build: well-formed files are accepted silently.
}

// ---- Paths.

QString relative_path_under(const QString& folder, const QString& path) {
    if (folder.isEmpty() || path.isEmpty()) {
        return {};
    }
    const QString clean_folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString clean_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (clean_folder == clean_path) {
        return {};
    }
    const QString relative = QDir(clean_folder).relativeFilePath(clean_path);
    if (relative.isEmpty() || relative == QStringLiteral("..") || relative.startsWith(QStringLiteral("../")) ||
        QFileInfo(relative).isAbsolute()) {
        return {};
    }
    return relative;
}

// ---- Stop icon.

QIcon script_stop_icon() {
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd9, 0x3b, 0x3b));
    painter.drawRoundedRect(QRectF(6, 6, 24, 24), 4, 4);
    painter.end();
    return QIcon(pixmap);
}

// ---- Saved-brush library.

QJSValue ScriptEngineHost::scriptBrushCall(const QString& method, const QJSValue& /*args*/) {
    pump_progress_indicator();
    throw_js_error(tr("velmor.brushes.%1: the saved-brush library is not available yet.").arg(method));
    return QJSValue(QJSValue::UndefinedValue);
}

}  // namespace velmor::ui
