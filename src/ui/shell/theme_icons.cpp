/*
 * Builds themed icons by swapping fixed placeholder colours in SVG text for palette colours, and
 * draws them on request. An icon's engine holds only stems until it is first drawn or tested for
 * being null; it then loads a package's artwork if there is some and the recoloured built-in SVG
 * otherwise, and keeps it until theme_generation() changes. Style sheets take another path: they
 * get an address from themed_icon_url, so the recolouring of SVG text does not reach them. The
 * functions that look into the embedded icon folder register its resources first.
 */
#include "ui/shell/theme_icons.h"

#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "ui/shell/procedural_icons.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_backdrop.h"

// Registers the icon resources of the static library; outside any namespace,
// as the resource initialiser must be.
static void init_velmor_icon_resources() { Q_INIT_RESOURCE(velmor_icons); }

namespace velmor::ui {

namespace {

// recolor_icon_svg applies the rows from top to bottom, each to the text the rows before it left,
// so their order is part of the result. The search is case-sensitive: artwork must spell these
// colours in lower case to be recoloured.
constexpr std::array<IconColorRole, 10> kIconColorRoles{{
    {"#dce2eb", &ThemePalette::icon_ink},
    {"#74c0ff", &ThemePalette::icon_accent},
    {"#b8dcff", &ThemePalette::icon_accent_soft},
    {"#acd8ff", &ThemePalette::icon_accent_tint},
    {"#ff9696", &ThemePalette::icon_danger},
    {"#ffc078", &ThemePalette::icon_warning},
    {"#f5cd69", &ThemePalette::icon_folder},
    {"#3a3320", &ThemePalette::icon_folder_fill},
    {"#9be9a8", &ThemePalette::icon_success},
    {"#242628", &ThemePalette::icon_surface},
}};

QString builtin_icon_path(const QString& stem) { return QStringLiteral(":/velmor/icons/%1.svg").arg(stem); }

// One loaded artwork: an SVG, or a package's bitmaps.
struct IconFace {
    // When set and valid it is drawn in preference to the bitmaps. Owning it through a unique_ptr
    // also means that a face can be moved but not copied.
    std::unique_ptr<QSvgRenderer> renderer;
    QImage image;
    QImage image_2x;
    // Used only when a bitmap has to be resized.
    Qt::TransformationMode transform_mode = Qt::SmoothTransformation;

    [[nodiscard]] bool has_content() const {
        // Any one source is enough, so a package may bring just the 2x bitmap.
        return (renderer != nullptr && renderer->isValid()) || !image.isNull() || !image_2x.isNull();
    }
};

std::unique_ptr<QSvgRenderer> valid_renderer(const QByteArray& svg) {
    auto renderer = std::make_unique<QSvgRenderer>(svg);
    // Null instead of an invalid renderer lets load_icon_face fall back to the built-in artwork.
    return renderer->isValid() ? std::move(renderer) : nullptr;
}

IconFace load_icon_face(const QString& stem) {
    IconFace face;
    // An empty stem stands for no artwork; the icon with a single stem passes one for its checked
    // state.
    if (stem.isEmpty()) {
        return face;
    }
    if (const ThemeAssets* assets = active_theme_assets(); assets != nullptr) {
        if (const auto found = assets->icons.constFind(stem); found != assets->icons.cend()) {
            // Bitmaps count only when the entry has no SVG. An entry with neither falls through to
            // the built-in icon, as does one whose SVG can't be parsed.
            if (found->svg.isEmpty()) {
                if (!found->image.isNull() || !found->image_2x.isNull()) {
                    face.image = found->image;
                    face.image_2x = found->image_2x;
                    face.transform_mode = assets->options.icon_scaling == ThemeIconScaling::Nearest
                                              ? Qt::FastTransformation
                                              : Qt::SmoothTransformation;
                    return face;
                }
            } else {
                QByteArray svg = assets->options.recolor_icons ? recolor_icon_svg(found->svg) : found->svg;
                // "currentColor" is resolved whether or not the package wants recolouring. It
                // comes after the recolouring so that the ink colour inserted here can't be taken
                // for a placeholder and replaced again.
                face.renderer = valid_renderer(resolve_svg_current_color(std::move(svg), theme().icon_ink));
                if (face.renderer != nullptr) {
                    return face;
                }
            }
        }
    }
    if (const QByteArray svg = themed_icon_svg(stem); !svg.isEmpty()) {
        face.renderer = std::make_unique<QSvgRenderer>(svg);
    }
    return face;
}

class ThemedIconEngine final : public QIconEngine {
public:
    ThemedIconEngine(QString off_stem, QString on_stem) : name_(std::move(off_stem)), on_name_(std::move(on_stem)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        if (painter == nullptr) {
            return;
        }
        // Rendering at the device's ratio keeps icons sharp: a 16 by 16 rectangle on a device with
        // ratio 2 gets a pixmap of 32 by 32 pixels.
        const double ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(QRectF(rect), scaledPixmap(rect.size(), mode, state, ratio), QRectF());
    }
    // The artwork is fitted to whatever size is asked for, so the request is granted as it stands.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QString key() const override { return QStringLiteral("VelmorThemedIcon"); }
    // The copy takes only the stems and loads its own faces on first use, since faces can't be
    // copied.
    QIconEngine* clone() const override { return new ThemedIconEngine(name_, on_name_); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(32, 32), QSize(64, 64)};
    }
    QString iconName() override { return name_; }
    bool isNull() override {
        ensure_faces();
        // Only the unchecked artwork decides: an icon whose on-stem alone has artwork still counts
        // as null.
        return !off_face_.has_content();
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        ensure_faces();
        // Without artwork of its own, the checked state shows the unchecked face.
        const IconFace& face = state == QIcon::On && on_face_.has_content() ? on_face_ : off_face_;
        if (size.width() <= 0 || size.height() <= 0 || !face.has_content()) {
            return {};
        }
        const double ratio = scale > 0.0 ? scale : 1.0;
        // The size is taken in logical units and turned into whole device pixels: 15 at a scale of
        // 1.5 is 22.5, which rounds to 23.
        const QSize device(static_cast<int>(std::lround(size.width() * ratio)),
                           static_cast<int>(std::lround(size.height() * ratio)));
        QPixmap pixmap(device);
        // A new pixmap has undefined content, so it must be cleared before anything is drawn over
        // it.
        pixmap.fill(Qt::transparent);
        if (face.renderer != nullptr && face.renderer->isValid()) {
            // The ratio is set before the painter opens, so the SVG is laid out in logical units.
            // The bitmap branch works in device pixels and therefore sets the ratio only after its
            // painter has ended.
            pixmap.setDevicePixelRatio(ratio);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing, true);
            face.renderer->render(&painter, QRectF(0, 0, size.width(), size.height()));
        } else {
            // The 2x bitmap is taken when it is the only one or when the plain one would have to
            // be enlarged. With bitmaps of 16 and 32 pixels, a target of 16 uses the plain one and
            // a target of 24 uses the 2x one.
            const bool large = !face.image_2x.isNull() && (face.image.isNull() || face.image.width() < device.width() ||
                                                           face.image.height() < device.height());
            const QImage& image = large ? face.image_2x : face.image;
            // Keeps the proportions and centres the rest: a 32 by 16 image in a target of 24 by 24
            // becomes 24 by 12 and is drawn at offset (0, 6).
            const QSize fitted = image.size().scaled(device, Qt::KeepAspectRatio);
            const QPoint offset((device.width() - fitted.width()) / 2, (device.height() - fitted.height()) / 2);
            QPainter painter(&pixmap);
            if (fitted == image.size()) {
                painter.drawImage(offset, image);
            } else {
                // The fitted size already has the right proportions, so the image is scaled to
                // exactly that size.
                painter.drawImage(offset, image.scaled(fitted, Qt::IgnoreAspectRatio, face.transform_mode));
            }
            painter.end();
            pixmap.setDevicePixelRatio(ratio);
        }
        return styled_for_mode(pixmap, mode);
    }

private:
    void ensure_faces() {
        if (generation_ == theme_generation()) {
            return;
        }
        // Noted before loading, so a stem without artwork is not looked up again at each paint,
        // only after the next theme change.
        generation_ = theme_generation();
        off_face_ = load_icon_face(name_);
        on_face_ = load_icon_face(on_name_);
    }

    QString name_;
    QString on_name_;
    IconFace off_face_;
    IconFace on_face_;
    // The theme_generation() value the faces belong to; -1 stands for not loaded yet.
    int generation_ = -1;
};

}  // namespace

void ensure_icon_resources() {
    static const bool registered = [] {
        init_velmor_icon_resources();
        return true;
    }();
    (void)registered;
}

QString themed_icon_url(const QString& stem) {
    ensure_icon_resources();
    if (stem == QLatin1String("scroll-dither")) {
        if (const QString gutter = themed_scroll_gutter_url(); !gutter.isEmpty()) {
            return gutter;
        }
    }
    if (active_color_scheme() == ColorScheme::Light) {
        const QString light = QStringLiteral(":/velmor/icons/light/%1.svg").arg(stem);
        if (QFile::exists(light)) {
            return light;
        }
    }
    return builtin_icon_path(stem);
}

// QIcon takes ownership of the engine.
QIcon themed_svg_icon(const QString& stem) { return QIcon(new ThemedIconEngine(stem, QString())); }

QIcon themed_svg_icon(const QString& stem, const QString& on_stem) {
    return QIcon(new ThemedIconEngine(stem, on_stem));
}

QStringList builtin_icon_stems() {
    ensure_icon_resources();
    QStringList stems;
    // The listing does not descend into subfolders, so the light variants stay out.
    for (const QString& file :
         QDir(QStringLiteral(":/velmor/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        stems.append(file.chopped(4));
    }
    return stems;
}

QByteArray builtin_icon_svg(const QString& stem) {
    ensure_icon_resources();
    QFile file(builtin_icon_path(stem));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray themed_icon_svg(const QString& stem) {
    QByteArray svg = builtin_icon_svg(stem);
    return svg.isEmpty() ? svg : recolor_icon_svg(std::move(svg));
}

QByteArray recolor_icon_svg(QByteArray svg) {
    const ThemePalette& palette = theme();
    for (const IconColorRole& row : kIconColorRoles) {
        // name() gives "#rrggbb" in lower case and without alpha, so a role's transparency does
        // not reach the artwork.
        const QByteArray colour = (palette.*row.role).name().toLatin1();
        if (colour != row.placeholder) {
            svg.replace(row.placeholder, colour);
        }
    }
    return svg;
}

QByteArray resolve_svg_current_color(QByteArray svg, const QColor& color) {
    static const QByteArray kWord("currentColor");
    // The lower-case copy is only for searching. It is as long as the original, and the word put
    // back has the same 12 characters as the one it replaces, so positions found in the copy stay
    // valid in svg throughout the loop.
    const QByteArray lower = svg.toLower();
    qsizetype at = lower.indexOf("currentcolor");
    if (at < 0) {
        return svg;
    }
    for (; at >= 0; at = lower.indexOf("currentcolor", at + kWord.size())) {
        svg.replace(at, kWord.size(), kWord);
    }
    qsizetype root = -1;
    for (qsizetype from = 0; (from = svg.indexOf("<svg", from)) >= 0; from += 4) {
        // The character after "<svg" must end the tag name, so a longer name such as "<svgfoo" is
        // passed over. At the end of the text the '\0' matches none of the delimiters.
        const char next = from + 4 < svg.size() ? svg.at(from + 4) : '\0';
        if (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/' || next == '>') {
            root = from;
            break;
        }
    }
    const qsizetype close = root >= 0 ? svg.indexOf('>', root) : -1;
    if (close < 0) {
        return svg;
    }
    // The character before "color" must be a space, quote or semicolon. That accepts color="red"
    // and style="color:red", but not "stop-color", where a hyphen comes before it.
    static const QRegularExpression own_colour(QStringLiteral(R"([\s"';]color\s*[=:])"));
    if (QString::fromLatin1(svg.mid(root, close - root)).contains(own_colour)) {
        return svg;
    }
    // Children inherit the root's colour, so one attribute binds the uses of the word that have no
    // nearer colour. It goes right after the tag name: <svg width="16"> becomes <svg
    // color="#dce2eb" width="16"> for that ink.
    svg.insert(root + 4, " color=\"" + color.name().toLatin1() + '"');
    return svg;
}

std::span<const IconColorRole> icon_color_roles() { return kIconColorRoles; }

QStringList literal_color_icon_names() {
    return {QStringLiteral("default-colors"), QStringLiteral("swap-colors"), QStringLiteral("quick-mask"),
            QStringLiteral("quick-mask-on")};
}

QStringList stylesheet_referenced_icon_names() {
    return {QStringLiteral("checkmark"),          QStringLiteral("scroll-dither"),
            QStringLiteral("tool-flyout-corner"), QStringLiteral("spin-plus"),
            QStringLiteral("spin-plus-disabled"), QStringLiteral("spin-minus"),
            QStringLiteral("spin-minus-disabled")};
}

QStringList overridable_icon_stems() {
    QStringList stems = builtin_icon_stems();
    // These icons are fetched through themed_icon_url, which does not look at a package's icons,
    // so a replacement for them would have no effect there.
    for (const QString& referenced : stylesheet_referenced_icon_names()) {
        stems.removeAll(referenced);
    }
    return stems;
}

}  // namespace velmor::ui
