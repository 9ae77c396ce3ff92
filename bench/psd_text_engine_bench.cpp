// Text engine data: parsing and serializing a 4 MiB engine-data block in the
// bare form (dictionaries, lists, numbers and UTF-16 strings in the
// proportions of a type-heavy document), and reading a "Txt2" block of 500
// text objects (point, box, area and path frames in turn) into frames and
// run settings, as the PSD reader does once per document. Throughput is
// reported in bytes per second of engine data.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_block.h"
#include "formats/psd/text_frames.h"

namespace {

using namespace velmor::psd;

// Builds a string token: parenthesis, byte order mark FE FF, then two bytes per character, high
// byte first. The high byte is a fixed zero, so the input must be ASCII. "a(" becomes ( FE FF 00
// 61 00 5C 28 ).
std::string utf16_string(const std::string& ascii) {
    std::string token = "(\xFE\xFF";
    for (const char c : ascii) {
        token += '\0';
        // Parentheses and backslashes have meaning inside the token, so a backslash goes right
        // before the low byte, after the zero; without it a text such as "(first line)" could end
        // the string early.
        if (c == '(' || c == ')' || c == '\\') {
            token += '\\';
        }
        token += c;
    }
    return token + ")";
}

// One text object with two paragraphs and three style runs whose frame is `frame`.
std::string text_object(int index, int frame) {
    const std::string paragraph =
        "<< /0 << /0 << /5 << /0 0 /1 0.0 /2 0.0 /3 0.0 /7 1.2 /10 6 /11 2 /12 2 /13 8 /14 36.0 /15 true /32 << "
        "/1 24.0 /11 1 >> /35 1 >> /6 0 >> >> /1 12 >>";
    const std::string style =
        "<< /0 << /0 << /5 0 /6 << /0 1 /1 18.5 /11 0 /10 -25.0 /24 true /38 3 /53 << /0 << /0 1 /1 [ 1.0 .2 .3 .4 "
        "] >> >> >> >> >> /1 8 >>";
    // The last entry holds `frame` as a number: an object refers to its frame by position in the
    // frame list and doesn't contain it.
    return "<< /0 << /0 " + utf16_string("Text object " + std::to_string(index) + " (first line)\rsecond line\r") +
           " /5 << /0 [ " + paragraph + " " + paragraph + " ] >> /6 << /0 [ " + style + " " + style + " " + style +
           " ] >> >> /1 << /0 [ << /0 " + std::to_string(frame) + " >> ] >> >>";
}

// Point and area frames both carry /0 0 in their second dictionary and differ in the first list,
// which is empty for a point and holds a closed 100 by 50 outline for an area. The modulo gives
// 125 frames of each kind in a block of 500.
std::string frame_of_kind(int kind) {
    switch (kind % 4) {
        case 0:
            return "<< /0 << /1 << /0 [ ] >> /2 << /0 0 /6 [ -1.0 -1.0 ] >> >> >>";
        case 1:
            return "<< /0 << /1 << /0 [ ] >> /2 << /0 1 /2 [ 1.0 0.0 0.0 1.0 40.0 50.0 ] /6 [ -2.0 -2.0 ] >> >> >>";
        case 2:
            return "<< /0 << /1 << /0 [ 0 0 0 0 100 0 100 0 100 0 100 0 100 50 100 50 100 50 100 50 0 50 0 50 0 50 0 "
                   "50 0 0 0 0 ] >> /2 << /0 0 /6 [ -3.0 -3.0 ] >> >> >>";
        default:
            return "<< /0 << /1 << /0 [ 0 0 10 0 20 0 30 0 30 0 40 5 50 10 60 20 ] >> /2 << /0 2 /2 [ 1.0 0.0 0.0 "
                   "1.0 5.0 5.0 ] /6 [ .25 1.5 ] >> >> >>";
    }
}

// Writes the entries without an enclosing << >>, which is the bare form. Frames and objects grow
// in the same loop, so object i points at frame i; the two lists must keep the same order and
// length.
std::string txt2_block(int objects) {
    std::string frames;
    std::string list;
    for (int i = 0; i < objects; ++i) {
        frames += " " + frame_of_kind(i);
        list += " " + text_object(i, i);
    }
    return " /0 << /1 << /0 [ << /0 << /99 /CoolTypeFont /0 << /0 " + utf16_string("MyriadPro-Regular") +
           " /2 0 >> >> >> ] >> /5 << /0 [ << /0 << /0 " + utf16_string("Normal RGB") +
           " /6 << /1 12.0 /11 1 >> >> >> ] >> /6 << /0 [ << /0 << /0 " + utf16_string("Normal RGB") +
           " /5 << /7 1.2 /32 << /1 12.0 >> >> >> >> ] >> /8 << /0 [" + frames + " ] >> >> /1 << /1 [" + list +
           " ] /2 << /1 12.0 >> /3 << /7 1.2 >> >>\n";
}

// Objects are added until the block reaches 4 MiB.
const std::string& large_block() {
    // Built once, on first use, and shared by the parse and serialize cases. The count grows by
    // half (500, 750, 1125) and the text is rebuilt whole, so the block can end well above 4 MiB;
    // rates therefore use its real size.
    static const std::string block = [] {
        int objects = 500;
        std::string text = txt2_block(objects);
        while (text.size() < 4u << 20) {
            objects += objects / 2;
            text = txt2_block(objects);
        }
        return text;
    }();
    return block;
}

void BM_ParseEngineData4MiB(benchmark::State& state) {
    const std::string& text = large_block();
    for (auto _ : state) {
        // The tree dies at the end of each pass, so the time covers freeing its nodes as well as
        // building them.
        std::optional<EngineNode> tree = parse_engine_data(text, true);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseEngineData4MiB)->Unit(benchmark::kMillisecond);

void BM_SerializeEngineData4MiB(benchmark::State& state) {
    const std::string& text = large_block();
    // Parsed once before the loop, so only serializing is timed.
    const std::optional<EngineNode> tree = parse_engine_data(text, true);
    if (!tree) {
        state.SkipWithError("the block does not parse");
        return;
    }
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = serialize_engine_data_bytes(*tree, true);
        benchmark::DoNotOptimize(bytes);
    }
    // Counts the bytes of the source text, not of the output, which keeps this rate on the same
    // base as the parse rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SerializeEngineData4MiB)->Unit(benchmark::kMillisecond);

void BM_ReadTxt2Of500Objects(benchmark::State& state) {
    const std::string text = txt2_block(500);
    // A view of `text` without a copy; the string must outlive the loop.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state) {
        TextFramesRead read = read_text_frames(bytes);
        // A reader that dropped objects would look faster, so a wrong count ends the case with an
        // error in place of a time.
        if (read.frames.size() != 500) {
            state.SkipWithError("the block lost objects");
            return;
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["objects"] = 500;
}
BENCHMARK(BM_ReadTxt2Of500Objects)->Unit(benchmark::kMillisecond);

}  // namespace
