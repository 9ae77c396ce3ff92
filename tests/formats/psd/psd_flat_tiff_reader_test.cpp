// The flat TIFF reader: files written by libtiff's tiffcp, ImageMagick and
// tifffile open with the pixels those programs decode, and hand-made files
// show the refusals, the tolerated damage, the conversions and the notices.

#include "formats/psd/flat_tiff_reader.h"

#include "formats/psd/flat_tiff_p.h"
#include "formats/psd/tiff_directory.h"
#include "flat_tiff_builder.h"
#include "psd_external_tools.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FlatTiffFile;
using testing::plain_tiff;

// Checks the flat TIFF reader from two sides. A Python script has other programs write TIFF files
// together with the raw samples expected from each, and the first test compares the opened
// documents with those byte for byte. The other tests mostly start from a small valid file made in
// memory, change a few tags or strips, serialise it and look at the resulting pixels, channels,
// notices or error text. The messages below are compared as whole strings, so a rewording in the
// reader has to be repeated here.
constexpr const char* kUnsupported = "Velmor cannot read this TIFF's sample layout";
constexpr const char* kDamaged = "The TIFF's image data is damaged";
constexpr const char* kCutShort = "The TIFF's image data is cut short or damaged; the missing part opened empty.";
constexpr const char* kDropped =
    "Some of the TIFF's extra channels were left out: a document keeps at most 56 channels.";

// Argument: a folder. Writes TIFF files with tifffile, tiffcp and ImageMagick
// and, beside each, the layer (and channel) samples the reader must give,
// taken from libtiff's, ImageMagick's or tifffile's decode of that file.
// Prints one line a file: name width height depth layer-channels channels.
constexpr const char* kWriteFixtures = R"PY(
import os, subprocess, sys
import numpy as np
import tifffile

out = sys.argv[1]
rng = np.random.default_rng(7)


def path(name):
    return os.path.join(out, name)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def expect(name, layer, channels=()):
    kind = {np.dtype('uint8'): 8, np.dtype('uint16'): 16, np.dtype('float32'): 32}[layer.dtype]
    layer.astype(layer.dtype.newbyteorder('<')).tofile(path(name + '.layer'))
    for k, channel in enumerate(channels):
        channel.astype(channel.dtype.newbyteorder('<')).tofile(path(name + '.ch%d' % k))
    print(name, layer.shape[1], layer.shape[0], kind, layer.shape[2], len(channels))


def libtiff_decode(name):
    # libtiff's own decode, stored plain for tifffile to read.
    plain = path(name + '.plain.tif')
    run('tiffcp', '-s', '-c', 'none', path(name), plain)
    with tifffile.TiffFile(plain) as tif:
        page = tif.pages[0]
        data = page.asarray()
        if int(page.planarconfig) == 2:
            data = np.transpose(data, (1, 2, 0))
    os.remove(plain)
    return data


def gray_to_rgb(a):
    return np.repeat(a[..., None], 3, axis=2)


rgb8 = rng.integers(0, 256, (47, 61, 3), dtype=np.uint8)
tifffile.imwrite(path('rgb8.tif'), rgb8, photometric='rgb', rowsperstrip=7)
expect('rgb8.tif', rgb8)
variants = {
    'lzw': ['-c', 'lzw'], 'lzw-predictor': ['-c', 'lzw:2'], 'deflate-predictor': ['-c', 'zip:2'],
    'packbits': ['-c', 'packbits'], 'zstd-predictor': ['-c', 'zstd:2'],
    'lzw-tiles': ['-c', 'lzw', '-t', '-w', '16', '-l', '16'], 'deflate-planar': ['-c', 'zip', '-p', 'separate'],
    'big-endian-strips': ['-c', 'none', '-r', '5', '-B'], 'lzw-planar-tiles': ['-c', 'lzw:2', '-p', 'separate',
                                                                             '-t', '-w', '32', '-l', '16'],
}
for name, options in variants.items():
    target = 'rgb8-%s.tif' % name
    run('tiffcp', *options, path('rgb8.tif'), path(target))
    expect(target, libtiff_decode(target))
    assert np.array_equal(libtiff_decode(target), rgb8), target

rgb16 = rng.integers(0, 65536, (33, 40, 3), dtype=np.uint16)
tifffile.imwrite(path('rgb16.tif'), rgb16, photometric='rgb', byteorder='>')
for name, options in {'be-lzw-predictor': ['-c', 'lzw:2', '-B'], 'le-deflate-predictor': ['-c', 'zip:2', '-L']}.items():
    target = 'rgb16-%s.tif' % name
    run('tiffcp', *options, path('rgb16.tif'), path(target))
    expect(target, libtiff_decode(target))
    assert np.array_equal(libtiff_decode(target), rgb16), target

rgbf = rng.uniform(-0.5, 2.5, (20, 30, 3)).astype(np.float32)
tifffile.imwrite(path('float.tif'), rgbf, photometric='rgb')
tifffile.imwrite(path('float-be.tif'), rgbf, photometric='rgb', byteorder='>')
for name, options in {'le-float-predictor': ('float.tif', ['-c', 'zip:3']),
                      'be-float-predictor': ('float-be.tif', ['-c', 'lzw:3'])}.items():
    target = 'float-%s.tif' % name
    run('tiffcp', *options[1], path(options[0]), path(target))
    expect(target, libtiff_decode(target))
    assert np.array_equal(libtiff_decode(target), rgbf), target

half = rgbf.astype(np.float16)
tifffile.imwrite(path('half.tif'), half, photometric='rgb')
expect('half.tif', tifffile.imread(path('half.tif')).astype(np.float32))

gray64 = rng.uniform(0, 1, (9, 13)).astype(np.float64)
tifffile.imwrite(path('gray-double.tif'), gray64, photometric='minisblack')
expect('gray-double.tif', gray_to_rgb(gray64.astype(np.float32)))

gray32 = rng.integers(0, 2**32, (9, 13), dtype=np.uint64).astype(np.uint32)
tifffile.imwrite(path('gray-uint32.tif'), gray32, photometric='minisblack')
scaled = ((gray32.astype(np.uint64) * 65535 + 2147483647) // 4294967295).astype(np.uint16)
expect('gray-uint32.tif', gray_to_rgb(scaled))

gray16 = rng.integers(0, 65536, (11, 7), dtype=np.uint16)
tifffile.imwrite(path('gray16.tif'), gray16, photometric='minisblack')
expect('gray16.tif', gray_to_rgb(gray16))

white = rng.integers(0, 256, (8, 9), dtype=np.uint8)
tifffile.imwrite(path('white-is-zero.tif'), white, photometric='miniswhite')
expect('white-is-zero.tif', gray_to_rgb(255 - white))

extra = rng.integers(0, 256, (12, 10, 6), dtype=np.uint8)
tifffile.imwrite(path('rgba-extra.tif'), extra, photometric='rgb', extrasamples=(2, 0, 2))
expect('rgba-extra.tif', extra[..., :4], [extra[..., 4], extra[..., 5]])

assoc = rng.integers(0, 256, (12, 10, 2), dtype=np.uint8)
tifffile.imwrite(path('gray-premultiplied.tif'), assoc, photometric='minisblack', extrasamples=(1,))
alpha = assoc[..., 1].astype(np.float64)
colour = np.where(alpha > 0, np.minimum(np.floor(assoc[..., 0] * 255.0 / np.maximum(alpha, 1) + 0.49999999999999994),
                                        255), 0).astype(np.uint8)
expect('gray-premultiplied.tif', np.dstack([colour, colour, colour, assoc[..., 1]]))

# ImageMagick's own TIFF writer.
run('convert', path('rgb16.tif'), '-depth', '12', '-compress', 'none', path('im-12bit.tif'))
raw = subprocess.run(['convert', path('im-12bit.tif'), '-endian', 'LSB', '-depth', '16', 'rgb:-'], check=True,
                     capture_output=True).stdout
expect('im-12bit.tif', np.frombuffer(raw, dtype='<u2').reshape(33, 40, 3))
run('convert', path('rgb8.tif'), '-depth', '16', '-compress', 'zip', path('im-16bit.tif'))
expect('im-16bit.tif', libtiff_decode('im-16bit.tif'))
run('convert', path('rgb8.tif'), '-define', 'quantum:format=floating-point', '-depth', '32', '-compress', 'zip',
    path('im-float.tif'))
expect('im-float.tif', libtiff_decode('im-float.tif').astype(np.float32))
run('convert', path('rgb8.tif'), '-colors', '100', '-type', 'Palette', '-depth', '8', path('im-palette.tif'))
with tifffile.TiffFile(path('im-palette.tif')) as tif:
    page = tif.pages[0]
    assert page.photometric == 3 and page.bitspersample == 8, (page.photometric, page.bitspersample)
    index = page.asarray()  # the palette indices
    colormap = (page.colormap.astype(np.uint32) + 128) // 257
expect('im-palette.tif', np.transpose(colormap[:, index], (1, 2, 0)).astype(np.uint8))
run('tiffcp', path('rgb8.tif'), path('gray16.tif'), path('two-pages.tif'))
print('two-pages.tif', 0, 0, 0, 0, 0)
)PY";

// Turns the outcome of a read into text that can be compared. A read that succeeds gives a string
// equal to none of the expected messages, and an exception that is not a runtime_error passes
// through and fails the test.
std::string message_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reference points into the document, so the document has to outlive it. A wrong layer count
// is reported but does not stop the test.
const Layer& only_layer(const Document& document) {
    EXPECT_EQ(document.layers().size(), 1u);
    return document.layers().front();
}

// Returns a copy, so a temporary document can be passed straight from the reader.
Bytes layer_bytes(const Document& document) {
    const auto& data = only_layer(document).pixels().data();
    return Bytes(data.begin(), data.end());
}

TEST(FlatTiffReader, FilesOfOtherProgramsOpenWithTheirDecodedPixels) {
    const std::filesystem::path folder = testing::scratch() / "flat-tiff";
    std::filesystem::create_directories(folder);
    const testing::ToolOutput made =
        testing::run_python("write_flat_tiffs.py", kWriteFixtures, testing::shell_quoted(folder));
    ASSERT_EQ(made.status, 0) << made.text;
    int files = 0;
    for (const std::string& line : testing::lines_of(made.text)) {
        std::istringstream fields(line);
        std::string name;
        int width = 0;
        int height = 0;
        int depth = 0;
        int layer_channels = 0;
        std::size_t channels = 0;
        fields >> name >> width >> height >> depth >> layer_channels >> channels;
        // Its line carries only zeros because no expected samples are written for it; it is opened
        // page by page after the loop.
        if (name == "two-pages.tif") {
            continue;
        }
        SCOPED_TRACE(name);
        ++files;
        std::vector<std::string> notices;
        const Document document = read_flat_tiff_file(folder / name, {0, "Background", &notices});
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(notices.empty()) << notices.front();
        ASSERT_EQ(document.width(), width);
        ASSERT_EQ(document.height(), height);
        const Layer& layer = only_layer(document);
        EXPECT_EQ(layer.name(), "Background");
        EXPECT_EQ(int(layer.pixels().format().depth), depth);
        EXPECT_EQ(document.color_state().depth, layer.pixels().format().depth);
        EXPECT_EQ(layer.pixels().format().channel_count, layer_channels);
        // The script stores its samples little-endian whatever the byte order of the TIFF, so
        // big-endian files also prove that the reader swapped them. The comparison takes the
        // layer's bytes as they lie in memory.
        EXPECT_TRUE(layer_bytes(document) == file_bytes(folder / (name + ".layer")));
        ASSERT_EQ(document.channels().size(), channels);
        for (std::size_t k = 0; k < channels; ++k) {
            const auto& data = document.channels()[k].pixels().data();
            // Channel names count from 1, while the script numbers its channel files from 0.
            EXPECT_EQ(document.channels()[k].name(), "Alpha " + std::to_string(k + 1));
            EXPECT_TRUE(Bytes(data.begin(), data.end()) == file_bytes(folder / (name + ".ch" + std::to_string(k))));
        }
    }
    // The script prints 25 lines besides the two-page file, so a fixture dropped from it, or
    // output that was not parsed, is noticed here.
    EXPECT_GE(files, 25);

    // The second page of a two-page file, by its directory offset.
    const Bytes two = file_bytes(folder / "two-pages.tif");
    const std::vector<std::uint32_t> pages = tiff_page_directory_offsets(two);
    ASSERT_EQ(pages.size(), 2u);
    // Without options the first page opens, which is the 61 pixel wide RGB image; the second is
    // the 16-bit gray one, 7 pixels wide. The different widths and depths show which directory was
    // followed.
    const Document first = read_flat_tiff(two);
    EXPECT_EQ(first.width(), 61);
    const Document second = read_flat_tiff(two, {pages[1], "Page 2", nullptr});
    EXPECT_EQ(second.width(), 7);
    EXPECT_EQ(second.color_state().depth, BitDepth::u16);
    EXPECT_EQ(only_layer(second).name(), "Page 2");
    // Two bytes before the end there is room for a directory's entry count but for no entry after
    // it.
    EXPECT_EQ(message_of([&] { (void)read_flat_tiff(two, {std::uint32_t(two.size() - 2), "x", nullptr}); }),
              kDamaged);
}

Bytes rgb_strip(std::uint32_t width, std::uint32_t rows, std::uint8_t seed = 1) {
    Bytes data(std::size_t(width) * rows * 3);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Bytes step by 7 and wrap at 256: with seed 1, byte 36 is 253 and byte 37 is 4. As 7 is
        // odd, the pattern repeats only after 256 bytes, so rows that land in the wrong place show
        // up in the small images used here.
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return data;
}

TEST(FlatTiffReader, LayoutsItCannotReadAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        // Receives a valid 4 x 2 RGB file and spoils it. Apart from that change the file is
        // readable, so the message can be traced to the change.
        std::function<void(FlatTiffFile&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"bilevel", [](FlatTiffFile& f) { f.set(258, 3, {1}); f.set(277, 1); f.set(262, 1); }, kUnsupported},
        {"4-bit palette", [](FlatTiffFile& f) {
             f.set(258, 3, {4}); f.set(277, 1); f.set(262, 3);
             // 48 values are the full three runs of 16 that a 4-bit palette needs, so the refusal
             // comes from the sample size and not from a bad colour map.
             f.set(320, 3, std::vector<std::uint32_t>(48, 0)); }, kUnsupported},
        {"signed 16-bit", [](FlatTiffFile& f) { f.set(258, 3, {16, 16, 16}); f.set(339, 3, {2, 2, 2}); },
         kUnsupported},
        {"CMYK", [](FlatTiffFile& f) { f.set(262, 5); }, kUnsupported},
        {"YCbCr", [](FlatTiffFile& f) { f.set(262, 6); }, kUnsupported},
        {"JPEG", [](FlatTiffFile& f) { f.set(259, 7); }, kUnsupported},
        {"FillOrder 2", [](FlatTiffFile& f) { f.set(266, 2); }, kUnsupported},
        {"mixed sizes", [](FlatTiffFile& f) { f.set(258, 3, {8, 8, 16}); }, kUnsupported},
        {"64 samples past", [](FlatTiffFile& f) { f.set(277, 65); }, kUnsupported},
        {"width past 300000", [](FlatTiffFile& f) { f.set(256, 300001); }, kUnsupported},
        {"12-bit LZW with predictor", [](FlatTiffFile& f) {
             f.set(258, 3, {12, 12, 12}); f.set(259, 5); f.set(317, 2); }, kUnsupported},
        {"RGB of two samples", [](FlatTiffFile& f) { f.set(277, 2); f.set(258, 3, {8, 8}); }, kDamaged},
        {"no width", [](FlatTiffFile& f) { f.tags.erase(256); }, kDamaged},
        {"palette of 767 values", [](FlatTiffFile& f) {
             f.set(258, 3, {8}); f.set(277, 1); f.set(262, 3);
             // One value short of the 3 * 256 = 768 that an 8-bit palette needs.
             f.set(320, 3, std::vector<std::uint32_t>(767, 0)); }, kDamaged},
        {"no strip offsets", [](FlatTiffFile& f) { f.set(273, 4, {}); }, kDamaged},
        {"tiles without width", [](FlatTiffFile& f) { f.tiled = true; f.set(323, 16); }, kDamaged},
        {"tile length 65537", [](FlatTiffFile& f) { f.tiled = true; f.set(322, 16); f.set(323, 65537); },
         kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are width, height, samples a pixel, bits a sample, photometric
        // interpretation and the data of the single strip.
        FlatTiffFile file = plain_tiff(4, 2, 3, 8, 2, rgb_strip(4, 2));
        c.change(file);
        const Bytes bytes = file.bytes();
        EXPECT_EQ(message_of([&] { (void)read_flat_tiff(bytes); }), c.message);
    }
    // 43 in place of 42 marks a BigTIFF, which is reported as unsupported and not as damaged.
    EXPECT_EQ(message_of([] { (void)read_flat_tiff(Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0}); }),
              kUnsupported);
    // A file that cannot be opened gives the message for PSD files, since no TIFF has been
    // recognised at that point.
    EXPECT_EQ(message_of([] { (void)read_flat_tiff_file("/nonexistent/velmor-flat.tif"); }),
              "Could not open PSD file for reading");
}

TEST(FlatTiffReader, AHugeImageInASmallFileIsRefusedBeforeItIsAllocated) {
    // 100 MiB of samples: 6400 x 5462 x 3 bytes.
    FlatTiffFile file = plain_tiff(6400, 5462, 3, 8, 2, Bytes(51200 - 400, 0));
    // The data is declared as Deflate, which can expand, so a strip much smaller than the image is
    // not a contradiction by itself; the refusal has to come from the proportion between the two.
    file.set(259, 8);
    Bytes small = file.bytes();
    EXPECT_EQ(message_of([&] { (void)read_flat_tiff(small); }), kDamaged);
    // In a 200 KiB file the same image decodes (empty, cut short).
    file.chunks[0].resize(204800);
    const Bytes large = file.bytes();
    // Goes through the reader's inner steps in their order: the header gives the byte access and
    // the first directory, the directory gives the layout, and the layout drives the decoding.
    // Calling them directly lets the test see the sample count and the cut-short flag without a
    // document.
    const auto header = tiff_detail::read_tiff_header(large);
    const auto directory = tiff_detail::read_directory(header->bytes, header->first_directory);
    const flat_tiff::Layout layout = flat_tiff::read_flat_tiff_layout(header->bytes, *directory);
    const flat_tiff::SampleImage image = flat_tiff::decode_flat_tiff_samples(header->bytes, *directory, layout);
    EXPECT_EQ(image.samples.size(), 6400u * 5462u * 3u);
    EXPECT_TRUE(image.cut_short);
}

Bytes deflated(const Bytes& data) {
    // Holds the room available before the call and the length written after it, so the buffer is
    // first sized for the worst case and then trimmed.
    uLongf size = compressBound(data.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
    out.resize(size);
    return out;
}

// Codes of `width` bits, most significant bit first.
Bytes lzw_codes(const std::vector<std::uint32_t>& codes, std::uint32_t width = 9) {
    Bytes out;
    std::uint64_t bits = 0;
    int held = 0;
    for (std::uint32_t code : codes) {
        // New codes enter at the low end, and only the lowest `held` bits are still waiting. For
        // 256 then 258 at 9 bits, the first code gives 0x80 and leaves one zero bit; with the
        // second, ten bits wait, 0x40 goes out and the bits 10 remain.
        bits = (bits << width) | code;
        held += int(width);
        while (held >= 8) {
            out.push_back(std::uint8_t(bits >> (held - 8)));
            held -= 8;
        }
    }
    if (held > 0) {
        // The last bits move to the top of their byte and zeros fill the rest: four 9-bit codes
        // are 36 bits, so the fifth byte carries 4 of them.
        out.push_back(std::uint8_t(bits << (8 - held)));
    }
    return out;
}

TEST(FlatTiffReader, MissingAndDamagedImageDataOpensEmptyWithTheCutShortNotice) {
    // Three RGB pixels make a row of 9 bytes, the figure that the offsets in the cases and in the
    // comparison below are built on.
    const std::uint32_t width = 3;
    struct Case {
        const char* what;
        std::function<void(FlatTiffFile&)> make;
        bool cut_short;
        // Rows of the expected image that hold the strip data; the rest are zero.
        std::vector<int> rows_with_data;
    };
    const std::vector<Case> cases = {
        {"5 strips, 3 offsets", [&](FlatTiffFile& f) {
             f.set(278, 2);
             // Ten rows in strips of two need five strips. The three given fill rows 0 to 5, and
             // rows 6 to 9 stay zero.
             f.chunks = {rgb_strip(width, 2, 1), rgb_strip(width, 2, 7), rgb_strip(width, 2, 9)};
         }, true, {0, 1, 2, 3, 4, 5}},
        {"an offset past the end", [&](FlatTiffFile& f) {
             f.set(278, 5);
             f.chunks = {rgb_strip(width, 5, 1), rgb_strip(width, 5, 7)};
             // The first offset lies outside the file, so rows 0 to 4 stay empty. The second
             // points just behind the 8-byte header, where the first chunk lies, so rows 5 to 9
             // show the data of seed 1 and not that of seed 7.
             f.set(273, 4, {9999999, 8});
         }, true, {5, 6, 7, 8, 9}},
        {"uncompressed without byte counts", [&](FlatTiffFile& f) { f.write_counts = false; }, false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"Deflate without byte counts", [&](FlatTiffFile& f) {
             f.set(259, 8); f.chunks = {deflated(rgb_strip(width, 10))}; f.write_counts = false;
         }, true, {}},
        {"Deflate", [&](FlatTiffFile& f) { f.set(259, 8); f.chunks = {deflated(rgb_strip(width, 10))}; }, false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a strip of 2.5 rows", [&](FlatTiffFile& f) {
             Bytes data = rgb_strip(width, 3);
             // 27 - 4 = 23 bytes are two full rows and 5 bytes of a third. The incomplete row is
             // dropped whole, so only rows 0 and 1 are expected.
             data.resize(data.size() - 4);
             f.set(259, 32773);
             Bytes packed;
             for (std::size_t at = 0; at < data.size(); at += 2) {
                 const std::size_t n = std::min<std::size_t>(2, data.size() - at);
                 // In PackBits a header of n - 1 announces n literal bytes. The 23 bytes become
                 // eleven pairs with header 1 and a single byte with header 0.
                 packed.push_back(std::uint8_t(n - 1));
                 packed.insert(packed.end(), data.begin() + long(at), data.begin() + long(at + n));
                 packed.push_back(0x80);  // -128 is skipped
             }
             f.chunks = {packed};
             f.set(278, 10);
         }, true, {0, 1}},
        {"LZW whose first code after Clear is 258", [&](FlatTiffFile& f) {
             // 256 clears the table, and 258 is the first code a decoder has yet to define. With
             // no earlier string to build it from, the strip ends before its first byte.
             f.set(259, 5); f.chunks = {lzw_codes({256, 258, 1, 2})};
         }, true, {}},
        {"one-row strips of RowsPerStrip 0", [&](FlatTiffFile& f) {
             f.set(278, 0);
             f.chunks.clear();
             const Bytes all = rgb_strip(width, 10);
             for (int y = 0; y < 10; ++y) {
                 // Each row becomes a strip of its own. A row count of 0 is taken as one row a
                 // strip, so the image is complete and no notice is due.
                 f.chunks.emplace_back(all.begin() + y * 9, all.begin() + (y + 1) * 9);
             }
         }, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlatTiffFile file = plain_tiff(width, 10, 3, 8, 2, rgb_strip(width, 10));
        c.make(file);
        const Bytes bytes = file.bytes();
        // An entry already in the list shows that the reader appends its notices and leaves the
        // caller's own in place.
        std::vector<std::string> notices{"earlier"};
        const Document document = read_flat_tiff(bytes, {0, "Background", &notices});
        ASSERT_GE(notices.size(), 1u);
        EXPECT_EQ(notices.front(), "earlier");
        EXPECT_EQ(notices.size() == 2 && notices[1] == kCutShort, c.cut_short);
        const Bytes pixels = layer_bytes(document);
        Bytes expected(pixels.size(), 0);
        // Strip contents in the order the cases store them.
        Bytes source;
        if (std::string(c.what) == "5 strips, 3 offsets") {
            for (std::uint8_t seed : {1, 7, 9}) {
                const Bytes part = rgb_strip(width, 2, seed);
                source.insert(source.end(), part.begin(), part.end());
            }
        } else if (std::string(c.what) == "an offset past the end") {
            // Five empty rows stand in for the lost strip, so that row y of the source still
            // begins at y * 9.
            source = Bytes(45, 0);
            const Bytes part = rgb_strip(width, 5, 1);
            source.insert(source.end(), part.begin(), part.end());
        } else {
            source = rgb_strip(width, 10);
        }
        // Rows that are not listed keep the zeros of the expected image, so the comparison also
        // proves that missing parts open empty.
        for (int y : c.rows_with_data) {
            std::copy_n(source.begin() + y * 9, 9, expected.begin() + y * 9);
        }
        EXPECT_TRUE(pixels == expected);
    }
}

TEST(FlatTiffReader, ZstdStripsOfTwoFramesDecodeBoth) {
    const Bytes data = rgb_strip(8, 4);
    // 8 x 4 RGB pixels are 96 bytes; each frame holds 48 of them, two rows. A decoder that stopped
    // at the end of the first frame would leave the lower half empty and add a notice.
    const std::filesystem::path first = testing::written(Bytes(data.begin(), data.begin() + 48), "zstd-a.raw");
    const std::filesystem::path second = testing::written(Bytes(data.begin() + 48, data.end()), "zstd-b.raw");
    const testing::ToolOutput a = testing::run_tool("zstd -q -c " + testing::shell_quoted(first));
    const testing::ToolOutput b = testing::run_tool("zstd -q -c " + testing::shell_quoted(second));
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    Bytes frames(a.text.begin(), a.text.end());
    frames.insert(frames.end(), b.text.begin(), b.text.end());
    FlatTiffFile file = plain_tiff(8, 4, 3, 8, 2, frames);
    file.set(259, 50000);
    std::vector<std::string> notices;
    const Document document = read_flat_tiff(file.bytes(), {0, "Background", &notices});
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(layer_bytes(document) == data);
}

// The index counts samples, not pixels or bytes: a gray file opens with three channels, so its
// second pixel starts at sample 3. The value is copied out because the bytes of the buffer need
// not be aligned for T.
template <typename T>
T sample_at(const Document& document, std::size_t index) {
    T value;
    std::memcpy(&value, only_layer(document).pixels().data().data() + index * sizeof(T), sizeof(T));
    return value;
}

TEST(FlatTiffReader, SamplesConvertByKindPhotometryAndAlpha) {
    // Premultiplied 8-bit RGBA.
    FlatTiffFile premultiplied = plain_tiff(3, 1, 4, 8, 2, {100, 50, 0, 128, 200, 0, 0, 100, 9, 9, 9, 0});
    // Marks the fourth sample as premultiplied alpha. Colours are divided by it, rounded and
    // capped: 100 * 255 / 128 gives 199, 50 gives 100, 200 at alpha 100 would be 510 and becomes
    // 255, and alpha 0 turns the colours to 0.
    premultiplied.set(338, 3, {1});
    const Document straight = read_flat_tiff(premultiplied.bytes());
    EXPECT_EQ(layer_bytes(straight), (Bytes{199, 100, 0, 128, 255, 0, 0, 100, 0, 0, 0, 0}));

    // 12-bit samples 4095, 2048, 1 packed big end first: FFF 800 001.
    const Document twelve = read_flat_tiff(plain_tiff(1, 1, 3, 12, 2, {0xFF, 0xF8, 0x00, 0x00, 0x10}).bytes());
    EXPECT_EQ(twelve.color_state().depth, BitDepth::u16);
    // The full 12-bit range maps onto the full 16-bit range: 2048 * 65535 / 4095 is 32775.5018 and
    // rounds to 32776. A plain shift by four bits would give 65520 and 32768 for the first two
    // samples.
    EXPECT_EQ(sample_at<std::uint16_t>(twelve, 0), 65535);
    EXPECT_EQ(sample_at<std::uint16_t>(twelve, 1), 32776);
    EXPECT_EQ(sample_at<std::uint16_t>(twelve, 2), 16);

    // 32-bit unsigned gray, little-endian.
    Bytes words;
    for (std::uint32_t v : {4294967295u, 2147483648u, 1u}) {
        for (int i = 0; i < 4; ++i) {
            words.push_back(std::uint8_t(v >> (8 * i)));
        }
    }
    const Document wide = read_flat_tiff(plain_tiff(3, 1, 1, 32, 1, words).bytes());
    EXPECT_EQ(sample_at<std::uint16_t>(wide, 0), 65535);
    // 2147483648 * 65535 / 4294967295 lies just above 32767.5 and rounds up. The last sample, 1,
    // comes to far less than a half and becomes 0.
    EXPECT_EQ(sample_at<std::uint16_t>(wide, 3), 32768);
    EXPECT_EQ(sample_at<std::uint16_t>(wide, 6), 0);

    // Half floats 1, infinity and the smallest subnormal.
    FlatTiffFile half = plain_tiff(3, 1, 1, 16, 1, {0x00, 0x3C, 0x00, 0x7C, 0x01, 0x00});
    // Declares the samples as floating point; without it the same 16 bits would be read as
    // integers. Infinity then becomes 0, while the subnormal keeps its exact value of 2^-24.
    half.set(339, 3, {3});
    const Document halves = read_flat_tiff(half.bytes());
    EXPECT_EQ(sample_at<float>(halves, 0), 1.0f);
    EXPECT_EQ(sample_at<float>(halves, 3), 0.0f);
    EXPECT_EQ(sample_at<float>(halves, 6), std::ldexp(1.0f, -24));

    // Float WhiteIsZero gray with alpha: 0.25 reads 0.75; 2.5 alpha is 1.
    // Float RGB: 2.5 stays, NaN is 0.
    const auto floats = [](std::vector<float> values) {
        Bytes out;
        for (float v : values) {
            // Writes the bit pattern low byte first by shifting, so the result does not depend on
            // the byte order of the machine.
            const auto bits = std::bit_cast<std::uint32_t>(v);
            for (int i = 0; i < 4; ++i) {
                out.push_back(std::uint8_t(bits >> (8 * i)));
            }
        }
        return out;
    };
    FlatTiffFile white = plain_tiff(1, 1, 2, 32, 0, floats({0.25f, 2.5f}));
    white.set(339, 3, {3, 3});
    // Declares the second sample as alpha that is not premultiplied, so the gray is not divided by
    // it. Only the gray is inverted; the alpha is just limited to 1.
    white.set(338, 3, {2});
    const Document whites = read_flat_tiff(white.bytes());
    EXPECT_EQ(sample_at<float>(whites, 0), 0.75f);
    EXPECT_EQ(sample_at<float>(whites, 3), 1.0f);
    FlatTiffFile colour = plain_tiff(1, 1, 3, 32, 2, floats({2.5f, std::nanf(""), -0.5f}));
    colour.set(339, 3, {3});
    const Document colours = read_flat_tiff(colour.bytes());
    EXPECT_EQ(sample_at<float>(colours, 0), 2.5f);
    EXPECT_EQ(sample_at<float>(colours, 1), 0.0f);
    EXPECT_EQ(sample_at<float>(colours, 2), -0.5f);

    // 8-bit WhiteIsZero 0 is white; a palette value 0xFFFF is 255, 0x8080 is 128.
    EXPECT_EQ(layer_bytes(read_flat_tiff(plain_tiff(1, 1, 1, 8, 0, {0}).bytes())), (Bytes{255, 255, 255}));
    FlatTiffFile palette = plain_tiff(1, 1, 1, 8, 3, {1});
    std::vector<std::uint32_t> map(768, 0);
    // The colour map holds 256 reds, then 256 greens, then 256 blues, so index 1 uses entries 1,
    // 257 and 513. Its 16-bit values are 257 times the 8-bit ones: 0x8080 is 32896 = 128 * 257.
    // The blue entry stays 0.
    map[1] = 0xFFFF;
    map[256 + 1] = 0x8080;
    palette.set(320, 3, map);
    EXPECT_EQ(layer_bytes(read_flat_tiff(palette.bytes())), (Bytes{255, 128, 0}));

    // Without PhotometricInterpretation one sample is gray, four are RGB and one extra.
    FlatTiffFile gray = plain_tiff(1, 1, 1, 8, 1, {77});
    gray.tags.erase(262);
    EXPECT_EQ(layer_bytes(read_flat_tiff(gray.bytes())), (Bytes{77, 77, 77}));
    FlatTiffFile four = plain_tiff(1, 1, 4, 8, 2, {1, 2, 3, 4});
    // Nothing declares the fourth sample as alpha, so it becomes a channel of the document and the
    // layer keeps three.
    four.tags.erase(262);
    const Document fours = read_flat_tiff(four.bytes());
    EXPECT_EQ(layer_bytes(fours), (Bytes{1, 2, 3}));
    ASSERT_EQ(fours.channels().size(), 1u);
    EXPECT_EQ(fours.channels()[0].pixels().data()[0], 4);
}

TEST(FlatTiffReader, ExtraSamplesPastTheChannelLimitAreLeftOutWithANotice) {
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        // 63 samples are three colours and 60 extra ones. The limit of 56 counts the layer's own
        // channels too, which leaves 53, or 52 when the first extra sample becomes the layer's
        // alpha.
        FlatTiffFile file = plain_tiff(2, 1, 63, 8, 2, Bytes(126, 5));
        std::vector<std::uint32_t> kinds(60, 0);
        kinds[0] = alpha ? 2 : 0;
        file.set(338, 3, kinds);
        // Strip cut short too: both notices, in order.
        file.set(279, 4, {100});
        std::vector<std::string> notices;
        const Document document = read_flat_tiff(file.bytes(), {0, "Background", &notices});
        EXPECT_EQ(document.channels().size(), alpha ? 52u : 53u);
        EXPECT_EQ(only_layer(document).pixels().format().channel_count, alpha ? 4 : 3);
        EXPECT_EQ(notices, (std::vector<std::string>{kCutShort, kDropped}));
        // Without a list for notices the same channels are left out, just silently.
        const Document quiet = read_flat_tiff(file.bytes());
        EXPECT_EQ(quiet.channels().size(), document.channels().size());
    }
}

TEST(FlatTiffReader, PrintResolutionComesFromTheFileInPixelsPerInch) {
    struct Case {
        std::vector<std::uint32_t> x;  // numerator, denominator; empty: no tag
        std::uint16_t type;
        std::optional<std::uint32_t> unit;
        double ppi;
    };
    // Unit 2 is the inch, also assumed when the tag is missing; unit 3 is the centimetre, so 100
    // becomes 100 * 2.54 = 254. Unit 1 names no length and gives 72, as do a missing tag, a zero
    // numerator or denominator and a value that is not a fraction. Results are held between 1 and
    // 30000: 1/2 becomes 1 and 50000 becomes 30000.
    const std::vector<Case> cases = {
        {{300, 1}, 5, 2, 300}, {{300, 1}, 5, std::nullopt, 300}, {{100, 1}, 5, 3, 254},
        {{300, 1}, 5, 1, 72}, {{}, 5, 2, 72}, {{0, 1}, 5, 2, 72}, {{300, 0}, 5, 2, 72},
        {{300}, 4, 2, 72}, {{1, 2}, 5, 2, 1}, {{50000, 1}, 5, 2, 30000},
    };
    for (const Case& c : cases) {
        FlatTiffFile file = plain_tiff(1, 1, 3, 8, 2, {1, 2, 3});
        if (!c.x.empty()) {
            file.set(282, c.type, c.x);
        }
        if (c.unit) {
            file.set(296, *c.unit);
        }
        const Document document = read_flat_tiff(file.bytes());
        EXPECT_DOUBLE_EQ(document.print_settings().horizontal_resolution, c.ppi) << c.x.size() << " " << c.ppi;
        // Only the horizontal tag is written, so the vertical resolution stays at its default
        // whatever the other axis says.
        EXPECT_DOUBLE_EQ(document.print_settings().vertical_resolution, 72.0);
    }
}

}  // namespace
}  // namespace velmor::psd
