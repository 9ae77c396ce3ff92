// Text engine data: parsing and serializing a 4 MiB engine-data block in the
// bare form (dictionaries, lists, numbers and UTF-16 strings in the
// proportions of a type-heavy document), and reading a "Txt2" block of 500
// text objects (point, box, area and path frames in turn) into frames and
// run settings, as the PSD reader does once per document. Throughput is
// reported in bytes per second of engine data. Beside them, opening a PSD of
// 200 type layers of 20 style runs and two paragraphs each, assembled by
// psd-tools from the text fixture (generated once into
// $TMPDIR/velmor-bench-psd-text), through the whole document reader.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/document_reader.h"

#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_engine_block.h"
#include "formats/psd/text_frames.h"

namespace {

using namespace velmor::psd;

std::string utf16_string(const std::string& ascii) {
    std::string token = "(\xFE\xFF";
    for (const char c : ascii) {
        token += '\0';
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
    return "<< /0 << /0 " + utf16_string("Text object " + std::to_string(index) + " (first line)\rsecond line\r") +
           " /5 << /0 [ " + paragraph + " " + paragraph + " ] >> /6 << /0 [ " + style + " " + style + " " + style +
           " ] >> >> /1 << /0 [ << /0 " + std::to_string(frame) + " >> ] >> >>";
}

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
        std::optional<EngineNode> tree = parse_engine_data(text, true);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseEngineData4MiB)->Unit(benchmark::kMillisecond);

void BM_SerializeEngineData4MiB(benchmark::State& state) {
    const std::string& text = large_block();
    const std::optional<EngineNode> tree = parse_engine_data(text, true);
    if (!tree) {
        state.SkipWithError("the block does not parse");
        return;
    }
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = serialize_engine_data_bytes(*tree, true);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SerializeEngineData4MiB)->Unit(benchmark::kMillisecond);

void BM_ReadTxt2Of500Objects(benchmark::State& state) {
    const std::string text = txt2_block(500);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state) {
        TextFramesRead read = read_text_frames(bytes);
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

// Arguments: the text fixture, the file to write, the number of type layers.
constexpr const char* kTypeLayersGenerator = R"PY(
import copy
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.psd.engine_data import EngineData, Dict, List, String, Integer, Float, Bool, Property

def D(*pairs):
    d = Dict()
    for key, value in pairs:
        d[Property(key)] = value
    return d

def L(items):
    return List(list(items))

def style(i):
    fill = D(('Type', Integer(1)), ('Values', L([Float(1.0), Float((i % 5) / 4.0), Float(0.5), Float(0.0)])))
    return D(('StyleSheet', D(('StyleSheetData', D(('Font', Integer(i % 2)), ('FontSize', Float(10.0 + i)),
                                                   ('AutoLeading', Bool(i % 3 != 0)), ('Leading', Float(14.0 + i)),
                                                   ('Tracking', Integer(i * 5)), ('FillColor', fill))))))

def paragraph(j):
    return D(('ParagraphSheet', D(('Properties', D(('Justification', Integer(j)), ('AutoLeading', Float(1.2)))))))

text = ''.join('word%02d ' % i for i in range(20)) + '\r' + 'second paragraph of the layer\r'
engine = EngineData()
engine[Property('EngineDict')] = D(
    ('Editor', D(('Text', String(text)))),
    ('ParagraphRun', D(('RunArray', L([paragraph(0), paragraph(2)])),
                       ('RunLengthArray', L([Integer(141), Integer(len(text) - 141)])))),
    ('StyleRun', D(('RunArray', L([style(i) for i in range(20)])),
                   ('RunLengthArray', L([Integer(7)] * 19 + [Integer(len(text) - 133)])))))
engine[Property('ResourceDict')] = D(
    ('FontSet', L([D(('Name', String('ArialMT'))), D(('Name', String('TimesNewRomanPS-BoldItalicMT')))])),
    ('StyleSheetSet', L([D(('StyleSheetData', D(('Font', Integer(0)), ('FontSize', Float(12.0)))))])),
    ('TheNormalStyleSheet', Integer(0)))

psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information.layer_info
source = [i for i, r in enumerate(info.layer_records) if r.name == 'Hello'][0]
record = info.layer_records[source]
record.tagged_blocks.get_data(Tag.TYPE_TOOL_OBJECT_SETTING).text_data[b'EngineData'].value = engine
channels = info.channel_image_data[source]
for n in range(int(sys.argv[3]) - 1):
    info.layer_records.append(copy.deepcopy(record))
    info.channel_image_data.append(copy.deepcopy(channels))
info.layer_count = len(info.layer_records)
psd.save(sys.argv[2])
)PY";

namespace fs = std::filesystem;

const std::vector<std::uint8_t>& type_layers_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        const char* tmp = std::getenv("TMPDIR");
        const fs::path folder = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "velmor-bench-psd-text";
        fs::create_directories(folder);
        const fs::path file = folder / "type-layers-200.psd";
        if (!fs::exists(file)) {
            std::ofstream(folder / "generate.py", std::ios::trunc) << kTypeLayersGenerator;
            const fs::path partial = folder / "type-layers-200.partial.psd";
            const std::string command = "/usr/bin/python3 '" + (folder / "generate.py").string() + "' '" +
                                        VELMOR_TEXT_FIXTURE + "' '" + partial.string() + "' 200";
            if (std::system(command.c_str()) != 0) {
                throw std::runtime_error("could not generate the type-layer PSD with psd-tools");
            }
            fs::rename(partial, file);
        }
        std::ifstream in(file, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void BM_OpenPsdOf200TypeLayers(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = type_layers_file();
    std::size_t runs = 0;
    for (auto _ : state) {
        velmor::Document document = read_document(bytes, ReadOptions{});
        const auto& metadata = document.layers().back().metadata();
        const auto it = metadata.find("velmor.text.runs");
        runs = it == metadata.end() ? 0 : static_cast<std::size_t>(std::count(it->second.begin(), it->second.end(), '\n'));
        benchmark::DoNotOptimize(document);
    }
    if (runs != 20) {
        state.SkipWithError("the type layers lost their style runs");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["layers"] = 200;
}
BENCHMARK(BM_OpenPsdOf200TypeLayers)->Unit(benchmark::kMillisecond);

}  // namespace
