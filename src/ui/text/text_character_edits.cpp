/*
 * Builds deferred edits: a factory only captures its arguments, and the document changes when the
 * returned function is called with an editor. Character edits run through
 * mutate_text_editor_character_formats, which copies a fragment's format, lets the change alter
 * the copy and writes it back. Exact size, glyph scales, tracking and baseline shift go into user
 * properties, while the QFont and baseline values beside them are derived for Qt's layout. Size,
 * scale and tracking arithmetic reads those properties first, so whole-pixel rounding in the font
 * does not add up over several edits.
 */
#include "ui/text/text_character_edits.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"

namespace velmor::ui {

namespace {

constexpr double kMinimumZoom = 0.0001;

// A missing, non-numeric, NaN or out-of-range value reads as 1, so callers can multiply and divide
// by the result without a check of their own.
[[nodiscard]] double scale_property(const QTextCharFormat& format, int property) {
    const QVariant value = format.property(property);
    bool ok = false;
    const double scale = value.isValid() ? value.toDouble(&ok) : 0.0;
    return ok && scale > 0.01 && scale < 100.0 ? scale : 1.0;
}

// The edit answers true even when every format ends up as it was; nothing is compared before and
// after.
[[nodiscard]] TextEditorEdit format_edit(std::function<void(QTextCharFormat&)> change) {
    return [change = std::move(change)](QTextEdit& editor) {
        mutate_text_editor_character_formats(editor, change);
        return true;
    };
}

}  // namespace

double character_format_size_basis(const QTextCharFormat& format) {
    const QVariant exact = format.property(kTextExactSizeProperty);
    bool ok = false;
    const double value = exact.isValid() ? exact.toDouble(&ok) : 0.0;
    if (ok && std::isfinite(value) && value > 0) {
        return value;
    }
    const QFont font = format.font();
    // Reached without a usable exact size. The pixel size may already contain the vertical scale,
    // as text_glyph_scales_edit writes it, so the scale is divided out: 48 pixels at a scale of 2
    // give a basis of 24.
    if (font.pixelSize() > 0) {
        return font.pixelSize() / scale_property(format, kTextVerticalScaleProperty);
    }
    if (font.pointSizeF() > 0) {
        return font.pointSizeF();
    }
    return 12.0;
}

// A point is 1/72 inch: 12 points at 144 ppi are 24 document pixels, which display scale 2 and
// zoom 0.5 turn into 6 editor units. An unusable display scale counts as 1.
double text_points_to_editor_units(double points, double ppi, double display_scale, double zoom) {
    const double scale = std::isfinite(display_scale) && display_scale > 0.01 ? display_scale : 1.0;
    return points * ppi / 72.0 / scale * std::max(zoom, kMinimumZoom);
}

void merge_text_char_format(QTextEdit& editor, const QTextCharFormat& format) {
    if (editor.document()->isEmpty()) {
        editor.mergeCurrentCharFormat(format);
        return;
    }
    QTextCursor cursor = editor.textCursor();
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(format);
        editor.setTextCursor(cursor);
        return;
    }
    QTextCursor all(editor.document());
    // A separate cursor does the merge, so the user's caret stays where it is; the typing format
    // belongs to the editor's own cursor and needs the second merge below.
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    editor.mergeCurrentCharFormat(format);
}

TextEditorEdit whole_text_edit(std::function<void(QTextEdit&)> change) {
    return [change = std::move(change)](QTextEdit& editor) {
        QTextCursor all(editor.document());
        all.select(QTextCursor::Document);
        // The earlier selection is not restored. In an empty document nothing gets selected, so a
        // change that looks for a selection takes its path for none.
        editor.setTextCursor(all);
        change(editor);
        return true;
    };
}

// setCharFormat replaces a format as a whole, so the change works on a copy of each fragment's
// own: mixed fonts and colours survive an edit that touches neither, and a property the change
// clears is really gone, which a merge could not do.
void mutate_text_editor_character_formats(QTextEdit& editor, const std::function<void(QTextCharFormat&)>& change) {
    QTextDocument& document = *editor.document();
    const QTextCursor selection = editor.textCursor();
    int start = selection.selectionStart();
    int end = selection.selectionEnd();
    if (start == end) {
        start = 0;
        // The count includes the final paragraph separator, which is left out: "abc" counts 4 and
        // gives the range 0 to 3. An empty document gives 0 to 0, so the loop is skipped and just
        // the typing format changes.
        end = std::max(0, document.characterCount() - 1);
    }
    QTextCursor cursor(&document);
    // The edit block makes all fragment changes a single undo step.
    cursor.beginEditBlock();
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the range: for a selection from 3 to 8, a fragment at 0 to 5
            // is changed from 3 to 5.
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to) {
                continue;
            }
            QTextCharFormat format = fragment.charFormat();
            change(format);
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    cursor.endEditBlock();
    // With a selection the typing format is the selected text's, already
    // changed; setting it would overwrite every selected fragment.
    if (!selection.hasSelection()) {
        QTextCharFormat typing = editor.currentCharFormat();
        change(typing);
        editor.setCurrentCharFormat(typing);
    }
}

TextEditorEdit text_leading_edit(bool auto_leading, double leading) {
    return [auto_leading, leading](QTextEdit& editor) {
        mutate_text_editor_character_formats(editor, [auto_leading, leading](QTextCharFormat& format) {
            format.setProperty(kTextAutoLeadingProperty, auto_leading);
            format.setProperty(kTextLeadingProperty, auto_leading ? 0.0 : std::max(0.0, leading));
        });
        // Set on the editor and not on a format, so it holds for the whole text box even when the
        // leading of a few letters changes.
        editor.setProperty("velmor.textLayoutMode", QStringLiteral("photoshop"));
        return true;
    };
}

TextEditorEdit text_tracking_edit(int tracking) {
    return format_edit([tracking](QTextCharFormat& format) {
        format.setProperty(kTextTrackingProperty, static_cast<double>(tracking));
        // Tracking is in thousandths of the size: 50 at size 24 and horizontal scale 1.5 gives 1.8
        // units.
        const double spacing =
            scale_property(format, kTextHorizontalScaleProperty) * character_format_size_basis(format) * tracking / 1000.0;
        // The type has to go with the value; as percentage spacing 1.8 would mean 1.8 percent.
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(spacing);
    });
}

TextEditorEdit text_baseline_shift_edit(double shift) {
    return format_edit([shift](QTextCharFormat& format) {
        format.setProperty(kTextBaselineShiftProperty, shift);
        const QFont font = format.font();
        // Qt takes the baseline offset as a percentage of the font height: a shift of 6 on a
        // height of 30 becomes 20. The fallback keeps the divisor at 1 or more, also for a
        // point-sized font, whose pixel size is -1.
        double line = QFontMetricsF(font).height();
        if (!(line > 0)) {
            line = std::max(1, font.pixelSize());
        }
        format.setBaselineOffset(shift * 100.0 / line);
    });
}

TextEditorEdit text_glyph_scales_edit(double horizontal_percent, double vertical_percent) {
    const double horizontal = std::clamp(horizontal_percent, 1.0, 1000.0) / 100.0;
    const double vertical = std::clamp(vertical_percent, 1.0, 1000.0) / 100.0;
    return format_edit([horizontal, vertical](QTextCharFormat& format) {
        // Must be read before the scales are overwritten, because the basis may be the pixel size
        // over the old vertical scale.
        const double basis = character_format_size_basis(format);
        format.setProperty(kTextExactSizeProperty, basis);
        format.setProperty(kTextHorizontalScaleProperty, horizontal);
        format.setProperty(kTextVerticalScaleProperty, vertical);
        QFont font = format.font();
        if (font.pixelSize() > 0 || font.pointSizeF() <= 0) {
            font.setPixelSize(std::max(static_cast<int>(std::lround(vertical * basis)), 1));
        }
        // The vertical scale in the pixel size widens the glyphs too, so the stretch carries only
        // the rest: 150 across and 200 down give a ratio of 0.75 and a stretch of 75.
        const double ratio = horizontal / vertical;
        set_stretch_for_advance_ratio(font, ratio, std::clamp(static_cast<int>(std::lround(100.0 * ratio)), 1, 400));
        const QVariant tracking_value = format.property(kTextTrackingProperty);
        bool ok = false;
        const double tracking = tracking_value.isValid() ? tracking_value.toDouble(&ok) : 0.0;
        // Absolute spacing does not follow the stretch, so it is worked out again with the new
        // horizontal scale, by the same formula as in text_tracking_edit.
        if (ok && std::isfinite(tracking) && std::abs(tracking) > 0.0001) {
            font.setLetterSpacing(QFont::AbsoluteSpacing, basis * tracking / 1000.0 * horizontal);
        }
        // `font` is a copy; nothing set on it reaches the format before this call.
        format.setFont(font);
    });
}

TextEditorEdit text_faux_bold_edit(bool on, std::function<QString(QTextEdit&)> refused) {
    return [on, refused = std::move(refused)](QTextEdit& editor) {
        // Turning faux bold off never asks. A refusal leaves the document untouched and answers
        // false; an empty answer or no callback lets the edit through.
        if (on && refused) {
            if (const QString refusal = refused(editor); !refusal.isEmpty()) {
                return false;
            }
        }
        mutate_text_editor_character_formats(editor,
                                             [on](QTextCharFormat& format) { format.setProperty(kTextFauxBoldProperty, on); });
        return true;
    };
}

TextEditorEdit text_faux_italic_edit(bool on) {
    return format_edit([on](QTextCharFormat& format) { format.setProperty(kTextFauxItalicProperty, on); });
}

TextEditorEdit text_rotate_roman_edit(bool on) {
    return format_edit([on](QTextCharFormat& format) { format.setProperty(kTextRotateRomanProperty, on); });
}

TextEditorEdit text_character_style_edit(int index, bool on) {
    // Caps and position share one property each: off clears only its own value.
    const auto exclusive = [on](int property, int value) {
        return [on, property, value](QTextCharFormat& format) {
            if (on) {
                format.setProperty(property, value);
            } else if (format.intProperty(property) == value) {
                // With all caps (2) stored, switching small caps (1) off changes nothing.
                format.setProperty(property, 0);
            }
        };
    };
    const auto flag = [on](int property, bool inverted) {
        return [on, property, inverted](QTextCharFormat& format) { format.setProperty(property, inverted ? !on : on); };
    };
    switch (index) {
        case 0: return format_edit(exclusive(kTextCapsProperty, 2));
        case 1: return format_edit(exclusive(kTextCapsProperty, 1));
        case 2: return format_edit(exclusive(kTextPositionProperty, 1));
        case 3: return format_edit(exclusive(kTextPositionProperty, 2));
        case 4: return format_edit(flag(kTextUnderlineProperty, false));
        case 5: return format_edit(flag(kTextStrikethroughProperty, false));
        case 6: return format_edit(flag(kTextOrdinalsProperty, false));
        case 7: return format_edit(flag(kTextFractionsProperty, false));
        // Stored as its opposite, so a format without the property has ligatures on.
        case 8: return format_edit(flag(kTextNoLigaturesProperty, true));
        case 9: return format_edit(flag(kTextContextualAlternatesProperty, false));
        case 10: return format_edit(flag(kTextDiscretionaryLigaturesProperty, false));
        case 11: return format_edit(flag(kTextSwashProperty, false));
        case 12: return format_edit(flag(kTextStylisticAlternatesProperty, false));
        case 13: return format_edit(flag(kTextTitlingAlternatesProperty, false));
        default: return [](QTextEdit&) { return false; };
    }
}

}  // namespace velmor::ui
