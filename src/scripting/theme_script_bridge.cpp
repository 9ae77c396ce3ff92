/*
 * Carries out what a theme's script asks of the editor: sounds, effects, status lines, splash
 * pictures, cursors, panel backgrounds, commands and timers. The package, the command list, the
 * rate limits and the loop state belong to the host, and this class reads and writes them there,
 * keeping nothing but a reference. For sounds, the path is checked first, then a rate limit, then
 * the bytes from the package, and only after that does something play. A refusal comes back as
 * false or as timer id 0, and the prelude's JavaScript decides whether the script sees an
 * exception.
 */
#include "scripting/theme_script_bridge.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

#include "scripting/theme_script_host.h"
#include "ui/shell/sound_playback.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_effects_overlay.h"
#include "ui/shell/theme_events.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_sounds.h"
#include "ui/shell/wav_buffers.h"

namespace velmor::ui {

namespace {
constexpr int kLineChars = 500;
constexpr int kStatusChars = 200;
constexpr int kMaxCommands = 32;
constexpr int kTitleChars = 60;
constexpr int kMinLoopMs = 50;
constexpr int kLoopGuardMs = 120000;
constexpr qint64 kSplashGapMs = 5000;
constexpr int kSplashSide = 2048;
}  // namespace

bool ThemeScriptBridge::safe(const QString& path) const {
    return host_.assets_ != nullptr && is_safe_theme_package_path(path);
}

QByteArray ThemeScriptBridge::package_file(const QString& path) const {
    return host_.assets_ == nullptr ? QByteArray() : host_.assets_->files.value(path);
}

bool ThemeScriptBridge::playSound(const QString& path) {
    // The path is tested before allow(), because allow() records each call it grants. A bad path
    // therefore costs no slot, while a missing or malformed file does.
    if (!safe(path) || !host_.allow(host_.sound_limit_)) {
        return false;
    }
    const QByteArray wav = package_file(path);
    if (!is_well_formed_wav(wav) || !theme_sounds_enabled()) {
        return false;
    }
    play_wav_bytes(wav);
    return true;
}

bool ThemeScriptBridge::startLoop(const QString& loop, const QString& intro) {
    if (!safe(loop) || (!intro.isEmpty() && !safe(intro)) || !host_.allow(host_.loop_limit_)) {
        return false;
    }
    const QByteArray loop_wav = package_file(loop);
    const QByteArray intro_wav = intro.isEmpty() ? QByteArray() : package_file(intro);
    // At 50 ms a loop repeats at most 20 times a second. An empty intro is fine, but a named one
    // that is not a well-formed WAV refuses the whole loop.
    if (wav_duration_ms(loop_wav) < kMinLoopMs || (!intro.isEmpty() && !is_well_formed_wav(intro_wav)) ||
        !theme_sounds_enabled()) {
        return false;
    }
    play_wav_loop(intro_wav, loop_wav);
    // stop_loop() silences the loop only when this flag is set.
    host_.loop_playing_ = true;
    if (host_.loop_timer_ == nullptr) {
        // A forgotten loop ends by itself two minutes after the last start.
        host_.loop_timer_ = new QTimer(&host_);
        host_.loop_timer_->setSingleShot(true);
        QObject::connect(host_.loop_timer_, &QTimer::timeout, &host_, [host = &host_] { host->stop_loop(); });
    }
    // Starting a running QTimer begins its countdown anew, so a second loop gets the full time.
    host_.loop_timer_->start(kLoopGuardMs);
    return true;
}

bool ThemeScriptBridge::stopLoop(const QString& outro) {
    // The loop ends before any check and without using a slot. A false result therefore means only
    // that the outro did not play.
    host_.stop_loop();
    if (outro.isEmpty()) {
        return true;
    }
    if (!safe(outro) || !host_.allow(host_.loop_limit_)) {
        return false;
    }
    const QByteArray wav = package_file(outro);
    if (!is_well_formed_wav(wav) || !theme_sounds_enabled()) {
        return false;
    }
    play_wav_bytes(wav);
    return true;
}

bool ThemeScriptBridge::playEffect(const QVariantMap& request) {
    return host_.allow(host_.effect_limit_) && play_theme_effect(request);
}

bool ThemeScriptBridge::addCommand(const QString& id, const QString& title, const QString& hotkey) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    const QString trimmed = title.trimmed();
    // With 31 commands registered one more fits; with 32 the request is refused.
    if (!pattern.match(id).hasMatch() || trimmed.isEmpty() ||
        static_cast<int>(host_.commands_.size()) >= kMaxCommands ||
        std::any_of(host_.commands_.begin(), host_.commands_.end(),
                    [&id](const ThemeCommand& command) { return command.id == id; })) {
        return false;
    }
    QString key;
    if (!hotkey.isEmpty()) {
        // "Ctrl+K, Ctrl+C" parses to two key combinations and is dropped. The command itself is
        // still added, just without a key.
        const QKeySequence sequence = QKeySequence::fromString(hotkey, QKeySequence::PortableText);
        if (sequence.isEmpty() || sequence.count() > 1) {
            host_.note(QStringLiteral("addCommand(%1): hotkey \"%2\" is not a key (ignored)").arg(id, hotkey));
        } else {
            key = sequence.toString(QKeySequence::PortableText);
        }
    }
    host_.commands_.push_back(ThemeCommand{id, trimmed.left(kTitleChars), key});
    host_.schedule("commands");
    return true;
}

bool ThemeScriptBridge::showSplash(const QString& image, int ms) {
    // The gap counts from the last splash shown, including the manifest's own one that dispatch()
    // shows at Startup.
    if (host_.assets_ == nullptr || host_.now_ms() - host_.last_splash_ms_ < kSplashGapMs) {
        return false;
    }
    const QImage picture = theme_package_image(*host_.assets_, image, kSplashSide);
    if (picture.isNull()) {
        return false;
    }
    // Set only once the picture has loaded, so a wrong path does not block the next try.
    host_.last_splash_ms_ = host_.now_ms();
    emit host_.splash_requested(picture, std::clamp(ms, 500, 6000));
    return true;
}

bool ThemeScriptBridge::setToolCursor(const QString& tool, const QString& image, int hot_x, int hot_y) {
    return host_.allow(host_.cursor_limit_) && host_.set_cursor(tool, image, hot_x, hot_y);
}

bool ThemeScriptBridge::setPanelBackground(const QString& panel, const QString& image, const QString& mode,
                                           double opacity) {
    return host_.allow(host_.panel_limit_) && host_.set_panel_background(panel, image, mode, opacity);
}

bool ThemeScriptBridge::isEvent(const QString& name) const {
    return theme_sound_event_from_id(name).has_value();
}

// The name is stored unchecked here; the prelude asks isEvent() first and throws on an unknown
// one.
void ThemeScriptBridge::listen(const QString& name) {
    host_.listen(name);
}

void ThemeScriptBridge::showStatus(const QString& text, int ms) {
    if (host_.allow(host_.status_limit())) {
        host_.emit_status(text.left(kStatusChars), std::clamp(ms, 1000, 10000));
    }
}

int ThemeScriptBridge::startTimer(int ms, bool repeat) {
    return host_.start_timer(ms, repeat);
}

void ThemeScriptBridge::stopTimer(int id) {
    host_.stop_timer(id);
}

QString ThemeScriptBridge::themeId() const {
    return host_.theme_id();
}

QString ThemeScriptBridge::themeName() const {
    return host_.theme_name();
}

void ThemeScriptBridge::log(const QString& text) {
    host_.note(text.left(kLineChars));
}

// The prefix makes note() raise a warning and a status message as well. It is added after the cut,
// so a line can reach 507 characters.
void ThemeScriptBridge::reportError(const QString& text) {
    host_.note(QStringLiteral("Error: ") + text.left(kLineChars));
}

}  // namespace velmor::ui
