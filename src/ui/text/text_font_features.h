#pragma once

// OpenType features beside a QFont. This Qt has no feature interface on its
// fonts and its text layout applies no user features, so the features a
// text run asks for travel as a list next to its font, and the glyphs they
// give come from shaping the run with HarfBuzz over the font's own tables.
// Qt's layout (and its line breaking) still runs without them: "calt" off
// and "vert" do not reach it.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::ui {

// Four printable ASCII characters, such as "smcp".
class TextFontTag {
public:
    [[nodiscard]] static std::optional<TextFontTag> from_string(const QString& text);
    [[nodiscard]] QString text() const;
    [[nodiscard]] std::uint32_t value() const noexcept;

    friend bool operator==(const TextFontTag&, const TextFontTag&) = default;

private:
    std::array<char, 4> chars_{};
};

struct TextFontFeature {
    TextFontTag tag;
    std::uint32_t value = 1;  // 0 turns the feature off

    friend bool operator==(const TextFontFeature&, const TextFontFeature&) = default;
};

// In the order the features were first set; each tag once.
using TextFontFeatures = std::vector<TextFontFeature>;

// Setting a tag again changes its value in place.
void set_text_font_feature(TextFontFeatures& features, TextFontTag tag, std::uint32_t value);
[[nodiscard]] std::optional<std::uint32_t> text_font_feature_value(const TextFontFeatures& features, TextFontTag tag);
// "tag" for a feature on, "-tag" for one off.
[[nodiscard]] QString text_font_feature_name(const TextFontFeature& feature);
[[nodiscard]] std::optional<TextFontFeature> parse_text_font_feature_name(const QString& name);
[[nodiscard]] QStringList text_font_feature_names(const TextFontFeatures& features);

// One line of text shaped in the font's primary face: glyph ids, their pen
// positions (y downwards, the baseline at 0), advances, and the glyph runs to
// draw. Characters the face lacks get glyph 0; nothing for a font without a
// usable face.
struct ShapedGlyphs {
    std::vector<std::uint32_t> glyphs;
    std::vector<QPointF> positions;
    std::vector<double> advances;
    QList<QGlyphRun> runs;
    double advance = 0.0;
};

[[nodiscard]] ShapedGlyphs shape(const QString& text, const QFont& font, const TextFontFeatures& features);

}  // namespace velmor::ui
