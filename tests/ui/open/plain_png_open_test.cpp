// Still RGB and RGBA PNG files of 8 and 16 bits open straight into the layer:
// files ImageMagick and libvips wrote (plain, interlaced, with another gamma,
// each row filter, data in many chunks) open with the samples ImageMagick
// reads raw and the framework's reader decodes, and the files that need the
// framework's conversions or that libpng refuses are left to it.

#include "formats/png/plain_png.h"

#include "formats/own_codec_test_support.h"
#include "ui/open/document_loading.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

using velmor::test::Bytes;
using velmor::test::run_command;
using velmor::test::shell_quoted;

// Opens PNG files that outside tools wrote and compares the layer's samples with those that
// ImageMagick, Pillow and the framework read from the same file. Each reader's answer is first
// brought to one layout, rows without padding and 16-bit samples with the low byte first, so that
// plain byte comparison works. Later tests edit the chunks of a real file to show which ones the
// plain reader declines, either at its header walk or when it decodes.
class PlainPngOpen : public ::testing::Test {
protected:
    velmor::test::ScratchFolder folder{"velmor-plain-png"};

    // %o may stand in the command several times; the filter cases use it five times to write,
    // convert and replace one file.
    std::filesystem::path made(const std::string& name, const std::string& command) {
        return velmor::test::made_by_command(folder, name, command);
    }
};

// ImageMagick's raw samples: 8-bit, or 16-bit little-endian as our buffers hold them.
Bytes magick_samples(const std::filesystem::path& path, bool alpha, bool sixteen) {
    // The sample order is named for 16 bits because the output has no header that could state it.
    const std::string depth = sixteen ? " -depth 16 -endian LSB " : " -depth 8 ";
    const auto out = run_command("/usr/bin/convert " + shell_quoted(path) + depth + (alpha ? "rgba:-" : "rgb:-"));
    // The command's output is binary here: the string is copied by its length, so zero bytes in
    // the samples survive.
    return Bytes(out.text.begin(), out.text.end());
}

// The framework's decoding of the file in the layer's layout.
Bytes framework_samples(const std::filesystem::path& path, bool alpha, bool sixteen) {
    const QImage read(QString::fromStdString(path.string()));
    // QImage has no 16-bit RGB format without a fourth channel, so both 16-bit kinds are read as
    // RGBA64 and the unwanted channel is skipped below.
    const QImage image = read.convertToFormat(sixteen ? QImage::Format_RGBA64
                                                      : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888));
    const int channels = alpha ? 4 : 3;
    const int sample = sixteen ? 2 : 1;
    Bytes bytes;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int stride = sixteen ? 8 : channels;
            // Stride and copied length differ only for 16-bit RGB: a pixel takes 8 bytes and 6 are
            // copied, so pixel 1 comes from bytes 8 to 13. The other kinds copy the whole pixel:
            // 3, 4 or 8 bytes.
            bytes.insert(bytes.end(), row + x * stride, row + x * stride + channels * sample);
        }
    }
    return bytes;
}

Bytes layer_samples(const Document& document) {
    const PixelBuffer& pixels = document.layers().at(0).pixels();
    Bytes bytes;
    // The bytes of a row that hold samples: 37 pixels of 16-bit RGB make 37 * 3 * 2 = 222. Rows
    // are stepped by the buffer's own stride, so any padding after them is left out.
    const std::size_t row = static_cast<std::size_t>(pixels.width()) * pixels.format().channel_count *
                            (pixels.format().depth == BitDepth::u16 ? 2 : 1);
    const std::uint8_t* data = pixels.const_bytes().data();
    for (int y = 0; y < pixels.height(); ++y) {
        bytes.insert(bytes.end(), data + y * pixels.stride_bytes(), data + y * pixels.stride_bytes() + row);
    }
    return bytes;
}

TEST_F(PlainPngOpen, FilesOpenWithTheSamplesOtherReadersSee) {
    struct Case {
        const char* name;
        std::string command;
        bool alpha;
        bool sixteen;
        bool magick_keeps_samples = true;  // ImageMagick applies a gamma other than sRGB's
    };
    const char* picture = "/usr/bin/convert -size 37x23 plasma:fractal -seed 4 ";
    const char* see_through = "/usr/bin/convert -size 37x23 gradient:'rgba(250,10,0,0.1)-rgba(0,40,255,0.9)' ";
    // The file rewritten by libvips with every row under one filter.
    const auto filtered = [](const std::string& format, const std::string& filter) {
        // The suffix stands in its own quotes right after %o, so the shell joins it to the path
        // and does not treat the brackets as a pattern. vips writes beside the original and mv
        // puts the result in its place, since the copy cannot read and write one file at once.
        return format + ":%o && /usr/bin/vips copy %o %o'.v.png[filter=" + filter + "]' && mv %o'.v.png' %o";
    };
    // Covers the five row filters at 8-bit RGB, then some of them with pixels of 4, 6 and 8 bytes,
    // because a filter's left neighbour lies one whole pixel back and that distance changes with
    // the format.
    const std::vector<Case> cases{
        {"none.png", filtered("-depth 8 PNG24", "none"), false, false},
        {"sub.png", filtered("-depth 8 PNG24", "sub"), false, false},
        {"up.png", filtered("-depth 8 PNG24", "up"), false, false},
        {"average.png", filtered("-depth 8 PNG24", "avg"), false, false},
        {"paeth.png", filtered("-depth 8 PNG24", "paeth"), false, false},
        {"paeth-rgba8.png", filtered("PNG32", "paeth"), true, false},
        {"average-rgb16.png", filtered("PNG48", "avg"), false, true},
        {"sub-rgba16.png", filtered("PNG64", "sub"), true, true},
        {"paeth-rgba16.png", filtered("PNG64", "paeth"), true, true},
        {"rgb8.png", "-depth 8 PNG24:%o", false, false},
        {"rgba8.png", "PNG32:%o", true, false},
        {"rgb16.png", "PNG48:%o", false, true},
        {"rgba16.png", "PNG64:%o", true, true},
        {"interlaced.png", "-interlace PNG -depth 8 PNG24:%o", false, false},
        {"gamma-one.png", "-set gamma 1.0 -depth 8 PNG24:%o", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Alpha cases start from a gradient whose opacity runs from 0.1 to 0.9, so an alpha
        // channel that was lost or mixed up with a colour shows in the samples.
        const auto path = made(c.name, std::string(c.alpha ? see_through : picture) + c.command);
        const Bytes bytes = velmor::test::read_bytes(path);
        const std::optional<png::PlainPngHeader> header = png::plain_png_header(bytes);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->alpha, c.alpha);
        EXPECT_EQ(header->sixteen_bit, c.sixteen);
        // Checked apart from the open, which could otherwise hide a failed decode by falling back
        // on the framework's reader.
        EXPECT_TRUE(png::decode_plain_png(bytes).has_value());
        const OpenDocumentResult opened =
            load_document_from_path(QString::fromStdString(path.string()), TiffPagesChoice::First, false);
        const Document& document = opened.document;
        ASSERT_EQ(document.layers().size(), 1U);
        EXPECT_EQ(document.width(), 37);
        EXPECT_EQ(document.height(), 23);
        const PixelFormat format = document.layers()[0].pixels().format();
        EXPECT_EQ(format.channel_count, c.alpha ? 4 : 3);
        EXPECT_EQ(format.depth, c.sixteen ? BitDepth::u16 : BitDepth::u8);
        EXPECT_EQ(document.layers()[0].name(), std::filesystem::path(c.name).stem().string());
        const Bytes samples = layer_samples(document);
        if (c.magick_keeps_samples) {
            EXPECT_EQ(samples, magick_samples(path, c.alpha, c.sixteen));
        }
        // Pillow's RGB and RGBA modes hold 8 bits a sample, so it cannot vouch for the 16-bit
        // files.
        if (!c.sixteen) {
            EXPECT_EQ(samples, velmor::test::pillow_pixels(path, c.alpha ? "RGBA" : "RGB"));
        }
        EXPECT_EQ(samples, framework_samples(path, c.alpha, c.sixteen));
    }
}

// A real file with one chunk put in before its image data (the walk reads no checksums).
Bytes with_chunk_before_data(Bytes file, const char* type, Bytes data) {
    // The length is written into the last of its four bytes alone, so the data must stay under 256
    // bytes.
    Bytes chunk{0, 0, 0, static_cast<std::uint8_t>(data.size())};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // Four zero bytes stand where the checksum belongs. This serves the header walk only; chunk()
    // below makes chunks with a true checksum.
    chunk.insert(chunk.end(), {0, 0, 0, 0});
    // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, data 13, checksum 4),
    // so the new chunk goes in at 33, before anything else in the file.
    file.insert(file.begin() + 8 + 25, chunk.begin(), chunk.end());
    return file;
}

TEST_F(PlainPngOpen, FilesNeedingTheFrameworksConversionsAreLeftToIt) {
    const Bytes rgb =
        velmor::test::read_bytes(made("plain.png", "/usr/bin/convert -size 4x3 xc:red -depth 8 PNG24:%o"));
    // The unedited file must be accepted first; otherwise the refusals below would not show that
    // the added chunk caused them.
    ASSERT_TRUE(png::plain_png_header(rgb).has_value());
    // For RGB this chunk names one colour as transparent, in three 16-bit samples. Here that is
    // the red the picture is filled with, so reading it as plain RGB would lose its transparency.
    EXPECT_FALSE(png::plain_png_header(with_chunk_before_data(rgb, "tRNS", {0, 255, 0, 0, 0, 0})).has_value());
    EXPECT_FALSE(png::plain_png_header(with_chunk_before_data(rgb, "eXIf", {'M', 'M', 0, 42})).has_value());
    // Announces an animation of two frames, which a reader of still pictures cannot stand for.
    EXPECT_FALSE(png::plain_png_header(with_chunk_before_data(rgb, "acTL", {0, 0, 0, 2, 0, 0, 0, 0})).has_value());
    // Gray and palette files in their usual forms, none of which stores RGB or RGBA samples.
    const struct {
        const char* name;
        const char* command;
    } others[] = {
        {"gray.png", "/usr/bin/convert -size 4x3 gradient: -depth 8 PNG8:%o"},
        {"palette.png", "/usr/bin/convert -size 4x3 xc:red PNG8:%o"},
        {"gray16.png", "/usr/bin/convert -size 4x3 gradient: -colorspace gray -depth 16 %o"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        EXPECT_FALSE(png::plain_png_header(velmor::test::read_bytes(made(other.name, other.command))).has_value());
    }
    // 40 bytes hold the signature and the header chunk (33) and 7 bytes more, so the walk runs out
    // inside the next chunk's length and type.
    EXPECT_FALSE(png::plain_png_header(Bytes(rgb.begin(), rgb.begin() + 40)).has_value());
    // Damaged image data: no pixels, and the framework's reader answers for the file.
    Bytes damaged = rgb;
    const char idat[] = "IDAT";
    // The search ends at idat + 4 to leave out the string's closing zero, and the final + 4 steps
    // over the type to the first byte of data.
    const auto data = std::search(damaged.begin(), damaged.end(), idat, idat + 4) + 4;
    ASSERT_LT(data + 2, damaged.end());
    // The low four bits of this byte name the compression method, 8 for deflate; the flip turns
    // them into 2. The chunk's stored checksum no longer fits either, so the refusal may come from
    // both.
    data[0] ^= 0x5A;  // the compressed stream's header
    data[1] ^= 0x5A;
    EXPECT_FALSE(png::decode_plain_png(damaged).has_value());
    // Takes away the 12 bytes of the end chunk and the last 4 of the chunk before it, which are
    // that chunk's checksum.
    EXPECT_FALSE(png::decode_plain_png(Bytes(rgb.begin(), rgb.end() - 16)).has_value());
}

// The CRC-32 that PNG uses, worked out bit by bit from the low end, starting from all ones and
// inverted at the close. For the four letters IEND it gives AE426082, and for no bytes 0.
std::uint32_t crc_of(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the
            // polynomial is mixed in only when the bit shifted out was 1.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

Bytes chunk(const char* type, const Bytes& data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    Bytes out{static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
              static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the start at byte 4. The stored
    // length counts the data alone, so 7 bytes of data make a chunk of 19.
    const std::uint32_t crc = crc_of(out.data() + 4, out.size() - 4);
    out.insert(out.end(), {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                           static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
    return out;
}

// The file with its one image data chunk cut into chunks of `piece` bytes,
// a text chunk put in after the first `text_after` of them when that is not 0.
Bytes data_in_chunks(const Bytes& file, std::size_t piece, std::size_t text_after = 0) {
    // Only the first image data chunk is cut up; what follows it is copied as it stands. `piece`
    // must be above 0, or the loop would never advance.
    const char idat[] = "IDAT";
    const auto type = std::search(file.begin(), file.end(), idat, idat + 4);
    const auto start = type - 4;
    // The four length bytes stand right before the type, high byte first. Each is widened before
    // its shift so that the high byte cannot overflow an int.
    const std::size_t length = (std::size_t{start[0]} << 24) | (std::size_t{start[1]} << 16) |
                               (std::size_t{start[2]} << 8) | std::size_t{start[3]};
    const Bytes data(type + 4, type + 4 + static_cast<std::ptrdiff_t>(length));
    Bytes out(file.begin(), start);
    for (std::size_t at = 0, count = 0; at < data.size(); at += piece, ++count) {
        // Tested before the piece is written, so with 3 the note stands between the third and
        // fourth pieces. When the data gives no more pieces than that, no note goes in.
        if (text_after != 0 && count == text_after) {
            const Bytes note = chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
            out.insert(out.end(), note.begin(), note.end());
        }
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
        // The last piece takes what is left: 20 bytes in pieces of 7 become 7, 7 and 6.
        const Bytes part = chunk("IDAT", Bytes(from, from + static_cast<std::ptrdiff_t>(std::min(piece, data.size() - at))));
        out.insert(out.end(), part.begin(), part.end());
    }
    // Steps over the old chunk's type (4), data and checksum (4), so the copy resumes at the next
    // chunk.
    out.insert(out.end(), type + 8 + static_cast<std::ptrdiff_t>(length), file.end());
    return out;
}

// The image data cut into many chunks decodes as one; a wrong checksum on
// image data, or data broken off by another chunk, is refused as libpng
// refuses it.
TEST_F(PlainPngOpen, ImageDataChunksAreJoinedAndTheirChecksumsHeld) {
    for (const char* format : {"-depth 8 PNG24", "PNG64"}) {
        SCOPED_TRACE(format);
        const Bytes file = velmor::test::read_bytes(
            made("chunks.png", std::string("/usr/bin/convert -size 37x23 plasma:fractal -seed 9 ") + format + ":%o"));
        const std::optional<PixelBuffer> whole = png::decode_plain_png(file);
        ASSERT_TRUE(whole.has_value());
        // At 7 bytes a chunk, most compressed codes and rows are spread over several chunks, so
        // the decoder has to carry its state across their borders.
        const std::optional<PixelBuffer> joined = png::decode_plain_png(data_in_chunks(file, 7));
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(joined->const_bytes(), whole->const_bytes());
        // PNG requires image data chunks to follow one another directly. The pieces and their
        // checksums are right here, so only the note between them can cause the refusal.
        EXPECT_FALSE(png::decode_plain_png(data_in_chunks(file, 7, 3)).has_value());
        Bytes wrong_checksum = data_in_chunks(file, 64);
        const char idat[] = "IDAT";
        const auto type = std::search(wrong_checksum.begin(), wrong_checksum.end(), idat, idat + 4);
        // From the type, 4 bytes of name and 64 of data lead to the first checksum byte. This
        // relies on the image data being at least 64 bytes long, so that the first piece is full.
        type[4 + 64] ^= 0x01;  // the first chunk's checksum; its data is as it was
        EXPECT_FALSE(png::decode_plain_png(wrong_checksum).has_value());
    }
}

}  // namespace
}  // namespace velmor::ui
