// The font answers of a process before its application object exists, when
// the framework has no font database yet (asking it would abort), and after.
// Its own program: the test creates the application itself.

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>

#include "core/model/layer.h"
#include "formats/psd/photoshop_font_names.h"
#include "support/qt_print.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/psd_font_resolver.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/fonts/text_language_font.h"

namespace velmor::ui {
namespace {

// Both halves belong in one test and in this order: the same questions are asked before and after
// the application is created, so a neutral answer kept from the first half would fail the second.
TEST(FontAnswersBeforeApplication, AreNeutralUntilTheApplicationExistsAndNotRememberedAfter) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    install_font_database_psd_font_resolver();
    EXPECT_FALSE(available_text_family_match("DejaVu Sans").has_value());
    EXPECT_FALSE(available_text_family_style_match("LiberationSans-Bold", true).has_value());
    EXPECT_FALSE(font_face_for_name_table_name("LiberationSans-Bold").has_value());
    // Without a database a fixed list of four styles is offered, whatever the family.
    EXPECT_EQ(available_text_family_styles("DejaVu Sans"), (QStringList{"Regular", "Italic", "Bold", "Bold Italic"}));
    EXPECT_EQ(render_text_families_for_display_family("Arial"), QStringList{"Arial"});
    EXPECT_TRUE(text_language_font_families(QFont("DejaVu Sans"), 21).isEmpty());
    EXPECT_TRUE(text_family_draws_any_of("DejaVu Sans", "abc"));
    EXPECT_EQ(substituted_text_family("Arial", "abc"), "Arial");
    EXPECT_EQ(render_text_font_for_display_family("Arial", 12, true, false, 0, "Bold").pixelSize(), 12);
    // The family comes from the PostScript name alone: the style suffix is cut off and the joined
    // words are separated.
    EXPECT_EQ(psd::resolve_photoshop_font_name("LiberationSans-Bold").family, "Liberation Sans");
    EXPECT_EQ(psd::photoshop_font_name_for_run("DejaVu Sans", "", true, false), "DejaVu Sans");
    Layer layer(1, "Text", LayerKind::pixel);
    layer.metadata()["velmor.text"] = "abc";
    layer.metadata()["velmor.text.font"] = "DejaVu Sans";
    // With no database to consult, the family counts as missing; the same layer reports nothing
    // missing at the end.
    EXPECT_EQ(missing_text_families_for_layer(layer), QStringList{"DejaVu Sans"});

    // Has to be set before the application is constructed, because Qt picks its platform plugin
    // there. Offscreen needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps references to argc and argv, so both are declared before the application and
    // outlive it.
    int argc = 1;
    char name[] = "font_answers_before_application";
    char* argv[] = {name, nullptr};
    const auto application = std::make_unique<QGuiApplication>(argc, argv);
    // The lower-case request returns the family as the database spells it.
    EXPECT_EQ(available_text_family_match("dejavu sans"), "DejaVu Sans");
    EXPECT_EQ(available_text_family_style_match("LiberationSans-Bold", true),
              (AvailableTextFamilyStyle{"Liberation Sans", "Bold"}));
    // The real style list depends on the installed font, so the test only requires that it is no
    // longer the fixed one.
    EXPECT_NE(available_text_family_styles("DejaVu Sans"), (QStringList{"Regular", "Italic", "Bold", "Bold Italic"}));
    EXPECT_EQ(render_text_families_for_display_family("Arial"), (QStringList{"Arial", "Liberation Sans"}));
    EXPECT_EQ(text_language_font_families(QFont("DejaVu Sans"), 21).size(), 1);
    EXPECT_EQ(substituted_text_family("Arial", "abc"), "Liberation Sans");
    EXPECT_EQ(psd::photoshop_font_name_for_run("DejaVu Sans", "", true, false), "DejaVuSans-Bold");
    EXPECT_TRUE(missing_text_families_for_layer(layer).isEmpty());
}

}  // namespace
}  // namespace velmor::ui
