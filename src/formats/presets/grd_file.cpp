/*
 * Decodes a gradient library into GrdGradient values and encodes such values back, with descriptor
 * objects as the middle form in both directions. Reading checks the signature and versions,
 * decodes the gradient list entry by entry, then hangs folder paths on the result from the trailer
 * that follows the list. Damage met once a gradient has been decoded costs only a note, while
 * earlier damage fails the whole read. Writing turns each gradient into a descriptor element, then
 * derives the folder tree from the gradients' folder paths, so both parts follow the same gradient
 * order.
 */
#include "formats/presets/grd_file.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/descriptor_values_p.h"
#include "formats/psd/style_descriptor_values.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

// A longer list makes read_grd refuse the file, while stops past kMaxStops are only dropped. The
// stop limit holds for color stops and alpha stops separately.
constexpr std::size_t kMaxGradients = 4096;
constexpr std::size_t kMaxStops = 256;

using detail::bool_value;
using detail::double_value;
using detail::enum_value;
using detail::long_value;
using detail::object_value;
using detail::text_value;
using detail::unit_value;

// A Photoshop resource reference ("$$$/…=Text") shows the text after its
// last equals sign; everything else shows as stored.
std::string display_name(const std::string& text) {
    // Both odd cases keep the stored text, so a reference never turns into an empty name:
    // "$$$/A/B=Blue" gives "Blue", but "$$$/A/B=" and "$$$/A/B" come back whole.
    if (text.size() < 4 || text.compare(0, 4, "$$$/") != 0) {
        return text;
    }
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals + 1 == text.size()) {
        return text;
    }
    return text.substr(equals + 1);
}

// "doub", "UntF" (unit not examined) or "long"; the fallback otherwise.
double grd_number(const DescriptorObject& object, std::string_view key, double fallback) {
    const DescriptorValue* value = descriptor_value(object, key);
    if (value == nullptr) {
        return fallback;
    }
    switch (value->kind) {
    case DescriptorValue::Kind::number:
    case DescriptorValue::Kind::unit_number:
        // Infinities and NaN are replaced here because the callers go on to clamp and cast, and a
        // NaN would pass through std::clamp unchanged.
        return std::isfinite(value->number) ? value->number : fallback;
    case DescriptorValue::Kind::integer:
        return value->integer;
    default:
        return fallback;
    }
}

// A missing key and a value of another kind both give an empty string, which read_gradient then
// replaces with a numbered label.
std::string grd_text(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::text ? value->text : std::string();
}

float unit_fraction(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

std::uint16_t rounded_4096(double v) {
    return static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0, 4096.0));
}

// Returns a pointer into the object, valid only while the object lives; null stands for a missing
// key as well as for a value that is no list.
const std::vector<DescriptorValue>* grd_list(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::list ? &value->items : nullptr;
}

const DescriptorObject* object_of(const DescriptorValue& value) {
    return value.kind == DescriptorValue::Kind::object ? value.object.get() : nullptr;
}

// Overwrites only the slots that have an integer item, so the caller must fill `out` with defaults
// first. An item of another kind still uses up its position: integer 10, text, integer 150 sets
// slot 0 to 10, leaves slot 1 alone and sets slot 2 to 100.
void read_percent_ranges(const DescriptorObject& object, std::string_view key, std::array<std::uint16_t, 4>& out) {
    const std::vector<DescriptorValue>* items = grd_list(object, key);
    if (items == nullptr) {
        return;
    }
    for (std::size_t c = 0; c < 4 && c < items->size(); ++c) {
        const DescriptorValue& item = (*items)[c];
        if (item.kind == DescriptorValue::Kind::integer) {
            out[c] = static_cast<std::uint16_t>(std::clamp(item.integer, 0, 100));
        }
    }
}

void read_noise(const DescriptorObject& object, GradientNoiseSettings& noise) {
    noise.transparency = descriptor_bool(object, "ShTr", false);
    noise.restrict_colors = descriptor_bool(object, "VctC", true);
    const std::string model = descriptor_enum(object, "ClrS", "RGBC");
    // Several ids are accepted for each model, while gradient_element writes just the first of
    // each group. An unknown id falls back to RGB.
    if (model == "HSBl" || model == "HSBC" || model == "HSB ") {
        noise.color_model = GradientNoiseColorModel::hsb;
    } else if (model == "LbCl" || model == "LABC" || model == "Lab ") {
        noise.color_model = GradientNoiseColorModel::lab;
    } else {
        noise.color_model = GradientNoiseColorModel::rgb;
    }
    const double seed = std::max(grd_number(object, "RndS", 0.0), 0.0);
    // Truncated and capped at the largest 32-bit value before the cast, since converting an
    // out-of-range double to an integer is undefined behavior; 12.9 becomes 12.
    noise.seed = static_cast<std::uint32_t>(std::min(std::trunc(seed), 4294967295.0));
    noise.roughness = rounded_4096(grd_number(object, "Smth", 2048.0));
    // The full range 0 to 100 goes in first because read_percent_ranges leaves slots without a
    // usable item untouched.
    noise.minimum = {0, 0, 0, 0};
    noise.maximum = {100, 100, 100, 100};
    read_percent_ranges(object, "Mnm ", noise.minimum);
    read_percent_ranges(object, "Mxm ", noise.maximum);
}

// Appends to both stop lists in file order without sorting. Entries that are not objects are
// passed over and do not count toward the limit.
void read_stops(const DescriptorObject& object, GradientDefinition& definition) {
    const CmykColorConverter converter{};
    if (const std::vector<DescriptorValue>* items = grd_list(object, "Clrs")) {
        for (const DescriptorValue& item : *items) {
            const DescriptorObject* stop_object = object_of(item);
            if (stop_object == nullptr) {
                continue;
            }
            if (definition.color_stops.size() == kMaxStops) {
                break;
            }
            GradientColorStop stop;
            const std::string type = descriptor_enum(*stop_object, "Type", "UsrS");
            stop.kind = type == "FrgC"   ? GradientColorStopKind::foreground
                        : type == "BckC" ? GradientColorStopKind::background
                                         : GradientColorStopKind::color;
            // Locations are stored on a scale of 0 to 4096 and midpoints as percentages, so 2048
            // becomes 0.5 and a midpoint of 25 becomes 0.25. A missing midpoint counts as 50,
            // halfway.
            stop.location = unit_fraction(grd_number(*stop_object, "Lctn", 0.0) / 4096.0);
            // A background stop is set to white without looking at the stored color. Foreground
            // stops go through the color lookup like plain ones, with black as the fallback;
            // color_stop_value stores no color for either kind.
            stop.color = stop.kind == GradientColorStopKind::background
                             ? RgbColor{255, 255, 255}
                             : descriptor_rgb_color(*stop_object, "Clr ", converter, RgbColor{0, 0, 0});
            stop.midpoint = unit_fraction(grd_number(*stop_object, "Mdpn", 50.0) / 100.0);
            definition.color_stops.push_back(stop);
        }
    }
    if (const std::vector<DescriptorValue>* items = grd_list(object, "Trns")) {
        for (const DescriptorValue& item : *items) {
            const DescriptorObject* stop_object = object_of(item);
            if (stop_object == nullptr) {
                continue;
            }
            if (definition.alpha_stops.size() == kMaxStops) {
                break;
            }
            GradientAlphaStop stop;
            stop.opacity = unit_fraction(grd_number(*stop_object, "Opct", 100.0) / 100.0);
            stop.location = unit_fraction(grd_number(*stop_object, "Lctn", 0.0) / 4096.0);
            stop.midpoint = unit_fraction(grd_number(*stop_object, "Mdpn", 50.0) / 100.0);
            definition.alpha_stops.push_back(stop);
        }
    }
}

// Walks the flat marker list with a stack of open folder names. "Grup" A, "Grup" B, "preset"
// yields the folder "A/B"; after one "groupEnd" the next preset lands in "A". Preset markers
// beyond the last gradient are ignored.
void assign_folders(const DescriptorObject& hierarchy, std::vector<GrdGradient>& gradients) {
    const std::vector<DescriptorValue>* items = grd_list(hierarchy, "hierarchy");
    if (items == nullptr) {
        return;
    }
    std::vector<std::string> stack;
    std::size_t used = 0;
    for (const DescriptorValue& item : *items) {
        const DescriptorObject* marker = object_of(item);
        if (marker == nullptr) {
            continue;
        }
        if (marker->class_id == "Grup") {
            stack.push_back(display_name(grd_text(*marker, "Nm  ")));
        } else if (marker->class_id == "groupEnd") {
            // An unmatched end marker is ignored, as popping an empty vector is undefined
            // behavior.
            if (!stack.empty()) {
                stack.pop_back();
            }
        } else if (marker->class_id == "preset" && used < gradients.size()) {
            std::string path;
            for (const std::string& name : stack) {
                if (!path.empty()) {
                    path += '/';
                }
                path += name;
            }
            gradients[used++].folder = std::move(path);
        }
    }
}

// Reads the optional "8BIM" "phry" trailer's folder tree. Throws on a
// damaged trailer.
void read_trailer(BigEndianReader& reader, std::vector<GrdGradient>& gradients) {
    // Two signatures and a length take 12 bytes, so anything shorter cannot hold the trailer and
    // counts as absent. The signatures are read in file order, the second only if the first
    // matched.
    if (reader.remaining() <= 11 || key_string(read_signature(reader)) != "8BIM" ||
        key_string(read_signature(reader)) != "phry") {
        return;
    }
    const std::uint32_t length = reader.read_u32();
    if (reader.remaining() < length) {
        return;
    }
    // The descriptor is parsed from a reader limited to the block's own bytes, so a wrong length
    // inside it cannot run on into data after the trailer.
    BigEndianReader block(reader.read_span(length));
    if (block.read_u32() != 16) {
        return;
    }
    const DescriptorObject hierarchy = read_descriptor(block);
    // Folders are set on a copy that is moved in at the end, so a throw inside assign_folders
    // leaves the caller's list unchanged.
    std::vector<GrdGradient> placed = gradients;
    assign_folders(hierarchy, placed);
    gradients = std::move(placed);
}

// `position` counts from 1 over the whole list, skipped entries included, so a label such as
// "Gradient 3" points to the third entry in the file. Each entry that yields none adds a note
// saying why.
std::optional<GrdGradient> read_gradient(const DescriptorValue& element, std::size_t position,
                                         std::vector<std::string>& notes) {
    const std::string label = "Gradient " + std::to_string(position);
    const DescriptorObject* outer = object_of(element);
    if (outer == nullptr) {
        notes.push_back(label + ": damaged entry was skipped");
        return std::nullopt;
    }
    const DescriptorObject* grad = descriptor_object(*outer, "Grad");
    // The gradient may sit in a "Grad" object inside the entry, as gradient_element writes it, or
    // its keys may lie directly in the entry.
    const DescriptorObject& object = grad != nullptr ? *grad : *outer;
    GrdGradient out;
    out.name = display_name(grd_text(object, "Nm  "));
    if (out.name.empty()) {
        out.name = label;
    }
    GradientDefinition& definition = out.gradient;
    definition.name = out.name;
    const DescriptorValue* form = descriptor_value(object, "GrdF");
    definition.form = form != nullptr && form->kind == DescriptorValue::Kind::enumerated && form->enum_value == "ClNs"
                          ? GradientForm::noise
                          : GradientForm::solid;
    definition.smoothness = rounded_4096(grd_number(object, "Intr", 4096.0));
    // Noise gradients return here because they have no stops; the two-stop minimum below would
    // otherwise reject them.
    if (definition.form == GradientForm::noise) {
        read_noise(object, definition.noise);
        return out;
    }
    read_stops(object, definition);
    if (definition.color_stops.size() < 2) {
        notes.push_back(out.name + ": gradient has fewer than two color stops and was skipped");
        return std::nullopt;
    }
    // Missing transparency stops mean a fully opaque gradient, expressed as one opaque stop at
    // each end.
    if (definition.alpha_stops.empty()) {
        definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    }
    return out;
}

// Object helpers for the writer: keys in the order they are put.
void put(DescriptorObject& object, const std::string& key, DescriptorValue value) {
    object.entries.push_back(DescriptorObject::KeyEntry{key, key.size() != 4});
    object.values.insert_or_assign(key, std::move(value));
}

DescriptorValue list_value(std::vector<DescriptorValue> items) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::list;
    value.items = std::move(items);
    return value;
}

DescriptorValue object_of_class(const std::string& class_id, std::string name = {}) {
    return object_value(class_id, class_id.size() != 4, std::move(name));
}

// Inverse of the scaling in read_stops: 0.5 with a scale of 4096 gives 2048. Non-finite input
// becomes 0 before the clamp, since a NaN would survive it and make the integer cast undefined.
std::int32_t rounded_scaled(float v, double scale) {
    const double clamped = std::clamp(std::isfinite(v) ? static_cast<double>(v) : 0.0, 0.0, 1.0);
    return static_cast<std::int32_t>(std::round(clamped * scale));
}

DescriptorValue color_stop_value(const GradientColorStop& stop) {
    DescriptorValue value = object_of_class("Clrt");
    DescriptorObject& object = *value.object;
    // Only plain color stops carry a color; for the other two kinds the "Type" value alone says
    // where the color comes from.
    if (stop.kind == GradientColorStopKind::color) {
        DescriptorValue color = object_of_class("RGBC");
        put(*color.object, "Rd  ", double_value(stop.color.r));
        put(*color.object, "Grn ", double_value(stop.color.g));
        put(*color.object, "Bl  ", double_value(stop.color.b));
        put(object, "Clr ", std::move(color));
    }
    const char* type = stop.kind == GradientColorStopKind::foreground   ? "FrgC"
                       : stop.kind == GradientColorStopKind::background ? "BckC"
                                                                        : "UsrS";
    put(object, "Type", enum_value("Clry", type));
    put(object, "Lctn", long_value(rounded_scaled(stop.location, 4096.0)));
    put(object, "Mdpn", long_value(rounded_scaled(stop.midpoint, 100.0)));
    return value;
}

DescriptorValue alpha_stop_value(const GradientAlphaStop& stop) {
    DescriptorValue value = object_of_class("TrnS");
    DescriptorObject& object = *value.object;
    // Opacity stays a double and is not rounded to a whole percent as the midpoint is, so 0.125 is
    // stored as 12.5.
    const double opacity = std::clamp(std::isfinite(stop.opacity) ? static_cast<double>(stop.opacity) : 0.0, 0.0, 1.0);
    put(object, "Opct", unit_value("#Prc", opacity * 100.0));
    put(object, "Lctn", long_value(rounded_scaled(stop.location, 4096.0)));
    put(object, "Mdpn", long_value(rounded_scaled(stop.midpoint, 100.0)));
    return value;
}

DescriptorValue percent_list(const std::array<std::uint16_t, 4>& values) {
    std::vector<DescriptorValue> items;
    for (const std::uint16_t v : values) {
        items.push_back(long_value(std::min<std::int32_t>(v, 100)));
    }
    return list_value(std::move(items));
}

// Builds the nested form that read_gradient unwraps: an outer "Grdn" object whose "Grad" entry
// holds the gradient. The form decides which keys follow, noise settings or smoothness and stops,
// never both.
DescriptorValue gradient_element(const GrdGradient& gradient) {
    DescriptorValue grad = object_of_class("Grdn");
    DescriptorObject& object = *grad.object;
    const GradientDefinition& definition = gradient.gradient;
    put(object, "Nm  ", text_value(gradient.name));
    const bool noise = definition.form == GradientForm::noise;
    put(object, "GrdF", enum_value("GrdF", noise ? "ClNs" : "CstS"));
    if (noise) {
        const GradientNoiseSettings& settings = definition.noise;
        put(object, "ShTr", bool_value(settings.transparency));
        put(object, "VctC", bool_value(settings.restrict_colors));
        const char* model = settings.color_model == GradientNoiseColorModel::hsb   ? "HSBl"
                            : settings.color_model == GradientNoiseColorModel::lab ? "LbCl"
                                                                                   : "RGBC";
        put(object, "ClrS", enum_value("ClrS", model));
        put(object, "RndS", long_value(static_cast<std::int32_t>(settings.seed)));
        put(object, "Smth", long_value(settings.roughness));
        put(object, "Mnm ", percent_list(settings.minimum));
        put(object, "Mxm ", percent_list(settings.maximum));
    } else {
        put(object, "Intr", double_value(definition.smoothness));
        std::vector<DescriptorValue> colors;
        for (const GradientColorStop& stop : definition.color_stops) {
            colors.push_back(color_stop_value(stop));
        }
        put(object, "Clrs", list_value(std::move(colors)));
        std::vector<DescriptorValue> alphas;
        for (const GradientAlphaStop& stop : definition.alpha_stops) {
            alphas.push_back(alpha_stop_value(stop));
        }
        put(object, "Trns", list_value(std::move(alphas)));
    }
    DescriptorValue element = object_of_class("Grdn", "Gradient");
    put(*element.object, "Grad", std::move(grad));
    return element;
}

// Splits at slashes and drops empty pieces, so "A//B/" gives A and B and an empty folder gives no
// pieces.
std::vector<std::string> folder_pieces(const std::string& folder) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= folder.size()) {
        // Without a further slash, find returns npos and the minimum turns it into the text's end.
        // `start` then moves one past the end, which stops the loop.
        const std::size_t slash = std::min(folder.find('/', start), folder.size());
        if (slash > start) {
            pieces.push_back(folder.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return pieces;
}

// Emits one "preset" marker per gradient, in order, and opens or closes groups only where the
// folder changes. Going from "A/B" to "A/C" shares one level, so it writes "groupEnd", then "Grup"
// C, then "preset". A folder that returns after others is opened a second time, because the
// gradients are not reordered.
std::vector<DescriptorValue> hierarchy_items(std::span<const GrdGradient> gradients) {
    std::vector<DescriptorValue> items;
    std::vector<std::string> stack;
    for (const GrdGradient& gradient : gradients) {
        const std::vector<std::string> pieces = folder_pieces(gradient.folder);
        std::size_t shared = 0;
        while (shared < pieces.size() && shared < stack.size() && pieces[shared] == stack[shared]) {
            ++shared;
        }
        // Old groups must close before new ones open, or the new folder would be nested inside the
        // one being left.
        while (stack.size() > shared) {
            items.push_back(object_of_class("groupEnd"));
            stack.pop_back();
        }
        for (std::size_t i = shared; i < pieces.size(); ++i) {
            DescriptorValue group = object_of_class("Grup");
            put(*group.object, "Nm  ", text_value(pieces[i]));
            items.push_back(std::move(group));
            stack.push_back(pieces[i]);
        }
        items.push_back(object_of_class("preset"));
    }
    // Closes the groups still open after the last gradient, so that every "Grup" has its
    // "groupEnd".
    for (std::size_t i = 0; i < stack.size(); ++i) {
        items.push_back(object_of_class("groupEnd"));
    }
    return items;
}

DescriptorObject null_root() {
    DescriptorObject root;
    root.class_id = "null";
    return root;
}

}  // namespace

std::optional<GrdReadResult> read_grd(std::span<const std::uint8_t> bytes, std::string& error) {
    error.clear();
    if (bytes.size() > kGrdImportLimitBytes) {
        error = "GRD file exceeds the 32 MiB import limit";
        return std::nullopt;
    }
    GrdReadResult result;
    BigEndianReader reader(bytes);
    try {
        if (key_string(read_signature(reader)) != "8BGR") {
            error = "Not a Photoshop GRD file";
            return std::nullopt;
        }
        const std::uint16_t version = reader.read_u16();
        if (version != 5) {
            error = "Unsupported GRD version " + std::to_string(version);
            return std::nullopt;
        }
        if (reader.read_u32() != 16) {
            error = "Unsupported GRD descriptor version";
            return std::nullopt;
        }
        // This leaves the reader just past the list, which is where read_trailer expects to start.
        const DescriptorObject list = read_descriptor(reader);
        const std::vector<DescriptorValue>* elements = grd_list(list, "GrdL");
        if (elements == nullptr || elements->size() > kMaxGradients) {
            error = "GRD gradient list is missing or too large";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < elements->size(); ++i) {
            if (std::optional<GrdGradient> gradient = read_gradient((*elements)[i], i + 1, result.notes)) {
                result.gradients.push_back(std::move(*gradient));
            }
        }
        // Checked before the trailer is read, so from here on a damaged trailer can only add a
        // note and cannot lose the gradients.
        if (result.gradients.empty()) {
            error = "The file contains no usable gradients";
            return std::nullopt;
        }
        read_trailer(reader, result.gradients);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        if (result.gradients.empty()) {
            error = "GRD file is damaged";
            return std::nullopt;
        }
        result.notes.push_back("The file is damaged past the last decoded gradient");
    }
    return result;
}

std::vector<std::uint8_t> write_grd(std::span<const GrdGradient> gradients) {
    BigEndianWriter writer;
    write_signature(writer, FourCharKey{'8', 'B', 'G', 'R'});
    writer.write_u16(5);
    writer.write_u32(16);
    DescriptorObject list = null_root();
    std::vector<DescriptorValue> elements;
    for (const GrdGradient& gradient : gradients) {
        elements.push_back(gradient_element(gradient));
    }
    put(list, "GrdL", list_value(std::move(elements)));
    write_descriptor(writer, list);

    DescriptorObject hierarchy = null_root();
    put(hierarchy, "hierarchy", list_value(hierarchy_items(gradients)));
    // The trailer goes into a writer of its own because its length precedes it. That length
    // includes the four bytes of the descriptor version, matching the block read_trailer cuts out.
    BigEndianWriter trailer;
    trailer.write_u32(16);
    write_descriptor(trailer, hierarchy);
    write_signature(writer, FourCharKey{'8', 'B', 'I', 'M'});
    write_signature(writer, FourCharKey{'p', 'h', 'r', 'y'});
    writer.write_u32(static_cast<std::uint32_t>(trailer.bytes().size()));
    writer.write_bytes(trailer.bytes());
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
