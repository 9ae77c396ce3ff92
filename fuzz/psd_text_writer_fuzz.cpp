// libFuzzer target for the text engine writer: a text layer whose text and
// run metadata come from the input becomes the engine-data document and the
// "TySh" payload of a PSD file. The input is NUL-separated fields: the text,
// then "velmor.text.runs", ".paragraph_runs", ".font", ".size", ".color",
// ".bold", ".italic", ".box_width", ".box_height", ".orientation",
// ".anti_alias" and ".layout" (missing fields are left out). Nothing may
// throw; the runs tile the engine text; the document parses, serializes to
// its own bytes, and its text and runs read back over the text.

#include "core/model/layer.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_engine_document.h"
#include "formats/psd/text_engine_inputs.h"
#include "formats/psd/text_engine_scan_p.h"
#include "formats/psd/text_run_metadata.h"
#include "formats/psd/type_tool_block.h"
#include "formats/psd/unicode_text.h"

#include "fuzz_round_trip.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmor::fuzz::require;

constexpr std::array<const char*, 13> kKeys = {
    "velmor.text",           "velmor.text.runs",       "velmor.text.paragraph_runs", "velmor.text.font",
    "velmor.text.size",      "velmor.text.color",      "velmor.text.bold",           "velmor.text.italic",
    "velmor.text.box_width", "velmor.text.box_height", "velmor.text.orientation",    "velmor.text.anti_alias",
    "velmor.text.layout"};

template <class Run>
void require_tiling(const std::vector<Run>& runs, std::int64_t units) {
    std::int64_t at = 0;
    for (const Run& run : runs) {
        require(run.start == at && run.length > 0);
        at += run.length;
    }
    require(at == units);
}

// Whether the text is UTF-8 that UTF-16 holds as it is.
bool plain_unicode(std::string_view text) {
    return velmor::psd::utf16_units_to_utf8(velmor::psd::utf8_to_utf16(text)) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmor::Layer layer(1, "Text", velmor::LayerKind::text);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (std::size_t key = 0; key < kKeys.size() && at <= input.size(); ++key) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        layer.metadata()[kKeys[key]] = std::string(input.substr(at, end - at));
        at = end + 1;
    }
    const std::string text = layer.metadata()["velmor.text"];
    const velmor::Rect rect{10, 20, 300, 80};

    const std::optional<velmor::psd::TextEngineInputs> inputs = velmor::psd::text_engine_inputs_for_layer(layer, rect);
    if (inputs) {
        const auto units = static_cast<std::int64_t>(velmor::psd::utf8_to_utf16(inputs->text).size());
        require_tiling(inputs->style_runs, units);
        require_tiling(inputs->paragraph_runs, units);
        require(inputs->font_names.size() == inputs->style_runs.size());

        const std::vector<std::uint8_t> engine = velmor::psd::engine_data_for_text(
            text, inputs->style_runs, inputs->paragraph_runs, inputs->box,
            {0, 0, inputs->box_width, inputs->box_height}, 3, inputs->vertical, inputs->photoshop_layout);
        const std::optional<velmor::psd::EngineNode> tree = velmor::psd::parse_engine_data(engine, false);
        require(tree.has_value());
        require(velmor::psd::serialize_engine_data_bytes(*tree, false) == engine);
        const std::optional<std::string> read = velmor::psd::extract_engine_data_text(engine, false);
        const std::string expected = velmor::psd::normalize_photoshop_text(inputs->text);
        if (plain_unicode(text)) {
            require(read.value_or(std::string()) == expected);
        }
        if (read) {
            const std::optional<std::vector<velmor::psd::PsdTextStyleRun>> runs = velmor::psd::extract_engine_text_runs(
                engine, *read, 12, {}, velmor::psd::CmykColorConverter{}, {}, {}, {});
            if (runs) {
                const auto read_units = static_cast<std::int64_t>(velmor::psd::utf8_to_utf16(*read).size());
                for (const velmor::psd::PsdTextStyleRun& run : *runs) {
                    require(run.start >= 0 && run.length > 0 && run.start + std::int64_t{run.length} <= read_units);
                }
            }
        }
    }
    if (const std::optional<std::vector<std::uint8_t>> payload =
            velmor::psd::photoshop_type_tool_payload_for_layer(layer, rect, 0)) {
        require(payload->size() % 2 == 0);
    }
    return 0;
}
