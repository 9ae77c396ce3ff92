/*
 * Opens the missing fonts dialog with hand-made entries, inspects its widgets while it is up, and
 * checks the answer it returns. Each run hands a callback to an answerer before the dialog starts,
 * because the call returns only after the dialog closes; the callback therefore has to close it
 * with a button or a rejection. Widgets are found by object names ending in the row number,
 * counted from 0. Two tests also call the helpers behind the dialog directly: the reason texts,
 * and the sections offered by a row's font picker.
 */
#include "ui/fonts/missing_fonts_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/fonts/font_family_filters.h"
#include "ui/fonts/text_font_substitutes.h"

namespace velmor::ui {
namespace {

// Builds an entry used in two layers, with the same font as suggestion and as starting
// replacement. Tests that need a remembered or unsupported font set those fields afterwards.
MissingFontEntry entry(const QString& family, const QString& replacement, int reason, std::uint8_t font_class = 0) {
    MissingFontEntry made;
    made.family = family;
    made.layer_count = 2;
    made.replacement = replacement;
    made.suggestion = replacement;
    made.reason = reason;
    made.font_class = font_class;
    return made;
}

class MissingFontsDialog : public ::testing::Test {
protected:
    // The directory is declared before the environment variable, which is declared before the
    // harness, so the window is built with the temporary path already in force. Remembered
    // replacements stay apart from the user's own data.
    MissingFontsDialog() : data_env_("XDG_DATA_HOME", data_.path().toUtf8().constData()) {}

    // Runs the dialog; `inspect` sees it open and answers it.
    std::optional<MissingFontsDialogResult> run(const QList<MissingFontEntry>& entries,
                                                std::function<void(QDialog&)> inspect, bool show_on_open = true,
                                                bool* show_out = nullptr) {
        test::DialogAnswerer answerer;
        // Has to be registered before the next call, which blocks until the dialog is answered.
        // Capturing by reference is fine because the answerer does not outlive this function.
        answerer.expect("missingFontsDialog", [&](QWidget& widget) { inspect(static_cast<QDialog&>(widget)); });
        auto result = run_missing_fonts_dialog(&harness_.window(), entries, show_on_open, show_out);
        // Fails if the dialog never appeared, in which case the checks inside the callback would
        // have been skipped without notice.
        EXPECT_TRUE(answerer.all_answered());
        return result;
    }
    template <typename T>
    static T* child(QDialog& dialog, const QString& name) {
        // Gives null when the row has no such widget, which one test uses to check that a note is
        // absent.
        return dialog.findChild<T*>(name);
    }

    QTemporaryDir data_;
    test::ScopedEnv data_env_;
    test::WindowHarness harness_;
};

TEST(MissingFontsReasons, ReasonTextsFollowTheCodeAndClass) {
    struct Case {
        int reason;
        std::uint8_t font_class;
        const char* text;
    };
    // Only reason 4 looks at the class, where 1, 2 and 3 have a text and 6 has none. Reason 3
    // reads the same despite its class of 2, and the codes 0, 5 and 9 give an empty text.
    for (const Case& c : {Case{0, 0, ""}, Case{1, 0, "same character widths"}, Case{2, 0, "same design, newer release"},
                          Case{3, 2, "similar design"}, Case{4, 1, "also a serif font"},
                          Case{4, 2, "also a sans-serif font"}, Case{4, 3, "also a monospaced font"}, Case{4, 6, ""},
                          Case{5, 6, ""}, Case{9, 1, ""}}) {
        EXPECT_EQ(candidate_reason({"X", c.reason, c.font_class}), QString::fromUtf8(c.text)) << c.reason;
    }
}

TEST_F(MissingFontsDialog, RowsShowNamesNotesAndStartingChecks) {
    MissingFontEntry styled = entry("Helvetica Neue Bold", "Liberation Sans", 1);
    styled.layer_count = 1;
    MissingFontEntry symbol = entry("Wingdings", "DejaVu Sans", 5, 6);
    // Same reason and class as the row before it, but remembered from an earlier choice. That
    // alone makes its box start checked and replaces the symbol note.
    MissingFontEntry remembered = entry("Zapf Dingbats", "DejaVu Serif", 5, 6);
    remembered.chosen_before = true;
    remembered.chosen_before_families = {"DejaVu Serif"};
    // Reason 0 gives no note at all, and the spaces around the name must survive, since the label
    // shows it as it is.
    MissingFontEntry plain = entry(" Odd Name ", "DejaVu Sans", 0);
    plain.unsupported = true;
    const auto result = run({styled, symbol, remembered, plain}, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Missing Fonts");
        EXPECT_GE(dialog.width(), 560);
        auto* name0 = child<QLabel>(dialog, "missingFontName0");
        ASSERT_NE(name0, nullptr);
        // The style is split from the family for display and drawn in its own weight, while the
        // full name is kept in a property.
        EXPECT_EQ(name0->text(), "Helvetica Neue (Bold)");
        EXPECT_EQ(name0->property("velmorMissingFontFullName").toString(), "Helvetica Neue Bold");
        EXPECT_EQ(name0->font().weight(), QFont::Bold);
        EXPECT_EQ(child<QLabel>(dialog, "missingFontName3")->text(), " Odd Name ");
        EXPECT_EQ(child<QLabel>(dialog, "missingFontSuggestion0")->text(), "Liberation Sans (same character widths)");
        EXPECT_EQ(child<QLabel>(dialog, "missingFontNoteLabel0")->text(), "Suggested:");
        EXPECT_EQ(child<QLabel>(dialog, "missingFontNoSymbolMatch1")->text(), "No installed font has the same symbols");
        EXPECT_EQ(child<QLabel>(dialog, "missingFontNoteLabel1")->text(), "Symbol font:");
        EXPECT_EQ(child<QLabel>(dialog, "missingFontChosenBefore2")->text(), "DejaVu Serif");
        EXPECT_EQ(child<QLabel>(dialog, "missingFontNoteLabel2")->text(), "Chosen before:");
        EXPECT_EQ(child<QLabel>(dialog, "missingFontNoteLabel3"), nullptr);

        QStringList details;
        for (QLabel* label : dialog.findChildren<QLabel*>("missingFontDetail")) {
            details.append(label->text());
        }
        EXPECT_EQ(details, (QStringList{"Used in 1 text layer(s).", "Used in 2 text layer(s).",
                                        "Used in 2 text layer(s).",
                                        "Installed, but has no glyphs for this text. Used in 2 text layer(s)."}));
        // Dividers stand between rows, so four rows have three.
        EXPECT_EQ(dialog.findChildren<QFrame*>("missingFontsRowDivider").size(), 3);

        EXPECT_TRUE(child<QCheckBox>(dialog, "missingFontReplaceCheck0")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(dialog, "missingFontReplaceCheck1")->isChecked());
        // An unchecked row still shows its suggested font, but its picker stays disabled until the
        // box is checked.
        EXPECT_FALSE(child<FontPickerCombo>(dialog, "missingFontReplacementCombo1")->isEnabled());
        EXPECT_EQ(child<FontPickerCombo>(dialog, "missingFontReplacementCombo1")->currentFont().family(), "DejaVu Sans");
        EXPECT_TRUE(child<QCheckBox>(dialog, "missingFontReplaceCheck2")->isChecked());
        EXPECT_GE(child<FontPickerCombo>(dialog, "missingFontReplacementCombo0")->width(), 230);
        child<QPushButton>(dialog, "missingFontsResolveButton")->click();
    });
    // Accepted untouched: every checked row's shown family, nothing picked.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->picked_keys.isEmpty());
    // Four rows less the unchecked symbol font. The map is keyed by text_font_replacement_key(),
    // so lookups must go through it and not use the plain name.
    EXPECT_EQ(result->replacements.size(), 3);
    EXPECT_EQ(result->replacements.value(text_font_replacement_key("Helvetica Neue Bold")), "Liberation Sans");
    EXPECT_EQ(result->replacements.value(text_font_replacement_key("Zapf Dingbats")), "DejaVu Serif");
    EXPECT_FALSE(result->replacements.contains(text_font_replacement_key("Wingdings")));
}

TEST_F(MissingFontsDialog, TheResolveButtonFollowsTheChecksAndDontShowComesBackOnCancel) {
    // Starts as true so that the false expected at the end can come only from the dialog.
    bool show_out = true;
    const auto result = run(
        {entry("Wingdings", "DejaVu Sans", 5, 6)},
        [](QDialog& dialog) {
            auto* resolve = child<QPushButton>(dialog, "missingFontsResolveButton");
            // The one row is a symbol font that starts unchecked, so there is nothing to replace.
            // The button has to follow the box both ways, on and off again.
            EXPECT_FALSE(resolve->isEnabled());
            auto* check = child<QCheckBox>(dialog, "missingFontReplaceCheck0");
            check->click();
            EXPECT_TRUE(resolve->isEnabled());
            EXPECT_TRUE(child<FontPickerCombo>(dialog, "missingFontReplacementCombo0")->isEnabled());
            check->click();
            EXPECT_FALSE(resolve->isEnabled());
            auto* dont_show = child<QCheckBox>(dialog, "missingFontsDontShowCheck");
            EXPECT_FALSE(dont_show->isChecked());
            dont_show->click();
            child<QPushButton>(dialog, "missingFontsCancelButton")->click();
        },
        true, &show_out);
    // Cancelling gives no replacements, yet the "don't show" choice is still handed back through
    // the pointer.
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(show_out);
}

TEST_F(MissingFontsDialog, SixRowsAddTheScrollBarsWidthAndFiveDoNot) {
    int widths[2] = {0, 0};
    int rows_minimum[2] = {0, 0};
    int bar = 0;
    // Both sizes are measured while the dialog is open, as its widgets are gone once run()
    // returns. Index count - 5 puts five rows in slot 0 and six in slot 1.
    for (const int count : {5, 6}) {
        QList<MissingFontEntry> entries;
        for (int i = 0; i < count; ++i) {
            entries.append(entry(QStringLiteral("Missing Family %1").arg(i), "DejaVu Sans", 3));
        }
        (void)run(entries, [&](QDialog& dialog) {
            auto* scroll = child<QScrollArea>(dialog, "missingFontsScroll");
            ASSERT_NE(scroll, nullptr);
            widths[count - 5] = scroll->minimumWidth();
            rows_minimum[count - 5] = scroll->widget()->minimumSizeHint().width();
            bar = scroll->verticalScrollBar()->sizeHint().width();
            dialog.reject();
        });
    }
    EXPECT_EQ(widths[0], rows_minimum[0]);
    // From six rows on the list scrolls, and the bar's width is added so that it does not cover
    // the rows.
    EXPECT_EQ(widths[1], rows_minimum[1] + bar);
    // With a bar of width 0 the two checks above would not tell the cases apart.
    EXPECT_GT(bar, 0);
}

TEST_F(MissingFontsDialog, ChosenBeforeFamiliesComeFirstAndCanBeForgotten) {
    record_font_replacement("Helvetica", "Liberation Sans");
    record_font_replacement("Helvetica", "DejaVu Sans");
    MissingFontEntry helvetica = entry("Helvetica", "Liberation Sans", 1);
    helvetica.chosen_before = true;
    helvetica.chosen_before_families = {"Liberation Sans", "DejaVu Sans"};
    // Two of these three candidates were chosen before and appear in that section, so only Nimbus
    // Sans remains under Suggested.
    helvetica.candidates = {{"Liberation Sans", 1, 0}, {"Nimbus Sans", 2, 0}, {"DejaVu Sans", 4, 2}};
    const std::vector<FontPickerSection> sections = picker_sections(helvetica);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Chosen before");
    EXPECT_EQ(sections[0].remove_tooltip, "Remove from Chosen before");
    ASSERT_EQ(sections[0].rows.size(), 2u);
    EXPECT_EQ(sections[0].rows[0].family, "Liberation Sans");
    EXPECT_EQ(sections[1].title, "Suggested");
    ASSERT_EQ(sections[1].rows.size(), 1u);
    EXPECT_EQ(sections[1].rows[0].family, "Nimbus Sans");
    EXPECT_EQ(sections[1].rows[0].detail, "same design, newer release");
    // Suggestions cannot be removed, so their section carries no callback.
    EXPECT_FALSE(sections[1].on_remove);

    ASSERT_TRUE(sections[0].on_remove);
    // The callback deletes from the stored replacements, not from the entry, which still names
    // both families when it is passed to the dialog below.
    sections[0].on_remove("DejaVu Sans");
    const QList<RememberedFontReplacement> left = remembered_font_replacements("Helvetica");
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].family, "Liberation Sans");

    // A pick in the row's picker is reported as the user's own choice.
    const auto result = run({helvetica}, [](QDialog& dialog) {
        auto* picker = child<FontPickerCombo>(dialog, "missingFontReplacementCombo0");
        EXPECT_EQ(picker->extra_sections().size(), 2u);
        picker->setCurrentFont(QFont("DejaVu Serif"));
        // Changing the font from code does not emit activated(), which Qt reserves for user
        // actions. It is sent by hand, since that signal is what marks the row as picked.
        emit picker->activated(picker->currentIndex());
        child<QPushButton>(dialog, "missingFontsResolveButton")->click();
    });
    ASSERT_TRUE(result.has_value());
    const QString key = text_font_replacement_key("Helvetica");
    EXPECT_EQ(result->replacements.value(key), "DejaVu Serif");
    EXPECT_TRUE(result->picked_keys.contains(key));
}

}  // namespace
}  // namespace velmor::ui
