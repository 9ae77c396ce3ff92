#include "ui/shell/color_preferences.h"

#include <mutex>
#include <string>

#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

constexpr char kCmykProfileKey[] = "color/cmykProfile";
constexpr char kCmykIntentKey[] = "color/cmykIntent";
constexpr char kCmykBpcKey[] = "color/cmykBlackPointCompensation";
constexpr char kAskRgbProfileKey[] = "imports/askRgbProfileOnOpen";
constexpr char kConvertRgbProfileKey[] = "imports/convertRgbProfilesToSrgb";

bool read_flag(const char* key, bool fallback) {
    return app_settings().value(key, fallback).toBool();
}

}  // namespace

CmykWorkingSettings stored_cmyk_working_settings() {
    QSettings settings = app_settings();
    CmykWorkingSettings result;
    result.profile = settings.value(kCmykProfileKey, QString()).toString();
    const std::string token = settings.value(kCmykIntentKey, QString()).toString().toStdString();
    result.intent = rendering_intent_from_token(token).value_or(RenderingIntent::relative_colorimetric);
    result.black_point_compensation = settings.value(kCmykBpcKey, true).toBool();
    return result;
}

void set_stored_cmyk_working_settings(const CmykWorkingSettings& settings) {
    QSettings store = app_settings();
    store.setValue(kCmykProfileKey, settings.profile);
    const std::string_view token = rendering_intent_token(settings.intent);
    store.setValue(kCmykIntentKey, QString::fromUtf8(token.data(), static_cast<qsizetype>(token.size())));
    store.setValue(kCmykBpcKey, settings.black_point_compensation);
}

RgbProfileOpenChoice stored_rgb_profile_open_choice() {
    if (read_flag(kAskRgbProfileKey, false)) {
        return RgbProfileOpenChoice::Ask;
    }
    return read_flag(kConvertRgbProfileKey, true) ? RgbProfileOpenChoice::ConvertToSrgb
                                                  : RgbProfileOpenChoice::KeepProfile;
}

void set_stored_rgb_profile_open_choice(RgbProfileOpenChoice choice) {
    QSettings store = app_settings();
    store.setValue(kAskRgbProfileKey, choice == RgbProfileOpenChoice::Ask);
    store.setValue(kConvertRgbProfileKey, choice != RgbProfileOpenChoice::KeepProfile);
}

bool stored_convert_rgb_profiles_on_open() {
    return read_flag(kConvertRgbProfileKey, true);
}

const std::vector<std::uint8_t>& bundled_cmyk_profile() {
    // No CMYK profile resource ships with this build.
    static const std::vector<std::uint8_t> bytes;
    return bytes;
}

std::shared_ptr<const CmykWorkingSpace> cmyk_working_space_for(const CmykWorkingSettings& settings) {
    if (settings.profile == QStringLiteral("formula")) {
        return CmykWorkingSpace::formula();
    }
    std::shared_ptr<const CmykWorkingSpace> space;
    if (!settings.profile.isEmpty()) {
        space = CmykWorkingSpace::from_profile_file(to_filesystem_path(settings.profile), settings.intent,
                                                    settings.black_point_compensation);
    }
    if (space == nullptr) {
        std::vector<std::uint8_t> bytes = bundled_cmyk_profile();
        space = CmykWorkingSpace::from_icc_profile(std::move(bytes), settings.intent,
                                                   settings.black_point_compensation);
    }
    return space != nullptr ? space : CmykWorkingSpace::formula();
}

std::shared_ptr<const CmykProofTransform> cmyk_gamut_check() {
    std::shared_ptr<const CmykWorkingSpace> current = working_cmyk_space();
    static std::mutex mutex;
    static std::shared_ptr<const CmykWorkingSpace> built_for;
    static std::shared_ptr<const CmykProofTransform> cached;
    std::lock_guard lock(mutex);
    if (current != built_for) {
        built_for = std::move(current);
        cached = CmykProofTransform::create(built_for, true, true);
    }
    return cached;
}

}  // namespace velmor::ui
