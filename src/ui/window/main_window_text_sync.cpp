// The Type tool's options bar kept in step with the text: family, style,
// size, anti-alias and the character toggles from the open editor or the
// first target text layer, and the bar's family, style, size and alignment
// pushed back into the editor or, as one step, into the target layers.

#include "ui/window/main_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/fonts/font_picker.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_edits.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_render_document.h"
#include "ui/window/options_bar/options_bar_type.h"
#include "ui/window/text_editor_lookup_p.h"
#include "ui/window/text_panel_source.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

// Keeps the Type options bar and the text in step, in both directions. The sync methods read the
// open editor or, without one, the first target layer's metadata, and fill the family, size and
// style controls with signals blocked so that showing a value does not apply it. The apply methods
// read the controls and change the open editor, or hand the same change to
// apply_text_character_edit for the layers. Two stored keys let repeated layer syncs return early;
// they are cleared while an editor supplies the values, so the next layer sync runs in full.
[[nodiscard]] bool regular_like_style(const QString& name) {
    const QString folded = name.trimmed().toCaseFolded();
    return folded.isEmpty() || folded == u"normal" || folded == u"regular";
}

// Rounds to the nearest whole number with a floor of 1: 2.5 gives 3 and 0.3 gives 1. Text sizes in
// pixels pass through here so that none becomes zero.
[[nodiscard]] int at_least_one(double value) { return std::max(1, static_cast<int>(std::lround(value))); }

// The size shown in the spin box, which keeps its value while that still converts to these pixels.
void show_text_size_pixels(QDoubleSpinBox& spin, int pixels, const MainWindow& window) {
    // Without a document there is no resolution to convert with, so 300 pixels per inch stands in:
    // 50 pixels show as 12 points.
    const double points = window.has_active_document()
                              ? text_points_for_display(spin.value(), pixels, window.document())
                              : pixels * 72.0 / 300.0;
    const double value = std::clamp(points, spin.minimum(), spin.maximum());
    // A difference this small leaves the box untouched, so conversion rounding does not rewrite
    // what the user typed.
    if (std::abs(value - spin.value()) > 0.005) {
        const QSignalBlocker blocker(&spin);
        spin.setValue(value);
    }
}

}  // namespace

// ---- Showing families and styles.

void MainWindow::show_text_family_in_options_bar(const QString& family) {
    auto* picker = find_named_descendant<QFontComboBox*>(*this, QStringLiteral("textFontCombo"));
    if (picker == nullptr) {
        return;
    }
    QString shown = family;
    if (const std::optional<QString> match = available_text_family_match(family)) {
        shown = *match;
    } else if (const std::optional<AvailableTextFamilyStyle> split = available_text_family_style_match(family, true)) {
        shown = split->family;
    }
    // Compared first, so a family already showing is not set again.
    if (shown != picker->currentFont().family()) {
        const QSignalBlocker blocker(picker);
        picker->setCurrentFont(QFont(shown));
    }
    if (auto* marked = qobject_cast<FontPickerCombo*>(picker)) {
        // Runs for each family, not just missing ones: the empty name passed for an installed
        // family clears the mark left by the one before.
        marked->set_missing_family(text_family_missing_from_computer(family) ? family.trimmed() : QString(), QString());
    }
}

// Adds the family's styles to the combo and selects the one that fits best. It appends to what is
// there, so refresh_text_style_combo clears the combo first.
void MainWindow::fill_text_style_combo(const QString& family, const QString& style, bool bold, bool italic) {
    auto* combo = find_named_descendant<QComboBox*>(*this, QStringLiteral("textStyleCombo"));
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    const QString query = text_style_query_family(family);
    const QStringList database_styles = QFontDatabase::styles(query);
    QStringList styles = available_text_family_styles(family);
    // A family whose styles include neither Normal nor Regular still gets a Regular entry, and the
    // list is ordered again so that the entry falls into its place.
    if (std::none_of(styles.cbegin(), styles.cend(), regular_like_style)) {
        styles.append(QStringLiteral("Regular"));
        styles = order_text_family_styles(family, styles);
    }
    const int point_size = combo->font().pointSize();
    const auto preview_font = [&](const QString& name) {
        QFont font(query);
        // pointSize() is -1 for a font sized in pixels, and setPointSize() needs a value above
        // zero.
        if (point_size > 0) {
            font.setPointSize(point_size);
        }
        const TextStyleFlags flags = text_style_flags_for_style(family, name);
        font.setWeight(flags.bold ? QFont::Bold : QFont::Normal);
        font.setItalic(flags.italic);
        for (const QString& known : database_styles) {
            // The match ignores case, but the font gets the database's own spelling of the style
            // name.
            if (known.compare(name, Qt::CaseInsensitive) == 0) {
                font.setStyleName(known);
                break;
            }
        }
        return font;
    };
    bool regular_added = false;
    for (const QString& name : styles) {
        if (!regular_like_style(name)) {
            combo->addItem(name, name);
        } else if (!regular_added) {
            // Regular carries an empty string as its data, which is what
            // apply_text_style_to_active_editor later reads for it. A family listing both Normal
            // and Regular gets this one row; the second is skipped.
            combo->addItem(QCoreApplication::translate("velmor::ui::MainWindow", "Regular"), QString());
            regular_added = true;
        } else {
            continue;
        }
        // The skipped case has already continued, so the last row is the one just added.
        combo->setItemData(combo->count() - 1, preview_font(name), Qt::FontRole);
    }
    const TextStyleFlags named = text_style_flags_for_name(style);
    // Tried in order: the stored style name, then the family's face for the given bold and italic
    // flags, then its face for the flags the name itself implies. The first one that matches a row
    // wins.
    const QString candidates[] = {style.trimmed(), real_face_style_name(family, bold, italic),
                                  real_face_style_name(family, named.bold, named.italic)};
    for (const QString& candidate : candidates) {
        // An empty candidate would match the Regular row by its empty data and end the search
        // before the later candidates were tried.
        if (candidate.isEmpty()) {
            continue;
        }
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i).toString().compare(candidate, Qt::CaseInsensitive) == 0) {
                combo->setCurrentIndex(i);
                return;
            }
        }
    }
    // Nothing matched, so the Regular row is selected; if findData returns -1, the first row is.
    combo->setCurrentIndex(std::max(0, combo->findData(QString())));
}

// Rebuilds the style list for a family and, when that family is missing from the computer, shows
// the stored style as slanted placeholder text with an explaining tooltip.
void MainWindow::refresh_text_style_combo(const QString& family, const QString& style, bool bold, bool italic) {
    auto* combo = find_named_descendant<QComboBox*>(*this, QStringLiteral("textStyleCombo"));
    if (combo == nullptr) {
        return;
    }
    // Covers the clearing, filling and selecting below as one, so no slot sees the states in
    // between. The blocker inside fill_text_style_combo restores the blocked state it found.
    const QSignalBlocker blocker(combo);
    combo->clear();
    // Undoes the look of a missing family before the list is filled, because fill_text_style_combo
    // takes its preview point size from the combo's font.
    if (combo->property("velmor.showsMissingFontStyle").toBool()) {
        combo->setProperty("velmor.showsMissingFontStyle", false);
        combo->setPlaceholderText(QString());
        combo->setFont(QFont());
        apply_bound_translation(combo);
    }
    fill_text_style_combo(family, style, bold, italic);
    if (!text_family_missing_from_computer(family)) {
        return;
    }
    // The stored style stands in italics where the family's own styles would.
    QString placeholder = missing_text_family_parts(family).second;
    // Used when the family name has no style part of its own, and only if the stored style is not
    // already a row. MatchFixedString makes that comparison ignore case.
    if (placeholder.isEmpty() && !style.trimmed().isEmpty() &&
        combo->findData(style.trimmed(), Qt::UserRole, Qt::MatchFixedString) < 0) {
        placeholder = style.trimmed();
    }
    // Tells the next refresh that the placeholder, font and tooltip have to be put back.
    combo->setProperty("velmor.showsMissingFontStyle", true);
    QFont slanted = combo->font();
    slanted.setItalic(true);
    combo->setFont(slanted);
    if (!placeholder.isEmpty()) {
        combo->setPlaceholderText(placeholder);
        // Qt shows the placeholder only while no row is current. With no placeholder, the row
        // chosen by fill_text_style_combo stays selected.
        combo->setCurrentIndex(-1);
    }
    combo->setToolTip(QCoreApplication::translate("velmor::ui::FontPickerCombo", "Font is missing on this computer: %1")
                          .arg(family.trimmed()));
}

// ---- Syncing the bar from the text.

void MainWindow::sync_text_options_from_active_editor() {
    QTextEdit* editor = canvas_open_inline_editor(active_canvas_);
    if (editor == nullptr) {
        sync_text_options_from_active_layer();
        return;
    }
    // The bar is about to show editor values, so the old key no longer describes it. Left in
    // place, it could make the next layer sync return with those values still showing.
    text_options_layer_sync_key_.clear();
    const QTextCharFormat reference = text_editor_reference_format(*editor);
    const QFont font = reference.font();
    const QString family = adopt_text_editor_caret_format(*editor);
    if (!family.trimmed().isEmpty()) {
        show_text_family_in_options_bar(family);
    }
    if (auto* spin = find_named_descendant<QDoubleSpinBox*>(*this, QStringLiteral("textSizeSpin"))) {
        // The floor keeps the divisions below away from zero.
        const double zoom = std::max(active_canvas_->zoom(), 0.001);
        const double basis = reference.doubleProperty(kTextExactSizeProperty);
        int size = 0;
        // Editor fonts are scaled by the zoom, so dividing by it gives document pixels. The exact
        // size is preferred because the font's own pixel size is rounded and has a minimum: a
        // basis of 2.5 at zoom 0.1 gives 25, while the font's 8 pixels would give 80.
        if (std::isfinite(basis) && basis > 0.0) {
            size = static_cast<int>(std::lround(basis / zoom));
        } else if (font.pixelSize() > 0) {
            size = static_cast<int>(std::lround(font.pixelSize() / zoom));
        } else if (font.pointSizeF() > 0.0) {
            size = static_cast<int>(std::lround(std::round(font.pointSizeF()) / zoom));
        } else {
            // A format without any size falls back to the one last stored on the editor.
            size = editor->property("velmor.documentTextSize").toInt();
        }
        // The display scale turns the editor's size into the size the text shows at;
        // apply_text_size_to_editor divides by the same factor on the way back.
        show_text_size_pixels(*spin, at_least_one(std::max(size, 1) * text_editor_size_display_scale(*editor)), *this);
    }
    QString styles_family = family;
    // The caret's format may name no family. The bar's current one then decides which styles are
    // listed.
    if (styles_family.isEmpty()) {
        if (const auto* picker = find_named_descendant<QFontComboBox*>(*this, QStringLiteral("textFontCombo"))) {
            styles_family = picker->currentFont().family();
        }
    }
    // The text's own style property comes first, and the font's style name fills in where that is
    // empty.
    QString style_name = reference.stringProperty(kTextStyleNameProperty);
    if (style_name.isEmpty()) {
        style_name = font.styleName();
    }
    // On Qt's weight scale this counts DemiBold (600) and heavier as bold, but not Medium (500).
    // Oblique counts as italic.
    refresh_text_style_combo(styles_family, style_name, font.weight() > 500, font.style() != QFont::StyleNormal);
    show_text_anti_alias(text_editor_anti_alias(*editor));
    refresh_text_color_button();
    sync_text_character_dialog_from_editor();
}

// Stores the caret's family and colour on the editor and returns the family. A blank family or
// missing colour leaves the earlier property, and the old family also serves as the fallback for
// reading the new one.
QString MainWindow::adopt_text_editor_caret_format(QTextEdit& editor) {
    const QTextCharFormat reference = text_editor_reference_format(editor);
    const QString family =
        text_display_family_from_format(reference, editor.property("velmor.documentTextFamily").toString());
    if (!family.trimmed().isEmpty()) {
        editor.setProperty("velmor.documentTextFamily", family);
    }
    if (const std::optional<QColor> color = text_color_from_format(reference)) {
        editor.setProperty("velmor.documentTextColor", *color);
    }
    return family;
}

// Fills the bar from the stored metadata of the first target layer. It does nothing while the
// canvas has an inline editor, whose values take precedence.
void MainWindow::sync_text_options_from_active_layer() {
    auto* picker = find_named_descendant<QFontComboBox*>(*this, QStringLiteral("textFontCombo"));
    auto* spin = find_named_descendant<QDoubleSpinBox*>(*this, QStringLiteral("textSizeSpin"));
    if (active_canvas_ == nullptr || picker == nullptr || spin == nullptr ||
        canvas_inline_editor(active_canvas_) != nullptr) {
        return;
    }
    const std::vector<std::uint64_t> targets =
        has_active_document() ? text_character_target_layer_ids() : std::vector<std::uint64_t>{};
    const Layer* layer = targets.empty() ? nullptr : document().find_layer(targets.front());
    if (layer == nullptr) {
        text_options_layer_sync_key_.clear();
        // The bar shows its own family again, never marked missing.
        if (auto* marked = qobject_cast<FontPickerCombo*>(picker)) {
            marked->set_missing_family(QString(), QString());
        }
        const auto* combo = find_named_descendant<QComboBox*>(*this, QStringLiteral("textStyleCombo"));
        // The flag is set only by a missing family, so the style list is rebuilt just when it
        // still has that look; otherwise the user's choice stays.
        if (combo != nullptr && combo->property("velmor.showsMissingFontStyle").toBool()) {
            refresh_text_style_combo(picker->currentFont().family(), current_text_style_name(), false, false);
        }
        return;
    }
    const auto value = [layer](const char* key) {
        // A missing key and an empty value both come out as an empty string, so the code below
        // treats them alike.
        const std::string* text = text_metadata_value(*layer, key);
        return text != nullptr ? QString::fromStdString(*text) : QString();
    };
    QString family = value("velmor.text.font").trimmed();
    // An empty name or "PSD Text" is not looked up as a family; the one the bar already shows is
    // kept.
    family = family.isEmpty() || family.compare(u"PSD Text", Qt::CaseInsensitive) == 0
                 ? picker->currentFont().family()
                 : canonical_text_display_family(family);
    // Applies when no size is stored. A stored size that is not a number, or is below 2, becomes 1
    // instead.
    int pixels = 48;
    if (const QString stored = value("velmor.text.size"); !stored.isEmpty()) {
        bool ok = false;
        pixels = stored.toInt(&ok);
        pixels = ok && pixels >= 2 ? pixels : 1;
    }
    // The size the layer shows at: its transform's horizontal scale.
    double scale = 1.0;
    if (const std::optional<LayerAffineTransform> transform = canonical_text_affine_transform_for_layer(*layer)) {
        // The length of the transform's first two entries, so a rotation does not alter it: 0 and
        // 2 give 2, and a stored size of 24 shows as 48. Values that are not finite, or not above
        // 0.01, count as a scale of 1.
        const double length = std::hypot((*transform)[0], (*transform)[1]);
        scale = std::isfinite(length) && length > 0.01 ? length : 1.0;
    }
    bool bold = value("velmor.text.bold") == u"true";
    bool italic = value("velmor.text.italic") == u"true";
    const QString runs = value("velmor.text.runs");
    // The first run line with more than six fields overrides the layer-wide bold and italic flags,
    // so the bar shows the style the text begins with. Shorter lines are passed over.
    for (const QString& line : runs.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(u'\t', Qt::SkipEmptyParts);
        if (fields.size() > 6) {
            bold = fields[3].toInt() != 0;
            italic = fields[4].toInt() != 0;
            break;
        }
    }
    const QString style_name = first_text_run_style_name(runs);
    // A layer without its own value keeps the mode now in use; a stored value is clamped to 0 to
    // 16, and text that is not a number reads as 0.
    int smoothing = text_anti_alias_mode();
    if (text_metadata_value(*layer, "velmor.text.anti_alias") != nullptr) {
        smoothing = std::clamp(value("velmor.text.anti_alias").toInt(), 0, 16);
    }
    // Holds each value that the calls below show. A new value shown from the layer has to be added
    // here too, or a change in it alone would not reach the bar. The scale enters with six
    // significant digits.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(layer->id())
                            .arg(family)
                            .arg(pixels)
                            .arg(scale, 0, 'g', 6)
                            .arg(int(bold))
                            .arg(int(italic))
                            .arg(style_name)
                            .arg(smoothing);
    // Nothing has changed in the layer since the last sync, so whatever the bar shows by now is
    // left alone.
    if (key == text_options_layer_sync_key_) {
        return;
    }
    text_options_layer_sync_key_ = key;
    show_text_family_in_options_bar(family);
    show_text_size_pixels(*spin, at_least_one(scale * pixels), *this);
    refresh_text_style_combo(family, style_name, bold, italic);
    show_text_anti_alias(smoothing);
}

// Sets the faux bold, faux italic and underline buttons from the editor's caret or the target
// layer, and enables all four buttons only when one of these supplies a format.
void MainWindow::sync_text_options_bar_toggles() {
    const auto button = [this](const char* name) { return find_named_descendant<QAbstractButton*>(*this, QLatin1String(name)); };
    QAbstractButton* toggles[] = {button("textFauxBoldButton"), button("textFauxItalicButton"),
                                  button("textUnderlineButton"), button("textRtlButton")};
    // All four buttons must exist, since the loops below use them without a null check.
    if (active_canvas_ == nullptr || std::find(std::begin(toggles), std::end(toggles), nullptr) != std::end(toggles)) {
        return;
    }
    if (current_tool_ != CanvasTool::Type && current_tool_ != CanvasTool::TypeMask) {
        // With another tool active the buttons are not kept up to date. Clearing the key makes the
        // next call under a type tool do the full work.
        text_toggles_sync_key_.clear();
        return;
    }
    const bool context = has_active_document() && !preview_dialog_edit_locked();
    QTextEdit* editor = context ? canvas_open_inline_editor(active_canvas_) : nullptr;
    const Layer* layer = nullptr;
    if (editor != nullptr) {
        // No key is kept for an editor: the caret can move to other formatting without any
        // revision changing, so the buttons are read anew each time.
        text_toggles_sync_key_.clear();
    } else {
        // Only the Type tool edits layers here. Under Type Mask with no open editor there is no
        // layer, and the buttons end up disabled.
        if (context && current_tool_ == CanvasTool::Type) {
            const std::vector<std::uint64_t> targets = text_character_target_layer_ids();
            layer = targets.empty() ? nullptr : document().find_layer(targets.front());
        }
        // The document's address tells apart layers that have the same id in two documents, and
        // the two revisions catch changes to the layer itself. Without a layer, the key records
        // just whether a document could be edited.
        const QString key = layer != nullptr ? QStringLiteral("%1|%2|%3|%4")
                                                   .arg(reinterpret_cast<quintptr>(&document()))
                                                   .arg(layer->id())
                                                   .arg(layer->render_revision())
                                                   .arg(layer->content_revision())
                                             : QStringLiteral("none|%1").arg(int(context));
        if (key == text_toggles_sync_key_) {
            return;
        }
        text_toggles_sync_key_ = key;
    }
    QTextCharFormat format;
    bool enabled = editor != nullptr;
    if (editor != nullptr) {
        format = text_editor_reference_format(*editor);
    } else if (layer != nullptr) {
        const TextPanelSource source = text_panel_source(*this);
        // The panel's source must be this very layer; otherwise its format belongs to something
        // else and the buttons are switched off.
        enabled = source.layer == layer;
        format = enabled ? source.format : QTextCharFormat();
    }
    const bool checks[] = {enabled && format.boolProperty(kTextFauxBoldProperty),
                           enabled && format.boolProperty(kTextFauxItalicProperty),
                           enabled && text_character_styles_from_format(format).underline};
    // Covers the first three buttons, in the order of checks. The fourth, textRtlButton, is only
    // enabled or disabled below.
    for (std::size_t i = 0; i < 3; ++i) {
        const QSignalBlocker blocker(toggles[i]);
        toggles[i]->setChecked(checks[i]);
    }
    for (QAbstractButton* toggle : toggles) {
        toggle->setEnabled(enabled);
    }
}

// ---- Applying the bar's values.

void MainWindow::apply_text_family_to_active_editor() {
    if (text_character_batch_active_ || active_canvas_ == nullptr) {
        return;
    }
    const auto* picker = find_named_descendant<QFontComboBox*>(*this, QStringLiteral("textFontCombo"));
    if (QTextEdit* editor = canvas_inline_editor(active_canvas_)) {
        // Without a picker, the editor's present family is applied again, read from the caret's
        // format or else from its stored property.
        const QString family = picker != nullptr ? picker->currentFont().family()
                                                 : text_display_family_from_format(
                                                       text_editor_reference_format(*editor),
                                                       editor->property("velmor.documentTextFamily").toString());
        apply_text_family_to_editor(*editor, family);
        relayout_text_editor(editor, true);
        schedule_text_editor_preview(editor);
        return;
    }
    if (picker != nullptr) {
        const QString family = picker->currentFont().family();
        apply_text_character_edit([this, &family](QTextEdit& editor) {
            apply_text_family_to_editor(editor, family);
            return true;
        });
    }
}

void MainWindow::apply_text_style_to_active_editor() {
    const auto* combo = find_named_descendant<QComboBox*>(*this, QStringLiteral("textStyleCombo"));
    if (active_canvas_ == nullptr || combo == nullptr || text_character_batch_active_) {
        return;
    }
    // Empty for the Regular row, which fill_text_style_combo adds with an empty string as its
    // data.
    const QString style = combo->currentData().toString();
    if (QTextEdit* editor = canvas_open_inline_editor(active_canvas_)) {
        apply_text_style_to_editor(*editor, style);
        relayout_text_editor(editor, true);
        schedule_text_editor_preview(editor);
        refresh_text_color_button();
        return;
    }
    // The two lookups can differ. An inline editor that the first one does not count as open gets
    // no style, and the layers are left alone as well.
    if (canvas_inline_editor(active_canvas_) == nullptr) {
        apply_text_character_edit([this, &style](QTextEdit& editor) {
            apply_text_style_to_editor(editor, style);
            return true;
        });
    }
}

// Sets the size of the editor's text from points or, when none are given, from the size stored on
// the editor. The pixel size stored is the one before the display scale, so text shown at twice
// its size stores half the pixels: 12 points at 300 pixels per inch are 50 pixels, stored as 25.
void MainWindow::apply_text_size_to_editor(QTextEdit& editor, std::optional<double> points) {
    const double zoom = active_canvas_ != nullptr ? std::max(active_canvas_->zoom(), 1e-4) : 1.0;
    const int pixels = points ? at_least_one((has_active_document() ? text_points_to_pixels(*points, document())
                                                                    : at_least_one(*points * 300.0 / 72.0)) /
                                             text_editor_size_display_scale(editor))
                              : std::max(1, editor.property("velmor.documentTextSize").toInt());
    // The editor's font never goes below 8 pixels; the size basis keeps the exact size.
    const int shown = std::max(8, static_cast<int>(std::lround(zoom * pixels)));
    QTextCharFormat format;
    QFont font;
    font.setPixelSize(shown);
    // Copies only the properties set on this font, here the pixel size. A full copy would
    // overwrite the family, weight and slant of the text when the format is merged.
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setProperty(kTextExactSizeProperty, zoom * pixels);
    merge_text_char_format(editor, format);
    editor.setProperty("velmor.documentTextSize", pixels);
    QFont widget_font = editor.font();
    widget_font.setPixelSize(shown);
    editor.setFont(widget_font);
    // The widget and the document's default font follow, so text without a size of its own is laid
    // out at the new size too.
    editor.document()->setDefaultFont(widget_font);
    mark_text_editor_changed(&editor);
}

void MainWindow::apply_text_size_to_active_editor() {
    if (active_canvas_ == nullptr || text_character_batch_active_) {
        return;
    }
    const auto* spin = find_named_descendant<QDoubleSpinBox*>(*this, QStringLiteral("textSizeSpin"));
    const std::optional<double> points = spin != nullptr ? std::optional<double>(spin->value()) : std::nullopt;
    if (QTextEdit* editor = canvas_inline_editor(active_canvas_)) {
        const auto started = std::chrono::steady_clock::now();
        // While the field is scrubbed over a selection, a repeat of the size already applied does nothing.
        const bool scrubbing = spin != nullptr && spin_box_scrub_active(spin) && editor->textCursor().hasSelection();
        // Names all that the result depends on: the selection, the pixel size, the zoom and the
        // document's revision. A change in any of them makes the size be applied again.
        const auto scrub_key = [this, points](const QTextEdit& shown) {
            const QTextCursor cursor = shown.textCursor();
            const int pixels = points && has_active_document() ? text_points_to_pixels(*points, document()) : 1;
            return QVariantList{cursor.selectionStart(), cursor.selectionEnd(),
                                at_least_one(pixels / text_editor_size_display_scale(shown)), active_canvas_->zoom(),
                                shown.document()->revision()};
        };
        if (scrubbing && editor->property("velmor.scrubAppliedTextSize") == QVariant(scrub_key(*editor))) {
            return;
        }
        apply_text_size_to_editor(*editor, points);
        relayout_text_editor(editor, true);
        schedule_text_editor_preview(editor);
        refresh_text_color_button();
        // Built anew after the apply, because the apply changes the document's revision; a key
        // from before would not match on the next repeat. Outside a scrub the property is cleared,
        // so a later scrub starts fresh.
        editor->setProperty("velmor.scrubAppliedTextSize", scrubbing ? QVariant(scrub_key(*editor)) : QVariant());
        log_ui_profile("text_edit.apply_size", elapsed_ms_since(started));
        return;
    }
    // Without a size field there is no value to apply, so the layers stay as they are.
    if (points) {
        apply_text_character_edit([this, points](QTextEdit& editor) {
            apply_text_size_to_editor(editor, points);
            return true;
        });
    }
}

// Joins the clicked alignment with the state of the justify button, so changing the side keeps
// justification on. A missing button counts as off.
void MainWindow::apply_text_alignment_base_from_options_bar(const QString& base) {
    const auto* justify = find_named_descendant<QAbstractButton*>(*this, QStringLiteral("textJustifyButton"));
    apply_text_alignment_to_active_editor(text_alignment_name(base, justify != nullptr && justify->isChecked()));
}

// The counterpart for the justify button: the side comes from the alignment buttons. Left has no
// check of its own and is what remains when neither centre nor right is checked.
void MainWindow::apply_text_justify_from_options_bar(bool on) {
    const auto checked = [this](const char* name) {
        const auto* button = find_named_descendant<QAbstractButton*>(*this, QLatin1String(name));
        return button != nullptr && button->isChecked();
    };
    apply_text_alignment_to_active_editor(
        text_justify_name(on, checked("textAlignCenterButton"), checked("textAlignRightButton")));
}

}  // namespace velmor::ui
