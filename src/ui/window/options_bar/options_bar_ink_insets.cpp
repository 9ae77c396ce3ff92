// How far the visible ink of an options bar control lies inside its left and
// right edges, so that a separator is centred in the gap a person sees:
// measured from a rendering against the bar's background, from an icon's
// alpha, or from the text's layout. GUI thread only.

#include <QAbstractButton>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include "ui/shell/theme_palette.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// Measures how many empty pixels a control has left and right of its visible ink.
// options_bar_ink_insets chooses the way by type: check boxes and labels are rendered and scanned,
// with the text's layout as fallback, icon-only buttons are measured from the icon's alpha and
// text buttons from font metrics; other widgets get zero margins. Renderings are remembered in
// properties on the widget, icon scans in a static table. This flag is on while a widget is being
// rendered, so that a measurement asked for meanwhile gives none instead of rendering again.
bool g_rendering_ink = false;

std::optional<std::pair<int, int>> render_ink_columns(const QWidget& widget, const QRect& area);

// `x` is where the text's origin lies in the widget, and the tight bounds are relative to it. In a
// widget 60 wide with x 10 and bounds from 1 to 30, the ink covers columns 11 to 40, which gives
// insets of 11 and 19. Ink that reaches past an edge counts as 0, as do blank texts.
[[nodiscard]] QMargins insets_from_text(const QWidget& widget, const QString& text, int x) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    const QRect bounds = widget.fontMetrics().tightBoundingRect(text);
    if (bounds.isEmpty()) {
        return {};
    }
    const int left = std::max(0, x + bounds.left());
    const int right = std::max(0, (widget.width() - 1) - (x + bounds.right()));
    return {left, 0, right, 0};
}

// Where a label lays out its plain text.
[[nodiscard]] int label_text_x(const QLabel& label) {
    const QRect contents = label.contentsRect();
    const int margin = label.margin();
    const int advance = label.fontMetrics().horizontalAdvance(label.text());
    int indent = label.indent();
    // QLabel's own rule: with a frame, a negative indent stands for half the width of an x, and
    // without one it stands for none.
    if (indent < 0 && label.frameWidth() > 0) {
        indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    }
    indent = std::max(indent, 0);
    const int left = contents.left() + margin;
    const int right = contents.right() - margin;
    const Qt::Alignment alignment = label.alignment();
    if ((alignment & Qt::AlignHCenter) != 0) {
        // Both edges are inclusive, hence the 1. With edges 0 and 49 and an advance of 20, centred
        // text starts at 15 and right-aligned text without indent at 30. The indent plays no part
        // in centring.
        return left + (right - left + 1 - advance) / 2;
    }
    if ((alignment & Qt::AlignRight) != 0) {
        return right - indent - advance + 1;
    }
    return left + indent;
}

}  // namespace

// Returns the first and last inked columns, both inclusive, counted within an icon of `size`. An
// icon without any ink counts as filling its full width.
std::pair<int, int> icon_ink_columns(const QIcon& icon, const QSize& size) {
    static QHash<QString, std::pair<int, int>> cache;
    // An icon's cacheKey changes when its contents do, so a changed icon is scanned anew under a
    // new key.
    const QString key = QString::number(icon.cacheKey()) + u'/' + QString::number(size.width()) + u'x' +
                        QString::number(size.height());
    if (const auto found = cache.constFind(key); found != cache.cend()) {
        return *found;
    }
    QPixmap pixmap = icon.pixmap(size, 1.0, QIcon::Normal, QIcon::Off);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // Alpha below 17 of 255 counts as empty, so a faint antialiased fringe doesn't widen
            // the ink. One pixel is enough to settle a column, hence the break.
            if (qAlpha(image.pixel(x, y)) >= 0x11) {
                if (first < 0) {
                    first = x;
                }
                last = x;
                break;
            }
        }
    }
    const std::pair<int, int> columns = first < 0 ? std::pair<int, int>{0, size.width() - 1}
                                                  : std::pair<int, int>{first, last};
    cache.insert(key, columns);
    return columns;
}

namespace {

constexpr char kInkCacheKeyProperty[] = "velmor.inkColumnsKey";
constexpr char kInkCacheValueProperty[] = "velmor.inkColumns";

// What a label's or a button's rendering depends on; empty for other widgets,
// which are rendered every time.
[[nodiscard]] QString ink_cache_key(const QWidget& widget, const QRect& area) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        // The checked state is part of the key because a checked button may be drawn differently
        // with the same text.
        text = button->text() + (button->isChecked() ? u'1' : u'0');
    } else {
        return {};
    }
    // The bar's background belongs in the key because ink is judged by its difference from that
    // colour; after a theme change old results no longer match. Anything else that comes to affect
    // the drawing must be added here, or stale columns are returned.
    return text + u'|' + QString::number(widget.width()) + u'x' + QString::number(widget.height()) + u'|' +
           QString::number(area.left()) + u',' + QString::number(area.width()) + u'|' +
           (widget.isEnabled() ? u'e' : u'd') + widget.font().key() + u'|' +
           QString::number(theme().options_bar_bg.rgb(), 16);
}

}  // namespace

// Gives the inked columns inside `area`, inclusive and in the widget's coordinates. A widget
// remembers one result at a time: asking about another area changes the key and replaces it.
std::optional<std::pair<int, int>> painted_ink_columns(const QWidget& widget, const QRect& area) {
    if (widget.width() <= 0 || widget.height() <= 0 || g_rendering_ink) {
        return std::nullopt;
    }
    // Every layout asks again; the rendering only changes with these.
    const QString key = ink_cache_key(widget, area);
    if (!key.isEmpty() && widget.property(kInkCacheKeyProperty).toString() == key) {
        const QVariant cached = widget.property(kInkCacheValueProperty);
        // The key matches but no columns are stored: the last rendering found no ink, and that
        // answer is reused as well.
        if (!cached.isValid()) {
            return std::nullopt;
        }
        const QPoint columns = cached.toPoint();
        return std::pair<int, int>{columns.x(), columns.y()};
    }
    auto result = render_ink_columns(widget, area);
    if (!key.isEmpty()) {
        auto& writable = const_cast<QWidget&>(widget);
        writable.setProperty(kInkCacheKeyProperty, key);
        writable.setProperty(kInkCacheValueProperty,
                             result ? QVariant(QPoint(result->first, result->second)) : QVariant());
    }
    return result;
}

namespace {

std::optional<std::pair<int, int>> render_ink_columns(const QWidget& widget, const QRect& area) {
    // Set and cleared by scope, so that each return below, the early one included, switches the
    // flag off again.
    struct Flag {
        Flag() { g_rendering_ink = true; }
        ~Flag() { g_rendering_ink = false; }
    } flag;
    const QColor background = theme().options_bar_bg;
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(background);
    // DrawChildren without DrawWindowBackground leaves the bar's colour wherever the widget paints
    // nothing, which is what the comparison below relies on.
    const_cast<QWidget&>(widget).render(&image, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    const QRect clipped = area.intersected(image.rect());
    if (clipped.isEmpty()) {
        return std::nullopt;
    }
    int first = -1;
    int last = -1;
    for (int x = clipped.left(); x <= clipped.right(); ++x) {
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            const int difference = std::abs(qRed(pixel) - background.red()) +
                                   std::abs(qGreen(pixel) - background.green()) +
                                   std::abs(qBlue(pixel) - background.blue());
            // The three channel differences are added up: a pixel that is 10 levels off in each
            // channel makes 30 and still counts as background, while 11 in each makes 33 and
            // counts as ink.
            if (difference > 30) {
                if (first < 0) {
                    first = x;
                }
                last = x;
                break;
            }
        }
    }
    if (first < 0) {
        return std::nullopt;
    }
    return std::pair<int, int>{first, last};
}

}  // namespace

QMargins options_bar_ink_insets(const QWidget& widget) {
    if (const auto* check = qobject_cast<const CheckGlyphBox*>(&widget)) {
        // Only the right side is measured here, from column 27 on and without the outermost pixel;
        // the left inset is a fixed 6. With a width of 100 and the last ink at column 90, the
        // right inset is 9.
        const QRect text_area(QPoint(27, 1), QPoint(widget.width() - 2, widget.height() - 2));
        int last = 0;
        if (const auto columns = painted_ink_columns(widget, text_area)) {
            last = columns->second;
        } else {
            last = 27 + check->fontMetrics().tightBoundingRect(check->text()).right();
        }
        return {6, 0, std::max(0, (widget.width() - 1) - last), 0};
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->textFormat() == Qt::RichText || label->text().isEmpty()) {
            return {};
        }
        if (const auto columns = painted_ink_columns(widget, widget.rect())) {
            return {columns->first, 0, (widget.width() - 1) - columns->second, 0};
        }
        return insets_from_text(widget, label->text(), label_text_x(*label));
    }
    const auto* button = qobject_cast<const QToolButton*>(&widget);
    // The class name is compared exactly, since qobject_cast also accepts subclasses. Those get
    // zero margins, apart from the one button let in by its object name.
    const bool plain_tool_button =
        button != nullptr && (qstrcmp(widget.metaObject()->className(), "QToolButton") == 0 ||
                              widget.objectName() == u"brushDynamicsButton");
    if (!plain_tool_button) {
        return {};
    }
    if (widget.property(kOptionsBarSwatchProperty).toBool() ||
        widget.property(kOptionsBarFramedButtonProperty).toBool()) {
        return {};
    }
    const bool has_icon = !button->icon().isNull();
    if (button->toolButtonStyle() == Qt::ToolButtonIconOnly && has_icon) {
        const QSize size = button->icon().actualSize(button->iconSize(), QIcon::Normal, QIcon::Off);
        const auto [first, last] = icon_ink_columns(button->icon(), size);
        // The icon is taken as centred. In a button 30 wide with an 18 pixel icon inked from
        // column 2 to 15, the pad is 6, the ink covers 8 to 21 and both insets are 8.
        const int pad = (widget.width() - size.width()) / 2;
        return {pad + first, 0, std::max(0, (widget.width() - 1) - (pad + last)), 0};
    }
    // An icon shown together with text gets no insets. A button without an icon is measured by its
    // text whatever its style says.
    if (button->toolButtonStyle() != Qt::ToolButtonTextOnly && has_icon) {
        return {};
    }
    const int x = (widget.width() - button->fontMetrics().horizontalAdvance(button->text())) / 2;
    return insets_from_text(widget, button->text(), x);
}

}  // namespace velmor::ui
