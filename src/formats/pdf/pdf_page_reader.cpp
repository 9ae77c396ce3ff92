/*
 * Answers questions about a PDF by running page content through sinks that look at what is
 * painted. PageReader opens the file once and keeps it; probe_page feeds a ProbeSink and, when one
 * covering image is all that remains visible, hands it to source_page_of to keep its encoded
 * bytes. images() runs the pages through an ImageListSink and caches the index, and read_image
 * looks its argument up in that same index. The free functions page_count and page_size_in_pixels
 * open the bytes anew on each call, so repeated queries are better served by a reader.
 */
#include "formats/pdf/pdf_page_reader.h"

#include "core/model/document_neighbours.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_painted_path.h"
#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_shading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

namespace velmor::pdf {

namespace {

constexpr const char* kUnreadable = "This file is not a readable PDF.";
constexpr const char* kProtected = "This PDF is password protected.";

// Both sinks rely on this test: the probe adds such images to its coverage and the image list
// leaves them out, so a change here shifts both results.
bool undecodable(int encoding) noexcept {
    return encoding == static_cast<int>(FilterKind::jpx) || encoding == static_cast<int>(FilterKind::ccitt_fax) ||
           encoding == static_cast<int>(FilterKind::jbig2);
}

// Rotations of a quarter turn show the page on its side.
std::pair<double, double> shown_size(const Page& page) noexcept {
    const double w = page.crop_box[2] - page.crop_box[0];
    const double h = page.crop_box[3] - page.crop_box[1];
    // A 612 x 792 page with a rotation of 90 is shown as 792 x 612; 0 and 180 keep the order.
    return page.rotate == 90 || page.rotate == 270 ? std::pair{h, w} : std::pair{w, h};
}

// Inverts x' = a*x + c*y + e, y' = b*x + d*y + f. A scale of 2 with offset (10, 20) comes back as
// a scale of 0.5 with offset (-5, -10).
std::optional<formats::Affine> inverse(const formats::Affine& m) noexcept {
    const double det = m.a * m.d - m.b * m.c;
    // Written as a negation so that a NaN determinant is refused along with one near zero.
    if (!(std::abs(det) > 1e-12)) {
        return std::nullopt;
    }
    return formats::Affine{m.d / det,
                           -m.b / det,
                           -m.c / det,
                           m.a / det,
                           (m.c * m.f - m.d * m.e) / det,
                           (m.b * m.e - m.a * m.f) / det};
}

// An axis-aligned rectangle reaching over the whole page, or no clip.
bool clip_covers_page(const VectorPath& clip, double width, double height) noexcept {
    // Each subpath has to cover the page by itself. With no subpaths the loop is skipped and the
    // answer is true, as nothing is clipped.
    for (const PathSubpath& sub : clip.subpaths) {
        if (sub.anchors.size() != 4) {
            return false;
        }
        double min_x = sub.anchors[0].x, max_x = min_x, min_y = sub.anchors[0].y, max_y = min_y;
        for (const PathAnchor& a : sub.anchors) {
            min_x = std::min(min_x, a.x);
            max_x = std::max(max_x, a.x);
            min_y = std::min(min_y, a.y);
            max_y = std::max(max_y, a.y);
        }
        for (const PathAnchor& a : sub.anchors) {
            // `smooth` holds when both handles rest on the anchor, so the edges are straight. A
            // bent edge or an anchor off the sides of the bounding box would make the box larger
            // than the area really let through.
            const bool smooth = a.in_x == a.x && a.in_y == a.y && a.out_x == a.x && a.out_y == a.y;
            if (!smooth || !(a.x == min_x || a.x == max_x) || !(a.y == min_y || a.y == max_y)) {
                return false;
            }
        }
        // Half a unit of slack absorbs rounding: on a page 612 wide, a clip from 0.4 to 611.6
        // still counts as covering it.
        if (!(min_x <= 0.5 && min_y <= 0.5 && max_x >= width - 0.5 && max_y >= height - 0.5)) {
            return false;
        }
    }
    return true;
}

// Keeps a running account of what is still visible: an image that hides the whole page wipes the
// counts and becomes the candidate. `covered` sums areas without regard to overlap, which is why
// probe_page caps the share at 1.
struct ProbeSink final : ContentSink {
    const File& file;
    double width;
    double height;
    PageProbe probe;
    double covered = 0;
    std::optional<PlacedImage> candidate;
    std::vector<bool> group_flags;
    // Number of open soft masks and of open groups that blend or are translucent. While it is
    // above zero, no image is taken to hide what lies beneath it.
    int masking = 0;

    ProbeSink(const File& f, double w, double h) : file(f), width(w), height(h) {}

    void on_soft_mask_begin(const SoftMask&) override { ++masking; }
    void on_soft_mask_end() override { --masking; }
    void on_group_begin(const GroupStyle& style) override {
        const bool flag = style.blend_mode != BlendMode::normal || style.opacity < 1;
        // A flag is pushed for plain groups too, so that on_group_end pops the entry of its own
        // group and takes back exactly what was added here.
        group_flags.push_back(flag);
        masking += flag ? 1 : 0;
    }
    void on_group_end() override {
        if (!group_flags.empty()) {
            masking -= group_flags.back() ? 1 : 0;
            group_flags.pop_back();
        }
    }
    void on_path(const PaintedPath&) override { ++probe.paths; }
    void on_text(const TextRun&) override { ++probe.texts; }
    void on_shading(std::shared_ptr<const ResolvedShading>, const VectorPath&) override { ++probe.shadings; }
    void on_notice(const std::string&) override {}

    // An image fills the unit square of its own space, so the page corners are mapped back into
    // that space. If all four land inside the square, the whole page does, because an affine map
    // keeps the page convex.
    [[nodiscard]] bool covers_page(const PlacedImage& image) const {
        const formats::Affine& m = image.matrix;
        const std::optional<formats::Affine> inv = inverse(m);
        if (!inv) {
            return false;
        }
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {width, 0.0}, {0.0, height}, {width, height}}) {
            const double u = inv->a * x + inv->c * y + inv->e;
            const double v = inv->b * x + inv->d * y + inv->f;
            // The slack is relative to the image: for one 600 units wide, 0.001 allows an edge to
            // fall 0.6 units short. The negated form also refuses NaN.
            if (!(u >= -0.001 && u <= 1.001 && v >= -0.001 && v <= 1.001)) {
                return false;
            }
        }
        if (!clip_covers_page(image.clip, width, height)) {
            return false;
        }
        // Only an opaque paint hides earlier marks. A stencil paints through a shape, and opacity,
        // blending or an open mask let the page below show.
        if (image.stencil || image.opacity < 0.999 || image.blend_mode != BlendMode::normal ||
            image.stream.stream() == nullptr || masking > 0) {
            return false;
        }
        // A colour-key array under Mask counts here just as a mask stream does, and a nonzero
        // SMaskInData means that the JPEG 2000 data carries its own opacity.
        return file.get(image.stream, "SMask").is_null() && file.get(image.stream, "Mask").is_null() &&
               file.get(image.stream, "SMaskInData").integer(0) == 0;
    }

    void on_image(const PlacedImage& image) override {
        if (covers_page(image)) {
            // Resetting comes before counting, so the covering image is itself included below and
            // a page that ends with it has `images` at 1.
            probe = PageProbe{};
            covered = 0;
            candidate = image;
        }
        ++probe.images;
        if (undecodable(image.encoding)) {
            ++probe.undecodable_images;
            // The absolute determinant is the area of the placed image: an upright 300 x 200
            // placement adds 60000. One image adds at most the page area, however far it reaches
            // beyond the edges.
            covered += std::min(width * height, std::abs(image.matrix.a * image.matrix.d -
                                                         image.matrix.b * image.matrix.c));
        }
    }
};

// Collects the encoded image with what is needed to place it again. Each property the record
// cannot express ends in a null result, so a non-null record is complete.
std::shared_ptr<const PdfSourcePage> source_page_of(const File& file, const Page& page, const PlacedImage& image) {
    const bool dct = image.encoding == static_cast<int>(FilterKind::dct);
    if (!dct && image.encoding != static_cast<int>(FilterKind::jpx)) {
        return nullptr;
    }
    auto record = std::make_shared<PdfSourcePage>();
    record->filter = dct ? "DCTDecode" : "JPXDecode";
    record->width = image.width;
    record->height = image.height;
    record->bits_per_component = static_cast<int>(file.get(image.stream, "BitsPerComponent").integer(8));
    const Object& space = file.get(image.stream, "ColorSpace");
    if (!space.name().empty()) {
        if (space.name() == "DeviceGray" || space.name() == "DeviceRGB") {
            record->color_space = "/" + std::string(space.name());
        } else {
            return nullptr;
        }
    } else if (const Array* items = space.array()) {
        // Of the array forms, only an ICC profile with one or three components is accepted;
        // Indexed or Separation spaces, for instance, end here.
        if (items->size() != 2 || file.resolve((*items)[0]).name() != "ICCBased") {
            return nullptr;
        }
        const Object& profile = file.resolve((*items)[1]);
        const int n = static_cast<int>(file.get(profile, "N").integer(0));
        if (n != 1 && n != 3) {
            return nullptr;
        }
        DecodeResult data = file.stream_data(profile);
        // The profile is stored as plain bytes, so it must have decoded without a warning and with
        // no image codec left over.
        if (data.data.empty() || !data.warning.empty() || data.codec != FilterKind::none) {
            return nullptr;
        }
        record->icc_profile = std::make_shared<const std::vector<std::uint8_t>>(std::move(data.data));
        record->icc_components = n;
        record->color_space = "[/ICCBased]";
    } else if (!(space.is_null() && !dct)) {
        return nullptr;
    }
    const Object& decode = file.get(image.stream, "Decode");
    if (!decode.is_null()) {
        const std::vector<double> numbers = file.numbers(decode);
        if (numbers.empty()) {
            return nullptr;
        }
        // Values 1 and 0 become "[1 0]".
        std::string text = "[";
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            text += (i == 0 ? "" : " ") + format_number(numbers[i]);
        }
        record->decode = text + "]";
    }
    DecodeResult encoded = file.stream_data(image.stream);
    // The bytes must still be in the codec the image was painted with, and a warning rules them
    // out, since they are to be kept as they are.
    if (!encoded.warning.empty() || encoded.data.empty() || static_cast<int>(encoded.codec) != image.encoding) {
        return nullptr;
    }
    record->data = std::make_shared<const std::vector<std::uint8_t>>(std::move(encoded.data));
    // The image matrix leads to the shown page. Undoing the base transform brings it back to PDF
    // user space, and subtracting the crop corner makes it relative to the crop box: an x offset
    // of 50 with a crop box starting at 20 becomes 30.
    const std::optional<formats::Affine> base_inverse = inverse(page_base_transform(page, 1));
    if (!base_inverse) {
        return nullptr;
    }
    formats::Affine placement = formats::multiply(*base_inverse, image.matrix);
    placement.e -= page.crop_box[0];
    placement.f -= page.crop_box[1];
    record->placement = {placement.a, placement.b, placement.c, placement.d, placement.e, placement.f};
    // Width and height are those before rotation, because the rotation is recorded separately.
    record->page_width = page.crop_box[2] - page.crop_box[0];
    record->page_height = page.crop_box[3] - page.crop_box[1];
    record->rotation = page.rotate;
    if (!(record->page_width > 0 && record->page_height > 0)) {
        return nullptr;
    }
    return record;
}

// Lists each image stream once, under the first page that paints it. The two vectors of the index
// must grow together, as read_image uses one index for both.
struct ImageListSink final : ContentSink {
    const File& file;
    EmbeddedImageIndex& index;
    std::set<std::pair<std::uint32_t, std::uint64_t>> seen;
    int page = 0;

    ImageListSink(const File& f, EmbeddedImageIndex& target) : file(f), index(target) {}

    void on_path(const PaintedPath&) override {}
    void on_text(const TextRun&) override {}
    void on_shading(std::shared_ptr<const ResolvedShading>, const VectorPath&) override {}
    void on_notice(const std::string&) override {}
    void on_image(const PlacedImage& image) override {
        const RawStream* stream = image.stream.stream();
        // The insert comes before the codec test, so an undecodable image painted on ten pages
        // raises `skipped` once.
        if (stream == nullptr || !seen.insert({stream->object_number, stream->data_offset}).second) {
            return;
        }
        if (undecodable(image.encoding)) {
            ++index.skipped;
            return;
        }
        // A stencil is itself a mask and is not reported as having one.
        const bool has_mask = !image.stencil && (file.get(image.stream, "SMask").stream() != nullptr ||
                                                 !file.get(image.stream, "Mask").is_null());
        index.images.push_back({page, image.width, image.height, image.encoding == static_cast<int>(FilterKind::dct),
                                has_mask});
        index.sources.push_back({image.stream, image.resources});
    }
};

}  // namespace

PageReader::PageReader(std::vector<std::uint8_t> bytes, std::string_view password) {
    std::optional<File> opened = File::open(std::move(bytes), &warnings_, password);
    if (!opened) {
        throw std::runtime_error(kUnreadable);
    }
    // An encrypted file may open without a decryptor; it is turned away here, before its content
    // is used.
    if (opened->encrypted && !opened->decryptor) {
        throw std::runtime_error(kProtected);
    }
    file_ = std::make_unique<File>(std::move(*opened));
}

// Moving leaves the source with a null file_, which the page and image methods dereference
// unchecked, so a moved-from reader may only be assigned to or destroyed.
PageReader::PageReader(PageReader&&) noexcept = default;
PageReader& PageReader::operator=(PageReader&&) noexcept = default;
PageReader::~PageReader() = default;

int PageReader::page_count() const { return static_cast<int>(file_->pages.size()); }

PageProbe PageReader::probe_page(int index) const {
    if (index < 0 || index >= page_count()) {
        return {};
    }
    try {
        const Page& page = file_->pages[static_cast<std::size_t>(index)];
        const auto [width, height] = shown_size(page);
        ProbeSink sink(*file_, width, height);
        // Scale 1 puts the sink's coordinates in the same units as the width and height passed to
        // it, which the coverage tests compare against.
        probe_page_content(*file_, page, 1, sink);
        PageProbe probe = sink.probe;
        const double area = width * height;
        probe.undecodable_coverage = area > 0 ? std::min(1.0, sink.covered / area) : 0;
        const Array* annots = file_->get(page.dictionary, "Annots").array();
        probe.has_annotations = annots != nullptr && !annots->empty();
        // The counts restarted at the candidate, so one image and nothing else means it is all the
        // content shows. Annotations do not prevent this and are reported on their own.
        if (sink.candidate && probe.images == 1 && probe.paths == 0 && probe.texts == 0 && probe.shadings == 0) {
            probe.source_page = source_page_of(*file_, page, *sink.candidate);
        }
        return probe;
    } catch (const std::exception&) {
        return {};
    }
}

const EmbeddedImageIndex& PageReader::images() const {
    if (image_index_) {
        return *image_index_;
    }
    auto index = std::make_unique<EmbeddedImageIndex>();
    // One sink serves all pages, so its `seen` set removes repeats across the whole document.
    ImageListSink sink(*file_, *index);
    for (std::size_t i = 0; i < file_->pages.size(); ++i) {
        sink.page = static_cast<int>(i);
        try {
            probe_page_content(*file_, file_->pages[i], 1, sink);
        } catch (const std::exception&) {
            // What this page gave so far stays; the next page follows.
        }
    }
    image_index_ = std::move(index);
    return *image_index_;
}

EmbeddedImage PageReader::read_image(std::size_t index) const {
    const EmbeddedImageIndex& list = images();
    if (index >= list.sources.size()) {
        throw std::out_of_range("PDF image index out of range");
    }
    DecodedImage decoded = decode_image_xobject(*file_, list.sources[index].image, list.sources[index].resources);
    EmbeddedImage result;
    result.width = decoded.image.width;
    result.height = decoded.image.height;
    result.notices = decoded.notices;
    // JPEG data is handed on without re-encoding; an alpha plane goes with it only if some value
    // is below 255.
    if (decoded.image.encoding == static_cast<int>(FilterKind::dct) && !decoded.image.encoded.empty()) {
        result.jpeg = std::move(decoded.image.encoded);
        if (std::any_of(decoded.alpha.begin(), decoded.alpha.end(), [](std::uint8_t a) { return a != 255; })) {
            result.alpha = std::move(decoded.alpha);
            result.has_alpha = true;
        }
        return result;
    }
    // Negative sizes are raised to 0 first, as the cast would turn them into huge ones.
    const auto w = static_cast<std::size_t>(std::max(decoded.image.width, 0));
    const auto h = static_cast<std::size_t>(std::max(decoded.image.height, 0));
    // Four bytes per pixel are required exactly: 10 x 20 needs 800. Otherwise the decoder's first
    // notice, if there is one, becomes the error text.
    if (decoded.image.encoding != 0 || w == 0 || h == 0 || decoded.image.pixels.size() != w * h * 4) {
        throw std::runtime_error(!decoded.notices.empty()
                                     ? decoded.notices.front()
                                     : "A PDF image used a colour format Velmor could not decode and was skipped.");
    }
    result.rgba = std::move(decoded.image.pixels);
    // Starts at the first pixel's alpha byte and steps from pixel to pixel, stopping at the first
    // that is not opaque.
    for (std::size_t i = 3; i < result.rgba.size(); i += 4) {
        if (result.rgba[i] != 255) {
            result.has_alpha = true;
            break;
        }
    }
    return result;
}

std::vector<std::string> pdf_extensions() { return {"pdf"}; }

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    // 1029 is the last permitted offset, 1024, plus the five bytes of the header.
    const std::size_t window = std::min<std::size_t>(bytes.size(), 1029);
    if (window < 5) {
        return false;
    }
    constexpr std::string_view kHeader = "%PDF-";
    for (std::size_t at = 0; at <= 1024 && at + kHeader.size() <= window; ++at) {
        if (bytes[at] == '%' && std::equal(kHeader.begin(), kHeader.end(), bytes.begin() + static_cast<long>(at))) {
            return true;
        }
    }
    return false;
}

int page_count(std::span<const std::uint8_t> bytes) {
    const std::optional<File> file = File::open({bytes.begin(), bytes.end()}, nullptr);
    return file ? static_cast<int>(file->pages.size()) : 0;
}

std::pair<int, int> page_size_in_pixels(std::span<const std::uint8_t> bytes, int index, double scale) {
    const std::optional<File> file = File::open({bytes.begin(), bytes.end()}, nullptr);
    if (!file || index < 0 || index >= static_cast<int>(file->pages.size())) {
        return {0, 0};
    }
    const PixelSize size = page_pixel_size(file->pages[static_cast<std::size_t>(index)], scale);
    return {size.width, size.height};
}

VectorReadResult read_page_as_vectors(std::span<const std::uint8_t> bytes, const VectorReadOptions& options) {
    const PageReader reader({bytes.begin(), bytes.end()}, options.password);
    return reader.read_page(options);
}

std::string format_number(double value) {
    // Infinity and NaN would print as words, which are not PDF numbers.
    if (!std::isfinite(value)) {
        value = 0;
    }
    char text[48];
    // Ten digits with sign, point and exponent stay far below 48 characters, so the call cannot
    // run out of room. 1234567.891234 gives "1234567.891".
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 10);
    return {text, end.ptr};
}

}  // namespace velmor::pdf
