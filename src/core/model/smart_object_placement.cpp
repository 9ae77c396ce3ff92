/*
 * Keeps a smart object's placement as text entries in its layer's metadata map, and converts
 * between that text and placement and warp values. A layer counts as a smart object when the
 * source entry is present, and the functions that clear the metadata or mark the block dirty do
 * nothing without it. Numbers are written with 17 significant digits, so a finite value read back
 * from its text is the same double. The geometry functions work on placement and warp values
 * alone: they return a changed copy and leave it to the caller to store a placement. Quads hold
 * four x, y corners in order around the shape, starting from the corner where the width and height
 * edges meet.
 */
#include "core/model/smart_object_placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/random_uuid.h"

namespace velmor {

namespace {

// Also the prefix of the other keys below; clear_layer_smart_object_metadata relies on that to
// remove them together.
constexpr const char* kSource = "velmor.smart_object";
constexpr const char* kTransform = "velmor.smart_object.transform";
constexpr const char* kNonAffine = "velmor.smart_object.non_affine_transform";
constexpr const char* kSize = "velmor.smart_object.size";
constexpr const char* kResolution = "velmor.smart_object.resolution";
constexpr const char* kType = "velmor.smart_object.type";
constexpr const char* kAntiAlias = "velmor.smart_object.anti_alias";
constexpr const char* kWarp = "velmor.smart_object.warp";
constexpr const char* kPlaced = "velmor.smart_object.placed";
constexpr const char* kLock = "velmor.smart_object.lock";
constexpr const char* kSourceBlock = "velmor.smart_object.source_block";
constexpr const char* kRasterStatus = "velmor.smart_object.raster_status";
// A flag by presence: readers test only that the entry exists, not its value.
constexpr const char* kBlockDirty = "velmor.smart_object.block_dirty";

bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The next number of the text from `at`, white space skipped first.
std::optional<double> next_number(const char*& at, const char* end) {
    // std::from_chars skips no white space itself, so without this loop the second number of a
    // list would fail at its separator.
    while (at != end && is_space(*at)) {
        ++at;
    }
    // std::from_chars accepts a minus sign but not a plus sign, so one plus is stepped over here.
    if (at != end && *at == '+') {
        ++at;
    }
    double value = 0.0;
    const auto [next, error] = std::from_chars(at, end, value);
    // Covers both text that is no number and a value out of double's range. `at` is then past the
    // white space but not past the bad text, so a further call fails at the same place.
    if (error != std::errc()) {
        return std::nullopt;
    }
    at = next;
    return value;
}

// Null means the entry is missing, which differs from an entry with empty text. The pointer refers
// into the layer's own map, so it must not be used after that entry is erased.
const std::string* value_of(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    return found != layer.metadata().end() ? &found->second : nullptr;
}

std::string number_text(double value) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, written.ptr);
}

// The fallback stands in only for a missing entry; text that doesn't start with an integer, or one
// that overflows 32 bits, gives 0. Reading stops at the first other character, so "12.7" gives 12.
std::int32_t leading_integer(const std::string* text, std::int32_t fallback) {
    if (text == nullptr) {
        return fallback;
    }
    const char* at = text->data();
    const char* end = at + text->size();
    while (at != end && is_space(*at)) {
        ++at;
    }
    if (at != end && *at == '+') {
        ++at;
    }
    std::int32_t value = 0;
    const auto result = std::from_chars(at, end, value);
    return result.ec == std::errc() ? value : 0;
}

// The six values are stored column by column: the images of the x and y axes, then the
// translation. With {2, 0, 0, 3, 5, 7} the point (1, 1) goes to (7, 10).
std::pair<double, double> mapped(const std::array<double, 6>& m, double x, double y) {
    return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

SmartObjectQuad mapped_quad(const SmartObjectQuad& quad, const std::array<double, 6>& m) {
    SmartObjectQuad out{};
    for (std::size_t i = 0; i < 8; i += 2) {
        std::tie(out[i], out[i + 1]) = mapped(m, quad[i], quad[i + 1]);
    }
    return out;
}

}  // namespace

bool layer_is_smart_object(const Layer& layer) { return layer.metadata().count(kSource) != 0; }

namespace {

// Missing and empty entries look the same here; use value_of where the difference matters.
std::string text_of(const Layer& layer, const char* key) {
    const std::string* value = value_of(layer, key);
    return value != nullptr ? *value : std::string();
}

// Searches the layers and, through recursion, their children, stopping at the first match. An
// empty `placed` would match a layer with no such entry, so callers must rule it out first.
bool names_placed(const std::vector<Layer>& layers, const std::string& placed) {
    for (const Layer& layer : layers) {
        if (text_of(layer, kPlaced) == placed || names_placed(layer.children(), placed)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string smart_object_source_uuid(const Layer& layer) { return text_of(layer, kSource); }
std::string smart_object_placed_uuid(const Layer& layer) { return text_of(layer, kPlaced); }
std::string smart_object_lock_reason(const Layer& layer) { return text_of(layer, kLock); }
bool layer_smart_object_block_dirty(const Layer& layer) { return value_of(layer, kBlockDirty) != nullptr; }

// An empty reason means no lock is stored. Any reason other than the two named here blocks filter
// edits.
bool smart_object_lock_allows_smart_filter_edits(std::string_view reason) noexcept {
    return reason.empty() || reason == "filters" || reason == "external";
}

// Returns a reference into `placement`, so the placement must outlive its use.
const SmartObjectQuad& smart_object_render_quad(const SmartObjectPlacement& placement) noexcept {
    return placement.non_affine_transform ? *placement.non_affine_transform : placement.transform;
}

// Fits new source dimensions into the placement around the same centre, keeping the drawn size per
// physical unit. For example, a 100 wide source at 72 drawn 50 wide has ux = 0.5; replaced by one
// 200 wide at 144, k is 0.5 and ax is 0.5 * (0.5 * 200 * 0.5) = 25, so it is again drawn 50 wide.
SmartObjectPlacement rescaled_smart_object_placement(const SmartObjectPlacement& placement, double width,
                                                     double height, double resolution) {
    // Sizes that are zero, negative or NaN are replaced, so that the divisions below stay defined.
    const double old_width = placement.width > 0.0 ? placement.width : 1.0;
    const double old_height = placement.height > 0.0 ? placement.height : 1.0;
    const double old_resolution = placement.resolution > 0.0 ? placement.resolution : 72.0;
    const double new_resolution = resolution > 0.0 ? resolution : 72.0;
    const double k = old_resolution / new_resolution;
    const SmartObjectQuad& p = placement.transform;
    // Steps along the width and height edges per source pixel, both measured from the first
    // corner. The third corner affects only the centre, so the result is a parallelogram even when
    // the old quad was not.
    const double ux = (p[2] - p[0]) / old_width;
    const double uy = (p[3] - p[1]) / old_width;
    const double vx = (p[6] - p[0]) / old_height;
    const double vy = (p[7] - p[1]) / old_height;
    const double cx = (p[0] + p[2] + p[4] + p[6]) * 0.25;
    const double cy = (p[1] + p[3] + p[5] + p[7]) * 0.25;
    const double ax = ux * (0.5 * width * k);
    const double ay = uy * (0.5 * width * k);
    const double bx = vx * (0.5 * height * k);
    const double by = vy * (0.5 * height * k);
    SmartObjectPlacement out = placement;
    out.transform = {cx - ax - bx, cy - ay - by, cx + ax - bx, cy + ay - by,
                     cx + ax + bx, cy + ay + by, cx - ax + bx, cy - ay + by};
    out.width = width;
    out.height = height;
    out.resolution = new_resolution;
    return out;
}

void set_layer_smart_object_metadata(Layer& layer, const SmartObjectPlacement& placement, std::string_view placed,
                                     std::string_view source_block, std::string_view lock,
                                     std::string_view raster_status) {
    store_smart_object_placement(layer, placement);
    auto& metadata = layer.metadata();
    // An empty `placed` keeps the id the layer already has, unlike an empty `lock`, which removes
    // the stored lock.
    if (!placed.empty()) {
        metadata[kPlaced] = std::string(placed);
    }
    metadata[kSourceBlock] = std::string(source_block);
    if (lock.empty()) {
        metadata.erase(kLock);
    } else {
        metadata[kLock] = std::string(lock);
    }
    metadata[kRasterStatus] = std::string(raster_status);
}

void clear_layer_smart_object_metadata(Layer& layer) {
    // Without the source entry nothing is touched, not even the layer's filter stack.
    if (!layer_is_smart_object(layer)) {
        return;
    }
    layer.clear_smart_filter_stack();
    auto& metadata = layer.metadata();
    for (auto it = metadata.begin(); it != metadata.end();) {
        // 19 is the length of kSource, so this matches the source entry itself and every key that
        // begins with it. Keys shorter than that are compared whole and don't match.
        if (std::string_view(it->first).substr(0, 19) == kSource) {
            it = metadata.erase(it);
        } else {
            ++it;
        }
    }
}

void strip_layer_smart_object_data(Layer& layer) {
    clear_layer_smart_object_metadata(layer);
    // Runs even when the layer had no smart object metadata. The keys are case-sensitive, which is
    // why two spellings of one appear.
    std::erase_if(layer.unknown_psd_blocks(), [](const UnknownPsdBlock& block) {
        return block.key == "SoLd" || block.key == "SoLE" || block.key == "PlLd" || block.key == "plLd";
    });
}

void strip_layer_smart_object_data(Document& document, Layer& layer) {
    // Must be read before the strip below, which erases the entry.
    const std::string placed = smart_object_placed_uuid(layer);
    strip_layer_smart_object_data(layer);
    // Layers can share a placed id, so the stored effects go only once no layer in the document
    // names it. The layer itself has already lost its id and doesn't count.
    if (!placed.empty() && !names_placed(document.layers(), placed)) {
        (void)document.metadata().smart_filter_effects_store.remove(placed);
    }
}

std::string generate_smart_object_uuid() { return generate_random_uuid(RandomUuidShape::variant_marked); }

// Needs eight numbers separated by white space; fewer give nothing, while text after the eighth is
// ignored.
std::optional<SmartObjectQuad> parse_smart_object_transform(std::string_view text) {
    SmartObjectQuad quad{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (double& value : quad) {
        const std::optional<double> number = next_number(at, end);
        if (!number) {
            return std::nullopt;
        }
        value = *number;
    }
    return quad;
}

std::string serialize_smart_object_transform(const SmartObjectQuad& quad) {
    std::string text;
    for (std::size_t i = 0; i < quad.size(); ++i) {
        if (i > 0) {
            text.push_back(' ');
        }
        text += number_text(quad[i]);
    }
    return text;
}

// Only the source and a readable transform are required. The other entries fall back one by one,
// so a damaged size or resolution doesn't lose the placement.
std::optional<SmartObjectPlacement> smart_object_placement_from_layer(const Layer& layer) {
    const std::string* source = value_of(layer, kSource);
    const std::string* transform = value_of(layer, kTransform);
    if (source == nullptr || transform == nullptr) {
        return std::nullopt;
    }
    const std::optional<SmartObjectQuad> quad = parse_smart_object_transform(*transform);
    if (!quad) {
        return std::nullopt;
    }
    SmartObjectPlacement placement;
    placement.source_uuid = *source;
    placement.transform = *quad;
    if (const std::string* non_affine = value_of(layer, kNonAffine)) {
        // Unreadable text leaves this unset, just as a missing entry does.
        placement.non_affine_transform = parse_smart_object_transform(*non_affine);
    }
    if (const std::string* size = value_of(layer, kSize)) {
        const char* at = size->data();
        const char* end = at + size->size();
        // next_number moves `at` forward, so the width must be read before the height. The text
        // "100" gives a width of 100 and a height of 0.
        placement.width = next_number(at, end).value_or(0.0);
        placement.height = next_number(at, end).value_or(0.0);
    }
    if (const std::string* resolution = value_of(layer, kResolution)) {
        const char* at = resolution->data();
        placement.resolution = next_number(at, at + resolution->size()).value_or(72.0);
    }
    // 2 and 16 apply only when the entry is missing; unreadable text gives 0.
    placement.type = leading_integer(value_of(layer, kType), 2);
    placement.anti_alias = leading_integer(value_of(layer, kAntiAlias), 16);
    return placement;
}

void store_smart_object_placement(Layer& layer, const SmartObjectPlacement& placement) {
    auto& metadata = layer.metadata();
    metadata[kSource] = placement.source_uuid;
    metadata[kTransform] = serialize_smart_object_transform(placement.transform);
    if (placement.non_affine_transform) {
        metadata[kNonAffine] = serialize_smart_object_transform(*placement.non_affine_transform);
    } else {
        // Without this, a quad from an earlier placement would be read back with the new one.
        metadata.erase(kNonAffine);
    }
    metadata[kSize] = number_text(placement.width) + " " + number_text(placement.height);
    metadata[kResolution] = number_text(placement.resolution);
    metadata[kType] = std::to_string(placement.type);
    metadata[kAntiAlias] = std::to_string(placement.anti_alias);
}

// Both quads go through the same matrix so that they keep matching each other. The source's width,
// height and resolution describe the source and stay as they are.
SmartObjectPlacement transformed_smart_object_placement(const SmartObjectPlacement& placement,
                                                        const std::array<double, 6>& m) {
    SmartObjectPlacement out = placement;
    out.transform = mapped_quad(placement.transform, m);
    if (placement.non_affine_transform) {
        out.non_affine_transform = mapped_quad(*placement.non_affine_transform, m);
    }
    return out;
}

// Here the matrix is row by row, with the translation in h[2] and h[5], unlike the six-value form
// above. Mapping starts from the non-affine quad when there is one, so repeated distortions build
// on each other.
SmartObjectPlacement map_smart_object_placement(const SmartObjectPlacement& placement,
                                                const std::array<double, 9>& h) {
    const SmartObjectQuad& quad = placement.non_affine_transform ? *placement.non_affine_transform : placement.transform;
    SmartObjectQuad q{};
    for (std::size_t i = 0; i < 8; i += 2) {
        const double x = quad[i];
        const double y = quad[i + 1];
        double w = h[6] * x + h[7] * y + h[8];
        // A corner that maps to the horizon has no finite image; dividing by 1 avoids a division
        // by zero.
        if (std::fabs(w) < 1e-12) {
            w = 1.0;
        }
        q[i] = (h[0] * x + h[1] * y + h[2]) / w;
        q[i + 1] = (h[3] * x + h[4] * y + h[5]) / w;
    }
    SmartObjectPlacement out = placement;
    // The comparison is exact: an affine matrix scaled so that h[8] is 2 takes the general path
    // below and gets a non-affine quad as well.
    if (h[6] == 0.0 && h[7] == 0.0 && h[8] == 1.0 && !placement.non_affine_transform) {
        out.transform = q;
        return out;
    }
    // The tolerance grows with the coordinates, as rounding errors do; starting at 1 keeps it from
    // shrinking to nothing near the origin.
    double largest = 1.0;
    for (const double v : q) {
        largest = std::max(largest, std::fabs(v));
    }
    const double tolerance = 1e-9 * largest;
    // In a parallelogram both pairs of opposite corners have the same sum, so these are zero. For
    // (0, 0), (10, 0), (12, 10), (0, 10), ex is 0 + 12 - 10 - 0 = 2, and the transform becomes the
    // bounding box from (0, 0) to (12, 10).
    const double ex = q[0] + q[4] - q[2] - q[6];
    const double ey = q[1] + q[5] - q[3] - q[7];
    if (std::fabs(ex) <= tolerance && std::fabs(ey) <= tolerance) {
        out.transform = q;
    } else {
        const double left = std::min({q[0], q[2], q[4], q[6]});
        const double right = std::max({q[0], q[2], q[4], q[6]});
        const double top = std::min({q[1], q[3], q[5], q[7]});
        const double bottom = std::max({q[1], q[3], q[5], q[7]});
        out.transform = {left, top, right, top, right, bottom, left, bottom};
    }
    // The exact corners are kept here in either case, and smart_object_render_quad prefers them.
    out.non_affine_transform = q;
    return out;
}

// The order of the parts is the format parse_smart_object_warp reads, so both must change
// together. `style` and `rotate` must be non-empty and free of spaces, because the parser splits
// words there.
std::string serialize_smart_object_warp(const SmartObjectWarp& warp) {
    std::string text = warp.style + " " + warp.rotate;
    const auto append = [&text](double value) {
        text.push_back(' ');
        text += number_text(value);
    };
    for (const double value : {warp.value, warp.perspective, warp.perspective_other, warp.top, warp.left,
                               warp.bottom, warp.right}) {
        append(value);
    }
    text += ' ' + std::to_string(warp.u_order) + ' ' + std::to_string(warp.v_order);
    // Limits the points to complete pairs, so the written count matches what follows even when the
    // lists differ in length.
    const std::size_t count = std::min(warp.x.size(), warp.y.size());
    text += ' ' + std::to_string(count);
    for (std::size_t i = 0; i < count; ++i) {
        append(warp.x[i]);
        append(warp.y[i]);
    }
    if (warp.generated) {
        text += " generated";
    }
    return text;
}

std::optional<SmartObjectWarp> parse_smart_object_warp(std::string_view text) {
    std::size_t at = 0;
    const auto word = [&]() {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && text[at] != ' ') {
            ++at;
        }
        return text.substr(start, at - start);
    };
    SmartObjectWarp warp;
    warp.style = std::string(word());
    warp.rotate = std::string(word());
    if (warp.style.empty() || warp.rotate.empty()) {
        return std::nullopt;
    }
    // The numbers are read through a pointer rather than the index `at`, which is set again from
    // it before the last word.
    const char* cursor = text.data() + at;
    const char* end = text.data() + text.size();
    // Seven warp values, the two orders and the point count, in that order.
    std::array<double, 10> numbers{};
    for (double& number : numbers) {
        const std::optional<double> read = next_number(cursor, end);
        if (!read) {
            return std::nullopt;
        }
        number = *read;
    }
    warp.value = numbers[0];
    warp.perspective = numbers[1];
    warp.perspective_other = numbers[2];
    warp.top = numbers[3];
    warp.left = numbers[4];
    warp.bottom = numbers[5];
    warp.right = numbers[6];
    // Converting NaN or an out-of-range double to an integer is undefined, so NaN and infinities
    // become 0 and the rest is clamped first. Fractions are cut off: 3.9 gives 3.
    const auto order = [](double v) {
        return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
    };
    warp.u_order = order(numbers[7]);
    warp.v_order = order(numbers[8]);
    // Each point takes at least four characters, so a larger count cannot be
    // satisfied and is refused before anything is reserved.
    const double count = std::trunc(numbers[9]);
    // With 40 characters left, at most 10 points are accepted.
    if (!std::isfinite(count) || count < 0.0 || count > static_cast<double>(end - cursor) / 4.0) {
        return std::nullopt;
    }
    const auto points = static_cast<std::size_t>(count);
    warp.x.reserve(points);
    warp.y.reserve(points);
    for (std::size_t i = 0; i < points; ++i) {
        const std::optional<double> x = next_number(cursor, end);
        // `y` is tried only after `x` was read, so the single test below catches either one
        // missing.
        const std::optional<double> y = x ? next_number(cursor, end) : std::nullopt;
        if (!y) {
            return std::nullopt;
        }
        warp.x.push_back(*x);
        warp.y.push_back(*y);
    }
    at = static_cast<std::size_t>(cursor - text.data());
    // A missing or different last word just means false; it doesn't make the warp invalid.
    warp.generated = word() == "generated";
    return warp;
}

// Horizontal bounds and point x values take `sx`, vertical ones `sy`; the warp amounts and orders
// do not depend on size and are copied.
SmartObjectWarp scaled_smart_object_warp(const SmartObjectWarp& warp, double sx, double sy) {
    SmartObjectWarp out = warp;
    out.left *= sx;
    out.right *= sx;
    out.top *= sy;
    out.bottom *= sy;
    for (double& x : out.x) {
        x *= sx;
    }
    for (double& y : out.y) {
        y *= sy;
    }
    return out;
}

// Gives nothing both when no warp is stored and when its text can't be read.
std::optional<SmartObjectWarp> smart_object_warp_from_layer(const Layer& layer) {
    const std::string* text = value_of(layer, kWarp);
    return text != nullptr ? parse_smart_object_warp(*text) : std::nullopt;
}

void mark_layer_smart_object_block_dirty(Layer& layer) {
    // Looks through the const accessor and writes through metadata_without_content_bump, so
    // marking never goes through the mutable metadata(). A second call finds the entry and changes
    // nothing.
    if (!layer_is_smart_object(layer) || std::as_const(layer).metadata().count("velmor.smart_object.block_dirty") != 0) {
        return;
    }
    layer.metadata_without_content_bump()["velmor.smart_object.block_dirty"] = "1";
}

}  // namespace velmor
