/*
 * Holds a parsed engine data tree and reaches its object, frame and font lists through fixed key
 * paths from the root. Parsing accepts a tree in which all three paths exist, without checking
 * what kind of node they lead to, so the accessors check that themselves. To read a shape, an
 * object yields its frame index, the frame's range and type select point, box, area or path, and
 * the last two are rebuilt from cubic segments. Anything that does not fit exactly is reported as
 * unsupported geometry instead of being approximated. Apart from font_index, which may append a
 * font, the functions here leave the tree as it is.
 */
#include "formats/psd/text_engine_block.h"

#include "formats/psd/text_engine_template.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace velmor::psd {

namespace {

// Limits on outline input. With 8 numbers per segment, an area may have up to 100,000 segments and
// a path up to 4,096. The join tolerance applies to x and y separately.
constexpr double kLargestCoordinate = 1'000'000.0;
constexpr double kJoinTolerance = 0.0001;
constexpr std::size_t kLargestAreaNumbers = 800'000;
constexpr std::size_t kLargestPathNumbers = 32'768;

// The numbers of a frame outline: a list of groups of 8 (x0 y0 x1 y1 x2 y2
// x3 y3, one cubic segment each), every item finite and at most 1,000,000
// in magnitude.
std::optional<std::vector<double>> outline_numbers(const EngineNode* list, std::size_t smallest,
                                                   std::size_t largest) {
    if (list == nullptr || list->kind != EngineNodeKind::list) {
        return std::nullopt;
    }
    const std::size_t count = list->items.size();
    // The size is checked before memory is reserved. `smallest` is given in numbers, not segments:
    // 16 asks for at least two segments, 8 for one.
    if (count % 8 != 0 || count < smallest || count > largest) {
        return std::nullopt;
    }
    std::vector<double> numbers;
    numbers.reserve(count);
    for (const EngineNode& item : list->items) {
        const std::optional<double> value = item.number();
        if (!value || std::fabs(*value) > kLargestCoordinate) {
            return std::nullopt;
        }
        numbers.push_back(*value);
    }
    return numbers;
}

// Absorbs small rounding differences between the end of one segment and the start of the next: 10
// and 10.00005 meet, 10 and 10.001 do not.
bool meets(double x0, double y0, double x1, double y1) noexcept {
    return std::fabs(x0 - x1) <= kJoinTolerance && std::fabs(y0 - y1) <= kJoinTolerance;
}

// Applies the frame matrix [0, 2, 2] when present; false when it is not a
// list of six finite numbers.
bool apply_frame_matrix(const EngineNode& frame, VectorPath& path) {
    const EngineNode* matrix = frame.at_path({"0", "2", "2"});
    // The matrix is optional; without one the outline keeps its stored coordinates.
    if (matrix == nullptr) {
        return true;
    }
    if (matrix->kind != EngineNodeKind::list || matrix->items.size() != 6) {
        return false;
    }
    std::array<double, 6> m{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::optional<double> value = matrix->items[i].number();
        if (!value) {
            return false;
        }
        m[i] = *value;
    }
    // Runs after all six values are read, so a rejected matrix leaves the path unchanged.
    transform_vector_path(path, m);
    return true;
}

PathAnchor anchor_at(double x, double y, double in_x, double in_y, double out_x, double out_y) noexcept {
    return PathAnchor{x, y, in_x, in_y, out_x, out_y, false};
}

VectorPath one_subpath(std::vector<PathAnchor> anchors, bool closed) {
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = closed;
    subpath.operation = PathCombineOp::exclude;
    subpath.shape_group = 0;
    VectorPath path;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// A default-built geometry is the answer for any frame that cannot be read, and object_geometry
// returns the same for an unknown range code.
TextFrameGeometry unsupported() {
    return TextFrameGeometry{};
}

// Rebuilds a closed outline, the reverse of what add_segment writes. Each segment start becomes an
// anchor, so n segments give n anchors.
TextFrameGeometry area_frame_geometry(const EngineNode& frame) {
    const std::optional<std::vector<double>> numbers =
        outline_numbers(frame.at_path({"0", "1", "0"}), 16, kLargestAreaNumbers);
    if (!numbers) {
        return unsupported();
    }
    const std::vector<double>& n = *numbers;
    const std::size_t segments = n.size() / 8;
    std::vector<PathAnchor> anchors;
    anchors.reserve(segments);
    for (std::size_t k = 0; k < segments; ++k) {
        const std::size_t s = 8 * k;
        // Start of the previous segment, wrapping at k = 0. Adding segments first avoids unsigned
        // underflow: with 4 segments, k = 0 gives 8 * 3 = 24, so the first start is compared with
        // the numbers at 30 and 31. An open outline fails at this step.
        const std::size_t p = 8 * ((k + segments - 1) % segments);
        if (!meets(n[s], n[s + 1], n[p + 6], n[p + 7])) {
            return unsupported();
        }
        // The incoming handle is the second control of the previous segment, the outgoing handle
        // the first control of this one.
        anchors.push_back(anchor_at(n[s], n[s + 1], n[p + 4], n[p + 5], n[s + 2], n[s + 3]));
    }
    VectorPath outline = one_subpath(std::move(anchors), true);
    // The outline is validated after the matrix is applied, because the transformed shape is the
    // one returned.
    if (!apply_frame_matrix(frame, outline) || !valid_text_area(outline)) {
        return unsupported();
    }
    TextFrameGeometry geometry;
    geometry.kind = TextFrameKind::area;
    geometry.area = std::move(outline);
    return geometry;
}

bool integer_is(const EngineNode& node, std::int64_t expected) noexcept {
    const std::optional<std::int64_t> value = node.integer();
    return value && *value == expected;
}

// Text on a path: only frame data whose every key is one that a plain
// path frame holds is read, so that a frame with settings the program does
// not represent stays unsupported. Answers false on any other key or
// value, with the reversal flag set from "11" "0".
bool plain_path_frame_data(const EngineNode& data, bool& reversed) {
    if (data.kind != EngineNodeKind::dict) {
        return false;
    }
    for (const EngineDictEntry& entry : data.entries) {
        const std::string& key = entry.key;
        // These keys are accepted here and checked elsewhere: "0" and "6" by object_geometry, "2"
        // by apply_frame_matrix.
        if (key == "0" || key == "2" || key == "6") {
            continue;
        }
        if (key == "12") {
            if (!integer_is(entry.value, 1)) {
                return false;
            }
            continue;
        }
        // Any remaining key must be "11" and hold a dict. The frame data author_frame writes for a
        // path has just "0" and "6", so it passes.
        if (key != "11" || entry.value.kind != EngineNodeKind::dict) {
            return false;
        }
        for (const EngineDictEntry& setting : entry.value.entries) {
            const std::string& name = setting.key;
            const EngineNode& value = setting.value;
            bool allowed = false;
            if (name == "0") {
                const std::optional<bool> flag = value.boolean();
                allowed = flag.has_value();
                reversed = flag.value_or(false);
            } else if (name == "1" || name == "2" || name == "3") {
                allowed = integer_is(value, 0);
            } else if (name == "5") {
                const std::optional<double> number = value.number();
                allowed = number && *number == 0.0;
            } else if (name == "7") {
                // An optional without a value does not equal false, so a node that is not a
                // boolean is refused along with true.
                allowed = value.boolean() == false;
            } else if (name == "22") {
                // Accepted with any value, unlike the settings above.
                allowed = true;
            }
            if (!allowed) {
                return false;
            }
        }
    }
    return true;
}

// Relies on object_geometry having checked that "6" is a list of two items, which is why the range
// is used here without a test.
TextFrameGeometry path_frame_geometry(const EngineNode& frame) {
    bool reversed = false;
    const EngineNode* data = frame.at_path({"0", "2"});
    if (data == nullptr || !plain_path_frame_data(*data, reversed)) {
        return unsupported();
    }
    const EngineNode* range = data->find("6");
    const std::optional<double> start = range->items[0].number();
    const std::optional<double> end = range->items[1].number();
    // Written as a negated comparison so that unordered values fail as well as an end equal to or
    // before the start.
    if (!start || !end || !(*end > *start)) {
        return unsupported();
    }
    const std::optional<std::vector<double>> numbers =
        outline_numbers(frame.at_path({"0", "1", "0"}), 8, kLargestPathNumbers);
    if (!numbers) {
        return unsupported();
    }
    const std::vector<double>& n = *numbers;
    const std::size_t segments = n.size() / 8;
    for (std::size_t k = 1; k < segments; ++k) {
        // Compares each start with the end of the segment before it: for k = 1, numbers 8 and 9
        // against 6 and 7. The join from last to first is left out, since a path may be open.
        if (!meets(n[8 * k], n[8 * k + 1], n[8 * k - 2], n[8 * k - 1])) {
            return unsupported();
        }
    }
    const std::size_t last = 8 * (segments - 1);
    // There is no closed flag to read; the path is closed when its last point meets its first.
    const bool closed = meets(n[0], n[1], n[last + 6], n[last + 7]);
    std::vector<PathAnchor> anchors;
    anchors.reserve(segments + 1);
    // A closed path takes the first anchor's incoming handle from the last segment, so 3 segments
    // give 3 anchors. An open path has no such segment: the handle sits on the anchor itself, and
    // a fourth anchor is added after the loop.
    if (closed) {
        anchors.push_back(anchor_at(n[0], n[1], n[last + 4], n[last + 5], n[2], n[3]));
    } else {
        anchors.push_back(anchor_at(n[0], n[1], n[0], n[1], n[2], n[3]));
    }
    for (std::size_t k = 1; k < segments; ++k) {
        const std::size_t s = 8 * k;
        // s - 4 and s - 3 are the second control point of the previous segment.
        anchors.push_back(anchor_at(n[s], n[s + 1], n[s - 4], n[s - 3], n[s + 2], n[s + 3]));
    }
    if (!closed) {
        anchors.push_back(anchor_at(n[last + 6], n[last + 7], n[last + 4], n[last + 5], n[last + 6], n[last + 7]));
    }
    VectorPath path = one_subpath(std::move(anchors), closed);
    if (!apply_frame_matrix(frame, path) || !valid_text_path(path)) {
        return unsupported();
    }
    TextFrameGeometry geometry;
    geometry.kind = TextFrameKind::path;
    geometry.path_range = normalized_text_path_range(path, TextPathRange{*start, *end});
    // The range is converted while `path` still runs in its stored direction; reversing the path
    // first would hand the conversion the wrong one.
    if (reversed) {
        geometry.path_range = reversed_text_path_range(path, geometry.path_range);
        path = reversed_text_path(path);
    }
    geometry.path = std::move(path);
    return geometry;
}

}  // namespace

std::optional<TextEngineBlock> TextEngineBlock::parse(std::span<const std::uint8_t> bytes) {
    std::optional<EngineNode> root = parse_engine_data(bytes, true);
    if (!root) {
        return std::nullopt;
    }
    return from_root(std::move(*root));
}

// Takes over the tree if the object, frame and font paths all lead somewhere; otherwise there is
// no block.
std::optional<TextEngineBlock> TextEngineBlock::from_root(EngineNode&& root) {
    if (root.at_path({"1", "1"}) == nullptr || root.at_path({"0", "8", "0"}) == nullptr ||
        root.at_path({"0", "1", "0"}) == nullptr) {
        return std::nullopt;
    }
    return TextEngineBlock{std::move(root)};
}

TextEngineBlock TextEngineBlock::from_template() {
    if (std::optional<TextEngineBlock> block = parse(text_engine_template_bytes())) {
        return std::move(*block);
    }
    // Skips the check in from_root, so a block may lack all three lists. object_count is then 0,
    // and append_object adds nothing.
    return TextEngineBlock{engine_dict()};
}

std::vector<std::uint8_t> TextEngineBlock::serialize() const {
    return serialize_engine_data_bytes(root, true);
}

const EngineNode* TextEngineBlock::objects() const noexcept {
    return root.at_path({"1", "1"});
}

EngineNode* TextEngineBlock::objects() noexcept {
    return root.at_path({"1", "1"});
}

EngineNode* TextEngineBlock::frames() noexcept {
    return root.at_path({"0", "8", "0"});
}

std::size_t TextEngineBlock::object_count() const noexcept {
    const EngineNode* list = objects();
    return list != nullptr && list->kind == EngineNodeKind::list ? list->items.size() : 0;
}

// Reads the place where author_object stores the text. An index out of range or a missing node
// gives no value.
std::optional<std::string> TextEngineBlock::object_text(std::size_t index) const {
    if (index >= object_count()) {
        return std::nullopt;
    }
    const EngineNode* text = objects()->items[index].at_path({"0", "0"});
    return text != nullptr ? text->string_utf8() : std::nullopt;
}

// Negative indices are refused here, which lets object_geometry convert the result to unsigned.
// The upper bound is left to the caller, as the frame list is not consulted.
std::optional<std::int64_t> TextEngineBlock::object_frame_index(std::size_t index) const noexcept {
    if (index >= object_count()) {
        return std::nullopt;
    }
    const EngineNode* frame = objects()->items[index].at_path({"1", "0", "0", "0"});
    if (frame == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> value = frame->integer();
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return value;
}

// Finds a font by exact name or appends it, and returns its position, so style runs with the same
// name share one entry. The result is 1 when there is no font list. A new font can move the font
// entries in memory, so pointers into that list must not be kept across a call.
int TextEngineBlock::font_index(std::string_view name) {
    EngineNode* fonts = root.at_path({"0", "1", "0"});
    if (fonts == nullptr || fonts->kind != EngineNodeKind::list) {
        return 1;
    }
    for (std::size_t i = 0; i < fonts->items.size(); ++i) {
        // This is the path at which the entry built below holds its name, so an appended font is
        // found by the next call. Entries without a name are skipped but still count in the index.
        const EngineNode* font_name = fonts->items[i].at_path({"0", "0", "0"});
        if (font_name == nullptr) {
            continue;
        }
        const std::optional<std::string> text = font_name->string_utf8();
        if (text && *text == name) {
            return static_cast<int>(std::min<std::size_t>(i, INT_MAX));
        }
    }
    fonts->items.push_back(engine_dict_of({
        {"0", engine_dict_of({
                  {"99", engine_name("CoolTypeFont")},
                  {"0", engine_dict_of({{"0", engine_string(name)}, {"2", engine_integer(1)}})},
              })},
    }));
    return static_cast<int>(std::min<std::size_t>(fonts->items.size() - 1, INT_MAX));
}

TextFrameGeometry TextEngineBlock::object_geometry(std::size_t index) const {
    const std::optional<std::int64_t> frame_index = object_frame_index(index);
    const EngineNode* frames = root.at_path({"0", "8", "0"});
    if (!frame_index || frames == nullptr || frames->kind != EngineNodeKind::list ||
        static_cast<std::uint64_t>(*frame_index) >= frames->items.size()) {
        return unsupported();
    }
    const EngineNode& frame = frames->items[static_cast<std::size_t>(*frame_index)];
    // Checked before the form is known, because path frames and the other forms both need two
    // items here.
    const EngineNode* range = frame.at_path({"0", "2", "6"});
    if (range == nullptr || range->kind != EngineNodeKind::list || range->items.size() != 2) {
        return unsupported();
    }
    const EngineNode* type = frame.at_path({"0", "2", "0"});
    // Tested before the two numbers are compared: a path has a start and a larger end, which the
    // equality test below would refuse.
    if (type != nullptr && integer_is(*type, 2)) {
        return path_frame_geometry(frame);
    }
    const std::optional<double> first = range->items[0].number();
    const std::optional<double> second = range->items[1].number();
    // The other forms store the same code twice, as in -2 and -2 for a box; differing numbers make
    // the frame unsupported.
    if (!first || !second || *first != *second) {
        return unsupported();
    }
    TextFrameGeometry geometry;
    // Comparing doubles exactly works because these small integers have exact values. Another
    // code, such as -5, leaves the default geometry.
    if (*first == -1.0) {
        geometry.kind = TextFrameKind::point;
    } else if (*first == -2.0) {
        geometry.kind = TextFrameKind::box;
    } else if (*first == -3.0) {
        return area_frame_geometry(frame);
    }
    return geometry;
}

}  // namespace velmor::psd
