#include "ui/shell/themed_style.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

#include <array>
#include <utility>

namespace velmor::ui {

namespace {

struct NamedRole {
    const char* name;
    ThemeRole role;
};

constexpr std::array kRoles{
    NamedRole{"script_accent", &ThemePalette::script_accent},
    NamedRole{"link_text", &ThemePalette::link_text},
    NamedRole{"history_future_text", &ThemePalette::history_future_text},
    NamedRole{"window_bg", &ThemePalette::window_bg},
    NamedRole{"window_border", &ThemePalette::window_border},
    NamedRole{"text_primary", &ThemePalette::text_primary},
    NamedRole{"text_bright", &ThemePalette::text_bright},
    NamedRole{"title_bar_bg", &ThemePalette::title_bar_bg},
    NamedRole{"title_bar_border", &ThemePalette::title_bar_border},
    NamedRole{"window_close_hover_bg", &ThemePalette::window_close_hover_bg},
    NamedRole{"window_close_pressed_bg", &ThemePalette::window_close_pressed_bg},
    NamedRole{"canvas_snap_guide", &ThemePalette::canvas_snap_guide},
};

[[nodiscard]] QString css_colour(const QColor& colour) {
    if (colour.alpha() == 255) {
        return colour.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// Paints on demand at every size asked, so the glyph stays sharp.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(QString name, double design_size, ThemeRole role, GlyphPainter painter)
        : name_(std::move(name)), design_size_(design_size > 0.0 ? design_size : 32.0), role_(role),
          painter_(std::move(painter)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        if (painter == nullptr || !painter_ || rect.isEmpty()) {
            return;
        }
        const QColor colour = role_ != nullptr ? theme().*role_ : QColor(Qt::white);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / design_size_, rect.height() / design_size_);
        painter_(*painter, colour);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(name_, design_size_, role_, painter_); }
    QString key() const override { return QStringLiteral("velmorGlyph"); }
    QString iconName() override { return name_; }

private:
    QString name_;
    double design_size_;
    ThemeRole role_;
    GlyphPainter painter_;
};

}  // namespace

ThemeRole theme_role_named(const QString& name) {
    for (const NamedRole& entry : kRoles) {
        if (name == QLatin1String(entry.name)) {
            return entry.role;
        }
    }
    return nullptr;
}

QString apply_theme_tokens(const QString& style, const ThemePalette& palette) {
    static const QRegularExpression token(QStringLiteral("@([a-z][a-z0-9_]*)"));
    QString result;
    result.reserve(style.size());
    qsizetype last = 0;
    auto it = token.globalMatch(style);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(style).mid(last, match.capturedStart() - last);
        if (const ThemeRole role = theme_role_named(match.captured(1)); role != nullptr) {
            result += css_colour(palette.*role);
        } else {
            result += match.captured(0);
        }
        last = match.capturedEnd();
    }
    result += QStringView(style).mid(last);
    return result;
}

void set_themed_style(QWidget& widget, const QString& style_template) {
    widget.setProperty(kThemedStyleTemplateProperty, style_template);
    const QString resolved = apply_theme_tokens(style_template, theme());
    if (widget.styleSheet() != resolved) {
        widget.setStyleSheet(resolved);
    }
}

void append_themed_style(QWidget& widget, const QString& style_text) {
    const QVariant stored = widget.property(kThemedStyleTemplateProperty);
    const QString base = stored.isValid() ? stored.toString() : widget.styleSheet();
    set_themed_style(widget, base.isEmpty() ? style_text : base + QLatin1Char('\n') + style_text);
}

QIcon themed_glyph_icon(const QString& name, double design_size, ThemeRole role, GlyphPainter painter) {
    return QIcon(new GlyphIconEngine(name, design_size, role, std::move(painter)));
}

QIcon velmor_app_icon() {
    const QString resource = QStringLiteral(":/velmor/branding/logo.svg");
    if (QFile::exists(resource)) {
        return QIcon(resource);
    }
    return themed_glyph_icon(QStringLiteral("velmor-badge"), 32.0, &ThemePalette::script_accent,
                             [](QPainter& painter, const QColor& colour) {
                                 painter.setPen(Qt::NoPen);
                                 painter.setBrush(colour);
                                 painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
                                 QPainterPath v;
                                 v.moveTo(8, 8);
                                 v.lineTo(16, 25);
                                 v.lineTo(24, 8);
                                 painter.setBrush(Qt::NoBrush);
                                 painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                                 painter.drawPath(v);
                             });
}

}  // namespace velmor::ui
