/*
 * Fills the text fields of a LayerRecord from the payload of one type block. read_type_block picks
 * a reader by key: the legacy reader replaces the record's values in one go, while the current
 * reader works field by field and lets values from earlier blocks stand. The record is the only
 * state carried between blocks, so the order of blocks matters. Within the current reader the
 * order matters too: the text index selects a frame, the frame shapes the text and its runs, and
 * paragraph runs pass through apply_text_paragraph_corrections before they are serialized.
 */
#include "formats/psd/type_blocks.h"

#include "formats/psd/text_engine_data.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velmor::psd {

namespace {

// Matched byte for byte, so a payload that spaces or orders these entries differently does not
// count as holding the default sheets.
constexpr std::string_view kDefaultSheets =
    "/KinsokuSet [ ] /MojiKumiSet [ ] /TheNormalStyleSheet 0 /TheNormalParagraphSheet 0";
constexpr std::string_view kStyleRunAlignment = "/StyleRunAlignment";
// Stands in for the run extraction's base size when no font size was found for the record.
constexpr std::int32_t kDefaultRunFontSize = 36;

// Searches the raw bytes by explicit length, so zero bytes inside the payload do not end the
// search early.
bool contains(std::span<const std::uint8_t> payload, std::string_view text) {
    const std::string_view haystack(reinterpret_cast<const char*>(payload.data()), payload.size());
    return haystack.find(text) != std::string_view::npos;
}

// All or nothing: the checks come before the first assignment, so a payload that cannot be read,
// is vertical or has no style run leaves the fields of earlier blocks alone. Only text_block_key
// has changed by then, set by read_type_block.
void read_legacy_block(LayerRecord& record, std::span<const std::uint8_t> payload,
                       const CmykColorConverter& converter) {
    std::optional<LegacyTypeToolInfo> info = extract_legacy_type_tool(payload, converter);
    if (!info || info->vertical || info->style_runs.empty()) {
        return;
    }
    // The record has room for one font, size and style, and the first run supplies them. The
    // colour is the exception, as it comes from the block itself.
    const PsdTextStyleRun& first = info->style_runs.front();
    record.text = info->text;
    record.text_font = first.font_family;
    record.text_size = clamp_text_font_size(first.font_size);
    record.text_color = info->color;
    record.text_bold = first.bold;
    record.text_italic = first.italic;
    record.text_anti_alias = legacy_type_tool_anti_alias(info->anti_alias);
    record.text_runs = serialize_velmor_text_runs(info->style_runs);
    record.text_paragraph_runs = serialize_velmor_paragraph_runs(info->paragraph_runs);
    record.text_html = html_from_text_runs(info->text, info->style_runs, info->paragraph_runs);
    PsdTextGeometry geometry;
    geometry.transform = info->transform;
    // Only the transform is taken from the block; the box is a fixed unit square, not a measured
    // size.
    geometry.box_bounds = PsdTextBoundsD{0.0, 0.0, 1.0, 1.0};
    record.text_geometry = geometry;
}

void read_current_block(LayerRecord& record, std::span<const std::uint8_t> payload,
                        const CmykColorConverter& converter, std::span<const TextFrameGeometry> text_frames,
                        bool frames_present, bool named_key_engine) {
    const bool default_sheets = contains(payload, kDefaultSheets);
    // Only ever set here, never cleared, so a later block without the sheets keeps the mark of an
    // earlier one.
    if (default_sheets) {
        record.engine_default_sheets = true;
    }
    if (!record.engine_style_run_alignment) {
        // Tests the local flag, not the record's, so both strings must stand in this same payload.
        record.engine_style_run_alignment = default_sheets && contains(payload, kStyleRunAlignment);
    }

    // Read before everything else because its text index selects the frame. A missing geometry, a
    // negative index or one past the end (index 2 with two frames) leaves the frame null, which
    // the steps below accept.
    const std::optional<PsdTextGeometry> geometry = extract_type_tool_geometry(payload);
    const TextFrameGeometry* frame = nullptr;
    if (geometry && geometry->text_index >= 0 && static_cast<std::size_t>(geometry->text_index) < text_frames.size()) {
        frame = &text_frames[static_cast<std::size_t>(geometry->text_index)];
    }

    if (!record.text) {
        // Without a frame the kind counts as unsupported, which keeps the frame text.
        const bool frame_mode = frames_present && (frame == nullptr || frame->kind == TextFrameKind::area ||
                                                   frame->kind == TextFrameKind::path ||
                                                   frame->kind == TextFrameKind::unsupported);
        // When this finds nothing the text stays absent, which also skips the run steps below and
        // leaves them to a later block.
        if (std::optional<std::string> text = extract_engine_data_text(payload, frame_mode)) {
            record.text = std::move(text);
        }
    }
    if (!record.text_size) {
        record.text_size = extract_engine_data_font_size(payload);
    }
    if (!record.text_color) {
        record.text_color = extract_engine_data_fill_color(payload, converter);
    }
    if (!record.text_anti_alias) {
        // The type tool's own setting wins; the engine data is asked only when that is absent.
        record.text_anti_alias = extract_type_tool_anti_alias(payload);
        if (!record.text_anti_alias) {
            record.text_anti_alias = extract_engine_data_anti_alias(payload);
        }
    }
    // Runs are cut against record.text, which may stem from an earlier block than this payload.
    // Without a frame the three spans stay empty.
    if (record.text && !record.text_runs) {
        std::span<const TextParagraphFontSize> sizes;
        std::span<const TextStyleRunFeatures> features;
        std::span<const TextStyleRunKerning> kerning;
        if (frame != nullptr) {
            sizes = frame->paragraph_font_sizes;
            features = frame->style_features;
            kerning = frame->style_kerning;
        }
        std::optional<std::vector<PsdTextStyleRun>> runs = extract_engine_text_runs(
            payload, *record.text, record.text_size.value_or(kDefaultRunFontSize),
            record.text_color.value_or(RgbColor{}), converter, sizes, features, kerning);
        if (runs) {
            if (!runs->empty()) {
                // The first run overrides the size and colour found above, even those from an
                // earlier block, so the single values agree with the runs.
                const PsdTextStyleRun& first = runs->front();
                record.text_font = first.font_family;
                record.text_size = clamp_text_font_size(first.font_size);
                record.text_color = first.color;
                record.text_bold = first.bold;
                record.text_italic = first.italic;
            }
            const std::optional<PsdTextGeometry> orientation = extract_type_tool_geometry(payload);
            // Baseline direction is kept for vertical text only. It has to be reset before the
            // runs are serialized, or the stored runs and the HTML would carry it.
            if (!orientation || !orientation->vertical) {
                for (PsdTextStyleRun& run : *runs) {
                    run.baseline_direction = 0;
                }
            }
            record.text_runs = serialize_velmor_text_runs(*runs);
            std::optional<std::vector<PsdTextParagraphRun>> paragraphs =
                extract_engine_paragraph_runs(payload, *record.text);
            if (paragraphs) {
                apply_text_paragraph_corrections(*paragraphs, *record.text, frame, named_key_engine);
                record.text_paragraph_runs = serialize_velmor_paragraph_runs(*paragraphs);
                record.text_html = html_from_text_runs(*record.text, *runs, *paragraphs);
            } else {
                // The HTML is still built without paragraph runs; text_paragraph_runs stays
                // absent, so the step below runs as well.
                record.text_html = html_from_text_runs(*record.text, *runs, {});
            }
        }
    }
    // Also serves a record whose style runs came from an earlier block. It fills the paragraph
    // runs only and leaves text_html as it is.
    if (record.text && !record.text_paragraph_runs) {
        std::optional<std::vector<PsdTextParagraphRun>> paragraphs =
            extract_engine_paragraph_runs(payload, *record.text);
        if (paragraphs) {
            apply_text_paragraph_corrections(*paragraphs, *record.text, frame, named_key_engine);
            record.text_paragraph_runs = serialize_velmor_paragraph_runs(*paragraphs);
        }
    }
    // Has to come before the geometry step, which normalises only when a text box is present.
    if (!record.text_box) {
        record.text_box = extract_type_tool_text_box(payload);
    }
    if (!record.text_geometry) {
        record.text_geometry = geometry;
        // Sits inside the guard so that the shift is applied once, to the geometry just taken. A
        // second block finds geometry present and cannot move it again.
        if (record.text_geometry && record.engine_default_sheets && record.text_box) {
            normalize_text_box(record);
        }
    }
}

}  // namespace

std::int32_t clamp_text_font_size(double size) noexcept {
    // Both limits are tested before lround, so the rounded value fits the result type: 0.4 gives
    // 1, 12.5 gives 13 and 9000 gives 8192.
    if (!(size >= 1.0)) {
        return 1;  // also NaN
    }
    if (size >= 8192.0) {
        return 8192;
    }
    return static_cast<std::int32_t>(std::lround(size));
}

void read_type_block(LayerRecord& record, std::string_view key, std::span<const std::uint8_t> payload,
                     const CmykColorConverter& converter, std::span<const TextFrameGeometry> text_frames,
                     bool frames_present, bool named_key_engine) {
    // The two keys differ only in the case of the first letter, so the comparison must stay
    // case-sensitive. Any other key leaves the record untouched.
    if (key == "tySh") {
        record.text_block_key = "tySh";
        read_legacy_block(record, payload, converter);
    } else if (key == "TySh") {
        record.text_block_key = "TySh";
        read_current_block(record, payload, converter, text_frames, frames_present, named_key_engine);
    }
}

void apply_text_paragraph_corrections(std::vector<PsdTextParagraphRun>& runs, std::string_view text,
                                      const TextFrameGeometry* frame, bool named_key_engine) {
    // The steps build on each other: this reset comes first so that a composer entry can still
    // override the 0, the text scan then fills directions left empty, and the indent swap comes
    // last because it needs the final directions.
    if (named_key_engine) {
        for (PsdTextParagraphRun& run : runs) {
            run.layout_option = 0;
        }
    }
    if (frame != nullptr && !frame->paragraph_composers.empty()) {
        for (PsdTextParagraphRun& run : runs) {
            // The entries carry lengths, not positions, so a running total finds the one covering
            // the run's start. With lengths 5 and 7 and a start of 5, the first total 5 is passed
            // over and the second, 12, is chosen. A start beyond the last total matches no entry
            // and changes nothing.
            std::int64_t total = 0;
            for (const TextParagraphComposer& entry : frame->paragraph_composers) {
                total += entry.length;
                if (total <= run.start) {
                    continue;
                }
                if (entry.layout_option) {
                    run.layout_option = *entry.layout_option;
                }
                if (entry.auto_hyphenate) {
                    run.auto_hyphenate = *entry.auto_hyphenate;
                }
                if (entry.kashida) {
                    run.kashida = *entry.kashida;
                }
                if (entry.hyphenated_word_size) {
                    run.hyphenated_word_size = *entry.hyphenated_word_size;
                }
                if (entry.pre_hyphen) {
                    run.pre_hyphen = *entry.pre_hyphen;
                }
                if (entry.post_hyphen) {
                    run.post_hyphen = *entry.post_hyphen;
                }
                if (entry.consecutive_hyphens) {
                    run.consecutive_hyphens = *entry.consecutive_hyphens;
                }
                if (entry.hyphenation_zone) {
                    run.hyphenation_zone = *entry.hyphenation_zone;
                }
                if (entry.hyphenate_capitalized) {
                    run.hyphenate_capitalized = *entry.hyphenate_capitalized;
                }
                if (entry.every_line_composer) {
                    run.every_line_composer = *entry.every_line_composer;
                }
                if (entry.direction_code) {
                    // Code 0 clears only a stated "rtl" and leaves "ltr" alone. The emptied
                    // direction is then open to the text scan below. Other codes change nothing.
                    if (*entry.direction_code == 1) {
                        run.direction = "rtl";
                    } else if (*entry.direction_code == 0 && run.direction == "rtl") {
                        run.direction.clear();
                    }
                }
                break;
            }
        }
    }
    // Run starts and lengths are compared with UTF-16 units, so UTF-8 byte offsets would select
    // the wrong characters.
    const std::vector<std::uint16_t> units = utf8_to_utf16(text);
    for (PsdTextParagraphRun& run : runs) {
        if (!run.direction.empty() || run.start < 0 || static_cast<std::size_t>(run.start) >= units.size()) {
            continue;
        }
        const std::size_t start = static_cast<std::size_t>(run.start);
        // A negative length counts as 0 and one running past the end is cut: with 10 units, start
        // 8 and length 5, two units are scanned.
        const std::size_t length =
            std::min(static_cast<std::size_t>(std::max<std::int32_t>(run.length, 0)), units.size() - start);
        if (first_strong_text_direction(std::span(units).subspan(start, length)) == "rtl") {
            // A paragraph without a stated direction keeps its left-to-right layout.
            run.direction = "ltr";
        }
    }
    swap_right_to_left_paragraph_indents(runs);
}

void normalize_text_box(LayerRecord& record) noexcept {
    if (!record.text_geometry) {
        return;
    }
    PsdTextGeometry& geometry = *record.text_geometry;
    const double top = geometry.bounds.top;
    // The conditions are negated so that a NaN box top also leaves the geometry unchanged.
    if (!std::isfinite(top) || !(top < -0.0005) || !(std::fabs(geometry.box_bounds.top) < 0.0005)) {
        return;
    }
    std::array<double, 6>& t = geometry.transform;
    // Moves the origin along the transform's second column and shifts the boxes back by as much,
    // so the text stays in place on the page. With an unscaled transform, t[5] of 100 and bounds
    // from -3 to 20, t[5] becomes 97, the bounds run from 0 to 23 and the recorded shift is 3.
    t[4] += top * t[2];
    t[5] += top * t[3];
    geometry.bounds.top = 0.0;
    geometry.bounds.bottom -= top;
    geometry.bounding_box.top -= top;
    geometry.bounding_box.bottom -= top;
    record.text_box_shift = -top;
}

}  // namespace velmor::psd
