// Our own codecs beside ImageMagick doing the same work in process
// (MagickWand): decoding a file to RGBA pixels and encoding RGBA pixels to a
// file, 4096 × 4096 RGBA for BMP, TGA, PCX and ILBM, icons at 256 × 256 in
// seven sizes, GIF animations of 30 frames of 1024 × 1024 (quantised to 256
// colours by each side, and by us also beforehand, to time the coder
// alone). ImageMagick has no ILBM coder, and we have no GIF reader, so those
// rows have one side only.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "formats/bmp/bmp_codec.h"
#include "formats/flatten.h"
#include "formats/gif/gif_encoder.h"
#include "formats/ico/ico_codec.h"
#include "formats/iff/ilbm_codec.h"
#include "formats/pcx/pcx_codec.h"
#include "formats/tga/tga_codec.h"

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Smooth ramps with runs of equal pixels and a little noise, like a
// graphic with a photograph's gradients; alpha varies across the columns.
velmor::PixelBuffer picture(int width, int height, int frame = 0) {
    velmor::PixelBuffer pixels(width, height, velmor::PixelFormat::rgba8());
    // A fixed start for each frame number makes the pictures repeatable from run to run.
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(frame);
    std::uint8_t* p = pixels.data().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            // A linear congruential step that relies on unsigned wrap-around. The top three bits
            // are used below, giving 0 to 7, because the low bits of such a generator repeat after
            // short periods.
            noise = noise * 1664525u + 1013904223u;
            // One 8 × 8 block in three is a flat colour, along diagonals. The frame number moves
            // them: in the top row of blocks, block 0 is flat in frame 0 and block 2 in frame 1.
            const bool run = ((x / 8 + y / 8 + frame) % 3) == 0;
            // The cast keeps the low eight bits, so near the right edge ramp plus noise can wrap:
            // 254 + 7 = 261 is stored as 5.
            p[0] = static_cast<std::uint8_t>(run ? 40 : (x * 255 / width + (noise >> 29)));
            p[1] = static_cast<std::uint8_t>(run ? 200 : (y * 255 / height));
            p[2] = static_cast<std::uint8_t>(run ? 90 : ((x ^ y) & 255));
            // Alpha falls from 255 in the first column to 128 in the last at the widths used here,
            // so no pixel is fully transparent.
            p[3] = static_cast<std::uint8_t>(255 - (x * 128 / width));
        }
    }
    return pixels;
}

velmor::Document document_of(velmor::PixelBuffer pixels) {
    // The size is read before the pixels are moved away on the next line.
    velmor::Document document(pixels.width(), pixels.height(), velmor::PixelFormat::rgba8());
    document.add_pixel_layer("Picture", std::move(pixels));
    return document;
}

// One document feeds all the large encoding rows and the files to decode, and the ImageMagick rows
// take their pixels from its single layer, so both sides work on the same picture.
const velmor::Document& large_document() {
    static const velmor::Document document = document_of(picture(4096, 4096));
    return document;
}

const velmor::Document& icon_document() {
    static const velmor::Document document = document_of(picture(256, 256));
    return document;
}

// Ties ImageMagick's start-up and shutdown to the lifetime of one object, since wands may be used
// only between the two calls.
struct MagickSession {
    MagickSession() { MagickWandGenesis(); }
    ~MagickSession() { MagickWandTerminus(); }
};

// The static starts the library on the first call and shuts it down at program exit. Later calls
// cost next to nothing, so each ImageMagick benchmark calls this before touching a wand.
void require_magick() { static const MagickSession session; }

// An ImageMagick image of the RGBA pixels.
MagickWand* magick_image(const velmor::PixelBuffer& pixels) {
    MagickWand* wand = NewMagickWand();
    // CharPixel with the RGBA map means four bytes a pixel, rows packed, matching the rgba8
    // buffer. The caller owns the returned wand and has to destroy it.
    if (MagickConstituteImage(wand, static_cast<size_t>(pixels.width()), static_cast<size_t>(pixels.height()), "RGBA",
                              CharPixel, pixels.data().data()) == MagickFalse) {
        throw std::runtime_error("MagickConstituteImage failed");
    }
    return wand;
}

Bytes magick_encode(MagickWand* wand, const char* format) {
    MagickSetImageFormat(wand, format);
    size_t length = 0;
    // Writes all the images in the wand into one file, which is what lets the GIF row pass a whole
    // animation through here. The wand stays with the caller.
    unsigned char* blob = MagickGetImagesBlob(wand, &length);
    if (blob == nullptr) {
        throw std::runtime_error(std::string("ImageMagick could not encode ") + format);
    }
    Bytes bytes(blob, blob + length);
    // The blob is ImageMagick's memory and has to go back through its own release call, after the
    // copy into the vector.
    MagickRelinquishMemory(blob);
    return bytes;
}

// Every image of the file as RGBA pixels, as a caller of the decoder needs.
std::size_t magick_decode(const Bytes& file, const char* format) {
    MagickWand* wand = NewMagickWand();
    // The format is named before reading, because a blob has no file extension to go by and TGA
    // has no signature at its start.
    MagickSetFormat(wand, format);
    if (MagickReadImageBlob(wand, file.data(), file.size()) == MagickFalse) {
        DestroyMagickWand(wand);
        throw std::runtime_error(std::string("ImageMagick could not decode ") + format);
    }
    std::size_t total = 0;
    // After the reset, the first MagickNextImage call lands on the first image, so the loop visits
    // each one once. An icon file holds several.
    MagickResetIterator(wand);
    std::vector<std::uint8_t> rgba;
    while (MagickNextImage(wand) != MagickFalse) {
        const size_t width = MagickGetImageWidth(wand);
        const size_t height = MagickGetImageHeight(wand);
        // The buffer is reused between images and grows only for a larger one; a 256 × 256 image
        // needs 262,144 bytes.
        rgba.resize(width * height * 4);
        MagickExportImagePixels(wand, 0, 0, width, height, "RGBA", CharPixel, rgba.data());
        total += rgba.size();
    }
    DestroyMagickWand(wand);
    return total;
}

// ---- Encoding 4096 × 4096 RGBA.

template <class Encode>
void run_encode(benchmark::State& state, Encode&& encode) {
    for (auto _ : state) {
        // The output is freed at the end of each pass, so its release is timed too.
        Bytes bytes = encode();
        benchmark::DoNotOptimize(bytes.data());
        // Overwritten on each pass, so the last size is reported, beside the time it took to reach
        // it.
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
}

void BM_Ours_Encode_Bmp(benchmark::State& state) {
    run_encode(state, [] { return velmor::bmp::DocumentIo::write(large_document()); });
}
void BM_Ours_Encode_Tga(benchmark::State& state) {
    run_encode(state, [] { return velmor::tga::DocumentIo::write(large_document()); });
}
void BM_Ours_Encode_Pcx(benchmark::State& state) {
    run_encode(state, [] { return velmor::pcx::DocumentIo::write(large_document()); });
}
void BM_Ours_Encode_Ilbm(benchmark::State& state) {
    run_encode(state, [] { return velmor::ilbm::DocumentIo::write(large_document()); });
}

void magick_encode_large(benchmark::State& state, const char* format, const char* compression = nullptr) {
    require_magick();
    // A reference into the static document, which outlives the loop. Fetching it here also keeps
    // building the document out of the timing.
    const velmor::PixelBuffer& pixels = large_document().layers()[0].pixels();
    run_encode(state, [&] {
        // Handing the pixels to ImageMagick is inside the timed part, just as our writers start
        // from their own document.
        MagickWand* wand = magick_image(pixels);
        if (compression != nullptr) {
            MagickSetImageCompression(wand, RLECompression);
        }
        Bytes bytes = magick_encode(wand, format);
        DestroyMagickWand(wand);
        return bytes;
    });
}

void BM_Magick_Encode_Bmp(benchmark::State& state) { magick_encode_large(state, "BMP"); }
// TGA is the one row here that asks for run-length compression; BMP and PCX keep the coder's own
// choice.
void BM_Magick_Encode_Tga(benchmark::State& state) { magick_encode_large(state, "TGA", "RLE"); }
void BM_Magick_Encode_Pcx(benchmark::State& state) { magick_encode_large(state, "PCX"); }

// ---- Decoding our files of the same picture.

template <class Decode>
void run_decode(benchmark::State& state, const Bytes& file, Decode&& decode) {
    for (auto _ : state) {
        // The decoder returns a size or count, not the picture, so the decoded pixels are already
        // freed when it returns and that work is timed.
        benchmark::DoNotOptimize(decode(file));
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

const Bytes& file_of(const char* format) {
    // All four files are written on the first call, whichever format is asked for. The callers
    // fetch their file before the timed loop, so none of this is measured.
    static const Bytes bmp = velmor::bmp::DocumentIo::write(large_document());
    static const Bytes tga = velmor::tga::DocumentIo::write(large_document());
    static const Bytes pcx = velmor::pcx::DocumentIo::write(large_document());
    static const Bytes ilbm = velmor::ilbm::DocumentIo::write(large_document());
    const std::string name = format;
    // A name other than BMP, TGA or PCX falls through to the ILBM file, so a new format needs its
    // own branch.
    return name == "BMP" ? bmp : name == "TGA" ? tga : name == "PCX" ? pcx : ilbm;
}

template <class Io>
std::size_t ours_decode(const Bytes& file) {
    // Io can be any codec whose static read takes the bytes and returns a document with at least
    // one layer.
    const velmor::Document document = Io::read(file);
    return document.layers()[0].pixels().byte_size();
}

void BM_Ours_Decode_Bmp(benchmark::State& state) {
    run_decode(state, file_of("BMP"), [](const Bytes& f) { return velmor::bmp::DocumentIo::read(f).layers()[0].pixels().byte_size(); });
}
void BM_Ours_Decode_Tga(benchmark::State& state) { run_decode(state, file_of("TGA"), ours_decode<velmor::tga::DocumentIo>); }
void BM_Ours_Decode_Pcx(benchmark::State& state) { run_decode(state, file_of("PCX"), ours_decode<velmor::pcx::DocumentIo>); }
void BM_Ours_Decode_Ilbm(benchmark::State& state) {
    run_decode(state, file_of("ILBM"), ours_decode<velmor::ilbm::DocumentIo>);
}

void magick_decode_large(benchmark::State& state, const char* format) {
    require_magick();
    // Both sides decode the files our writers made, and magick_decode exports RGBA, so each ends
    // with pixels of the same kind.
    run_decode(state, file_of(format), [format](const Bytes& f) { return magick_decode(f, format); });
}

void BM_Magick_Decode_Bmp(benchmark::State& state) { magick_decode_large(state, "BMP"); }
void BM_Magick_Decode_Tga(benchmark::State& state) { magick_decode_large(state, "TGA"); }
void BM_Magick_Decode_Pcx(benchmark::State& state) { magick_decode_large(state, "PCX"); }

// ---- Icons: 256 × 256 in seven sizes.

const std::vector<int> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

void BM_Ours_Encode_Ico(benchmark::State& state) {
    velmor::ico::WriteOptions options;
    options.sizes = kIconSizes;
    options.nearest = false;
    run_encode(state, [&] { return velmor::ico::DocumentIo::write(icon_document(), options); });
}

void BM_Magick_Encode_Ico(benchmark::State& state) {
    require_magick();
    const velmor::PixelBuffer& pixels = icon_document().layers()[0].pixels();
    run_encode(state, [&] {
        MagickWand* wand = magick_image(pixels);
        // This list repeats kIconSizes as text. The two have to be changed together, or the sides
        // would write different sets of icons.
        MagickSetOption(wand, "icon:auto-resize", "16,24,32,48,64,128,256");
        Bytes bytes = magick_encode(wand, "ICO");
        DestroyMagickWand(wand);
        return bytes;
    });
}

// Both decoders read this one file, which is made before their loops begin.
const Bytes& icon_file() {
    // Bitmap entries on both sides: the 256 entry too, as no PNG coder is
    // installed here.
    static const Bytes file = [] {
        velmor::ico::WriteOptions options;
        options.sizes = kIconSizes;
        return velmor::ico::DocumentIo::write(icon_document(), options);
    }();
    return file;
}

void BM_Ours_Decode_Ico(benchmark::State& state) {
    run_decode(state, icon_file(), [](const Bytes& f) { return velmor::ico::DocumentIo::read(f).layers().size(); });
}

void BM_Magick_Decode_Ico(benchmark::State& state) {
    require_magick();
    run_decode(state, icon_file(), [](const Bytes& f) { return magick_decode(f, "ICO"); });
}

// ---- GIF animations: 30 frames of 1024 × 1024.

const std::vector<velmor::PixelBuffer>& gif_frames() {
    // Kept for the whole run, since all the GIF rows use the same frames: 30 × 1,024 × 1,024 × 4
    // bytes is 120 MiB.
    static const std::vector<velmor::PixelBuffer> frames = [] {
        std::vector<velmor::PixelBuffer> out;
        for (int i = 0; i < 30; ++i) {
            // The index shifts the flat blocks and the noise, so successive frames differ across
            // the whole picture.
            out.push_back(picture(1024, 1024, i));
        }
        return out;
    }();
    return frames;
}

void BM_Ours_Encode_Gif(benchmark::State& state) {
    run_encode(state, [] {
        std::vector<velmor::gif::GifFrame> frames;
        for (const velmor::PixelBuffer& pixels : gif_frames()) {
            velmor::IndexedFlattenResult indexed = velmor::indexed_rgba8_quantized(pixels, 128, velmor::QuantizeOptions{});
            // The palette and indices are moved out, so indexed is spent after this line. The 10
            // matches the delay given to the ImageMagick frames.
            frames.push_back({std::move(indexed.palette), indexed.transparent_index, 10, std::move(indexed.indices)});
        }
        return velmor::gif::encode_animation(1024, 1024, frames);
    });
}

// The coder alone, on frames quantised once beforehand.
void BM_Ours_Encode_Gif_Quantised(benchmark::State& state) {
    // Prepared outside the timed loop and reused by each pass. Set against BM_Ours_Encode_Gif,
    // which does this work inside its loop, the difference shows what quantising costs.
    std::vector<velmor::gif::GifFrame> frames;
    for (const velmor::PixelBuffer& pixels : gif_frames()) {
        velmor::IndexedFlattenResult indexed = velmor::indexed_rgba8_quantized(pixels, 128, velmor::QuantizeOptions{});
        frames.push_back({std::move(indexed.palette), indexed.transparent_index, 10, std::move(indexed.indices)});
    }
    run_encode(state, [&] { return velmor::gif::encode_animation(1024, 1024, frames); });
}

void BM_Magick_Encode_Gif(benchmark::State& state) {
    require_magick();
    run_encode(state, [] {
        MagickWand* animation = NewMagickWand();
        for (const velmor::PixelBuffer& pixels : gif_frames()) {
            MagickWand* frame = magick_image(pixels);
            MagickSetImageDelay(frame, 10);
            // MagickAddImage clones the image into the animation, so the frame's own wand can be
            // destroyed straight away; without that, 30 wands would leak on each pass.
            MagickAddImage(animation, frame);
            DestroyMagickWand(frame);
        }
        Bytes bytes = magick_encode(animation, "GIF");
        DestroyMagickWand(animation);
        return bytes;
    });
}

// Gives each row the same unit and a fixed three passes, so the two sides are averaged over equal
// numbers of runs.
#define OWN_CODEC_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(3)

// Benchmarks run in the order registered here. This row comes first and builds the large document
// and all four files before its loop, so the encoding rows after it find the document ready. The
// icon decoding rows do the same for the icon encoders.
OWN_CODEC_BENCH(BM_Ours_Decode_Bmp);
OWN_CODEC_BENCH(BM_Magick_Decode_Bmp);
OWN_CODEC_BENCH(BM_Ours_Encode_Bmp);
OWN_CODEC_BENCH(BM_Magick_Encode_Bmp);
OWN_CODEC_BENCH(BM_Ours_Decode_Tga);
OWN_CODEC_BENCH(BM_Magick_Decode_Tga);
OWN_CODEC_BENCH(BM_Ours_Encode_Tga);
OWN_CODEC_BENCH(BM_Magick_Encode_Tga);
OWN_CODEC_BENCH(BM_Ours_Decode_Pcx);
OWN_CODEC_BENCH(BM_Magick_Decode_Pcx);
OWN_CODEC_BENCH(BM_Ours_Encode_Pcx);
OWN_CODEC_BENCH(BM_Magick_Encode_Pcx);
OWN_CODEC_BENCH(BM_Ours_Decode_Ilbm);
OWN_CODEC_BENCH(BM_Ours_Encode_Ilbm);
OWN_CODEC_BENCH(BM_Ours_Decode_Ico);
OWN_CODEC_BENCH(BM_Magick_Decode_Ico);
OWN_CODEC_BENCH(BM_Ours_Encode_Ico);
OWN_CODEC_BENCH(BM_Magick_Encode_Ico);
OWN_CODEC_BENCH(BM_Ours_Encode_Gif);
OWN_CODEC_BENCH(BM_Ours_Encode_Gif_Quantised);
OWN_CODEC_BENCH(BM_Magick_Encode_Gif);

}  // namespace
