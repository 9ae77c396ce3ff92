/*
 * Turns a short name into an icon in two steps: the name is mapped to an artwork stem, then the
 * themed SVG of that stem is used if the resources hold it. Otherwise the procedural glyph is made
 * from the name as given, not from the stem, since the glyphs go by short names such as "RN".
 */
#include "ui/shell/simple_icons.h"

#include <QFile>

#include <array>
#include <string_view>

#include "ui/shell/theme_icons.h"

namespace velmor::ui {

namespace {

struct ShortName {
    std::string_view name;
    const char* stem;
};

// Matched with case, so "INV" and "inv" need an entry each, and "ct" is not taken for "CT" but
// stays its own stem.
constexpr std::array<ShortName, 38> kShortNames{{
    {"D", "default-colors"},
    {"X", "swap-colors"},
    {"N", "selection-new"},
    {"+", "selection-add"},
    {"-", "selection-subtract"},
    {"CT", "cut"},
    {"CP", "copy"},
    {"CM", "copy-merged"},
    {"TR", "transform"},
    {"SA", "select-all"},
    {"DS", "deselect"},
    {"RS", "reselect"},
    {"GR", "grow"},
    {"BD", "border"},
    {"AL", "alpha"},
    {"fx", "effects"},
    {"RN", "rename"},
    {"CB", "color-balance"},
    {"IS", "image-size"},
    {"CS", "canvas-size"},
    {"SE", "selection-edges"},
    {"Ix", "selection-intersect"},
    {"FH", "flip-h"},
    {"FV", "flip-v"},
    {"1x", "zoom-reset"},
    {"ok", "apply"},
    {"INV", "invert"},
    {"inv", "invert"},
    {"SIM", "similar"},
    {"EXP", "expand"},
    {"CTR", "contract"},
    {"ADJ", "adjustment"},
    {"LVL", "levels"},
    {"CRV", "curves"},
    {"HSL", "hsl"},
    {"8BF", "plugin"},
    {"zoomIn", "zoom-in"},
    {"zoomOut", "zoom-out"},
}};

bool has_builtin_artwork(const QString& stem) {
    // Must come before the lookup: files under ":/" are found only once their resources are
    // registered.
    ensure_icon_resources();
    return QFile::exists(QStringLiteral(":/velmor/icons/%1.svg").arg(stem));
}

}  // namespace

QString resource_icon_key(const QString& name) {
    for (const ShortName& entry : kShortNames) {
        if (name == QLatin1String(entry.name.data(), static_cast<qsizetype>(entry.name.size()))) {
            return QString::fromLatin1(entry.stem);
        }
    }
    return name;
}

QIcon simple_icon(const QString& name, const QColor& color) {
    const QString stem = resource_icon_key(name);
    return has_builtin_artwork(stem) ? themed_svg_icon(stem) : named_glyph_icon(name, color);
}

QIcon simple_icon(const QString& name, ThemeRole role) {
    const QString stem = resource_icon_key(name);
    return has_builtin_artwork(stem) ? themed_svg_icon(stem) : named_glyph_icon(name, role);
}

}  // namespace velmor::ui
