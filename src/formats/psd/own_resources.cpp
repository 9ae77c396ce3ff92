/*
 * Reads and writes the program's own image resources: a palette, compound vector groups, long
 * shadows, recognised text and live stars. The apply functions parse a payload before they touch
 * the document, and those for layer data then look layers up by Photoshop id, skipping an id that
 * no layer or several layers carry. The writing functions collect entries from the layer tree and
 * put a counted header in front, and update_own_resources replaces or removes the stored records.
 * prepare_compound_vector_psd belongs before a layered write, because it hands out the unique ids
 * by which entries find their layers again.
 */
#include "formats/psd/own_resources.h"

#include "core/model/layer_locks.h"
#include "core/vector/live_shape_editing.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/core_services_p.h"
#include "formats/psd/psd_stream_p.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

constexpr FourCharKey kPaletteMagic = four_char_key("VlmP");
constexpr FourCharKey kCompoundVectorMagic = four_char_key("VlmV");
constexpr FourCharKey kLongShadowMagic = four_char_key("VlmS");
constexpr FourCharKey kRecognizedTextMagic = four_char_key("VlmO");
constexpr FourCharKey kStarShapeMagic = four_char_key("VlmG");
constexpr FourCharKey kPaletteNamesMagic = four_char_key("Nm01");

constexpr std::uint32_t kMaxEntries = 32767;
// Four magic bytes, two 16-bit fields and a 32-bit count in the framed resources; the palette
// header fills the same 12 bytes with other fields.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kCompoundVectorEntrySize = 8;
constexpr std::size_t kLongShadowEntrySize = 12;
// One entry is a 4-byte id, four 8-byte box edges, two 4-byte integers, three 8-byte values and
// two more 4-byte integers: 4 + 32 + 8 + 24 + 8 = 76. The star reader and writer must keep to this
// sum, as open_frame checks the payload length against it.
constexpr std::size_t kStarShapeEntrySize = 76;
constexpr std::size_t kMaxPaletteColors = 256;
constexpr std::size_t kMaxPaletteNameLength = 4096;
// Fades are stored as 16.16 fixed point, so the largest fade, 100, is 6553600.
constexpr std::uint32_t kMaxFadeFixed = 100u * 65536u;
constexpr std::uint16_t kLastLongShadowIndex = 65534;
constexpr double kMaxStarCoordinate = 10000000.0;
constexpr double kMaxStarAngle = 10000.0;

// An id outside this list has no magic, which makes remove_own_resource_records leave its records
// alone.
std::optional<FourCharKey> own_magic(std::uint16_t id) noexcept {
    switch (id) {
    case kVelmorPaletteResource: return kPaletteMagic;
    case kCompoundVectorResource: return kCompoundVectorMagic;
    case kLongShadowResource: return kLongShadowMagic;
    case kRecognizedTextResource: return kRecognizedTextMagic;
    case kStarShapeResource: return kStarShapeMagic;
    default: return std::nullopt;
    }
}

// The entries after a valid frame header, or none.
std::optional<std::pair<std::uint32_t, BigEndianReader>> open_frame(std::span<const std::uint8_t> payload,
                                                                     const FourCharKey& magic,
                                                                     std::size_t entry_size) {
    if (payload.size() < kHeaderSize) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    // The size test above covers these reads, and || keeps them in stream order: the magic,
    // version 1, then a field that must be 0.
    if (read_signature(reader) != magic || reader.read_u16() != 1 || reader.read_u16() != 0) {
        return std::nullopt;
    }
    const std::uint32_t count = reader.read_u32();
    if (count > kMaxEntries) {
        return std::nullopt;
    }
    // Entries of fixed size must fill the rest of the payload exactly: three long shadows mean 36
    // bytes after the header. An entry size of 0 marks entries of varying length, which the caller
    // has to measure itself. The reader is returned standing at the first entry.
    if (entry_size != 0 && reader.remaining() != static_cast<std::size_t>(count) * entry_size) {
        return std::nullopt;
    }
    return std::make_pair(count, reader);
}

// The mirror of open_frame: the two 16-bit values written here are the ones it insists on, so both
// have to change together.
void write_frame_header(BigEndianWriter& writer, const FourCharKey& magic, std::uint32_t count) {
    write_signature(writer, magic);
    writer.write_u16(1);
    writer.write_u16(0);
    writer.write_u32(count);
}

using LayerPath = std::vector<std::size_t>;

// Every layer of the tree by its Photoshop layer id, as index paths; the walk
// is read-only so that layers that end up unchanged keep their revisions.
void collect_layer_ids(const std::vector<Layer>& layers, LayerPath& path,
                       std::map<std::uint32_t, std::vector<LayerPath>>& out) {
    // The path grows by one index on the way down and shrinks on the way back, so it names the
    // current layer from the root: 2, 0 is the first child of the third top-level layer. An id
    // seen more than once collects several paths, which is how duplicates are noticed later.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        path.push_back(i);
        if (const std::optional<std::uint32_t> id = photoshop_layer_id(layers[i])) {
            out[*id].push_back(path);
        }
        collect_layer_ids(layers[i].children(), path, out);
        path.pop_back();
    }
}

std::map<std::uint32_t, std::vector<LayerPath>> layers_by_id(const Document& document) {
    std::map<std::uint32_t, std::vector<LayerPath>> out;
    LayerPath path;
    collect_layer_ids(document.layers(), path, out);
    return out;
}

// The path must have at least one index and come from a tree of the same shape; the indexes are
// not checked.
const Layer& layer_at(const std::vector<Layer>& layers, const LayerPath& path) {
    const Layer* layer = &layers[path.front()];
    for (std::size_t i = 1; i < path.size(); ++i) {
        layer = &layer->children()[path[i]];
    }
    return *layer;
}

// Callers look at a layer through layer_at first and come here only once they are sure to change
// it, so that a skipped layer is not opened for writing.
Layer& mutable_layer_at(std::vector<Layer>& layers, const LayerPath& path) {
    Layer* layer = &layers[path.front()];
    for (std::size_t i = 1; i < path.size(); ++i) {
        layer = &layer->children()[path[i]];
    }
    return *layer;
}

// The one layer that carries the id, or none.
const LayerPath* single_layer(const std::map<std::uint32_t, std::vector<LayerPath>>& ids, std::uint32_t id) {
    const auto it = ids.find(id);
    // An id shared by two layers is treated like an unknown one, since nothing tells which of them
    // the entry means.
    if (it == ids.end() || it->second.size() != 1) {
        return nullptr;
    }
    return &it->second.front();
}

// Layers bottom of each list first, each before its children.
template <typename F>
void walk_layers(const std::vector<Layer>& layers, LayerPath& path, F& visit) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        path.push_back(i);
        visit(layers[i], path);
        walk_layers(layers[i].children(), path, visit);
        path.pop_back();
    }
}

// Starts the walk with an empty path. The visitor is taken by value so that a lambda can be
// written in the call, and the recursion then shares that one copy by reference.
template <typename F>
void walk_layers(const std::vector<Layer>& layers, F visit) {
    LayerPath path;
    walk_layers(layers, path, visit);
}

// Empty text passes, so the callers test the length themselves.
bool printable_ascii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7E;
    });
}

bool has_continuous_drop_shadow(const Layer& layer) {
    const std::vector<LayerDropShadow>& shadows = layer.layer_style().drop_shadows;
    return std::any_of(shadows.begin(), shadows.end(), [](const LayerDropShadow& shadow) { return shadow.continuous; });
}

// The live star of a layer that the 4215 writer stores, or null.
const LiveShapeParams* written_star(const Layer& layer) {
    const VectorShapeContent* content = layer.vector_shape();
    // The layer must be a single subpath without parts and with exactly one live shape, the same
    // form that apply_star_shape_resource asks for before it attaches a star.
    if (content == nullptr || content->path.subpaths.size() != 1 || !content->parts.empty() ||
        content->live_shapes.size() != 1) {
        return nullptr;
    }
    const LiveShapeParams& params = content->live_shapes.front();
    // The parameters count only while they still describe the path. Once the outline no longer
    // matches them, no entry is written for the layer.
    if (!live_polygon_star_shaping_active(params) ||
        params.group != content->path.subpaths.front().shape_group ||
        !live_polygon_matches_group(content->path, params)) {
        return nullptr;
    }
    return &params;
}

bool finite_within(double value, double magnitude) noexcept {
    return std::isfinite(value) && std::fabs(value) <= magnitude;
}

}  // namespace

// Palette -------------------------------------------------------------------

void apply_velmor_palette_resource(Document& document, std::span<const std::uint8_t> payload) {
    if (payload.size() < kHeaderSize) {
        return;
    }
    BigEndianReader reader(payload);
    // Nothing is assigned to the document until the colours have been read, so a payload refused
    // here or below leaves the existing palette as it was.
    if (read_signature(reader) != kPaletteMagic || reader.read_u16() != 1) {
        return;
    }
    reader.skip(1);
    const bool editing_stored = (reader.read_u8() & 1) != 0;
    const std::uint8_t alpha_threshold = reader.read_u8();
    reader.skip(1);
    const std::size_t count = reader.read_u16();
    // The size needed grows with the count: 16 colours take 12 + 48 = 60 bytes. Bytes beyond that
    // are allowed, because the names may follow.
    if (count < 1 || count > kMaxPaletteColors || payload.size() < kHeaderSize + 3 * count) {
        return;
    }
    std::vector<RgbColor> colors(count);
    for (RgbColor& color : colors) {
        color.r = reader.read_u8();
        color.g = reader.read_u8();
        color.b = reader.read_u8();
    }
    std::vector<std::string> names;
    // The names are optional and start with their own magic, hence 16 instead of 12 bytes. A name
    // that is too long or cut off discards all the names but keeps the colours, so the list is
    // either empty or has one name per colour.
    if (payload.size() >= 16 + 3 * count && read_signature(reader) == kPaletteNamesMagic) {
        for (std::size_t i = 0; i < count; ++i) {
            if (reader.remaining() < 2) {
                names.clear();
                break;
            }
            const std::size_t length = reader.read_u16();
            if (length > kMaxPaletteNameLength || length > reader.remaining()) {
                names.clear();
                break;
            }
            const std::span<const std::uint8_t> bytes = reader.read_span(length);
            names.emplace_back(bytes.begin(), bytes.end());
        }
    }
    DocumentIndexedPalette palette;
    // Copied here, because the editing state below may need the same colours and names and moves
    // them away.
    palette.colors = colors;
    palette.names = names;
    // The smallest of 2, 4 or 8 bits that can index the colours: 4 colours give 2 bits, 5 give 4
    // and 17 give 8.
    palette.index_bits = count <= 4 ? 2 : (count <= 16 ? 4 : 8);
    document.indexed_palette() = std::move(palette);
    if (editing_stored) {
        DocumentPaletteEditing editing;
        editing.colors = std::move(colors);
        editing.names = std::move(names);
        editing.alpha_threshold = alpha_threshold;
        document.palette_editing() = std::move(editing);
    }
}

std::optional<std::vector<std::uint8_t>> velmor_palette_resource(const Document& document) {
    const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
    const std::optional<DocumentIndexedPalette>& indexed = document.indexed_palette();
    const auto usable = [](const std::vector<RgbColor>& colors) {
        return !colors.empty() && colors.size() <= kMaxPaletteColors;
    };
    const std::vector<RgbColor>* colors = nullptr;
    const std::vector<std::string>* names = nullptr;
    // The palette being edited goes before the indexed one. A list that is empty or has more than
    // 256 colours is passed over, and with neither usable there is no resource.
    if (editing && usable(editing->colors)) {
        colors = &editing->colors;
        names = &editing->names;
    } else if (indexed && usable(indexed->colors)) {
        colors = &indexed->colors;
        names = &indexed->names;
    } else {
        return std::nullopt;
    }
    BigEndianWriter writer;
    write_signature(writer, kPaletteMagic);
    writer.write_u16(1);
    writer.write_u8(0);
    writer.write_u8(editing ? 1 : 0);
    writer.write_u8(editing ? editing->alpha_threshold : 128);
    writer.write_u8(0);
    writer.write_u16(static_cast<std::uint16_t>(colors->size()));
    for (const RgbColor& color : *colors) {
        writer.write_u8(color.r);
        writer.write_u8(color.g);
        writer.write_u8(color.b);
    }
    // The name section is left out when each name is empty. Otherwise one name per colour is
    // written, with length 0 where the list is shorter, because the reader expects as many names
    // as colours.
    const bool any_name =
        std::any_of(names->begin(), names->end(), [](const std::string& name) { return !name.empty(); });
    if (any_name) {
        write_signature(writer, kPaletteNamesMagic);
        for (std::size_t i = 0; i < colors->size(); ++i) {
            const std::string empty;
            const std::string& name = i < names->size() ? (*names)[i] : empty;
            // The reader drops all names when one exceeds this limit, so a longer name stops the
            // save; the limit also keeps the length within its 16-bit field.
            if (name.size() > kMaxPaletteNameLength) {
                throw std::runtime_error("Palette color name is too long");
            }
            writer.write_u16(static_cast<std::uint16_t>(name.size()));
            writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
        }
    }
    return std::move(writer.bytes());
}

// Compound vector groups ----------------------------------------------------

void apply_compound_vector_resource(Document& document, std::span<const std::uint8_t> payload) {
    std::optional<std::pair<std::uint32_t, BigEndianReader>> frame =
        open_frame(payload, kCompoundVectorMagic, kCompoundVectorEntrySize);
    if (!frame) {
        return;
    }
    auto& [count, reader] = *frame;
    std::map<std::uint32_t, std::uint32_t> kinds;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = reader.read_u32();
        const std::uint32_t kind = reader.read_u32();
        // An id of 0, a kind outside 1 to 4 or a repeated id rejects the whole resource. The map
        // is filled completely before any layer is touched, so a bad last entry leaves no
        // half-applied state.
        if (id == 0 || kind < 1 || kind > 4 || !kinds.emplace(id, kind).second) {
            return;
        }
    }
    const auto ids = layers_by_id(document);
    for (const auto& [id, kind] : kinds) {
        const LayerPath* path = single_layer(ids, id);
        if (path == nullptr) {
            continue;
        }
        const Layer& layer = layer_at(document.layers(), *path);
        // The entry applies only to a group without a kind; one that already has a kind keeps it.
        if (layer.kind() != LayerKind::group ||
            compound_vector_group_kind(layer) != CompoundVectorGroupKind::none) {
            continue;
        }
        set_compound_vector_group_kind(mutable_layer_at(document.layers(), *path),
                                               static_cast<CompoundVectorGroupKind>(kind));
    }
}

std::optional<std::vector<std::uint8_t>> compound_vector_resource(const Document& document) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    walk_layers(document.layers(), [&entries](const Layer& layer, const LayerPath&) {
        const CompoundVectorGroupKind kind = compound_vector_group_kind(layer);
        const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
        // A layer without an id cannot be named in the resource and is skipped. Two entries with
        // the same id would make the reader reject everything, so the ids should have been made
        // unique by prepare_compound_vector_psd.
        if (kind != CompoundVectorGroupKind::none && id) {
            entries.emplace_back(*id, static_cast<std::uint32_t>(kind));
        }
    });
    if (entries.empty()) {
        return std::nullopt;
    }
    BigEndianWriter writer;
    write_frame_header(writer, kCompoundVectorMagic, checked_u32(entries.size(), "compound vector group count"));
    for (const auto& [id, kind] : entries) {
        writer.write_u32(id);
        writer.write_u32(kind);
    }
    return std::move(writer.bytes());
}

// Long shadows --------------------------------------------------------------

void apply_long_shadow_resource(Document& document, std::span<const std::uint8_t> payload) {
    std::optional<std::pair<std::uint32_t, BigEndianReader>> frame =
        open_frame(payload, kLongShadowMagic, kLongShadowEntrySize);
    if (!frame) {
        return;
    }
    auto& [count, reader] = *frame;
    struct Entry {
        bool continuous;
        std::uint32_t fade;
    };
    // Keyed by layer id and shadow index together, so one layer can have an entry for each of its
    // drop shadows, but not two for the same one.
    std::map<std::pair<std::uint32_t, std::uint16_t>, Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = reader.read_u32();
        const std::uint16_t index = reader.read_u16();
        const std::uint16_t continuous = reader.read_u16();
        const std::uint32_t fade = reader.read_u32();
        if (id == 0 || continuous > 1 || fade > kMaxFadeFixed ||
            !entries.emplace(std::make_pair(id, index), Entry{continuous == 1, fade}).second) {
            return;
        }
    }
    const auto ids = layers_by_id(document);
    for (const auto& [key, entry] : entries) {
        const LayerPath* path = single_layer(ids, key.first);
        // The index refers to the layer's current drop shadow list, so the styles must be in place
        // before this runs. An index past the end of the list skips only that entry.
        if (path == nullptr || key.second >= layer_at(document.layers(), *path).layer_style().drop_shadows.size()) {
            continue;
        }
        LayerDropShadow& shadow = mutable_layer_at(document.layers(), *path).layer_style().drop_shadows[key.second];
        shadow.continuous = entry.continuous;
        shadow.fade = static_cast<float>(fixed_16_16_to_double(entry.fade));
    }
}

std::optional<std::vector<std::uint8_t>> long_shadow_resource(const Document& document) {
    // Entries go into a buffer of their own because the header, which comes first in the file,
    // needs their final count.
    BigEndianWriter entries;
    std::uint32_t count = 0;
    walk_layers(document.layers(), [&](const Layer& layer, const LayerPath&) {
        const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
        if (!id) {
            return;
        }
        const std::vector<LayerDropShadow>& shadows = layer.layer_style().drop_shadows;
        for (std::size_t index = 0; index < shadows.size() && index <= kLastLongShadowIndex; ++index) {
            // Ordinary shadows get no entry, but the index keeps counting them: if only the third
            // shadow is continuous, it is stored with index 2.
            if (!shadows[index].continuous) {
                continue;
            }
            const float stored = shadows[index].fade;
            // NaN is replaced first because std::clamp would hand it through to the rounding. A
            // fade of 37.5 is stored as 2457600 and reads back as 37.5; values outside 0 to 100
            // are pulled to the nearer end, which the reader's limit requires.
            const double fade = std::isnan(stored) ? 0.0 : std::clamp<double>(stored, 0.0, 100.0);
            entries.write_u32(*id);
            entries.write_u16(static_cast<std::uint16_t>(index));
            entries.write_u16(1);
            entries.write_u32(static_cast<std::uint32_t>(std::lround(fade * 65536.0)));
            ++count;
        }
    });
    if (count == 0) {
        return std::nullopt;
    }
    BigEndianWriter writer;
    write_frame_header(writer, kLongShadowMagic, count);
    writer.write_bytes(entries.bytes());
    return std::move(writer.bytes());
}

// Recognised text -----------------------------------------------------------

void apply_recognized_text_resource(Document& document, std::span<const std::uint8_t> payload) {
    std::optional<std::pair<std::uint32_t, BigEndianReader>> frame = open_frame(payload, kRecognizedTextMagic, 0);
    if (!frame) {
        return;
    }
    auto& [count, reader] = *frame;
    std::map<std::uint32_t, std::string> entries;
    std::uint32_t read = 0;
    // An entry starts with 6 bytes, a 4-byte id and a 2-byte length, so the loop runs only while a
    // whole start is left. The length is then checked against the remaining bytes before the text
    // is read.
    while (reader.remaining() > 5) {
        const std::uint32_t id = reader.read_u32();
        const std::size_t length = reader.read_u16();
        if (id == 0 || length < 1 || length > 255 || length > reader.remaining()) {
            return;
        }
        const std::span<const std::uint8_t> bytes = reader.read_span(length);
        std::string text(bytes.begin(), bytes.end());
        // The text is moved into the map only after it has passed the character test. Other
        // characters or a repeated id reject the whole resource.
        if (!printable_ascii(text) || !entries.emplace(id, std::move(text)).second) {
            return;
        }
        ++read;
    }
    // The loop follows the bytes and not the stored count, so both have to agree at the end: as
    // many entries as announced and no stray bytes, of which the loop can leave up to five.
    if (read != count || reader.remaining() != 0) {
        return;
    }
    const auto ids = layers_by_id(document);
    for (const auto& [id, text] : entries) {
        const LayerPath* path = single_layer(ids, id);
        // Recognised text belongs to groups; an id that now leads to another kind of layer is
        // skipped.
        if (path == nullptr || layer_at(document.layers(), *path).kind() != LayerKind::group) {
            continue;
        }
        mutable_layer_at(document.layers(), *path).metadata()["velmor.ocr.group"] = text;
    }
}

std::optional<std::string_view> recognized_text_group_value(const Layer& layer) {
    if (!layer_is_recognized_text_group(layer)) {
        return std::nullopt;
    }
    // at() throws on a missing key, so the group test has to come first.
    const std::string& value = layer.metadata().at("velmor.ocr.group");
    if (value.empty() || value.size() > 255 || !printable_ascii(value)) {
        return std::nullopt;
    }
    // The view points into the layer's metadata and is valid only as long as that entry is neither
    // changed nor destroyed.
    return std::string_view(value);
}

std::optional<std::vector<std::uint8_t>> recognized_text_resource(const Document& document) {
    BigEndianWriter entries;
    std::uint32_t count = 0;
    walk_layers(document.layers(), [&](const Layer& layer, const LayerPath&) {
        // Length and characters were checked to the reader's own limits, 1 to 255 printable
        // characters, so the value fits the 16-bit length and is accepted again on reading.
        const std::optional<std::string_view> value = recognized_text_group_value(layer);
        const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
        if (!value || !id) {
            return;
        }
        entries.write_u32(*id);
        entries.write_u16(static_cast<std::uint16_t>(value->size()));
        entries.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(value->data()), value->size()));
        ++count;
    });
    if (count == 0) {
        return std::nullopt;
    }
    BigEndianWriter writer;
    write_frame_header(writer, kRecognizedTextMagic, count);
    writer.write_bytes(entries.bytes());
    return std::move(writer.bytes());
}

// Live stars ----------------------------------------------------------------

void apply_star_shape_resource(Document& document, std::span<const std::uint8_t> payload) {
    std::optional<std::pair<std::uint32_t, BigEndianReader>> frame =
        open_frame(payload, kStarShapeMagic, kStarShapeEntrySize);
    if (!frame) {
        return;
    }
    auto& [count, reader] = *frame;
    std::map<std::uint32_t, LiveShapeParams> stars;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = reader.read_u32();
        LiveShapeParams params;
        params.kind = LiveShapeKind::polygon;
        params.left = read_f64(reader);
        params.top = read_f64(reader);
        params.right = read_f64(reader);
        params.bottom = read_f64(reader);
        // The integers are signed values carried in unsigned fields; the cast back restores a
        // negative curve, for example 0xFFFFFFFF as -1.
        params.polygon_sides = static_cast<std::int32_t>(reader.read_u32());
        params.star_inset = static_cast<std::int32_t>(reader.read_u32());
        params.polygon_angle = read_f64(reader);
        params.corner_radius = read_f64(reader);
        params.inner_radius = read_f64(reader);
        params.left_curve = static_cast<std::int32_t>(reader.read_u32());
        params.right_curve = static_cast<std::int32_t>(reader.read_u32());
        // The bounds guard the geometry code that gets these numbers. The box must be at least
        // half a unit wide and high, and NaN fails too: finite_within tests for it, and for the
        // two radii the comparisons with 0 are false. One bad entry rejects the whole resource.
        const bool valid =
            id != 0 && finite_within(params.left, kMaxStarCoordinate) &&
            finite_within(params.top, kMaxStarCoordinate) && finite_within(params.right, kMaxStarCoordinate) &&
            finite_within(params.bottom, kMaxStarCoordinate) &&
            params.right >= params.left + 0.5 && params.bottom >= params.top + 0.5 && params.polygon_sides >= 3 &&
            params.polygon_sides <= 100 && params.star_inset >= 1 && params.star_inset <= 99 &&
            finite_within(params.polygon_angle, kMaxStarAngle) && params.corner_radius >= 0.0 &&
            params.corner_radius <= kMaxStarCoordinate && params.inner_radius >= 0.0 &&
            params.inner_radius <= kMaxStarCoordinate && params.left_curve >= detail::kPolygonCurveMin &&
            params.left_curve <= detail::kPolygonCurveMax && params.right_curve >= detail::kPolygonCurveMin &&
            params.right_curve <= detail::kPolygonCurveMax && live_polygon_star_shaping_active(params);
        if (!valid || !stars.emplace(id, std::move(params)).second) {
            return;
        }
    }
    const auto ids = layers_by_id(document);
    for (auto& [id, params] : stars) {
        const LayerPath* path = single_layer(ids, id);
        if (path == nullptr) {
            continue;
        }
        const VectorShapeContent* content = layer_at(document.layers(), *path).vector_shape();
        // Only a plain single path without live parameters can take the star; a shape that already
        // has some keeps them.
        if (content == nullptr || content->path.subpaths.size() != 1 || !content->parts.empty() ||
            !content->live_shapes.empty()) {
            continue;
        }
        // The group number and the box corners are not stored, so they are filled in from the
        // current path and the box. This must come before the match, which compares these
        // parameters with the path. A path that has since been reshaped fails it and stays an
        // ordinary path.
        params.group = content->path.subpaths.front().shape_group;
        populate_live_shape_box_corners(params);
        if (!live_polygon_matches_group(content->path, params)) {
            continue;
        }
        // content is a read-only view into the layer, so the change is made on a copy that is then
        // set as a whole.
        VectorShapeContent updated = *content;
        updated.live_shapes = {params};
        mutable_layer_at(document.layers(), *path).set_vector_shape(std::move(updated));
    }
}

std::optional<std::vector<std::uint8_t>> star_shape_resource(const Document& document) {
    BigEndianWriter entries;
    std::uint32_t count = 0;
    walk_layers(document.layers(), [&](const Layer& layer, const LayerPath&) {
        const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
        // The id is tested first, so a layer that cannot be named skips the comparison of path and
        // parameters.
        const LiveShapeParams* star = id ? written_star(layer) : nullptr;
        if (star == nullptr) {
            return;
        }
        entries.write_u32(*id);
        write_f64(entries, star->left);
        write_f64(entries, star->top);
        write_f64(entries, star->right);
        write_f64(entries, star->bottom);
        // These clamps use the same limits as the reader's validity test, since a single value out
        // of range would cost all the stars in the file. The radii below are raised to 0 for the
        // same reason.
        entries.write_u32(static_cast<std::uint32_t>(std::clamp(star->polygon_sides, 3, 100)));
        entries.write_u32(static_cast<std::uint32_t>(std::clamp(star->star_inset, 1, 99)));
        write_f64(entries, star->polygon_angle);
        write_f64(entries, std::max(star->corner_radius, 0.0));
        write_f64(entries, std::max(star->inner_radius, 0.0));
        entries.write_u32(static_cast<std::uint32_t>(
            std::clamp(star->left_curve, detail::kPolygonCurveMin, detail::kPolygonCurveMax)));
        entries.write_u32(static_cast<std::uint32_t>(
            std::clamp(star->right_curve, detail::kPolygonCurveMin, detail::kPolygonCurveMax)));
        ++count;
    });
    if (count == 0) {
        return std::nullopt;
    }
    BigEndianWriter writer;
    write_frame_header(writer, kStarShapeMagic, count);
    writer.write_bytes(entries.bytes());
    return std::move(writer.bytes());
}

// Writing -------------------------------------------------------------------

void remove_own_resource_records(std::vector<ImageResource>& resources, std::uint16_t id) {
    const std::optional<FourCharKey> magic = own_magic(id);
    if (!magic) {
        return;
    }
    // The id alone is not enough: a record goes only if its payload begins with our magic and, in
    // bytes 4 and 5, a big-endian version 1. Another payload under the same id stays where it is,
    // and one shorter than 8 bytes is never read past its end.
    std::erase_if(resources, [&](const ImageResource& resource) {
        const std::vector<std::uint8_t>& p = resource.payload;
        return resource.id == id && p.size() >= 8 && std::equal(magic->begin(), magic->end(), p.begin(),
                                                                [](char a, std::uint8_t b) {
                                                                    return static_cast<std::uint8_t>(a) == b;
                                                                }) &&
               p[4] == 0 && p[5] == 1;
    });
}

void update_own_resources(std::vector<ImageResource>& resources, const Document& document, bool layered) {
    // No payload means the document has nothing of this kind any more, so the record of an earlier
    // save is removed; left in place, it would be applied again on the next read.
    const auto update = [&resources](std::uint16_t id, std::optional<std::vector<std::uint8_t>> payload) {
        if (payload) {
            upsert_image_resource(resources, id, std::move(*payload));
        } else {
            remove_own_resource_records(resources, id);
        }
    };
    if (std::optional<std::vector<std::uint8_t>> palette = velmor_palette_resource(document)) {
        upsert_image_resource(resources, kVelmorPaletteResource, std::move(*palette));
    } else {
        remove_image_resource(resources, kVelmorPaletteResource);
    }
    update(kCompoundVectorResource, compound_vector_resource(document));
    update(kLongShadowResource, long_shadow_resource(document));
    // Text groups and stars are written only along with layers. A flat save drops their records,
    // as there would be no layer for the entries to find.
    if (layered) {
        update(kRecognizedTextResource, recognized_text_resource(document));
        update(kStarShapeResource, star_shape_resource(document));
    } else {
        remove_own_resource_records(resources, kRecognizedTextResource);
        remove_own_resource_records(resources, kStarShapeResource);
    }
}

// Preparing a layered save --------------------------------------------------

std::optional<Document> prepare_compound_vector_psd(const Document& document) {
    // The vector save passes come first, each on the result of the one before.
    std::optional<Document> copy;
    if (document_has_compound_vectors(document)) {
        copy = expand_compound_vectors(document, true);
    }
    if (document_has_open_path_strokes(copy ? *copy : document)) {
        copy = expand_open_path_strokes(copy ? *copy : document);
    }
    if (document_has_clipped_shapes(copy ? *copy : document)) {
        copy = expand_clipped_shapes(copy ? *copy : document);
    }
    // Either the result of the last pass that ran or the document itself. Ids and paths are
    // collected only now, because the passes above may have changed the tree.
    const Document& working = copy ? *copy : document;

    const auto ids = layers_by_id(working);
    std::vector<LayerPath> needing;
    walk_layers(working.layers(), [&](const Layer& layer, const LayerPath& path) {
        // A layer is named if one of the four layer resources will hold an entry for it, so these
        // tests have to follow the conditions of the writers above.
        const bool named = compound_vector_group_kind(layer) != CompoundVectorGroupKind::none ||
                           has_continuous_drop_shadow(layer) || recognized_text_group_value(layer).has_value() ||
                           written_star(layer) != nullptr;
        if (!named) {
            return;
        }
        const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
        // An id is missing or shared with another layer. at() finds its key because the map was
        // built from this same tree. If two named layers share an id, both get a new one.
        if (!id || ids.at(*id).size() != 1) {
            needing.push_back(path);
        }
    });
    // Still none when no pass ran and all ids are in order, which tells the caller that the
    // document can be written as it is.
    if (needing.empty()) {
        return copy;
    }
    if (!copy) {
        // A plain copy has the same tree shape, so the paths collected from the document lead to
        // the same layers in it.
        copy = document;
    }
    std::set<std::uint32_t> carried;
    for (const auto& [id, paths] : ids) {
        carried.insert(id);
    }
    // 64 bits wide so that the counter can step past 0xFFFFFFFF and be noticed, where 32 bits
    // would wrap to 0, an id the readers reject. It only moves forward: with 1, 2 and 5 taken,
    // three layers get 3, 4 and 6.
    std::uint64_t candidate = 1;
    for (const LayerPath& path : needing) {
        while (candidate <= 0xFFFFFFFFu && carried.contains(static_cast<std::uint32_t>(candidate))) {
            ++candidate;
        }
        if (candidate > 0xFFFFFFFFu) {
            throw std::runtime_error("No available Photoshop layer identifiers");
        }
        const auto id = static_cast<std::uint32_t>(candidate);
        set_photoshop_layer_id(mutable_layer_at(copy->layers(), path), id);
        carried.insert(id);
        ++candidate;
    }
    return copy;
}

}  // namespace velmor::psd
