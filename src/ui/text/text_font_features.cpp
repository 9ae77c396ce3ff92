/*
 * Turns feature lists into names and back, and shapes one string with HarfBuzz so that those
 * features take effect. TextFontTag::from_string checks the four characters of a tag, and value()
 * packs them into the integer HarfBuzz wants. shape() resolves a QFont to a raw face, lets
 * HarfBuzz fetch that face's tables through reference_table, and converts the result to pixels for
 * a QGlyphRun. The HarfBuzz objects are built and released within each call.
 */
#include "ui/text/text_font_features.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QRawFont>

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmor::ui {

namespace {

[[nodiscard]] std::optional<TextFontFeature> find_feature(const TextFontFeatures& features, TextFontTag tag) {
    const auto found =
        std::find_if(features.begin(), features.end(), [&tag](const TextFontFeature& f) { return f.tag == tag; });
    return found == features.end() ? std::nullopt : std::optional<TextFontFeature>(*found);
}

// HarfBuzz asks for tables one by one; each is a copy the blob owns.
hb_blob_t* reference_table(hb_face_t*, hb_tag_t tag, void* user_data) {
    const auto* raw = static_cast<const QRawFont*>(user_data);
    // The tag's highest byte is its first character, so 0x47535542 becomes "GSUB"; the closing 0
    // ends the C string.
    const char name[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                          static_cast<char>(tag), 0};
    auto* table = new QByteArray(raw->fontTable(name));
    // An absent table arrives as an empty array. No blob will own it, so it is freed here, and
    // null tells HarfBuzz there is no such table.
    if (table->isEmpty()) {
        delete table;
        return nullptr;
    }
    // The blob points straight into the array's bytes, so the array must live until HarfBuzz drops
    // the blob and the callback deletes it.
    return hb_blob_create(table->constData(), static_cast<unsigned>(table->size()), HB_MEMORY_MODE_READONLY, table,
                          [](void* data) { delete static_cast<QByteArray*>(data); });
}

struct HbDeleter {
    void operator()(hb_face_t* face) const { hb_face_destroy(face); }
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

}  // namespace

std::optional<TextFontTag> TextFontTag::from_string(const QString& text) {
    if (text.size() != 4) {
        return std::nullopt;
    }
    TextFontTag tag;
    for (int i = 0; i < 4; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || c > 0x7E) {
            return std::nullopt;
        }
        tag.chars_[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return tag;
}

QString TextFontTag::text() const { return QString::fromLatin1(chars_.data(), 4); }

// The first character goes into the top byte, so "smcp" gives 0x736D6370.
std::uint32_t TextFontTag::value() const noexcept {
    return (std::uint32_t{static_cast<unsigned char>(chars_[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(chars_[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(chars_[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(chars_[3])};
}

void set_text_font_feature(TextFontFeatures& features, TextFontTag tag, std::uint32_t value) {
    for (TextFontFeature& feature : features) {
        if (feature.tag == tag) {
            feature.value = value;
            return;
        }
    }
    features.push_back({tag, value});
}

std::optional<std::uint32_t> text_font_feature_value(const TextFontFeatures& features, TextFontTag tag) {
    const std::optional<TextFontFeature> feature = find_feature(features, tag);
    return feature ? std::optional<std::uint32_t>(feature->value) : std::nullopt;
}

// The name tells only on from off: a value of 3 is written like a value of 1, and parsing gives 1
// back.
QString text_font_feature_name(const TextFontFeature& feature) {
    return (feature.value == 0 ? QStringLiteral("-") : QString()) + feature.tag.text();
}

// The minus is dropped before the tag check, so "-liga" is "liga" with value 0, while "-abc"
// leaves three characters and gives nothing.
std::optional<TextFontFeature> parse_text_font_feature_name(const QString& name) {
    const bool off = name.startsWith(QLatin1Char('-'));
    const std::optional<TextFontTag> tag = TextFontTag::from_string(off ? name.mid(1) : name);
    if (!tag) {
        return std::nullopt;
    }
    return TextFontFeature{*tag, off ? 0u : 1u};
}

QStringList text_font_feature_names(const TextFontFeatures& features) {
    QStringList names;
    for (const TextFontFeature& feature : features) {
        names << text_font_feature_name(feature);
    }
    return names;
}

ShapedGlyphs shape(const QString& text, const QFont& font, const TextFontFeatures& features) {
    ShapedGlyphs shaped;
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Any);
    // The result then holds no run at all, which makes fragment_glyph_runs keep Qt's own runs.
    if (!raw.isValid() || text.isEmpty()) {
        return shaped;
    }
    // HarfBuzz reads tables through this pointer while it shapes, so raw must outlive face; being
    // declared first, it is destroyed last.
    const std::unique_ptr<hb_face_t, HbDeleter> face(
        hb_face_create_for_tables(reference_table, const_cast<QRawFont*>(&raw), nullptr));
    const std::unique_ptr<hb_font_t, HbDeleter> hb_font(hb_font_create(face.get()));
    // Positions come back in 1/64 pixel; a stretched font is widened as Qt widens it.
    const double pixels = raw.pixelSize();
    const double stretch = font.stretch() > 0 ? font.stretch() / 100.0 : 1.0;
    // A 12 pixel font gives a scale of 768, and an advance of 384 then means 6 pixels. The clamp
    // holds the product to 64,000,000, which fits an int.
    const int scale = static_cast<int>(std::lround(std::clamp(pixels, 0.0, 1e6) * 64.0));
    hb_font_set_scale(hb_font.get(), scale, scale);

    // HarfBuzz sees only the characters it is given, so capitals must be in the string itself.
    // toUpper can lengthen it (a German sharp s becomes SS), so the lengths below come from
    // shaped_text.
    const QString shaped_text = font.capitalization() == QFont::AllUppercase ? text.toUpper() : text;
    const std::unique_ptr<hb_buffer_t, HbDeleter> buffer(hb_buffer_create());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(shaped_text.utf16()),
                        static_cast<int>(shaped_text.size()), 0, static_cast<int>(shaped_text.size()));
    hb_buffer_guess_segment_properties(buffer.get());
    std::vector<hb_feature_t> hb_features;
    for (const TextFontFeature& feature : features) {
        hb_features.push_back({feature.tag.value(), feature.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    hb_shape(hb_font.get(), buffer.get(), hb_features.data(), static_cast<unsigned>(hb_features.size()));

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    double pen = 0.0;
    QList<quint32> run_glyphs;
    QList<QPointF> run_positions;
    for (unsigned i = 0; i < count; ++i) {
        const double advance = positions[i].x_advance / 64.0 * stretch;
        // HarfBuzz measures y upwards and QGlyphRun downwards, hence the minus sign. An offset
        // moves this glyph alone; the pen goes on by the advance.
        const QPointF at(pen + positions[i].x_offset / 64.0 * stretch, -positions[i].y_offset / 64.0);
        shaped.glyphs.push_back(infos[i].codepoint);
        shaped.positions.push_back(at);
        shaped.advances.push_back(advance);
        run_glyphs << infos[i].codepoint;
        run_positions << at;
        pen += advance;
    }
    shaped.advance = pen;
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(run_glyphs);
    run.setPositions(run_positions);
    shaped.runs << run;
    return shaped;
}

}  // namespace velmor::ui
