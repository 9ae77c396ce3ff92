// The Type and Type Mask tools' group of the options bar. Font, style and
// size reach the live editor (or the targeted text layers) and new text;
// the character buttons, alignment, orientation, direction and Apply and
// Cancel call the window's text commands; Character and Paragraph open the
// window's dialogs. Colour and Warp wait for their commands and stay disabled.

#include "ui/tools/options_bar_type.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/fonts/font_picker.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/ui_text_size.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_edits.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_render_document.h"
#include "ui/tools/options_bar.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/tools/options_bar_p.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Tools that show the shared controls. The colour swatch, Warp and the separator in front of each
// pass {T::Type} instead, so they are left out for Type Mask.
const ToolList kTypeTools{T::Type, T::TypeMask};

// Searches the canvas's children by object name and returns null without a canvas or an editor. An
// editor flagged as finished can still be a child of the canvas, so the flag is checked too; an
// editor that never had the property reads as false and counts as live.
[[nodiscard]] QTextEdit* live_editor(const MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return nullptr;
    }
    auto* editor = canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    return editor != nullptr && !editor->property("velmor.textEditorFinished").toBool() ? editor : nullptr;
}

// Points at the document's text resolution, as whole pixels (at least 1).
[[nodiscard]] int points_to_pixels(const MainWindow& window, double points) {
    if (window.has_active_document()) {
        return std::max(1, text_points_to_pixels(points, window.document()));
    }
    // Without a document 300 pixels per inch is assumed: 12 points give 12 * 300 / 72 = 50 pixels,
    // and 0.01 points round to 0 and are raised to 1.
    return std::max(1, static_cast<int>(std::lround(points * 300.0 / 72.0)));
}

// 0 left to right, 1 right to left, 2 automatic (a block that sets none).
[[nodiscard]] int editor_paragraph_direction(const QTextEdit& editor) {
    const QTextBlockFormat format = editor.textCursor().blockFormat();
    // Qt's enum has the same numbers as this scheme (LeftToRight 0, RightToLeft 1,
    // LayoutDirectionAuto 2), so a plain cast is enough.
    return format.hasProperty(QTextFormat::LayoutDirection) ? static_cast<int>(format.layoutDirection()) : 2;
}

// The direction field of the first paragraph record that has one; 2 without.
[[nodiscard]] int layer_paragraph_direction(const Layer& layer) {
    const std::string* runs = text_metadata_value(layer, "velmor.text.paragraph_runs");
    if (runs == nullptr) {
        return 2;
    }
    // Records are lines and their fields are separated by tabs; the direction is the tenth. The
    // first record with ten fields decides, even if its value is neither "rtl" nor "ltr", which
    // gives 2; shorter records are passed over.
    for (const QString& line : QString::fromStdString(*runs).split(u'\n')) {
        const QStringList fields = line.trimmed().split(u'\t');
        if (fields.size() >= 10) {
            return fields[9] == u"rtl" ? 1 : fields[9] == u"ltr" ? 0 : 2;
        }
    }
    return 2;
}

// The group's controls and the window's values for it, a child of the bar.
class TypeOptions : public QObject {
public:
    TypeOptions(OptionsBar& bar, MainWindow& window) : QObject(&bar), bar_(bar), window_(window) {
        // type_options_of looks the group up by this name among the bar's direct children, so the
        // name and the parent have to stay as they are.
        setObjectName(QStringLiteral("typeToolOptions"));
    }

    void build();
    void refresh();
    // Refills the style combo without the check for an unchanged key that show_values makes.
    // Clearing the key also makes the next show_values fill the combo again, as its list may no
    // longer match what was recorded.
    void show_styles(const QString& family, const QString& style_name, bool bold, bool italic) {
        last_styles_shown_.clear();
        fill_styles(family, style_name, bold, italic);
        mark_missing_family(family, style_name);
    }

    FontPickerCombo* font = nullptr;
    QComboBox* style = nullptr;
    UnitSpinBox* size = nullptr;
    // The size that counts as "not changed" in new_text_options. build replaces it with what the
    // size field really holds after its own rounding.
    double start_size_points = 48.0;
    // Set by the combos' change signals, which are blocked while values from a text are shown.
    // new_text_options passes on a family or a style only when its flag is set.
    bool family_chosen = false;
    bool style_chosen = false;

private:
    // The family's styles, its regular one first as "Regular" with no style
    // name; selects `keep`, else the real face of the flags, else Regular.
    void fill_styles(const QString& family, const QString& keep, bool bold = false, bool italic = false);
    void apply_family(const QString& family);
    void apply_size(double points);
    void apply_alignment(const QString& name);
    void apply_style(const QString& name);
    void show_values(const QString& family, std::optional<int> size_px, const QString& style_name, bool bold = false,
                     bool italic = false);
    // A family this computer lacks is marked in the picker, and the style
    // combo shows the stored style in italics with a warning tooltip.
    void mark_missing_family(const QString& family, const QString& style_name);
    void sync_from_editor(const QTextEdit& editor);
    void sync_from_layer(const Layer& layer);
    void sync_alignment(const QString& name);
    // Vertical and RTL checked from the text; the alignment buttons' tooltips follow the orientation.
    void sync_orientation(bool vertical, int direction);
    void set_alignment_icons(bool vertical);
    // True while a change is being applied, so updated controls do not apply again.
    bool applying_ = false;

    OptionsBar& bar_;
    MainWindow& window_;
    QPushButton* left_ = nullptr;
    QPushButton* center_ = nullptr;
    QPushButton* right_ = nullptr;
    QPushButton* justify_ = nullptr;
    QPushButton* vertical_ = nullptr;
    QPushButton* rtl_ = nullptr;
    // The orientation that the alignment icons and tooltips stand for now. It starts false to
    // match the horizontal icons that build sets.
    bool vertical_shown_ = false;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QButtonGroup* group_ = nullptr;
    std::vector<QPushButton*> character_buttons_;  // bold, italic, underline
    // What the last layer sync showed, so an unchanged layer is not shown again.
    QString last_layer_shown_;
    // The family, style name and flags the style combo was last filled for;
    // cleared when a person changes the family or the style.
    QString last_styles_shown_;
};

// Returns null until build_type_options has created the group, so callers check the result.
[[nodiscard]] TypeOptions* type_options_of(const OptionsBar& bar) {
    return bar.findChild<TypeOptions*>(QStringLiteral("typeToolOptions"), Qt::FindDirectChildrenOnly);
}

// Rebuilds the list and then picks an entry. Signals stay blocked throughout, because clearing and
// refilling changes the current index, which would otherwise set style_chosen and apply a passing
// style to the text.
void TypeOptions::fill_styles(const QString& family, const QString& keep, bool bold, bool italic) {
    const QSignalBlocker blocker(style);
    style->clear();
    const auto regular_like = [](const QString& name) {
        const QString folded = name.trimmed().toCaseFolded();
        return folded.isEmpty() || folded == u"normal" || folded == u"regular";
    };
    QStringList styles = available_text_family_styles(family);
    // A family that lists no regular face still gets a Regular entry, so there is an entry to fall
    // back on. The list is ordered again because the name was appended at the end.
    if (std::none_of(styles.cbegin(), styles.cend(), regular_like)) {
        styles.append(QStringLiteral("Regular"));
        styles = order_text_family_styles(family, styles);
    }
    // A family may list both "Normal" and "Regular"; they become one entry. Its data is an empty
    // string, which apply_style takes as the regular face, while other entries carry their own
    // name as data.
    bool regular_added = false;
    for (const QString& name : styles) {
        if (!regular_like(name)) {
            style->addItem(name, name);
        } else if (!regular_added) {
            style->addItem(window_text("Regular"), QString());
            regular_added = true;
        }
    }
    const TextStyleFlags named = text_style_flags_for_name(keep);
    // Tried in this order: the exact name, the face for the flags passed in, then the face for the
    // flags read from the name. A `keep` of "Regular" matches no entry by name, as that entry's
    // data is empty, so it reaches the fallback below unless a face name matches first.
    const QString candidates[] = {keep.trimmed(), real_face_style_name(family, bold, italic),
                                  real_face_style_name(family, named.bold, named.italic)};
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty()) {
            continue;
        }
        for (int i = 0; i < style->count(); ++i) {
            if (style->itemData(i).toString().compare(candidate, Qt::CaseInsensitive) == 0) {
                style->setCurrentIndex(i);
                return;
            }
        }
    }
    // findData gives -1 when nothing matches; the first entry is then taken instead of leaving the
    // combo without a selection.
    style->setCurrentIndex(std::max(0, style->findData(QString())));
}

// Does nothing while another change is being applied, for an empty name or without a canvas.
void TypeOptions::apply_family(const QString& family) {
    if (applying_ || family.isEmpty() || window_.active_canvas() == nullptr) {
        return;
    }
    // Edits can lead back into refresh, which stops early while this is set and so does not write
    // half-changed values into the controls. It has to be cleared on every way out, or later
    // changes would be ignored.
    applying_ = true;
    window_.apply_text_character_edit([this, &family](QTextEdit& editor) {
        window_.apply_text_family_to_editor(editor, family);
        return true;
    });
    applying_ = false;
}

// Turns the points into document pixels and then, for each editor it is handed, into the pixels
// shown on screen. The document size, the exact zoomed size and the font size Qt draws with are
// stored separately because they can differ.
void TypeOptions::apply_size(double points) {
    if (applying_ || window_.active_canvas() == nullptr) {
        return;
    }
    applying_ = true;
    const int pixels = points_to_pixels(window_, points);
    // Keeps the zoom above zero, so the sizes worked out from it stay positive.
    const double zoom = std::max(window_.active_canvas()->zoom(), 1e-4);
    // A guarded pointer, because the edit below may end with this editor gone; it is checked again
    // before the key is stored.
    const QPointer<QTextEdit> open = live_editor(window_);
    const auto started = std::chrono::steady_clock::now();
    // While the field is scrubbed over a selection, a repeat of the size already applied does nothing.
    const bool scrubbing = open != nullptr && spin_box_scrub_active(size) && open->textCursor().hasSelection();
    // Describes everything that decides the result of a scrub step: the selection, the size in the
    // editor's own pixels, the zoom and the document revision. Any other edit changes the
    // revision, so the same size is applied again after it.
    const auto scrub_key = [pixels, zoom](const QTextEdit& editor) {
        const QTextCursor cursor = editor.textCursor();
        return QVariantList{cursor.selectionStart(), cursor.selectionEnd(),
                            std::max(1, static_cast<int>(std::lround(pixels / text_editor_size_display_scale(editor)))),
                            zoom, editor.document()->revision()};
    };
    // Different point values can round to the same pixels during a scrub, and merging the format
    // again would be wasted work. The flag is cleared here because this return skips the end of
    // the method.
    if (scrubbing && open->property("velmor.scrubAppliedTextSize") == QVariant(scrub_key(*open))) {
        applying_ = false;
        return;
    }
    window_.apply_text_character_edit([pixels, zoom](QTextEdit& editor) {
        // For example, 48 pixels at a display scale of 2 are 24 document pixels. At a zoom of 0.25
        // the exact size is 6, so the font is set to 8 while the property below keeps 6.
        const int document_pixels =
            std::max(1, static_cast<int>(std::lround(pixels / text_editor_size_display_scale(editor))));
        // The editor's font never goes below 8 pixels; the size basis keeps the exact size.
        const int shown = std::max(8, static_cast<int>(std::lround(zoom * document_pixels)));
        QTextCharFormat format;
        QFont font;
        font.setPixelSize(shown);
        // Only the properties set on this font, here the pixel size, go into the format. Merging a
        // complete font would overwrite the family, weight and slant of the selected text.
        format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        format.setProperty(kTextExactSizeProperty, zoom * document_pixels);
        merge_text_char_format(editor, format);
        // sync_from_editor reads this property to fill the size field, so it holds document
        // pixels, not the zoomed size.
        editor.setProperty("velmor.documentTextSize", document_pixels);
        // The widget font and the document's default font follow as well, so text that carries no
        // size of its own is drawn at the new size too.
        QFont widget_font = editor.font();
        widget_font.setPixelSize(shown);
        editor.setFont(widget_font);
        editor.document()->setDefaultFont(widget_font);
        return true;
    });
    if (open != nullptr) {
        // The key is worked out again because the edit has raised the revision; the earlier one
        // would never match on the next step. Outside a scrub an invalid QVariant removes the
        // property, so a later scrub starts without a remembered size.
        open->setProperty("velmor.scrubAppliedTextSize", scrubbing ? QVariant(scrub_key(*open)) : QVariant());
        log_ui_profile("text_edit.apply_size", elapsed_ms_since(started));
    }
    applying_ = false;
    refresh_document_info_of(window_);
}

// Takes a complete alignment name such as "justifyCenter", built by text_alignment_name or
// text_justify_name from the buttons' state.
void TypeOptions::apply_alignment(const QString& name) {
    if (applying_ || window_.active_canvas() == nullptr) {
        return;
    }
    applying_ = true;
    window_.apply_text_alignment_to_active_editor(name);
    applying_ = false;
}

// An empty name is the family's regular face.
void TypeOptions::apply_style(const QString& name) {
    // Unlike apply_family this lets an empty name through, since it stands for a real choice.
    if (applying_ || window_.active_canvas() == nullptr) {
        return;
    }
    applying_ = true;
    window_.apply_text_character_edit([this, &name](QTextEdit& editor) {
        window_.apply_text_style_to_editor(editor, name);
        return true;
    });
    applying_ = false;
}

// Signals blocked: shown values are not applied again.
void TypeOptions::show_values(const QString& family, std::optional<int> size_px, const QString& style_name,
                              bool bold, bool italic) {
    // An empty family leaves the picker as it is, and a family already shown is not set again.
    if (!family.isEmpty() && family != font->currentFont().family()) {
        const QSignalBlocker blocker(font);
        font->setCurrentFont(QFont(family));
    }
    // Read back from the picker, so the styles belong to the family it really shows, also when
    // `family` is empty or the picker settled on another one.
    const QString shown_family = font->currentFont().family();
    // For family "Sans", style "Bold" and only the bold flag the key is "Sans|Bold|10". While it
    // stays the same the list is not rebuilt, which spares repeated refreshes the font lookup.
    const QString styles_key = shown_family + u'|' + style_name + u'|' + QString::number(int(bold)) +
                               QString::number(int(italic));
    if (styles_key != last_styles_shown_) {
        last_styles_shown_ = styles_key;
        fill_styles(shown_family, style_name, bold, italic);
    }
    // Has to follow fill_styles, because it searches the filled list and may clear the selection
    // that was just made. It gets the requested family, not the one the picker shows, since a
    // missing family is the case it looks for.
    mark_missing_family(family, style_name);
    if (size_px && *size_px > 0) {
        // The value in the field stays while it still converts to these pixels.
        const double points = window_.has_active_document()
                                  ? text_points_for_display(size->value(), *size_px, window_.document())
                                  : *size_px * 72.0 / 300.0;
        // The field holds two decimals, so a difference of up to half the last digit is only
        // rounding. Skipping it keeps the number that was typed from being replaced.
        if (std::abs(points - size->value()) > 0.005) {
            const QSignalBlocker blocker(size);
            size->setValue(points);
        }
    }
}

void TypeOptions::mark_missing_family(const QString& family, const QString& style_name) {
    const bool missing = text_family_missing_from_computer(family);
    // A missing family's stored name may also contain a style; the second part, when there is one,
    // takes precedence over `style_name` below.
    const QString style_part = missing ? missing_text_family_parts(family).second : QString();
    font->set_missing_family(missing ? family.trimmed() : QString(), QString());
    // Remembers on the combo itself whether it is marked, so its normal look is restored once
    // after a missing family and not on each refresh.
    const bool shown = style->property("velmor.showsMissingFontStyle").toBool();
    if (!missing) {
        if (shown) {
            style->setProperty("velmor.showsMissingFontStyle", false);
            style->setPlaceholderText(QString());
            // A default QFont drops the italics and lets the combo inherit its font again. The
            // bound translation is then reapplied, as the warning had taken the place of the
            // tooltip set in build.
            style->setFont(QFont());
            apply_bound_translation(style);
            // The marking may have left the combo without a current entry, and fill_styles does
            // not run again for an unchanged key, so the regular entry is selected here.
            if (style->currentIndex() < 0) {
                const QSignalBlocker blocker(style);
                style->setCurrentIndex(std::max(0, style->findData(QString())));
            }
        }
        return;
    }
    // The stored style stands in italics where the family's own styles would.
    const QString wanted = style_part.isEmpty() ? style_name.trimmed() : style_part;
    // The current entry can stay only if the family name brought no style of its own and the
    // wanted style is empty or in the list; the match ignores case.
    const bool listed =
        style_part.isEmpty() && (wanted.isEmpty() || style->findData(wanted, Qt::UserRole, Qt::MatchFixedString) >= 0);
    style->setProperty("velmor.showsMissingFontStyle", true);
    QFont italic = style->font();
    italic.setItalic(true);
    style->setFont(italic);
    if (!listed) {
        // Qt shows the placeholder only while no entry is current, hence the index -1. With
        // signals on, that change would call apply_style with an empty name and turn the text
        // regular.
        const QSignalBlocker blocker(style);
        style->setPlaceholderText(wanted);
        style->setCurrentIndex(-1);
    }
    style->setToolTip(QCoreApplication::translate("velmor::ui::FontPickerCombo", "Font is missing on this computer: %1")
                          .arg(family.trimmed()));
}

// Shows the values at the caret. The family and size come from properties kept on the editor, as
// the widget's own font is scaled by the zoom; the family falls back to the caret's format when
// the property is empty.
void TypeOptions::sync_from_editor(const QTextEdit& editor) {
    const QTextCharFormat format = editor.currentCharFormat();
    QString family = editor.property("velmor.documentTextFamily").toString();
    if (family.isEmpty()) {
        family = text_display_family_from_format(format, QString());
    }
    const QVariant pixels = editor.property("velmor.documentTextSize");
    // Without a stored size the size field keeps its value. A weight above 500 counts as bold, but
    // only to choose the face in the style combo.
    show_values(family, pixels.isValid() ? std::optional<int>(pixels.toInt()) : std::nullopt,
                format.stringProperty(kTextStyleNameProperty), format.fontWeight() > 500, format.fontItalic());
    // These buttons show the faux styles and the underline, not the chosen face, so a real bold
    // face leaves Bold unchecked. The order has to match character_buttons_.
    const bool checks[] = {format.boolProperty(kTextFauxBoldProperty), format.boolProperty(kTextFauxItalicProperty),
                           format.boolProperty(kTextUnderlineProperty) || format.fontUnderline()};
    for (std::size_t i = 0; i < character_buttons_.size(); ++i) {
        character_buttons_[i]->setEnabled(true);
        set_checked_quietly(character_buttons_[i], checks[i]);
    }
    // The controls now show the editor's values, so the layer has to be shown again once the
    // session is over, even if it is unchanged.
    last_layer_shown_.clear();
}

// Collects what the layer stores, compares it with the last layer shown and updates the controls
// only on a difference. The size field gets the size as it appears after the layer's transform.
void TypeOptions::sync_from_layer(const Layer& layer) {
    // A missing key and an empty value both come back as an empty string, so the code below treats
    // them alike.
    const auto value = [&layer](const char* key) {
        const std::string* text = text_metadata_value(layer, key);
        return text != nullptr ? QString::fromStdString(*text) : QString();
    };
    QString family = value("velmor.text.font").trimmed();
    // An empty name or "PSD Text" names no usable font; the picker then keeps its current family.
    family = family.isEmpty() || family.compare(u"PSD Text", Qt::CaseInsensitive) == 0
                 ? font->currentFont().family()
                 : canonical_text_display_family(family);
    // A layer that stores no size counts as 48 pixels; a stored value that is no number or is
    // below 2 becomes 1.
    int pixels = 48;
    if (const QString stored = value("velmor.text.size"); !stored.isEmpty()) {
        bool ok = false;
        pixels = stored.toInt(&ok);
        pixels = ok && pixels >= 2 ? pixels : 1;
    }
    // The size the layer shows at: its transform's horizontal scale.
    double scale = 1.0;
    if (const std::optional<LayerAffineTransform> transform = canonical_text_affine_transform_for_layer(layer)) {
        // The length of the first two entries is independent of rotation: (0.6, 0.8) gives 1, and
        // (2, 0) gives 2, which shows a stored 48 as 96. A length of 0.01 or less, or one that is
        // not finite, falls back to 1.
        const double length = std::hypot((*transform)[0], (*transform)[1]);
        scale = std::isfinite(length) && length > 0.01 ? length : 1.0;
    }
    bool bold = value("velmor.text.bold") == u"true";
    bool italic = value("velmor.text.italic") == u"true";
    const QString runs = value("velmor.text.runs");
    for (const QString& line : runs.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(u'\t', Qt::SkipEmptyParts);
        // The first run with more than six fields overrides the layer's own bold and italic
        // values; later runs are not looked at, so mixed text shows the style of its start.
        if (fields.size() > 6) {
            bold = fields[3].toInt() != 0;
            italic = fields[4].toInt() != 0;
            break;
        }
    }
    const QString style_name = first_text_run_style_name(runs);
    int smoothing = window_.text_anti_alias_mode();
    // The layer's own value is limited to 0 to 16, and text that is no number reads as 0. Without
    // one the window's current mode stays.
    if (text_metadata_value(layer, "velmor.text.anti_alias") != nullptr) {
        smoothing = std::clamp(value("velmor.text.anti_alias").toInt(), 0, 16);
    }
    // Whatever this method shows has to be part of the key; a value left out could change on the
    // layer without reaching the controls.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(layer.id())
                            .arg(family)
                            .arg(pixels)
                            .arg(scale, 0, 'g', 6)
                            .arg(int(bold))
                            .arg(int(italic))
                            .arg(style_name)
                            .arg(smoothing);
    // refresh can run many times for the same layer. Stopping here leaves the controls and the
    // window's smoothing mode as they have been set since.
    if (key == last_layer_shown_) {
        return;
    }
    last_layer_shown_ = key;
    show_values(family, std::max(1, static_cast<int>(std::lround(scale * pixels))), style_name, bold, italic);
    // New text takes the smoothing of the text last shown.
    window_.set_text_anti_alias_mode(smoothing);
}

// A name can check two buttons: "justifyCenter" checks Center and Justify, while plain "justify"
// checks Left and Justify.
void TypeOptions::sync_alignment(const QString& name) {
    const bool left = name == u"left" || name == u"justify";
    const bool center = name == u"center" || name == u"justifyCenter";
    const bool right = name == u"right" || name == u"justifyRight";
    // All three may end unchecked for a name that matches none.
    group_->setExclusive(false);
    set_checked_quietly(left_, left);
    set_checked_quietly(center_, center);
    set_checked_quietly(right_, right);
    group_->setExclusive(true);
    set_checked_quietly(justify_, name.startsWith(u"justify"));
}

void TypeOptions::sync_orientation(bool vertical, int direction) {
    // Set quietly because the Vertical button applies the orientation on `toggled`, which a plain
    // setChecked would also emit.
    set_checked_quietly(vertical_, vertical);
    // Left to right and automatic both leave the button unchecked.
    set_checked_quietly(rtl_, direction == 1);
    // The icons and tooltips depend on the orientation alone, so they are rebuilt only when it
    // changes.
    if (vertical == vertical_shown_) {
        return;
    }
    vertical_shown_ = vertical;
    set_alignment_icons(vertical);
    bind_tooltip(left_, vertical ? "Align Top" : "Align Left");
    bind_tooltip(center_, vertical ? "Align Center (Vertical)" : "Align Center");
    bind_tooltip(right_, vertical ? "Align Bottom" : "Align Right");
}

void TypeOptions::set_alignment_icons(bool vertical) {
    left_->setIcon(text_alignment_icon(Qt::AlignLeft, vertical));
    center_->setIcon(text_alignment_icon(Qt::AlignHCenter, vertical));
    right_->setIcon(text_alignment_icon(Qt::AlignRight, vertical));
    justify_->setIcon(text_alignment_icon(Qt::AlignJustify, vertical));
}

// Controls enter the flow in the order they are added here, so this order is the one on screen.
// The signals are connected at the end, after the starting values are set, so those neither change
// any text nor count as a person's choice.
void TypeOptions::build() {
    const OptionsBarBuilder build = options_bar_builder(bar_);
    build.label("Font:", kTypeTools);
    font = new FontPickerCombo(&build.content);
    font->setObjectName(QStringLiteral("textFontCombo"));
    font->setFixedWidth(ui_text_length(160));
    {
        const QSignalBlocker blocker(font);
        font->setCurrentFont(QFont(default_text_family()));
    }
    build.add(font, kTypeTools);
    style = new QComboBox(&build.content);
    style->setObjectName(QStringLiteral("textStyleCombo"));
    style->setFixedWidth(ui_text_length(104));
    bind_tooltip(style, "Font style");
    build.add(style, kTypeTools);
    fill_styles(font->currentFont().family(), QString());
    build.separator(kTypeTools);

    build.label("Size:", kTypeTools);
    size = new UnitSpinBox(SpinUnit::Points, &build.content);
    size->setObjectName(QStringLiteral("textSizeSpin"));
    size->setRange(0.01, 10000.0);
    size->setDecimals(2);
    size->set_trim_trailing_zeros(true);
    size->setSingleStep(0.25);
    // valueChanged waits until typing is finished; entering 120 would otherwise also apply 1 and
    // 12 to the text.
    size->setKeyboardTracking(false);
    size->setProperty("velmor.popupSliderMax", 200);
    size->setProperty("velmor.toolbarSpinboxWidthSample", QStringLiteral("888.88"));
    // With a document the field starts at the points that equal 48 of its pixels, without one at
    // 48 points.
    const double points = window_.has_active_document() ? text_pixels_to_points(48, window_.document()) : 48.0;
    size->setValue(points);
    // Read back after the field has rounded to two decimals. Comparing with the unrounded number
    // could make an untouched size look changed.
    start_size_points = size->value();
    configure_toolbar_spinbox(size, 60);
    build.add(size, kTypeTools);
    build.separator(kTypeTools);

    // Checkable, without keyboard focus: the character styles, Vertical and RTL.
    const auto style_button = [&build](const QIcon& icon, const char* name, const char* tooltip) {
        auto* button = new QPushButton(&build.content);
        button->setObjectName(QLatin1String(name));
        button->setIcon(icon);
        button->setIconSize(QSize(20, 20));
        button->setCheckable(true);
        button->setFixedSize(30, 26);
        // Without focus the button does not take the keyboard from the open text editor when it is
        // clicked.
        button->setFocusPolicy(Qt::NoFocus);
        bind_tooltip(button, tooltip);
        build.add(button, kTypeTools);
        return button;
    };
    QPushButton* bold =
        style_button(text_character_style_icon(8), "textFauxBoldButton", "Bold (faux bold: thickens the current face)");
    QPushButton* italic = style_button(text_character_style_icon(9), "textFauxItalicButton",
                                       "Italic (faux italic: slants the current face)");
    QPushButton* underline = style_button(text_character_style_icon(4), "textUnderlineButton", "Underline");
    character_buttons_ = {bold, italic, underline};
    build.separator({T::Type});

    auto* color = new QPushButton(&build.content);
    color->setObjectName(QStringLiteral("textColorButton"));
    color->setProperty("optionsBarSwatch", true);
    color->setIconSize(QSize(28, 16));
    color->setFixedSize(38, 26);
    color->setFocusPolicy(Qt::NoFocus);
    bind_tooltip(color, "Text color");
    connect(color, &QPushButton::clicked, this, [this] { window_.choose_text_color(); });
    build.add(color, {T::Type});
    build.separator(kTypeTools);

    auto* group = new QButtonGroup(&build.content);
    group->setExclusive(true);
    group_ = group;
    const auto align_button = [&build, group](const char* name, const char* tooltip, bool checked) {
        auto* button = new QPushButton(&build.content);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setChecked(checked);
        button->setFixedSize(30, 26);
        // Reachable with the Tab key, but a click does not move the focus out of the text.
        button->setFocusPolicy(Qt::TabFocus);
        bind_tooltip(button, tooltip);
        build.add(button, kTypeTools);
        group->addButton(button);
        return button;
    };
    left_ = align_button("textAlignLeftButton", "Align Left", true);
    center_ = align_button("textAlignCenterButton", "Align Center", false);
    right_ = align_button("textAlignRightButton", "Align Right", false);
    build.separator(kTypeTools);
    // Kept out of the exclusive group, because Justify combines with Left, Center or Right instead
    // of replacing them.
    justify_ = new QPushButton(&build.content);
    justify_->setObjectName(QStringLiteral("textJustifyButton"));
    justify_->setCheckable(true);
    justify_->setFixedSize(30, 26);
    justify_->setFocusPolicy(Qt::NoFocus);
    bind_tooltip(justify_, "Justify: spread lines to both edges; the last line follows Left, Center or Right");
    build.add(justify_, kTypeTools);
    set_alignment_icons(false);

    QPushButton* vertical =
        style_button(text_flow_toggle_icon(true), "textOrientationButton",
                     "Vertical text: columns read top to bottom, right to left");
    QPushButton* rtl =
        style_button(text_flow_toggle_icon(false), "textRtlButton",
                     "Right to left paragraph direction (press again for left to right)");
    vertical_ = vertical;
    rtl_ = rtl;
    // Warp waits for its window command.
    const auto waiting_button = [&build](const char* text, const char* name, const char* tooltip,
                                         const ToolList& tools) {
        auto* button = new QPushButton(window_text(text), &build.content);
        button->setObjectName(QLatin1String(name));
        button->setFocusPolicy(Qt::NoFocus);
        bind_tooltip(button, tooltip);
        button->setProperty(kOptionsBarMirrorsActionProperty, true);
        button->setEnabled(false);
        build.add(button, tools);
        return button;
    };
    // The window keeps this callback, and the buttons may be gone when it runs, so it holds
    // guarded pointers. The two buttons show only an icon; the accessible names give them text for
    // screen readers.
    window_.register_retranslation([v = QPointer<QPushButton>(vertical), r = QPointer<QPushButton>(rtl)] {
        if (v != nullptr) {
            v->setAccessibleName(window_text("Vertical"));
        }
        if (r != nullptr) {
            r->setAccessibleName(window_text("RTL"));
        }
    });
    build.separator({T::Type});
    waiting_button("Warp...", "textWarpButton", "Warp Text (arc, flag, fish, ...)", {T::Type});
    build.separator(kTypeTools);
    const auto panel_button = [&build](const char* text, const char* name, const char* tooltip) {
        auto* button = new QPushButton(window_text(text), &build.content);
        button->setObjectName(QLatin1String(name));
        button->setFocusPolicy(Qt::NoFocus);
        bind_tooltip(button, tooltip);
        build.add(button, kTypeTools);
        return button;
    };
    QPushButton* character =
        panel_button("Character...", "textCharacterButton", "Character panel (leading, tracking, glyph scales)");
    QPushButton* paragraph =
        panel_button("Paragraph...", "textParagraphButton", "Paragraph panel (alignment, indents, spacing)");

    const auto session_button = [&build](const char* icon, const char* name, const char* tooltip) {
        auto* button = new QPushButton(&build.content);
        button->setObjectName(QLatin1String(name));
        button->setFixedWidth(30);
        button->setIcon(simple_icon(QLatin1String(icon)));
        button->setIconSize(QSize(20, 20));
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty(kOptionsSessionButtonProperty, true);
        bind_tooltip(button, tooltip);
        // Not registered for any tool: refresh shows these buttons while a text editor is live,
        // whichever tool is active, and hides them again afterwards.
        build.add_unregistered(button);
        button->hide();
        button->setEnabled(false);
        return button;
    };
    apply_ = session_button("ok", "textApplyButton", "Apply text edit");
    cancel_ = session_button("cancel", "textCancelButton", "Cancel text edit");

    // The styles are refilled before the family is applied, keeping the current style name if the
    // new family has it. The refill is silent, so changing the family does not count as choosing a
    // style.
    connect(font, &QFontComboBox::currentFontChanged, this, [this](const QFont& chosen) {
        family_chosen = true;
        last_styles_shown_.clear();
        fill_styles(chosen.family(), style->currentData().toString());
        apply_family(chosen.family());
    });
    // `activated` is emitted only when a person picks an entry, so values set by the program do
    // not move the keyboard focus.
    connect(font, &QComboBox::activated, this, [this] { window_.return_keyboard_to_text_editor(); });
    connect(style, &QComboBox::activated, this, [this] { window_.return_keyboard_to_text_editor(); });
    connect(style, &QComboBox::currentIndexChanged, this, [this] {
        style_chosen = true;
        last_styles_shown_.clear();
        apply_style(style->currentData().toString());
    });
    connect(size, &QDoubleSpinBox::valueChanged, this, [this](double value) { apply_size(value); });
    connect(size, &QDoubleSpinBox::editingFinished, this, [this] {
        // editingFinished also comes when the field loses focus. Only after Return does the field
        // still have it, so the keyboard is not pulled away from whatever was clicked next.
        if (size->hasFocus()) {
            window_.return_keyboard_to_text_editor();
        }
    });
    // `clicked` is not emitted by setChecked, so the states that refresh writes are not applied to
    // the text.
    connect(bold, &QPushButton::clicked, this,
            [this](bool on) { window_.apply_text_character_faux_bold_to_active_editor(on); });
    connect(italic, &QPushButton::clicked, this,
            [this](bool on) { window_.apply_text_character_faux_italic_to_active_editor(on); });
    connect(underline, &QPushButton::clicked, this,
            [this](bool on) { window_.apply_text_character_style_to_active_editor(4, on); });
    for (const auto& [button, base] : {std::pair{left_, "left"}, {center_, "center"}, {right_, "right"}}) {
        connect(button, &QPushButton::clicked, this, [this, base = QString::fromLatin1(base)] {
            // The Justify state is read at the time of the click, so pressing Right while Justify
            // is checked applies "justifyRight".
            apply_alignment(text_alignment_name(base, justify_->isChecked()));
        });
    }
    connect(justify_, &QPushButton::clicked, this, [this](bool on) {
        apply_alignment(text_justify_name(on, center_->isChecked(), right_->isChecked()));
    });
    connect(vertical_, &QPushButton::toggled, this, [this](bool on) { window_.apply_text_orientation(on, true); });
    connect(rtl_, &QPushButton::clicked, this, [this](bool on) {
        // Releasing the button sets an explicit left to right; it does not bring back the
        // automatic direction.
        window_.apply_text_direction_to_active_editor(on ? Qt::RightToLeft : Qt::LeftToRight);
    });
    connect(character, &QPushButton::clicked, &window_, &MainWindow::open_text_character_dialog);
    connect(paragraph, &QPushButton::clicked, &window_, &MainWindow::open_text_paragraph_dialog);
    // Ending the session is followed by a queued refresh, which hides both session buttons once no
    // live editor is left.
    connect(apply_, &QPushButton::clicked, this, [this] {
        window_.commit_active_text_editor();
        bar_.queue_refresh();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        window_.cancel_active_text_editor();
        bar_.queue_refresh();
    });
}

// Shows the live editor if there is one, else the first targeted layer, else the settings for new
// text. The editor comes first because its text can differ from what the layer has stored.
void TypeOptions::refresh() {
    QTextEdit* editor = live_editor(window_);
    const bool session = editor != nullptr;
    // Done before the early returns below, so the session buttons also follow the editor during a
    // change and under other tools.
    for (QPushButton* button : {apply_, cancel_}) {
        if (button != nullptr) {
            button->setVisible(session);
            button->setEnabled(session);
        }
    }
    // Skips the controls while a change is being applied, and before build has created the Justify
    // button.
    if (applying_ || justify_ == nullptr) {
        return;
    }
    const bool type_tool = window_.current_tool() == T::Type;
    if (window_.current_tool() != T::TypeMask && !type_tool) {
        return;
    }
    // Point text and text on a path cannot be justified.
    if (editor != nullptr) {
        sync_from_editor(*editor);
        // The colour at the caret becomes the editor's, so a new colour pick starts from it.
        const QBrush ink = editor->currentCharFormat().foreground();
        if (ink.style() != Qt::NoBrush && ink.color().isValid()) {
            // Building the colour from its RGB value drops the alpha, so the stored colour is
            // opaque.
            editor->setProperty("velmor.documentTextColor", QColor(ink.color().rgb()));
        }
        window_.refresh_text_color_button();
        rtl_->setEnabled(true);
        justify_->setEnabled(window_.current_text_justify_available());
        sync_alignment(window_.current_text_alignment_name());
        sync_orientation(text_editor_is_vertical(*editor), editor_paragraph_direction(*editor));
        return;
    }
    // document() is only asked for once there is an active document; without one the list is empty
    // and the layer stays null.
    const std::vector<std::uint64_t> targets =
        window_.has_active_document() ? window_.text_character_target_layer_ids() : std::vector<std::uint64_t>{};
    // Only the first targeted layer is shown, though a change can reach the others as well. An id
    // that is not found gives null and is treated as no layer.
    const Layer* layer = targets.empty() ? nullptr : window_.document().find_layer(targets.front());
    // The Type Mask tool edits character styles and direction only in a live editor.
    const bool styles = type_tool && layer != nullptr;
    for (QPushButton* button : character_buttons_) {
        button->setEnabled(styles);
        if (!styles) {
            // A disabled button is also unchecked, so it does not keep showing the style of the
            // last text.
            set_checked_quietly(button, false);
        }
    }
    rtl_->setEnabled(styles);
    // Without a layer, and for the Type Mask tool, it is the orientation kept for new text.
    if (type_tool && layer != nullptr) {
        sync_orientation(layer_text_is_vertical(*layer), layer_paragraph_direction(*layer));
    } else {
        sync_orientation(window_.pending_vertical_text_orientation(), 2);
    }
    if (layer == nullptr) {
        // The font, style, size and alignment controls keep their values, which serve as the
        // settings for new text. Clearing the key makes the next layer fill them again, even if it
        // is the one shown before.
        last_layer_shown_.clear();
        justify_->setEnabled(true);
        return;
    }
    sync_from_layer(*layer);
    justify_->setEnabled(window_.current_text_justify_available());
    sync_alignment(window_.current_text_alignment_name());
}

}  // namespace

// Joins the base alignment and the Justify state into one name. Any base other than "center" or
// "right" counts as left and gives plain "justify", which sync_alignment reads back as Left with
// Justify.
QString text_alignment_name(const QString& base, bool justify) {
    if (!justify) {
        return base;
    }
    if (base == u"center") {
        return QStringLiteral("justifyCenter");
    }
    if (base == u"right") {
        return QStringLiteral("justifyRight");
    }
    return QStringLiteral("justify");
}

// With neither button checked the base is left, so a result is given even when sync_alignment has
// left all three unchecked.
QString text_justify_name(bool justify, bool center_checked, bool right_checked) {
    const QString base = center_checked  ? QStringLiteral("center")
                         : right_checked ? QStringLiteral("right")
                                         : QStringLiteral("left");
    return text_alignment_name(base, justify);
}

// Fills in only what differs from the starting state; the other fields keep their defaults.
// Without a bar, or before the group is built, all of them do.
NewTextOptions new_text_options(const MainWindow& window) {
    NewTextOptions options;
    const OptionsBar* bar = options_bar_of(window);
    const TypeOptions* type = bar != nullptr ? type_options_of(*bar) : nullptr;
    if (type == nullptr || type->font == nullptr || type->size == nullptr) {
        return options;
    }
    if (type->family_chosen) {
        options.family = type->font->currentFont().family();
    }
    // The index is -1 while the combo shows a missing style as its placeholder; there is no entry
    // to read then, so no style is passed on.
    if (type->style_chosen && type->style->currentIndex() >= 0) {
        // A weight above 500 is bold.
        const QString family = type->font->currentFont().family();
        const QString name = type->style->currentData().toString();
        options.style_name = name;
        // The regular entry has an empty name and gives neither bold nor italic; other names are
        // looked up in the font database.
        options.bold = !name.isEmpty() && QFontDatabase::weight(family, name) > 500;
        options.italic = !name.isEmpty() && QFontDatabase::italic(family, name);
    }
    // An exact comparison works because both numbers come from the same rounding field. A size
    // that was shown from a text counts as a change too, so new text continues with it.
    if (type->size->value() != type->start_size_points) {
        options.size_px = points_to_pixels(window, type->size->value());
    }
    return options;
}

void queue_options_bar_refresh(const MainWindow& window) {
    if (OptionsBar* bar = options_bar_of(window)) {
        bar->queue_refresh();
    }
}

void build_type_options(OptionsBar& bar, MainWindow& window) {
    // The old group has to go first, as type_options_of finds groups by name and could return it
    // instead of the new one. Deleting it also ends the connections that use it as their context.
    if (TypeOptions* old = type_options_of(bar)) {
        delete old;
    }
    auto* options = new TypeOptions(bar, window);
    options->build();
}

// Updates the style combo alone, whatever tool is active and also while a change is being applied,
// when refresh would leave it untouched.
void refresh_type_style_combo(OptionsBar& bar, const QString& family, const QString& style, bool bold, bool italic) {
    if (TypeOptions* options = type_options_of(bar)) {
        options->show_styles(family, style, bold, italic);
    }
}

void refresh_type_options(OptionsBar& bar, MainWindow& window) {
    // The group has held its own reference to the window since it was built.
    Q_UNUSED(window);
    if (TypeOptions* options = type_options_of(bar)) {
        options->refresh();
    }
}

}  // namespace velmor::ui
