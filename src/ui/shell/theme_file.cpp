/*
 * Turns the JSON text of a theme into a palette with options and descriptive texts, and turns
 * those back into JSON. Reading checks the syntax, the format, the base and the shape of "roles"
 * first, then fills a palette from the base scheme, reads options and texts, and lays the role
 * colours over the palette last. A fault in the structure or a malformed colour for a known role
 * ends the load with an error and no theme, while a faulty option, text or unknown role only adds
 * a warning. Writing relies on the same defaults as reading, so it can leave out empty texts and
 * default options.
 */
#include "ui/shell/theme_file.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QVersionNumber>

#include <array>
#include <optional>

#include "ui/shell/hex_digits.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString tr(const char* text) {
    return QCoreApplication::translate("ThemeFile", text);
}

[[nodiscard]] QString role_name(const ThemePaletteRole& role) {
    return QString::fromLatin1(role.name.data(), static_cast<qsizetype>(role.name.size()));
}

// Takes a channel value from 0 to 255; higher bits are masked off. For 10 the high half is 0 and
// the low half is 10, which gives "0a", so small values keep their leading zero.
[[nodiscard]] QString hex_pair(int value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const char pair[2] = {kDigits[(value >> 4) & 0xf], kDigits[value & 0xf]};
    return QString::fromLatin1(pair, 2);
}

// Alpha goes last and only when the colour is not opaque, to suit parse_theme_color: opaque red
// gives "#ff0000", and red with alpha 128 gives "#ff000080". QColor's own text form with alpha
// puts it first, so it can't be used here.
[[nodiscard]] QString theme_color_text(const QColor& colour) {
    QString text = QStringLiteral("#") + hex_pair(colour.red()) + hex_pair(colour.green()) + hex_pair(colour.blue());
    if (colour.alpha() != 255) {
        text += hex_pair(colour.alpha());
    }
    return text;
}

// The limit counts UTF-16 units, as QString sizes do, not visible characters.
[[nodiscard]] QString cut(QString text, qsizetype limit) {
    if (text.size() > limit) {
        text.truncate(limit);
    }
    return text;
}

// One descriptive text: missing is empty, a non-string is empty with a warning.
[[nodiscard]] QString info_text(const QJsonObject& root, const char* key, qsizetype limit, bool multi_line,
                                QStringList& warnings) {
    const QJsonValue value = root.value(QLatin1String(key));
    // Only an absent key is undefined. A key that is present with null goes on to the warning
    // below.
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isString()) {
        warnings.append(tr("\"%1\" must be text (ignored).").arg(QLatin1String(key)));
        return {};
    }
    if (!multi_line) {
        // Whitespace is collapsed before the cut, so padding in the file does not use up the
        // limit.
        return cut(value.toString().simplified(), limit);
    }
    QString text = value.toString();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // simplified() would turn line breaks into spaces, so each line is cleaned on its own. Blank
    // lines inside the text stay as empty entries and come back with the join.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = line.simplified();
    }
    // The first trim keeps blank lines at the start from counting against the limit; the second
    // removes a space or line break that the cut may have left at the end.
    return cut(lines.join(QLatin1Char('\n')).trimmed(), limit).trimmed();
}

// Nothing here can stop a load: a text that is unusable stays empty and leaves a warning.
void parse_theme_info(const QJsonObject& root, ThemeInfo& info, QStringList& warnings) {
    info.version = info_text(root, "version", 32, false, warnings);
    info.author = info_text(root, "author", 100, false, warnings);
    info.description = info_text(root, "description", 2000, true, warnings);
    const QString minimum = info_text(root, "minVelmorVersion", 32, false, warnings);
    static const QRegularExpression version_pattern(QStringLiteral(R"(^\d{1,4}(\.\d{1,4}){0,3}$)"));
    if (version_pattern.match(minimum).hasMatch()) {
        info.min_velmor_version = minimum;
    } else if (!minimum.isEmpty()) {
        warnings.append(tr("\"minVelmorVersion\" must be a version such as \"1.20\" (ignored)."));
    }
}

// A JSON value as a message shows it: numbers and strings bare, others in JSON.
[[nodiscard]] QString json_value_text(const QJsonValue& value) {
    if (value.isDouble()) {
        return QString::number(value.toDouble());
    }
    if (value.isString()) {
        return value.toString();
    }
    // A JSON document holds an array or object at its top, so a bare value is wrapped in an array
    // and the two brackets are cut off again: true is written as "[true]" and returned as "true".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// The theme stays unset, which is what marks the result as failed.
[[nodiscard]] ThemeLoadResult failure(const QString& error) {
    ThemeLoadResult result;
    result.error = error;
    return result;
}

}  // namespace

std::optional<QColor> parse_theme_color(const QString& text) {
    // The size test comes first, so front() is not reached with empty text. Sizes 7 and 9 also
    // leave an even number of digits, which the loop needs to read text[i + 1] within bounds.
    if ((text.size() != 7 && text.size() != 9) || text.front() != QLatin1Char('#')) {
        return std::nullopt;
    }
    // Alpha starts opaque and is overwritten only by the nine-character form.
    std::array<int, 4> channels{0, 0, 0, 255};
    for (qsizetype i = 1; i < text.size(); i += 2) {
        const std::optional<int> high = hex_digit_value(text[i]);
        const std::optional<int> low = hex_digit_value(text[i + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        // i takes the values 1, 3, 5 and perhaps 7, so i / 2 picks slots 0 to 3. In "#80ff00" the
        // first pair is 8 and 0, and 8 * 16 + 0 puts 128 into red.
        channels[static_cast<std::size_t>(i / 2)] = *high * 16 + *low;
    }
    return QColor(channels[0], channels[1], channels[2], channels[3]);
}

ThemeLoadResult load_theme_from_json(const QByteArray& json) {
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        return failure(tr("Not a valid theme file: %1").arg(parse_error.errorString()));
    }
    // Valid JSON may also have an array at its top, so passing the parser is not enough.
    if (!document.isObject()) {
        return failure(tr("Not a valid theme file: %1").arg(tr("the top level is not an object")));
    }
    const QJsonObject root = document.object();

    // A file without a format is read as format 1. JSON has a single number type, so 1 and 1.0
    // both pass, but the string "1" is refused.
    if (const QJsonValue format = root.value(QLatin1String("format")); !format.isUndefined()) {
        if (!format.isDouble() || format.toDouble() != 1.0) {
            return failure(tr("Theme file format %1 is not supported by this build (expected %2).")
                               .arg(json_value_text(format))
                               .arg(1));
        }
    }

    const QJsonValue base_value = root.value(QLatin1String("base"));
    // A base that is not a string becomes empty text and fails the same test as an absent one. The
    // match is case-sensitive, so "Dark" is refused too.
    const QString base_text = base_value.isString() ? base_value.toString() : QString();
    if (base_text != QLatin1String("dark") && base_text != QLatin1String("light")) {
        return failure(tr("Theme file is missing a valid \"base\" (must be \"dark\" or \"light\")."));
    }
    const QJsonValue roles_value = root.value(QLatin1String("roles"));
    // Absent roles are allowed: toObject() then gives an empty object further down, and the
    // palette stays that of the base scheme.
    if (!roles_value.isUndefined() && !roles_value.isObject()) {
        return failure(tr("Theme file's \"roles\" is not an object."));
    }

    CustomTheme theme_out;
    const QJsonValue name = root.value(QLatin1String("name"));
    theme_out.name = name.isString() ? name.toString() : QString();
    theme_out.base = base_text == QLatin1String("light") ? ColorScheme::Light : ColorScheme::Dark;
    // The whole palette is filled before any role is read, so a file may name just a few roles.
    // This must stay ahead of the loop over the roles, or it would wipe out their colours.
    theme_out.palette = theme(theme_out.base);
    QStringList warnings;

    if (const QJsonValue recolor = root.value(QLatin1String("recolorIcons")); !recolor.isUndefined()) {
        if (recolor.isBool()) {
            theme_out.options.recolor_icons = recolor.toBool();
        } else {
            warnings.append(tr("\"recolorIcons\" must be true or false (ignored)."));
        }
    }
    if (const QJsonValue scaling = root.value(QLatin1String("iconScaling")); !scaling.isUndefined()) {
        // toString() gives empty text for a value that is not a string, so a wrong type ends in
        // the same warning as an unknown word.
        if (scaling.toString() == QLatin1String("smooth")) {
            theme_out.options.icon_scaling = ThemeIconScaling::Smooth;
        } else if (scaling.toString() == QLatin1String("nearest")) {
            theme_out.options.icon_scaling = ThemeIconScaling::Nearest;
        } else {
            warnings.append(tr("\"iconScaling\" must be \"smooth\" or \"nearest\" (ignored)."));
        }
    }
    if (const QJsonValue backdrop = root.value(QLatin1String("backdrop")); !backdrop.isUndefined()) {
        if (backdrop.isObject()) {
            const QJsonObject object = backdrop.toObject();
            const QJsonValue image = object.value(QLatin1String("image"));
            theme_out.options.backdrop_image = image.isString() ? image.toString() : QString();
            const QJsonValue mode_value = object.value(QLatin1String("mode"));
            // A mode that is absent or not a string counts as "tile" without a warning; only a
            // string that names no known mode is reported.
            const QString mode = mode_value.isString() ? mode_value.toString() : QStringLiteral("tile");
            if (mode == QLatin1String("stretch")) {
                theme_out.options.backdrop_mode = ThemeBackdropMode::Stretch;
            } else if (mode == QLatin1String("center")) {
                theme_out.options.backdrop_mode = ThemeBackdropMode::Center;
            } else if (mode != QLatin1String("tile")) {
                // backdrop_mode is left untouched here and so keeps its default, Tile, as the
                // message says.
                warnings.append(
                    tr("Backdrop mode \"%1\" is not \"tile\", \"stretch\" or \"center\" (tiling instead).").arg(mode));
            }
        } else {
            warnings.append(tr("\"backdrop\" is not an object (ignored)."));
        }
    }
    parse_theme_info(root, theme_out.info, warnings);

    const QJsonObject roles = roles_value.toObject();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        // The role name is resolved to a pointer to a palette member, which lets one loop assign
        // whichever role the file names.
        QColor ThemePalette::*member = theme_palette_role_member(it.key());
        if (member == nullptr) {
            warnings.append(tr("Unknown color role \"%1\" (ignored).").arg(it.key()));
            // The role is skipped before its colour is parsed, so an unknown role with a malformed
            // colour is still only a warning.
            continue;
        }
        const QString text = it.value().isString() ? it.value().toString() : QString();
        const std::optional<QColor> colour = parse_theme_color(text);
        if (!colour.has_value()) {
            // Returning here drops theme_out, so a half-overridden palette never gets out. Both
            // texts go into one arg() call because chained calls would also replace a "%2" that
            // stands in the file's own text.
            return failure(tr("Invalid color \"%1\" for role \"%2\" (expected #RRGGBB or #RRGGBBAA).")
                               .arg(text, it.key()));
        }
        theme_out.palette.*member = *colour;
    }

    ThemeLoadResult result;
    result.theme = std::move(theme_out);
    result.warnings = std::move(warnings);
    return result;
}

QByteArray serialize_theme_to_json(const ThemePalette& palette, ColorScheme base, const QString& name,
                                   const ThemePackageOptions* options, const ThemeInfo* info) {
    // QJsonObject keeps its keys sorted, so the order of the inserts does not show in the output.
    QJsonObject root;
    root.insert(QLatin1String("format"), 1);
    root.insert(QLatin1String("name"), name);
    if (info != nullptr) {
        const std::array<std::pair<const char*, const QString*>, 4> texts{{{"version", &info->version},
                                                                           {"author", &info->author},
                                                                           {"minVelmorVersion", &info->min_velmor_version},
                                                                           {"description", &info->description}}};
        for (const auto& [key, text] : texts) {
            // An empty text is left out, since a reader takes an absent key as empty anyway.
            if (!text->isEmpty()) {
                root.insert(QLatin1String(key), *text);
            }
        }
    }
    root.insert(QLatin1String("base"), base == ColorScheme::Light ? QStringLiteral("light") : QStringLiteral("dark"));
    QJsonObject roles;
    // Roles are written even where they equal the base scheme, so a later change to that scheme
    // does not alter a saved theme.
    for (const ThemePaletteRole& role : theme_palette_roles()) {
        roles.insert(role_name(role), theme_color_text(palette.*role.member));
    }
    root.insert(QLatin1String("roles"), roles);
    if (options != nullptr) {
        // Only the value that differs from the reader's default is written; an absent key reads
        // back as true. The scaling below follows the same rule, with smooth as its default.
        if (!options->recolor_icons) {
            root.insert(QLatin1String("recolorIcons"), false);
        }
        if (options->icon_scaling == ThemeIconScaling::Nearest) {
            root.insert(QLatin1String("iconScaling"), QStringLiteral("nearest"));
        }
        // The mode is stored only along with an image; without one, a mode other than tile is not
        // kept.
        if (!options->backdrop_image.isEmpty()) {
            const QString mode = options->backdrop_mode == ThemeBackdropMode::Stretch  ? QStringLiteral("stretch")
                                 : options->backdrop_mode == ThemeBackdropMode::Center ? QStringLiteral("center")
                                                                                       : QStringLiteral("tile");
            root.insert(QLatin1String("backdrop"),
                        QJsonObject{{QStringLiteral("image"), options->backdrop_image}, {QStringLiteral("mode"), mode}});
        }
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool is_serialized_theme_key(const QString& key) {
    // These names must match the keys that serialize_theme_to_json inserts at the top level. A key
    // added there has to be added here as well, and the array size raised with it.
    static const std::array<const char*, 11> kKeys{"format",      "name",           "base",         "roles",
                                                   "version",     "author",         "description", "minVelmorVersion",
                                                   "recolorIcons", "iconScaling",   "backdrop"};
    for (const char* known : kKeys) {
        if (key == QLatin1String(known)) {
            return true;
        }
    }
    return false;
}

QString running_velmor_version() {
    return QStringLiteral("1.55");
}

bool theme_needs_newer_velmor(const ThemeInfo& info) {
    if (info.min_velmor_version.isEmpty()) {
        return false;
    }
    // The parts are compared as numbers, not as text: "1.9" is older than "1.55" because 9 is less
    // than 55.
    return QVersionNumber::fromString(info.min_velmor_version) > QVersionNumber::fromString(running_velmor_version());
}

}  // namespace velmor::ui
