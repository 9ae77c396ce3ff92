/*
 * Turns the bytes of an Affinity container into a Document. DocumentIo::read hands them to
 * read_container, which checks the signature, parses the container and passes the "doc.dat" stream
 * to import_layers. That step settles the canvas rectangle first, because the layer transform and
 * the guide offsets are measured from its origin, then builds layers, background and artboards.
 * When no built layer has pixels it tries the snapshot stored in the tree. An empty result or an
 * exception from it leads to read_preview_only, with the reasons gathered in the shared notices
 * list.
 */
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/process/environment.h"
#include "core/vector/vector_content.h"
#include "formats/af/af_reader_p.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"

namespace velmor::af {

using namespace detail;

namespace {

// Caps the whole guide list of a document, not one call: append_guides compares it with the size
// of the list it is adding to.
constexpr int kMaxGuides = 4096;
constexpr int kMaxArtboardLevel = 64;
// Shared classes can make the tree a graph; the artboard walks stop after this many nodes.
constexpr int kMaxArtboardVisits = 20000;
// find_snapshot keeps no set of seen nodes, so this count is what ends its search when classes
// refer back to each other.
constexpr int kMaxSnapshotVisits = 4096;

// Edges are left, top, right, bottom. Zero-width or flipped boxes fail, and so does a NaN edge,
// since comparisons with NaN are false. An infinite edge can still pass, so callers measure the
// sides with side_of.
bool valid_rect(const std::vector<double>& r) { return r.size() == 4 && r[2] > r[0] && r[3] > r[1]; }

// Rounds a length to whole pixels. The range test comes first because lround has no defined result
// for values that do not fit a long; 1e9 fits even a 32-bit one.
std::optional<long> side_of(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 1e9) {
        return std::nullopt;
    }
    return std::lround(value);
}

// Depth-first walk that calls visit with each artboard and its accumulated transform. It does not
// look inside an artboard, so nested ones are not reported. The visits counter is shared by the
// whole recursion, which makes the cap apply to the tree and not to one branch.
template <typename Visit>
void walk_artboards(const AfClass& node, const Matrix& matrix, int level, int& visits, const Visit& visit) {
    if (level > kMaxArtboardLevel) {
        return;
    }
    const std::vector<AfClassPtr>* children = class_list(node, tag("Chld"));
    if (children == nullptr) {
        return;
    }
    for (const AfClassPtr& child : *children) {
        // Null children are skipped before the counter moves. Past the cap the remaining siblings
        // are passed over at every level, so the recursion unwinds without an error and results
        // found so far stay.
        if (!child || ++visits > kMaxArtboardVisits) {
            continue;
        }
        const Matrix xfrm = child->vec_field(tag("Xfrm"));
        // A node without a full six-number transform inherits its parent's matrix unchanged.
        const Matrix m = xfrm.size() == 6 ? compose_transforms(matrix, xfrm) : matrix;
        // Either sign is enough: the flag, or the presence of a "phrp" child, which is also where
        // collect_artboard_guides finds the guides.
        const bool artboard = child->tag == tag("ShpN") &&
                              (child->bool_field(tag("ABEn"), false) || child->child_class(tag("phrp")) != nullptr);
        if (artboard) {
            visit(*child, m);
        } else {
            walk_artboards(*child, m, level + 1, visits, visit);
        }
    }
}

// Maps all four corners, since under rotation two opposite corners do not give the extent. With r
// = {0, 0, 10, 20} and the quarter turn m = {0, -1, 0, 1, 0, 0}, x becomes -y and y becomes x,
// giving {-20, 0, 0, 10}.
std::array<double, 4> mapped_box(const std::vector<double>& r, const Matrix& m) {
    const double xs[4] = {r[0], r[2], r[0], r[2]};
    const double ys[4] = {r[1], r[1], r[3], r[3]};
    // Starting inside out lets the first corner set all four edges. NaN corners lose each
    // comparison, so a box of them stays infinite and is rejected later by the finite checks.
    std::array<double, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        const double x = m[0] * xs[i] + m[1] * ys[i] + m[2];
        const double y = m[3] * xs[i] + m[4] * ys[i] + m[5];
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
    }
    return box;
}

// Searches everything below the root's "Snap" field for "DyBm" nodes and returns the decoded image
// with the most pixels, or nothing if none decodes. The field may hold one class or a list, so
// both forms seed the stack.
std::optional<PixelBuffer> find_snapshot(std::span<const std::uint8_t> file, const Container& container,
                                         const AfClass& root) {
    const AfField* snap = root.field(tag("Snap"));
    if (trace_enabled()) {
        trace("[af] snapshot: field=%d\n", snap != nullptr ? 1 : 0);
    }
    // An explicit stack keeps deep nesting off the call stack. Null entries may be pushed; they
    // are dropped when popped.
    std::vector<const AfClass*> stack;
    if (snap != nullptr) {
        if (const auto* list = std::get_if<std::vector<AfClassPtr>>(&snap->value)) {
            for (const AfClassPtr& entry : *list) {
                stack.push_back(entry.get());
            }
        } else if (const auto* single = std::get_if<AfClassPtr>(&snap->value)) {
            stack.push_back(single->get());
        }
    }
    std::optional<PixelBuffer> chosen;
    int visited = 0;
    while (!stack.empty() && visited < kMaxSnapshotVisits) {
        const AfClass* node = stack.back();
        stack.pop_back();
        if (node == nullptr) {
            continue;
        }
        ++visited;
        if (node->tag == tag("DyBm")) {
            std::optional<EmbeddedOriginal> image = decode_embedded_original(file, container, *node);
            if (trace_enabled()) {
                trace("[af] snapshot: dybm decoded=%d size=%dx%d\n", image ? 1 : 0, image ? image->pixels.width() : 0,
                      image ? image->pixels.height() : 0);
            }
            if (image && !image->pixels.empty()) {
                // Widened before multiplying, because 50000 x 50000 is 2.5 billion and would
                // overflow a 32-bit int.
                const auto count = [](const PixelBuffer& p) { return std::int64_t(p.width()) * p.height(); };
                // Strictly greater, so of two images with equal pixel counts the one decoded first
                // is kept.
                if (!chosen || count(image->pixels) > count(*chosen)) {
                    chosen = std::move(image->pixels);
                }
            }
            // A bitmap node is a leaf here whether or not it decoded; its own fields are not
            // searched.
            continue;
        }
        for (const AfField& field : node->fields) {
            if (const auto* list = std::get_if<std::vector<AfClassPtr>>(&field.value)) {
                for (const AfClassPtr& entry : *list) {
                    stack.push_back(entry.get());
                }
            } else if (const auto* single = std::get_if<AfClassPtr>(&field.value)) {
                stack.push_back(single->get());
            }
        }
    }
    return chosen;
}

// A plain solid shape at the bottom named "... Background" is the artboard's own background.
bool is_plain_background(const Layer& child) {
    // The leading space matters: "Artboard 1 Background" matches, a layer named just "Background"
    // does not.
    const std::string suffix = " Background";
    const std::string& name = child.name();
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    // The shape is about to be reduced to one flat colour, so anything that colour cannot carry,
    // such as a stroke, mask, style, reduced opacity or another blend mode, keeps it as a layer.
    const VectorShapeContent* shape = child.vector_shape();
    return shape != nullptr && shape->fill.kind == VectorFillKind::solid && !shape->stroke.enabled &&
           child.visible() && child.opacity() >= 1 && child.fill_opacity() >= 1 &&
           child.blend_mode() == BlendMode::normal && !child.mask() && child.vector_mask() == nullptr &&
           child.layer_style().empty();
}

// Converts a marked group in place. The group's mask supplies the artboard rectangle, so a group
// without a mask, or with empty mask bounds, is left as an ordinary group.
void turn_into_artboard(Layer& group) {
    if (group.kind() != LayerKind::group || !group.metadata().contains("velmor.af.artboard") || !group.mask() ||
        group.mask()->bounds.empty()) {
        return;
    }
    LayerArtboard artboard;
    artboard.bounds = group.mask()->bounds;
    artboard.background = ArtboardBackground::transparent;
    artboard.background_color = RgbColor{255, 255, 255};
    std::vector<Layer>& children = group.children();
    if (!children.empty() && is_plain_background(children.front())) {
        // Copied by value because the child it comes from is erased below.
        const RgbColor colour = children.front().vector_shape()->fill.color;
        if (colour == RgbColor{255, 255, 255}) {
            artboard.background = ArtboardBackground::white;
        } else if (colour == RgbColor{0, 0, 0}) {
            artboard.background = ArtboardBackground::black;
        } else {
            artboard.background = ArtboardBackground::other;
            artboard.background_color = colour;
        }
        // The artboard now paints this colour itself, so leaving the shape in would keep the
        // background twice.
        children.erase(children.begin());
    }
    // Dropped only after its bounds were copied into the artboard, which takes over its role.
    group.mask().reset();
    group.set_blend_mode(BlendMode::normal);
    group.set_artboard(artboard);
}

// Everything inside the guard of the read flow; throws for the preview fall-back.
std::optional<Document> import_layers(std::span<const std::uint8_t> bytes, const Container& container,
                                      const StreamRecord& stream, std::vector<std::string>& notices, int depth,
                                      unsigned& version) {
    const std::vector<std::uint8_t> tree_bytes = extract_stream(bytes, stream, "doc.dat", &notices);
    const AfDocument tree = parse_tree(tree_bytes);
    // Stored through the reference before anything else can throw, so the caller still knows the
    // version when it falls back to the preview.
    version = tree.format_version;
    if (!tree.root) {
        throw std::runtime_error("Affinity document tree is empty");
    }
    const AfClassPtr doc = tree.root->child_class(tag("DocR"));
    if (!doc) {
        throw std::runtime_error("Affinity document has no document node");
    }
    const std::vector<double> size = doc->vec_field(tag("DfSz"));
    if (size.size() != 2) {
        throw std::runtime_error("Affinity document has no canvas size");
    }
    const std::optional<long> w0 = side_of(size[0]);
    const std::optional<long> h0 = side_of(size[1]);
    // Tested after rounding: a side of 0.5 becomes 1 and is accepted, 0.4 becomes 0 and is
    // refused.
    if (!w0 || !h0 || *w0 < 1 || *w0 > 300000 || *h0 < 1 || *h0 > 300000) {
        throw std::runtime_error("Affinity document has an invalid canvas size");
    }
    long width = *w0;
    long height = *h0;
    const std::vector<AfClassPtr>* spreads = class_list(*doc, tag("Chld"));
    if (spreads == nullptr || spreads->empty() || !spreads->front()) {
        throw std::runtime_error("Affinity document has no spread");
    }
    if (spreads->size() > 1) {
        notices.push_back("This document has " + std::to_string(spreads->size()) +
                          " pages/artboards; only the first was imported");
    }
    const AfClass& spread = *spreads->front();
    std::optional<std::array<double, 4>> rect;
    // Three sources for the canvas rectangle, in order: the spread's own bounds, the union of its
    // artboards, then the first page box. With none of them, the "DfSz" size and origin 0,0 stand.
    if (const std::vector<double> bounds = spread.vec_field(tag("SprB")); valid_rect(bounds)) {
        rect = std::array<double, 4>{bounds[0], bounds[1], bounds[2], bounds[3]};
    } else {
        bool found = false;
        std::array<double, 4> box{};
        accumulate_artboard_bounds(spread, Matrix{1, 0, 0, 0, 1, 0}, 0, found, box);
        if (found) {
            rect = box;
        } else if (const AfClassPtr model = spread.child_class(tag("SpMd"))) {
            const std::vector<AfClassPtr>* pages = class_list(*model, tag("PagR"));
            if (pages != nullptr && !pages->empty() && pages->front()) {
                if (const std::vector<double> page = pages->front()->vec_field(tag("rctp")); valid_rect(page)) {
                    rect = std::array<double, 4>{page[0], page[1], page[2], page[3]};
                }
            }
        }
    }
    double ox = 0;
    double oy = 0;
    if (rect) {
        const std::optional<long> w = side_of((*rect)[2] - (*rect)[0]);
        const std::optional<long> h = side_of((*rect)[3] - (*rect)[1]);
        // Size and origin are replaced together or not at all; mixing a rejected rectangle's
        // origin with the "DfSz" size would shift the layers off the canvas.
        if (w && h && *w >= 1 && *w <= 300000 && *h >= 1 && *h <= 300000 && std::isfinite((*rect)[0]) &&
            std::isfinite((*rect)[1])) {
            width = *w;
            height = *h;
            ox = (*rect)[0];
            oy = (*rect)[1];
        }
    }
    // Nothing canvas-sized is made for a canvas past what any reader decodes.
    if (formats::exceeds_decoded_pixel_limit(std::uint64_t(width), std::uint64_t(height))) {
        throw std::runtime_error("Affinity document canvas is too large to open");
    }
    Document document(static_cast<int>(width), static_cast<int>(height), PixelFormat::rgba8());
    if (const AfClassPtr units = tree.root->child_class(tag("UVCn"))) {
        // The default of 0 falls outside the accepted range, so a missing value leaves the
        // document's resolution untouched.
        const double ppi = units->double_field(tag("UPPI"), 0);
        if (ppi >= 1 && ppi <= 10000) {
            document.print_settings().horizontal_resolution = ppi;
            document.print_settings().vertical_resolution = ppi;
        }
    }
    std::vector<Layer> built;
    bool has_pixels = false;
    // Holds pointers to locals of this function and to the caller's container and notices, so it
    // must not outlive this call.
    LayerBuildContext context;
    context.file = bytes;
    context.container = &container;
    context.document = &document;
    context.notices = &notices;
    context.depth = depth;
    context.format_version = version;
    // Moves the rectangle's corner to the canvas origin. A rectangle {100, 50, 1100, 850} gives a
    // 1000 x 800 canvas, and spread point (100, 50) lands on (0, 0).
    context.transform = {1, 0, -ox, 0, 1, -oy};
    // The open road's budget is a quarter of the memory it allows; without one, 16 GiB.
    const std::uint64_t stream_budget = ScopedReadBudget::current();
    context.decoded_byte_limit = stream_budget != 0 ? stream_budget * 4 : std::uint64_t{16} << 30;
    if (const std::vector<AfClassPtr>* content = class_list(spread, tag("Chld"))) {
        build_layers(context, *content, built, EraseFolding::stack);
        // Asked of the imported layers alone, before the Background fill exists; that fill has
        // pixels and would hide the fact that nothing was decoded.
        has_pixels = any_layer_has_pixels(built);
    }
    // Guides are taken only for the outermost document, not for one read at a greater depth. A
    // horizontal guide is a y position, hence the shift by oy, and a vertical one uses ox.
    if (depth == 0) {
        append_guides(document.guides(), spread, tag("GdsH"), GuideOrientation::horizontal, -oy);
        append_guides(document.guides(), spread, tag("GdsV"), GuideOrientation::vertical, -ox);
        collect_artboard_guides(spread, Matrix{1, 0, -ox, 0, 1, -oy}, 0, document.guides());
    }
    // Unless the spread is flagged transparent it gets a fill, and a missing or unreadable colour
    // counts as opaque white. A fully transparent colour adds no layer.
    if (!spread.bool_field(tag("SprT"), false)) {
        const AfClassPtr colour = spread.child_class(tag("BgrC"));
        const std::array<float, 4> rgba = read_rgba_color(colour.get()).value_or(std::array<float, 4>{1, 1, 1, 1});
        if (rgba[3] > 0) {
            PixelBuffer fill(static_cast<int>(width), static_cast<int>(height), PixelFormat::rgba8());
            std::uint8_t value[4];
            for (int c = 0; c < 4; ++c) {
                value[c] = static_cast<std::uint8_t>(std::lroundf(std::clamp(rgba[c], 0.0f, 1.0f) * 255));
            }
            std::vector<std::uint8_t>& out = fill.mutable_bytes();
            for (std::size_t i = 0; i < out.size(); i += 4) {
                std::memcpy(out.data() + i, value, 4);
            }
            // Added ahead of the imported layers so that it lies beneath them.
            document.add_pixel_layer("Background", std::move(fill));
        }
    }
    for (Layer& layer : built) {
        turn_into_artboard(layer);
        document.add_layer(std::move(layer));
    }
    // Must follow the loop above, because turn_into_artboard recognises its groups by the marker.
    strip_artboard_markers(document.layers());
    if (document.layers().empty()) {
        throw std::runtime_error("Affinity document produced no layers");
    }
    if (has_pixels) {
        // Starts from the bytes already charged while building layers, so blurring shares the same
        // ceiling and does not get a fresh one.
        BlurBudget blur_budget{context.decoded_bytes, context.decoded_byte_limit};
        bake_pending_blur_effects(document.layers(), notices, blur_budget);
        collapse_imported_groups(document.layers());
        return document;
    }
    // No layer gave pixels, so the document built above is discarded and a new one is made at the
    // snapshot's own size, which may differ from the canvas.
    if (std::optional<PixelBuffer> snapshot = find_snapshot(bytes, container, *tree.root)) {
        const int w = snapshot->width();
        const int h = snapshot->height();
        Document only(w, h, PixelFormat::rgba8());
        only.add_pixel_layer("Affinity preview", std::move(*snapshot));
        std::string notice = "Imported the document's saved snapshot render only (" + std::to_string(w) + "x" +
                             std::to_string(h) + "; the document's layers could not be decoded)";
        if (version != 0) {
            notice += "; document format version " + std::to_string(version);
        }
        notices.push_back(std::move(notice));
        return only;
    }
    // Not an error: the caller goes on to the embedded preview without adding a failure notice.
    return std::nullopt;
}

}  // namespace

// Formats with six decimals through to_chars, which ignores the locale, so the decimal separator
// is always a point. NaN and infinity are spelled out by hand to fix their text.
std::string fixed_six(double value) {
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so the conversion fits.
    char text[400];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

double read_number(const char*& at, const char* end) {
    const char* p = at;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) {
        ++p;
    }
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (p < end && *p == '+') {
        ++p;
    }
    double value = 0;
    const std::from_chars_result result = std::from_chars(p, end, value);
    // at stays where it was, which is how a caller tells "no number here" from a real 0.
    if (result.ec == std::errc::invalid_argument) {
        return 0;
    }
    // Advanced before the range check, so a number too large to represent is still consumed.
    at = result.ptr;
    if (result.ec == std::errc::result_out_of_range) {
        // As strtod: overflow gives infinity with the sign read.
        return *p == '-' ? -INFINITY : INFINITY;
    }
    return value;
}

bool trace_enabled() noexcept { return environment_variable_is_set("VELMOR_AF_TRACE"); }

// Prints to stderr unconditionally; callers test trace_enabled first, which also spares them
// preparing the arguments.
void trace(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

const std::vector<std::string>& af_extensions() {
    static const std::vector<std::string> extensions{".af", ".afphoto", ".afdesign", ".afpub"};
    return extensions;
}

// The length test must come first, as the index operators do not check bounds.
bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 4 && bytes[0] == 0x00 && bytes[1] == 0xFF && bytes[2] == 0x4B && bytes[3] == 0x41;
}

// Notices are collected locally and handed over only on success: if reading throws, the caller's
// list is unchanged. A null list just discards them.
Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices) {
    std::vector<std::string> local;
    Document document = read_container(bytes, local, 0);
    if (notices != nullptr) {
        for (std::string& notice : local) {
            notices->push_back(std::move(notice));
        }
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "Affinity");
    return read(bytes, notices);
}

// A bad signature or a container that cannot be parsed throws to the caller, since both happen
// outside the try block. Once the container is parsed, a failed layer import becomes a notice and
// the preview is used.
Document read_container(std::span<const std::uint8_t> bytes, std::vector<std::string>& notices, int depth) {
    if (!sniff(bytes)) {
        throw std::runtime_error("Not an Affinity document");
    }
    const Container container = parse_container(bytes);
    // A newer version is only a warning; the import is still attempted.
    if (container.version > 12) {
        notices.push_back("This file was saved by a newer Affinity (container version " +
                          std::to_string(container.version) + "; Velmor has been verified up to " + std::to_string(12) +
                          "); the layer import may be incomplete");
    }
    const auto stream = container.streams.find("doc.dat");
    if (stream == container.streams.end()) {
        return read_preview_only(bytes, container, 0, notices);
    }
    // Declared outside the try block so that a version read before a failure survives into the
    // preview call below. It stays 0 if the tree could not be parsed.
    unsigned version = 0;
    try {
        if (std::optional<Document> document =
                import_layers(bytes, container, stream->second, notices, depth, version)) {
            return std::move(*document);
        }
    } catch (const std::exception& error) {
        notices.push_back(std::string("Full layer import failed (") + error.what() +
                          "); fell back to the embedded preview");
        if (trace_enabled()) {
            trace("[af] tier-1 import threw: %s\n", error.what());
        }
    }
    return read_preview_only(bytes, container, version, notices);
}

namespace detail {

// Returns red, green, blue and alpha in 0 to 1, converting according to the class tag. A null
// class, a missing "_col" or fewer than 16 bytes gives no value, leaving the default to the
// caller.
std::optional<std::array<float, 4>> read_rgba_color(const AfClass* color) {
    if (color == nullptr) {
        return std::nullopt;
    }
    const AfField* field = color->field(tag("_col"));
    const auto* bytes = field != nullptr ? std::get_if<std::vector<std::uint8_t>>(&field->value) : nullptr;
    if (bytes == nullptr || bytes->size() < 16) {
        return std::nullopt;
    }
    float raw[5] = {0, 0, 0, 0, 0};
    // Copies four or five floats: 16 bytes give four, 20 or more give five. The fifth is used only
    // as the alpha of a CMYK colour.
    const std::size_t count = std::min<std::size_t>(bytes->size() / 4, 5);
    std::memcpy(raw, bytes->data(), count * 4);
    // Written so that NaN ends up as 0, because NaN > 0 is false.
    const auto clamp = [](float v) { return v > 0 ? (v > 1 ? 1.0f : v) : 0.0f; };
    float c[4] = {clamp(raw[0]), clamp(raw[1]), clamp(raw[2]), clamp(raw[3])};
    if (color->tag == tag("HSLA")) {
        // Hue is a fraction of a turn, so 1.0 wraps to 0. For hue 0.5, saturation 1, lightness
        // 0.5: h6 is 3, k is 1, x is 1, sector 3 sets green and blue to 1, and m is 0, which gives
        // cyan.
        const double h6 = (c[0] - std::floor(c[0])) * 6;
        const double k = c[1] * (1 - std::fabs(2.0 * c[2] - 1));
        const double x = k * (1 - std::fabs(h6 - 2 * std::trunc(h6 / 2) - 1));
        const int sector = static_cast<int>(std::trunc(h6));
        double r = 0, g = 0, b = 0;
        switch (sector) {
            case 0:
                r = k;
                g = x;
                break;
            case 1:
                r = x;
                g = k;
                break;
            case 2:
                g = k;
                b = x;
                break;
            case 3:
                g = x;
                b = k;
                break;
            case 4:
                r = x;
                b = k;
                break;
            default:
                r = k;
                b = x;
                break;
        }
        const double m = c[2] - k / 2;
        return std::array<float, 4>{clamp(float(r + m)), clamp(float(g + m)), clamp(float(b + m)), c[3]};
    }
    // Each ink is darkened by black: cyan 0, magenta 1, yellow 1, black 0.5 gives red 0.5, green
    // 0, blue 0.
    if (color->tag == tag("CMYK") && bytes->size() >= 20) {
        return std::array<float, 4>{(1 - c[0]) * (1 - c[3]), (1 - c[1]) * (1 - c[3]), (1 - c[2]) * (1 - c[3]),
                                    clamp(raw[4])};
    }
    return std::array<float, 4>{c[0], c[1], c[2], c[3]};
}

// Adds the node's guide values, shifted by offset, to a list that may already hold guides from
// other nodes. Values that are not finite or lie beyond 300000 pixels are skipped one by one.
void append_guides(std::vector<DocumentGuide>& guides, const AfClass& node, std::uint32_t wanted,
                   GuideOrientation orientation, double offset) {
    for (const double value : node.vec_field(wanted)) {
        const double p = value + offset;
        if (!std::isfinite(p) || std::fabs(p) > 300000) {
            continue;
        }
        // Positions are stored in 1/32 pixel, so 10.5 becomes 336. The limit above keeps the
        // product at 9,600,000 or less, well within 32 bits.
        const std::int32_t position = static_cast<std::int32_t>(std::lround(p * 32));
        bool known = false;
        for (const DocumentGuide& guide : guides) {
            // Compared after rounding, so guides that differ by less than the stored step can
            // count as duplicates.
            known = known || (guide.orientation == orientation && guide.position == position);
        }
        if (known || guides.size() >= std::size_t{kMaxGuides}) {
            continue;
        }
        guides.push_back(DocumentGuide{orientation, position});
    }
}

// Grows bounds to cover the mapped "ShpB" box of each artboard reached. bounds has meaning only
// when found is true.
void accumulate_artboard_bounds(const AfClass& node, const Matrix& matrix, int level, bool& found,
                                std::array<double, 4>& bounds) {
    int visits = 0;
    walk_artboards(node, matrix, level, visits, [&](const AfClass& artboard, const Matrix& m) {
        const std::vector<double> r = artboard.vec_field(tag("ShpB"));
        if (r.size() != 4) {
            return;
        }
        const std::array<double, 4> box = mapped_box(r, m);
        // The first box replaces bounds instead of being merged: merging {100, 100, 200, 200} with
        // the initial zeros would stretch it to {0, 0, 200, 200}.
        if (!found) {
            bounds = box;
        } else {
            bounds = {std::min(bounds[0], box[0]), std::min(bounds[1], box[1]), std::max(bounds[2], box[2]),
                      std::max(bounds[3], box[3])};
        }
        found = true;
    });
}

void collect_artboard_guides(const AfClass& node, const Matrix& matrix, int level, std::vector<DocumentGuide>& guides) {
    int visits = 0;
    walk_artboards(node, matrix, level, visits, [&](const AfClass& artboard, const Matrix& m) {
        const AfClassPtr properties = artboard.child_class(tag("phrp"));
        const std::vector<double> r = artboard.vec_field(tag("ShpB"));
        if (!properties || r.size() != 4) {
            return;
        }
        // Artboard guides are measured from the artboard's corner. With its left edge mapped to x
        // = 500, a vertical guide at 20 lands at 520. The matrix passed in already includes the
        // canvas shift.
        const std::array<double, 4> box = mapped_box(r, m);
        append_guides(guides, *properties, tag("GdsH"), GuideOrientation::horizontal, box[1]);
        append_guides(guides, *properties, tag("GdsV"), GuideOrientation::vertical, box[0]);
    });
}

}  // namespace detail

}  // namespace velmor::af
