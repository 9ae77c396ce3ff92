/*
 * Loads, checks and saves the JSON sidecar that holds a photo's develop settings. One walk over
 * the fields serves both reading and writing, so keys and name lists cannot drift apart between
 * the two. A load returns the raw bytes beside the parsed values; the caller hands that struct
 * back when saving, and the save loads the sidecar again and compares the two to notice a change
 * in between. A save builds on the object just read, so foreign keys survive, and ends in an
 * atomic write, a removal or no disk access for writing at all.
 */
#include "ui/open/raw_develop_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "ui/shell/regular_file_read.h"
#include "ui/shell/text_file_save.h"

namespace velmor::ui {

namespace {

// 1 MiB, the limit handed to the sidecar read.
constexpr std::uint64_t kMaxSidecarBytes = 1048576;

// The context is "QObject", so translation catalogues must hold these strings under that name.
[[nodiscard]] QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// One direction of the parameters object: reading fills `params` from
// `object`, writing fills `object` from `params`, with the same keys, lists
// and ranges.
class Parameters {
public:
    // Both arguments are kept by reference and must outlive this object.
    Parameters(QJsonObject& object, raw::DevelopParams& params, bool writing)
        : object_(object), params_(params), writing_(writing) {}

    // `names` in the order of the enumeration's values.
    template <typename Enum>
    bool enum_field(const char* key, Enum& value, std::span<const char* const> names) {
        const int index = static_cast<int>(value);
        if (writing_) {
            // The value itself is the index into `names`, so the enumeration must count from 0
            // without gaps. A value outside the list fails the write instead of reading past the
            // end.
            if (index < 0 || index >= static_cast<int>(names.size())) {
                return false;
            }
            object_.insert(QLatin1String(key), QString::fromLatin1(names[static_cast<std::size_t>(index)]));
            return true;
        }
        const QJsonValue stored = object_.value(QLatin1String(key));
        if (!stored.isString()) {
            return false;
        }
        // The match is exact, case included: "AsShot" is not taken for "asShot". An unknown name
        // fails the whole load; no single field falls back to its default.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (stored.toString() == QLatin1String(names[i])) {
                value = static_cast<Enum>(i);
                return true;
            }
        }
        return false;
    }

    // The range and the `whole` test apply to reading. Writing stores the value as given, which is
    // why the save passes its parameters through raw::normalize_develop_params first.
    bool number(const char* key, double& value, double minimum, double maximum, bool whole = false) {
        if (writing_) {
            object_.insert(QLatin1String(key), value);
            return true;
        }
        const QJsonValue stored = object_.value(QLatin1String(key));
        // A missing key yields an undefined value, which is no double either, so each field that
        // is asked for is required.
        if (!stored.isDouble()) {
            return false;
        }
        const double v = stored.toDouble();
        // Both ends belong to the range: a tint of 150 passes and 150.5 fails.
        if (!std::isfinite(v) || v < minimum || v > maximum || (whole && v != std::floor(v))) {
            return false;
        }
        value = v;
        return true;
    }

    // JSON has one number type, so the value travels as a double. The cast back is exact, since
    // fractions were refused and the limits are ints: 3.0 gives 3, while 3.5 fails. When writing,
    // `v` is unchanged and the assignment has no effect.
    bool whole_number(const char* key, int& value, int minimum, int maximum) {
        double v = value;
        if (!number(key, v, minimum, maximum, true)) {
            return false;
        }
        value = static_cast<int>(v);
        return true;
    }

    // A stored 0, 1 or "true" is not a JSON boolean and fails the load.
    bool boolean(const char* key, bool& value) {
        if (writing_) {
            object_.insert(QLatin1String(key), value);
            return true;
        }
        const QJsonValue stored = object_.value(QLatin1String(key));
        if (!stored.isBool()) {
            return false;
        }
        value = stored.toBool();
        return true;
    }

    // Stops at the first field that fails, with the fields before it already assigned, so a caller
    // must discard `params` or `object` on false. `processing_version` has to be set before the
    // call, because it decides which fields are required.
    bool all() {
        // A name's position in its list is the numeric value of its enumerator. A new enumerator
        // needs its name at the same index; reordering a list alone would map the names in saved
        // files to other modes.
        static constexpr std::array<const char*, 3> kWhiteBalance{"asShot", "auto", "custom"};
        static constexpr std::array<const char*, 4> kRecovery{"clip", "unclip", "blend", "rebuild"};
        static constexpr std::array<const char*, 7> kDemosaic{"linear", "vng", "ppg", "ahd", "dcb", "dht", "aahd"};
        static constexpr std::array<const char*, 3> kNoise{"auto", "manual", "off"};
        static constexpr std::array<const char*, 3> kFbdd{"off", "light", "full"};
        static constexpr std::array<const char*, 2> kProfile{"neutral", "natural"};
        raw::DevelopParams& p = params_;
        const bool common =
            enum_field("whiteBalance", p.white_balance_mode, kWhiteBalance) &&
            enum_field("highlightRecovery", p.highlight_recovery, kRecovery) &&
            enum_field("demosaic", p.demosaic, kDemosaic) && enum_field("noiseReduction", p.noise_reduction, kNoise) &&
            enum_field("fbdd", p.fbdd, kFbdd) && number("temperature", p.white_balance.temperature, 2000, 25000) &&
            number("tint", p.white_balance.tint, -150, 150) && number("exposure", p.exposure, -2, 3) &&
            number("brightness", p.brightness, 0.25, 4) && number("contrast", p.contrast, -100, 100) &&
            number("highlights", p.highlights, -100, 100) && number("shadows", p.shadows, -100, 100) &&
            number("saturation", p.saturation, -100, 100) && number("vibrance", p.vibrance, -100, 100) &&
            whole_number("waveletDenoise", p.wavelet_denoise, 0, 1000) && boolean("autoBrighten", p.auto_brighten) &&
            boolean("halfSize", p.half_size);
        if (!common) {
            return false;
        }
        // Version 1 does not use the last two fields: reading sets them to neutral and 0 whatever
        // the file says, and writing does not insert them. Versions 2 and 3 fail to load without
        // them.
        if (p.processing_version == 1) {
            if (!writing_) {
                p.profile = raw::RenderingProfile::neutral;
                p.color_denoise_passes = 0;
            }
            return true;
        }
        return enum_field("profile", p.profile, kProfile) &&
               whole_number("colorDenoisePasses", p.color_denoise_passes, 0, 4);
    }

private:
    QJsonObject& object_;
    raw::DevelopParams& params_;
    bool writing_;
};

[[nodiscard]] QString settings_error(const QString& photo_path) {
    return tr("Could not save RAW settings next to %1.").arg(QFileInfo(photo_path).fileName());
}

// Keys that this file does not write, at the top or among the parameters.
[[nodiscard]] bool holds_keys_of_others(const QJsonObject& stored) {
    // These are the keys the save inserts itself. One added there but not here would count as
    // foreign and keep a sidecar at the defaults from being removed.
    static const QStringList kTop{"format", "version", "processingVersion", "parameters"};
    for (const QString& key : stored.keys()) {
        if (!kTop.contains(key)) {
            return true;
        }
    }
    // Writing the defaults into an empty object yields the known names, so a field added to all()
    // is recognised here without a second list. The last two are tested by name because all()
    // leaves them out for version 1.
    QJsonObject known;
    raw::DevelopParams defaults;
    Parameters(known, defaults, true).all();
    for (const QString& key : stored.value("parameters").toObject().keys()) {
        if (!known.contains(key) && key != QLatin1String("profile") && key != QLatin1String("colorDenoisePasses")) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The suffix follows the whole name, extension included: "a.dng" gives "a.dng.rawprefs", so
// "a.dng" and "a.tif" in one folder have separate sidecars.
QString raw_develop_settings_path(const QString& photo_path) { return photo_path + QStringLiteral(".rawprefs"); }

// Records the file's state before each check that can fail, so that even a refused sidecar can be
// compared when saving. Without a file, `notice` stays empty and `loaded` false.
RawDevelopSettings load_raw_develop_settings(const QString& photo_path) {
    RawDevelopSettings settings;
    const QFileInfo info(raw_develop_settings_path(photo_path));
    settings.file_exists = info.exists();
    if (!settings.file_exists) {
        return settings;
    }
    settings.stored_size = info.size();
    settings.stored_modified = info.lastModified();
    // Set in advance so that each early return below carries it; cleared once everything has been
    // accepted.
    settings.notice = tr("Saved RAW settings could not be read. Velmor defaults are being used.");
    // Only a regular file is read, without blocking: a FIFO in the sidecar's
    // place would hold the open, a device would be read without end.
    RegularFileRead file = read_regular_file_bytes(info.filePath(), kMaxSidecarBytes);
    if (file.failure) {
        return settings;
    }
    const QByteArray bytes = std::move(file.bytes);
    // Kept before parsing, so that a sidecar with broken JSON is still compared byte for byte by
    // the save.
    settings.stored_bytes = bytes;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return settings;
    }
    QJsonObject top = document.object();
    const QJsonValue version = top.value("processingVersion");
    if (top.value("format") != QJsonValue(QStringLiteral("velmor.rawprefs")) || !top.value("version").isDouble() ||
        top.value("version").toDouble() != 1.0 || !top.value("parameters").isObject() || !version.isDouble()) {
        return settings;
    }
    const double processing = version.toDouble();
    // Refuses 0, 2.5 and 4. The floor test has to come before the cast, which would turn 2.5 into
    // 2.
    if (processing != std::floor(processing) || processing < 1.0 || processing > 3.0) {
        return settings;
    }
    raw::DevelopParams params;
    params.processing_version = static_cast<int>(processing);
    QJsonObject parameters = top.value("parameters").toObject();
    if (!Parameters(parameters, params, false).all()) {
        return settings;
    }
    // Copied after the walk has succeeded, so a load that failed halfway leaves the defaults in
    // `settings`.
    settings.params = params;
    settings.stored_object = top;
    settings.loaded = true;
    settings.notice.clear();
    return settings;
}

// `opened` must be the result of the load made when the photo was opened. Once a save has written
// or removed the sidecar, that struct no longer matches the disk, and another save with it gets
// the "changed" message; the caller needs a fresh load first.
QString save_raw_develop_settings(const QString& photo_path, const raw::DevelopParams& params,
                                  const RawDevelopSettings& opened, bool replace_unreadable) {
    const RawDevelopSettings now = load_raw_develop_settings(photo_path);
    // A sidecar too large to read is compared by its size and time instead.
    const bool unread = now.file_exists && now.stored_bytes.isEmpty();
    // An empty file also counts as unread, which adds the size and time test to the others. For a
    // file that was read, a new modification time with the same bytes is no change.
    if (now.file_exists != opened.file_exists || now.stored_bytes != opened.stored_bytes ||
        (unread && (now.stored_size != opened.stored_size || now.stored_modified != opened.stored_modified))) {
        return tr("The RAW settings file changed while this photo was open. Reopen the photo before saving settings.");
    }
    // `replace_unreadable` lifts this refusal alone; the check for a change above still applies.
    if (now.file_exists && !now.loaded && !replace_unreadable) {
        return tr("The existing RAW settings file is unreadable or unsupported. Replace it to save these adjustments.");
    }
    raw::DevelopParams normalized = raw::normalize_develop_params(params);
    if (normalized.processing_version < 1 || normalized.processing_version > 3) {
        return settings_error(photo_path);
    }
    const QString path = raw_develop_settings_path(photo_path);
    // A sidecar that did not load contributes nothing, so replacing it discards whatever it held.
    QJsonObject top = now.loaded ? now.stored_object : QJsonObject{};
    // With default settings and no sidecar, the save succeeds without touching the disk.
    if (normalized == raw::DevelopParams{} && !(now.loaded && holds_keys_of_others(top))) {
        // A device or FIFO in the sidecar's place is no sidecar to remove.
        if (now.file_exists && (!QFileInfo(path).isFile() || !QFile::remove(path))) {
            return settings_error(photo_path);
        }
        return {};
    }
    // toObject() returns a copy, so the changed parameters must be inserted back into `top` below.
    QJsonObject parameters = top.value("parameters").toObject();
    if (!Parameters(parameters, normalized, true).all()) {
        return settings_error(photo_path);
    }
    top.insert("format", QStringLiteral("velmor.rawprefs"));
    top.insert("version", 1);
    top.insert("processingVersion", normalized.processing_version);
    top.insert("parameters", parameters);
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
    // QJsonObject keeps its keys sorted, so equal contents give equal bytes, and saving unchanged
    // settings leaves the file and its time alone. A sidecar with the same values but other
    // spacing is rewritten.
    if (now.loaded && bytes == now.stored_bytes) {
        return {};
    }
    if (!save_text_file_atomically(path, bytes)) {
        return settings_error(photo_path);
    }
    return {};
}

}  // namespace velmor::ui
