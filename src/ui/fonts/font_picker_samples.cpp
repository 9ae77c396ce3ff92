// How each family shows in the picker (its name's font, a sample it can
// really draw, its writing systems) and the preview pane under the list.

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>

#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/font_picker_p.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Counted in UTF-16 units, as QString::left() does; it keeps the sample in a list row short.
constexpr int kMaxSampleUnits = 9;
constexpr int kMaxNonLatinPreviewLines = 3;

// The order in which a family's writing systems are listed. The first one it supports decides the
// sample of a font without Latin, and the preview pane spends its few lines in this order.
constexpr std::array kWritingSystemPriority{
    QFontDatabase::Latin,    QFontDatabase::Japanese, QFontDatabase::Korean,     QFontDatabase::SimplifiedChinese,
    QFontDatabase::TraditionalChinese, QFontDatabase::Cyrillic, QFontDatabase::Greek, QFontDatabase::Arabic,
    QFontDatabase::Hebrew,   QFontDatabase::Thai,     QFontDatabase::Devanagari, QFontDatabase::Vietnamese,
    QFontDatabase::Symbol,
};

// Scripts that a Latin family covers as a matter of course are named, not shown.
constexpr std::array kFooterWhenLatin{
    QFontDatabase::Greek,   QFontDatabase::Cyrillic,   QFontDatabase::Armenian, QFontDatabase::Georgian,
    QFontDatabase::Vietnamese, QFontDatabase::Ogham, QFontDatabase::Runic,
};

// Gives the font the pixel size of the base when it has one, else its point size.
void size_like(QFont& font, const QFont& base) {
    // A QFont reports -1 for the kind of size it wasn't given, so each is tested before use. With
    // neither set, the font keeps its own size.
    if (base.pixelSize() > 0) {
        font.setPixelSize(base.pixelSize());
    } else if (base.pointSizeF() > 0.0) {
        font.setPointSizeF(base.pointSizeF());
    }
}

QFont family_font(const QString& family) {
    QFont font;
    font.setFamilies({family});
    return font;
}

template <typename Array>
bool contains(const Array& values, QFontDatabase::WritingSystem system) {
    return std::find(values.begin(), values.end(), system) != values.end();
}

}  // namespace

// Counts UTF-16 units other than spaces. The checks for a usable sample depend on this, because
// renderable_subset() keeps spaces and can return a text of nothing else.
int visible_count(const QString& text) {
    return static_cast<int>(std::count_if(text.cbegin(), text.cend(), [](QChar unit) { return !unit.isSpace(); }));
}

// Drops each character the font has no glyph for and leaves the rest in order. Text is tested one
// UTF-16 unit at a time, so halves of surrogate pairs are left out: alone they aren't code points
// that inFontUcs4() could look up.
QString renderable_subset(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    QString kept;
    kept.reserve(text.size());
    for (const QChar unit : text) {
        if (unit.isSpace()) {
            kept.append(unit);
        } else if (!unit.isSurrogate() && metrics.inFontUcs4(unit.unicode())) {
            kept.append(unit);
        }
    }
    return kept;
}

// Tries letters and digits first, as many symbol fonts put their pictures there: 6 of the 19 are
// enough. Failing that, Qt's symbol sample has to yield at least 3 characters, else the result is
// empty and the caller shows no sample.
QString symbol_font_sample(const QFont& font) {
    const QString letters = renderable_subset(font, QStringLiteral("ABCDEFGH abcdefgh 123"));
    if (visible_count(letters) >= 6) {
        return letters;
    }
    const QString symbols = renderable_subset(font, QFontDatabase::writingSystemSample(QFontDatabase::Symbol));
    return visible_count(symbols) >= 3 ? symbols : QString();
}

// The texts pass through renderable_subset(), which tests single units. That is why the accented
// Vietnamese letters are written as one code unit each. Systems without a text here use Qt's own
// sample.
QString writing_system_sample(QFontDatabase::WritingSystem system) {
    switch (system) {
        case QFontDatabase::Greek: return QStringLiteral(u"Ελληνικά αλφάβητο");
        case QFontDatabase::Cyrillic: return QStringLiteral(u"Русский язык");
        case QFontDatabase::Armenian: return QStringLiteral(u"Հայերեն");
        case QFontDatabase::Hebrew: return QStringLiteral(u"עברית דג סקרן שט בים");
        case QFontDatabase::Arabic: return QStringLiteral(u"العربية أبجد هوز حطي");
        case QFontDatabase::Devanagari: return QStringLiteral(u"हिन्दी नमस्ते संसार");
        case QFontDatabase::Bengali: return QStringLiteral(u"বাংলা নমস্কার");
        case QFontDatabase::Tamil: return QStringLiteral(u"தமிழ் வணக்கம்");
        case QFontDatabase::Thai: return QStringLiteral(u"ไทย สวัสดีครับ");
        case QFontDatabase::Georgian: return QStringLiteral(u"ქართული");
        case QFontDatabase::SimplifiedChinese: return QStringLiteral(u"简体中文 字体样本");
        case QFontDatabase::TraditionalChinese: return QStringLiteral(u"繁體中文 字體樣本");
        case QFontDatabase::Japanese: return QStringLiteral(u"日本語 かなカナ漢字のサンプル");
        case QFontDatabase::Korean: return QStringLiteral(u"한국어 다람쥐 헌 쳇바퀴에 타고파");
        case QFontDatabase::Vietnamese: return QStringLiteral(u"Ti\u1EBFng Vi\u1EC7t");
        default: return QFontDatabase::writingSystemSample(system);
    }
}

// Works out once per family how its row looks and keeps the answer. The sizes follow the combo's
// font at the time the entry is made. The reference points into the cache, so a caller that goes
// on to ask for other families should hold a copy.
const FontFamilyRenderInfo& FontPickerCombo::family_render_info(const QString& family) {
    if (const auto found = render_info_cache_.constFind(family); found != render_info_cache_.cend()) {
        return *found;
    }
    FontFamilyRenderInfo info;
    const QList<QFontDatabase::WritingSystem> supported = QFontDatabase::writingSystems(family);
    info.has_latin = supported.contains(QFontDatabase::Latin);
    // Two passes put the known systems first, in priority order, and then the rest as Qt lists
    // them. Thai, Bengali and Latin become Latin, Thai, Bengali.
    for (const QFontDatabase::WritingSystem system : kWritingSystemPriority) {
        if (supported.contains(system)) {
            info.writing_systems.append(system);
        }
    }
    for (const QFontDatabase::WritingSystem system : supported) {
        if (!contains(kWritingSystemPriority, system)) {
            info.writing_systems.append(system);
        }
    }

    const QFont base = scaled_font(font(), 4.0 / 3.0);
    info.sample_font = family_font(family);
    size_like(info.sample_font, base);
    // Without this, Qt would fill in missing glyphs from other fonts, and the sample would show
    // characters the family doesn't have.
    info.sample_font.setStyleStrategy(QFont::NoFontMerging);

    bool needs_sample = true;
    // Supporting Latin isn't enough to show a name in its own font, since a symbol font can claim
    // it too. The style index settles that, from its cache if it can and by classifying the family
    // if not.
    if (info.has_latin) {
        FontStyleIndex& index = FontStyleIndex::instance();
        const std::optional<FontFamilyTraits> known = index.cached(family);
        const FontFamilyTraits traits = known ? *known : index.classify(family);
        info.is_symbol = traits.category == FontStyleCategory::Symbol;
        needs_sample = info.is_symbol;
    }
    if (needs_sample) {
        // The name is drawn in the combo's font here, because the family may have no letters to
        // write it with. The sample beside it shows what the family looks like.
        info.name_font = font();
        QString sample;
        if (info.is_symbol || info.writing_systems.contains(QFontDatabase::Symbol)) {
            sample = symbol_font_sample(info.sample_font);
        } else if (!info.writing_systems.isEmpty()) {
            sample = renderable_subset(info.sample_font, writing_system_sample(info.writing_systems.front()));
        }
        // Trimming comes after the cut, which can end on a space: the full letter sample is cut to
        // \"ABCDEFGH \" and shown as the eight letters.
        info.sample = sample.left(kMaxSampleUnits).trimmed();
    } else {
        info.name_font = family_font(family);
    }
    // Both branches leave the name at an unscaled size, so it is set here for either.
    size_like(info.name_font, base);
    return *render_info_cache_.insert(family, std::move(info));
}

// ---- Preview pane ----

FontPreviewPane::FontPreviewPane(FontPickerCombo& combo, QWidget* parent) : QWidget(parent), combo_(combo) {}

void FontPreviewPane::set_family(const QString& family) {
    // Showing the same family again costs nothing, as its lines are kept from the last rebuild.
    if (family == family_) {
        return;
    }
    family_ = family;
    rebuild_lines();
    update();
}

QStringList FontPreviewPane::line_texts() const {
    QStringList texts;
    for (const PreviewLine& line : lines_) {
        texts.append(line.text);
    }
    return texts;
}

// Prepares all that paintEvent() draws: a title if the family has Latin, a line for each writing
// system that can be shown, and a footer naming the others. An empty family leaves the pane blank.
void FontPreviewPane::rebuild_lines() {
    lines_.clear();
    also_supports_.clear();
    if (family_.isEmpty()) {
        return;
    }
    const FontFamilyRenderInfo info = combo_.family_render_info(family_);
    const QString display_name = font_display_names().display_name(family_);
    if (info.has_latin) {
        // A symbol font would turn its own name into pictures, so its title uses the combo's font.
        QFont title = info.is_symbol ? combo_.font() : family_font(family_);
        size_like(title, scaled_font(combo_.font(), 1.9));
        lines_.push_back({title, display_name, {}});
    }
    // Copied from the sample font so that it keeps the ban on borrowed glyphs; just the size
    // changes.
    QFont line_font = info.sample_font;
    size_like(line_font, scaled_font(combo_.font(), 1.4));
    QStringList footer;
    int non_latin_lines = 0;
    for (const QFontDatabase::WritingSystem system : info.writing_systems) {
        if (system == QFontDatabase::Latin) {
            if (info.is_symbol) {
                const QString text = symbol_font_sample(line_font);
                if (visible_count(text) > 0) {
                    lines_.push_back({line_font, text, QFontDatabase::writingSystemName(QFontDatabase::Symbol)});
                }
                continue;
            }
            const QString pangram = font_picker_tr("The quick brown fox jumps over the lazy dog. 0123456789");
            const QString text = renderable_subset(line_font, pangram);
            // The line needs at least half of the visible characters. Of the 46 in the English
            // text, 23 must be left; doubling the count avoids rounding.
            if (2 * visible_count(text) >= visible_count(pangram)) {
                lines_.push_back({line_font, text, QFontDatabase::writingSystemName(QFontDatabase::Latin)});
            }
            continue;
        }
        // A family with Latin, Japanese, Korean, Simplified Chinese, Greek and Thai gets lines for
        // the three East Asian systems. Greek goes to the footer because of the Latin rule, Thai
        // because the three lines are used up.
        if ((info.has_latin && contains(kFooterWhenLatin, system)) || non_latin_lines >= kMaxNonLatinPreviewLines) {
            footer.append(QFontDatabase::writingSystemName(system));
            continue;
        }
        QString text;
        if (system == QFontDatabase::Symbol) {
            text = symbol_font_sample(line_font);
        } else {
            const QString full = writing_system_sample(system);
            text = renderable_subset(line_font, full);
            // A system the font claims but can draw less than half of is dropped from both the
            // lines and the footer, and doesn't use up one of the three lines.
            if (2 * visible_count(text) < visible_count(full)) {
                continue;
            }
        }
        if (visible_count(text) > 0) {
            lines_.push_back({line_font, text, QFontDatabase::writingSystemName(system)});
            ++non_latin_lines;
        }
    }
    if (!footer.isEmpty()) {
        also_supports_ = font_picker_tr("Also supports: %1").arg(footer.join(QStringLiteral(", ")));
    }
    // When no sample survived, the pane still shows the name, in its own font.
    if (lines_.empty()) {
        lines_.push_back({font(), display_name, {}});
    }
}

void FontPreviewPane::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& colours = theme();
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.fillRect(rect(), colours.preview_pane_bg);
    painter.setPen(colours.field_inset_border);
    painter.drawLine(0, 0, w, 0);

    const QFont small = scaled_font(font(), 0.85);
    const QFontMetrics small_metrics(small);
    const int hs = small_metrics.height();
    constexpr int kLineFlags = Qt::AlignVCenter | Qt::TextSingleLine;
    // The lowest point a line may reach. In a pane 120 high with small text 12 high, the footer
    // covers 103 to 114 and the limit is 100; without a footer it is 116.
    int limit = h - 4;
    if (!also_supports_.isEmpty()) {
        painter.setFont(small);
        painter.setPen(colours.preview_pane_muted_text);
        painter.drawText(QRect(QPoint(10, h - hs - 5), QPoint(w - 11, h - 6)), Qt::AlignLeft | kLineFlags,
                         small_metrics.elidedText(also_supports_, Qt::ElideRight, w - 20));
        limit = h - hs - 8;
    }
    int y = 8;
    for (const PreviewLine& line : lines_) {
        const QFontMetrics metrics(line.font);
        const int lh = std::max(metrics.height(), hs);
        // A line is drawn whole or not at all, and the first that doesn't fit ends the list, so
        // the order from rebuild_lines() decides what is seen.
        if (y + lh > limit) {
            break;
        }
        // Pixels kept free at the right. Without a label the text ends 10 pixels before the edge;
        // with one, lw + 35 leaves a gap of 16 before the label. The width for the elision, w - 1
        // - reserve, equals that of the rectangle.
        int reserve = 19;
        if (!line.label.isEmpty()) {
            const int lw = small_metrics.horizontalAdvance(line.label);
            painter.setFont(small);
            painter.setPen(colours.preview_pane_muted_text);
            painter.drawText(QRect(QPoint(w - lw - 10, y), QPoint(w - 11, y + lh - 1)), Qt::AlignRight | kLineFlags,
                             line.label);
            reserve = lw + 35;
        }
        painter.setFont(line.font);
        painter.setPen(colours.text_primary);
        painter.drawText(QRect(QPoint(10, y), QPoint(w + 8 - reserve, y + lh - 1)), Qt::AlignLeft | kLineFlags,
                         metrics.elidedText(line.text, Qt::ElideRight, w - 1 - reserve));
        y += lh + 5;
    }
}

}  // namespace velmor::ui
