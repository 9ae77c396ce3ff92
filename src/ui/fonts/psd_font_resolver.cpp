/*
 * Translates between PostScript font names and installed faces, through two free functions that
 * are registered with the PSD code as process-wide callbacks. Reading makes the name readable,
 * tries it as a whole family, then as a family plus style, and sorts the face by weight into one
 * of several family, style and flag forms. Writing goes the other way: it builds the font the text
 * renderer would use, opens its raw face and takes the PostScript name from the font's own tables.
 * Both give nullopt instead of a name they cannot tie to an installed face.
 */
#include "ui/fonts/psd_font_resolver.h"

#include <QFontDatabase>
#include <QRawFont>

#include "ui/fonts/font_database_watch.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"

namespace velmor::ui {

namespace {

constexpr int kResolverPixelSize = 24;
constexpr int kResolverSmoothing = 3;

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<psd::ResolvedPhotoshopFont> photoshop_name_resolver(std::string_view name) {
    return font_database_resolved_photoshop_font(name);
}

std::optional<std::string> face_name_resolver(std::string_view family, std::string_view style, bool bold,
                                              bool italic) {
    return font_database_face_postscript_name(family, style, bold, italic);
}

// An empty compact key matches nothing, so two names that both reduce to nothing do not count as
// the same family.
bool same_key(const QString& key, const QString& name) {
    const QString other = compact_text_family_key(name);
    return !other.isEmpty() && other == key;
}

// Whether the face's names carry the family's key, alone or as a family
// part joined to a style part.
bool face_belongs_to_family(const QString& key, const OpenTypeFaceNames& names, const QRawFont& raw) {
    for (const QString& name :
         {names.family, names.typographic_family, names.full_name, names.postscript_name, raw.familyName()}) {
        if (same_key(key, name)) {
            return true;
        }
    }
    // Covers a family name that already includes its style: for "Acme Sans Light", a face with
    // family "Acme Sans" and subfamily "Light" matches once the two are joined.
    for (const QString& family : {names.family, names.typographic_family, raw.familyName()}) {
        if (family.isEmpty()) {
            continue;
        }
        for (const QString& style : {names.subfamily, names.typographic_subfamily, raw.styleName()}) {
            if (!style.isEmpty() && same_key(key, family + u' ' + style)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void install_font_database_psd_font_resolver() {
    psd::set_photoshop_font_resolver(photoshop_name_resolver);
    psd::set_font_face_name_resolver(face_name_resolver);
}

std::optional<psd::ResolvedPhotoshopFont> font_database_resolved_photoshop_font(std::string_view name) {
    const QString readable = from_utf8(psd::humanized_postscript_font_name(name)).trimmed();
    if (readable.isEmpty()) {
        return std::nullopt;
    }
    if (const std::optional<QString> family = available_text_family_match(readable)) {
        // The whole name matched a family, so there is no separate style to look up in the
        // database; the flags come from the PostScript name itself.
        const psd::ResolvedPhotoshopFont guess = psd::heuristic_resolved_photoshop_font(name);
        return psd::ResolvedPhotoshopFont{family->toStdString(), {}, guess.bold, guess.italic};
    }
    const std::optional<AvailableTextFamilyStyle> face = available_text_family_style_match(readable, false);
    if (!face) {
        return std::nullopt;
    }
    const TextStyleFlags flags = text_style_flags_for_name(face->style);
    const bool italic = flags.italic || QFontDatabase::italic(face->family, face->style);
    // Plain styles such as "Bold Italic" return an empty style, because the flags alone select the
    // face.
    if (text_style_is_flag_expressible(face->style)) {
        const bool bold = flags.bold || QFontDatabase::bold(face->family, face->style);
        return psd::ResolvedPhotoshopFont{face->family.toStdString(), {}, bold, italic};
    }
    const int weight = QFontDatabase::weight(face->family, face->style);
    const std::string joined = (face->family + u' ' + face->style).toStdString();
    // From 800 up the style becomes part of the family name and bold is set: "Acme" with "Black"
    // at 900 gives "Acme Black", style "Black", bold.
    if (weight >= 800) {
        return psd::ResolvedPhotoshopFont{joined, face->style.toStdString(), true, italic};
    }
    // At 400, 700 or an unknown weight the family stays bare and the style tells the face apart:
    // "Condensed Bold" at 700 gives bold, while a negative weight leaves bold to the words in the
    // style name.
    if (weight < 0 || weight == 400 || weight == 700) {
        return psd::ResolvedPhotoshopFont{face->family.toStdString(), face->style.toStdString(),
                                          weight >= 600 || flags.bold, italic};
    }
    // The remaining weights, such as 300 or 600, join the style to the family but leave bold off,
    // even where the style name contains "bold", as "Semibold" does.
    return psd::ResolvedPhotoshopFont{joined, face->style.toStdString(), false, italic};
}

std::optional<std::string> font_database_face_postscript_name(std::string_view family, std::string_view style,
                                                              bool bold, bool italic) {
    if (!font_database_ready()) {
        return std::nullopt;
    }
    const QString family_text = from_utf8(family);
    const QString style_text = from_utf8(style);
    const QFont font =
        render_text_font_for_display_family(family_text, kResolverPixelSize, bold, italic, kResolverSmoothing,
                                            style_text);
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(font.family());
    // QRawFont picks a face for the writing system it is given, so one the family lists is passed,
    // and Any only when it lists none.
    const QRawFont raw = QRawFont::fromFont(font, systems.isEmpty() ? QFontDatabase::Any : systems.front());
    if (!raw.isValid()) {
        return std::nullopt;
    }
    const std::optional<OpenTypeFaceNames> names = parse_opentype_face_names(raw.fontTable("name"));
    if (!names || names->postscript_name.isEmpty()) {
        return std::nullopt;
    }
    const QString key = compact_text_family_key(from_utf8(psd::family_name_for_photoshop_fallback(family)));
    // The platform silently substitutes another family for one it lacks; without this test the
    // substitute's PostScript name would be returned for the requested family.
    if (key.isEmpty() || !face_belongs_to_family(key, *names, raw)) {
        return std::nullopt;
    }
    const QByteArray fvar = raw.fontTable("fvar");
    if (!fvar.isEmpty()) {
        // Regular has an empty name in text_style_name_for_flags, so it is spelled out here to be
        // found among the instances.
        const QString flag_style = bold || italic ? text_style_name_for_flags(bold, italic) : QStringLiteral("Regular");
        const QByteArray name_table = raw.fontTable("name");
        // A variable font holds many instances under one default PostScript name. The requested
        // style is tried first, then the flags, then the style the platform reports; if none names
        // an instance, the default name below is used.
        for (const QString& instance : {style_text, flag_style, raw.styleName()}) {
            if (std::optional<QString> postscript = variable_instance_postscript_name(fvar, name_table, instance)) {
                return postscript->toStdString();
            }
        }
    }
    return names->postscript_name.toStdString();
}

}  // namespace velmor::ui
