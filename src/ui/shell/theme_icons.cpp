#include "ui/shell/theme_icons.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_backdrop.h"
#include "ui/shell/theme_palette.h"

// Registers the icon resources of the static library; outside any namespace,
// as the resource initialiser must be.
static void init_velmor_icon_resources() {
    Q_INIT_RESOURCE(velmor_icons);
}

namespace velmor::ui {

namespace {

// The ink the built-in icons are drawn with, replaced by the theme's.
constexpr char kIconInk[] = "#dce2eb";
constexpr int kIconRenderSize = 64;

void ensure_icon_resources() {
    static const bool registered = [] {
        init_velmor_icon_resources();
        return true;
    }();
    (void)registered;
}

}  // namespace

QString themed_icon_url(const QString& name) {
    ensure_icon_resources();
    if (name == QLatin1String("scroll-dither")) {
        if (const QString gutter = themed_scroll_gutter_url(); !gutter.isEmpty()) {
            return gutter;
        }
    }
    if (active_color_scheme() == ColorScheme::Light) {
        const QString light = QStringLiteral(":/velmor/icons/light/%1.svg").arg(name);
        if (QFile::exists(light)) {
            return light;
        }
    }
    return QStringLiteral(":/velmor/icons/%1.svg").arg(name);
}

QIcon themed_svg_icon(const QString& name) {
    QByteArray svg = builtin_icon_svg(name);
    bool recolor = true;
    // A theme package's override stands in for the built-in icon.
    if (const ThemeAssets* assets = active_theme_assets(); assets != nullptr && !svg.isEmpty()) {
        if (const auto found = assets->icons.constFind(name); found != assets->icons.cend()) {
            if (!found->svg.isEmpty()) {
                svg = found->svg;
                recolor = assets->options.recolor_icons;
            } else if (!found->image.isNull() || !found->image_2x.isNull()) {
                QIcon icon;
                for (const QImage& image : {found->image, found->image_2x}) {
                    if (!image.isNull()) {
                        icon.addPixmap(QPixmap::fromImage(image));
                    }
                }
                return icon;
            }
        }
    }
    if (svg.isEmpty()) {
        return {};
    }
    if (recolor) {
        svg.replace(kIconInk, theme().icon_ink.name(QColor::HexRgb).toLatin1());
    }
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(QSize(kIconRenderSize, kIconRenderSize));
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QStringList builtin_icon_stems() {
    ensure_icon_resources();
    QStringList stems;
    for (const QString& file : QDir(QStringLiteral(":/velmor/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files,
                                                                               QDir::Name)) {
        stems.append(file.chopped(4));
    }
    return stems;
}

QByteArray builtin_icon_svg(const QString& stem) {
    ensure_icon_resources();
    QFile file(QStringLiteral(":/velmor/icons/%1.svg").arg(stem));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList stylesheet_referenced_icon_names() {
    return {QStringLiteral("checkmark"),          QStringLiteral("scroll-dither"), QStringLiteral("tool-flyout-corner"),
            QStringLiteral("spin-plus"),          QStringLiteral("spin-plus-disabled"), QStringLiteral("spin-minus"),
            QStringLiteral("spin-minus-disabled")};
}

QStringList overridable_icon_stems() {
    QStringList stems = builtin_icon_stems();
    for (const QString& referenced : stylesheet_referenced_icon_names()) {
        stems.removeAll(referenced);
    }
    return stems;
}

}  // namespace velmor::ui
