/*
 * Turns SVG or SVGZ bytes into a Document. A read inflates gzip data if needed, parses the XML,
 * insists on an svg root and hands that tree to an Importer, whose run does the rest. The run
 * first collects ids, marker ancestry and CSS rules, then settles the canvas size and root
 * transform, and only then imports the children as layers, because styles, references and layer
 * creation rely on that state. The importer refers to the parsed tree instead of owning it, so the
 * tree must outlive it. Failures are thrown as std::runtime_error, while tolerable deviations
 * become notices.
 */
#include "formats/svg/svg_reader.h"

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_values.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace velmor::svg {

namespace detail {

namespace {

constexpr std::size_t kSniffWindow = 512;
constexpr std::size_t kInflateChunk = std::size_t{1} << 16;

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// Offset of the deflate data behind a gzip member's header.
std::size_t gzip_data_start(std::span<const std::uint8_t> bytes) {
    // Ten fixed header bytes plus the eight-byte trailer make 18 the least possible size; this
    // also keeps the reads of bytes 10 and 11 below in range. Method 8 is deflate.
    if (bytes.size() < 18 || bytes[2] != 8) {
        fail("SVGZ gzip header is invalid");
    }
    const std::uint8_t flags = bytes[3];
    std::size_t at = 10;
    // An extra field starts with its own little-endian length, so length bytes 05 01 mean 261
    // bytes and put the next part at 12 + 261 = 273.
    if ((flags & 0x04) != 0) {
        at = 12 + (static_cast<std::size_t>(bytes[10]) | (static_cast<std::size_t>(bytes[11]) << 8));
    }
    // The optional file name and comment follow in this order, each ended by a zero byte. An
    // offset pushed past the end by the extra field is caught here or by the final check.
    for (const std::uint8_t field : {std::uint8_t{0x08}, std::uint8_t{0x10}}) {
        if ((flags & field) == 0) {
            continue;
        }
        while (at < bytes.size() && bytes[at] != 0) {
            ++at;
        }
        if (at >= bytes.size()) {
            fail("SVGZ gzip header is truncated");
        }
        ++at;
    }
    if ((flags & 0x02) != 0) {
        at += 2;
    }
    if (at + 8 > bytes.size()) {
        fail("SVGZ gzip data is truncated");
    }
    return at;
}

// Runs the raw deflate stream through zlib, handing each piece of output to
// `take` (which answers false to stop); the final status.
template <typename Take>
int inflate_deflated(std::span<const std::uint8_t> deflated, std::span<std::uint8_t> scratch, Take&& take) {
    z_stream stream{};
    // Negative window bits make zlib expect raw deflate without any wrapper, which is why the
    // header has to be skipped beforehand. It also means that zlib does not look at the gzip
    // trailer.
    if (inflateInit2(&stream, -15) != Z_OK) {
        fail("SVGZ data could not be decompressed");
    }
    int status = Z_OK;
    std::size_t offered = 0;
    // zlib counts in 32 bits: the input is handed over in pieces.
    while (status == Z_OK) {
        if (stream.avail_in == 0 && offered < deflated.size()) {
            const std::size_t piece = std::min<std::size_t>(deflated.size() - offered, std::size_t{1} << 30);
            stream.next_in = const_cast<Bytef*>(deflated.data() + offered);
            stream.avail_in = static_cast<uInt>(piece);
            offered += piece;
        }
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (!take(scratch.first(scratch.size() - stream.avail_out))) {
            status = Z_BUF_ERROR;
            break;
        }
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && offered == deflated.size()) {
            break;  // the stream ends early
        }
        // A buffer error with input still to come only says that this call could make no progress,
        // so the loop goes on and offers the next piece.
        if (status == Z_BUF_ERROR) {
            status = Z_OK;
        }
    }
    inflateEnd(&stream);
    return status;
}

}  // namespace

// Decompresses twice with the same 64 KiB scratch buffer: once to learn the size, once to fill a
// vector of exactly that size. The last eight bytes are the gzip trailer and are kept away from
// the inflater.
std::vector<std::uint8_t> inflate_svgz(std::span<const std::uint8_t> bytes) {
    const std::size_t start = gzip_data_start(bytes);
    const std::span<const std::uint8_t> deflated = bytes.subspan(start, bytes.size() - 8 - start);
    // A first pass only counts, so that data beyond the limit is refused
    // before anything is kept and the result is made once at its size.
    std::vector<std::uint8_t> scratch(kInflateChunk);
    std::size_t size = 0;
    bool too_large = false;
    const int counted = inflate_deflated(deflated, scratch, [&](std::span<const std::uint8_t> piece) {
        size += piece.size();
        too_large = size > kMaxInflatedSvgz;
        return !too_large;
    });
    // Tested before the status, because a pass stopped by the callback also ends in Z_BUF_ERROR
    // and would otherwise be reported as broken data.
    if (too_large) {
        fail("SVGZ data decompresses to an unreasonable size");
    }
    if (counted != Z_STREAM_END) {
        fail("SVGZ data could not be decompressed");
    }
    std::vector<std::uint8_t> out(size);
    std::size_t at = 0;
    (void)inflate_deflated(deflated, scratch, [&](std::span<const std::uint8_t> piece) {
        // Guards the copy: a piece that does not fit the counted size stops the pass instead of
        // writing past the end.
        if (piece.size() > out.size() - at) {
            return false;
        }
        std::copy(piece.begin(), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        at += piece.size();
        return true;
    });
    return out;
}

// Gives a root length in pixels at 96 per inch, or none when it is missing, a percentage,
// malformed or in an unlisted unit such as em. `physical` is only ever set, not cleared, so one
// flag can gather the answer for both sides. "25.4mm" gives 96 and sets it.
std::optional<double> canvas_length(const std::string* text, bool& physical) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view value = trimmed(*text);
    if (value.empty() || value.back() == '%') {
        return std::nullopt;
    }
    std::size_t run = 0;
    // The run takes in every character a number may hold, and the parser must then consume all of
    // it. "1e3px" passes as 1000, while "1-2px" is rejected instead of being read as 1. For "2em"
    // the run is "2e", which fails as well.
    while (run < value.size() && (std::string_view("+-.Ee0123456789").find(value[run]) != std::string_view::npos)) {
        ++run;
    }
    std::size_t count = 0;
    double number = 0;
    if (run == 0 || !parse_double_prefix(value.substr(0, run), count, number) || count != run) {
        return std::nullopt;
    }
    const std::string unit = lower_ascii(value.substr(run));
    static constexpr std::pair<std::string_view, double> kPhysical[] = {
        {"in", 96.0}, {"cm", 96.0 / 2.54}, {"mm", 96.0 / 25.4}, {"pt", 96.0 / 72.0}, {"pc", 96.0 / 6.0}};
    if (unit.empty() || unit == "px") {
        return number;
    }
    for (const auto& [name, factor] : kPhysical) {
        if (unit == name) {
            physical = true;
            return number * factor;
        }
    }
    return std::nullopt;
}

// Maps viewBox units to canvas pixels. The box needs four entries with positive width and height,
// since both are divisors. A box of 0 0 100 50 on a 200 x 200 canvas gives scales 2 and 4; "meet"
// takes 2, and the 100 pixels left over vertically are halved by the default centring, so the
// result moves down by 50.
formats::Affine view_box_transform(const std::vector<double>& box, double width, double height,
                                   const std::string* preserve_aspect_ratio) {
    const std::string value =
        preserve_aspect_ratio != nullptr ? lower_ascii(trimmed(*preserve_aspect_ratio)) : "xmidymid meet";
    const double x = box[0];
    const double y = box[1];
    const double w = box[2];
    const double h = box[3];
    const double sx = width / w;
    const double sy = height / h;
    if (value.find("none") != std::string::npos) {
        return {sx, 0, 0, sy, -x * sx, -y * sy};
    }
    const double s = value.find("slice") != std::string::npos ? std::max(sx, sy) : std::min(sx, sy);
    const auto contains = [&](const char* word) { return value.find(word) != std::string::npos; };
    const double ax = contains("xmin") ? 0 : contains("xmax") ? 1 : 0.5;
    const double ay = contains("ymin") ? 0 : contains("ymax") ? 1 : 0.5;
    return {s, 0, 0, s, (width - w * s) * ax - x * s, (height - h * s) * ay - y * s};
}

Importer::Importer(const XmlNode& root_element, std::vector<std::string>* notices)
    : root(root_element), warnings(notices) {}

// Drops a message already in the list, so a notice raised by hundreds of elements shows up once.
void Importer::notice(std::string message) {
    if (warnings != nullptr && std::find(warnings->begin(), warnings->end(), message) == warnings->end()) {
        warnings->push_back(std::move(message));
    }
}

void Importer::index_ids(const XmlNode& element) {
    if (const std::string* id = element.attribute("id"); id != nullptr && !id->empty()) {
        // With duplicate ids the first element in document order wins, as try_emplace leaves an
        // existing entry alone.
        ids.try_emplace(*id, &element);
    }
    // Parent links are stored only for markers and their ancestors. The climb ends at the first
    // link already present, since whoever stored it also stored the links above it.
    if (element.name == "marker") {
        const XmlNode* child = &element;
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            if (!parents.try_emplace(child, *it).second) {
                break;
            }
            child = *it;
        }
    }
    ancestors.push_back(&element);
    for (const XmlNode& child : element.children) {
        if (!child.name.empty()) {
            index_ids(child);
        }
    }
    ancestors.pop_back();
}

// Computes the style an element has where it is defined, by resolving its recorded ancestors first
// and caching each result. An element without a parent link starts from the default style.
const Style& Importer::definition_style(const XmlNode& element) {
    if (const auto it = definition_styles.find(&element); it != definition_styles.end()) {
        return it->second;
    }
    Style base;
    if (const auto parent = parents.find(&element); parent != parents.end()) {
        base = definition_style(*parent->second);
    }
    Style style = resolve_style(element, base, css_rules);
    return definition_styles.try_emplace(&element, std::move(style)).first->second;
}

void Importer::run() {
    index_ids(root);
    int order = 0;
    collect_css_rules(root, css_rules, order, warnings);

    const std::string* view_box_text = root.attribute("viewBox");
    const std::vector<double> view_box = view_box_text != nullptr ? number_list(*view_box_text) : std::vector<double>{};
    const bool four = view_box.size() == 4;
    const bool view_box_usable = four && view_box[2] > 0 && view_box[3] > 0;

    bool physical = false;
    std::optional<double> width = canvas_length(root.attribute("width"), physical);
    std::optional<double> height = canvas_length(root.attribute("height"), physical);
    // A side without a usable length falls back to the viewBox on its own, so a width of 200 can
    // be combined with the viewBox height.
    if (!width && four && view_box[2] > 0) {
        width = view_box[2];
    }
    if (!height && four && view_box[3] > 0) {
        height = view_box[3];
    }
    double scale = 1;
    double w = 300;
    double h = 150;
    if (!width || !height || !(*width > 0) || !(*height > 0)) {
        notice("SVG has no usable width/height or viewBox; opened at 300 x 150");
    } else {
        w = *width;
        h = *height;
        // A canvas no document could hold is refused rather than shrunk to the largest one.
        if (w * h > kMaxCanvasSide * kMaxCanvasSide) {
            throw std::runtime_error("SVG canvas of " + format_number(w) + " x " + format_number(h) +
                                     " px is larger than Velmor opens (at most 30000 x 30000 px)");
        }
        // A long, thin canvas may pass the area test and still exceed one side: 60000 x 1000 is
        // scaled by 0.5 to 30000 x 500.
        if (w > kMaxCanvasSide || h > kMaxCanvasSide) {
            notice("SVG canvas was scaled down to Velmor's 30000 px document limit");
            scale = std::min(kMaxCanvasSide / w, kMaxCanvasSide / h);
            w *= scale;
            h *= scale;
        }
    }
    const auto pixels = [](double side) {
        const long rounded = std::lround(side);
        return rounded < 2 ? 1 : static_cast<int>(rounded);
    };
    document = Document(pixels(w), pixels(h), PixelFormat::rgba8());
    // Physical units were converted at 96 pixels per inch, so the same resolution keeps the
    // printed size: "1in" becomes 96 pixels and prints as one inch.
    const double resolution = physical ? 96.0 : 72.0;
    document.print_settings().horizontal_resolution = resolution;
    document.print_settings().vertical_resolution = resolution;
    canvas = Rect::from_size(document.width(), document.height());
    // The viewport is kept in user units, so without a viewBox the downscaling is divided out
    // again; the root transform applies it instead.
    viewport_width = view_box_usable ? view_box[2] : w / scale;
    viewport_height = view_box_usable ? view_box[3] : h / scale;
    root_transform = view_box_usable ? view_box_transform(view_box, w, h, root.attribute("preserveAspectRatio"))
                                     : formats::Affine{scale, 0, 0, scale, 0, 0};
    root_style = resolve_style(root, Style{}, css_rules);
    for (Layer& layer : import_children(root, root_style, root_transform, 0)) {
        document.add_layer(std::move(layer));
    }
    if (!document.layers().empty()) {
        document.set_active_layer(document.layers().back().id());
    }
}

}  // namespace detail

std::vector<std::uint8_t> inflate_svgz_data(std::span<const std::uint8_t> bytes) {
    return detail::inflate_svgz(bytes);
}

const std::vector<std::string>& svg_extensions() {
    static const std::vector<std::string> extensions{".svg", ".svgz"};
    return extensions;
}

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        return true;
    }
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                                std::min(bytes.size(), detail::kSniffWindow));
    return head.find("<svg") != std::string_view::npos || head.find("<?xml") != std::string_view::npos;
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings) {
    std::vector<std::uint8_t> inflated;
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        // `inflated` is declared outside this block because `bytes` becomes a view of it and is
        // still read by the parser.
        inflated = detail::inflate_svgz(bytes);
        bytes = inflated;
    }
    const XmlNode root = parse_xml(bytes);
    if (root.name != "svg") {
        throw std::runtime_error("Not an SVG document (root element is <" + root.name.substr(0, 200) + ">)");
    }
    detail::Importer importer(root, warnings);
    importer.run();
    return std::move(importer.document);
}

}  // namespace velmor::svg
