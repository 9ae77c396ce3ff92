/*
 * Turns a layer's metadata strings into the values a type-layer writer needs.
 * text_engine_inputs_for_layer reads the text and its runs, settles paragraph direction and
 * leading against the line-feed text, then builds the engine text and fits both run lists to its
 * length. Font names are resolved after that, because they match the fitted style runs by index.
 * The run readers share a defaults run made from the plain metadata, and the two geometry tests
 * decide whether a fractional box size from the file may replace the whole-number one.
 */
#include "formats/psd/text_engine_inputs.h"

#include "core/model/stored_numbers.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "formats/psd/layer_metadata_value.h"
#include "formats/psd/photoshop_font_names.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_run_metadata.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>

namespace velmor::psd {

namespace {

[[nodiscard]] std::string_view value_or_empty(const Layer& layer, const char* key) {
    return layer_metadata_value(layer, key).value_or(std::string_view());
}

// The comparison is exact and case-sensitive, and an absent key matches nothing, so "True" or "1"
// does not count as "true".
[[nodiscard]] bool value_is(const Layer& layer, const char* key, std::string_view expected) {
    const std::optional<std::string_view> value = layer_metadata_value(layer, key);
    return value && *value == expected;
}

[[nodiscard]] bool is_psd_text_placeholder(std::string_view family) {
    if (family.size() != 8) {
        return false;
    }
    std::string lower(family);
    // Folds ASCII letters by hand so that the result does not depend on the locale; "PSD Text" and
    // "psd text" both match.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower == "psd text";
}

[[nodiscard]] bool differ(const std::array<double, 6>& a, const std::array<double, 6>& b) noexcept {
    for (std::size_t i = 0; i < 6; ++i) {
        // The negated comparison makes a NaN entry count as a difference. Entries such as 1.0 and
        // 1.0000005 are equal here, which absorbs rounding in the stored text.
        if (!(std::fabs(a[i] - b[i]) <= 0.000001)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string photoshop_engine_text(std::string_view text) {
    std::string out(text);
    // Swaps one unit for one unit, so run positions measured on the line-feed text stay valid.
    // "ab\ncd" becomes "ab\rcd\r", "ab\n" becomes "ab\r", and empty text becomes a single "\r".
    std::replace(out.begin(), out.end(), '\n', '\r');
    if (out.empty() || (out.back() != '\r' && out.back() != '\n')) {
        out.push_back('\r');
    }
    return out;
}

std::int32_t parse_int_or(std::string_view text, std::int32_t fallback) noexcept {
    return read_leading_int32(text).value_or(fallback);
}

PsdTextStyleRun fallback_text_run_from_metadata(const Layer& layer) {
    PsdTextStyleRun run;
    run.font_family = "Arial";
    run.font_size = 36.0;
    // The placeholder family is not a real choice of font, so it leaves Arial in place just as an
    // empty value does.
    if (const std::optional<std::string_view> font = layer_metadata_value(layer, "velmor.text.font");
        font && !font->empty() && !is_psd_text_placeholder(*font)) {
        run.font_family = std::string(*font);
    }
    if (const std::optional<std::string_view> size = layer_metadata_value(layer, "velmor.text.size")) {
        // A stored "0" gives 1, "9000" gives 8192, and text without a leading number gives 36.
        run.font_size = std::clamp(parse_int_or(*size, 36), 1, 8192);
    }
    if (const std::optional<std::string_view> color = layer_metadata_value(layer, "velmor.text.color")) {
        if (const std::optional<RgbColor> parsed = rgb_color_from_hex(*color)) {
            run.color = *parsed;
        }
    }
    run.bold = value_is(layer, "velmor.text.bold", "true");
    run.italic = value_is(layer, "velmor.text.italic", "true");
    return run;
}

std::vector<PsdTextStyleRun> text_runs_for_layer(const Layer& layer, std::string_view text) {
    const PsdTextStyleRun defaults = fallback_text_run_from_metadata(layer);
    return split_single_style_run_on_line_breaks(
        parse_velmor_text_runs_metadata(value_or_empty(layer, "velmor.text.runs"), text, defaults), text);
}

std::vector<PsdTextParagraphRun> paragraph_runs_for_layer(const Layer& layer, std::string_view text) {
    std::vector<PsdTextParagraphRun> runs =
        parse_velmor_paragraph_runs_metadata(value_or_empty(layer, "velmor.text.paragraph_runs"), text);
    const std::int32_t length = utf16_text_length(text);
    // One paragraph run over several lines is split, as each line is a paragraph of its own. For
    // "ab\ncd" the length is 5 units, so a lone run from 0 with length 5 or more is split, while
    // one of length 4 is kept as read.
    if (text.find('\n') != std::string_view::npos && runs.size() == 1 && length > 0 && runs.front().start == 0 &&
        runs.front().length >= length) {
        // This must be a copy: the next assignment replaces the vector that holds the original
        // run.
        const PsdTextParagraphRun single = runs.front();
        runs = paragraph_runs_from_text_line_breaks(text, single.justification);
        for (PsdTextParagraphRun& run : runs) {
            // The splitter is given the justification alone, so the layout option and the other
            // settings have to be put back on every piece.
            run.layout_option = single.layout_option;
            copy_paragraph_run_settings(single, run);
        }
    }
    return runs;
}

std::vector<PsdTextStyleRun> text_style_runs_from_layer(const Layer& layer) {
    const std::optional<std::string_view> text = layer_metadata_value(layer, "velmor.text");
    return text ? text_runs_for_layer(layer, *text) : std::vector<PsdTextStyleRun>{};
}

std::vector<PsdTextParagraphRun> text_paragraph_runs_from_layer(const Layer& layer) {
    const std::optional<std::string_view> text = layer_metadata_value(layer, "velmor.text");
    return text ? paragraph_runs_for_layer(layer, *text) : std::vector<PsdTextParagraphRun>{};
}

bool text_transform_overrides_psd_template(const Layer& layer) {
    const std::optional<std::string_view> current = layer_metadata_value(layer, "velmor.text.transform");
    if (!current) {
        return false;
    }
    const std::optional<std::array<double, 6>> now = parse_double_array6(*current);
    if (!now) {
        return false;
    }
    const std::optional<std::string_view> imported = layer_metadata_value(layer, "velmor.psd.text.transform");
    const std::optional<std::array<double, 6>> then = imported ? parse_double_array6(*imported) : std::nullopt;
    // A missing or unreadable imported transform counts as overridden, since nothing shows that
    // the current one came from the file.
    return !then || differ(*now, *then);
}

// The order of the tests matters. A layer with both a source block and the raster status is
// refused first, then any layer whose transform was changed; after that a source block, or the
// lack of the raster status, is enough to preserve.
bool should_preserve_imported_text_geometry(const Layer& layer) {
    const bool raster = value_is(layer, "velmor.text.raster_status", "velmor_raster");
    const bool source =
        value_is(layer, "velmor.text.source_block", "TySh") || value_is(layer, "velmor.text.source_block", "tySh");
    if (raster && source) {
        return false;
    }
    if (text_transform_overrides_psd_template(layer)) {
        return false;
    }
    if (source || !raster) {
        return true;
    }
    // Reached only with the raster status and no source block. Here the mere presence of a
    // transform key refuses, even if its value equals the imported one.
    return !layer_metadata_value(layer, "velmor.text.transform").has_value();
}

std::optional<TextEngineInputs> text_engine_inputs_for_layer(const Layer& layer, Rect rect) {
    const std::optional<std::string_view> stored = layer_metadata_value(layer, "velmor.text");
    const bool contour = text_layer_has_contour(layer);
    if (!stored || (stored->empty() && !contour)) {
        return std::nullopt;
    }
    const std::string_view text = *stored;
    const PsdTextStyleRun defaults = fallback_text_run_from_metadata(layer);
    std::vector<PsdTextStyleRun> runs = text_runs_for_layer(layer, text);
    // Empty text gets this far only on a layer with a contour. Its engine text is a single
    // carriage return, which this run of length 1 covers.
    if (text.empty() && runs.empty()) {
        PsdTextStyleRun only = defaults;
        only.start = 0;
        only.length = 1;
        runs.push_back(std::move(only));
    }
    std::vector<PsdTextParagraphRun> paragraphs = paragraph_runs_for_layer(layer, text);

    // Paragraph starts and lengths count UTF-16 units, so the UTF-8 text cannot be indexed with
    // them directly.
    const std::vector<std::uint16_t> units = utf8_to_utf16(text);
    for (PsdTextParagraphRun& paragraph : paragraphs) {
        if (!paragraph.direction.empty() || paragraph.start < 0 ||
            static_cast<std::size_t>(paragraph.start) >= units.size()) {
            continue;
        }
        // Cuts the range at the end of the text: start 3 and length 10 over 5 units leave 2. The
        // test above keeps the subtraction from wrapping, and a negative length counts as 0.
        const std::size_t count = std::min<std::size_t>(units.size() - static_cast<std::size_t>(paragraph.start),
                                                        static_cast<std::size_t>(std::max(paragraph.length, 0)));
        const std::span<const std::uint16_t> range(units.data() + paragraph.start, count);
        // Other results leave the direction empty, and engine_paragraph_properties then writes no
        // direction key.
        if (first_strong_text_direction(range) == "rtl") {
            paragraph.direction = "rtl";
        }
    }
    // The call sees nothing but the paragraphs, so the directions found above must already be
    // stored in them.
    swap_right_to_left_paragraph_indents(paragraphs);

    const bool photoshop_layout = value_is(layer, "velmor.text.layout", "photoshop");
    if (!photoshop_layout) {
        if (const std::optional<std::string_view> leading = layer_metadata_value(layer, "velmor.text.auto_leading")) {
            const std::optional<double> factor = parse_double(*leading);
            if (factor && *factor > 0.01 && *factor < 10.0) {
                // Keeps six decimals, as many as the engine number text carries: 1.23456789
                // becomes 1.234568.
                const double rounded = std::round(*factor * 1000000.0) / 1000000.0;
                for (PsdTextParagraphRun& paragraph : paragraphs) {
                    paragraph.auto_leading_fraction = rounded;
                }
            }
        }
    }

    TextEngineInputs inputs;
    inputs.text = photoshop_engine_text(text);
    // The engine's run length arrays must add up to its text exactly.
    const std::int32_t total = utf16_text_length(inputs.text);
    // The total includes the closing carriage return, so "ab" gives 3 although its runs were read
    // against 2 units.
    inputs.style_runs = normalized_text_style_runs(std::move(runs), total, defaults);
    inputs.paragraph_runs = normalized_text_paragraph_runs(std::move(paragraphs), total, PsdTextParagraphRun{});

    inputs.box = value_is(layer, "velmor.text.flow", "box");
    inputs.box_width = rect.width;
    inputs.box_height = rect.height;
    if (inputs.box) {
        if (const std::optional<std::string_view> width = layer_metadata_value(layer, "velmor.text.box_width")) {
            const std::int32_t read = parse_int_or(*width, rect.width);
            // Anything below 2, zero and negative values included, becomes 1, so a box read from
            // metadata has no empty side.
            inputs.box_width = read < 2 ? 1 : read;
        }
        if (const std::optional<std::string_view> height = layer_metadata_value(layer, "velmor.text.box_height")) {
            const std::int32_t read = parse_int_or(*height, rect.height);
            inputs.box_height = read < 2 ? 1 : read;
        }
        const std::optional<std::string_view> file_box = layer_metadata_value(layer, "velmor.text.file_box");
        if (!contour && !should_preserve_imported_text_geometry(layer) && file_box) {
            const std::vector<std::string_view> fields = split_space_fields(*file_box);
            if (fields.size() == 2) {
                const std::optional<double> width = parse_double(fields[0]);
                const std::optional<double> height = parse_double(fields[1]);
                // The file's fractional size is taken while it is still within 1 of the current
                // box. "200.4 99.6" replaces 200 by 100, but after a resize to 250 by 100 it is
                // stale and both whole numbers stay.
                if (width && height && *width >= 1.0 && *height >= 1.0 &&
                    std::fabs(*width - inputs.box_width) <= 1.0 && std::fabs(*height - inputs.box_height) <= 1.0) {
                    inputs.box_width = *width;
                    inputs.box_height = *height;
                }
            }
        }
    }
    inputs.vertical = value_is(layer, "velmor.text.orientation", "vertical");
    inputs.area = text_area_for_layer(layer);
    if (std::optional<TextPathFrame> frame = text_path_frame_for_layer(layer)) {
        inputs.path = std::move(frame->path);
        inputs.path_range = {frame->range.start, frame->range.end};
    }
    inputs.photoshop_layout = photoshop_layout;
    // Must follow the fitting of the style runs, which can change their number; a name list built
    // earlier could fall out of step.
    inputs.font_names.reserve(inputs.style_runs.size());
    for (const PsdTextStyleRun& run : inputs.style_runs) {
        inputs.font_names.push_back(photoshop_font_name_for_run(run.font_family, run.font_style, run.bold, run.italic));
    }
    return inputs;
}

}  // namespace velmor::psd
