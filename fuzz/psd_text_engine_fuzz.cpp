// libFuzzer target for the text engine data: the engine-data parser in both
// forms (nesting, strings, numbers, NUL bytes), the typed readings, and the
// document text engine block with its frames and run settings, and the key
// scanners of a type layer's engine data (text, size, colour, anti-alias,
// style and paragraph runs, with paragraph sizes, features and kerning cut
// from the input). Nothing may throw for any input; a tree that parses
// serializes to its input exactly and parses again; our own number and
// string texts read back; every run lies inside the text.
//
// Input layout: byte 0 picks the form (even: bare, odd: full), the rest is
// the engine data.

#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_block.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_frames.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/unicode_text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmor::psd::EngineNode;
using velmor::psd::EngineNodeKind;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every typed reading of every scalar, and our own texts of what it holds.
void touch(const EngineNode& node) {
    if (node.kind == EngineNodeKind::scalar) {
        if (const std::optional<double> number = node.number()) {
            check(std::isfinite(*number));
            const std::optional<EngineNode> again =
                velmor::psd::parse_engine_data(velmor::psd::engine_number_text(*number), false);
            check(again && again->number().has_value());
        }
        (void)node.integer();
        (void)node.boolean();
        (void)node.is_nil();
        (void)node.name();
        if (const std::optional<std::string> text = node.string_utf8()) {
            const EngineNode built = velmor::psd::engine_string(*text);
            const std::optional<EngineNode> again =
                velmor::psd::parse_engine_data(velmor::psd::serialize_engine_data(built, false), false);
            check(again && again->string_utf8().has_value());
        }
        return;
    }
    for (const velmor::psd::EngineDictEntry& entry : node.entries) {
        touch(entry.value);
    }
    for (const EngineNode& item : node.items) {
        touch(item);
    }
}

// The quick extractors and the run readers over the same bytes; lengths for
// the text object's lists come from the first bytes of the input.
void scan(std::span<const std::uint8_t> body) {
    const velmor::psd::CmykColorConverter converter;
    (void)velmor::psd::extract_engine_data_font_size(body);
    (void)velmor::psd::extract_engine_data_fill_color(body, converter);
    (void)velmor::psd::extract_engine_data_anti_alias(body);
    const std::string text = velmor::psd::extract_engine_data_text(body, true).value_or("text of the layer");
    const auto units = static_cast<std::int64_t>(velmor::psd::utf8_to_utf16(text).size());
    std::vector<velmor::psd::TextParagraphFontSize> sizes;
    std::vector<velmor::psd::TextStyleRunFeatures> features;
    std::vector<velmor::psd::TextStyleRunKerning> kerning;
    for (std::size_t i = 0; i < body.size() && i < 6; ++i) {
        const auto length = static_cast<std::int32_t>(static_cast<std::int8_t>(body[i]));
        sizes.push_back({length, i % 2 == 0 ? std::optional<double>(body[i]) : std::nullopt});
        velmor::psd::TextStyleRunFeatures feature;
        feature.length = length;
        feature.ordinals = (body[i] & 1) != 0;
        features.push_back(feature);
        kerning.push_back({length, static_cast<std::int32_t>(body[i] % 3), -static_cast<double>(body[i])});
    }
    const std::optional<std::vector<velmor::psd::PsdTextStyleRun>> runs =
        velmor::psd::extract_engine_text_runs(body, text, 12, {}, converter, sizes, features, kerning);
    if (runs) {
        for (const velmor::psd::PsdTextStyleRun& run : *runs) {
            check(run.start >= 0 && run.length > 0 && run.start + static_cast<std::int64_t>(run.length) <= units);
            check(run.font_size >= 1.0 && run.font_size <= 8192.0);
        }
        (void)velmor::psd::serialize_velmor_text_runs(*runs);
    }
    if (const auto paragraphs = velmor::psd::extract_engine_paragraph_runs(body, text)) {
        for (const velmor::psd::PsdTextParagraphRun& run : *paragraphs) {
            check(run.start >= 0 && run.length > 0 && run.start + static_cast<std::int64_t>(run.length) <= units);
            check(run.justification >= 0 && run.justification <= 6);
        }
        (void)velmor::psd::serialize_velmor_paragraph_runs(*paragraphs);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool bare = (data[0] & 1) == 0;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    const std::optional<EngineNode> tree = velmor::psd::parse_engine_data(body, bare);
    if (tree) {
        const std::vector<std::uint8_t> written = velmor::psd::serialize_engine_data_bytes(*tree, bare);
        check(written == std::vector<std::uint8_t>(body.begin(), body.end()));
        touch(*tree);
        const EngineNode copy = *tree;
        check(velmor::psd::serialize_engine_data_bytes(copy, bare) == written);
    }
    if (!bare) {
        scan(body);
    }
    if (bare) {
        const velmor::psd::TextFramesRead read = velmor::psd::read_text_frames(body);
        (void)read;
        if (std::optional<velmor::psd::TextEngineBlock> block = velmor::psd::TextEngineBlock::parse(body)) {
            for (std::size_t i = 0; i < block->object_count(); ++i) {
                (void)block->object_text(i);
            }
            (void)block->font_index("Fuzz-Regular");
            check(velmor::psd::TextEngineBlock::parse(block->serialize()).has_value());
        }
    }
    return 0;
}
