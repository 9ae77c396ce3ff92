// Layer channels decoded on many threads give what one thread gives: files of
// several layers, large enough to be split into row bands, in each channel
// compression, depth and colour mode, with user and real masks, damaged
// channels and fatal errors, and the independent writer's fixtures, opened
// through DocumentIo from memory on one thread and from a mapped file on all
// of them. The channels are encoded here (PackBits, zlib with and without
// prediction), not by the program, and RGB pixels are checked against the
// samples they were made from.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"
#include "formats/psd/document_reader.h"
#include "psd_layer_compare.h"
#include "psd_layer_file_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using testing::Bytes;
using testing::ChannelDraft;
using testing::Out;
using testing::RecordDraft;

// Enough workers to split the work even on a machine with one core; read
// once, before any decoding.
const bool kWorkersSet = setenv("VELMOR_RENDER_THREADS", "8", 1) == 0;

// Holds the single-thread switch on for as long as the object lives. The variable belongs to the
// whole process, and the destructor removes it instead of restoring an earlier value, so two of
// these must not be nested.
class ScopedSingleThread {
public:
    ScopedSingleThread() { setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1); }
    ~ScopedSingleThread() { unsetenv("VELMOR_RENDER_SINGLE_THREADED"); }
    // A copy would clear the variable when it was destroyed, while the original still counted on
    // it.
    ScopedSingleThread(const ScopedSingleThread&) = delete;
    ScopedSingleThread& operator=(const ScopedSingleThread&) = delete;
};

std::size_t sample_bytes(std::uint16_t depth) {
    return depth == 32 ? 4 : depth == 16 ? 2 : 1;
}

// A plane of big-endian samples with runs of three (so that PackBits writes
// both kinds of packet) and, at 32 bits, values outside 0..1.
Bytes sample_plane(int width, int height, std::uint16_t depth, std::uint32_t seed) {
    // The same size, depth and seed always give the same bytes, so a test can build a plane again
    // later and compare decoded pixels with it.
    Out out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the pattern doesn't depend on
            // the platform. Dividing x by 3 is what makes the runs: columns 0, 1 and 2 share one
            // value.
            std::uint32_t h = (std::uint32_t(x / 3) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ (seed * 83492791u);
            h = h * 2654435761u + seed;
            if (depth == 32) {
                // The remainder runs from 0 to 1499, which gives floats from -0.25 to 1.249.
                out.u32(std::bit_cast<std::uint32_t>(static_cast<float>(h % 1500) / 1000.0f - 0.25f));
            } else if (depth == 16) {
                out.u16(static_cast<std::uint16_t>(h >> 8));
            } else {
                out.u8(static_cast<std::uint8_t>(h >> 24));
            }
        }
    }
    return out.b;
}

// PackBits: runs of two or more bytes as repeats, the rest as literals.
Bytes packbits(const std::uint8_t* row, std::size_t size) {
    // For the row A A A B C this writes 254 A for the run of three, then 1 B C for two literals.
    Bytes out;
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = 1;
        while (i + run < size && run < 128 && row[i + run] == row[i]) {
            ++run;
        }
        if (run >= 2) {
            // A repeat header is 257 minus the run length: 255 for two bytes, 129 for the longest
            // run of 128. The header value 128 is never written.
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal packet starts with one byte already known to differ from the next and grows
        // until a pair of equal bytes begins, which is left for a repeat packet. It stops at 128
        // bytes, so its header, length minus 1, stays within 0 to 127.
        std::size_t literal = 1;
        while (i + literal < size && literal < 128 &&
               !(i + literal + 1 < size && row[i + literal] == row[i + literal + 1])) {
            ++literal;
        }
        out.push_back(static_cast<std::uint8_t>(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
    return out;
}

// Packs each row on its own, so no packet crosses a row boundary, and puts the table of packed row
// lengths ahead of the data. Table entries take four bytes in a PSB and two otherwise; a row here
// must therefore pack to less than 65536 bytes.
Bytes rle_data(const Bytes& plane, std::size_t row_bytes, std::size_t rows, bool psb) {
    Out table;
    Bytes body;
    for (std::size_t y = 0; y < rows; ++y) {
        const Bytes row = packbits(plane.data() + y * row_bytes, row_bytes);
        if (psb) {
            table.u32(static_cast<std::uint32_t>(row.size()));
        } else {
            table.u16(static_cast<std::uint16_t>(row.size()));
        }
        body.insert(body.end(), row.begin(), row.end());
    }
    return table.bytes(body).b;
}

Bytes deflate(const Bytes& data) {
    // compressBound gives the worst-case size. compress2 takes length as the room available and
    // changes it to the size used, to which the buffer is then cut.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    // EXPECT is used because the ASSERT macros return without a value and can't stand in a
    // function that returns Bytes.
    EXPECT_EQ(compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_BEST_SPEED), Z_OK);
    out.resize(length);
    return out;
}

// Each row's samples as differences to the one before; 32-bit rows are
// first split into their four byte planes.
Bytes predicted(const Bytes& plane, std::size_t width, std::size_t rows, std::uint16_t depth) {
    Bytes out = plane;
    const std::size_t row_bytes = width * sample_bytes(depth);
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* row = out.data() + y * row_bytes;
        if (depth == 16) {
            // Runs from the last sample down to the second, so the left neighbour still holds its
            // original value when it is subtracted. The first sample is kept as it is, and a width
            // of 0 or 1 skips the loop.
            for (std::size_t x = width; x-- > 1;) {
                const unsigned a = (row[2 * x] << 8) | row[2 * x + 1];
                const unsigned b = (row[2 * x - 2] << 8) | row[2 * x - 1];
                // The difference wraps at 16 bits: 0x0100 - 0x0102 is stored as 0xFFFE.
                const unsigned d = (a - b) & 0xFFFF;
                row[2 * x] = static_cast<std::uint8_t>(d >> 8);
                row[2 * x + 1] = static_cast<std::uint8_t>(d);
            }
            continue;
        }
        if (depth == 32) {
            // Needs a second buffer, as the bytes can't be rearranged in place this simply. Two
            // samples ABCD and EFGH become AE BF CG DH, the most significant bytes first.
            Bytes planes(row_bytes);
            for (std::size_t x = 0; x < width; ++x) {
                for (std::size_t k = 0; k < 4; ++k) {
                    planes[k * width + x] = row[x * 4 + k];
                }
            }
            std::memcpy(row, planes.data(), row_bytes);
        }
        // Shared by 8-bit rows and split 32-bit rows. At 32 bits the differences run across the
        // whole row, so the first byte of a plane is taken relative to the last byte of the plane
        // before it.
        for (std::size_t i = row_bytes; i-- > 1;) {
            row[i] = static_cast<std::uint8_t>(row[i] - row[i - 1]);
        }
    }
    return out;
}

// The stored data of one channel in `compression` (after the code).
Bytes encode(const Bytes& plane, int width, int height, std::uint16_t depth, std::uint16_t compression, bool psb) {
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    // 0 is raw, 1 is PackBits, 2 is zlib, and anything else is treated as 3, zlib with prediction.
    // An empty plane still gives a few bytes of zlib stream under 2 and 3.
    switch (compression) {
    case 0:
        return plane;
    case 1:
        return rle_data(plane, w * sample_bytes(depth), h, psb);
    case 2:
        return deflate(plane);
    default:
        return deflate(predicted(plane, w, h, depth));
    }
}

// Describes one layer to be generated: its rectangle as position and size, its channels and its
// masks. Setting real_mask alone also produces a user mask, because record_of writes the second
// whenever it writes the first.
struct LayerPlan {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::int16_t> ids;          // colour channels and -1
    std::vector<std::uint16_t> compressions;  // one per id, or one for all
    bool user_mask = false;
    bool real_mask = false;
};

// Describes one generated file. The members are filled by position in file_cases, so their order
// matters. deep does not alter the bytes; it is passed to the reader as its deep_editing option.
struct FileCase {
    std::string name;
    std::uint16_t mode = 3;
    std::uint16_t depth = 8;
    bool psb = false;
    bool deep = false;
    std::vector<LayerPlan> layers;
};

// A list with one entry applies to each channel; otherwise index must lie within the list.
std::uint16_t compression_of(const LayerPlan& layer, std::size_t index) {
    return layer.compressions.size() == 1 ? layer.compressions[0] : layer.compressions[index];
}

// The record of one planned layer; its channel planes go to `planes`.
RecordDraft record_of(const LayerPlan& layer, const FileCase& file, std::uint32_t seed,
                      std::vector<std::pair<std::int16_t, Bytes>>& planes) {
    RecordDraft record;
    record.left = layer.left;
    record.top = layer.top;
    record.right = layer.left + layer.width;
    record.bottom = layer.top + layer.height;
    record.name = "layer " + std::to_string(seed);
    for (std::size_t c = 0; c < layer.ids.size(); ++c) {
        // Each layer gets a block of 16 seeds, so no two planes of a file share one: layer 1 uses
        // 16 upwards for its channels and 30 and 31 for its masks, and layer 2 starts at 32.
        const Bytes plane = sample_plane(layer.width, layer.height, file.depth, seed * 16 + c);
        const std::uint16_t compression = compression_of(layer, c);
        record.channels.emplace_back(layer.ids[c], compression,
                                     encode(plane, layer.width, layer.height, file.depth, compression, file.psb));
        // The planes of successive layers are appended to one list, and expect_stored_samples
        // walks it in this same order. Mask planes are left out of it.
        planes.emplace_back(layer.ids[c], plane);
    }
    // Masks in their own rectangles, partly outside the layer.
    const int mw = layer.width / 2 + 3;
    const int mh = layer.height / 3 + 5;
    Out mask;
    // Edges are written as top, left, bottom, right. For the 301 x 700 layer at 0, 0 the mask is
    // 153 wide and 238 high and covers rows 2 to 239 and columns -1 to 151.
    mask.i32(layer.top + 2).i32(layer.left - 1).i32(layer.top + 2 + mh).i32(layer.left - 1 + mw);
    mask.u8(255).u8(0);
    // A second rectangle extends the mask data from 20 to 36 bytes. Its channel, -3, uses
    // compression 3 whatever the layer's plan says.
    if (layer.real_mask) {
        const int rw = layer.width / 3 + 1;
        const int rh = layer.height / 2 + 2;
        mask.u8(0).u8(0).i32(layer.top).i32(layer.left + 4).i32(layer.top + rh).i32(layer.left + 4 + rw);
        const Bytes plane = sample_plane(rw, rh, file.depth, seed * 16 + 14);
        record.channels.emplace_back(-3, 3, encode(plane, rw, rh, file.depth, 3, file.psb));
    } else {
        // Two filler bytes bring the data to 20 bytes when there is no second rectangle.
        mask.u16(0);
    }
    // The real mask is never written alone, since its rectangle follows that of the user mask in
    // the same data. Channel -2 takes the compression of the layer's first channel.
    if (layer.user_mask || layer.real_mask) {
        record.mask_data = mask.b;
        const Bytes plane = sample_plane(mw, mh, file.depth, seed * 16 + 15);
        const std::uint16_t compression = compression_of(layer, 0);
        record.channels.emplace_back(-2, compression, encode(plane, mw, mh, file.depth, compression, file.psb));
    }
    return record;
}

Bytes file_of(const std::vector<RecordDraft>& records, const FileCase& file) {
    testing::FileDraft draft;
    draft.psb = file.psb;
    draft.mode = file.mode;
    draft.depth = file.depth;
    // The canvas is larger than the biggest planned layer, 301 x 700, and has the same size for
    // each generated file.
    draft.width = 320;
    draft.height = 720;
    draft.channels = file.mode == 4 ? 4 : file.mode == 1 ? 1 : 3;
    draft.section = testing::layer_section(testing::layer_info_body(records, file.psb), file.psb);
    // Two zero bytes take the place of a merged image; options_for asks for the layers and
    // switches the composite off.
    draft.image_data = Bytes{0, 0};
    return testing::file_bytes(draft);
}

// Gives each test a temporary folder of its own, so that generated files can be opened by path,
// and removes it with its contents afterwards.
class PsdLayerChannels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kWorkersSet);
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-psd-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, which is why it needs the
        // writable data() and why pattern holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const Bytes& bytes, const std::string& name) const {
        const std::filesystem::path path = folder_ / (name + ".psd");
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the path is handed to a reader. The extension is .psd for the PSB
        // case too.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path folder_;
};

// The outcome of one attempt to open a file: either a document or an error message, plus the
// notices collected on the way. Keeping failures as data lets two opens be compared even when both
// fail.
struct Opened {
    std::optional<Document> document;
    std::vector<std::string> notices;
    std::string error;
};

// Sets the reader up to decode the layers instead of taking the merged image, and to keep the
// native planes so that they can be compared too. notices is stored as a pointer and must stay
// valid until the read has ended.
ReadOptions options_for(bool deep, std::vector<std::string>* notices) {
    ReadOptions options;
    options.keep_native_colors = true;
    options.prefer_composite = false;
    options.keep_composite = false;
    options.notices = notices;
    options.deep_editing = deep;
    return options;
}

// Runs read with options that collect notices into the result. A std::runtime_error becomes the
// error text, and notices gathered before it are kept; other exceptions pass through to the test.
template <typename Read>
Opened open_with(bool deep, Read&& read) {
    Opened opened;
    try {
        opened.document = read(options_for(deep, &opened.notices));
    } catch (const std::runtime_error& error) {
        opened.error = error.what();
    }
    return opened;
}

// From memory on the calling thread alone.
Opened open_single_threaded(const Bytes& bytes, bool deep) {
    // Must be a named object: it lives until the function returns, so the switch is still on while
    // the file is decoded.
    const ScopedSingleThread single;
    return open_with(deep, [&](ReadOptions options) { return DocumentIo::read(bytes, options); });
}

// From the mapped file, on every worker.
Opened open_parallel(const std::filesystem::path& path, bool deep) {
    return open_with(deep, [&](ReadOptions options) { return DocumentIo::read_file(path, options); });
}

// Compares native planes and mask pixel formats layer by layer. Both sides must agree on whether
// these are present before either is dereferenced. A failed ASSERT leaves just this helper, not
// the test that called it.
void expect_same_native_colors(const std::vector<Layer>& a, const std::vector<Layer>& b, const std::string& where) {
    ASSERT_EQ(a.size(), b.size()) << where;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string at = where + "/" + a[i].name();
        ASSERT_EQ(a[i].psd_native_colors() == nullptr, b[i].psd_native_colors() == nullptr) << at;
        if (a[i].psd_native_colors() != nullptr) {
            EXPECT_EQ(a[i].psd_native_colors()->planes, b[i].psd_native_colors()->planes) << at;
        }
        ASSERT_EQ(a[i].mask().has_value(), b[i].mask().has_value()) << at;
        if (a[i].mask()) {
            EXPECT_EQ(a[i].mask()->pixels.format(), b[i].mask()->pixels.format()) << at;
        }
    }
}

// Two opens that fail with the same message and notices count as equal, so callers that expect
// success have to check the error themselves.
void expect_same_open(const Opened& single, const Opened& parallel, const std::string& name) {
    EXPECT_EQ(single.error, parallel.error) << name;
    EXPECT_EQ(single.notices, parallel.notices) << name;
    ASSERT_EQ(single.document.has_value(), parallel.document.has_value()) << name;
    if (single.document) {
        testing::expect_same_layers(single.document->layers(), parallel.document->layers(), name);
        expect_same_native_colors(single.document->layers(), parallel.document->layers(), name);
    }
}

// Sizes straddle the row bands: several bands, one band, one pixel, none.
std::vector<LayerPlan> layers_with(std::vector<std::int16_t> ids, std::vector<std::uint16_t> compressions,
                                   bool masks) {
    // The 0 x 0 layer still lists its channels, whose planes are empty. The second layer begins at
    // column -5, outside the canvas. The last one asks for a real mask alone, which brings a user
    // mask with it.
    return {
        LayerPlan{0, 0, 301, 700, ids, compressions, masks, masks},
        LayerPlan{-5, 12, 17, 33, ids, compressions, masks, false},
        LayerPlan{7, 9, 1, 1, ids, compressions, false, false},
        LayerPlan{3, 3, 0, 0, ids, compressions, false, false},
        LayerPlan{20, 40, 256, 513, ids, compressions, false, masks},
    };
}

// Transparency, -1, is stored ahead of red, green and blue, although it ends up as the fourth
// channel of a pixel.
const std::vector<std::int16_t> kRgba{-1, 0, 1, 2};

// In the mixed case the list {0, 1, 2, 3} pairs up with the channels by position: transparency
// raw, red PackBits, green zlib, blue zlib with prediction. The 16-bit RGB prediction data is
// opened both deep and reduced to 8 bits.
std::vector<FileCase> file_cases() {
    return {
        {"rgb8_rle", 3, 8, false, false, layers_with(kRgba, {1}, true)},
        {"rgb8_zip", 3, 8, false, false, layers_with(kRgba, {2}, true)},
        {"rgb8_zip_prediction", 3, 8, false, false, layers_with(kRgba, {3}, true)},
        {"rgb8_raw_rle_zip_mixed", 3, 8, false, false, layers_with(kRgba, {0, 1, 2, 3}, true)},
        {"rgb8_psb_rle", 3, 8, true, false, layers_with({0, 1, 2}, {1}, true)},
        {"rgb16_rle_deep", 3, 16, false, true, layers_with(kRgba, {1}, true)},
        {"rgb16_zip_prediction_deep", 3, 16, false, true, layers_with(kRgba, {3}, true)},
        {"rgb16_zip_prediction_8bit", 3, 16, false, false, layers_with(kRgba, {3}, true)},
        {"rgb32_zip_prediction_deep", 3, 32, false, true, layers_with(kRgba, {3}, true)},
        {"rgb32_rle_8bit", 3, 32, false, false, layers_with(kRgba, {1}, true)},
        {"cmyk8_rle", 4, 8, false, false, layers_with({-1, 0, 1, 2, 3}, {1}, true)},
        {"cmyk16_zip_deep", 4, 16, false, true, layers_with({0, 1, 2, 3}, {2}, false)},
        {"gray8_zip_prediction", 1, 8, false, false, layers_with({-1, 0}, {3}, true)},
        {"gray16_rle_deep", 1, 16, false, true, layers_with({-1, 0}, {1}, true)},
        {"lab8_raw", 9, 8, false, false, layers_with({0, 1, 2}, {0}, false)},
    };
}

// The pixels of an RGB file against the planes they were made from.
void expect_stored_samples(const Document& document, const FileCase& file,
                           const std::vector<std::pair<std::int16_t, Bytes>>& planes) {
    const std::vector<Layer>& layers = document.layers();
    ASSERT_EQ(layers.size(), file.layers.size()) << file.name;
    // Runs on across layers and is advanced once per channel, including those of the empty layer;
    // skipping one would pair later channels with the wrong plane.
    std::size_t plane = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const LayerPlan& plan = file.layers[i];
        const PixelBuffer& pixels = layers[i].pixels();
        const std::size_t bytes = file.deep ? sample_bytes(file.depth) : 1;
        // An opaque bottom layer is widened to the canvas.
        const int dx = plan.left - layers[i].bounds().x;
        // Subtracting the actual bounds turns positions in the planned layer into positions in the
        // buffer, whichever rectangle the reader gave it.
        const int dy = plan.top - layers[i].bounds().y;
        for (const std::int16_t id : plan.ids) {
            const Bytes& stored = planes[plane++].second;
            const std::size_t target = id < 0 ? 3 : std::size_t(id);
            const std::size_t n = std::size_t(plan.width) * std::size_t(plan.height);
            // Checks one sample in 97. As 97 shares no factor with the widths 301, 17 and 256, the
            // samples move through the columns instead of staying in a few.
            for (std::size_t p = 0; p < n; p += 97) {
                const std::uint8_t* sample = stored.data() + p * sample_bytes(file.depth);
                const int x = int(p % std::size_t(plan.width)) + dx;
                const int y = int(p / std::size_t(plan.width)) + dy;
                const std::uint8_t* got = pixels.pixel(x, y) + target * bytes;
                if (file.deep) {
                    for (std::size_t b = 0; b < bytes; ++b) {
                        // The file stores the most significant byte first and the buffer holds it
                        // last, so the bytes are compared in reverse.
                        ASSERT_EQ(got[b], sample[bytes - 1 - b]) << file.name << " layer " << i << " pixel " << p;
                    }
                } else if (file.depth == 16) {
                    // Scales 0..65535 to 0..255 with rounding: 65535 gives 255, 128 gives 0 and
                    // 129 gives 1. For 32-bit files opened at 8 bits no stored sample is compared
                    // here; they are covered by the comparison of the two opens.
                    ASSERT_EQ(got[0], ((sample[0] << 8 | sample[1]) + 128) / 257) << file.name << " " << p;
                } else if (file.depth == 8) {
                    ASSERT_EQ(got[0], sample[0]) << file.name << " layer " << i << " pixel " << p;
                }
            }
        }
    }
}

TEST_F(PsdLayerChannels, ManyThreadsDecodeWhatOneThreadDecodes) {
    // With a single worker both opens would take the same path and the comparison would prove
    // nothing.
    ASSERT_GT(hardware_worker_threads(), 1);
    for (const FileCase& file : file_cases()) {
        std::vector<RecordDraft> records;
        std::vector<std::pair<std::int16_t, Bytes>> planes;
        for (std::size_t i = 0; i < file.layers.size(); ++i) {
            // Seeds start at 1 and name the layers as well. planes is shared by the layers of the
            // file so that it matches the running index in expect_stored_samples.
            records.push_back(record_of(file.layers[i], file, std::uint32_t(i + 1), planes));
        }
        const Bytes bytes = file_of(records, file);
        const Opened single = open_single_threaded(bytes, file.deep);
        const Opened parallel = open_parallel(write(bytes, file.name), file.deep);
        // Checked apart from the comparison, which would also be satisfied by two identical
        // failures.
        ASSERT_EQ(single.error, "") << file.name;
        expect_same_open(single, parallel, file.name);
        if (file.mode == 3) {
            expect_stored_samples(*parallel.document, file, planes);
        }
    }
}

// The independent writer's files: their layers and masks, RLE, ZIP and 16 bits.
TEST_F(PsdLayerChannels, FixturesOpenAlikeOnOneThreadAndMany) {
    const std::filesystem::path folder = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd";
    std::size_t files = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        // The folder also keeps inputs that are no Photoshop files.
        if (entry.path().extension() != ".psd" && entry.path().extension() != ".psb") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const bool deep : {false, true}) {
            const std::string name = entry.path().filename().string() + (deep ? " deep" : "");
            const Opened single = open_single_threaded(bytes, deep);
            EXPECT_EQ(single.error, "") << name;
            expect_same_open(single, open_parallel(entry.path(), deep), name);
        }
        ++files;
    }
    // Without this a folder holding no matching files would pass with nothing compared.
    EXPECT_GE(files, 13u);
}

// An 8-bit RGB file case without planned layers.
FileCase named(const std::string& name) {
    FileCase file;
    file.name = name;
    return file;
}

// A layer big enough for many bands, channels as given.
RecordDraft big_record(std::vector<ChannelDraft> channels) {
    RecordDraft record;
    record.right = 300;
    record.bottom = 700;
    record.name = "big";
    record.channels = std::move(channels);
    return record;
}

// The plane is 300 x 700, the size big_record gives its layer; the two must be changed together.
// The 700 rows also reappear in the expected notices.
ChannelDraft channel(std::int16_t id, std::uint16_t compression, std::uint32_t seed) {
    const Bytes plane = sample_plane(300, 700, 8, seed);
    return ChannelDraft(id, compression, encode(plane, 300, 700, 8, compression, false));
}

TEST_F(PsdLayerChannels, DamagedChannelsAreCountedAlikeAndKeepTheRest) {
    // A ZIP stream cut in half, a ZIP stream with a broken checksum, an RLE
    // channel whose rows run past its data and RLE rows that overrun their row.
    ChannelDraft cut = channel(0, 2, 40);
    cut.data.resize(cut.data.size() / 2);
    ChannelDraft checksum = channel(1, 3, 41);
    // A zlib stream ends in its checksum, so changing the last byte spoils that alone and leaves
    // the compressed data intact. XOR with a nonzero value is certain to change it.
    checksum.data.back() ^= 0x5A;
    ChannelDraft short_rle = channel(2, 1, 42);
    // The table of row lengths is left alone, so the rows together still claim nine bytes more
    // than are there.
    short_rle.data.resize(short_rle.data.size() - 9);
    // Rows of runs of three end in a two-byte repeat: moving row 5's last
    // packet to row 6 leaves row 5 short and makes row 6 overrun.
    ChannelDraft overrun = channel(1, 1, 43);
    // Row y has its two-byte length at 2 * y, low byte second, so these are the low bytes for rows
    // 5 and 6. Taking 2 from one and adding 2 to the other keeps the sum, and row 7 onwards still
    // start in the right place. A row packs to at most 100 repeats of two bytes, 200 in all, so
    // the addition never carries.
    overrun.data[2 * 5 + 1] = static_cast<std::uint8_t>(overrun.data[2 * 5 + 1] - 2);
    overrun.data[2 * 6 + 1] = static_cast<std::uint8_t>(overrun.data[2 * 6 + 1] + 2);

    const std::vector<std::vector<RecordDraft>> files = {
        {big_record({channel(-1, 2, 1), cut, channel(1, 2, 3), channel(2, 2, 4)})},
        {big_record({channel(0, 3, 5), channel(0, 3, 6), checksum, channel(2, 1, 7)}),
         big_record({channel(-1, 1, 8), channel(0, 1, 9), channel(1, 1, 10), short_rle})},
        {big_record({channel(0, 1, 11), overrun, channel(2, 0, 12)}),
         big_record({channel(-1, 2, 13), channel(0, 2, 14), channel(1, 2, 15), channel(2, 2, 16)})},
    };
    int index = 0;
    for (const std::vector<RecordDraft>& records : files) {
        const std::string name = "damaged" + std::to_string(index++);
        const Bytes bytes = file_of(records, named(name));
        const Opened single = open_single_threaded(bytes, false);
        const Opened parallel = open_parallel(write(bytes, name), false);
        ASSERT_EQ(single.error, "") << name;
        // Damage is gathered into one notice per file, also when it is spread over two layers as
        // in the second file.
        ASSERT_EQ(single.notices.size(), 1u) << name;
        expect_same_open(single, parallel, name);
    }
    // The cut channel counts for its 700 rows. In the second file the bad checksum and the short
    // RLE channel count 700 each, giving 1400, though just the end of the RLE data is missing. In
    // the third, one of the two altered rows is counted; the space after "row" rules out the
    // plural.
    const std::vector<std::string> counts = {"700 compressed image rows", "1400 compressed image rows",
                                             "1 compressed image row "};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Opened opened = open_single_threaded(file_of(files[i], named("count")), false);
        ASSERT_EQ(opened.notices.size(), 1u);
        // rfind with position 0 can match at the start of the text alone, so this tests for a
        // prefix.
        EXPECT_EQ(opened.notices[0].rfind(counts[i], 0), 0u) << opened.notices[0];
    }

    // The cut red channel leaves red at 0 and the other channels whole.
    const Opened first = open_parallel(write(file_of(files[0], named("cut")), "cut"), false);
    ASSERT_TRUE(first.document);
    const PixelBuffer& pixels = first.document->layers()[0].pixels();
    // Seed 3 is the one given to the green channel of the first file, so this rebuilds the plane
    // that was stored.
    const Bytes green = sample_plane(300, 700, 8, 3);
    for (std::size_t p = 0; p < green.size(); p += 101) {
        const std::uint8_t* pixel = pixels.pixel(int(p % 300), int(p / 300));
        ASSERT_EQ(pixel[0], 0) << p;
        ASSERT_EQ(pixel[1], green[p]) << p;
    }
    // Of two red channels the later one wins; the corrupt green is absent.
    const Opened second = open_parallel(write(file_of(files[1], named("two")), "two"), false);
    ASSERT_TRUE(second.document);
    const PixelBuffer& two = second.document->layers()[0].pixels();
    // Seed 6 belongs to the second of the two channels with id 0; seed 5 made the one it replaces.
    const Bytes red = sample_plane(300, 700, 8, 6);
    for (std::size_t p = 0; p < red.size(); p += 101) {
        const std::uint8_t* pixel = two.pixel(int(p % 300), int(p / 300));
        ASSERT_EQ(pixel[0], red[p]) << p;
        // Nothing of the green channel is kept once its checksum fails, even though its compressed
        // data was not touched.
        ASSERT_EQ(pixel[1], 0) << p;
    }
}

TEST_F(PsdLayerChannels, TheFirstErrorInFileOrderEndsTheRead) {
    // Overrides the length recorded for a channel without touching its data. The draft is taken by
    // value, so the caller's copy stays as it was.
    const auto with_length = [](ChannelDraft draft, std::uint64_t length) {
        draft.length = length;
        return draft;
    };
    // A channel's length includes its two-byte compression code, so a length of 1 cannot be valid.
    RecordDraft invalid = big_record({channel(0, 1, 20), with_length(channel(1, 1, 21), 1), channel(2, 1, 22)});
    // Data cut short: the last record's channels claim more than the file holds.
    RecordDraft truncated = big_record({channel(0, 2, 23), channel(1, 2, 24)});
    // The length that would be right is the data size plus 2 for the code; the extra 100,000,000
    // reaches far past the end of the file.
    truncated.channels[1].length = truncated.channels[1].data.size() + 2 + 100000000;
    // Both faults occur in each file, in opposite order, and the message must be that of the
    // record stored first. Intact layers come before them, so there is good data to decode ahead
    // of the fault.
    const std::vector<std::pair<std::vector<RecordDraft>, std::string>> cases = {
        {{big_record({channel(0, 1, 25)}), big_record({channel(0, 2, 26)}), invalid, truncated},
         "Invalid PSD layer channel length"},
        {{big_record({channel(0, 3, 27)}), truncated, invalid}, "PSD layer channel data is truncated"},
    };
    int index = 0;
    for (const auto& [records, message] : cases) {
        const std::string name = "error" + std::to_string(index++);
        const Bytes bytes = file_of(records, named(name));
        const Opened single = open_single_threaded(bytes, false);
        const Opened parallel = open_parallel(write(bytes, name), false);
        EXPECT_EQ(single.error, message) << name;
        EXPECT_EQ(parallel.error, message) << name;
        // A fatal error yields no document at all, not one holding the layers ahead of the fault.
        EXPECT_FALSE(parallel.document) << name;
    }
}

}  // namespace
}  // namespace velmor::psd
