// The GEGL bridge: locating and starting the companion program, the offer
// rules and settings of listed operations, running one operation over a
// pixel buffer, the scan with its cache, the About GEGL dialog and the GIMP
// layer-effect runner.

#include "ui/filters/gegl_filters.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <variant>

#include "core/model/pixel_buffer.h"
#include "filters/filter_progress.h"
#include "formats/xcf/xcf_effect_runner.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/text_file_save.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

constexpr const char* kContext = "GeglFilters";
constexpr int kListTimeoutMs = 60000;
constexpr int kStartTimeoutMs = 10000;
constexpr int kPollMs = 100;
constexpr int kKillWaitMs = 2000;
// Part of the cache key: another number makes stored listings miss, so the helper is asked again.
// Change it whenever the stored listing's form or meaning changes.
constexpr int kCacheFormat = 3;
// Bounds beyond plus or minus this value are cut to it, and a suggested slider bound that reaches
// it counts as open-ended in apply_range.
constexpr double kRangeLimit = 1000000.0;
constexpr double kUnsignedMaximum = 2147483647.0;
constexpr const char* kGeglSiteHost = "gegl.org";

// With the default n of -1 a "%n" in the text is left alone; a count of 0 or more fills it in and
// selects the plural form.
QString gegl_tr(const char* text, int n = -1) { return QCoreApplication::translate(kContext, text, nullptr, n); }

// Locale folders relative to the library folder, then the system's.
QStringList locale_candidates(const QDir& library_folder) {
    return {library_folder.filePath(QStringLiteral("../share/locale")),
            library_folder.filePath(QStringLiteral("../../../Resources/gegl/share/locale")),
            QStringLiteral("/usr/share/locale")};
}

// Must run before the process is started, since QProcess hands over the environment at start. An
// empty language leaves the inherited LANGUAGE as it is.
void prepare_helper(QProcess& process, const GeglHelperCommand& command, const QString& language) {
    process.setProcessEnvironment(gegl_helper_environment(command, language, QProcessEnvironment::systemEnvironment()));
}

void trace(const char* label, const std::string& subject, long long bytes) {
    // The variable is read once, at the first call; changing it later in the same process has no
    // effect.
    static const bool on = qEnvironmentVariableIntValue("VELMOR_GEGL_TRACE") != 0;
    if (on) {
        std::fprintf(stderr, "gegl: %s %s (%lld bytes)\n", label, subject.c_str(), bytes);
        std::fflush(stderr);
    }
}

// ---- Offered operations and their settings.

struct GeglSetting {
    // The property's name as the listing gives it. It is the key into the invocation's parameters
    // and also the name on the "set" line.
    std::string name;
    // The type letter sent on the "set" line: i and u for whole numbers, f and d for real ones, b
    // for a flag, e for an enum and c for a color.
    char kind = 'f';
    // Filled for enums only. The dialog's value is the choice's nick, while the request needs the
    // number behind it.
    std::map<std::string, int> enum_values;
};

// What a registered filter needs at run time. The settings follow the order of the definition's
// parameters, because scan_gegl_filters appends to both together.
struct GeglOperationEntry {
    std::string operation;
    std::vector<GeglSetting> settings;
};

// The names are lower case and compared whole, so the caller lowers the categories first. One
// match among an operation's categories is enough to refuse it.
bool excluded_category(const QString& category) {
    static const std::set<QString> kExcludedCategories = {
        QStringLiteral("core"),      QStringLiteral("programming"), QStringLiteral("hidden"),
        QStringLiteral("meta"),      QStringLiteral("json"),        QStringLiteral("video"),
        QStringLiteral("compositors"), QStringLiteral("blend"),     QStringLiteral("transform"),
        QStringLiteral("vector"),    QStringLiteral("svgfilter"),   QStringLiteral("input"),
        QStringLiteral("output"),    QStringLiteral("debug")};
    return kExcludedCategories.contains(category);
}

bool excluded_by_name(const QString& name) {
    static const std::array<QString, 7> kExcluded = {
        QStringLiteral("gegl:median-blur"), QStringLiteral("gegl:focus-blur"), QStringLiteral("gegl:dropshadow"),
        QStringLiteral("gegl:absolute"),    QStringLiteral("gegl:unpremultiply"), QStringLiteral("gegl:tile"),
        QStringLiteral("gegl:rectangle")};
    // These names must match in full, so "gegl:tile" does not shut out another operation whose
    // name merely begins that way. The fragments below match anywhere in the name.
    if (std::find(kExcluded.begin(), kExcluded.end(), name) != kExcluded.end()) {
        return true;
    }
    for (const char* fragment : {"inpaint", "seamless-clone", "red-eye", "heal"}) {
        if (name.contains(QLatin1String(fragment))) {
            return true;
        }
    }
    return false;
}

// The values are the words color_setting understands. "default" has no color text there, so the
// setting is left out of the request.
const std::vector<FilterParameterOption>& color_choices() {
    static const std::vector<FilterParameterOption> kColorChoices = {{"default", "Default"},
                                                                     {"foreground", "Foreground Color"},
                                                                     {"background", "Background Color"},
                                                                     {"black", "Black"},
                                                                     {"white", "White"}};
    return kColorChoices;
}

// The fallback also applies when the value is present but is not a number.
double number(const QJsonObject& object, const char* key, double fallback = 0.0) {
    return object.value(QLatin1String(key)).toDouble(fallback);
}

// Minimum and maximum, the slider range and, for real kinds, the step.
void apply_range(const QJsonObject& property, bool real, FilterParameterDefinition& definition) {
    const double minimum = std::clamp(number(property, "min"), -kRangeLimit, kRangeLimit);
    // The maximum is raised to the minimum if it lies below, so the later std::clamp in
    // clamped_default gets ordered bounds.
    const double maximum = std::max(std::clamp(number(property, "max"), -kRangeLimit, kRangeLimit), minimum);
    definition.minimum = minimum;
    definition.maximum = maximum;
    // Both suggestions are needed; with only one of them the slider range stays unset.
    if (property.contains(QLatin1String("uiMin")) && property.contains(QLatin1String("uiMax"))) {
        const double ui_min = number(property, "uiMin");
        const double ui_max = number(property, "uiMax");
        const double fallback = number(property, "default");
        double low = ui_min;
        double high = ui_max;
        if (ui_min <= -kRangeLimit || ui_max >= kRangeLimit) {
            // Open-ended pixel distances get 0 to 4096, or -4096 to 4096 when the default is
            // negative. Other values get a range around zero: a default of 20 gives -40 to 40, and
            // a default of 0 gives -10 to 10.
            if (definition.scales_with_image) {
                low = fallback >= 0.0 ? 0.0 : -4096.0;
                high = 4096.0;
            } else {
                high = std::max(2.0 * std::abs(fallback), 10.0);
                low = -high;
            }
        } else if (!real && !definition.scales_with_image) {
            // A wide plain integer range gets a slider for the usual values.
            if (property.value(QLatin1String("role")).toString().isEmpty() && number(property, "min") == ui_min &&
                number(property, "max") == ui_max && ui_max - ui_min > 1024.0) {
                // For 0 to 10000 with a default of 5 the slider ends at 256, and with a default of
                // 100 at 400. The minimum plus one keeps it from collapsing when the range starts
                // high. The typed range is not narrowed.
                high = std::max({4.0 * fallback, 256.0, ui_min + 1.0});
            }
        }
        // The slider is fitted into the allowed range last: -40 to 40 over a minimum of 0 becomes
        // 0 to 40. Its upper end is never below its lower one.
        const double slider_minimum = low < minimum ? minimum : (low > maximum ? maximum : low);
        const double slider_maximum = std::max(high > maximum ? maximum : high, slider_minimum);
        definition.slider_minimum = slider_minimum;
        definition.slider_maximum = slider_maximum;
    }
    if (real) {
        const int digits = property.contains(QLatin1String("digits"))
                               ? property.value(QLatin1String("digits")).toInt()
                               : -1;
        // Two digits give a step of 0.01; six are cut to four and give 0.0001.
        if (digits >= 0) {
            definition.step = std::pow(10.0, -std::min(digits, 4));
        } else {
            // Runs after the slider range is settled, because a short slider needs finer steps: 0
            // to 1 gets 0.01 and 0 to 100 gets 0.1. Without a slider range the full bounds count.
            const double span =
                definition.slider_maximum.value_or(maximum) - definition.slider_minimum.value_or(minimum);
            definition.step = span <= 2.0 ? 0.01 : 0.1;
        }
    }
}

// Call apply_range first: the bounds are dereferenced without a test.
double clamped_default(const QJsonObject& property, const FilterParameterDefinition& definition) {
    return std::clamp(number(property, "default"), *definition.minimum, *definition.maximum);
}

// Translates one listed property into the dialog's parameter and fills `setting` as the matching
// request side. Without a value the caller must drop both, as `setting` may be half filled by
// then.
std::optional<FilterParameterDefinition> parameter_for(const QJsonObject& property, GeglSetting& setting) {
    const QString kind = property.value(QLatin1String("kind")).toString();
    const QString name = property.value(QLatin1String("name")).toString();
    const QString label = property.value(QLatin1String("label")).toString();
    FilterParameterDefinition definition;
    definition.name = name.toStdString();
    definition.label = (label.isEmpty() ? name : label).toStdString();
    definition.object_name = "geglParam_" + definition.name;
    definition.kind = FilterParameterKind::Integer;
    setting.name = definition.name;
    // The unit is settled before the kind, because apply_range reads scales_with_image to choose
    // the slider range.
    const QString unit = property.value(QLatin1String("unit")).toString();
    if (unit == QLatin1String("degree")) {
        definition.unit = FilterParameterUnit::Degrees;
    } else if (unit == QLatin1String("pixel-coordinate") || unit == QLatin1String("pixel-distance")) {
        definition.unit = FilterParameterUnit::Pixels;
        definition.scales_with_image = true;
    }
    if (kind == QLatin1String("int") || kind == QLatin1String("uint") || kind == QLatin1String("seed")) {
        setting.kind = kind == QLatin1String("int") ? 'i' : 'u';
        apply_range(property, false, definition);
        if (kind != QLatin1String("int")) {
            // Unsigned kinds cannot go below 0, whatever the listing says. The default is clamped
            // afterwards, so it respects the tightened bounds.
            definition.minimum = std::max(*definition.minimum, 0.0);
            definition.maximum = std::min(*definition.maximum, kUnsignedMaximum);
            if (kind == QLatin1String("seed")) {
                definition.presentation = FilterParameterPresentation::Seed;
            }
        }
        // Truncation drops the fraction toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
        definition.default_value = static_cast<std::int64_t>(std::trunc(clamped_default(property, definition)));
    } else if (kind == QLatin1String("float") || kind == QLatin1String("double")) {
        setting.kind = kind == QLatin1String("float") ? 'f' : 'd';
        definition.kind = FilterParameterKind::Real;
        apply_range(property, true, definition);
        definition.default_value = clamped_default(property, definition);
    } else if (kind == QLatin1String("bool")) {
        setting.kind = 'b';
        definition.kind = FilterParameterKind::Boolean;
        definition.default_value = property.value(QLatin1String("default")).toBool(false);
    } else if (kind == QLatin1String("enum")) {
        setting.kind = 'e';
        definition.kind = FilterParameterKind::Choice;
        const int default_number = property.value(QLatin1String("default")).toInt(0);
        std::string default_nick;
        const QJsonArray choices = property.value(QLatin1String("choices")).toArray();
        for (const QJsonValue& entry : choices) {
            const QJsonObject choice = entry.toObject();
            const std::string nick = choice.value(QLatin1String("nick")).toString().toStdString();
            // Choices are told apart by nick, so one without a nick is skipped and a repeated nick
            // keeps its first number.
            if (nick.empty() || setting.enum_values.contains(nick)) {
                continue;
            }
            const int value = choice.value(QLatin1String("value")).toInt(0);
            setting.enum_values.emplace(nick, value);
            const QString choice_label = choice.value(QLatin1String("label")).toString();
            definition.options.push_back({nick, choice_label.isEmpty() ? nick : choice_label.toStdString()});
            // The listing gives the default as a number. If several choices share it, the first
            // one names the default.
            if (value == default_number && default_nick.empty()) {
                default_nick = nick;
            }
        }
        if (definition.options.empty()) {
            return std::nullopt;
        }
        // A default number that matches no choice falls back to the first option, so the dialog
        // starts on a valid entry.
        definition.default_value = default_nick.empty() ? definition.options.front().value : default_nick;
    } else if (kind == QLatin1String("color")) {
        setting.kind = 'c';
        definition.kind = FilterParameterKind::Choice;
        definition.options = color_choices();
        definition.default_value = std::string("default");
    } else {
        // An unknown kind costs only this one setting; the operation remains available without it.
        return std::nullopt;
    }
    return definition;
}

// ---- Running.

const char* format_name(const PixelFormat& format) {
    if (format.color_model != ColorMode::rgb || (format.channel_count != 3 && format.channel_count != 4)) {
        return nullptr;
    }
    const bool alpha = format.channel_count == 4;
    switch (format.depth) {
    case BitDepth::u8: return alpha ? "R'G'B'A u8" : "R'G'B' u8";
    case BitDepth::u16: return alpha ? "R'G'B'A u16" : "R'G'B' u16";
    case BitDepth::f32: return alpha ? "RGBA float" : "RGB float";
    }
    return nullptr;
}

// Serves only to ask for cancellation: the arguments always say 0 of 1. Without a progress object
// or callback the run cannot be cancelled.
bool keep_going(const FilterProgress* progress) {
    return progress == nullptr || !progress->callback || progress->callback(0, 1, FilterProgressStage{});
}

// Waits up to two seconds for the killed process before the exception unwinds the caller's
// QProcess. The caller has not written to its pixels at that point.
[[noreturn]] void cancel_run(QProcess& process) {
    process.kill();
    process.waitForFinished(kKillWaitMs);
    throw FilterCancelled();
}

// Turns a dialog value into the text of a "set" line. No value means that the pair of kind and
// value does not fit, and run_operation then leaves the setting out instead of failing.
std::optional<std::string> value_text(const GeglSetting& setting, const FilterParameterValue& value,
                                      const FilterInvocation& invocation) {
    const bool numeric = setting.kind == 'i' || setting.kind == 'u' || setting.kind == 'f' || setting.kind == 'd' ||
                         setting.kind == 'b';
    const bool real = setting.kind == 'f' || setting.kind == 'd';
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return numeric ? std::optional(std::to_string(*whole)) : std::nullopt;
    }
    if (const auto* fraction = std::get_if<double>(&value)) {
        if (real) {
            // 17 significant digits are enough to read the same double back.
            return QString::number(*fraction, 'g', 17).toStdString();
        }
        if (numeric && std::isfinite(*fraction)) {
            // Whole kinds get the nearest integer, with halves going away from zero: 2.5 is sent
            // as 3.
            return std::to_string(std::llround(*fraction));
        }
        return std::nullopt;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return numeric ? std::optional(std::string(*flag ? "1" : "0")) : std::nullopt;
    }
    // The other types were handled above, so a string is expected here; std::get throws for
    // anything else.
    const std::string& text = std::get<std::string>(value);
    if (setting.kind == 'e') {
        // A nick the listing did not name has no number to send, so the setting is omitted.
        const auto found = setting.enum_values.find(text);
        return found != setting.enum_values.end() ? std::optional(std::to_string(found->second)) : std::nullopt;
    }
    if (setting.kind == 'c') {
        std::string color = color_setting(text, invocation);
        return color.empty() ? std::nullopt : std::optional(std::move(color));
    }
    return std::nullopt;
}

void run_operation(const GeglHelperCommand& command, const GeglOperationEntry& item, const FilterInvocation& invocation,
                   PixelBuffer& pixels, const FilterProgress* progress) {
    QByteArray lines;
    // Walks the listed settings and not the invocation's parameters, so a parameter the operation
    // does not have is never sent. A radius of 2.5 becomes "set f radius 2.5".
    for (const GeglSetting& setting : item.settings) {
        const auto found = invocation.parameters.find(setting.name);
        if (found == invocation.parameters.end()) {
            continue;
        }
        const std::optional<std::string> text = value_text(setting, found->second, invocation);
        if (!text) {
            continue;
        }
        lines += "set ";
        lines += setting.kind;
        lines += ' ';
        lines += QByteArray::fromStdString(setting.name);
        lines += ' ';
        lines += QByteArray::fromStdString(*text);
        lines += '\n';
    }
    run_request(command, item.operation, lines, pixels, progress);
}

// ---- Scan and cache.

QString fingerprint(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3")
        .arg(path)
        .arg(info.size())
        .arg(info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch());
}

QJsonObject cached_listing(const QString& key) {
    QFile file(gegl_operation_cache_path());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A damaged file parses to an empty object whose key does not match. Missing, broken and
    // outdated caches thus all end in an empty result, which makes the scan ask the helper.
    const QJsonObject cache = QJsonDocument::fromJson(file.readAll()).object();
    if (cache.value(QLatin1String("key")).toString() != key) {
        return {};
    }
    return cache.value(QLatin1String("list")).toObject();
}

// The file holds a single listing, so storing one for another language or library replaces the
// last. Failure to write is ignored; the next scan just lists again.
void store_listing(const QString& key, const QJsonObject& listing) {
    const QString path = gegl_operation_cache_path();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return;
    }
    QJsonObject cache;
    cache.insert(QStringLiteral("key"), key);
    cache.insert(QStringLiteral("list"), listing);
    (void)save_text_file_atomically(path, QJsonDocument(cache).toJson(QJsonDocument::Compact));
}

// Reading empties the process's error buffer, so a second call would return nothing new. White
// space is trimmed before the limit counts.
QString trimmed_error(QProcess& process, int limit) {
    return QString::fromUtf8(process.readAllStandardError()).trimmed().left(limit);
}

// What the companion wrote on standard error or, when it wrote nothing, how
// it ended, so that a failure never reaches the user without a cause.
QString failure_cause(QProcess& process, int limit) {
    const QString written = trimmed_error(process, limit);
    if (!written.isEmpty()) {
        return written;
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        // QProcess keeps the signal's number as the exit code of a crash.
        const int signal_number = process.exitCode();
        // Signal 11, for example, gives "SEGV" and the message names SIGSEGV.
        const char* abbreviation = signal_number > 0 ? ::sigabbrev_np(signal_number) : nullptr;
        return abbreviation != nullptr
                   ? gegl_tr("Velmor's GEGL helper was ended by signal %1 (SIG%2).")
                         .arg(QString::number(signal_number), QString::fromLatin1(abbreviation))
                   : gegl_tr("Velmor's GEGL helper was ended by signal %1.").arg(QString::number(signal_number));
    }
    if (process.exitCode() != 0) {
        return gegl_tr("Velmor's GEGL helper ended with exit status %1 and gave no reason.")
            .arg(QString::number(process.exitCode()));
    }
    // A silent exit with status 0 has no cause of its own; run_request then reports the number of
    // bytes received.
    return {};
}

// The operations offered by the newest scan, for the layer-effect runner.
struct OfferedOperations {
    std::mutex mutex;
    // A key from command_key always contains a newline, so the empty initial value cannot match a
    // real command.
    QString command;  // the program and library the names were listed with; empty before a scan
    std::set<std::string> names;
};

QString command_key(const GeglHelperCommand& command) { return command.program + QLatin1Char('\n') + command.library; }

OfferedOperations& offered_operations() {
    static OfferedOperations offered;
    return offered;
}

// Replaces the whole set, so only the command scanned last is remembered. The key and the names
// change under one lock and always belong together.
void remember_offered(const GeglHelperCommand& command, std::set<std::string> names) {
    OfferedOperations& offered = offered_operations();
    std::lock_guard lock(offered.mutex);
    offered.command = command_key(command);
    offered.names = std::move(names);
}

// The offer rules need the operation's listing: without a scan of this
// command yet, one is made (the cache usually answers it).
bool operation_is_offered(const GeglHelperCommand& command, const std::string& operation) {
    OfferedOperations& offered = offered_operations();
    {
        // This lock must be released before the scan below, because scan_gegl_filters ends in
        // remember_offered, which takes the same mutex.
        std::lock_guard lock(offered.mutex);
        if (offered.command == command_key(command)) {
            return offered.names.contains(operation);
        }
    }
    (void)scan_gegl_filters(command, QStringLiteral("en"));
    // The command is compared again, since the scan may have failed, leaving the old names, or
    // another thread may have scanned a different command meanwhile. Either way the answer is no.
    std::lock_guard lock(offered.mutex);
    return offered.command == command_key(command) && offered.names.contains(operation);
}

// The label has no parent yet; the layout it is added to gives it one. Target and text are escaped
// because both end up inside rich text.
QLabel* link_label(const QString& object_name, const QString& target, const QString& text) {
    auto* label = new QLabel;
    label->setObjectName(object_name);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(true);
    set_themed_label_text(*label, QStringLiteral("<a style=\"color:@accent\" href=\"%1\">%2</a>")
                                      .arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    return label;
}

}  // namespace

// ---- Location and launch.

QString gegl_helper_path() {
    // The helper is expected beside the running program. Nothing is checked here, so callers test
    // for the file themselves.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velmor-gegl-host"));
}

QString bundled_gegl_library() {
#ifdef VELMOR_SYSTEM_GEGL_LIBRARY
    const QString library = QStringLiteral(VELMOR_SYSTEM_GEGL_LIBRARY);
    // Empty when the library is gone as well as when the build names none;
    // install_xcf_effect_runner treats both as GEGL being unavailable.
    return QFileInfo::exists(library) ? QDir::cleanPath(library) : QString();
#else
    return {};
#endif
}

GeglHelperCommand bundled_gegl_command(const QString& library) {
    // The library appears twice: as an argument for the helper, and as the field from which the
    // environment and the fingerprint are derived. The mode switches are appended by the callers.
    return GeglHelperCommand{gegl_helper_path(), {QStringLiteral("--gegl"), library}, library};
}

QProcessEnvironment gegl_helper_environment(const GeglHelperCommand& command, const QString& language,
                                            QProcessEnvironment base) {
    const QDir folder(QFileInfo(command.library).absolutePath());
    // Prefers the first folder name and takes the second without testing it. For
    // /usr/lib/libgegl.so without a gegl-modules folder beside it, GEGL_PATH becomes
    // /usr/lib/gegl-0.4.
    const auto beside = [&folder](const char* wanted, const char* fallback) {
        return folder.filePath(QString::fromLatin1(folder.exists(QLatin1String(wanted)) ? wanted : fallback));
    };
    // Values inherited from the user's environment are replaced, so the modules match the chosen
    // library.
    base.insert(QStringLiteral("GEGL_PATH"), beside("gegl-modules", "gegl-0.4"));
    base.insert(QStringLiteral("BABL_PATH"), beside("babl-extensions", "babl-0.1"));
    // The first existing folder wins, so one shipped with the library comes before the system's.
    // If none exists, the variable keeps whatever the base had.
    for (const QString& candidate : locale_candidates(folder)) {
        if (QFileInfo(candidate).isDir()) {
            base.insert(QStringLiteral("VELMOR_GEGL_LOCALE_DIR"), QDir::cleanPath(candidate));
            break;
        }
    }
    if (!language.isEmpty()) {
        base.insert(QStringLiteral("LANGUAGE"), language);
    }
    return base;
}

// ---- Offer rules.

bool gegl_operation_offered(const QJsonObject& operation, QString* reason) {
    // The reason is optional; the scan passes null because it only needs the verdict.
    const auto refuse = [reason](const char* why) {
        if (reason != nullptr) {
            *reason = QString::fromLatin1(why);
        }
        return false;
    };
    const QString name = operation.value(QLatin1String("name")).toString();
    // scan_gegl_filters relies on this prefix when it cuts five characters off the name.
    if (!name.startsWith(QLatin1String("gegl:"))) {
        return refuse("not a gegl: operation");
    }
    const QStringList categories =
        operation.value(QLatin1String("categories")).toString().toLower().split(QLatin1Char(':'));
    const bool input = operation.value(QLatin1String("input")).toBool(false);
    const bool output = operation.value(QLatin1String("output")).toBool(false);
    // A second input called aux rules an operation out, since a run supplies the pixels of one
    // layer only.
    const bool aux = output && operation.value(QLatin1String("aux")).toBool(false);
    const bool filter = input && !aux;
    // An operation without any input is accepted only if it is listed as a renderer, which draws
    // its picture by itself.
    const bool render = !input && !aux && categories.contains(QStringLiteral("render"));
    if (!output || !(filter || render)) {
        return refuse("not a one-input image filter or a render operation");
    }
    // Splitting an empty text yields one empty entry and not an empty list, so the joined text is
    // tested.
    if (categories.join(QString()).isEmpty()) {
        return refuse("no category");
    }
    for (const QString& category : categories) {
        if (excluded_category(category)) {
            return refuse("category not offered");
        }
    }
    if (excluded_by_name(name)) {
        return refuse("excluded by name (docs/legal-constraints.md)");
    }
    // One such property refuses the whole operation, unlike the kinds parameter_for does not know,
    // which only lose their own setting.
    for (const QJsonValue& property : operation.value(QLatin1String("properties")).toArray()) {
        const QString kind = property.toObject().value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("string") || kind == QLatin1String("other")) {
            return refuse("a setting Velmor cannot hold (text, path, curve, buffer)");
        }
    }
    return true;
}

// ---- Running.

std::string color_setting(const std::string& choice, const FilterInvocation& invocation) {
    if (choice == "black") {
        return "0 0 0 1";
    }
    if (choice == "white") {
        return "1 1 1 1";
    }
    // An empty result tells value_text to send no color; this is the path "default" takes.
    if (choice != "foreground" && choice != "background") {
        return {};
    }
    const RgbColor color = choice == "foreground" ? invocation.foreground : invocation.background;
    // Samples of 0 to 255 are scaled to 0 to 1 with six significant digits: 255, 128, 0 becomes "1
    // 0.501961 0 1", where the last 1 is full opacity.
    const auto part = [](std::uint8_t sample) { return QString::number(sample / 255.0, 'g', 6); };
    return QStringLiteral("%1 %2 %3 1").arg(part(color.r), part(color.g), part(color.b)).toStdString();
}

// Sends a text header and the raw pixels to a new helper process and reads the filtered pixels
// back. The buffer is written only after a complete answer, so a failed or cancelled run leaves it
// unchanged. `settings` must hold finished "set" lines, each with its newline.
void run_request(const GeglHelperCommand& command, const std::string& operation, const QByteArray& settings,
                 PixelBuffer& pixels, const FilterProgress* progress) {
    const char* format = format_name(pixels.format());
    if (format == nullptr) {
        throw std::runtime_error(gegl_tr("GEGL filters run on RGB layers only.").toStdString());
    }
    const int width = pixels.width();
    const int height = pixels.height();
    // An empty buffer is a success with nothing to do, and no process is started for it.
    if (width < 1 || height < 1) {
        return;
    }
    // Rows may be padded in memory but travel without padding: 5 pixels of 4 bytes send 20 bytes
    // even if the stride is 32. Copies therefore go row by row.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * bytes_per_pixel(pixels.format());
    const std::size_t stride = pixels.stride_bytes();
    const std::size_t pixel_bytes = row_bytes * static_cast<std::size_t>(height);

    QByteArray request = "op " + QByteArray::fromStdString(operation) + '\n';
    request += "size " + QByteArray::number(width) + ' ' + QByteArray::number(height) + '\n';
    request += QByteArray("format ") + format + '\n';
    request += settings;
    request += "end\n";
    // The pixels begin right after the header's last newline, in the same byte array.
    const qsizetype header = request.size();
    request.resize(header + static_cast<qsizetype>(pixel_bytes));
    const std::span<const std::uint8_t> source = std::as_const(pixels).data();
    for (int y = 0; y < height; ++y) {
        std::copy_n(source.data() + static_cast<std::size_t>(y) * stride, row_bytes,
                    request.data() + header + static_cast<qsizetype>(static_cast<std::size_t>(y) * row_bytes));
    }
    trace("start", operation, request.size());

    QProcess process;
    prepare_helper(process, command, QString());
    process.setProgram(command.program);
    process.setArguments(command.arguments + QStringList{QStringLiteral("--gpl3"), QStringLiteral("--run")});
    process.start(QIODevice::ReadWrite);
    // Covers only the start; once the helper runs, no time limit applies and only a cancellation
    // stops it.
    if (!process.waitForStarted(kStartTimeoutMs)) {
        throw std::runtime_error(gegl_tr("Velmor's GEGL helper could not be started.").toStdString());
    }
    trace("started", operation, 0);
    process.write(request);
    // Lets go of this copy of the request, which is as large as the image, before the answer
    // builds up.
    request = QByteArray();
    QByteArray answer;
    while (process.bytesToWrite() > 0 && process.state() == QProcess::Running) {
        process.waitForBytesWritten(kPollMs);
        // Output is collected while the request is still being written. The loop also ends when
        // the helper stops early, which the checks after it turn into an error.
        answer += process.readAllStandardOutput();
        if (!keep_going(progress)) {
            cancel_run(process);
        }
    }
    // The helper sees the end of its input once the channel is closed.
    process.closeWriteChannel();
    trace("written", operation, 0);
    while (true) {
        if (process.waitForFinished(kPollMs)) {
            break;
        }
        answer += process.readAllStandardOutput();
        // waitForFinished also returns false for a process that has already ended, so the state is
        // checked to leave the loop.
        if (process.state() != QProcess::Running) {
            break;
        }
        if (!keep_going(progress)) {
            cancel_run(process);
        }
    }
    // Picks up what arrived between the last read and the exit; without it the size test could
    // fail on a good answer.
    answer += process.readAllStandardOutput();
    trace("finished", operation, answer.size());
    // A normal exit is not enough: the answer must have exactly the size of the pixels sent, or
    // the row copies below would read past its end.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
        static_cast<std::size_t>(answer.size()) == pixel_bytes) {
        const std::span<std::uint8_t> target = pixels.data();
        for (int y = 0; y < height; ++y) {
            std::copy_n(answer.constData() + static_cast<qsizetype>(static_cast<std::size_t>(y) * row_bytes),
                        row_bytes, target.data() + static_cast<std::size_t>(y) * stride);
        }
        return;
    }
    QString cause = failure_cause(process, 800);
    if (cause.isEmpty()) {
        cause = gegl_tr("Velmor's GEGL helper answered %1 of the %2 bytes of pixels.")
                    .arg(QString::number(answer.size()), QString::number(pixel_bytes));
    }
    throw std::runtime_error(
        gegl_tr("The GEGL filter %1 failed. %2").arg(QString::fromStdString(operation), cause).toStdString());
}

// ---- Scan and cache.

QString gegl_operation_cache_path() {
    // The variable moves the cache along with the settings; otherwise it lies in the platform's
    // folder for application data.
    const QString settings = qEnvironmentVariable("VELMOR_SETTINGS_DIR");
    const QString root = !settings.isEmpty()
                             ? QDir(settings).absoluteFilePath(QStringLiteral("Tolvane/Velmor"))
                             : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(root).filePath(QStringLiteral("gegl-filters/operations.json"));
}

// Builds the filter registry from the helper's listing, taken from the cache when its key still
// fits. On an error the registry stays null and the remembered names are untouched. A success also
// updates the names that operation_is_offered consults.
GeglFilterScanResult scan_gegl_filters(const GeglHelperCommand& command, const QString& language) {
    GeglFilterScanResult result;
    result.library = command.library;
    if (!QFileInfo::exists(gegl_helper_path())) {
        result.error = gegl_tr("Velmor's GEGL helper is missing from its program folder.");
        return result;
    }
    // The language is part of the key because the listing is requested in that language.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(kCacheFormat)
                            .arg(fingerprint(command.library), fingerprint(gegl_helper_path()), language);
    QJsonObject listing = cached_listing(key);
    if (listing.isEmpty()) {
        QProcess process;
        prepare_helper(process, command, language);
        process.setProgram(command.program);
        process.setArguments(command.arguments + QStringList{QStringLiteral("--gpl3"), QStringLiteral("--list")});
        process.start(QIODevice::ReadWrite);
        // The listing needs no input, so the helper gets an end of file at once.
        process.closeWriteChannel();
        const bool finished = process.waitForFinished(kListTimeoutMs);
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            // Stops a helper that ran out of time; for one that has already ended both calls have
            // no effect.
            process.kill();
            process.waitForFinished(kKillWaitMs);
            const QString cause =
                finished ? failure_cause(process, 400)
                         : gegl_tr("Velmor's GEGL helper gave no listing within %1 s.")
                               .arg(QString::number(kListTimeoutMs / 1000));
            result.error = gegl_tr("Velmor's GEGL could not be loaded. %1").arg(cause);
            return result;
        }
        listing = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        // A listing without operations is not cached, so the next scan asks the helper again and
        // does not repeat the empty result.
        if (!listing.value(QLatin1String("operations")).toArray().isEmpty()) {
            store_listing(key, listing);
        }
    }

    auto registry = std::make_shared<FilterRegistry>();
    const QJsonArray operations = listing.value(QLatin1String("operations")).toArray();
    // Counts all listed operations, including those refused or repeated below.
    result.operation_count = static_cast<int>(operations.size());
    result.version = listing.value(QLatin1String("version")).toString();
    std::set<std::string> offered;
    for (const QJsonValue& entry : operations) {
        const QJsonObject operation = entry.toObject();
        if (!gegl_operation_offered(operation, nullptr)) {
            continue;
        }
        const QString name = operation.value(QLatin1String("name")).toString();
        // Cuts off "gegl:", so "gegl:noise-rgb" becomes "noise-rgb", which also serves as the
        // title if the listing has none.
        const QString short_name = name.mid(5);
        auto item = std::make_shared<GeglOperationEntry>();
        item->operation = name.toStdString();
        FilterDefinition definition;
        definition.id = std::string(kGeglFilterIdPrefix) + short_name.toStdString();
        // A listing naming an operation twice keeps its first entry.
        if (registry->find(definition.id) != nullptr) {
            continue;
        }
        const QString title = operation.value(QLatin1String("title")).toString();
        definition.display_name = (title.isEmpty() ? short_name : title).toStdString();
        definition.catalog.category = FilterCategory{};
        definition.catalog.schema_version = 1;
        for (const QJsonValue& property : operation.value(QLatin1String("properties")).toArray()) {
            GeglSetting setting;
            if (std::optional<FilterParameterDefinition> parameter = parameter_for(property.toObject(), setting)) {
                // Parameter and setting are added together or not at all, which keeps the dialog
                // and the request in step.
                definition.catalog.parameters.push_back(std::move(*parameter));
                item->settings.push_back(std::move(setting));
            }
        }
        // Both callbacks share this one entry, read-only from here on. They copy the command too,
        // because they outlive this call.
        std::shared_ptr<const GeglOperationEntry> shared_entry = item;
        definition.default_apply = [command, shared_entry](PixelBuffer& pixels) {
            // Runs without a progress object, so this path cannot be cancelled.
            run_operation(command, *shared_entry, FilterInvocation{}, pixels, nullptr);
        };
        definition.catalog.executor = [command, shared_entry](const FilterRegistry&, const FilterInvocation& invocation,
                                                             PixelBuffer& pixels, const FilterProgress* progress) {
            run_operation(command, *shared_entry, invocation, pixels, progress);
        };
        const QStringList categories =
            operation.value(QLatin1String("categories")).toString().split(QLatin1Char(':'));
        // The first category alone decides the grouping: "Blur:artistic" is filed under "blur".
        result.categories[definition.id] = categories.isEmpty() ? QString() : categories.front().toLower();
        result.descriptions[definition.id] = operation.value(QLatin1String("description")).toString();
        result.licenses[definition.id] = operation.value(QLatin1String("license")).toString();
        // The remembered name is the full operation name, not the filter id, because layer effects
        // ask by operation.
        offered.insert(item->operation);
        // Registration comes last: it moves the definition away, and the maps above still need its
        // id.
        registry->register_filter(std::move(definition));
    }
    result.registry = std::move(registry);
    remember_offered(command, std::move(offered));
    return result;
}

QString gegl_category_label(const QString& category) {
    static const std::map<QString, const char*> kNames = {
        {QStringLiteral("artistic"), QT_TRANSLATE_NOOP("GeglFilters", "Artistic")},
        {QStringLiteral("blur"), QT_TRANSLATE_NOOP("GeglFilters", "Blur")},
        {QStringLiteral("color"), QT_TRANSLATE_NOOP("GeglFilters", "Color")},
        {QStringLiteral("distort"), QT_TRANSLATE_NOOP("GeglFilters", "Distort")},
        {QStringLiteral("dither"), QT_TRANSLATE_NOOP("GeglFilters", "Dither")},
        {QStringLiteral("edge-detect"), QT_TRANSLATE_NOOP("GeglFilters", "Edge Detect")},
        {QStringLiteral("enhance"), QT_TRANSLATE_NOOP("GeglFilters", "Enhance")},
        {QStringLiteral("frequency"), QT_TRANSLATE_NOOP("GeglFilters", "Frequency")},
        {QStringLiteral("generic"), QT_TRANSLATE_NOOP("GeglFilters", "Generic")},
        {QStringLiteral("grayscale"), QT_TRANSLATE_NOOP("GeglFilters", "Grayscale")},
        {QStringLiteral("illusions"), QT_TRANSLATE_NOOP("GeglFilters", "Illusions")},
        {QStringLiteral("light"), QT_TRANSLATE_NOOP("GeglFilters", "Light")},
        {QStringLiteral("map"), QT_TRANSLATE_NOOP("GeglFilters", "Map")},
        {QStringLiteral("noise"), QT_TRANSLATE_NOOP("GeglFilters", "Noise")},
        {QStringLiteral("render"), QT_TRANSLATE_NOOP("GeglFilters", "Render")},
        {QStringLiteral("segmentation"), QT_TRANSLATE_NOOP("GeglFilters", "Segmentation")},
        {QStringLiteral("tile"), QT_TRANSLATE_NOOP("GeglFilters", "Tile")},
        {QStringLiteral("tonemapping"), QT_TRANSLATE_NOOP("GeglFilters", "Tone Mapping")},
    };
    // The stored texts are only marked for translation; they are translated at each call, so the
    // static table does not fix a language.
    if (const auto found = kNames.find(category); found != kNames.end()) {
        return gegl_tr(found->second);
    }
    // A category the table does not know is made readable but not translated: "my-new-kind"
    // becomes "My New Kind". Skipping empty parts guarantees that part[0] exists.
    QStringList parts = category.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    for (QString& part : parts) {
        part[0] = part[0].toUpper();
    }
    return parts.join(QLatin1Char(' '));
}

QString gegl_filter_credit(const GeglFilterScanResult& result, const std::string& filter_id) {
    const auto found = result.licenses.find(filter_id);
    // An id without a recorded license gets the plain credit.
    const bool gpl3 = found != result.licenses.end() && found->second.startsWith(QLatin1String("GPL3"));
    // The space belongs to the version, so that without one the text reads "GEGL (gegl.org)" with
    // a single space.
    const QString version = result.version.isEmpty() ? QString() : QStringLiteral(" ") + result.version;
    const QString text =
        gpl3 ? gegl_tr("Filter from GEGL%1 (gegl.org), GPL-3") : gegl_tr("Filter from GEGL%1 (gegl.org)");
    return text.arg(version);
}

// ---- About GEGL and the layer-effect runner.

QString gegl_licenses_folder() {
    const QDir application(QCoreApplication::applicationDirPath());
    const QStringList candidates = {application.filePath(QStringLiteral("gegl/licenses")),
                                    application.filePath(QStringLiteral("../Resources/gegl/licenses")),
                                    application.filePath(QStringLiteral("../lib/velmor/gegl/licenses")),
                                    application.filePath(QStringLiteral("../share/licenses/velmor")),
                                    QStringLiteral("/usr/share/doc/libgegl-0.4-0")};
    // The first existing folder wins, with those shipped beside the program before the system's.
    // An empty result makes the dialog leave out its license link.
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isDir()) {
            return info.canonicalFilePath();
        }
    }
    return {};
}

// `result` may be null or lack a registry, as after a failed scan; the heading then may have no
// version and the count is 0.
void show_about_gegl(QWidget* parent, const GeglFilterScanResult* result) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("geglAboutDialog"));
    dialog.setWindowTitle(gegl_tr("About GEGL"));
    auto* layout = new QVBoxLayout(&dialog);

    auto* heading = new QLabel(result != nullptr && !result->version.isEmpty()
                                   ? QStringLiteral("GEGL %1").arg(result->version)
                                   : QStringLiteral("GEGL"));
    heading->setObjectName(QStringLiteral("geglAboutHeading"));
    heading->setFont(offset_font(heading->font(), 3, true));
    layout->addWidget(heading);

    // Counts registered filters and not listed operations, as the sentence below is about what is
    // offered.
    const int count = result != nullptr && result->registry != nullptr
                          ? static_cast<int>(result->registry->filters().size())
                          : 0;
    const QStringList paragraphs = {
        gegl_tr("GEGL (Generic Graphics Library) is a free, open-source image processing engine, with babl handling "
                "its pixel formats. It is the engine behind GIMP's filters."),
        gegl_tr("Velmor includes its own build of GEGL and offers %n of its operations under Filter > GEGL Filters, "
                "run in Velmor's own dialogs. GIMP is not needed.",
                count),
        gegl_tr("GEGL and babl are the work of Øyvind Kolås and of the GEGL and GIMP contributors."),
        gegl_tr("GEGL and babl are distributed under the GNU LGPL version 3 or later. The filters marked GPL-3 come "
                "from GEGL's GPL-3 module and are under the GNU GPL version 3 or later. Their license texts are "
                "included with Velmor, and the complete source of Velmor's GEGL is VelmorGeglSources.zip, published "
                "with every Velmor release."),
        gegl_tr("Questions about how Velmor runs a filter belong with Velmor, not the GEGL team."),
    };
    QString text;
    for (const QString& paragraph : paragraphs) {
        // The translated paragraphs are plain text, so they are escaped before being put into the
        // markup.
        text += QStringLiteral("<p>%1</p>").arg(paragraph.toHtmlEscaped());
    }
    auto* body = new QLabel(text);
    body->setObjectName(QStringLiteral("geglAboutText"));
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setMinimumWidth(420);
    layout->addWidget(body);
    layout->addWidget(link_label(QStringLiteral("geglAboutLink"), QStringLiteral("https://gegl.org/"),
                                 gegl_tr("Visit the GEGL website (gegl.org)")));
    const QString licenses = gegl_licenses_folder();
    if (!licenses.isEmpty()) {
        layout->addWidget(link_label(QStringLiteral("geglAboutLicensesLink"),
                                     QUrl::fromLocalFile(licenses).toString(), gegl_tr("Show the license texts")));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    exec_dialog(dialog);
}

bool install_xcf_effect_runner() {
    const QString library = bundled_gegl_library();
    if (library.isEmpty() || !QFileInfo::exists(gegl_helper_path())) {
        // An empty runner replaces any set earlier, so a previous command does not stay in use
        // when the library or the helper is gone.
        xcf::set_effect_runner({});
        return false;
    }
    const GeglHelperCommand command = bundled_gegl_command(library);
    // The command is copied into the runner, which stays installed after this function returns. It
    // returns false for a refused or failed effect and throws no std::exception from run_request.
    xcf::set_effect_runner([command](const xcf::EffectRun& run, PixelBuffer& pixels) {
        // Only what the editor offers as a filter reaches the companion.
        if (!operation_is_offered(command, run.operation)) {
            trace("refused", run.operation, 0);
            return false;
        }
        QByteArray lines;
        for (const xcf::EffectSetting& setting : run.settings) {
            // The request has one setting per line with spaces between its fields. A space in the
            // name would shift the value, and a line break would start another line. Spaces in the
            // value are fine, as in the color "1 0 0 1". A setting that does not fit is skipped
            // and the rest are sent.
            if (std::string_view("iufdbec").find(setting.kind) == std::string_view::npos ||
                setting.name.find_first_of(" \r\n") != std::string::npos ||
                setting.value.find_first_of("\r\n") != std::string::npos) {
                continue;
            }
            lines += "set ";
            lines += setting.kind;
            lines += ' ' + QByteArray::fromStdString(setting.name) + ' ' + QByteArray::fromStdString(setting.value) +
                     '\n';
        }
        try {
            // A null progress means that an effect, once started, runs to its end.
            run_request(command, run.operation, lines, pixels, nullptr);
        } catch (const std::exception& error) {
            trace(error.what(), run.operation, 0);
            // run_request leaves the pixels unchanged when it throws, so the caller still has the
            // layer as it was before the effect.
            return false;
        }
        return true;
    });
    return true;
}

}  // namespace velmor::ui
