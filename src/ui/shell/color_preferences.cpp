/*
 * Turns stored color settings into the CMYK working space and keeps the choice for opening RGB
 * images. install_stored_cmyk_working_space() reads the settings, has cmyk_working_space_for()
 * build a space from the chosen profile, the bundled one or plain formulas, and makes it the
 * current one. The bundled profile is searched for once per process, and its bytes and problem
 * text are shared from then on. cmyk_gamut_check() follows whichever space is current, so it needs
 * no call when that changes.
 */
#include "ui/shell/color_preferences.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/color/icc_transform.h"
#include "core/color/installed_profiles.h"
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

// These are free functions without a tr() of their own, so the translation context is named here;
// existing translations are found only under this exact name.
QString tr_color(const char* text) {
    return QCoreApplication::translate("velmor::ui::ColorPreferences", text);
}

QString shown_path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The same size limits as a profile file chosen by the user.
constexpr std::uintmax_t kMinProfileBytes = 128;
// Both limits are inclusive: a file of 128 or of 16777216 bytes passes the size test, one of 127
// or 16777217 does not.
constexpr std::uintmax_t kMaxProfileBytes = 16 * 1024 * 1024;

// The file's bytes when they make a usable CMYK profile; else the reason.
std::vector<std::uint8_t> read_cmyk_profile(const std::filesystem::path& path, QString& problem) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const QString unreadable = tr_color("\"%1\" could not be read.").arg(shown_path(path));
    if (error) {
        problem = unreadable;
        return {};
    }
    if (size < kMinProfileBytes || size > kMaxProfileBytes) {
        problem = tr_color("\"%1\" is not a CMYK profile Velmor can use: it holds %2 bytes.")
                      .arg(shown_path(path), QString::number(size));
        return {};
    }
    // The size was bounded above, so this allocates at most 16 MiB and the narrowing cast loses
    // nothing.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream file(path, std::ios::binary);
    // A read that ends early also fails, so a file that shrank after its size was taken is
    // reported instead of returned with zeros at its end.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        problem = unreadable;
        return {};
    }
    // The check consumes the vector it is given, so it gets a copy and the original is left to
    // return. It uses a fixed intent, not the stored one; cmyk_working_space_for() therefore still
    // tests its own result for null.
    std::vector<std::uint8_t> probe = bytes;
    if (CmykWorkingSpace::from_icc_profile(std::move(probe), RenderingIntent::relative_colorimetric, true) ==
        nullptr) {
        problem = tr_color("\"%1\" is not a CMYK profile Velmor can use.").arg(shown_path(path));
        return {};
    }
    return bytes;
}

const CmykProfileSource& bundled_source() {
    // Initialized on first use, even with several threads calling, and never searched again: a
    // profile installed later is noticed only after a restart. The references handed out by the
    // two bundled_cmyk_profile functions point into this object.
    static const CmykProfileSource source = [] {
        // An installed "USWebCoatedSWOP.icc" comes before ghostscript's profile.
        std::vector<std::filesystem::path> candidates;
        if (std::filesystem::path automatic = automatic_cmyk_profile_path(); !automatic.empty()) {
            candidates.push_back(std::move(automatic));
        }
        const std::span<const std::filesystem::path> free = bundled_cmyk_profile_candidates();
        candidates.insert(candidates.end(), free.begin(), free.end());
        return find_cmyk_profile(candidates);
    }();
    return source;
}

}  // namespace

CmykWorkingSettings stored_cmyk_working_settings() {
    QSettings settings = app_settings();
    CmykWorkingSettings result;
    result.profile = settings.value(kCmykProfileKey, QString()).toString();
    const std::string token = settings.value(kCmykIntentKey, QString()).toString().toStdString();
    // A token that is not recognized falls back to relative colorimetric instead of failing the
    // load.
    result.intent = rendering_intent_from_token(token).value_or(RenderingIntent::relative_colorimetric);
    result.black_point_compensation = settings.value(kCmykBpcKey, true).toBool();
    return result;
}

void set_stored_cmyk_working_settings(const CmykWorkingSettings& settings) {
    QSettings store = app_settings();
    store.setValue(kCmykProfileKey, settings.profile);
    // A string_view need not end in a null character, so its length is passed along.
    const std::string_view token = rendering_intent_token(settings.intent);
    store.setValue(kCmykIntentKey, QString::fromUtf8(token.data(), static_cast<qsizetype>(token.size())));
    store.setValue(kCmykBpcKey, settings.black_point_compensation);
}

// The ask flag wins: with it set, the convert flag is not even read. With neither key stored the
// result is ConvertToSrgb.
RgbProfileOpenChoice stored_rgb_profile_open_choice() {
    if (read_flag(kAskRgbProfileKey, false)) {
        return RgbProfileOpenChoice::Ask;
    }
    return read_flag(kConvertRgbProfileKey, true) ? RgbProfileOpenChoice::ConvertToSrgb
                                                  : RgbProfileOpenChoice::KeepProfile;
}

// Ask is stored as ask=true, convert=true; ConvertToSrgb as false, true; KeepProfile as false,
// false. Both keys are written each time, so no flag of an earlier choice survives.
void set_stored_rgb_profile_open_choice(RgbProfileOpenChoice choice) {
    QSettings store = app_settings();
    store.setValue(kAskRgbProfileKey, choice == RgbProfileOpenChoice::Ask);
    store.setValue(kConvertRgbProfileKey, choice != RgbProfileOpenChoice::KeepProfile);
}

// Ignores the ask flag, so it is also true after Ask was stored.
bool stored_convert_rgb_profiles_on_open() {
    return read_flag(kConvertRgbProfileKey, true);
}

std::span<const std::filesystem::path> bundled_cmyk_profile_candidates() {
    return free_cmyk_profile_candidates();
}

// The first usable candidate wins, so the order of the list is the order of preference. On success
// problem stays empty; otherwise bytes stays empty and problem says why.
CmykProfileSource find_cmyk_profile(std::span<const std::filesystem::path> candidates) {
    CmykProfileSource source;
    QString first_problem;
    QStringList looked_in;
    for (const std::filesystem::path& candidate : candidates) {
        looked_in << shown_path(candidate);
        std::error_code error;
        // With the error_code form, a path that can't be examined counts as absent and the search
        // goes on instead of throwing.
        if (!std::filesystem::exists(candidate, error)) {
            continue;
        }
        QString problem;
        std::vector<std::uint8_t> bytes = read_cmyk_profile(candidate, problem);
        // Empty can stand for failure because a file that passes holds at least 128 bytes.
        if (!bytes.empty()) {
            source.bytes = std::move(bytes);
            source.path = candidate;
            return source;
        }
        // Only the first broken file is reported; if A is missing and B and C are unusable, the
        // message is about B.
        if (first_problem.isEmpty()) {
            first_problem = problem;
        }
    }
    const QString fallback = tr_color("CMYK colors are converted by plain formulas instead.");
    if (!first_problem.isEmpty()) {
        source.problem = first_problem + QLatin1Char(' ') + fallback;
    } else {
        source.problem = tr_color("No CMYK profile was found at %1; ghostscript's default_cmyk.icc comes with the "
                                  "package libgs-common.")
                             .arg(looked_in.join(QStringLiteral(", "))) +
                         QLatin1Char(' ') + fallback;
    }
    return source;
}

const std::vector<std::uint8_t>& bundled_cmyk_profile() {
    return bundled_source().bytes;
}

const QString& bundled_cmyk_profile_problem() {
    return bundled_source().problem;
}

void install_stored_cmyk_working_space() {
    const CmykWorkingSettings settings = stored_cmyk_working_settings();
    std::shared_ptr<const CmykWorkingSpace> space = cmyk_working_space_for(settings);
    // Must be worked out before the move below, which leaves space null. Choosing "formula" on
    // purpose is not a lack worth reporting.
    const bool lacks_profile = !space->has_profile() && settings.profile != QStringLiteral("formula");
    set_working_cmyk_space(std::move(space));
    if (lacks_profile && !bundled_cmyk_profile_problem().isEmpty()) {
        static std::once_flag reported;
        std::call_once(reported, [] {
            std::fprintf(stderr, "velmor: %s\n", bundled_cmyk_profile_problem().toUtf8().constData());
            std::fflush(stderr);
        });
    }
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
        // The bundled bytes are shared for the whole process, so a copy is moved in.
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
    // Compares pointers, not contents. built_for keeps the old space alive, so a new one can't
    // reuse its address and be mistaken for it. A null result is cached too and not retried until
    // the working space changes.
    if (current != built_for) {
        built_for = std::move(current);
        cached = CmykProofTransform::create(built_for, true, true);
    }
    return cached;
}

}  // namespace velmor::ui
