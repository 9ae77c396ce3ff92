#include "ui/shell/themed_style.h"

#include <QFile>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

#include <array>
#include <utility>

#include "ui/shell/theme_icons.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// One pass of a pattern over the text: the replacement of each match, the
// text between matches copied unchanged.
template <typename Replace>
[[nodiscard]] QString replace_matches(const QString& text, const QRegularExpression& pattern, Replace replace) {
    auto matches = pattern.globalMatch(text);
    if (!matches.hasNext()) {
        return text;
    }
    QString result;
    result.reserve(text.size() + text.size() / 8);
    qsizetype last = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        replace(match, result);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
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

QString apply_theme_tokens(const QString& style_template, const ThemePalette& palette) {
    static const QRegularExpression icon_pattern(QStringLiteral(R"(@icon\(([A-Za-z0-9_-]+)\))"));
    static const QRegularExpression role_pattern(QStringLiteral("@([A-Za-z_][A-Za-z0-9_]*)"));
    const QString sized = resolve_ui_text_sizes(style_template);
    if (!sized.contains(QLatin1Char('@'))) {
        return sized;
    }
    const QString with_icons =
        replace_matches(sized, icon_pattern, [](const QRegularExpressionMatch& match, QString& out) {
            out += themed_icon_url(match.captured(1));
        });
    return replace_matches(with_icons, role_pattern, [&palette](const QRegularExpressionMatch& match, QString& out) {
        const QStringView name = match.capturedView(1);
        if (const ThemeRole role = theme_palette_role_member(name); role != nullptr) {
            out += (palette.*role).name(QColor::HexRgb);
        } else {
            out += match.capturedView(0);
            qWarning("theme_qss: unknown color role \"%s\"", qUtf8Printable(name.toString()));
        }
    });
}

QString apply_theme_tokens(const QString& style_template) {
    return apply_theme_tokens(style_template, theme());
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
    set_themed_style(widget, base + style_text);
}

QString themed_style_template(const QWidget& widget) {
    const QVariant stored = widget.property(kThemedStyleTemplateProperty);
    return stored.isValid() ? stored.toString() : QString();
}

void set_themed_label_text(QLabel& label, const QString& text_template) {
    label.setProperty(kThemedTextTemplateProperty, text_template);
    label.setText(apply_theme_tokens(text_template, theme()));
}

void rebuild_themed_style(QWidget& widget) {
    if (const QVariant stored = widget.property(kThemedStyleTemplateProperty); stored.isValid()) {
        const QString resolved = apply_theme_tokens(stored.toString(), theme());
        if (widget.styleSheet() != resolved) {
            widget.setStyleSheet(resolved);
        }
    }
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (const QVariant text = label->property(kThemedTextTemplateProperty); text.isValid()) {
            label->setText(apply_theme_tokens(text.toString(), theme()));
        }
    }
}

void rebuild_themed_styles_in(QWidget& root) {
    rebuild_themed_style(root);
    for (QWidget* child : root.findChildren<QWidget*>()) {
        rebuild_themed_style(*child);
    }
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
