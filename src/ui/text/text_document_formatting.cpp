/*
 * Rewrites the fonts and lengths of a whole rich-text document and reads or copies its text and
 * formats. The operations that change character formats walk the paragraphs, collect position,
 * length and new format, and merge them afterwards, because a merge can split or join the very
 * fragments a walk is iterating. Positions stay valid meanwhile, since formatting adds and removes
 * no characters. The separator between two paragraphs belongs to no fragment; its format is read
 * from the paragraph after it. The edit serial and the format zoom both live as properties of the
 * root frame's format.
 */
#include "ui/text/text_document_formatting.h"

#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/text_character_styles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::ui {

namespace {

struct FormatRange {
    int start = 0;
    int length = 0;
    QTextCharFormat format;
};

struct BlockFormatRange {
    int start = 0;
    int length = 0;
    QTextBlockFormat format;
};

struct StylePatch {
    int start = 0;
    int length = 0;
    QFont font;
};

// A length of 0 goes with block_format, for an empty paragraph: it has no character to select, so
// its own character format is patched instead.
struct FamilyPatch {
    int start = 0;
    int length = 0;
    bool block_format = false;
    QString family;
};

// Rejects NaN, infinity, zero and negatives, and also factors within 0.0001 of 1, so that a scale
// without effect leaves the document and its undo history untouched.
[[nodiscard]] bool usable_factor(double factor) noexcept {
    return std::isfinite(factor) && factor > 0.0 && std::fabs(factor - 1.0) > 0.0001;
}

[[nodiscard]] int rounded(double value) noexcept {
    const double r = std::round(value);
    return static_cast<int>(std::clamp(r, -2147483647.0, 2147483647.0));
}

// Visits every fragment of positive length, block by block; `after_block`
// sees each block once its fragments were visited.
template <typename Fragment, typename AfterBlock>
void walk_document(const QTextDocument& document, Fragment&& on_fragment, AfterBlock&& after_block) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        bool had_fragment = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() <= 0) {
                continue;
            }
            had_fragment = true;
            on_fragment(fragment);
        }
        // An empty paragraph reports had_fragment as false; this is the one chance to handle the
        // format it holds without any text.
        after_block(block, had_fragment);
    }
}

// Merging overwrites just the properties present in the range's format and keeps the rest, so a
// property missing from it is not cleared.
void merge_char_ranges(QTextDocument& document, const std::vector<FormatRange>& ranges) {
    for (const FormatRange& range : ranges) {
        QTextCursor cursor(&document);
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range.format);
    }
}

void select(QTextCursor& cursor, int from, int to) {
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
}

[[nodiscard]] double h_advance(const QFont& font) { return QFontMetricsF(font).horizontalAdvance(QLatin1Char('H')); }

[[nodiscard]] QFont with_stretch(QFont font, int stretch) {
    font.setStretch(stretch);
    return font;
}

// Multiplies a stored length by the factor; true when it moved by 0.0001 or more.
bool scale_stored_length(QTextCharFormat& format, int property, double factor, bool positive_only) {
    if (!format.hasProperty(property)) {
        return false;
    }
    const double value = format.property(property).toDouble();
    if (!std::isfinite(value) || (positive_only && !(value > 0.0))) {
        return false;
    }
    const double scaled = factor * value;
    // Stored even when the move is too small to report; the caller then drops the whole format
    // unless something else in it changed.
    format.setProperty(property, scaled);
    return std::fabs(scaled - value) >= 0.0001;
}

// Scales everything in one character format that depends on size and returns whether it is worth
// merging. The font is edited as a copy and written back by setFont, after the exact size and the
// tracking have had their say over its pixel size and letter spacing.
bool scale_character_format(QTextCharFormat& format, double factor) {
    QFont font = format.font();
    const int pixel_size = font.pixelSize();
    const double point_size = font.pointSizeF();
    const double exact = format.hasProperty(kTextExactSizeProperty) ? format.property(kTextExactSizeProperty).toDouble()
                                                                     : 0.0;
    scale_font_size(font, factor);
    bool changed = font.pixelSize() != pixel_size || std::fabs(font.pointSizeF() - point_size) >= 0.0001;
    // The call stands left of the || so that it runs even when changed is already true; swapped, a
    // changed font size would skip the baseline shift and the leading.
    changed = scale_stored_length(format, kTextBaselineShiftProperty, factor, false) || changed;
    changed = scale_stored_length(format, kTextLeadingProperty, factor, true) || changed;
    const bool exact_usable = std::isfinite(exact) && exact > 0.0;
    if (exact_usable) {
        // The pixel size is derived again from the unrounded size, which keeps rounding errors
        // from adding up: exact size 10.4 times 3 gives 31.2 and 31 pixels, where scaling a
        // rounded 10 would give 30.
        const double scaled_exact = factor * exact;
        format.setProperty(kTextExactSizeProperty, scaled_exact);
        if (font.pixelSize() > 0) {
            const double vertical = character_format_scale_property(format, kTextVerticalScaleProperty);
            font.setPixelSize(std::max(1, rounded(scaled_exact * vertical)));
        }
        changed = true;
    }
    if (format.hasProperty(kTextTrackingProperty) && font.letterSpacingType() == QFont::AbsoluteSpacing) {
        const double tracking = format.property(kTextTrackingProperty).toDouble();
        if (std::isfinite(tracking) && std::fabs(tracking) > 0.0001) {
            const double size = exact_usable ? factor * exact : static_cast<double>(font.pixelSize());
            const double horizontal = character_format_scale_property(format, kTextHorizontalScaleProperty);
            // Tracking is in thousandths of the size and is itself not scaled; the spacing is
            // computed anew from it. Tracking 50 at a new size of 24 and horizontal scale 1 gives
            // 1.2 pixels.
            font.setLetterSpacing(QFont::AbsoluteSpacing, tracking / 1000.0 * size * horizontal);
            format.setFont(font, QTextCharFormat::FontPropertiesAll);
            return true;
        }
    }
    if (changed) {
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
    }
    return changed;
}

// The substitute of a family missing for a text, or an empty string.
class SubstituteFinder {
public:
    // The table is borrowed and must outlive the finder. A null pointer selects the automatic
    // search, whose answers are cached.
    explicit SubstituteFinder(const QHash<QString, QString>* table) : table_(table) {}

    // Answers with an empty string whenever nothing is to be replaced: the family is neither
    // missing nor unsupported for the text, the table has no entry for it, or the substitute is
    // the same family in other letter case.
    [[nodiscard]] QString find(const QString& family, const QString& text) {
        QStringList missing;
        QStringList unsupported;
        append_missing_text_family(missing, family, text, &unsupported);
        if (missing.isEmpty() && unsupported.isEmpty()) {
            return {};
        }
        const QString key = text_font_replacement_key(family);
        QString substitute;
        if (table_ != nullptr) {
            substitute = table_->value(key);
        } else if (const auto cached = cache_.constFind(key); cached != cache_.constEnd()) {
            substitute = *cached;
        } else {
            // Cached under the family's key without the text, so later pieces in the same family
            // get the same substitute as the first one.
            substitute = substituted_text_family(family, text);
            cache_.insert(key, substitute);
        }
        if (substitute.compare(family.trimmed(), Qt::CaseInsensitive) == 0) {
            return {};
        }
        return substitute;
    }

private:
    const QHash<QString, QString>* table_;
    QHash<QString, QString> cache_;
};

}  // namespace

// The undo count is taken before the edit block opens, so the destructor can tell by comparison
// whether anything was recorded in between.
ProgrammaticTextEdit::ProgrammaticTextEdit(QTextDocument& document)
    : document_(document), cursor_(&document), undo_steps_(document.availableUndoSteps()) {
    cursor_.beginEditBlock();
}

ProgrammaticTextEdit::~ProgrammaticTextEdit() {
    const int steps = document_.availableUndoSteps();
    const bool changed = steps != undo_steps_;
    if (changed) {
        if (QTextFrame* root = document_.rootFrame()) {
            // The serial is written while the block is still open; after endEditBlock it would
            // become an undo step of its own.
            QTextFrameFormat format = root->frameFormat();
            format.setProperty(kProgrammaticEditSerialProperty, programmatic_text_edit_serial(document_) + 1);
            root->setFrameFormat(format);
        }
    }
    cursor_.endEditBlock();
    // Comes after endEditBlock so that the finished step is cleared too. A document that began
    // with undo steps keeps them.
    if (changed && undo_steps_ == 0) {
        document_.clearUndoRedoStacks(QTextDocument::UndoAndRedoStacks);
    }
}

int programmatic_text_edit_serial(const QTextDocument& document) {
    const QTextFrame* root = document.rootFrame();
    return root == nullptr ? 0 : root->frameFormat().intProperty(kProgrammaticEditSerialProperty);
}

std::optional<double> text_document_format_zoom(const QTextDocument& document) {
    const QTextFrame* root = document.rootFrame();
    if (root == nullptr) {
        return std::nullopt;
    }
    bool ok = false;
    const double zoom = root->frameFormat().property(kTextFormatZoomProperty).toDouble(&ok);
    if (!ok || !std::isfinite(zoom) || !(zoom > 0.0)) {
        return std::nullopt;
    }
    return zoom;
}

void set_text_document_format_zoom(QTextDocument& document, double zoom) {
    if (QTextFrame* root = document.rootFrame()) {
        // Starting from the present frame format keeps its other properties, the edit serial among
        // them.
        QTextFrameFormat format = root->frameFormat();
        format.setProperty(kTextFormatZoomProperty, zoom);
        root->setFrameFormat(format);
    }
}

QTextCharFormat text_format_with_smoothing(QTextCharFormat format, int anti_alias) {
    QFont font = format.font();
    configure_text_font_smoothing(font, anti_alias);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    return format;
}

void apply_text_smoothing_to_document(QTextDocument& document, int anti_alias) {
    QFont font = document.defaultFont();
    configure_text_font_smoothing(font, anti_alias);
    document.setDefaultFont(font);
    std::vector<FormatRange> ranges;
    walk_document(
        document,
        [&](const QTextFragment& fragment) {
            const QTextCharFormat before = fragment.charFormat();
            QTextCharFormat after = text_format_with_smoothing(before, anti_alias);
            if (after != before) {
                ranges.push_back({fragment.position(), fragment.length(), std::move(after)});
            }
        },
        [](const QTextBlock&, bool) {});
    merge_char_ranges(document, ranges);
}

void set_stretch_for_advance_ratio(QFont& font, double ratio, int proposed_stretch) {
    if (!std::isfinite(ratio) || !(ratio > 0.0)) {
        font.setStretch(proposed_stretch);
        return;
    }
    // For a ratio of 1.44 the candidate is 120. If H then measures 1.44 times its plain advance,
    // and 2.07 times at a proposed stretch of 144, the candidate wins with a distance of 0 against
    // 0.63 plain advances. The inner limit of 1e6 keeps huge ratios small enough to round.
    const int candidate = std::clamp(rounded(std::min(100.0 * std::sqrt(ratio), 1e6)), 1, 400);
    if (candidate == proposed_stretch) {
        font.setStretch(proposed_stretch);
        return;
    }
    const double base = h_advance(with_stretch(font, 0));
    if (!(base > 0.0)) {
        font.setStretch(proposed_stretch);
        return;
    }
    const double target = ratio * base;
    const double with_candidate = h_advance(with_stretch(font, candidate));
    const double with_proposed = h_advance(with_stretch(font, proposed_stretch));
    font.setStretch(std::fabs(with_proposed - target) > std::fabs(with_candidate - target) ? candidate
                                                                                            : proposed_stretch);
}

void scale_font_width(QFont& font, double factor) {
    if (!usable_factor(factor)) {
        return;
    }
    const int current = font.stretch() > 0 ? font.stretch() : 100;
    const int proposed = std::clamp(rounded(std::min(factor * current, 1e6)), 1, 400);
    const double base = h_advance(with_stretch(font, 0));
    const double now = h_advance(font);
    // The ratio handed on is relative to the unstretched font, so the width the font has now must
    // be included. Stretch 80 scaled by 1.5 proposes 120; if H measures 0.8 of its plain advance,
    // the ratio is 1.2. When measuring fails, the stretch number itself stands in for the measured
    // width.
    const double present = base > 0.0 && now > 0.0 ? now / base : current / 100.0;
    set_stretch_for_advance_ratio(font, factor * present, proposed);
}

void scale_document_font_sizes(QTextDocument& document, double factor) {
    if (!usable_factor(factor)) {
        return;
    }
    QFont default_font = document.defaultFont();
    scale_font_size(default_font, factor);
    document.setDefaultFont(default_font);
    std::vector<BlockFormatRange> blocks;
    std::vector<FormatRange> ranges;
    constexpr int kMargins[] = {QTextFormat::BlockLeftMargin, QTextFormat::BlockRightMargin, QTextFormat::TextIndent,
                                QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat block_format = block.blockFormat();
        bool margins_changed = false;
        for (const int property : kMargins) {
            // An unset margin reads as 0 and stays 0, so a paragraph without margins or indent is
            // not collected.
            const double before = block_format.doubleProperty(property);
            const double after = before * factor;
            block_format.setProperty(property, after);
            margins_changed = margins_changed || std::fabs(after - before) > 0.0001;
        }
        if (margins_changed) {
            blocks.push_back({block.position(), std::max(1, block.length()), block_format});
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() <= 0) {
                continue;
            }
            QTextCharFormat format = fragment.charFormat();
            if (scale_character_format(format, factor)) {
                ranges.push_back({fragment.position(), fragment.length(), std::move(format)});
            }
        }
        const QTextBlock next = block.next();
        if (next.isValid()) {
            QTextCharFormat separator = next.charFormat();
            if (scale_character_format(separator, factor)) {
                // The separator is the paragraph's last character: a paragraph at position 10 with
                // length 6 has it at 15. Its format comes from the next paragraph, where Qt
                // exposes it as that paragraph's character format.
                ranges.push_back({block.position() + block.length() - 1, 1, std::move(separator)});
            }
        }
    }
    for (const BlockFormatRange& range : blocks) {
        QTextCursor cursor(&document);
        // Ending one short of the length keeps the selection before the next paragraph, which
        // would otherwise receive these margins as well.
        select(cursor, range.start, range.start + range.length - 1);
        cursor.mergeBlockFormat(range.format);
    }
    merge_char_ranges(document, ranges);
}

void scale_document_font_widths(QTextDocument& document, double factor) {
    if (!usable_factor(factor)) {
        return;
    }
    QFont default_font = document.defaultFont();
    scale_font_width(default_font, factor);
    document.setDefaultFont(default_font);
    std::vector<FormatRange> ranges;
    walk_document(
        document,
        [&](const QTextFragment& fragment) {
            QTextCharFormat format = fragment.charFormat();
            QFont font = format.font();
            const int before = font.stretch();
            scale_font_width(font, factor);
            if (font.stretch() != before) {
                format.setFont(font, QTextCharFormat::FontPropertiesAll);
                ranges.push_back({fragment.position(), fragment.length(), std::move(format)});
            }
        },
        [](const QTextBlock&, bool) {});
    merge_char_ranges(document, ranges);
}

// Parses the document's HTML into a fresh document and writes it out again. The default font is
// copied first because toHtml writes it into the body's style.
QString normalized_rich_text_html(const QTextDocument& document) {
    QTextDocument normalized;
    normalized.setDocumentMargin(0);
    normalized.setDefaultFont(document.defaultFont());
    normalized.setDefaultTextOption(document.defaultTextOption());
    normalized.setHtml(document.toHtml());
    return normalized.toHtml();
}

// Replaces marks one for one, so the text keeps its length and each index still equals the
// document position; copy_text_document_formats depends on that to reuse positions.
QString text_document_plain_text(const QTextDocument& document) {
    QString text = document.toRawText();
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0xfdd0:  // frame start and end marks
        case 0xfdd1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return text;
}

std::unique_ptr<QTextDocument> copy_text_document_formats(const QTextDocument& document) {
    auto copy = std::make_unique<QTextDocument>();
    copy->setDocumentMargin(0);
    copy->setDefaultFont(document.defaultFont());
    copy->setDefaultTextOption(document.defaultTextOption());
    copy->setPlainText(text_document_plain_text(document));
    const int n = copy->characterCount() - 1;
    // n is the last position a cursor can take in the copy. Clamping keeps the cursor from being
    // sent out of range, and the max guards std::clamp against an upper bound below 0.
    const auto clamp = [n](int value) { return std::clamp(value, 0, std::max(0, n)); };
    QTextCursor cursor(copy.get());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        select(cursor, clamp(block.position()), clamp(block.position() + std::max(1, block.length()) - 1));
        cursor.mergeBlockFormat(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() <= 0) {
                continue;
            }
            const int start = clamp(fragment.position());
            const int end = clamp(fragment.position() + fragment.length());
            if (start < end) {
                select(cursor, start, end);
                cursor.mergeCharFormat(fragment.charFormat());
            }
        }
        const QTextBlock next = block.next();
        // The separator before the next paragraph is copied apart, since no fragment covers it;
        // for a next paragraph at 16 it is the character from 15 to 16.
        if (next.isValid() && next.position() > 0 && next.position() <= n) {
            select(cursor, next.position() - 1, next.position());
            cursor.mergeCharFormat(next.charFormat());
        }
    }
    return copy;
}

void resolve_document_font_styles(QTextDocument& document) {
    std::vector<StylePatch> patches;
    walk_document(
        document,
        [&](const QTextFragment& fragment) {
            const QFont font = fragment.charFormat().font();
            const QStringList families = font.families();
            // The full name is looked up first, so an installed family whose own name ends in a
            // style word is left whole.
            if (families.isEmpty() || available_text_family_match(families.front())) {
                return;
            }
            if (const std::optional<AvailableTextFamilyStyle> split =
                    available_text_family_style_match(families.front(), true)) {
                QFont patched = font;
                patched.setFamilies({split->family});
                patched.setStyleName(split->style);
                patches.push_back({fragment.position(), fragment.length(), patched});
            }
        },
        [](const QTextBlock&, bool) {});
    for (const StylePatch& patch : patches) {
        // A fresh format carries font properties alone, so colours and user properties of the text
        // survive the merge.
        QTextCharFormat format;
        format.setFont(patch.font, QTextCharFormat::FontPropertiesAll);
        QTextCursor cursor(&document);
        select(cursor, patch.start, patch.start + patch.length);
        cursor.mergeCharFormat(format);
    }
}

void substitute_missing_document_font_families(QTextDocument& document,
                                               const QHash<QString, QString>* substitutions) {
    SubstituteFinder finder(substitutions);
    std::vector<FamilyPatch> patches;
    walk_document(
        document,
        [&](const QTextFragment& fragment) {
            const QString family = text_display_family_from_format(fragment.charFormat(), QString());
            const QString substitute = finder.find(family, fragment.text());
            if (!substitute.isEmpty()) {
                patches.push_back({fragment.position(), fragment.length(), false, substitute});
            }
        },
        [&](const QTextBlock& block, bool had_fragment) {
            const QTextBlock next = block.next();
            if (next.isValid()) {
                const QString family = text_display_family_from_format(next.charFormat(), QString());
                const QString substitute = finder.find(family, QString());
                if (!substitute.isEmpty()) {
                    patches.push_back({block.position() + block.length() - 1, 1, false, substitute});
                }
            }
            if (!had_fragment) {
                const QString family = text_display_family_from_format(block.charFormat(), QString());
                const QString substitute = finder.find(family, QString());
                if (!substitute.isEmpty()) {
                    patches.push_back({block.position(), 0, true, substitute});
                }
            }
        });
    for (const FamilyPatch& patch : patches) {
        QTextCharFormat format;
        format.setFontFamilies(render_text_families_for_display_family(patch.family));
        set_text_display_family(format, patch.family);
        QTextCursor cursor(&document);
        cursor.setPosition(patch.start);
        if (patch.block_format) {
            cursor.mergeBlockCharFormat(format);
        } else {
            cursor.setPosition(patch.start + patch.length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
}

// The mark stays set and the spacing is added to what is there, so a second call on the same
// document spaces the letters out further.
void apply_faux_bold_to_document(QTextDocument& document) {
    std::vector<FormatRange> ranges;
    walk_document(
        document,
        [&](const QTextFragment& fragment) {
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(kTextFauxBoldProperty) || !format.boolProperty(kTextFauxBoldProperty)) {
                return;
            }
            QFont font = format.font();
            const double size = font.pixelSize() > 0 ? font.pixelSize() : std::max(1.0, font.pointSizeF());
            // At 20 pixels stroke and outline are both 0.54; at 50 pixels the stroke is 1.35, the
            // outline stops at 1 and the letters still move apart by 1.35.
            const double stroke = size * 0.027;
            const double width = std::min(stroke, 1.0);
            if (!(width > 0.0)) {
                return;
            }
            QColor color = format.foreground().color();
            if (!color.isValid()) {
                color = Qt::black;
            }
            // Percentage spacing is in another unit and cannot be added to pixels, so it counts as
            // 0 here.
            const double spacing =
                font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0.0;
            font.setLetterSpacing(QFont::AbsoluteSpacing, spacing + stroke);
            QTextCharFormat bold;
            bold.setFont(font, QTextCharFormat::FontPropertiesAll);
            bold.setTextOutline(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            ranges.push_back({fragment.position(), fragment.length(), std::move(bold)});
        },
        [](const QTextBlock&, bool) {});
    merge_char_ranges(document, ranges);
}

}  // namespace velmor::ui
