// The commands for font families that the active document's text layers use
// but this computer cannot draw: the Missing Fonts dialog and what it
// chooses, Replace All Missing Fonts, Update All Text Layers and the warning
// before a transform would keep stale pixels. Every rewrite commits the
// layers through unseen inline editors under one undo step.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTextEdit>

#include <algorithm>
#include <unordered_set>

#include "core/fonts/font_substitutes.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/image_sequence_import.h"
#include "ui/fonts/font_family_filters.h"
#include "ui/fonts/missing_fonts_dialog.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/text/text_find_replace.h"
#include "ui/text/text_layer_render.h"
#include "ui/window/layers/layer_rasterize_commands.h"
#include "ui/window/script_run_control.h"

namespace velmor::ui {

namespace {

// Both settings are read with a default of true, so a profile that has never stored them gets the
// dialog on opening and the warning before a transform.
constexpr auto kShowMissingFontsDialogKey = "imports/showMissingFontsDialog";
constexpr auto kWarnMissingFontsOnTransformKey = "text/warnMissingFontsOnTransform";

// The translation context is named by hand because the free functions in this file have no tr() of
// the class. A count of zero or more replaces %n and picks the plural form; the default of -1
// leaves plural handling out.
QString tr_window(const char* text, int count = -1) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, nullptr, count);
}

// One record stands for all spellings of a family that share a replacement key. The spelling, the
// unsupported flag and the sample text come from the first layer met and are not updated by later
// ones; layer_ids holds a layer once, however often it uses the family.
struct DocumentMissingFont {
    QString family;
    bool unsupported = false;
    std::vector<std::uint64_t> layer_ids;
    QString sample_text;
};

// Walks the list backwards because the topmost layer is stored last, and handles a layer before
// its children. The order matters beyond display: the first sighting decides which spelling and
// which sample text a record keeps. Records are added to `found` across the recursion, so a family
// used inside and outside a group still gives one record.
void collect_missing_fonts(const std::vector<Layer>& layers, std::vector<DocumentMissingFont>& found) {
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (layer_is_text(*layer)) {
            const TextFontProblems problems = text_font_problems_for_layer(*layer);
            const auto visit = [&](const QString& family, bool unsupported) {
                // Families are compared by replacement key and not by name, the same key under
                // which the dialog result and the replacement map store them. A comparison by name
                // could list one entry twice and then find one replacement for both.
                const QString key = text_font_replacement_key(family);
                auto record = std::find_if(found.begin(), found.end(), [&](const DocumentMissingFont& seen) {
                    return text_font_replacement_key(seen.family) == key;
                });
                if (record == found.end()) {
                    const auto text = layer->metadata().find("velmor.text");
                    // The layer's whole text becomes the sample against which substitutes are
                    // later judged. A layer without the metadata entry gives an empty sample.
                    found.push_back({family, unsupported, {},
                                     text != layer->metadata().end() ? QString::fromStdString(text->second)
                                                                     : QString()});
                    // push_back can move the vector's storage, and `record` was the end iterator
                    // anyway, so it has to be taken again before the layer id is added.
                    record = std::prev(found.end());
                }
                // One layer can reach the same record twice, through two spellings with one key or
                // through both problem lists. Without this check it would be counted twice in the
                // dialog's layer count.
                if (std::find(record->layer_ids.begin(), record->layer_ids.end(), layer->id()) ==
                    record->layer_ids.end()) {
                    record->layer_ids.push_back(layer->id());
                }
            };
            for (const QString& family : problems.missing_families) {
                visit(family, false);
            }
            for (const QString& family : problems.unsupported_families) {
                visit(family, true);
            }
        }
        if (!layer->children().empty()) {
            collect_missing_fonts(layer->children(), found);
        }
    }
}

// In order of first sighting, walking the stack from the top.
std::vector<DocumentMissingFont> document_missing_fonts(const Document& document) {
    std::vector<DocumentMissingFont> found;
    collect_missing_fonts(document.layers(), found);
    return found;
}

// Orders by family, then by style, so that the styles of one family stay together in the dialog
// even where the plain names would sort apart. The names are split again for each comparison,
// which is acceptable for the short lists a document gives.
void sort_missing_fonts_by_name(std::vector<DocumentMissingFont>& fonts) {
    const QCollator collator = natural_name_collator();
    const auto split = [](const QString& family) {
        // The byte array must stay a named local: the string view passed to the split points into
        // it.
        const QByteArray utf8 = family.trimmed().toUtf8();
        const FontFamilyAndStyle parts = split_font_family_and_style(std::string_view(utf8.constData(), utf8.size()));
        return std::pair(QString::fromStdString(parts.family), QString::fromStdString(parts.style));
    };
    std::stable_sort(fonts.begin(), fonts.end(), [&](const DocumentMissingFont& a, const DocumentMissingFont& b) {
        const auto [a_family, a_style] = split(a.family);
        const auto [b_family, b_style] = split(b.family);
        if (const int order = collator.compare(a_family, b_family); order != 0) {
            return order < 0;
        }
        if (const int order = collator.compare(a_style, b_style); order != 0) {
            return order < 0;
        }
        // Names that the collator finds equal in both parts still get a fixed order from the plain
        // string comparison.
        return a.family < b.family;
    });
}

// A known font class wins over the kind: such a substitute is reported as the default of its
// class, whatever its kind says. The kind is looked at when the class is Unknown, and kinds
// without a case of their own count as a similar design.
int candidate_reason_code(const TextFontSubstitute& substitute) {
    if (substitute.font_class != FontClass::Unknown) {
        return MissingFontReason::SameClassDefault;
    }
    switch (substitute.kind) {
        case FontSubstituteKind::MetricCompatible: return MissingFontReason::MetricCompatible;
        case FontSubstituteKind::NewerRelease: return MissingFontReason::NewerRelease;
        default: return MissingFontReason::SimilarDesign;
    }
}

// The helper reports problems by adding to the two lists, so both staying empty is the positive
// answer. A family that is installed but lacks characters of `text` fails here too.
bool family_draws_text(const QString& family, const QString& text) {
    QStringList missing;
    QStringList unsupported;
    append_missing_text_family(missing, family, text, &unsupported);
    return missing.isEmpty() && unsupported.isEmpty();
}

// Builds one dialog row in three layers: a computed proposal, the families chosen earlier for this
// font, and finally the earlier choice that takes the proposal's place. `suggestion` keeps the
// computed proposal while `replacement` is what gets preselected, so the two differ exactly when a
// remembered choice other than the proposal won.
MissingFontEntry missing_font_entry(const DocumentMissingFont& font) {
    MissingFontEntry entry;
    entry.family = font.family;
    entry.unsupported = font.unsupported;
    entry.layer_count = static_cast<int>(font.layer_ids.size());
    for (const TextFontSubstitute& substitute : installed_text_font_substitutes(font.family, font.sample_text)) {
        entry.candidates.append(
            {substitute.family, candidate_reason_code(substitute), static_cast<std::uint8_t>(substitute.font_class)});
    }
    // The order of the substitutes is their ranking: the first becomes the proposal and hands its
    // reason and class to the entry.
    if (!entry.candidates.isEmpty()) {
        entry.replacement = entry.candidates.front().family;
        entry.reason = entry.candidates.front().reason;
        entry.font_class = entry.candidates.front().font_class;
    } else if (text_font_class(font.family) == FontClass::Symbol) {
        // A text font is filled in so that the row has a value, but the reason marks it as no real
        // match. replace_all_missing_fonts reads that reason and leaves the font alone.
        entry.reason = MissingFontReason::UnmatchedSymbol;
        entry.font_class = static_cast<std::uint8_t>(FontClass::Symbol);
        entry.replacement = default_text_family();
    } else {
        // The reason is not set in this branch and stays at the entry's initial value, which tells
        // callers that no listed candidate stands behind the proposal.
        entry.replacement = substituted_text_family(font.family, font.sample_text);
        // The substitution can hand back the missing family itself, perhaps in another letter
        // case. Replacing a font by itself would leave the layers as they are, so the default
        // family steps in.
        if (entry.replacement.compare(font.family, Qt::CaseInsensitive) == 0) {
            entry.replacement = default_text_family();
        }
    }
    // Must be stored before the loops below, because the second may overwrite `replacement`.
    // remember_font_replacements compares the final choice with this value.
    entry.suggestion = entry.replacement;
    // This list offers earlier choices by how often they were made and asks just that they are
    // installed, not that they can draw the sample. Duplicates are tested after matching, since
    // two remembered names may lead to the same installed family.
    for (const RememberedFontReplacement& remembered : remembered_font_replacements_by_count(font.family)) {
        const std::optional<QString> installed = available_text_family_match(remembered.family);
        if (installed && !entry.chosen_before_families.contains(*installed)) {
            entry.chosen_before_families.append(*installed);
        }
    }
    // Preselection is stricter: the first remembered family that is installed and draws the sample
    // text wins. The reason and class set above stay as they were, so a caller that acts on the
    // reason has to look at chosen_before as well.
    for (const RememberedFontReplacement& remembered : remembered_font_replacements(font.family)) {
        const std::optional<QString> installed = available_text_family_match(remembered.family);
        if (installed && family_draws_text(*installed, font.sample_text)) {
            entry.replacement = *installed;
            entry.chosen_before = true;
            break;
        }
    }
    return entry;
}

// Stores what a person decided, not what was merely accepted. With suggestion A left untouched and
// no history, nothing is recorded; choosing B, or picking A by hand, is recorded. The stored pairs
// come back as proposals through missing_font_entry.
void remember_font_replacements(const QList<MissingFontEntry>& entries, const MissingFontsDialogResult& result) {
    for (const MissingFontEntry& entry : entries) {
        const QString key = text_font_replacement_key(entry.family);
        const auto chosen = result.replacements.constFind(key);
        // A family without an entry, or with a blank one, was left as it is and must not become a
        // remembered choice.
        if (chosen == result.replacements.cend() || chosen->trimmed().isEmpty()) {
            continue;
        }
        // An accepted suggestion is recorded for an unmatched symbol font, because that proposal
        // was only a filler. It is also recorded once the family has a history: otherwise the
        // older choice would go on overriding the suggestion in the next dialog.
        if (result.picked_keys.contains(key) || entry.reason == MissingFontReason::UnmatchedSymbol ||
            chosen->compare(entry.suggestion, Qt::CaseInsensitive) != 0 ||
            !remembered_font_replacements(entry.family).isEmpty()) {
            record_font_replacement(entry.family, *chosen);
        }
    }
}

// The two parts are translated apart because each needs its own count for %n and its own plural
// form. With 3 and 1 the text says that 3 layers were replaced and 1 locked layer kept its fonts.
QString replaced_status(int committed, int locked) {
    QString text = tr_window("Replaced missing fonts in %n text layer(s)", committed);
    if (locked > 0) {
        text += QLatin1Char(' ') + tr_window("(%n locked layer(s) kept their fonts)", locked);
    }
    return text;
}

}  // namespace

// Serves two callers. While a document opens it stays silent unless there is something to ask, and
// obeys the setting and unattended mode; as a command it ignores the setting and says so when no
// font is missing. The preview lock stops both.
void MainWindow::show_resolve_missing_fonts_dialog(bool opening_document) {
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    const bool show_on_open = app_settings().value(QLatin1String(kShowMissingFontsDialogKey), true).toBool();
    if (opening_document) {
        if (!show_on_open || unattended_automation()) {
            return;
        }
    } else {
        // An open inline editor is ended before the document is scanned, so the scan does not run
        // in the middle of a text session.
        finish_active_text_editor();
    }
    std::vector<DocumentMissingFont> fonts = document_missing_fonts(document());
    if (fonts.empty()) {
        if (!opening_document) {
            statusBar()->showMessage(tr_window("This document has no missing fonts"));
        }
        return;
    }
    sort_missing_fonts_by_name(fonts);
    QList<MissingFontEntry> entries;
    for (const DocumentMissingFont& font : fonts) {
        entries.append(missing_font_entry(font));
    }
    bool show_after = show_on_open;
    const std::optional<MissingFontsDialogResult> result =
        run_missing_fonts_dialog(this, entries, show_on_open, &show_after);
    // Written before the result is examined, so changing the check box counts even when the dialog
    // is cancelled. An unchanged value is not written.
    if (show_after != show_on_open) {
        app_settings().setValue(QLatin1String(kShowMissingFontsDialogKey), show_after);
    }
    if (!result || result->replacements.isEmpty()) {
        return;
    }
    // Choices are remembered before the layers are touched, so they are kept even if all affected
    // layers turn out to be locked.
    remember_font_replacements(entries, *result);
    int locked = 0;
    const int committed = resolve_missing_fonts(result->replacements, &locked);
    statusBar()->showMessage(replaced_status(committed, locked));
}

// Takes a map from replacement key to new family and returns how many layers were committed. It
// scans the document afresh instead of taking layer ids, so the layers are those that have the
// problem now. `locked_kept` may be null; otherwise it is set to 0 first, so it holds a valid
// count on the early returns too.
int MainWindow::resolve_missing_fonts(const QHash<QString, QString>& replacements, int* locked_kept) {
    if (locked_kept != nullptr) {
        *locked_kept = 0;
    }
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked() ||
        replacements.isEmpty()) {
        return 0;
    }
    finish_active_text_editor();
    std::vector<std::uint64_t> ids;
    // A layer with two replaced families appears under both fonts. This set makes it count once: a
    // locked layer with two such fonts adds 1 to locked_kept, and an editable one is committed a
    // single time.
    std::unordered_set<std::uint64_t> listed;
    for (const DocumentMissingFont& font : document_missing_fonts(document())) {
        if (!replacements.contains(text_font_replacement_key(font.family))) {
            continue;
        }
        for (const std::uint64_t id : font.layer_ids) {
            if (document().find_layer(id) == nullptr || listed.contains(id)) {
                continue;
            }
            listed.insert(id);
            if (text_layer_refuses_text_edits(document(), id)) {
                if (locked_kept != nullptr) {
                    ++*locked_kept;
                }
                continue;
            }
            ids.push_back(id);
        }
    }
    if (ids.empty()) {
        return 0;
    }
    // The commit call below does not take the map, so the replacements are handed over through
    // this member and must be set first. Setting it after the empty check means that a call with
    // nothing to commit leaves the member untouched.
    pending_font_replacements_ = replacements;
    return commit_text_layers_in_hidden_sessions(ids, tr_window("Resolve Missing Fonts"), {}, true);
}

// Does without a dialog what the dialog would preselect, with two exceptions: unmatched symbol
// fonts are kept, and a font without any candidate goes to the default family. Nothing is added to
// the remembered choices, since no person picked them.
void MainWindow::replace_all_missing_fonts() {
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    finish_active_text_editor();
    const std::vector<DocumentMissingFont> fonts = document_missing_fonts(document());
    if (fonts.empty()) {
        statusBar()->showMessage(tr_window("This document has no missing fonts"));
        return;
    }
    QHash<QString, QString> replacements;
    int kept_symbols = 0;
    for (const DocumentMissingFont& font : fonts) {
        const MissingFontEntry entry = missing_font_entry(font);
        // Letters of a text font in place of symbols would change what the layer says, so the font
        // stays unless someone chose a replacement for it before.
        if (entry.reason == MissingFontReason::UnmatchedSymbol && !entry.chosen_before) {
            ++kept_symbols;
            continue;
        }
        // In this case entry.replacement may hold a substitution that was no listed candidate; the
        // default family is taken instead. A remembered choice goes first, although the reason
        // still says NoCandidate.
        const bool fallback = entry.reason == MissingFontReason::NoCandidate && !entry.chosen_before;
        replacements.insert(text_font_replacement_key(font.family),
                            fallback ? default_text_family() : entry.replacement);
    }
    int locked = 0;
    // When only symbol fonts were missing, the map is empty and nothing is resolved; the message
    // then reports 0 layers followed by the kept fonts.
    const int committed = replacements.isEmpty() ? 0 : resolve_missing_fonts(replacements, &locked);
    QString text = replaced_status(committed, locked);
    if (kept_symbols > 0) {
        text += QLatin1Char(' ') +
                tr_window("(%n symbol font(s) kept: no installed font has the same symbols)", kept_symbols);
    }
    statusBar()->showMessage(text);
}

// Commits the text layers again without changing their fonts. Layers with missing or unsupported
// families are left out, because drawing them anew would put a substitute in place of their
// present pixels. Returns the number committed, which is 0 on the early exits.
int MainWindow::update_all_text_layers() {
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return 0;
    }
    finish_active_text_editor();
    int text_layers = 0;
    int locked = 0;
    int skipped = 0;
    std::vector<std::uint64_t> ids;
    // A std::function is used because the walk calls itself by name for the children.
    const std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& layers) {
        for (const Layer& layer : layers) {
            if (layer_is_text(layer)) {
                ++text_layers;
                const TextFontProblems problems = text_font_problems_for_layer(layer);
                // The lock is tested first, so a layer that is locked and also lacks fonts counts
                // as locked alone. Of five text layers with one locked, one lacking a font and
                // three sound, the message can report 3 updated, 1 skipped and 1 locked.
                if (text_layer_refuses_text_edits(document(), layer.id())) {
                    ++locked;
                } else if (!problems.missing_families.isEmpty() || !problems.unsupported_families.isEmpty()) {
                    ++skipped;
                } else {
                    ids.push_back(layer.id());
                }
            }
            walk(layer.children());
        }
    };
    walk(document().layers());
    if (text_layers == 0) {
        statusBar()->showMessage(tr_window("This document has no text layers"));
        return 0;
    }
    const int committed = commit_text_layers_in_hidden_sessions(ids, tr_window("Update All Text Layers"), {}, true);
    QString text = tr_window("Updated %n text layer(s)", committed);
    if (skipped > 0) {
        text += QLatin1Char(' ') + tr_window("(%n layer(s) with missing fonts skipped)", skipped);
    }
    if (locked > 0) {
        text += QLatin1Char(' ') + tr_window("(%n locked layer(s) skipped)", locked);
    }
    statusBar()->showMessage(text);
    return committed;
}

// Counts font families, not layers, and walks the whole layer tree on each call. Unlike the
// commands it needs no canvas and ignores the preview lock.
int MainWindow::active_document_missing_font_count() const {
    if (!has_active_document()) {
        return 0;
    }
    return static_cast<int>(document_missing_fonts(document()).size());
}

// Returns true when the transform may go on, which includes all cases where nothing is asked:
// teardown, unattended mode, the setting switched off, a running script, or no affected layer. The
// caller names the document, which need not be the active one.
bool MainWindow::confirm_missing_font_transform(const Document& target, const std::vector<std::uint64_t>& layer_ids) {
    if (tearing_down_ || unattended_automation() ||
        !app_settings().value(QLatin1String(kWarnMissingFontsOnTransformKey), true).toBool()) {
        return true;
    }
    // A question would hold up a script that runs on its own. During the run's pause for manual
    // edits a person is at work, so the question is asked again.
    if (const ScriptRunControl* control = existing_script_run_control();
        control != nullptr && control->run_active() && !control->manual_edit_pause()) {
        return true;
    }
    int count = 0;
    QString name;
    QStringList families;
    for (const std::uint64_t id : layer_ids) {
        const Layer* layer = target.find_layer(id);
        // Layers that are gone, or whose pixels would not be kept by the transform, say nothing
        // about the question and are left out of the count.
        if (layer == nullptr || !text_transform_keeps_missing_font_pixels(*layer)) {
            continue;
        }
        ++count;
        // Overwritten for each counted layer; the message uses it only when the count is 1, and
        // then it is that layer's name.
        name = QString::fromStdString(layer->name());
        for (const QString& family : missing_text_families_for_layer(*layer)) {
            if (!families.contains(family, Qt::CaseInsensitive)) {
                families.append(family);
            }
        }
    }
    if (count == 0) {
        return true;
    }
    const QString joined = families.join(QStringLiteral(", "));
    // With one layer, both values go into a single arg() call, so a layer name that itself
    // contains "%2" is not taken for a placeholder. The plural text fills %n from the count and
    // has just the font list as %1.
    const QString text =
        count == 1 ? tr_window("The following fonts are missing for text layer \"%1\": %2. The existing pixels will be "
                               "transformed instead of re-rendered. Continue?")
                         .arg(name, joined)
                   : tr_window("The following fonts are missing for %n text layer(s): %1. The existing pixels will be "
                               "transformed instead of re-rendered. Continue?",
                               count)
                         .arg(joined);
    QMessageBox box(QMessageBox::Warning, tr_window("Missing Font"), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("missingFontTransformMessageBox"));
    QPushButton* go_on = box.addButton(tr_window("Continue"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(go_on);
    (void)exec_dialog(box);
    // Anything but the Continue button, including closing the box, counts as a refusal.
    return box.clickedButton() == go_on;
}

// Finds the layer being edited from the editor widget itself, by object name and dynamic
// properties, so there is no separate record to keep in step. Gives nothing when no editor exists
// or the one found is already finished.
std::optional<std::uint64_t> MainWindow::live_text_session_layer_id() const {
    if (active_canvas_ == nullptr) {
        return std::nullopt;
    }
    const auto* editor = active_canvas_->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    // A finished editor can still be among the canvas's children, so finding one is not enough. A
    // property that was never set reads as false, which means still editing.
    if (editor == nullptr || editor->property("velmor.textEditorFinished").toBool()) {
        return std::nullopt;
    }
    bool ok = false;
    // `ok` turns false when the property is missing or no number, which keeps an editor without a
    // layer id apart from a real id.
    const qulonglong id = editor->property("velmor.editingLayerId").toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

void MainWindow::rasterize_text_layers() {
    if (active_canvas_ == nullptr || !has_active_document()) {
        return;
    }
    // The editor is ended before the targets are read, so the conversion works on the layers as
    // they stand after the text session.
    finish_active_text_editor();
    const std::vector<std::uint64_t> targets = text_conversion_targets();
    if (targets.empty()) {
        show_status_error(tr_window("Select a text layer first."));
        return;
    }
    ui::rasterize_layer_ids(*this, targets);
}

}  // namespace velmor::ui
