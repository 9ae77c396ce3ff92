#include "ui/shell/theme_icons.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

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
    if (svg.isEmpty()) {
        return {};
    }
    svg.replace(kIconInk, theme().icon_ink.name(QColor::HexRgb).toLatin1());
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
