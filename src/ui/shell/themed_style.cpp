/*
 * Resolves style and text templates against a palette and the text size, and puts the results on
 * widgets. Setting a template stores it as a dynamic property next to the resolved text; the
 * rebuild functions read that property back, so a new theme starts from the template and not from
 * colours already filled in. apply_theme_tokens does the resolving in passes, each working on the
 * output of the one before. The icon functions at the end stand apart from templates.
 */
#include "ui/shell/themed_style.h"

#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>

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
    // Leaves an eighth more room than the input, as replacements can be longer than the tokens
    // they replace.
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

}  // namespace

QString apply_theme_tokens(const QString& style_template, const ThemePalette& palette) {
    static const QRegularExpression icon_pattern(QStringLiteral(R"(@icon\(([A-Za-z0-9_-]+)\))"));
    // The match takes the longest possible name, so "@window_bg_2" is looked up as a whole and not
    // as "@window_bg" followed by "_2".
    static const QRegularExpression role_pattern(QStringLiteral("@([A-Za-z_][A-Za-z0-9_]*)"));
    // Sizes have to go first: the role pattern would take the "@tx" of a remaining "@tx(12)" for
    // an unknown role. Icons precede roles for the same reason.
    const QString sized = resolve_ui_text_sizes(style_template);
    // Without an "@" neither pattern can match, so plain sheets skip both passes.
    if (!sized.contains(QLatin1Char('@'))) {
        return sized;
    }
    const QString with_icons =
        replace_matches(sized, icon_pattern, [](const QRegularExpressionMatch& match, QString& out) {
            out += themed_icon_url(match.captured(1));
        });
    return replace_matches(with_icons, role_pattern, [&palette](const QRegularExpressionMatch& match, QString& out) {
        const QStringView name = match.capturedView(1);
        // The lookup gives a pointer to a palette member, null for an unknown name, so one set of
        // names serves whichever palette is passed in.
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
    // Setting a style sheet makes Qt restyle the widget and its children, which is worth avoiding
    // when nothing changed.
    if (widget.styleSheet() != resolved) {
        widget.setStyleSheet(resolved);
    }
}

void append_themed_style(QWidget& widget, const QString& style_text) {
    const QVariant stored = widget.property(kThemedStyleTemplateProperty);
    // Starting from the template keeps its "@role" names open for the next theme. A sheet set
    // without a template becomes part of one here.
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
    // A label can carry both templates, so this check does not depend on the one above. Widgets
    // without either property keep what they have.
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
    // QIcon takes ownership of the engine, so nothing here deletes it.
    auto* engine = new ProceduralIconEngine;
    engine->name = name;
    engine->design_size = design_size > 0.0 ? design_size : 32.0;
    engine->role = role;
    engine->painter = std::move(painter);
    return QIcon(engine);
}

QIcon velmor_app_icon() {
    ensure_icon_resources();
    return QIcon(QStringLiteral(":/velmor/branding/logo.svg"));
}

}  // namespace velmor::ui
