/*
 * Reads and writes the payload of a linked layer block, a run of records that each have an 8-byte
 * length and padding to a multiple of four. Parsing fills a source with the decoded fields and
 * also keeps the record's own bytes. Serializing goes back to those bytes where it can: the whole
 * block as it was, a single record as it was, or a record with only its data exchanged. A record
 * is authored from the fields when its bytes cannot be used. Read errors travel as
 * std::runtime_error and end as an empty optional, except in the tail of a record, where they are
 * tolerated.
 */
#include "formats/psd/linked_layer_block.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/composite_image.h"
#include "formats/psd/descriptor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmor::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Authored records state this version, so authored_body has to write each tail field that
// read_record_tail expects up to version 7.
constexpr std::uint32_t kWrittenVersion = 7;

// Optional tail fields cut short are not fatal; everything else is.
struct TailCutShort {};

// A missing key and a value of another kind both give an empty string, so callers cannot tell them
// apart.
[[nodiscard]] std::string text_item(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::text ? value->text : std::string();
}

void read_linked_file_descriptor(BigEndianReader& reader, SmartObjectSource& source) {
    // The four bytes before the descriptor are skipped unchecked; authored_body writes 16 there.
    static_cast<void>(reader.read_u32());
    const DescriptorObject descriptor = read_descriptor(reader);
    const DescriptorValue* version = descriptor_value(descriptor, "descVersion");
    // Stands when the descriptor has no descVersion entry.
    source.descriptor_version = 2;
    if (version != nullptr) {
        source.descriptor_version =
            static_cast<std::uint32_t>(descriptor_number(descriptor, "descVersion", 2.0));
    }
    source.full_path = text_item(descriptor, "fullPath");
    source.original_path = text_item(descriptor, "originalPath");
    source.relative_path = text_item(descriptor, "relPath");
}

// Steps 6 and 7 of a record: read as the version and the room left allow.
void read_record_tail(BigEndianReader& reader, std::size_t record_end, std::uint32_t version,
                      SmartObjectSource& source) {
    // Clamped to zero because a descriptor can carry the reader past the record's end. With
    // position 120 and end 110 the unsigned subtraction would give a huge number, and each test
    // below would pass.
    const auto left = [&] { return reader.position() < record_end ? record_end - reader.position() : 0; };
    if (source.kind == 1) {
        if (left() >= 4) {
            read_linked_file_descriptor(reader, source);
        }
        // The 16 bytes are a 4-byte year, four single bytes from month to minute, and 8 bytes of
        // seconds.
        if (version >= 4 && left() >= 16) {
            source.year = reader.read_u32();
            source.month = reader.read_u8();
            source.day = reader.read_u8();
            source.hour = reader.read_u8();
            source.minute = reader.read_u8();
            source.seconds = read_f64(reader);
        }
        if (version >= 4 && left() >= 8) {
            source.file_size = reader.read_u64();
        }
    }
    // Four bytes are only enough for the string's length field. A string that runs out of data
    // throws, and read_record keeps what was read before it.
    if (version >= 5 && left() >= 4) {
        source.child_document_id = read_descriptor_unicode_string(reader);
    }
    if (version >= 6 && left() >= 8) {
        source.asset_mod_time = read_f64(reader);
    }
    if (version >= 7 && left() >= 1) {
        source.asset_locked = reader.read_u8();
    }
}

// An unknown type throws, which makes parse_linked_layer_block reject the whole block.
[[nodiscard]] std::uint32_t kind_of(std::string_view type) {
    if (type == "liFD") {
        return 0;
    }
    if (type == "liFE") {
        return 1;
    }
    if (type == "liFA") {
        return 2;
    }
    throw std::runtime_error("Unsupported linked file record");
}

// The outer remainder turns 4 into 0 for lengths that already fit: 10 gives 2, 13 gives 3 and 8
// gives 0.
[[nodiscard]] std::size_t padded(std::uint64_t length) { return static_cast<std::size_t>((4 - length % 4) % 4); }

// One record from its length field; the reader ends after its padding.
SmartObjectSource read_record(BigEndianReader& reader, std::span<const std::uint8_t> payload) {
    // Taken before the length field, so that the kept bytes include the length and the padding and
    // can be written back in one piece.
    const std::size_t start = reader.position();
    const std::uint64_t length = reader.read_u64();
    // Checked before the narrowing cast, so record_end cannot lie beyond the payload.
    if (length > reader.remaining()) {
        throw std::runtime_error("Linked file record is longer than its block");
    }
    const std::size_t record_end = reader.position() + static_cast<std::size_t>(length);
    SmartObjectSource source;
    source.creator = "8BIM";
    source.descriptor_version = 2;
    source.kind = kind_of(key_string(read_signature(reader)));
    const std::uint32_t version = reader.read_u32();
    if (version < 1 || version > 32) {
        throw std::runtime_error("Unsupported linked file record version");
    }
    const std::uint8_t id_length = reader.read_u8();
    const std::span<const std::uint8_t> id = reader.read_span(id_length);
    source.uuid.assign(id.begin(), id.end());
    source.name = read_descriptor_unicode_string(reader);
    source.file_type = key_string(read_signature(reader));
    source.creator = key_string(read_signature(reader));
    const std::uint64_t data_length = reader.read_u64();
    // A nonzero byte announces a descriptor. Its content is read only to get past it and lives on
    // just in the kept record bytes, so a record authored anew does not repeat it.
    if (reader.read_u8() != 0) {
        static_cast<void>(reader.read_u32());
        static_cast<void>(read_descriptor(reader));
    }
    if (source.kind == 0) {
        // The position is tested first because the subtraction would wrap around if the reader had
        // already passed the record's end.
        if (reader.position() > record_end || data_length > record_end - reader.position()) {
            throw std::runtime_error("Linked file data is longer than its record");
        }
        const std::span<const std::uint8_t> data = reader.read_span(static_cast<std::size_t>(data_length));
        // The data is copied, so the source does not depend on the payload staying alive.
        source.bytes = std::make_shared<const Bytes>(data.begin(), data.end());
    }
    try {
        // The tail is read through a copy of the reader. If it throws, the real reader still
        // stands at the start of the tail, and the skip below brings it to the record's end.
        BigEndianReader tail = reader;
        read_record_tail(tail, record_end, version, source);
        reader = tail;
    } catch (const std::runtime_error&) {
        // The fields read so far stay; the record end is still known.
    }
    if (reader.position() < record_end) {
        reader.skip(record_end - reader.position());
    }
    // The last record may come without its padding, so no more is skipped than the payload still
    // has.
    reader.skip(std::min(padded(length), reader.remaining()));
    const std::span<const std::uint8_t> kept = payload.subspan(start, reader.position() - start);
    source.record_bytes = std::make_shared<const Bytes>(kept.begin(), kept.end());
    return source;
}

void write_unicode_with_terminator(BigEndianWriter& writer, std::string_view text) {
    write_descriptor_unicode_string(writer, text);
}

// Longer text is cut and shorter text is filled up: "JPG" with a space as fill becomes "JPG ". The
// field is four bytes wide in either case.
void write_four(BigEndianWriter& writer, std::string_view text, char fill) {
    std::string four(text.substr(0, 4));
    four.resize(4, fill);
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(four.data()), 4));
}

void write_text_item(DescriptorObject& object, std::string key, std::string text) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::text;
    value.text = std::move(text);
    // The entry list keeps the order and the map holds the value, so an item has to be in both.
    // The key is copied here first because the next line moves it away.
    object.entries.push_back({key, false});
    object.values.emplace(std::move(key), std::move(value));
}

void write_long_item(DescriptorObject& object, std::string key, std::int32_t number) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::integer;
    value.integer = number;
    object.entries.push_back({key, false});
    object.values.emplace(std::move(key), std::move(value));
}

// Builds the descriptor that an external record carries after its flag byte. An SVG source gets an
// empty one of class "Opn "; other types get a nested compInfo object with both ids set to -1.
DescriptorObject open_descriptor(const SmartObjectSource& source) {
    DescriptorObject open;
    if (source.file_type == "SVG ") {
        open.class_name = "Open";
        open.class_id = "Opn ";
        return open;
    }
    open.class_id = "null";
    auto comp = std::make_shared<DescriptorObject>();
    comp->class_id = "null";
    write_long_item(*comp, "compID", -1);
    write_long_item(*comp, "originalCompID", -1);
    DescriptorValue info;
    info.kind = DescriptorValue::Kind::object;
    info.object = std::move(comp);
    open.entries.push_back({"compInfo", false});
    open.values.emplace("compInfo", std::move(info));
    return open;
}

// Writes the keys that read_linked_file_descriptor looks up, so version and paths survive a round
// trip. The name is added as well, though the reader takes it from the record itself.
DescriptorObject linked_file_descriptor(const SmartObjectSource& source) {
    DescriptorObject link;
    link.class_id = "ExternalFileLink";
    link.class_id_is_text = true;
    write_long_item(link, "descVersion", static_cast<std::int32_t>(source.descriptor_version));
    write_text_item(link, "Nm  ", source.name);
    write_text_item(link, "fullPath", source.full_path);
    write_text_item(link, "originalPath", source.original_path);
    write_text_item(link, "relPath", source.relative_path);
    return link;
}

// The length field counts the body without its padding, as read_record expects. A body of 10 bytes
// takes 8 + 10 + 2 = 20 bytes.
void append_record(Bytes& out, const Bytes& body) {
    BigEndianWriter writer;
    writer.write_u64(body.size());
    writer.write_bytes(body);
    for (std::size_t i = 0; i < padded(body.size()); ++i) {
        writer.write_u8(0);
    }
    out.insert(out.end(), writer.bytes().begin(), writer.bytes().end());
}

// Writes the fields in the order in which read_record takes them, without the outer length, which
// append_record adds. Any kind other than 1 is written as "liFD", so the caller must let only
// kinds 0 and 1 through.
Bytes authored_body(const SmartObjectSource& source, const Bytes* repaired) {
    BigEndianWriter writer;
    const bool external = source.kind == 1;
    write_four(writer, external ? "liFE" : "liFD", ' ');
    writer.write_u32(kWrittenVersion);
    // The id's length is stored in one byte, so a longer id is cut to 255 bytes.
    const std::size_t id_length = std::min<std::size_t>(source.uuid.size(), 255);
    writer.write_u8(static_cast<std::uint8_t>(id_length));
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(source.uuid.data()), id_length));
    write_unicode_with_terminator(writer, source.name);
    write_four(writer, source.file_type, ' ');
    if (external) {
        // An external record holds no file data: the creator is four zero bytes and the data
        // length is 0. The following 1 announces the open descriptor.
        writer.write_bytes(std::array<std::uint8_t, 4>{});
        writer.write_u64(0);
        writer.write_u8(1);
        writer.write_u32(16);
        write_descriptor(writer, open_descriptor(source));
        writer.write_u32(16);
        write_descriptor(writer, linked_file_descriptor(source));
        writer.write_u32(source.year);
        writer.write_u8(source.month);
        writer.write_u8(source.day);
        writer.write_u8(source.hour);
        writer.write_u8(source.minute);
        write_f64(writer, source.seconds);
        writer.write_u64(source.file_size);
        write_descriptor_unicode_string(writer, source.child_document_id);
        write_f64(writer, source.asset_mod_time);
        writer.write_u8(source.asset_locked);
        return std::move(writer.bytes());
    }
    write_four(writer, source.creator, ' ');
    // The repaired copy goes before the source's own bytes. With neither, the record is written
    // with a data length of 0.
    const Bytes* data = repaired != nullptr ? repaired : source.bytes.get();
    writer.write_u64(data != nullptr ? data->size() : 0);
    writer.write_u8(0);
    if (data != nullptr) {
        writer.write_bytes(*data);
    }
    // The tail of an embedded record: a string of length 0 for the document id, a zero time and a
    // zero lock byte.
    writer.write_u32(0);
    write_f64(writer, 0.0);
    writer.write_u8(0);
    return std::move(writer.bytes());
}

// The kept "liFD" record with its data replaced, or none when it does not
// read that far.
std::optional<Bytes> patched_record(const Bytes& record, const Bytes& data) {
    try {
        BigEndianReader reader(record);
        const std::uint64_t length = reader.read_u64();
        if (length > reader.remaining() || key_string(read_signature(reader)) != "liFD") {
            return std::nullopt;
        }
        // Counted from the start of the record, so the 8 bytes of the length field are added.
        const std::size_t record_end = 8 + static_cast<std::size_t>(length);
        static_cast<void>(reader.read_u32());
        reader.skip(reader.read_u8());
        static_cast<void>(read_descriptor_unicode_string(reader));
        // Passes the file type and the creator, four bytes each, to reach the data length.
        reader.skip(8);
        const std::size_t length_field = reader.position();
        const std::uint64_t old_length = reader.read_u64();
        if (reader.read_u8() != 0) {
            static_cast<void>(reader.read_u32());
            static_cast<void>(read_descriptor(reader));
        }
        const std::size_t data_start = reader.position();
        if (data_start > record_end || old_length > record_end - data_start) {
            return std::nullopt;
        }
        const std::size_t data_end = data_start + static_cast<std::size_t>(old_length);
        // The new body is joined from five pieces: the start up to the data length, the new
        // length, the flag with its optional descriptor, the new data and the old tail. The outer
        // length is left out because append_record computes it again. Data growing from 100 to 102
        // bytes raises both lengths by 2.
        Bytes body(record.begin() + 8, record.begin() + static_cast<std::ptrdiff_t>(length_field));
        BigEndianWriter size;
        size.write_u64(data.size());
        body.insert(body.end(), size.bytes().begin(), size.bytes().end());
        body.insert(body.end(), record.begin() + static_cast<std::ptrdiff_t>(length_field + 8),
                    record.begin() + static_cast<std::ptrdiff_t>(data_start));
        body.insert(body.end(), data.begin(), data.end());
        // Stops at the record's end, so the old padding is not taken along; append_record adds
        // what the new size needs.
        body.insert(body.end(), record.begin() + static_cast<std::ptrdiff_t>(data_end),
                    record.begin() + static_cast<std::ptrdiff_t>(record_end));
        Bytes out;
        append_record(out, body);
        return out;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<SmartObjectSource>> parse_linked_layer_block(std::span<const std::uint8_t> payload) {
    std::vector<SmartObjectSource> sources;
    // An empty payload is a valid block without sources, unlike the empty optional, which means
    // the block could not be read.
    if (payload.empty()) {
        return sources;
    }
    try {
        BigEndianReader reader(payload);
        // A record needs at least its 8-byte length field. A rest of 1 to 7 bytes ends the loop
        // and makes the block unreadable.
        while (reader.remaining() > 7) {
            sources.push_back(read_record(reader, payload));
        }
        if (reader.remaining() != 0) {
            return std::nullopt;
        }
    } catch (const std::runtime_error&) {
        // One bad record discards the sources read before it, so the caller gets the complete list
        // or nothing.
        return std::nullopt;
    }
    return sources;
}

// Works in two passes. The first finds out whether any source needs new bytes, because one changed
// source is enough to rule out returning the stored block. The second builds the records one by
// one in their old order.
std::vector<std::uint8_t> serialize_linked_layer_block(const SmartObjectLinkBlock& block) {
    std::vector<std::optional<Bytes>> repaired;
    repaired.reserve(block.sources.size());
    bool untouched = true;
    for (const SmartObjectSource& source : block.sources) {
        std::optional<Bytes> copy;
        if (source.kind == 0 && source.bytes) {
            copy = even_composite_rows_normalized(*source.bytes);
        }
        // A source counts as untouched only if its record bytes were kept, it is not marked as
        // modified and its data needed no new copy.
        untouched = untouched && source.record_bytes && !source.modified && !copy;
        repaired.push_back(std::move(copy));
    }
    // A block with bytes but no sources also comes back as it was, since there is nothing to build
    // it from.
    if (block.bytes && (untouched || block.sources.empty())) {
        return *block.bytes;
    }
    Bytes out;
    for (std::size_t i = 0; i < block.sources.size(); ++i) {
        const SmartObjectSource& source = block.sources[i];
        const Bytes* copy = repaired[i] ? &*repaired[i] : nullptr;
        // An unmodified record is copied whole, length and padding included, which also serves
        // kinds that cannot be authored. If its data was replaced, the patch keeps the other
        // fields; a patch that fails falls through to authoring.
        if (!source.modified && source.record_bytes) {
            if (copy == nullptr) {
                out.insert(out.end(), source.record_bytes->begin(), source.record_bytes->end());
                continue;
            }
            if (std::optional<Bytes> patched = patched_record(*source.record_bytes, *copy)) {
                out.insert(out.end(), patched->begin(), patched->end());
                continue;
            }
        }
        // Kind 2 has no authored form, so such a source is written only through its kept bytes.
        if (source.kind == 0 || source.kind == 1) {
            append_record(out, authored_body(source, copy));
        }
    }
    return out;
}

}  // namespace velmor::psd
