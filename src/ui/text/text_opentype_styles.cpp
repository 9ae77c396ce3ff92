/*
 * Rewrites the character formats of a render document so that the layout reserves the right room
 * for glyphs it cannot select by itself, and reads the record back when those glyphs are drawn.
 * The document is walked fragment by fragment, styled_fragment compares shaped glyphs to decide
 * what a fragment needs, and the resulting formats are merged only after the walk. What drawing
 * needs travels in format properties: feature names, font families and the letter spacing from
 * before the layout's correction. text_render_featured_font turns those properties back into a
 * font with its features.
 */
#include "ui/text/text_opentype_styles.h"

#include "ui/fonts/text_language_font.h"
#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_character_styles.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::ui {

namespace {

constexpr double kScriptSizeFactor = 0.583;
constexpr double kScriptBaselineFactor = 0.333;

struct StyleRange {
    int start = 0;
    int length = 0;
    QTextCharFormat format;
};

// The optional is dereferenced unchecked, so pass only literals that from_string accepts as a tag.
[[nodiscard]] TextFontTag tag(const char* text) { return *TextFontTag::from_string(QLatin1String(text)); }

// Looks at the glyphs alone; a difference in advance does not count as a change.
[[nodiscard]] bool different_glyphs(const ShapedGlyphs& a, const ShapedGlyphs& b) { return a.glyphs != b.glyphs; }

[[nodiscard]] TextFontFeatures with(TextFontFeatures features, const TextFontFeatures& more) {
    for (const TextFontFeature& feature : more) {
        set_text_font_feature(features, feature.tag, feature.value);
    }
    return features;
}

// The features the styles ask for, in trial order.
[[nodiscard]] TextFontFeatures requested_features(const TextCharacterStyles& styles) {
    TextFontFeatures requested;
    const auto ask = [&requested](bool condition, const char* name, std::uint32_t value) {
        if (condition) {
            requested.push_back({tag(name), value});
        }
    };
    // caps == 2 asks for no feature here, because styled_fragment handles it with the font's
    // capitalization.
    ask(styles.caps == 1, "smcp", 1);
    ask(styles.ordinals, "ordn", 1);
    ask(styles.fractions, "frac", 1);
    // The one request that turns a feature off, so it is made when the style is false and carries
    // the value 0.
    ask(!styles.ligatures, "liga", 0);
    ask(styles.contextual_alternates, "calt", 1);
    ask(styles.discretionary_ligatures, "dlig", 1);
    ask(styles.swash, "swsh", 1);
    ask(styles.stylistic_alternates, "salt", 1);
    ask(styles.titling_alternates, "titl", 1);
    return requested;
}

// The clamp comes before the cast because converting a double outside the int range is undefined.
[[nodiscard]] int rounded(double value) noexcept {
    return static_cast<int>(std::clamp(std::round(value), -2147483647.0, 2147483647.0));
}

// Returns the format to merge over the fragment, or nothing when the layout already draws it
// correctly. Vertical text gets capitalization only: script sizes, features and language families
// are left out for it.
[[nodiscard]] std::optional<StyleRange> styled_fragment(const QTextFragment& fragment, bool vertical,
                                                        const TextFontFeatures& default_features) {
    const QTextCharFormat source = fragment.charFormat();
    const TextCharacterStyles styles = text_character_styles_from_format(source);
    const bool language_tags =
        !vertical && !opentype_language_tags_for_photoshop_language(styles.language).isEmpty();
    const TextFontFeatures requested = requested_features(styles);
    const bool featured = !requested.empty() || language_tags;
    // Leaves before any shaping is done, which keeps unstyled fragments cheap.
    if (styles.caps == 0 && styles.position == 0 && !featured) {
        return std::nullopt;
    }
    // Fonts carry no features here: the fragment's are the default font's.
    const TextFontFeatures& font_features = default_features;
    QFont font = source.font();
    QTextCharFormat format;
    if (styles.caps == 2) {
        font.setCapitalization(QFont::AllUppercase);
    }
    if (styles.position != 0 && !vertical) {
        const double scaled_exact =
            photoshop_char_exact_size(source) * character_format_scale_property(source, kTextVerticalScaleProperty);
        // pixelSize() is -1 for a font sized in points, so the rounded exact size stands in. The
        // lower bound of 1 also protects the division by base below.
        const int base = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : rounded(scaled_exact));
        const int reduced = std::max(1, rounded(base * kScriptSizeFactor));
        font.setPixelSize(reduced);
        // Absolute spacing does not follow the font size, so it is reduced in proportion: 2 px at
        // base 20 and reduced 12 becomes 1.2 px. Percentage spacing needs no such step.
        if (font.letterSpacingType() == QFont::AbsoluteSpacing) {
            font.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * reduced / base);
        }
        // Uses the unrounded size, and adds the fragment's own baseline shift rather than
        // replacing it. A positive value moves the text up.
        const double shift = scaled_exact * (styles.position == 1 ? kScriptBaselineFactor : -kScriptBaselineFactor) +
                             source.doubleProperty(kTextBaselineShiftProperty);
        format.setProperty(kTextBaselineShiftProperty, shift);
        // Qt takes the baseline offset as a percentage of the font height, so the height must be
        // that of the reduced font. A shift of 6.66 with a height of 14 gives about 47.6.
        double height = QFontMetricsF(font).height();
        if (!(height > 0.0)) {
            height = std::max(1, font.pixelSize());
        }
        format.setBaselineOffset(shift * 100.0 / height);
    }
    TextFontFeatures features;
    QStringList families;
    const QString text = fragment.text();
    if (!vertical && featured) {
        QFont trial_font = font;
        TextFontFeatures trial_features = font_features;
        bool keep_calt = false;
        QStringList language_families;
        if (language_tags) {
            language_families = text_language_font_families(font, styles.language);
            if (!language_families.isEmpty()) {
                trial_font.setFamilies(language_families);
                // Asked only when the style does not request calt itself; otherwise the tag would
                // come from both places.
                if (!styles.contextual_alternates) {
                    keep_calt = text_language_keeps_contextual_alternates(styles.language);
                }
            }
        }
        if (keep_calt) {
            set_text_font_feature(trial_features, tag("calt"), 1);
        }
        const ShapedGlyphs base = shape(text, trial_font, trial_features);
        for (const TextFontFeature& feature : requested) {
            TextFontFeatures tried = with(trial_features, features);
            set_text_font_feature(tried, feature.tag, feature.value);
            if (different_glyphs(shape(text, trial_font, tried), base)) {
                features.push_back(feature);
            }
        }
        if (!language_families.isEmpty()) {
            // The same features are shaped with the language families and with the fragment's own,
            // so only the change of families can make a difference. Without one, neither the
            // families nor the kept calt are recorded.
            const TextFontFeatures q_features = with(font_features, features);
            QFont r_font = font;
            r_font.setFamilies(language_families);
            TextFontFeatures r_features = q_features;
            if (keep_calt) {
                set_text_font_feature(r_features, tag("calt"), 1);
            }
            if (different_glyphs(shape(text, r_font, r_features), shape(text, font, q_features))) {
                families = language_families;
                if (keep_calt) {
                    features.push_back({tag("calt"), 1});
                }
            }
        }
    }
    // Reached when features or a language were asked for but had no effect on this text.
    if (features.empty() && families.isEmpty() && styles.caps == 0 && styles.position == 0) {
        return std::nullopt;
    }
    // Falls back to Qt's synthesized small caps when smcp was not accepted, which includes
    // vertical text, where no feature is tried.
    if (styles.caps == 1 &&
        std::none_of(features.begin(), features.end(), [](const TextFontFeature& f) { return f.tag == tag("smcp"); })) {
        font.setCapitalization(QFont::SmallCaps);
    }
    if (!features.empty() || !families.isEmpty()) {
        // Kept aside because the layout's spacing is about to be overwritten, while drawing needs
        // the original value.
        const double before = font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0.0;
        QFont featured_font = font;
        if (!families.isEmpty()) {
            featured_font.setFamilies(families);
            format.setProperty(kTextRenderFamiliesProperty, families);
        }
        // Both advances are measured before the spacing changes, so their difference comes from
        // features and families alone.
        const double plain_advance = shape(text, font, font_features).advance;
        const double featured_advance = shape(text, featured_font, with(font_features, features)).advance;
        // Spreads the difference in width over the characters. With 4 characters, advances of 40
        // and 46 and a spacing of 0.5, each gets 6 / 4 + 0.5 = 2 px.
        font.setLetterSpacing(QFont::AbsoluteSpacing,
                              (featured_advance - plain_advance) / std::max<qsizetype>(1, text.size()) + before);
        // The default features come first, so the reader applies the fragment's own after them.
        format.setProperty(kTextRenderFeaturesProperty,
                           text_font_feature_names(font_features) + text_font_feature_names(features));
        format.setProperty(kTextRenderLetterSpacingProperty, before);
    }
    // Must follow the last change to font, since the format stores its properties as they are now.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    return StyleRange{fragment.position(), fragment.length(), format};
}

}  // namespace

void apply_text_character_styles_to_document(QTextDocument& document, bool vertical,
                                             const TextFontFeatures& default_features) {
    // Merging a format can split or join fragments, which would upset the iterators, so the ranges
    // are collected first. Merging changes no text, so the stored positions stay valid.
    std::vector<StyleRange> ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() <= 0) {
                continue;
            }
            if (std::optional<StyleRange> range = styled_fragment(fragment, vertical, default_features)) {
                ranges.push_back(std::move(*range));
            }
        }
    }
    for (const StyleRange& range : ranges) {
        QTextCursor cursor(&document);
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        // Merged rather than set, so properties that the range's format does not hold survive.
        cursor.mergeCharFormat(range.format);
    }
}

// Meant for formats that text_format_has_render_features accepts: without a recorded letter
// spacing the property reads as 0 and replaces the font's own spacing.
TextFeaturedFont text_render_featured_font(const QTextCharFormat& format) {
    TextFeaturedFont featured{format.font(), {}};
    featured.font.setLetterSpacing(QFont::AbsoluteSpacing, format.doubleProperty(kTextRenderLetterSpacingProperty));
    for (const QString& name : format.property(kTextRenderFeaturesProperty).toStringList()) {
        // Names that do not parse are passed over.
        if (const std::optional<TextFontFeature> feature = parse_text_font_feature_name(name)) {
            set_text_font_feature(featured.features, feature->tag, feature->value);
        }
    }
    const QStringList families = format.property(kTextRenderFamiliesProperty).toStringList();
    if (!families.isEmpty()) {
        featured.font.setFamilies(families);
    }
    return featured;
}

// A property that was not set converts to an empty list, so it needs no separate check.
bool text_format_has_render_features(const QTextCharFormat& format) {
    return !format.property(kTextRenderFeaturesProperty).toStringList().isEmpty() ||
           !format.property(kTextRenderFamiliesProperty).toStringList().isEmpty();
}

}  // namespace velmor::ui
