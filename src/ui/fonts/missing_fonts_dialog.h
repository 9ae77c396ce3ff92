#pragma once

// The Missing Fonts dialog: one row per family the document's text layers use
// but this computer cannot draw, each with a font picker that offers the
// families chosen before and the suggested substitutes first. The dialog
// changes no document; its caller applies what it answers. GUI thread only.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/fonts/font_picker.h"

class QComboBox;
class QWidget;

namespace velmor::ui {

// Reason codes of a proposal or candidate.
enum MissingFontReason : int {
    NoCandidate = 0,
    MetricCompatible = 1,
    NewerRelease = 2,
    SimilarDesign = 3,
    SameClassDefault = 4,
    UnmatchedSymbol = 5,
};

struct MissingFontCandidate {
    QString family;
    int reason = MissingFontReason::NoCandidate;
    std::uint8_t font_class = 0;  // a FontClass, for same-class defaults
};

struct MissingFontEntry {
    QString family;            // as first met in the document
    bool unsupported = false;  // installed, but draws none of its text
    int layer_count = 0;
    QString replacement;
    int reason = MissingFontReason::NoCandidate;
    std::uint8_t font_class = 0;
    bool chosen_before = false;  // the replacement is an earlier choice of the user's
    QString suggestion;          // the automatic proposal
    QStringList chosen_before_families;
    QList<MissingFontCandidate> candidates;
};

struct MissingFontsDialogResult {
    QHash<QString, QString> replacements;  // replacement key to chosen family
    QSet<QString> picked_keys;             // rows where the user picked in the picker
};

// Runs "missingFontsDialog" over the entries; a value only when accepted
// (never when running unattended). `show_on_open_out` receives, accepted or
// not, whether the dialog should still show when documents open.
[[nodiscard]] std::optional<MissingFontsDialogResult> run_missing_fonts_dialog(
    QWidget* parent, const QList<MissingFontEntry>& entries, bool show_on_open, bool* show_on_open_out);

// The reason text of a candidate's code and font class; empty when none.
[[nodiscard]] QString candidate_reason(const MissingFontCandidate& candidate);
// The width left for text in the combo's edit field if it were that wide.
[[nodiscard]] int combo_text_room(const QComboBox& combo, int width);
// "Chosen before" (removable: forgets the remembered choice) and "Suggested".
[[nodiscard]] std::vector<FontPickerSection> picker_sections(const MissingFontEntry& entry);

}  // namespace velmor::ui
