// libFuzzer target for the text engine data: the engine-data parser in both
// forms (nesting, strings, numbers, NUL bytes), the typed readings, and the
// document text engine block with its frames and run settings. Nothing may
// throw for any input; a tree that parses serializes to its input exactly
// and parses again; our own number and string texts read back.
//
// Input layout: byte 0 picks the form (even: bare, odd: full), the rest is
// the engine data.

#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_block.h"
#include "formats/psd/text_frames.h"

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
