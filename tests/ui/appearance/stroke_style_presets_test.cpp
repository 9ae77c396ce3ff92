// Stroke style presets: the dash text in and out (locale separators, limits,
// odd counts), capturing, applying and matching presets, the built-in eight
// and the stored JSON with its per-element acceptance.

#include "ui/appearance/stroke_style_presets.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using Dashes = std::vector<double>;

// Restores the default locale when the test ends.
struct DefaultLocale {
    // previous is initialised from the old default locale before this body runs. Setting the new
    // locale any earlier would save the wrong one.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

// Joins count copies of value with single spaces, so "1" taken three times gives "1 1 1". The text
// ends without a space.
[[nodiscard]] QString repeated(const char* value, int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        parts.append(QLatin1String(value));
    }
    return parts.join(QLatin1Char(' '));
}

TEST(DashPatternText, ParsingAcceptsAndRefusesAsTheRulesSay) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        QString text;
        std::optional<Dashes> expected;
    };
    // Space, tab and semicolon separate values, and so does the comma where it is not the decimal
    // sign. An odd count is written twice to make full pairs, so 4 2 1 becomes six values. Zero is
    // allowed next to a positive value, but an all-zero pattern is refused. 10000 is the largest
    // value taken: 10000.5 fails, and one bad value refuses the whole text.
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"0 0", std::nullopt},
        {"-1 2", std::nullopt},
        {"4", Dashes{4, 4}},
        {"4 2 1", Dashes{4, 2, 1, 4, 2, 1}},
        {"4;2,1", Dashes{4, 2, 1, 4, 2, 1}},
        {" 3\t1 ", Dashes{3, 1}},
        {"10000 1", Dashes{10000, 1}},
        {"10000.5 1", std::nullopt},
        {"1e3 1", Dashes{1000, 1}},
        {"nan 1", std::nullopt},
        {"inf 1", std::nullopt},
        {"two 1", std::nullopt},
        {"0 2", Dashes{0, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_dash_pattern_text(c.text), c.expected) << c.text.toStdString();
    }
    // The limit of 64 values also applies after an odd list has been doubled: 31 values become 62
    // and pass, while 33 would become 66 and are refused although 33 alone is below the limit.
    EXPECT_EQ(parse_dash_pattern_text(repeated("1", 64))->size(), 64u);
    EXPECT_FALSE(parse_dash_pattern_text(repeated("1", 65)).has_value());
    EXPECT_EQ(parse_dash_pattern_text(repeated("1", 31))->size(), 62u);
    EXPECT_FALSE(parse_dash_pattern_text(repeated("1", 33)).has_value());
}

TEST(DashPatternText, ADecimalCommaLocaleReadsCommasAsDecimals) {
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Here the comma belongs to the number, so "4;2,5" is two values; in the English test "4;2,1"
    // is three. German users therefore need a space or a semicolon between values.
    EXPECT_EQ(parse_dash_pattern_text("4;2,5"), (Dashes{4, 2.5}));
    // A point still reads as a decimal point through the C locale.
    EXPECT_EQ(parse_dash_pattern_text("1.5 2"), (Dashes{1.5, 2}));
    EXPECT_EQ(dash_pattern_text({1.5, 2}), QStringLiteral("1,5 2"));
}

TEST(DashPatternText, FormattingUsesSixDigitsAndSpaces) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(dash_pattern_text({4, 2, 1, 2}), QStringLiteral("4 2 1 2"));
    // 12345 is written without a thousands separator. In English that separator is a comma, and
    // "12,345" would be read back as the two values 12 and 345.
    EXPECT_EQ(dash_pattern_text({0.3333333, 12345}), QStringLiteral("0.333333 12345"));
    EXPECT_EQ(dash_pattern_text({}), QString());
    // Text and pattern do not round-trip for a solid line: it formats to an empty text, which the
    // parser refuses. A caller has to handle the empty text before parsing.
    EXPECT_FALSE(parse_dash_pattern_text(dash_pattern_text({})).has_value());
}

TEST(StrokeStylePresets, CaptureApplyAndMatch) {
    VectorStroke stroke;
    stroke.alignment = VectorStrokeAlignment::outside;
    stroke.cap = VectorStrokeCap::round;
    stroke.join = VectorStrokeJoin::bevel;
    stroke.dashes = {3, 1};
    stroke.dash_offset = 2;
    stroke.width = 9;
    const StrokeStylePreset taken = stroke_style_preset_from(stroke, QStringLiteral(" Mine "));
    // Capturing takes the alignment, cap, join, dashes and offset, but not the width of 9. The
    // name is kept as passed in, spaces included.
    EXPECT_EQ(taken, (StrokeStylePreset{" Mine ", VectorStrokeAlignment::outside, VectorStrokeCap::round,
                                        VectorStrokeJoin::bevel, {3, 1}, 2}));
    VectorStroke other;
    other.dash_offset = 7;
    other.width = 4;
    // Applying Solid also clears the offset of 7 that was left on the stroke, while the width
    // stays 4.
    apply_stroke_style_preset(other, builtin_stroke_style_preset(StrokeDashPreset::solid));
    EXPECT_EQ(other.dash_offset, 0.0);
    EXPECT_EQ(other.width, 4.0);
    apply_stroke_style_preset(other, taken);
    // Matching ignores the width too: this stroke is 4 wide and the captured one was 9.
    EXPECT_TRUE(stroke_matches_style_preset(other, taken));

    // A solid stroke's offset counts as 0.
    VectorStroke solid;
    // The built-in presets all use inside alignment, so the stroke must be set to it before Solid
    // can match.
    solid.alignment = VectorStrokeAlignment::inside;
    solid.dash_offset = 3;
    std::vector<StrokeStylePreset> builtins;
    // Solid comes first in menu order, so index 0 below means Solid, and -1 means that no preset
    // matches.
    for (const StrokeDashPreset preset : stroke_dash_presets_in_menu_order()) {
        builtins.push_back(builtin_stroke_style_preset(preset));
    }
    EXPECT_EQ(matching_stroke_style_preset(solid, builtins), 0);
    // A single differing field is enough to lose the match: the dashes still say solid, but Solid
    // has miter corners.
    solid.join = VectorStrokeJoin::round;
    EXPECT_EQ(matching_stroke_style_preset(solid, builtins), -1);
    EXPECT_EQ(matching_stroke_style_preset(solid, {}), -1);
    VectorStroke near = other;
    // Dashes are compared with a small tolerance. A difference of 1e-10 still matches, while the
    // second addition brings it to about 1e-8, which no longer does.
    near.dashes[0] += 1e-10;
    EXPECT_TRUE(stroke_matches_style_preset(near, taken));
    near.dashes[0] += 1e-8;
    EXPECT_FALSE(stroke_matches_style_preset(near, taken));
}

TEST(StrokeStylePresets, TheBuiltInEight) {
    struct Row {
        StrokeDashPreset preset;
        const char* name;
        VectorStrokeCap cap;
        VectorStrokeJoin join;
        Dashes dashes;
    };
    // The dotted styles rely on zero-length dashes, which paint only because round caps give them
    // an extent. Changing the cap to butt would make those dots vanish.
    const Row rows[] = {
        {StrokeDashPreset::solid, "Solid", VectorStrokeCap::butt, VectorStrokeJoin::miter, {}},
        {StrokeDashPreset::dashed, "Dashed", VectorStrokeCap::butt, VectorStrokeJoin::miter, {2, 2}},
        {StrokeDashPreset::long_dashes, "Long dashes", VectorStrokeCap::butt, VectorStrokeJoin::miter, {6, 2}},
        {StrokeDashPreset::short_dashes, "Short dashes", VectorStrokeCap::butt, VectorStrokeJoin::miter, {1.5, 1}},
        {StrokeDashPreset::dotted, "Dotted", VectorStrokeCap::round, VectorStrokeJoin::round, {0, 2}},
        {StrokeDashPreset::sparse_dots, "Sparse dots", VectorStrokeCap::round, VectorStrokeJoin::round, {0, 4}},
        {StrokeDashPreset::dash_dot, "Dash dot", VectorStrokeCap::round, VectorStrokeJoin::round, {3, 3, 0, 3}},
        {StrokeDashPreset::dash_dot_dot, "Dash dot dot", VectorStrokeCap::round, VectorStrokeJoin::round,
         {3, 3, 0, 3, 0, 3}},
    };
    for (const Row& row : rows) {
        // The alignment and the offset are not in the table because all eight share them: inside
        // and 0.
        EXPECT_EQ(builtin_stroke_style_preset(row.preset),
                  (StrokeStylePreset{row.name, VectorStrokeAlignment::inside, row.cap, row.join, row.dashes, 0}))
            << row.name;
    }
    // 3 and 9 stand for no built-in preset. Such values give an empty label, and the preset built
    // from them has an empty name.
    EXPECT_EQ(stroke_dash_preset_label(static_cast<StrokeDashPreset>(3)), QString());
    EXPECT_EQ(stroke_dash_preset_label(static_cast<StrokeDashPreset>(9)), QString());
    EXPECT_TRUE(builtin_stroke_style_preset(static_cast<StrokeDashPreset>(3)).name.isEmpty());
    // The comparison ignores case, outer spaces and Unicode direction isolates, so a name that
    // merely looks like a built-in one is recognised as well.
    for (const char* name : {"Dashed", "dashed", " DASH DOT ", "\u2067Dotted\u2069"}) {
        EXPECT_TRUE(stroke_preset_name_is_builtin(QString::fromUtf8(name))) << name;
    }
    // "Custom" is not reserved, although the dash combo shows that word for a stroke that matches
    // no preset.
    for (const char* name : {"Dashes", "", "Custom"}) {
        EXPECT_FALSE(stroke_preset_name_is_builtin(QString::fromUtf8(name))) << name;
    }
}

TEST(StrokeStylePresets, StoredElementsAreAcceptedOneByOne) {
    // A bad element is skipped without affecting its neighbours. Five of the nine go: the blank
    // name, the all-zero, negative and textual dashes, and the bare 7. Milder problems are
    // repaired instead: an offset of 4000 is limited to 1000, a solid line's offset of 5 becomes
    // 0, and "Round" or "Outside" with a capital falls back to the default because the words are
    // case-sensitive.
    const QString json = QStringLiteral(
        R"([{"name":"  Wide  ","alignment":"center","cap":"square","join":"bevel","dashes":[1,1],"dashOffset":4000},)"
        R"({"name":"   "},)"
        R"({"name":"Zeros","dashes":[0,0]},)"
        R"({"name":"Negative","dashes":[-2,2]},)"
        R"({"name":"Text","dashes":["a",2]},)"
        R"({"name":"Solid offset","dashes":[],"dashOffset":5},)"
        R"({"name":"Capital","cap":"Round","alignment":"Outside","join":"round"},)"
        R"(7,)"
        R"({"name":"Odd","dashes":[1,2,3]}])");
    const std::vector<StrokeStylePreset> read = parse_stroke_style_presets_json(json);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], (StrokeStylePreset{"Wide", VectorStrokeAlignment::center, VectorStrokeCap::square,
                                          VectorStrokeJoin::bevel, {1, 1}, 1000}));
    EXPECT_EQ(read[1], (StrokeStylePreset{"Solid offset", VectorStrokeAlignment::inside, VectorStrokeCap::butt,
                                          VectorStrokeJoin::miter, {}, 0}));
    EXPECT_EQ(read[2], (StrokeStylePreset{"Capital", VectorStrokeAlignment::inside, VectorStrokeCap::butt,
                                          VectorStrokeJoin::round, {}, 0}));
    // A stored odd list stays at three values, unlike typed text, which parse_dash_pattern_text
    // doubles to six.
    EXPECT_EQ(read[3].dashes, (Dashes{1, 2, 3}));
    QString many = QStringLiteral(R"([{"name":"Many","dashes":[)");
    // 64 values with a trailing comma plus a final 1 make 65, one over the limit. The JSON itself
    // is valid, so the element is refused for its count alone.
    many += repeated("1,", 64) + QStringLiteral(R"(1]}])");
    EXPECT_TRUE(parse_stroke_style_presets_json(many).empty());
    EXPECT_TRUE(parse_stroke_style_presets_json(QStringLiteral("{}")).empty());
    EXPECT_TRUE(parse_stroke_style_presets_json(QStringLiteral("not json")).empty());

    // Written compact, read back the same.
    const QString written = stroke_style_presets_json(read);
    EXPECT_FALSE(written.contains(QLatin1Char('\n')));
    // The comparison holds because read was already normalised by the first parse, with names
    // trimmed and offsets limited, so a second pass has nothing left to change.
    EXPECT_EQ(parse_stroke_style_presets_json(written), read);
}

TEST(StrokeStylePresets, SavingAnEmptyListRemovesTheKey) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Points the settings at the temporary folder, so the saves below do not touch the settings
    // used elsewhere. This has to come before the first save.
    set_app_settings_root(folder.path());
    const std::vector<StrokeStylePreset> presets{
        {"Mine", VectorStrokeAlignment::outside, VectorStrokeCap::round, VectorStrokeJoin::round, {2, 1}, 0.5}};
    save_stroke_style_presets(presets);
    EXPECT_EQ(load_stroke_style_presets(), presets);
    EXPECT_TRUE(app_settings().contains(QStringLiteral("shapeAppearance/strokeStylePresets")));
    // Checking both the key and the loaded list matters: an empty stored array would load as empty
    // too, yet leave the key behind.
    save_stroke_style_presets({});
    EXPECT_FALSE(app_settings().contains(QStringLiteral("shapeAppearance/strokeStylePresets")));
    EXPECT_TRUE(load_stroke_style_presets().empty());
    // QTemporaryDir deletes its folder when the test returns, so the settings root must be moved
    // off it first.
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
