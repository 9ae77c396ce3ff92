// The interpreter's images: image XObjects and inline images expanded from
// their samples to RGBA through their colour space, stencil masks painted
// with the fill, colour keys and transparency masks applied, or JPEG and
// the other image codecs handed on still encoded.

#include "core/color/icc_transform.h"
#include "formats/pdf/pdf_interpreter_p.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor::pdf {

namespace {

// At four bytes a pixel this caps an expanded image at 320 MB. Callers check it with a 64-bit
// product, because two int dimensions can overflow when multiplied.
constexpr std::int64_t kMaxImagePixels = 80'000'000;
// More components than any colour space carries; ICC profiles hold at most 15.
constexpr int kMaxSampleComponents = 32;
constexpr const char* kImageTooLargeNotice = "A PDF image was too large to import and was skipped.";
constexpr const char* kUndecodableImageNotice =
    "A PDF image used a colour format Velmor could not decode and was skipped.";
constexpr const char* kMaskTooLargeNotice =
    "A PDF image transparency mask was too large to import; the image imported opaque.";
constexpr const char* kMaskCodecNotice =
    "A PDF image's transparency mask used a codec Velmor could not decode; the image imported opaque.";

// Clamping before the cast keeps huge values from wrapping into plausible sizes, while a negative
// value stays negative so that the callers' checks for sizes below 1 catch it.
int dimension(const Object& value) {
    return static_cast<int>(std::clamp<std::int64_t>(value.integer(0), -1, INT32_MAX));
}

// Only the first number counts: [1 0] inverts, while [0 1] or a missing array does not.
bool decode_inverts(const File& file, const Object& image) {
    const std::vector<double> decode = file.numbers(file.get_any(image, "Decode", "D"));
    return !decode.empty() && decode.front() == 1;
}

// Rows of ceil(width / 8) bytes, most significant bit first; a 0 bit paints
// unless inverted. Pixels past the data stay transparent black.
std::vector<std::uint8_t> expand_stencil(std::span<const std::uint8_t> data, int width, int height, bool invert,
                                         RgbColor color) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> pixels(w * h * 4, 0);
    // Each row starts on a byte boundary, so a width of 10 takes 2 bytes and leaves 6 bits unused.
    const std::size_t row_bytes = (w + 7) / 8;
    for (std::size_t i = 0; i < h; ++i) {
        for (std::size_t j = 0; j < w; ++j) {
            const std::size_t at = i * row_bytes + j / 8;
            // Ends this row only, but the rows after it start even further on and stop at once as
            // well.
            if (at >= data.size()) {
                break;
            }
            const bool bit = ((data[at] >> (7 - j % 8)) & 1) != 0;
            std::uint8_t* pixel = &pixels[(i * w + j) * 4];
            pixel[0] = color.r;
            pixel[1] = color.g;
            pixel[2] = color.b;
            // A 0 bit without inversion and a 1 bit with it both compare equal and become opaque;
            // the rest keep the colour with alpha 0.
            pixel[3] = bit == invert ? 255 : 0;
        }
    }
    return pixels;
}

// Sample k of a row, most significant bits first; 0 past the data.
std::uint32_t sample_at(std::span<const std::uint8_t> data, std::size_t row_start, std::size_t index, int bits) {
    if (bits == 8) {
        const std::size_t at = row_start + index;
        return at < data.size() ? data[at] : 0;
    }
    if (bits == 16) {
        // 16-bit samples are big-endian, and a missing half reads as 0.
        const std::size_t at = row_start + index * 2;
        const std::uint32_t high = at < data.size() ? data[at] : 0;
        const std::uint32_t low = at + 1 < data.size() ? data[at + 1] : 0;
        return (high << 8) | low;
    }
    // Leaves 1, 2 and 4 bits, which divide a byte evenly, so a sample never crosses into the next
    // one. With 4 bits, index 3 starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
    const std::size_t bit = index * static_cast<std::size_t>(bits);
    const std::size_t at = row_start + bit / 8;
    if (at >= data.size()) {
        return 0;
    }
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    return (data[at] >> shift) & ((1U << bits) - 1);
}

}  // namespace

// Transforms are cached by the address of the working space, so a space must stay alive and in
// place as long as the cache is used. The result is null when no transform can be built from the
// profile.
std::shared_ptr<const CmykToRgbTransform> Interpreter::cmyk_transform(const CmykWorkingSpace& space) {
    if (const auto cached = transforms_.find(&space); cached != transforms_.end()) {
        return cached->second;
    }
    std::shared_ptr<const CmykToRgbTransform> transform;
    if (std::optional<CmykToRgbTransform> built = CmykToRgbTransform::from_icc_profile(space.profile_bytes())) {
        transform = std::make_shared<const CmykToRgbTransform>(std::move(*built));
    }
    // A failure is stored as null too, so a bad profile is tried only once and not for each image
    // that uses it.
    transforms_.emplace(&space, transform);
    return transform;
}

// Turns packed samples into RGBA, four bytes a pixel, and returns an empty vector for a depth,
// colour space or size it does not handle. The caller must have bounded width * height already, as
// the buffer is allocated here without a limit. Data that ends early reads as zero samples instead
// of failing.
std::vector<std::uint8_t> Interpreter::expand_samples(std::span<const std::uint8_t> data, int width, int height,
                                                      int bits, const ColorSpace& space,
                                                      const std::vector<double>& color_key,
                                                      const std::vector<double>& decode) {
    if ((bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || space.kind == ColorSpace::pattern ||
        space.kind == ColorSpace::unsupported || width <= 0 || height <= 0 ||
        space.components > kMaxSampleComponents) {
        return {};
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto n = static_cast<std::size_t>(std::max(1, space.components));
    // Rows are padded to whole bytes: 5 pixels of 3 components at 4 bits are 60 bits, so 8 bytes.
    const std::size_t row_bytes = (static_cast<std::size_t>(bits) * w * n + 7) / 8;
    std::vector<std::uint8_t> pixels(w * h * 4, 0);

    const bool indexed = space.kind == ColorSpace::indexed;
    const bool lab = space.kind == ColorSpace::lab;
    const double top = static_cast<double>((1U << bits) - 1);
    // Each component's value at sample 0 and its step per sample: the
    // image's Decode array when it covers every component, else the
    // defaults (0 to 1; the index range for Indexed; 0 to 100 for L*).
    std::vector<double> low(n, 0.0);
    std::vector<double> step(n, indexed ? 1.0 : 1.0 / top);
    if (lab) {
        step[0] = 100 / top;
    }
    // A Decode array too short for all components is ignored as a whole. A full one may run
    // backwards: [1 0] at 8 bits gives low 1 and step -1/255, so sample 255 becomes 0.
    const bool decoded = decode.size() >= 2 * n;
    if (decoded) {
        for (std::size_t k = 0; k < n; ++k) {
            low[k] = decode[2 * k];
            step[k] = (decode[2 * k + 1] - decode[2 * k]) / top;
        }
    }

    // Converts plain 8-bit CMYK a row at a time through an ICC profile, the colour space's own if
    // it has one, else the interpreter's. A Decode array rules this out because the samples go in
    // without being remapped. With no profile or no usable transform, control falls through to the
    // general loop below.
    if (bits == 8 && space.kind == ColorSpace::cmyk && n == 4 && !decoded) {
        const CmykWorkingSpace& through = space.profile ? *space.profile : *cmyk_;
        if (through.has_profile()) {
            if (const std::shared_ptr<const CmykToRgbTransform> transform = cmyk_transform(through)) {
                std::vector<std::uint8_t> inks(w * 4);
                std::vector<std::uint8_t> rgb(w * 3);
                for (std::size_t i = 0; i < h; ++i) {
                    for (std::size_t k = 0; k < w * 4; ++k) {
                        const std::size_t at = i * row_bytes + k;
                        // The transform gets the ink values inverted, and a missing sample becomes
                        // 255, the same as a 0 sample.
                        inks[k] = at < data.size() ? static_cast<std::uint8_t>(255 - data[at]) : 255;
                    }
                    transform->convert(inks.data(), rgb.data(), w);
                    std::uint8_t* out = &pixels[i * w * 4];
                    for (std::size_t j = 0; j < w; ++j) {
                        out[j * 4] = rgb[j * 3];
                        out[j * 4 + 1] = rgb[j * 3 + 1];
                        out[j * 4 + 2] = rgb[j * 3 + 2];
                        out[j * 4 + 3] = 255;
                    }
                }
                return pixels;
            }
        }
    }

    // A key needs a minimum and a maximum for each component; an empty or short one turns keying
    // off.
    const bool keyed = color_key.size() >= 2 * n;
    // A one-component space maps each of the few possible samples once.
    std::vector<RgbColor> table;
    std::vector<double> components(n);
    // RGB converts each component on its own, so each has a table of its own.
    std::array<std::array<std::uint8_t, 256>, 3> channels{};
    const bool rgb_tables = space.kind == ColorSpace::rgb && n == 3 && bits <= 8;
    if (rgb_tables) {
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t s = 0; s < (std::size_t{1} << bits); ++s) {
                // The first channel's conversion serves all three, so its result is read from .r
                // whichever component the table is for.
                channels[k][s] = to_rgb_color(low[k] + static_cast<double>(s) * step[k], 0, 0).r;
            }
        }
    }
    // At most 256 colour conversions replace one per pixel, which matters for Indexed and other
    // costly spaces. Samples of 16 bits are converted pixel by pixel instead.
    if (n == 1 && bits <= 8) {
        table.resize(std::size_t{1} << bits);
        for (std::size_t s = 0; s < table.size(); ++s) {
            components[0] = low[0] + static_cast<double>(s) * step[0];
            table[s] = color_from_components(space, components);
        }
    }
    // The fixed size is enough only because the check at the top rejects spaces with more than
    // kMaxSampleComponents.
    std::array<std::uint32_t, kMaxSampleComponents> raw{};
    for (std::size_t i = 0; i < h; ++i) {
        const std::size_t row_start = i * row_bytes;
        for (std::size_t j = 0; j < w; ++j) {
            for (std::size_t k = 0; k < n; ++k) {
                // Components are interleaved, so pixel j starts at sample j * n of its row.
                raw[k] = sample_at(data, row_start, j * n + k, bits);
            }
            RgbColor color;
            if (rgb_tables) {
                color = {channels[0][raw[0]], channels[1][raw[1]], channels[2][raw[2]]};
            } else if (!table.empty()) {
                color = table[raw[0]];
            } else {
                for (std::size_t k = 0; k < n; ++k) {
                    components[k] = low[k] + raw[k] * step[k];
                }
                color = color_from_components(space, components);
            }
            std::uint8_t alpha = 255;
            if (keyed) {
                bool inside = true;
                for (std::size_t k = 0; k < n && inside; ++k) {
                    // Compares the raw samples, before Decode, with both bounds included. All
                    // components must lie in range for the pixel to vanish: with one component and
                    // key [250 255], sample 250 is transparent and 249 is opaque.
                    inside = raw[k] >= color_key[2 * k] && raw[k] <= color_key[2 * k + 1];
                }
                alpha = inside ? 0 : 255;
            }
            std::uint8_t* pixel = &pixels[(i * w + j) * 4];
            pixel[0] = color.r;
            pixel[1] = color.g;
            pixel[2] = color.b;
            pixel[3] = alpha;
        }
    }
    return pixels;
}

// Gives one alpha byte per pixel of an image of the given size, or an empty vector when there is
// no usable mask, which callers take as nothing to apply. A soft mask stream wins over a stencil
// in /Mask. A colour key array in /Mask is no stream, so it ends here as empty and is left to
// expand_samples.
std::vector<std::uint8_t> Interpreter::mask_alpha(const Object& image, int width, int height) {
    const Object& soft = file_.get(image, "SMask");
    const Object& stencil = file_.get(image, "Mask");
    const bool is_soft = soft.stream() != nullptr;
    const Object& mask = is_soft ? soft : stencil;
    if (mask.stream() == nullptr || width <= 0 || height <= 0) {
        return {};
    }
    const int mask_width = dimension(file_.get(mask, "Width"));
    const int mask_height = dimension(file_.get(mask, "Height"));
    if (mask_width <= 0 || mask_height <= 0) {
        return {};
    }
    // The mask has its own dimensions, so the limit on the image says nothing about it.
    if (std::int64_t{mask_width} * mask_height > kMaxImagePixels) {
        notice(kMaskTooLargeNotice);
        return {};
    }
    const DecodeResult decoded = file_.stream_data(mask);
    if (decoded.codec != FilterKind::none || decoded.data.empty()) {
        notice(kMaskCodecNotice);
        return {};
    }
    std::vector<std::uint8_t> expanded;
    // Where the alpha is read from in the expanded RGBA: a stencil carries it in the alpha byte, a
    // soft mask in its sample value, taken from the red byte. In a stencil mask a 0 bit therefore
    // shows the image, unless Decode starts with 1.
    std::size_t channel = 3;
    if (is_soft) {
        const int bits = static_cast<int>(std::clamp<std::int64_t>(file_.get(mask, "BitsPerComponent").integer(8), 0, 64));
        expanded = expand_samples(decoded.data, mask_width, mask_height, bits, ColorSpace{}, {});
        channel = 0;
    } else {
        expanded = expand_stencil(decoded.data, mask_width, mask_height, decode_inverts(file_, mask), RgbColor{});
    }
    if (expanded.empty()) {
        return {};
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto mw = static_cast<std::size_t>(mask_width);
    const auto mh = static_cast<std::size_t>(mask_height);
    std::vector<std::uint8_t> alpha(w * h, 255);
    for (std::size_t i = 0; i < h; ++i) {
        // Nearest-sample scaling between the two sizes. Rounding down keeps the index below the
        // mask height: 4 image rows over 2 mask rows read rows 0, 0, 1, 1.
        const std::size_t mi = i * mh / h;
        for (std::size_t j = 0; j < w; ++j) {
            const std::size_t mj = j * mw / w;
            alpha[i * w + j] = expanded[(mi * mw + mj) * 4 + channel];
        }
    }
    return alpha;
}

// Captures the graphics state, then takes the first path that fits: undecoded, still encoded,
// stencil or expanded samples. Each path delivers at most one image to the sink, and emitted_
// counts only those delivered.
void Interpreter::emit_image(const Object& image, const Object& resources) {
    PlacedImage placed;
    placed.matrix = state.ctm;
    placed.width = dimension(file_.get_any(image, "Width", "W"));
    placed.height = dimension(file_.get_any(image, "Height", "H"));
    placed.opacity = state.fill.alpha;
    placed.blend_mode = state.blend_mode;
    if (state.clip) {
        placed.clip = *state.clip;
    }
    // An image with a mask of its own is drawn with no mask of the graphics state.
    sync_soft_mask(file_.get(image, "SMask").stream() != nullptr ? 0 : state.soft_mask);
    if (placed.width <= 0 || placed.height <= 0) {
        return;
    }
    if (std::int64_t{placed.width} * placed.height > kMaxImagePixels) {
        notice(kImageTooLargeNotice);
        return;
    }
    // The object and its resources go along with the event, which is what a sink has to work with
    // when decoding is off and no pixels are filled in.
    placed.stream = image;
    placed.resources = resources;
    const bool stencil = file_.get_any(image, "ImageMask", "IM").boolean().value_or(false);
    const auto deliver = [&] {
        sink_.on_image(placed);
        ++emitted_;
    };
    if (!options_.decode_images) {
        const std::vector<FilterStep> chain = file_.filter_chain(image);
        // Only the last filter can leave the data in an image codec, so it alone decides the
        // encoding reported.
        if (!chain.empty() && filter_is_image_codec(chain.back().kind)) {
            placed.encoding = static_cast<int>(chain.back().kind);
        }
        placed.stencil = stencil;
        deliver();
        return;
    }
    DecodeResult decoded = file_.stream_data(image);
    // The bytes are still in their codec and there are no pixels to put a mask into, so /Mask and
    // /SMask are not applied here; decode_image_xobject fetches that alpha separately.
    if (decoded.codec != FilterKind::none) {
        placed.encoding = static_cast<int>(decoded.codec);
        placed.encoded = std::move(decoded.data);
        deliver();
        return;
    }
    if (decoded.data.empty()) {
        return;
    }
    // Handled before the colour space is looked up, because a stencil has none: its bits choose
    // where the current fill is painted.
    if (stencil) {
        placed.stencil = true;
        placed.paint = state.fill;
        placed.pixels = expand_stencil(decoded.data, placed.width, placed.height, decode_inverts(file_, image),
                                       state.fill.color);
        deliver();
        return;
    }
    // The clamp keeps the cast from wrapping an absurd depth into a valid one; expand_samples then
    // rejects what is not 1, 2, 4, 8 or 16.
    const int bits = static_cast<int>(
        std::clamp<std::int64_t>(file_.get_any(image, "BitsPerComponent", "BPC").integer(8), 0, 64));
    const ColorSpace space = resolve_color_space(file_.get_any(image, "ColorSpace", "CS"), resources, 0);
    std::vector<double> color_key;
    const Object& mask = file_.get(image, "Mask");
    // An array in /Mask is a colour key, and it counts only when no soft mask stream overrides it.
    if (mask.array() != nullptr && file_.get(image, "SMask").stream() == nullptr) {
        color_key = file_.numbers(mask);
    }
    placed.pixels = expand_samples(decoded.data, placed.width, placed.height, bits, space, color_key,
                                   file_.numbers(file_.get_any(image, "Decode", "D")));
    if (placed.pixels.empty()) {
        notice(kUndecodableImageNotice);
        return;
    }
    const std::vector<std::uint8_t> alpha = mask_alpha(image, placed.width, placed.height);
    // With no mask the vector is empty, the count is 0 and the pixels keep the alpha that
    // expand_samples gave them, colour key included.
    const std::size_t count = std::min(alpha.size(), placed.pixels.size() / 4);
    for (std::size_t i = 0; i < count; ++i) {
        placed.pixels[i * 4 + 3] = alpha[i];
    }
    deliver();
}

// The inline counterpart of emit_image, working on the data slice that inline_image cut out. It
// always decodes the filters, and it takes no colour key or mask, so the alpha from the expansion
// is final.
void Interpreter::place_inline_image(const Object& dictionary, std::span<const std::uint8_t> data,
                                     const Object& resources) {
    PlacedImage placed;
    placed.matrix = state.ctm;
    placed.width = dimension(file_.get_any(dictionary, "Width", "W"));
    placed.height = dimension(file_.get_any(dictionary, "Height", "H"));
    placed.opacity = state.fill.alpha;
    placed.blend_mode = state.blend_mode;
    if (state.clip) {
        placed.clip = *state.clip;
    }
    if (placed.width < 1 || placed.height < 1 || std::int64_t{placed.width} * placed.height > kMaxImagePixels) {
        return;
    }
    // The slice is not a stream object of the file, so its filters are applied to it directly.
    DecodeResult decoded = apply_filter_chain(data, file_.filter_chain(dictionary));
    const auto deliver = [&] {
        sink_.on_image(placed);
        ++emitted_;
    };
    if (decoded.codec != FilterKind::none) {
        placed.encoding = static_cast<int>(decoded.codec);
        placed.encoded = std::move(decoded.data);
        deliver();
        return;
    }
    if (decoded.data.empty()) {
        return;
    }
    if (file_.get_any(dictionary, "ImageMask", "IM").boolean().value_or(false)) {
        placed.stencil = true;
        placed.paint = state.fill;
        placed.pixels = expand_stencil(decoded.data, placed.width, placed.height, decode_inverts(file_, dictionary),
                                       state.fill.color);
        deliver();
        return;
    }
    const int bits = static_cast<int>(
        std::clamp<std::int64_t>(file_.get_any(dictionary, "BitsPerComponent", "BPC").integer(8), 0, 64));
    const ColorSpace space = resolve_color_space(file_.get_any(dictionary, "ColorSpace", "CS"), resources, 0);
    placed.pixels = expand_samples(decoded.data, placed.width, placed.height, bits, space, {},
                                   file_.numbers(file_.get_any(dictionary, "Decode", "D")));
    if (placed.pixels.empty()) {
        return;
    }
    deliver();
}

// Reads the entries up to ID, finds the EI that closes the data and places what lies between. The
// lexer cannot tokenise binary samples, so its position is moved past EI by hand before the image
// is placed.
void Interpreter::inline_image(Lexer& lexer, std::span<const std::uint8_t> content, const Object& resources) {
    emit_open_run();
    Dictionary entries;
    while (true) {
        const std::size_t before = lexer.pos;
        std::optional<Lexer::Token> token = lexer.next();
        // No token or no progress means the content is exhausted or unreadable. Jumping to the end
        // keeps this loop from running forever, and no image is placed.
        if (!token || lexer.pos == before) {
            lexer.pos = content.size();
            return;
        }
        if (token->keyword == "ID") {
            break;
        }
        if (token->keyword.empty() && token->value.kind() == Object::Kind::name) {
            Object value = lexer.next_object();
            // The first of two equal keys wins, since try_emplace leaves an existing entry alone.
            entries.try_emplace(std::string(token->value.name()), std::move(value));
        }
    }
    // Skips the single whitespace byte that separates ID from the data; any further byte already
    // belongs to the image.
    const std::size_t start = std::min(lexer.pos + 1, content.size());
    const auto ends_at = [&](std::size_t at) {
        // The byte after EI must end the token, so an operator or name that merely begins with
        // these letters does not match.
        return at + 1 < content.size() && content[at] == 'E' && content[at + 1] == 'I' &&
               (at + 2 == content.size() || !is_regular(content[at + 2]));
    };
    // Stays at the end of the content when no EI is found, and the image then gets all that is
    // left.
    std::size_t end = content.size();
    if (ends_at(start)) {
        end = start;
    } else {
        for (std::size_t at = start + 1; at + 1 < content.size(); ++at) {
            // Sample data can contain the letters EI by chance; asking for whitespace in front as
            // well makes a false match less likely. Starting at start + 1 keeps the look back
            // inside the data.
            if (is_whitespace(content[at - 1]) && ends_at(at)) {
                end = at;
                break;
            }
        }
    }
    // Steps over the two letters of EI; the limit matters when none was found.
    lexer.pos = std::min(end + 2, content.size());
    std::size_t data_end = end;
    while (data_end > start && is_whitespace(content[data_end - 1])) {
        --data_end;
    }
    place_inline_image(Object(std::move(entries)), content.subspan(start, data_end - start), resources);
}

namespace {

// Keeps the last image it is given and every notice.
struct OneImageSink final : ContentSink {
    PlacedImage image;
    std::vector<std::string> notices;

    void on_path(const PaintedPath&) override {}
    void on_text(const TextRun&) override {}
    void on_image(const PlacedImage& placed) override { image = placed; }
    void on_shading(std::shared_ptr<const ResolvedShading>, const VectorPath&) override {}
    void on_notice(const std::string& notice) override { notices.push_back(notice); }
};

}  // namespace

// Decodes a single image outside any page by running emit_image on a fresh interpreter and
// catching the event in a local sink. An object that is no stream gives an empty result.
DecodedImage decode_image_xobject(const File& file, const Object& image, const Object& resources) {
    DecodedImage result;
    if (image.stream() == nullptr) {
        return result;
    }
    // Declared before the interpreter, which refers to it and so must be destroyed first.
    OneImageSink sink;
    ContentOptions options;
    Interpreter interpreter(file, options, sink);
    interpreter.emit_image(image, resources);
    // For encoded data the mask was not merged into pixels, so it is returned beside the image,
    // scaled to the image's size. This comes before the moves below, because it reads the sink's
    // image and can still add notices.
    if (!sink.image.encoded.empty()) {
        result.alpha = interpreter.mask_alpha(image, sink.image.width, sink.image.height);
    }
    result.image = std::move(sink.image);
    result.notices = std::move(sink.notices);
    return result;
}

}  // namespace velmor::pdf
