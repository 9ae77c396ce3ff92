/*
 * Turns plain descriptions of a document into the bytes of a .pdn file, including contradictory
 * ones that a reader must withstand. A DocSpec with its LayerSpecs goes to GraphBuilder, which
 * writes the records and collects deferred blocks on the side; pdn_of compresses the result and
 * puts the header in front. Fields with a default of -1 are derived from the rest, and setting
 * them makes the file claim something else than it holds. The smaller helpers are also used alone,
 * to build single pieces or to damage them by hand.
 */
#pragma once

// Builds Paint.NET documents for the tests: the "PDN3" header with its XML
// text and Base64 PNG thumbnail, an object graph written as .NET Remoting
// Binary Format records (nrbf_builder.h) in the shape Paint.NET documents
// have (a document, its layer list, bitmap layers with their properties and
// surfaces, memory blocks held inline or deferred after the graph in checked
// chunks), gzip members made by Debian's gzip.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/own_codec_test_support.h"
#include "formats/pdn/nrbf_builder.h"

namespace velmor::pdn::test {

using velmor::test::Bytes;
namespace nb = velmor::nrbf::test;

// One gzip member of the bytes, as Debian's gzip writes it.
inline Bytes gzip_member(std::span<const std::uint8_t> bytes, int level = 6) {
    // A new number for each call keeps the scratch folders of one process apart.
    static int serial = 0;
    const velmor::test::ScratchFolder folder("pdn-gzip-" + std::to_string(serial++));
    velmor::test::write_bytes(folder / "in", bytes);
    // The -n option leaves out name and time, so equal input gives equal bytes. Tests rely on this
    // when they make a chunk a second time to find it inside a graph, or index into a header of 10
    // bytes.
    const velmor::test::CommandOutput output =
        velmor::test::run_command("gzip -c -n -" + std::to_string(level) + " " + velmor::test::shell_quoted(folder / "in"));
    EXPECT_EQ(output.status, 0);
    return Bytes(output.text.begin(), output.text.end());
}

inline std::string base64(std::span<const std::uint8_t> bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size so that inputs of zero, one or two bytes skip the loop without an
    // unsigned subtraction wrapping round.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) {
            out.push_back(alphabet[(v >> s) & 63]);
        }
    }
    // One or two bytes are left over and are shifted to the top of the 24 bits, with zeros behind
    // them. The single byte 0x4D gives indexes 19 and 16 and so "TQ==", while two bytes fill a
    // third character and need one padding sign.
    if (i < bytes.size()) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (i + 1 < bytes.size()) {
            v |= std::uint32_t{bytes[i + 1]} << 8;
        }
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// "PDN3", the 24-bit little-endian length of the text, the text, the payload.
inline Bytes pdn_file(const std::string& header_text, std::span<const std::uint8_t> payload) {
    Bytes out = {'P', 'D', 'N', '3'};
    const std::size_t n = header_text.size();
    // Each cast keeps the low 8 bits, so a text of 300 bytes is written as 2C 01 00. The text has
    // to stay below 2^24 bytes for the length to be true.
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    out.insert(out.end(), header_text.begin(), header_text.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The numbers are taken as given and are not compared with any graph, so a test can let the header
// and the document disagree. Without a thumbnail the thumb element is left out, which removes the
// reader's preview to fall back on.
inline std::string header_text(int width, int height, int layers, const std::string& thumbnail_base64 = {}) {
    std::string text = "<pdnImage width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                       "\" layers=\"" + std::to_string(layers) + "\" savedWithVersion=\"4.0.6.0\"><custom>";
    if (!thumbnail_base64.empty()) {
        text += "<thumb png=\"" + thumbnail_base64 + "\" />";
    }
    return text + "</custom></pdnImage>";
}

// Where a memory block keeps its bytes.
struct Deferred {
    std::uint8_t format = 0;  // 0 gzip chunks, 1 stored chunks
    // Counts uncompressed bytes, and the last chunk may be shorter. It must not be 0 for a block
    // that has bytes, because deferred_record divides by it.
    std::uint32_t chunk_size = 1 << 20;
    bool reverse = false;  // chunk records from the last index to the first
};

struct LayerSpec {
    std::string name = "Layer";
    // An empty optional leaves the member out of the class record altogether, which is different
    // from writing a zero or false.
    std::optional<bool> visible = true;
    std::optional<bool> background = false;
    std::optional<int> opacity = 255;
    std::optional<int> blend_value{};     // LayerBlendMode value__
    std::optional<std::string> blend_op{};  // an older file's blend operation class
    std::string layer_class = "PaintDotNet.BitmapLayer";
    int width = 0;
    int height = 0;
    // Set it when `bgra` has padded rows or when the surface should claim a layout its block does
    // not have; the bytes themselves are not changed to fit.
    std::int64_t stride = -1;  // -1: four bytes a pixel
    bool wide_stride = false;  // written as an Int64
    Bytes bgra{};              // the block's bytes
    std::int64_t length = -1;  // -1: the size of `bgra`
    std::optional<Deferred> deferred{};
    // Must name a lower layer index. The surface then refers to that layer's block, and this
    // layer's own `bgra`, `length` and `deferred` are not written.
    int share_block_of = -1;  // use the memory block of an earlier layer
    bool has_parent = false;
};

struct DocSpec {
    int width = 1;
    int height = 1;
    std::vector<LayerSpec> layers;
    // Filling this and old_metadata writes both members into the document.
    std::vector<std::pair<std::string, std::string>> metadata;  // userMetadataItems
    // Written as the older name-value collection instead.
    std::vector<std::pair<std::string, std::vector<std::string>>> old_metadata;
    bool underscore_list_names = false;  // "_items"/"_size" instead of "ArrayList+_items"/"ArrayList+_size"
    int list_size = -1;                  // -1: the number of layers
    // At most 255, since the count is written as one byte. 0 writes no null record at all.
    int extra_list_slots = 2;            // trailing null slots of the item array
};

// BGRA block bytes of an RGBA picture, rows `stride` bytes apart.
inline Bytes bgra_of(const velmor::test::Rgba& image, std::int64_t stride = -1) {
    const std::size_t row = static_cast<std::size_t>(stride < 0 ? image.width * 4 : stride);
    // The filler 0xEE stays in the row padding, so a reader that steps by the wrong row length
    // shows it as pixels. A given stride must be at least four times the width, or the last pixels
    // of the picture would be written past the end.
    Bytes out(row * static_cast<std::size_t>(image.height), 0xEE);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
            std::uint8_t* q = &out[y * row + static_cast<std::size_t>(x) * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = p[3];
        }
    }
    return out;
}

// The deferred section's record of one block.
inline Bytes deferred_record(std::span<const std::uint8_t> bytes, const Deferred& how) {
    Bytes out;
    const auto be32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) {
            out.push_back(static_cast<std::uint8_t>(v >> s));
        }
    };
    out.push_back(how.format);
    be32(how.chunk_size);
    // Rounds up: 10 bytes in chunks of 4 make (10 + 3) / 4 = 3 chunks of 4, 4 and 2 bytes. An
    // empty block has no chunks, and the early 0 also keeps a chunk size of 0 from being used as a
    // divisor.
    const std::size_t count = bytes.empty() ? 0 : (bytes.size() + how.chunk_size - 1) / how.chunk_size;
    for (std::size_t k = 0; k < count; ++k) {
        // Reversing changes the order of the records while each keeps its own index, so a reader
        // has to place chunks by index and not by position.
        const std::size_t i = how.reverse ? count - 1 - k : k;
        const std::span<const std::uint8_t> piece =
            bytes.subspan(i * how.chunk_size, std::min<std::size_t>(how.chunk_size, bytes.size() - i * how.chunk_size));
        const Bytes data = how.format == 0 ? gzip_member(piece) : Bytes(piece.begin(), piece.end());
        be32(static_cast<std::uint32_t>(i));
        be32(static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// Writes one graph and is then used up, because a second build would append to the same writer. It
// keeps a reference to the DocSpec, which therefore has to outlive it; graph_of meets this by
// building within one expression.
class GraphBuilder {
public:
    explicit GraphBuilder(const DocSpec& doc) : doc_(doc) {}

    // The stream and, after it, the deferred section.
    Bytes build() {
        w_.header(1);
        w_.library(kLibrary, "PaintDotNet.Core, Version=4.0.6.0, Culture=neutral, PublicKeyToken=null");
        const bool items = !doc_.metadata.empty();
        const bool old = !doc_.old_metadata.empty();
        // The values must follow in the order in which the members are declared here, since the
        // stream carries no names beside the values. A new member needs its declaration and its
        // write at the same place in both sequences.
        std::vector<nb::MemberSpec> members = {nb::prim("width", nb::kInt32), nb::prim("height", nb::kInt32),
                                               nb::cls("layers", "PaintDotNet.LayerList", kLibrary)};
        if (items) {
            members.push_back(nb::object_array_member("userMetadataItems"));
        }
        if (old) {
            members.push_back(nb::obj("userMetaData"));
        }
        begin_class(1, "PaintDotNet.Document", members);
        w_.i32(doc_.width).i32(doc_.height);
        write_layer_list();
        if (items) {
            write_metadata_items();
        }
        if (old) {
            write_old_metadata();
        }
        // The layers follow the finished document as records of their own. The layer list has
        // already pointed to them, which works because their ids are known beforehand.
        for (std::size_t i = 0; i < doc_.layers.size(); ++i) {
            write_layer(i);
        }
        w_.end();
        // The deferred section comes after the record that ends the graph. Its parts lie in the
        // order in which write_layer wrote the blocks, and that order is what ties a part to its
        // block.
        w_.raw(deferred_);
        return w_.out;
    }

    static constexpr std::int32_t kLibrary = 2;

private:
    std::int32_t next_id() { return next_id_++; }
    // Fixed ids let the layer list refer to layers not yet written. They start at 100000, so the
    // running counter, which begins at 2 behind the document's 1, has to stay below that.
    static std::int32_t layer_id(std::size_t i) { return 100000 + static_cast<std::int32_t>(i); }

    // A class record, its metadata reused (ClassWithId) for a layout seen before.
    void begin_class(std::int32_t id, const std::string& name, const std::vector<nb::MemberSpec>& members) {
        // The key holds the class name and the name and type of each member. Two layers whose
        // properties have different optional members thus get separate full records, while a layer
        // of the same shape refers back to the id that first used it.
        std::string key = name;
        for (const nb::MemberSpec& m : members) {
            key += "|" + m.name + ":" + std::to_string(m.binary_type) + ":" + std::to_string(m.primitive);
        }
        const auto found = layouts_.find(key);
        if (found != layouts_.end()) {
            w_.class_with_id(id, found->second);
            return;
        }
        layouts_.emplace(key, id);
        w_.typed_class(id, name, members, kLibrary);
    }

    void write_layer_list() {
        const std::string items = doc_.underscore_list_names ? "_items" : "ArrayList+_items";
        const std::string size = doc_.underscore_list_names ? "_size" : "ArrayList+_size";
        begin_class(next_id(), "PaintDotNet.LayerList",
                    {nb::object_array_member(items), nb::prim(size, nb::kInt32), nb::prim("ArrayList+_version", nb::kInt32)});
        const int count = static_cast<int>(doc_.layers.size());
        const int slot_count = count + doc_.extra_list_slots;
        w_.object_array(next_id(), slot_count);
        for (int i = 0; i < count; ++i) {
            // A reference takes one slot, so the slots are filled by the layers first and then by
            // a single record that stands for the trailing nulls.
            w_.reference(layer_id(static_cast<std::size_t>(i)));
        }
        if (doc_.extra_list_slots > 0) {
            w_.nulls256(static_cast<std::uint8_t>(doc_.extra_list_slots));
        }
        w_.i32(doc_.list_size < 0 ? count : doc_.list_size).i32(7);
    }

    void write_metadata_items() {
        w_.object_array(next_id(), static_cast<std::int32_t>(doc_.metadata.size()));
        for (const auto& [key, value] : doc_.metadata) {
            begin_class(next_id(), "PaintDotNet.UserMetadataItem", {nb::str_member("key"), nb::str_member("value")});
            w_.string_object(next_id(), key);
            w_.string_object(next_id(), value);
        }
    }

    void write_old_metadata() {
        begin_class(next_id(), "System.Collections.Specialized.NameValueCollection",
                    {nb::obj("Keys"), nb::obj("Values"), nb::prim("Count", nb::kInt32)});
        const auto n = static_cast<std::int32_t>(doc_.old_metadata.size());
        // Keys and Values are parallel arrays: the list at index i belongs to the key at index i.
        // Each list is an object with its own item array and size.
        w_.object_array(next_id(), n);
        for (const auto& entry : doc_.old_metadata) {
            w_.string_object(next_id(), entry.first);
        }
        w_.object_array(next_id(), n);
        for (const auto& entry : doc_.old_metadata) {
            begin_class(next_id(), "System.Collections.ArrayList", {nb::obj("_items"), nb::prim("_size", nb::kInt32)});
            w_.object_array(next_id(), static_cast<std::int32_t>(entry.second.size()));
            for (const std::string& value : entry.second) {
                w_.string_object(next_id(), value);
            }
            w_.i32(static_cast<std::int32_t>(entry.second.size()));
        }
        w_.i32(n);
    }

    void write_layer(std::size_t i) {
        const LayerSpec& layer = doc_.layers[i];
        begin_class(layer_id(i), layer.layer_class,
                    {nb::obj("Layer+properties"), nb::obj("properties"), nb::obj("surface")});
        // Layer+properties
        std::vector<nb::MemberSpec> props = {nb::str_member("name")};
        // These conditions are repeated below, in the same order, where the values are written. If
        // the two sequences differed, the reader would take later bytes for the wrong member.
        if (layer.visible) {
            props.push_back(nb::prim("visible", nb::kBoolean));
        }
        if (layer.background) {
            props.push_back(nb::prim("isBackground", nb::kBoolean));
        }
        if (layer.opacity) {
            props.push_back(nb::prim("opacity", nb::kByte));
        }
        if (layer.blend_value) {
            props.push_back(nb::cls("blendMode", "PaintDotNet.LayerBlendMode", kLibrary));
        }
        begin_class(next_id(), "PaintDotNet.Layer+LayerProperties", props);
        w_.string_object(next_id(), layer.name);
        if (layer.visible) {
            w_.u8(*layer.visible ? 1 : 0);
        }
        if (layer.background) {
            w_.u8(*layer.background ? 1 : 0);
        }
        if (layer.opacity) {
            w_.u8(static_cast<std::uint8_t>(*layer.opacity));
        }
        if (layer.blend_value) {
            begin_class(next_id(), "PaintDotNet.LayerBlendMode", {nb::prim("value__", nb::kInt32)});
            w_.i32(*layer.blend_value);
        }
        // properties (the older blend operation)
        if (layer.blend_op) {
            begin_class(next_id(), "PaintDotNet.BitmapLayer+BitmapLayerProperties", {nb::obj("blendOp")});
            // The operation is an object without members; its class name alone says which blend
            // mode is meant.
            begin_class(next_id(), *layer.blend_op, {});
        } else {
            w_.null();
        }
        // surface
        begin_class(next_id(), "PaintDotNet.Surface",
                    {nb::prim("width", nb::kInt32), nb::prim("height", nb::kInt32),
                     nb::prim("stride", layer.wide_stride ? nb::kInt64 : nb::kInt32), nb::obj("scan0")});
        const std::int64_t stride = layer.stride < 0 ? std::int64_t{layer.width} * 4 : layer.stride;
        w_.i32(layer.width).i32(layer.height);
        if (layer.wide_stride) {
            w_.i64(stride);
        } else {
            // Narrowed to 32 bits here, so a larger stride needs wide_stride to reach the file
            // unchanged.
            w_.i32(static_cast<std::int32_t>(stride));
        }
        if (layer.share_block_of >= 0) {
            w_.reference(block_ids_.at(static_cast<std::size_t>(layer.share_block_of)));
            // The shared id is entered again so that index i in block_ids_ remains layer i.
            // Without it a later share_block_of would pick the wrong block.
            block_ids_.push_back(block_ids_.at(static_cast<std::size_t>(layer.share_block_of)));
            return;
        }
        const std::int32_t block = next_id();
        block_ids_.push_back(block);
        std::vector<nb::MemberSpec> block_members = {nb::prim("length64", nb::kInt64), nb::prim("hasParent", nb::kBoolean),
                                                     nb::prim("deferred", nb::kBoolean)};
        // A deferred block has no data member, so it has another layout than an inline one and
        // gets its own full class record.
        if (!layer.deferred) {
            block_members.push_back(nb::obj("data"));
        }
        begin_class(block, "PaintDotNet.MemoryBlock", block_members);
        const std::int64_t length = layer.length < 0 ? static_cast<std::int64_t>(layer.bgra.size()) : layer.length;
        w_.i64(length).u8(layer.has_parent ? 1 : 0).u8(layer.deferred ? 1 : 0);
        if (!layer.deferred) {
            w_.byte_array(next_id(), layer.bgra);
        } else {
            const Bytes record = deferred_record(layer.bgra, *layer.deferred);
            deferred_.insert(deferred_.end(), record.begin(), record.end());
        }
    }

    const DocSpec& doc_;
    nb::Writer w_;
    std::int32_t next_id_ = 2;
    std::map<std::string, std::int32_t> layouts_;
    std::vector<std::int32_t> block_ids_;
    Bytes deferred_;
};

inline Bytes graph_of(const DocSpec& doc) { return GraphBuilder(doc).build(); }

// A whole file: header, then the gzip-compressed graph.
inline Bytes pdn_of(const DocSpec& doc, const std::string& thumbnail_base64 = {}) {
    return pdn_file(header_text(doc.width, doc.height, static_cast<int>(doc.layers.size()), thumbnail_base64),
                    gzip_member(graph_of(doc)));
}

// An EXIF pair of the user metadata.
inline std::pair<std::string, std::string> exif_pair(int index, int tag, int type, std::span<const std::uint8_t> value,
                                                     int len = -1) {
    // The `len` attribute can be set apart from the bytes really encoded, to claim padding or a
    // partial element.
    return {"$exif.tag" + std::to_string(index),
            "<exif id=\"" + std::to_string(tag) + "\" type=\"" + std::to_string(type) + "\" len=\"" +
                std::to_string(len < 0 ? static_cast<int>(value.size()) : len) + "\" value=\"" + base64(value) +
                "\" />"};
}

// Numerator and denominator as 32-bit little-endian numbers: 1/250 becomes 01 00 00 00 FA 00 00
// 00.
inline Bytes rational(std::uint32_t n, std::uint32_t d) {
    Bytes out;
    for (const std::uint32_t v : {n, d}) {
        for (int s = 0; s < 32; s += 8) {
            out.push_back(static_cast<std::uint8_t>(v >> s));
        }
    }
    return out;
}

inline Bytes short_value(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

}  // namespace velmor::pdn::test
