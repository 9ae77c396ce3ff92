/*
 * Tests the reader and writer for ASL style libraries, which hold a section of patterns followed
 * by a counted list of style records. Small files are put together from descriptors by record_data
 * and asl_file, then damaged in chosen places to see which faults end the read with an error and
 * which only cost one style and leave a note. The later tests bring in psd-tools through Python
 * scripts: it writes a library from the layers of effects.psd for our reader, and it reads
 * libraries that write_asl has produced. Layer effects are compared by encoding both sides to the
 * same payload.
 */
#include "formats/presets/asl_file.h"

#include <gtest/gtest.h>

#include "../psd/psd_descriptor_builder.h"
#include "../psd/psd_external_tools.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layer_effects.h"

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

std::string effects_psd() { return std::string(VELMOR_TEST_DATA_DIR) + "/psd/effects.psd"; }

// One record's data: the information descriptor, then the style descriptor.
Bytes record_data(const Items& info, const Items& style, std::uint32_t first_version = 16,
                  std::uint32_t second_version = 16) {
    // Each of the two descriptors has its own version number in front, and tests can spoil them
    // separately. A bad first version costs the name as well, while a bad second one is met when
    // the name is already known.
    BigEndianWriter writer;
    writer.write_u32(first_version);
    write_descriptor(writer, d_object_of("null", info));
    writer.write_u32(second_version);
    write_descriptor(writer, d_object_of("Styl", style));
    return writer.bytes();
}

// The count is passed separately from the records so that a header can promise more than the file
// holds. The patterns section is always empty here, which makes the header 2 + 4 + 2 + 4 + 4 = 16
// bytes long.
Bytes asl_file(const std::vector<Bytes>& records, std::uint32_t count) {
    BigEndianWriter writer;
    writer.write_u16(2);
    for (const char c : std::string("8BSL")) {
        writer.write_u8(static_cast<std::uint8_t>(c));
    }
    writer.write_u16(3);
    writer.write_u32(0);
    writer.write_u32(count);
    for (const Bytes& record : records) {
        writer.write_u32(static_cast<std::uint32_t>(record.size()));
        writer.write_bytes(record);
        // Padding comes after the length was written and is not part of it. A record of 21 bytes
        // gets the length 21 and is followed by three zero bytes, so that the next length starts
        // on a multiple of four.
        while (writer.bytes().size() % 4 != 0) {
            writer.write_u8(0);
        }
    }
    return writer.bytes();
}

// The usual case, where the header gives the true number of records.
Bytes asl_file(const std::vector<Bytes>& records) {
    return asl_file(records, static_cast<std::uint32_t>(records.size()));
}

Items named(const std::string& name, const std::string& id) { return {{"Nm  ", d_text(name)}, {"Idnt", d_text(id)}}; }

// Gives blending options only. A test that also wants layer effects has to add the Lefx item
// itself.
Items with_blend(Items options) { return {{"blendOptions", d_object("blendOptions", options)}}; }

// A reference with a single enumerated item, the form in which a Blend If entry names its channel.
DescriptorValue channel_ref(const char* value) {
    DescriptorValue ref;
    ref.kind = DescriptorValue::Kind::reference;
    DescriptorReferenceItem item;
    item.form = "Enmr";
    item.class_id = "Chnl";
    item.key = "Chnl";
    item.value = value;
    ref.reference.push_back(item);
    return ref;
}

std::optional<AslReadResult> read(const Bytes& bytes, std::string& error) {
    return read_asl(bytes, error, nullptr, kAslImportLimits);
}

TEST(AslFile, FatalFailuresGiveTheirMessages) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    Bytes twelve = asl_file({}, 0);
    // Cuts off the four bytes of the style count.
    twelve.resize(12);
    Bytes bad_signature = asl_file({}, 0);
    bad_signature[2] = 'X';
    Bytes bad_version = asl_file({}, 0);
    bad_version[1] = 3;
    Bytes truncated = asl_file({}, 0);
    // Byte 11 is the low byte of the patterns length. The header now claims 9 bytes of patterns,
    // but only the 4 bytes of the count follow.
    truncated[11] = 9;
    // No records are needed: the count in the header is refused before any record is looked for.
    Bytes too_many = asl_file({}, 4097);
    // The last case has a well-formed record whose style holds neither effects nor blending
    // options. It is dropped, and a library with nothing left fails like one with a count of 0.
    const std::vector<Case> cases{
        {"12 bytes", twelve, "ASL file is damaged"},
        {"count 0", asl_file({}, 0), "The file contains no usable styles"},
        {"signature", bad_signature, "Not a Photoshop ASL file"},
        {"version", bad_version, "Unsupported ASL version 3"},
        {"patterns", truncated, "ASL patterns section is truncated"},
        {"count", too_many, "ASL style count exceeds 4096"},
        {"short", Bytes{0, 2, '8'}, "ASL file is damaged"},
        {"only dropped", asl_file({record_data(named("A", "a"), {})}), "The file contains no usable styles"},
    };
    for (const Case& c : cases) {
        // Starting with old text shows that the reader replaces the error string and does not add
        // to it.
        std::string error = "stale";
        EXPECT_FALSE(read(c.bytes, error).has_value()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(AslFile, AFileOverTheLimitIsRefusedBeforeItIsRead) {
    // Untouched anonymous pages: the size test must come before any byte is read.
    const std::size_t size = 536870913;
    void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    std::string error;
    // The check uses EXPECT and not ASSERT, so the test goes on to munmap even when it fails.
    EXPECT_FALSE(read_asl(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(pages), size), error,
                          nullptr, kAslImportLimits));
    EXPECT_EQ(error, "ASL file exceeds the 512 MiB import limit");
    munmap(pages, size);
    const Bytes exact = asl_file({record_data(named("A", "a"), {{"Lefx", d_object("Lefx", {})}})});
    // The first limit equals the size of the file: a file exactly at the limit is still read.
    const PatternLibraryLimits tight{exact.size(), 1, 1};
    EXPECT_TRUE(read_asl(exact, error, nullptr, tight).has_value()) << error;
}

TEST(AslFile, BlendOptionsAreReadAsTheTableSays) {
    const Items lefx{{"Lefx", d_object("Lefx", {})}};
    // This style has no layer effects. Its blending options alone are enough to keep it.
    Items blend = with_blend({{"Opct", d_unit("#Prc", 49.5)}});
    // An opacity stored as a plain integer instead of a percentage. The options are then dropped
    // as a whole, so the style needs its Lefx item to stay in the list.
    Items long_opacity = with_blend({{"Opct", d_long(40)}});
    long_opacity.push_back(lefx.front());
    Items cyan = with_blend({{"Blnd", d_list({d_object("Blnd", {{"Chnl", channel_ref("Cyn ")}})})}});
    cyan.push_back(lefx.front());
    // SrcB at 200 lies above Srcl at 100, so the red range is out of order and is ignored. Green
    // is valid, and Knck is an option that the reader does not support.
    Items unordered = with_blend(
        {{"Blnd", d_list({d_object("Blnd", {{"Chnl", channel_ref("Rd  ")},
                                             {"SrcB", d_long(200)},
                                             {"Srcl", d_long(100)}}),
                          d_object("Blnd", {{"Chnl", channel_ref("Grn ")}, {"DstW", d_number(99.6)}})})},
         {"fillOpacity", d_number(20)},
         {"Knck", d_bool(true)}});
    std::string error;
    const std::optional<AslReadResult> result =
        read(asl_file({record_data(named("Half", "h"), blend), record_data(named("Long", "l"), long_opacity),
                       record_data(named("Cyan", "c"), cyan), record_data(named("Ranges", "r"), unordered)}),
             error);
    ASSERT_TRUE(result) << error;
    ASSERT_EQ(result->styles.size(), 4u);
    const AslStyle& half = result->styles[0];
    ASSERT_TRUE(half.blend_settings);
    // 49.5 percent is rounded to 50. What the record leaves out gets its default: normal mode, no
    // Blend If limits and a fill opacity of 100.
    EXPECT_EQ(half.blend_settings->opacity, 50);
    EXPECT_EQ(half.blend_settings->blend_mode, BlendMode::normal);
    EXPECT_TRUE(blend_if_is_identity(half.blend_settings->blend_if));
    EXPECT_EQ(half.blend_settings->fill_opacity, 100);
    EXPECT_FALSE(result->styles[1].blend_settings) << "a long opacity is not understood";
    EXPECT_FALSE(result->styles[2].blend_settings);
    const AslStyle& ranges = result->styles[3];
    ASSERT_TRUE(ranges.blend_settings);
    EXPECT_EQ(ranges.blend_settings->fill_opacity, 20);
    // Red is reset to the default range while green, from the same list, is kept, with 99.6
    // rounded to 100.
    EXPECT_EQ(ranges.blend_settings->blend_if.channels[1], BlendIfChannelRanges{});
    EXPECT_EQ(ranges.blend_settings->blend_if.channels[2].underlying_layer.white_low, 100);
    const std::vector<std::string> notes{
        "Cyan: Blend If channel is not supported and was ignored",
        "Ranges: invalid Blend If range was ignored",
        "Ranges: unsupported blending options were ignored (Knck)",
    };
    // The notes follow the order of the records. The integer opacity of Long produces none.
    EXPECT_EQ(result->notes, notes);
}

TEST(AslFile, NamesAndIdsAreRepairedWithNotes) {
    const Items lefx{{"Lefx", d_object("Lefx", {})}};
    // The two ids sit on either side of the longest accepted length: 255 characters are kept, 256
    // are replaced.
    const std::string id255(255, 'k');
    const std::string id256(256, 'r');
    Items no_name{{"Idnt", d_text("x")}};
    std::string error;
    // Seven records go in and five styles come out, since the last two have descriptor versions
    // that are not supported.
    const std::optional<AslReadResult> result = read(
        asl_file({record_data(named("Kept", id255), lefx), record_data(named("Long", id256), lefx),
                  record_data(no_name, lefx), record_data(named("$$$/Presets/Styles/Glow=Shine", "z"), lefx),
                  record_data(named("$$$/Presets/Styles/Glow", "y"), lefx),
                  record_data(named("Old", "o"), lefx, 12), record_data(named("Bad", "b"), lefx, 16, 9)}),
        error);
    ASSERT_TRUE(result) << error;
    ASSERT_EQ(result->styles.size(), 5u);
    EXPECT_EQ(result->styles[0].id, id255);
    // The replacement is a new id of 36 characters, the length of a UUID in text form.
    EXPECT_EQ(result->styles[1].id.size(), 36u);
    EXPECT_NE(result->styles[1].id, id256);
    // A style without a name is called after its position in the file, counted from 1.
    EXPECT_EQ(result->styles[2].name, "Style 3");
    // A name that starts with $$$ is a lookup key. The text after the equals sign is used if there
    // is one, and otherwise the last part of the path, as in Glow.
    EXPECT_EQ(result->styles[3].name, "Shine");
    EXPECT_EQ(result->styles[4].name, "Glow");
    EXPECT_TRUE(result->styles[0].style.drop_shadows.empty());
    EXPECT_FALSE(result->styles[0].blend_settings);
    // The record with the bad first version can only be called Style 6, because its name was never
    // read. For the bad second version the name was known.
    const std::vector<std::string> notes{
        "Long: style id was missing or invalid and has been replaced",
        "Style 3: style has no name",
        "Style 6: unsupported descriptor version",
        "Bad: unsupported style descriptor version",
    };
    EXPECT_EQ(result->notes, notes);
}

TEST(AslFile, ADamagedRecordIsSkippedAndTheRestRead) {
    const Items lefx{{"Lefx", d_object("Lefx", {})}};
    std::vector<Bytes> records;
    for (int i = 1; i <= 5; ++i) {
        records.push_back(record_data(named("S" + std::to_string(i), "id" + std::to_string(i)), lefx));
    }
    // asl_file takes the length after this cut, so the record is damaged inside but its length is
    // true. That is what lets the reader step over it and find the fourth style.
    records[2].resize(records[2].size() - 9);  // its descriptor ends early
    std::string error;
    const std::optional<AslReadResult> result = read(asl_file(records), error);
    ASSERT_TRUE(result) << error;
    ASSERT_EQ(result->styles.size(), 4u);
    EXPECT_EQ(result->styles[2].name, "S4");
    EXPECT_EQ(result->notes, std::vector<std::string>{"Style 3: record is damaged and was skipped"});

    // The header promises three records and the file ends cleanly after two. The two styles are
    // still returned.
    Bytes cut = asl_file({records[0], records[1]}, 3);
    std::optional<AslReadResult> short_file = read(cut, error);
    ASSERT_TRUE(short_file) << error;
    EXPECT_EQ(short_file->notes, std::vector<std::string>{"Style 3: file ends before the record"});
    // A third record now begins with a length of 256, but just two bytes of it exist. This is
    // reported as truncated and not as missing.
    cut.insert(cut.end(), {0, 0, 1, 0, 1, 2});
    short_file = read(cut, error);
    ASSERT_TRUE(short_file) << error;
    EXPECT_EQ(short_file->notes, std::vector<std::string>{"Style 3: record is truncated"});
}

TEST(AslFile, ThePatternsSectionLengthIsReadFromTheHeader) {
    EXPECT_FALSE(asl_patterns_section_length(Bytes(11, 0)).has_value());
    // The length is in bytes 8 to 11, here 0x00000100 = 256. The two bytes before it would be the
    // patterns version and hold an odd value, which this function does not look at.
    const Bytes header{0, 2, '8', 'B', 'S', 'L', 7, 7, 0, 0, 1, 0};
    EXPECT_EQ(asl_patterns_section_length(header), 256u);
    std::string error;
    EXPECT_FALSE(read_asl_styles(Bytes{1, 2, 3}, {}, error, nullptr));
    EXPECT_EQ(error, "Not a Photoshop ASL file");
}

// Styles re-encoded by psd-tools from the fixture's layer effects, with the
// fixture's patterns; they must read as the PSD reader reads those layers.
TEST(AslFile, StylesWrittenByPsdToolsReadLikeThePsdsLayers) {
    const std::filesystem::path asl = scratch() / "psd_tools_effects.asl";
    // The script turns each layer with effects into a record and gives blending options only to
    // the one called Several. It pads the data before taking the length, so here the length
    // includes the padding, unlike in asl_file. The reader has to accept both.
    const auto output = run_python("make_asl.py", R"(
import io, struct, sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.terminology import Unit
from psd_tools.psd.descriptor import Descriptor, String, UnitFloat, Enumerated
psd = PSDImage.open(sys.argv[1])
def encoded(d):
    f = io.BytesIO(); d.write(f); return f.getvalue()
records = []
for layer in psd.descendants():
    fx = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)
    if fx is None:
        continue
    info = Descriptor(classID=b'null')
    info[b'Nm  '] = String(layer.name)
    info[b'Idnt'] = String('fixture-' + layer.name)
    lefx = Descriptor(classID=b'Lefx')
    for k, v in fx.items():
        lefx[k] = v
    style = Descriptor(classID=b'Styl')
    style[b'documentMode'] = Descriptor(classID=b'documentMode')
    style[b'Lefx'] = lefx
    if layer.name == 'Several':
        blend = Descriptor(classID=b'blendOptions')
        blend[b'Opct'] = UnitFloat(unit=Unit.Percent, value=49.5)
        blend[b'Md  '] = Enumerated(typeID=b'BlnM', enum=b'Mltp')
        style[b'blendOptions'] = blend
    data = struct.pack('>I', 16) + encoded(info) + struct.pack('>I', 16) + encoded(style)
    data += b'\0' * ((4 - len(data) % 4) % 4)
    records.append(data)
pats = psd._record.layer_and_mask_information.tagged_blocks.get_data(Tag.PATTERNS1)
f = io.BytesIO(); pats.write(f); section = f.getvalue()
with open(sys.argv[2], 'wb') as fp:
    fp.write(struct.pack('>H4sHI', 2, b'8BSL', 3, len(section)))
    fp.write(section)
    fp.write(struct.pack('>I', len(records)))
    for r in records:
        fp.write(struct.pack('>I', len(r)) + r)
print(len(records))
)",
                                   shell_quoted(effects_psd()) + " " + shell_quoted(asl));
    ASSERT_EQ(output.status, 0) << output.text;
    std::ifstream file(asl, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error;
    const std::optional<AslReadResult> result = read(bytes, error);
    ASSERT_TRUE(result) << error;
    EXPECT_TRUE(result->notes.empty());

    const Document document = DocumentIo::read_file(effects_psd(), ReadOptions{});
    // The pointers refer to layers owned by document, which has to stay alive while the map is
    // used.
    std::map<std::string, const Layer*> layers;
    for (const Layer& layer : document.layers()) {
        layers[layer.name()] = &layer;
    }
    ASSERT_EQ(result->styles.size(), 11u);
    for (const AslStyle& style : result->styles) {
        // Checked first because operator[] would add a null pointer for an unknown name, and the
        // comparison below would then follow it.
        ASSERT_TRUE(layers.contains(style.name)) << style.name;
        EXPECT_EQ(style.id, "fixture-" + style.name);
        // Both styles are encoded to the same payload and the bytes compared, which covers all the
        // effect settings that the encoder writes without naming them here.
        EXPECT_EQ(photoshop_lfx2_layer_style_payload(style.style),
                  photoshop_lfx2_layer_style_payload(layers[style.name]->layer_style()))
            << style.name;
        EXPECT_EQ(style.blend_settings.has_value(), style.name == "Several") << style.name;
    }
    const AslStyle& several = result->styles.back();
    ASSERT_TRUE(several.blend_settings);
    EXPECT_EQ(several.blend_settings->opacity, 50);
    EXPECT_EQ(several.blend_settings->blend_mode, BlendMode::multiply);
    ASSERT_EQ(result->patterns.size(), document.metadata().pattern_store.patterns.size());
    for (const PatternResource& pattern : result->patterns) {
        // Patterns are looked up by id, so their order in the two files does not matter.
        const PatternResource* known = document.metadata().pattern_store.find(pattern.id);
        ASSERT_NE(known, nullptr) << pattern.id;
        EXPECT_EQ(pattern.origin, 1);
        EXPECT_EQ(pattern.pixels.width(), known->pixels.width());
    }

    // The styles only, without the patterns section.
    const std::optional<std::uint32_t> length = asl_patterns_section_length(bytes);
    ASSERT_TRUE(length);
    const std::span<const std::uint8_t> all(bytes);
    // The header is the first 12 bytes, and the style part starts at 12 plus the patterns length.
    // The section between them is never handed over, so no patterns come back.
    const std::optional<AslReadResult> styles =
        read_asl_styles(all.first(12), all.subspan(12 + *length), error, nullptr);
    ASSERT_TRUE(styles) << error;
    EXPECT_EQ(styles->styles.size(), 11u);
    EXPECT_TRUE(styles->patterns.empty());
}

TEST(AslFile, AnEmptyLibraryIsSixteenBytes) {
    // Writing an empty library works and gives just a header with no patterns and a count of 0.
    // Reading it is refused, since it has no styles to offer.
    const Bytes bytes = write_asl({}, {});
    EXPECT_EQ(bytes, (Bytes{0, 2, '8', 'B', 'S', 'L', 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::string error;
    EXPECT_FALSE(read(bytes, error));
    EXPECT_EQ(error, "The file contains no usable styles");
}

// The drop shadow has a distance of 9, so the round trip has some effect data to preserve.
AslStyle sample_style(const std::string& id, const std::string& name, std::optional<AslBlendSettings> blend) {
    AslStyle style{id, name, LayerStyle{}, blend};
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.distance = 9;
    style.style.drop_shadows.push_back(shadow);
    return style;
}

TEST(AslFile, WrittenStylesReadBackTheSame) {
    // Red has a Blend If limit and all the other settings differ from their defaults, so each of
    // them has to be written and read back.
    AslBlendSettings red_only;
    red_only.blend_if.channels[1].underlying_layer.white_low = 200;
    red_only.opacity = 35;
    red_only.fill_opacity = 60;
    red_only.blend_mode = BlendMode::dissolve;
    AslBlendSettings plain;
    plain.blend_mode = BlendMode::reflect;
    const std::vector<AslStyle> styles{sample_style("one", "First", std::nullopt),
                                       sample_style("two", "Second", red_only), sample_style("three", "Third", plain)};
    const Bytes bytes = write_asl(styles, {});
    std::string error;
    const std::optional<AslReadResult> back = read(bytes, error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->notes.empty());
    ASSERT_EQ(back->styles.size(), 3u);
    // Only the first two styles are expected to come back unchanged. The third uses the reflect
    // mode, which is written as normal, and is checked separately below.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back->styles[i].id, styles[i].id);
        EXPECT_EQ(back->styles[i].name, styles[i].name);
        EXPECT_EQ(back->styles[i].blend_settings, styles[i].blend_settings);
        EXPECT_EQ(photoshop_lfx2_layer_style_payload(back->styles[i].style),
                  photoshop_lfx2_layer_style_payload(styles[i].style));
    }
    EXPECT_EQ(back->styles[2].blend_settings->blend_mode, BlendMode::normal);

    // psd-tools' descriptor reader sees the keys, kinds and constants.
    const auto output = run_python("read_asl.py", R"(
import io, struct, sys
from psd_tools.psd.descriptor import Descriptor
data = open(sys.argv[1], 'rb').read()
version, sig, pver, plen = struct.unpack('>H4sHI', data[:12])
pos = 12 + plen
count, = struct.unpack('>I', data[pos:pos + 4]); pos += 4
print(version, sig.decode(), pver, plen, count)
for i in range(count):
    length, = struct.unpack('>I', data[pos:pos + 4]); pos += 4
    fp = io.BytesIO(data[pos:pos + length]); pos += length
    assert length % 4 == 0
    fp.read(4); info = Descriptor.read(fp)
    fp.read(4); style = Descriptor.read(fp)
    keys = [k.decode() if isinstance(k, bytes) else str(k) for k in style.keys()]
    name = info[b'Nm  '].value.rstrip('\x00')
    print(name, info[b'Idnt'].value.rstrip('\x00'), style.classID.decode(), ','.join(keys),
          style[b'Lefx'].classID.decode())
    if b'blendOptions' in style:
        b = style[b'blendOptions']
        bkeys = [k.decode() if isinstance(k, bytes) else str(k) for k in b.keys()]
        print(' ', ','.join(bkeys), b[b'Opct'].unit.value.decode(), b[b'Opct'].value, b[b'Md  '].enum.decode()
              if isinstance(b[b'Md  '].enum, bytes) else b[b'Md  '].enum.value.decode(),
              len(b[b'Blnd']) if b'Blnd' in b else 0)
)",
                                   shell_quoted(written(bytes, "written.asl")));
    ASSERT_EQ(output.status, 0) << output.text;
    // Second writes its Blend If list with four entries. Third has full fill opacity and no Blend
    // If limits, so both keys are left out, while opacity and mode are still written.
    const std::vector<std::string> lines{
        "2 8BSL 3 0 3",
        "First one Styl documentMode,Lefx Lefx",
        "Second two Styl documentMode,Lefx,blendOptions Lefx",
        "  Opct,Md  ,fillOpacity,Blnd #Prc 35.0 dissolve 4",
        "Third three Styl documentMode,Lefx,blendOptions Lefx",
        "  Opct,Md   #Prc 100.0 normal 0",
    };
    EXPECT_EQ(lines_of(output.text), lines) << output.text;
}

TEST(AslFile, PatternsTravelInTheWrittenFile) {
    const Document document = DocumentIo::read_file(effects_psd(), ReadOptions{});
    const std::vector<PatternResource>& patterns = document.metadata().pattern_store.patterns;
    // The checks below index the first pattern, so the fixture must contain at least one.
    ASSERT_FALSE(patterns.empty());
    std::vector<PatternResource> rgba;
    for (const PatternResource& p : patterns) {
        PatternResource copy = p;
        // Each pattern is copied to RGBA before writing. The loop reads three colour channels from
        // the source, and a source without a fourth channel gets an alpha of 255, fully opaque.
        PixelBuffer pixels(p.pixels.width(), p.pixels.height(), PixelFormat::rgba8());
        for (int y = 0; y < p.pixels.height(); ++y) {
            for (int x = 0; x < p.pixels.width(); ++x) {
                const std::uint8_t* in = p.pixels.pixel(x, y);
                std::uint8_t* out = pixels.pixel(x, y);
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = p.pixels.format().channel_count > 3 ? in[3] : 255;
            }
        }
        copy.pixels = pixels;
        rgba.push_back(copy);
    }
    const std::vector<AslStyle> styles{sample_style("p", "Patterned", std::nullopt)};
    const Bytes bytes = write_asl(styles, rgba);
    std::string error;
    const std::optional<AslReadResult> back = read(bytes, error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->patterns.size(), rgba.size());
    EXPECT_EQ(back->patterns[0].id, rgba[0].id);
    // The section length is read from bytes 8 to 11, and psd-tools gets exactly that many bytes
    // from byte 12 on, so a wrong length would break its parsing.
    const auto output = run_python("read_asl_patterns.py", R"(
import io, struct, sys
from psd_tools.psd.patterns import Patterns
data = open(sys.argv[1], 'rb').read()
plen, = struct.unpack('>I', data[8:12])
for p in Patterns.read(io.BytesIO(data[12:12 + plen])):
    print(p.pattern_id, p.point[0], p.point[1])
)",
                                   shell_quoted(written(bytes, "patterns.asl")));
    ASSERT_EQ(output.status, 0) << output.text;
    ASSERT_EQ(lines_of(output.text).size(), rgba.size()) << output.text;
    // The printed line also holds the two point values, so only its beginning is compared with the
    // id.
    EXPECT_EQ(lines_of(output.text)[0].substr(0, rgba[0].id.size()), rgba[0].id) << output.text;
}

}  // namespace
}  // namespace velmor::psd
