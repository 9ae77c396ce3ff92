/*
 * Turns loosely typed JSON stroke descriptions into checked ScriptStroke values and back, and
 * keeps a folder of user presets as JSON files. resolve() layers stroke defaults, tip values,
 * preset settings and the caller's own keys, and throws std::invalid_argument on a bad value.
 * settings() is its inverse and feeds both capture(), which pins tip pixels in memory, and save(),
 * which embeds them in the preset file. The preset list is a cache of the folder: refresh()
 * reloads it when the storage signature changes, and save() and remove() call it under the folder
 * lock both before and after they touch a file.
 */
#include "ui/brushes/brush_automation_library.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QLockFile>
#include <QUuid>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "core/edit/paint_mode.h"
#include "ui/brushes/brush_dynamics_json.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/shell/text_file_save.h"
#include "ui/tools/brush_presets.h"

namespace velmor::ui {

namespace brush_input {

// Errors in this code leave through this one exception type. The message is often just the
// offending key or field, such as "tipId", so a caller can tell which input was refused.
void invalid(const QString& message) { throw std::invalid_argument(message.toStdString()); }

// Refuses unknown keys instead of ignoring them, so a misspelt setting fails with its own name as
// the message rather than silently leaving a default in force.
void keys(const QJsonObject& object, const QStringList& allowed) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key())) {
            invalid(it.key());
        }
    }
}

// Only a key that is present gets checked; the fallback is returned as it is, even if it lies
// outside the range. Both bounds are inclusive, and with whole set 3.0 passes while 3.5 throws.
double number(const QJsonObject& object, const QString& key, double fallback, double minimum, double maximum,
              bool whole) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QJsonValue value = object.value(key);
    const double v = value.toDouble();
    if (!value.isDouble() || !std::isfinite(v) || v < minimum || v > maximum || (whole && std::floor(v) != v)) {
        invalid(key);
    }
    return v;
}

bool boolean(const QJsonObject& object, const QString& key, bool fallback) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        invalid(key);
    }
    return value.toBool();
}

// An absent key and an empty object give the same result, so callers can read members from it
// without a presence test and simply get their fallbacks.
QJsonObject object(const QJsonObject& object, const QString& key) {
    if (!object.contains(key)) {
        return {};
    }
    const QJsonValue value = object.value(key);
    if (!value.isObject()) {
        invalid(key);
    }
    return value.toObject();
}

}  // namespace brush_input

namespace {

using brush_input::invalid;

// Limits the whole JSON text, including the base64 of the tip picture, which takes four characters
// for every three bytes.
constexpr qint64 kMaximumPresetFileBytes = 32 * 1024 * 1024;
constexpr int kMaximumTipSide = 4096;

[[nodiscard]] QString library_text(const char* source) {
    return QCoreApplication::translate("velmor::ui::BrushAutomationLibrary", source);
}

// A key that is present with a null or a number throws; the fallback covers absence only.
[[nodiscard]] QString string(const QJsonObject& object, const QString& key, const QString& fallback) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        invalid(key);
    }
    return value.toString();
}

[[nodiscard]] QColor color(const QJsonObject& object, const QString& key, const QColor& fallback) {
    if (!object.contains(key)) {
        return fallback;
    }
    const QColor parsed = QColor::fromString(string(object, key, QString()));
    if (!parsed.isValid()) {
        invalid(key);
    }
    return parsed;
}

// The cast cannot overflow: a supplied value has already been held between two int bounds, and the
// fallback is an int.
[[nodiscard]] int whole(const QJsonObject& object, const QString& key, int fallback, int minimum, int maximum) {
    return static_cast<int>(brush_input::number(object, key, fallback, minimum, maximum, true));
}

// Six values suit every control key; the others depend on the key. For example "direction" is
// accepted for angleControl but refused for sizeControl, while "global" is the reverse.
[[nodiscard]] bool is_control_key_value(const QString& key, const QString& value) {
    static const QStringList controls{QStringLiteral("off"),         QStringLiteral("fade"),
                                      QStringLiteral("penPressure"), QStringLiteral("penTilt"),
                                      QStringLiteral("penRotation"), QStringLiteral("stylusWheel")};
    if (controls.contains(value)) {
        return true;
    }
    if (key == u"angleControl") {
        return value == u"direction" || value == u"initialDirection";
    }
    if (key == u"sizeControl" || key == u"roundnessControl" || key == u"opacityControl") {
        return value == u"global";
    }
    return false;
}

// The dynamics object validated against the base and merged over its JSON form.
[[nodiscard]] QJsonObject dynamics(const QJsonObject& object, const BrushDynamics& base) {
    QJsonObject merged = brush_dynamics_to_json(base);
    brush_input::keys(object, merged.keys());
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString& key = it.key();
        const QJsonValue model = merged.value(key);
        if (model.isString()) {
            const QString value = string(object, key, QString());
            const bool accepted = key == u"textureStyle"
                                      ? (value == u"fineGrain" || value == u"canvas" || value == u"speckle")
                                      : is_control_key_value(key, value);
            if (!accepted) {
                invalid(key);
            }
        } else if (model.isBool()) {
            // These calls are made for their checks alone, hence the discarded results. The key is
            // known to be present, so the fallback, which may lie outside the range, is never
            // returned.
            static_cast<void>(brush_input::boolean(object, key, false));
        } else if (key.endsWith(u"FadeSteps")) {
            static_cast<void>(brush_input::number(object, key, 0, 1, 9999, true));
        } else if (key == u"count") {
            static_cast<void>(brush_input::number(object, key, 0, 1, 16, true));
        } else if (key == u"textureSeed") {
            static_cast<void>(brush_input::number(object, key, 0, 0, 4294967295.0, true));
        } else if (key == u"scatter") {
            static_cast<void>(brush_input::number(object, key, 0, 0, 10, false));
        } else if (key == u"textureScale") {
            static_cast<void>(brush_input::number(object, key, 0, 0.01, 10, false));
        } else if (key == u"dualBrushSize") {
            static_cast<void>(brush_input::number(object, key, 0, 0.05, 4, false));
        } else if (key == u"dualBrushSpacing") {
            static_cast<void>(brush_input::number(object, key, 0, 0.1, 10, false));
        } else if (key == u"purity") {
            static_cast<void>(brush_input::number(object, key, 0, -1, 1, false));
        } else {
            static_cast<void>(brush_input::number(object, key, 0, 0, 1, false));
        }
        // The raw value is stored only after its check passed, so merged never holds an unchecked
        // entry.
        merged.insert(key, it.value());
    }
    return merged;
}

[[nodiscard]] QString new_uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

[[nodiscard]] QString sha256_hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A tip's identity for reuse of its pinned copy: size, spacing and pixels.
[[nodiscard]] QByteArray tip_digest(const BrushTip& tip) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::int32_t sides[2] = {tip.width, tip.height};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(sides), sizeof(sides)));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&tip.spacing), sizeof(tip.spacing)));
    hash.addData(
        QByteArrayView(reinterpret_cast<const char*>(tip.mask.data()), static_cast<qsizetype>(tip.mask.size())));
    return hash.result();
}

// Every failure gives an empty object, which refresh() skips, so one damaged file cannot stop the
// others from loading. Settings are only required to be an object here; their values are checked
// when resolve() uses the preset.
[[nodiscard]] QJsonObject read_preset_file(const QFileInfo& info) {
    if (info.size() > kMaximumPresetFileBytes) {
        return {};
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Reading one byte past the limit catches a file that grew after its size was taken: getting
    // that extra byte means it is too large.
    const QByteArray bytes = file.read(kMaximumPresetFileBytes + 1);
    if (bytes.size() > kMaximumPresetFileBytes) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    const QJsonObject object = document.object();
    // The id must equal the file name without its last suffix. That ties each loaded id to one
    // file, which save() and remove() rely on when they build a path from an id.
    if (object.value(QStringLiteral("version")).toInt() != 1 ||
        object.value(QStringLiteral("id")).toString() != info.completeBaseName() ||
        !object.value(QStringLiteral("settings")).isObject()) {
        return {};
    }
    return object;
}

// The lock of one writer among the processes sharing the folder.
class FolderLock {
public:
    explicit FolderLock(const QString& folder) : lock_(folder + QStringLiteral("/write.lock")) {
        // A timeout of 0 means no waiting: if another holder has the lock, the operation fails at
        // once instead of blocking the calling thread.
        if (!lock_.tryLock(0)) {
            invalid(library_text("preset library busy"));
        }
    }

private:
    QLockFile lock_;
};

}  // namespace

// Without an explicit folder the presets sit beside the tip storage: tips in /data/tips give
// /data/brush-presets. The folder is not created here; save() does that. The tip library is held
// by reference and must outlive this object.
BrushAutomationLibrary::BrushAutomationLibrary(BrushTipLibrary& tips, QObject* parent, const QString& folder)
    : QObject(parent), tips_(tips) {
    folder_ = folder.isEmpty()
                  ? QDir::cleanPath(QDir(tips.storage_dir()).absoluteFilePath(QStringLiteral("../brush-presets")))
                  : QFileInfo(folder).absoluteFilePath();
    refresh();
}

// The complete top-level vocabulary of resolve(). A new setting must be listed here, or resolve()
// refuses it before reading it, and it needs an entry in settings() to survive a round trip.
const QStringList& BrushAutomationLibrary::setting_keys() {
    static const QStringList keys = {
        QStringLiteral("tool"),      QStringLiteral("color"),    QStringLiteral("backgroundColor"),
        QStringLiteral("size"),      QStringLiteral("opacity"),  QStringLiteral("flow"),
        QStringLiteral("softness"),  QStringLiteral("seed"),     QStringLiteral("sizeJitter"),
        QStringLiteral("scatter"),   QStringLiteral("tipId"),    QStringLiteral("presetId"),
        QStringLiteral("spacing"),   QStringLiteral("angle"),    QStringLiteral("roundness"),
        QStringLiteral("dynamics"),  QStringLiteral("mixer"),    QStringLiteral("pen"),
        QStringLiteral("smoothing"), QStringLiteral("airbrush"), QStringLiteral("mode")};
    return keys;
}

QString BrushAutomationLibrary::tip_folder() const { return tips_.storage_dir(); }

// Decodes the picture on first use and keeps it by preset id. The id alone is a sufficient key
// because refresh() empties the cache whenever it reloads the presets. Later calls return the same
// shared object, which lets capture() recognise it by pointer.
std::shared_ptr<const BrushTip> BrushAutomationLibrary::preset_tip(const QString& preset_id,
                                                                   const QJsonObject& preset) const {
    if (const auto cached = preset_tips_.find(preset_id); cached != preset_tips_.end()) {
        return cached->second;
    }
    QByteArray png = QByteArray::fromBase64(preset.value(QStringLiteral("tipPng")).toString().toLatin1());
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    // The size comes from the header: a huge picture is refused before it is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaximumTipSide || size.height() > kMaximumTipSide) {
        invalid(QStringLiteral("preset.tip"));
    }
    const QImage image = reader.read();
    if (image.isNull() || image.width() > kMaximumTipSide || image.height() > kMaximumTipSide) {
        invalid(QStringLiteral("preset.tip"));
    }
    // The spacing of 0.25 is a placeholder for the picture, which carries none; save() writes the
    // real spacing into the settings, and resolve() reads it from there.
    auto tip = std::make_shared<const BrushTip>(brush_tip_from_coverage_image(image, 0.25));
    preset_tips_.emplace(preset_id, tip);
    return tip;
}

// Here s is what the caller wrote and m is that laid over the preset. Most values are read from m,
// but s is consulted wherever it matters whether the caller asked for something or merely
// inherited it. The steps run from weak to strong: stroke defaults, then the tip's values, then m,
// each read using the current field as its fallback.
ScriptStroke BrushAutomationLibrary::resolve(const QJsonObject& description) const {
    const QJsonObject& s = description;
    // Applied to the caller's keys before the merge, so an unknown key is reported even when the
    // preset is missing too.
    brush_input::keys(s, setting_keys());
    QJsonObject m = s;
    ScriptStroke b;
    const QString preset_id = string(s, QStringLiteral("presetId"), QString());
    if (!preset_id.isEmpty()) {
        const QJsonObject preset_object = preset(preset_id);
        const QJsonValue preset_settings = preset_object.value(QStringLiteral("settings"));
        m = preset_settings.isObject() ? preset_settings.toObject() : QJsonObject();
        for (auto it = s.begin(); it != s.end(); ++it) {
            // Objects merge member by member, one level deep, and other values replace. With a
            // preset pen of {sizeMinimum: 30, tiltShape: true} and a caller's pen of {sizeMinimum:
            // 10}, the result is {sizeMinimum: 10, tiltShape: true}. A key the preset lacks starts
            // from an empty object.
            if (it.value().isObject()) {
                QJsonObject merged = m.value(it.key()).toObject();
                const QJsonObject over = it.value().toObject();
                for (auto member = over.begin(); member != over.end(); ++member) {
                    merged.insert(member.key(), member.value());
                }
                m.insert(it.key(), merged);
            } else {
                m.insert(it.key(), it.value());
            }
        }
        b.preset_id = preset_object.value(QStringLiteral("id")).toString();
        b.preset_name = preset_object.value(QStringLiteral("name")).toString();
        // The embedded picture is skipped when the caller names a tip, since that tip replaces it
        // and decoding would be wasted.
        if (preset_object.contains(QStringLiteral("tipPng")) && !s.contains(QStringLiteral("tipId"))) {
            b.tip = preset_tip(preset_id, preset_object);
        }
    }
    const QString tool = string(m, QStringLiteral("tool"), QStringLiteral("brush"));
    if (tool != u"brush" && tool != u"eraser" && tool != u"mixer") {
        invalid(QStringLiteral("tool"));
    }
    b.eraser = tool == u"eraser";
    b.mixer = tool == u"mixer";
    const bool brush = !b.eraser && !b.mixer;
    const QString tip_id = string(m, QStringLiteral("tipId"), QString());
    if (!tip_id.isEmpty()) {
        b.tip_id = tip_id;
        // Built-in tips carry no BrushTip object: a null tip together with the id is how they are
        // represented, and capture() and save() depend on that.
        if (is_builtin_brush_tip_id(tip_id)) {
            // Session ids come from capture(). Only the spacing is taken from such a tip, as the
            // captured settings hold the other values.
            b.tip = nullptr;
        } else if (const auto session = session_tips_.find(tip_id); session != session_tips_.end()) {
            b.tip = session->second;
            b.spacing = session->second->spacing;
        } else {
            const BrushTipEntry* entry = tips_.find_entry(tip_id);
            // The entry may be listed while its pixels cannot be obtained, so both must be present
            // before the entry is dereferenced below.
            b.tip = entry != nullptr ? tips_.tip(tip_id) : nullptr;
            if (b.tip == nullptr) {
                invalid(QStringLiteral("tipId"));
            }
            b.preset_name = entry->name;
            b.spacing = entry->spacing;
            b.angle = entry->base_angle;
            b.roundness = static_cast<int>(std::lround(entry->base_roundness));
            // A library tip's dynamics and airbrush would break the rules for eraser and mixer
            // further down, so for those tools they are left at their defaults. Flow is valid for
            // all three tools and is copied regardless.
            if (brush) {
                b.dynamics = entry->dynamics;
            }
            if (entry->tool_flow) {
                b.flow = *entry->tool_flow;
            }
            if (brush && entry->tool_airbrush) {
                b.airbrush = *entry->tool_airbrush;
            }
        }
        // Removing a key from m lets the value just copied from the tip stand as the fallback
        // below. With a preset spacing of 0.5 and a tip spacing of 0.1, the stroke gets 0.1,
        // unless the caller gave a spacing of their own.
        if (s.contains(QStringLiteral("tipId")) && !preset_id.isEmpty()) {
            // A caller swapping the tip of a preset: the new tip's own values win over the preset's.
            for (const char* key : {"spacing", "angle", "roundness", "dynamics"}) {
                const QString name = QLatin1String(key);
                if (s.contains(name)) {
                    // Puts back the caller's value alone. For dynamics this undoes the earlier
                    // merge, so members from the old preset do not mix with the new tip's.
                    m.insert(name, s.value(name));
                } else {
                    m.remove(name);
                }
            }
            // Flow and airbrush give way only if the tip defines them: a preset flow of 40 becomes
            // 70 with a tip that sets 70, and stays 40 with a tip that sets none.
            if (const BrushTipEntry* entry = tips_.find_entry(tip_id)) {
                if (entry->tool_flow && !s.contains(QStringLiteral("flow"))) {
                    m.remove(QStringLiteral("flow"));
                }
                if (entry->tool_airbrush && !s.contains(QStringLiteral("airbrush"))) {
                    m.remove(QStringLiteral("airbrush"));
                }
            }
        }
    }
    b.color = color(m, QStringLiteral("color"), b.color);
    b.background_color = color(m, QStringLiteral("backgroundColor"), b.background_color);
    b.size = whole(m, QStringLiteral("size"), b.size, 1, 1024);
    b.opacity = whole(m, QStringLiteral("opacity"), b.opacity, 0, 100);
    b.flow = whole(m, QStringLiteral("flow"), b.flow, 0, 100);
    b.softness = whole(m, QStringLiteral("softness"), b.softness, 0, 100);
    // Checked on the final value, so an opacity inherited from a preset is refused in the same way
    // as one given by the caller.
    if (b.mixer && b.opacity != 100) {
        invalid(library_text("opacity: Mixer uses Flow"));
    }
    b.angle = brush_input::number(m, QStringLiteral("angle"), b.angle, -180, 360, false);
    b.roundness = whole(m, QStringLiteral("roundness"), b.roundness, 1, 100);
    // Spacing is optional in the stroke. If m has none it keeps the tip's spacing or stays unset,
    // and the 0.25 passed here is never used because the key is known to exist.
    if (m.contains(QStringLiteral("spacing"))) {
        b.spacing = brush_input::number(m, QStringLiteral("spacing"), 0.25, 0.01, 10, false);
    }
    b.airbrush = brush_input::boolean(m, QStringLiteral("airbrush"), b.airbrush);
    QJsonObject d = brush_input::object(m, QStringLiteral("dynamics"));
    // These two may be written at the top level or inside dynamics. Giving both is fine if they
    // agree: scatter 2 twice passes, while 2 and 3 throws, because neither could be preferred.
    // Moving them into d gives both spellings the same range checks.
    for (const char* shorthand : {"sizeJitter", "scatter"}) {
        const QString key = QLatin1String(shorthand);
        if (m.contains(key)) {
            if (d.contains(key) && d.value(key) != m.value(key)) {
                invalid(key);
            }
            d.insert(key, m.value(key));
        }
    }
    if (!brush) {
        // Looks at the caller's object only, so a brush preset can still be used with the eraser
        // or mixer; its inherited dynamics are checked for validity and then dropped.
        if (s.contains(QStringLiteral("dynamics")) && !brush_input::object(s, QStringLiteral("dynamics")).isEmpty()) {
            invalid(library_text("dynamics: brush only"));
        }
        static_cast<void>(dynamics(d, BrushDynamics{}));
    } else {
        // The base is the tip's dynamics if a library tip was chosen, so members not mentioned
        // keep the tip's values.
        b.dynamics = brush_dynamics_from_json(dynamics(d, b.dynamics));
    }
    const double seed = brush_input::number(m, QStringLiteral("seed"), 0, 0, 4294967295.0, true);
    // The seed covers the full unsigned 32-bit range but is stored signed. Going through uint32
    // keeps the bits, so 4294967295 becomes -1 and settings() turns it back; a direct cast from
    // double would be undefined above 2147483647. It must follow the dynamics assignment, which
    // would overwrite it.
    b.dynamics.stroke_seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed));
    if (b.airbrush && !brush) {
        invalid(library_text("airbrush: brush only"));
    }
    // The bytes need a named variable because the string_view below points into them and does not
    // own them.
    const QByteArray mode_text = string(m, QStringLiteral("mode"), QStringLiteral("normal")).toUtf8();
    const std::optional<PaintMode> mode =
        paint_mode_from_script_id(std::string_view(mode_text.constData(), static_cast<std::size_t>(mode_text.size())));
    if (!mode) {
        invalid(QStringLiteral("mode"));
    }
    b.paint_mode = *mode;
    if (!brush && b.paint_mode != PaintMode{}) {
        invalid(library_text("mode: brush only"));
    }
    const QJsonObject x = brush_input::object(m, QStringLiteral("mixer"));
    brush_input::keys(
        x, {QStringLiteral("wet"), QStringLiteral("load"), QStringLiteral("mix"), QStringLiteral("sampleAllLayers")});
    // Reads the merged object, so mixer members inherited from a preset count as well as the
    // caller's own.
    if (!x.isEmpty() && !b.mixer) {
        invalid(library_text("mixer: mixer tool only"));
    }
    // The mixer, pen and smoothing defaults are spelled out here instead of coming from the
    // stroke's fields, so absent members always resolve to these numbers.
    b.wet = whole(x, QStringLiteral("wet"), 50, 0, 100);
    b.load = whole(x, QStringLiteral("load"), 50, 1, 100);
    b.mix = whole(x, QStringLiteral("mix"), 50, 0, 100);
    b.sample_all_layers = brush_input::boolean(x, QStringLiteral("sampleAllLayers"), false);
    const QJsonObject pen = brush_input::object(m, QStringLiteral("pen"));
    brush_input::keys(
        pen, {QStringLiteral("pressureSize"), QStringLiteral("pressureOpacity"), QStringLiteral("sizeMinimum"),
              QStringLiteral("opacityMinimum"), QStringLiteral("tiltShape"), QStringLiteral("tiltMinimumRoundness")});
    b.pressure_size = brush_input::boolean(pen, QStringLiteral("pressureSize"), true);
    b.pressure_opacity = brush_input::boolean(pen, QStringLiteral("pressureOpacity"), true);
    b.size_minimum = whole(pen, QStringLiteral("sizeMinimum"), 20, 1, 100);
    b.opacity_minimum = whole(pen, QStringLiteral("opacityMinimum"), 15, 1, 100);
    b.tilt_shape = brush_input::boolean(pen, QStringLiteral("tiltShape"), false);
    b.tilt_minimum_roundness = whole(pen, QStringLiteral("tiltMinimumRoundness"), 35, 1, 100);
    const QJsonObject smoothing = brush_input::object(m, QStringLiteral("smoothing"));
    brush_input::keys(
        smoothing, {QStringLiteral("amount"), QStringLiteral("pulledString"), QStringLiteral("catchUp"),
                    QStringLiteral("catchUpOnEnd"), QStringLiteral("adjustForZoom"), QStringLiteral("referenceZoom")});
    b.smoothing_amount = whole(smoothing, QStringLiteral("amount"), 0, 0, 100);
    b.pulled_string = brush_input::boolean(smoothing, QStringLiteral("pulledString"), false);
    b.catch_up = brush_input::boolean(smoothing, QStringLiteral("catchUp"), true);
    b.catch_up_on_end = brush_input::boolean(smoothing, QStringLiteral("catchUpOnEnd"), true);
    b.adjust_for_zoom = brush_input::boolean(smoothing, QStringLiteral("adjustForZoom"), true);
    b.reference_zoom = brush_input::number(smoothing, QStringLiteral("referenceZoom"), 100, 0.01, 100000, false);
    return b;
}

// Writes a form that resolve() accepts again: sections a tool may not have are left out, and
// optional values appear only if set. sizeJitter and scatter travel inside dynamics and not as
// shorthands.
QJsonObject BrushAutomationLibrary::settings(const ScriptStroke& stroke) {
    QJsonObject out{
        {QStringLiteral("tool"), stroke.mixer    ? QStringLiteral("mixer")
                                 : stroke.eraser ? QStringLiteral("eraser")
                                                 : QStringLiteral("brush")},
        {QStringLiteral("size"), stroke.size},
        {QStringLiteral("opacity"), stroke.opacity},
        {QStringLiteral("flow"), stroke.flow},
        {QStringLiteral("softness"), stroke.softness},
        {QStringLiteral("roundness"), stroke.roundness},
        {QStringLiteral("color"), stroke.color.name(QColor::HexArgb)},
        {QStringLiteral("backgroundColor"), stroke.background_color.name(QColor::HexArgb)},
        {QStringLiteral("angle"), stroke.angle},
        {QStringLiteral("airbrush"), stroke.airbrush},
        {QStringLiteral("seed"), static_cast<double>(static_cast<std::uint32_t>(stroke.dynamics.stroke_seed))},
        {QStringLiteral("pen"), QJsonObject{{QStringLiteral("pressureSize"), stroke.pressure_size},
                                            {QStringLiteral("pressureOpacity"), stroke.pressure_opacity},
                                            {QStringLiteral("sizeMinimum"), stroke.size_minimum},
                                            {QStringLiteral("opacityMinimum"), stroke.opacity_minimum},
                                            {QStringLiteral("tiltShape"), stroke.tilt_shape},
                                            {QStringLiteral("tiltMinimumRoundness"), stroke.tilt_minimum_roundness}}},
        {QStringLiteral("smoothing"), QJsonObject{{QStringLiteral("amount"), stroke.smoothing_amount},
                                                  {QStringLiteral("pulledString"), stroke.pulled_string},
                                                  {QStringLiteral("catchUp"), stroke.catch_up},
                                                  {QStringLiteral("catchUpOnEnd"), stroke.catch_up_on_end},
                                                  {QStringLiteral("adjustForZoom"), stroke.adjust_for_zoom},
                                                  {QStringLiteral("referenceZoom"), stroke.reference_zoom}}},
    };
    if (!stroke.tip_id.isEmpty()) {
        out.insert(QStringLiteral("tipId"), stroke.tip_id);
    }
    if (!stroke.preset_id.isEmpty()) {
        out.insert(QStringLiteral("presetId"), stroke.preset_id);
    }
    if (stroke.spacing) {
        out.insert(QStringLiteral("spacing"), *stroke.spacing);
    }
    if (stroke.mixer) {
        // resolve() refuses a non-empty mixer object for other tools, so it is written for the
        // mixer alone.
        out.insert(QStringLiteral("mixer"), QJsonObject{{QStringLiteral("wet"), stroke.wet},
                                                        {QStringLiteral("load"), stroke.load},
                                                        {QStringLiteral("mix"), stroke.mix},
                                                        {QStringLiteral("sampleAllLayers"), stroke.sample_all_layers}});
    } else if (!stroke.eraser) {
        // For the same reason dynamics and mode belong to the brush only; an eraser or mixer would
        // be refused when read back with its dynamics.
        out.insert(QStringLiteral("dynamics"), brush_dynamics_to_json(stroke.dynamics));
        const std::string_view mode = paint_mode_script_id(stroke.paint_mode);
        out.insert(QStringLiteral("mode"), QString::fromUtf8(mode.data(), static_cast<qsizetype>(mode.size())));
    }
    return out;
}

// Gives a built-in preset the shape of a stored one so that resolve() and presets() can treat both
// alike. Its source value is what makes save() and remove() refuse it.
QJsonObject BrushAutomationLibrary::builtin_preset(const BrushPreset& preset) {
    QJsonObject settings{
        {QStringLiteral("tool"), QStringLiteral("brush")}, {QStringLiteral("size"), preset.size},
        {QStringLiteral("opacity"), preset.opacity},       {QStringLiteral("flow"), preset.flow},
        {QStringLiteral("softness"), preset.softness},     {QStringLiteral("airbrush"), preset.airbrush}};
    if (!preset.tip_id.isEmpty()) {
        settings.insert(QStringLiteral("tipId"), preset.tip_id);
    }
    return QJsonObject{{QStringLiteral("id"), preset.id},
                       {QStringLiteral("name"), brush_preset_display_name(preset)},
                       {QStringLiteral("source"), QStringLiteral("builtin")},
                       {QStringLiteral("settings"), settings}};
}

// Does nothing if the signature of both folders is unchanged. Otherwise it rebuilds the preset
// list, drops decoded tips, lets the tip library reload if needed and emits changed(). It takes no
// lock, so save() and remove() can call it while holding theirs.
void BrushAutomationLibrary::refresh() {
    const QByteArray tip_state = preset_storage_signature(tip_folder());
    QByteArray storage = preset_storage_signature(folder_) + tip_state;
    // Equal bytes give the digest they gave before: only a change is hashed.
    if (!storage_signature_.isEmpty() && storage == storage_bytes_) {
        return;
    }
    const QString candidate = sha256_hex(storage);
    storage_bytes_ = std::move(storage);
    if (candidate == storage_signature_) {
        return;
    }
    storage_signature_ = candidate;
    presets_ = QJsonArray();
    // An edited file can keep its id but hold another picture, so pictures decoded from the old
    // files must go.
    preset_tips_.clear();
    const QString tips_hash = sha256_hex(tip_state);
    if (tips_hash != tip_signature_) {
        const bool first = tip_signature_.isEmpty();
        tip_signature_ = tips_hash;
        // On the first pass the tip library may already reflect the disk, so it is reloaded only
        // if its own signature differs. On later passes a changed hash is reason enough.
        if (!first || tips_.disk_signature() != tip_state) {
            tips_.refresh_from_disk();
        }
    }
    // Sorting by name keeps the order of the list stable from one reload to the next.
    const QFileInfoList files = QDir(folder_).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        const QJsonObject object = read_preset_file(info);
        if (!object.isEmpty()) {
            presets_.append(object);
        }
    }
    revision_ = candidate;
    // Emitted last, so a listener that calls back finds the new presets and revision in place.
    emit changed();
}

// A lighter check to run before refresh(): it compares names, sizes and modification times and
// opens no file itself. A difference here only leads to refresh(), which still decides by
// signature whether to reload.
void BrushAutomationLibrary::refresh_if_files_changed() {
    QByteArray stamp;
    for (const QString& folder : {folder_, tip_folder()}) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.json"), QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        for (const QFileInfo& info : files) {
            stamp += info.fileName().toUtf8() + '/' + QByteArray::number(info.size()) + '/' +
                     QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
        }
        // Marks the end of a folder, so the same file listed in the other folder gives a different
        // stamp.
        stamp += '|';
    }
    if (stamp != listing_stamp_) {
        listing_stamp_ = stamp;
        refresh();
    }
}

// Built-in presets come first, then the stored ones in file name order.
QJsonArray BrushAutomationLibrary::presets() const {
    QJsonArray out;
    for (const BrushPreset& preset : builtin_brush_presets()) {
        out.append(builtin_preset(preset));
    }
    for (const QJsonValue& value : presets_) {
        QJsonObject listed = value.toObject();
        // The base64 picture can be large, so it is kept out of the listing. The presetId added to
        // the settings makes up for it: passing them to resolve() leads back to the stored
        // picture.
        listed.remove(QStringLiteral("tipPng"));
        QJsonObject settings = listed.value(QStringLiteral("settings")).toObject();
        settings.insert(QStringLiteral("presetId"), listed.value(QStringLiteral("id")));
        listed.insert(QStringLiteral("settings"), settings);
        out.append(listed);
    }
    return out;
}

// Built-in ids are searched first, so a file with the same id cannot replace one. The result still
// holds tipPng, which resolve() needs. An unknown id throws and never gives an empty object.
QJsonObject BrushAutomationLibrary::preset(const QString& id) const {
    if (const std::optional<BrushPreset> builtin = find_brush_preset(id)) {
        return builtin_preset(*builtin);
    }
    for (const QJsonValue& value : presets_) {
        if (value.toObject().value(QStringLiteral("id")).toString() == id) {
            return value.toObject();
        }
    }
    invalid(QStringLiteral("presetId"));
}

// Lists built-in and library tips. Pinned session tips are left out, although tip_info() describes
// one when asked by id.
QJsonArray BrushAutomationLibrary::tips() const {
    QJsonArray out{tip_info(builtin_round_brush_tip_id()), tip_info(builtin_square_brush_tip_id())};
    for (const BrushTipEntry& entry : tips_.entries()) {
        out.append(tip_info(entry.id));
    }
    return out;
}

// Looks up in the same order as resolve(): built-in, session, then library, so a description
// refers to the tip a stroke would use. Size is given only for tips with pixels of their own.
QJsonObject BrushAutomationLibrary::tip_info(const QString& tip_id) const {
    const QString builtin = QStringLiteral("builtin");
    if (tip_id == builtin_round_brush_tip_id()) {
        return {{QStringLiteral("id"), tip_id},
                {QStringLiteral("name"), library_text("Round")},
                {QStringLiteral("source"), builtin}};
    }
    if (tip_id == builtin_square_brush_tip_id()) {
        return {{QStringLiteral("id"), tip_id},
                {QStringLiteral("name"), library_text("Square")},
                {QStringLiteral("source"), builtin}};
    }
    if (const auto session = session_tips_.find(tip_id); session != session_tips_.end()) {
        return {{QStringLiteral("id"), tip_id},
                {QStringLiteral("name"), library_text("Working brush")},
                {QStringLiteral("source"), QStringLiteral("session")},
                {QStringLiteral("width"), session->second->width},
                {QStringLiteral("height"), session->second->height}};
    }
    if (const BrushTipEntry* entry = tips_.find_entry(tip_id)) {
        return {{QStringLiteral("id"), entry->id},
                {QStringLiteral("name"), entry->name},
                {QStringLiteral("folder"), entry->folder},
                {QStringLiteral("source"), QStringLiteral("library")},
                {QStringLiteral("width"), entry->image_size.width()},
                {QStringLiteral("height"), entry->image_size.height()},
                {QStringLiteral("spacing"), entry->spacing},
                {QStringLiteral("angle"), entry->base_angle},
                {QStringLiteral("roundness"), entry->base_roundness},
                {QStringLiteral("dynamics"), brush_dynamics_to_json(entry->dynamics)}};
    }
    invalid(QStringLiteral("tipId"));
}

// Makes settings that no longer depend on a preset or tip file: presetId is dropped so that later
// edits to the preset cannot alter the result, and the tip is pinned in session_tips_ under an id
// that resolve() understands. Such an id means something only to this object.
QJsonObject BrushAutomationLibrary::capture(const ScriptStroke& stroke) {
    QJsonObject out = settings(stroke);
    out.remove(QStringLiteral("presetId"));
    // A null tip means a built-in one, and any id other than the square's, including none, becomes
    // the round tip. The result thus always names its tip.
    if (stroke.tip == nullptr) {
        out.insert(QStringLiteral("tipId"), stroke.tip_id == builtin_square_brush_tip_id()
                                                ? builtin_square_brush_tip_id()
                                                : builtin_round_brush_tip_id());
        return out;
    }
    // Comparing pointers first avoids hashing pixels in the common case of a tip that is already
    // pinned.
    for (const auto& [id, tip] : session_tips_) {
        if (tip == stroke.tip && !id.isEmpty()) {
            out.insert(QStringLiteral("tipId"), id);
            return out;
        }
    }
    // Another object with the same pixels (a tip read again from its file)
    // shares the pinned copy instead of pinning a new one.
    const QByteArray digest = tip_digest(*stroke.tip);
    for (const auto& [id, tip] : session_tips_) {
        if (tip_digest(*tip) == digest) {
            out.insert(QStringLiteral("tipId"), id);
            return out;
        }
    }
    const QString id = QStringLiteral("snapshot:") + new_uuid();
    // Sharing ownership keeps the pixels alive after the stroke, the preset cache or the tip
    // library lets go of them.
    session_tips_.emplace(id, stroke.tip);
    out.insert(QStringLiteral("tipId"), id);
    return out;
}

// An empty id creates a preset; any other must name an existing user preset, which is then
// overwritten. Returns the id used, and throws on failure.
QString BrushAutomationLibrary::save(const QString& name, const ScriptStroke& stroke, bool include_colors,
                                     const QString& id, const QString& folder_label) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        invalid(QStringLiteral("name"));
    }
    // Must come before the lock, because the lock file lives inside this folder.
    if (!QDir().mkpath(folder_)) {
        invalid(library_text("preset directory"));
    }
    const FolderLock lock(folder_);
    // Done under the lock so that the ownership check below sees what other processes wrote before
    // it was taken.
    refresh();
    QString result_id = id;
    if (!id.isEmpty()) {
        // preset() throws if the id is unknown, so a caller cannot choose the file name of a new
        // preset. An id that is found equals an existing file's base name.
        if (preset(id).value(QStringLiteral("source")).toString() != u"user") {
            invalid(library_text("preset is read-only"));
        }
    } else {
        result_id = new_uuid();
    }
    QJsonObject settings_object = settings(stroke);
    // A preset must not refer to itself or to another preset. The seed belongs to one stroke;
    // without it resolve() uses 0 unless the caller passes one.
    settings_object.remove(QStringLiteral("presetId"));
    settings_object.remove(QStringLiteral("seed"));
    // The built-in square tip has no pixels to store: its id keeps it square.
    if (stroke.tip != nullptr || stroke.tip_id != builtin_square_brush_tip_id()) {
        // With pixels embedded, an id would take precedence over them in resolve() and tie the
        // preset to the tip library. Without pixels, a missing id means the round tip.
        settings_object.remove(QStringLiteral("tipId"));
    }
    // Without stored colours, resolve() falls back to the caller's colours or the stroke defaults.
    if (!include_colors) {
        settings_object.remove(QStringLiteral("color"));
        settings_object.remove(QStringLiteral("backgroundColor"));
    }
    // version, id and the settings object are what read_preset_file() demands; changing any of
    // them here without changing that check would make saved files vanish from the list.
    QJsonObject document{{QStringLiteral("version"), 1},
                         {QStringLiteral("id"), result_id},
                         {QStringLiteral("name"), trimmed},
                         {QStringLiteral("folder"), folder_label},
                         {QStringLiteral("source"), QStringLiteral("user")},
                         {QStringLiteral("includeColors"), include_colors}};
    if (stroke.tip != nullptr) {
        const QImage coverage = coverage_image_from_brush_tip(*stroke.tip);
        QByteArray png;
        QBuffer buffer(&png);
        if (coverage.isNull() || !buffer.open(QIODevice::WriteOnly) || !coverage.save(&buffer, "PNG")) {
            invalid(library_text("preset tip"));
        }
        document.insert(QStringLiteral("tipPng"), QString::fromLatin1(png.toBase64()));
        // The picture cannot carry spacing, so it is always written beside it: the stroke's own
        // value if set, otherwise the tip's.
        settings_object.insert(QStringLiteral("spacing"), stroke.spacing.value_or(stroke.tip->spacing));
    }
    document.insert(QStringLiteral("settings"), settings_object);
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // refresh() in another process reads without taking the lock, so it relies on the new file
    // appearing whole and not half written.
    if (!save_text_file_atomically(QDir(folder_).filePath(result_id + QStringLiteral(".json")), bytes)) {
        invalid(library_text("preset write"));
    }
    // Brings the new file into the list and emits changed() before the id is returned, so the
    // caller can use it at once.
    refresh();
    return result_id;
}

// Follows the order of save(): lock, refresh, check, change, refresh. The folder must already
// exist, since the lock file cannot be created otherwise.
void BrushAutomationLibrary::remove(const QString& id) {
    const FolderLock lock(folder_);
    refresh();
    // An unknown id throws inside preset(), so the path below is built only from the id of a
    // loaded file.
    if (preset(id).value(QStringLiteral("source")).toString() != u"user") {
        invalid(library_text("preset is read-only"));
    }
    if (!QFile::remove(QDir(folder_).filePath(id + QStringLiteral(".json")))) {
        invalid(library_text("preset remove"));
    }
    refresh();
}

}  // namespace velmor::ui
