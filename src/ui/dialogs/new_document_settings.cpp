/*
 * Turns document settings into JSON and back for two lists in the preference store, cleans
 * document names and asks whether the clipboard offers an image. Recent settings and user presets
 * share one flat object form, written by document_settings_to_json and checked by
 * document_settings_from_json; presets add "id" and "name" to it. A list is stored as one JSON
 * string, so storing replaces it whole. Entries that fail the checks are dropped while loading, so
 * they disappear from the store at the next load and store.
 */
#include "ui/dialogs/new_document_settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMimeData>
#include <QSettings>

#include <algorithm>
#include <cmath>

#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Stored resolutions are clamped to this range, which keeps them above zero: 0 becomes 0.01 and
// 20000 becomes 9999.
constexpr double kMinimumStoredPpi = 0.01;
constexpr double kMaximumStoredPpi = 9999.0;

// A JSON number that is a whole number in the range of int.
[[nodiscard]] std::optional<int> whole_number(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // The range test has to come before the cast, because converting a double outside the range of
    // int is undefined. 800.0 passes; 800.5 and 2147483648 give nothing.
    if (!std::isfinite(number) || number != std::floor(number) || number < -2147483648.0 || number > 2147483647.0) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// Eight digits, alpha first, padded with zeros. The padding matters: transparent white is
// "#00ffffff", and without its leading zeros it would be read back as opaque "#ffffff".
[[nodiscard]] QString argb_text(const QColor& colour) {
    return QStringLiteral("#%1").arg(static_cast<qulonglong>(colour.rgba()), 8, 16, QLatin1Char('0'));
}

[[nodiscard]] QJsonArray stored_array(const char* key) {
    const QString text = app_settings().value(QLatin1String(key)).toString();
    // A missing key gives empty text, which parses to a null document, so absent and malformed
    // lists both come back as an empty array.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isArray() ? document.array() : QJsonArray();
}

void store_array(const char* key, const QJsonArray& array) {
    app_settings().setValue(QLatin1String(key),
                            QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

}  // namespace

QJsonObject document_settings_to_json(const RecentDocumentSettings& settings) {
    QJsonObject object;
    object.insert(QStringLiteral("w"), settings.size.width());
    object.insert(QStringLiteral("h"), settings.size.height());
    object.insert(QStringLiteral("ppi"), settings.ppi);
    object.insert(QStringLiteral("unit"), measurement_unit_settings_token(settings.unit));
    object.insert(QStringLiteral("resolutionUnit"), settings.resolution_unit);
    object.insert(QStringLiteral("background"), argb_text(settings.background));
    object.insert(QStringLiteral("bits"), settings.bits);
    object.insert(QStringLiteral("artboards"), settings.artboards);
    object.insert(QStringLiteral("colorMode"),
                  settings.cmyk_proof ? QStringLiteral("cmykProof") : QStringLiteral("rgb"));
    return object;
}

std::optional<RecentDocumentSettings> document_settings_from_json(const QJsonObject& object) {
    const std::optional<int> width = whole_number(object.value(QStringLiteral("w")));
    const std::optional<int> height = whole_number(object.value(QStringLiteral("h")));
    if (!width || !height || *width <= 0 || *height <= 0) {
        return std::nullopt;
    }
    RecentDocumentSettings settings;
    // Only the upper bound is left to apply, since both sides are known to be positive. Each side
    // is cut by itself, so 40000 x 500 becomes 30000 x 500 and the proportions change.
    settings.size = QSize(std::min(*width, kNewDocumentMaximumSide), std::min(*height, kNewDocumentMaximumSide));
    const QJsonValue ppi = object.value(QStringLiteral("ppi"));
    // A missing or non-numeric resolution falls back to 72, while a number out of range goes to
    // the nearer bound.
    const double ppi_number = ppi.isDouble() && std::isfinite(ppi.toDouble()) ? ppi.toDouble() : 72.0;
    settings.ppi = std::clamp(ppi_number, kMinimumStoredPpi, kMaximumStoredPpi);
    settings.unit = measurement_unit_from_settings_token(object.value(QStringLiteral("unit")).toString(),
                                                         MeasurementUnit::Pixels);
    // Points and Percent are read as Pixels, so loaded settings never carry either unit.
    if (settings.unit == MeasurementUnit::Points || settings.unit == MeasurementUnit::Percent) {
        settings.unit = MeasurementUnit::Pixels;
    }
    const std::optional<int> resolution_unit = whole_number(object.value(QStringLiteral("resolutionUnit")));
    // Any positive whole number counts as 1; missing, fractional, zero and negative values count
    // as 0.
    settings.resolution_unit = resolution_unit && *resolution_unit > 0 ? 1 : 0;
    const QColor background = QColor::fromString(object.value(QStringLiteral("background")).toString());
    settings.background = background.isValid() ? background : QColor(255, 255, 255);
    settings.bits = whole_number(object.value(QStringLiteral("bits"))).value_or(8);
    const QJsonValue artboards = object.value(QStringLiteral("artboards"));
    settings.artboards = artboards.isBool() && artboards.toBool();
    settings.cmyk_proof = object.value(QStringLiteral("colorMode")).toString() == QLatin1String("cmykProof");
    return settings;
}

bool same_document_settings(const RecentDocumentSettings& a, const RecentDocumentSettings& b) {
    // Colours are compared as 8-bit ARGB, the precision the stored text keeps, so a colour still
    // matches itself after a round trip. The units count too: the same pixel size entered in
    // another unit is a separate entry.
    return a.size == b.size && std::abs(a.ppi - b.ppi) < 1e-6 && a.background.rgba() == b.background.rgba() &&
           a.bits == b.bits && a.artboards == b.artboards && a.cmyk_proof == b.cmyk_proof && a.unit == b.unit &&
           a.resolution_unit == b.resolution_unit;
}

QList<UserPreset> load_user_presets() {
    QList<UserPreset> presets;
    for (const QJsonValue& value : stored_array(kNewDocumentUserPresetsKey)) {
        // A value that is not an object becomes an empty one here, and the checks below then skip
        // it.
        const QJsonObject object = value.toObject();
        UserPreset preset;
        preset.id = object.value(QStringLiteral("id")).toString();
        preset.name = object.value(QStringLiteral("name")).toString().trimmed();
        const std::optional<RecentDocumentSettings> settings = document_settings_from_json(object);
        // The name is already trimmed, so one made only of blanks is dropped as well.
        if (!preset.id.startsWith(QLatin1String("user-")) || preset.name.isEmpty() || !settings) {
            continue;
        }
        preset.settings = *settings;
        presets.append(std::move(preset));
    }
    return presets;
}

void store_user_presets(const QList<UserPreset>& presets) {
    QJsonArray array;
    for (const UserPreset& preset : presets) {
        // The id and name go beside the settings in the same object; document_settings_from_json
        // ignores keys it does not know.
        QJsonObject object = document_settings_to_json(preset.settings);
        object.insert(QStringLiteral("id"), preset.id);
        object.insert(QStringLiteral("name"), without_direction_isolates(preset.name));
        array.append(object);
    }
    store_array(kNewDocumentUserPresetsKey, array);
}

QList<RecentDocumentSettings> load_recent_document_settings() {
    QList<RecentDocumentSettings> recent;
    for (const QJsonValue& value : stored_array(kNewDocumentRecentKey)) {
        // The limit counts accepted entries, so broken or repeated ones do not use up a place.
        if (recent.size() >= kNewDocumentRecentLimit) {
            break;
        }
        const std::optional<RecentDocumentSettings> settings = document_settings_from_json(value.toObject());
        // The test for missing settings must stay first, as the lambda dereferences them. Of equal
        // entries the first is kept, which is the newest.
        if (!settings || std::any_of(recent.cbegin(), recent.cend(), [&](const RecentDocumentSettings& taken) {
                return same_document_settings(taken, *settings);
            })) {
            continue;
        }
        recent.append(*settings);
    }
    return recent;
}

void remember_recent_document_settings(const RecentDocumentSettings& settings) {
    QList<RecentDocumentSettings> recent = load_recent_document_settings();
    // Removing equal entries before prepending moves reused settings to the front: A, B, C used
    // with C becomes C, A, B.
    recent.removeIf([&](const RecentDocumentSettings& entry) { return same_document_settings(entry, settings); });
    recent.prepend(settings);
    QJsonArray array;
    // Eight loaded entries plus a new one make nine; the loop leaves out the oldest.
    for (qsizetype i = 0; i < recent.size() && i < kNewDocumentRecentLimit; ++i) {
        array.append(document_settings_to_json(recent.at(i)));
    }
    store_array(kNewDocumentRecentKey, array);
}

QString without_illegal_file_name_characters(const QString& text) {
    static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
    QString kept;
    kept.reserve(text.size());
    // Characters are dropped, not replaced, so "a/b:c" becomes "abc".
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && !kForbidden.contains(c)) {
            kept.append(c);
        }
    }
    return kept;
}

QString sanitized_new_document_name(const QString& name) {
    // Trimming comes after the removal because a dropped character can expose a space: "Draft ?"
    // becomes "Draft " and then "Draft".
    QString cleaned = without_illegal_file_name_characters(name).trimmed();
    // Dots and spaces may alternate at the end, so they are taken off one at a time: "plan. ."
    // ends as "plan", and "..." as an empty name. Leading dots stay.
    while (!cleaned.isEmpty() && (cleaned.back() == QLatin1Char('.') || cleaned.back() == QLatin1Char(' '))) {
        cleaned.chop(1);
    }
    return cleaned;
}

bool clipboard_offers_image() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    // Asks only whether an image is on offer; the image itself is not fetched.
    return data != nullptr && data->hasImage();
}

}  // namespace velmor::ui
