/*
 * Reads the outer layers of a .pdn file: the XML header, the payload behind it and the user
 * metadata, from which it can build an EXIF block. read_user_metadata shows the full path:
 * read_header gives the payload offset, locate_payload finds or inflates the .NET stream,
 * nrbf::parse makes the graph, and collect_user_metadata takes key and value pairs from its root.
 * exif_from_user_metadata works on those pairs alone. One Allowance goes through the steps that
 * take memory and shrinks as they charge it. Unreadable structure throws ImportError and exhausted
 * memory limits throw SizeLimitError, while bad single metadata entries are skipped.
 */
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/process/environment.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/pdn/pdn_document_p.h"

namespace velmor::pdn {

using detail::ImportError;
using detail::SizeLimitError;

namespace detail {

namespace {

constexpr std::uint64_t kMaxPayloadBytes = std::uint64_t{8} << 30;
// Output allowed per compressed byte; deflate itself reaches about 1032 to 1.
constexpr std::uint64_t kPayloadRatio = 1100;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The most bytes given to one inflate call. It has to fit zlib's uInt counters, so larger buffers
// go through in pieces.
constexpr std::uint64_t kMaxCall = std::uint64_t{1} << 30;

// 1 to 18 ASCII digits; anything else is 0.
std::uint64_t header_number(std::optional<std::string_view> text) {
    // 18 digits are at most 999,999,999,999,999,999, which fits 64 bits, so the loop needs no
    // overflow check.
    if (!text || text->empty() || text->size() > 18) {
        return 0;
    }
    std::uint64_t value = 0;
    for (const char c : *text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Tells a real 0 from an unreadable number, which header_number does not. That matters because 0
// is a valid tag id.
std::optional<std::uint64_t> exif_number(std::optional<std::string_view> text) {
    if (!text || text->empty() || text->size() > 18 ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return header_number(text);
}

std::optional<std::size_t> graph_start(std::span<const std::uint8_t> bytes, std::size_t at) {
    // A .NET stream whose root id is 1 opens with 00 01 itself, so these two bytes prove nothing
    // until the data behind them also looks like a stream. `at` must not exceed the size, or the
    // subtraction wraps.
    if (bytes.size() - at >= 2 && bytes[at] == 0x00 && bytes[at + 1] == 0x01 &&
        nrbf::looks_like_stream(bytes, at + 2)) {
        return at + 2;
    }
    if (nrbf::looks_like_stream(bytes, at)) {
        return at;
    }
    return std::nullopt;
}

// Frees the zlib state on the throwing paths too. Create it only after inflateInit2 has succeeded,
// and after the z_stream, so that it is destroyed first.
struct InflateEnd {
    z_stream* stream;
    ~InflateEnd() { inflateEnd(stream); }
};

// Joins the output of consecutive gzip members into one buffer. The budget is the smaller of what
// the input size makes plausible and what the allowance has left.
std::vector<std::uint8_t> inflate_members(std::span<const std::uint8_t> data, Allowance& allowance) {
    const std::uint64_t n = data.size();
    // The division comes first so that n * kPayloadRatio cannot overflow. 1000 input bytes may
    // give 1,100,000, and from 7,809,032 bytes on the fixed cap of 8 GiB holds.
    const std::uint64_t own_cap = std::min(n > kMaxPayloadBytes / kPayloadRatio ? kMaxPayloadBytes : n * kPayloadRatio,
                                           kMaxPayloadBytes);
    // Remembers which limit is the tighter one, since running out of allowance and implausible
    // data throw different exceptions.
    const bool allowance_binds = allowance.remaining < own_cap;
    const std::uint64_t budget = std::min(own_cap, allowance.remaining);
    // The smallest gzip member has a 10-byte header and an 8-byte trailer.
    if (n < 18) {
        throw ImportError("gzip data is empty");
    }
    std::vector<std::uint8_t> out;
    std::size_t produced = 0;
    std::size_t at = 0;
    while (data.size() - at >= 2 && data[at] == 0x1F && data[at + 1] == 0x8B) {
        const std::span<const std::uint8_t> member = data.subspan(at);
        const std::size_t body = gzip_body_offset(member);
        z_stream stream{};
        if (inflateInit2(&stream, -15) != Z_OK) {
            throw ImportError("inflate could not start");
        }
        const InflateEnd end{&stream};
        std::size_t consumed = body;
        bool finished = false;
        while (!finished) {
            // Grows the buffer when it is full, so the inflate call below has room to write.
            if (produced == out.size()) {
                if (out.size() >= budget) {
                    if (allowance_binds) {
                        throw SizeLimitError("the payload is larger than the memory allowance");
                    }
                    throw ImportError("gzip data decompresses to an unreasonable size");
                }
                // Doubles the size from 1 MiB up to the budget, which keeps the number of
                // reallocations small.
                const std::uint64_t grow = std::max<std::uint64_t>(out.size(), kMiB);
                out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(out.size() + grow, budget)));
            }
            // `consumed` counts from the start of the member, header included, so the next piece
            // begins right behind the last byte zlib took.
            const std::size_t in_now = static_cast<std::size_t>(std::min<std::uint64_t>(member.size() - consumed, kMaxCall));
            const std::size_t out_now = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - produced, kMaxCall));
            stream.next_in = const_cast<Bytef*>(member.data() + consumed);
            stream.avail_in = static_cast<uInt>(in_now);
            stream.next_out = out.data() + produced;
            stream.avail_out = static_cast<uInt>(out_now);
            const int result = inflate(&stream, Z_NO_FLUSH);
            const std::size_t used_in = in_now - stream.avail_in;
            const std::size_t used_out = out_now - stream.avail_out;
            consumed += used_in;
            produced += used_out;
            if (result == Z_STREAM_END) {
                finished = true;
            } else if (result == Z_OK || result == Z_BUF_ERROR) {
                // Output space was available, so a call that moves nothing means the input has run
                // out. Z_BUF_ERROR with progress just goes round again.
                if (used_in == 0 && used_out == 0) {
                    throw ImportError("gzip data is truncated");
                }
            } else {
                throw ImportError("gzip data is damaged");
            }
        }
        // The CRC-32 and size trailer follow; another member needs its 18 bytes.
        at += consumed + 8;
        // The first test guards the second, whose subtraction would wrap if the trailer is cut
        // short. The data inflated so far is kept in that case.
        if (at > data.size() || data.size() - at < 18) {
            break;
        }
    }
    // Cuts the part of the last growth step that was not filled.
    out.resize(produced);
    if (out.empty()) {
        throw ImportError("gzip data is empty");
    }
    return out;
}

bool tracing_on() {
    // The environment is read once, at the first call; later changes to the variable have no
    // effect. Initialising a local static is thread-safe, so worker threads may trace.
    static const bool on = environment_variable_is_set("VELMOR_PDN_TRACE");
    return on;
}

// Chooses the directory a tag is written to, or sets skip for tags that are left out. The two
// tests for single tags must come before the range test, because their values lie inside 33434 to
// 42239. So 33434 goes to exif, 40091 to ifd0, and 34665 is skipped.
metadata::IfdKind exif_directory(std::uint16_t tag, bool& skip) {
    skip = false;
    if (tag <= 31) {
        return metadata::IfdKind::gps;
    }
    if (tag == 33723 || tag == 34675) {
        return metadata::IfdKind::ifd0;
    }
    if (tag == 34665 || tag == 34853 || tag == 40965) {
        skip = true;
        return metadata::IfdKind::ifd0;
    }
    if (tag >= 33434 && tag <= 42239 && !(tag >= 40091 && tag <= 40095)) {
        return metadata::IfdKind::exif;
    }
    return metadata::IfdKind::ifd0;
}

}  // namespace

nrbf::Limits parse_limits() noexcept {
    nrbf::Limits limits;
    limits.max_depth = 64;
    limits.max_objects = 262144;
    limits.max_values = 1048576;
    limits.max_members = 4096;
    return limits;
}

void trace(std::string_view message) {
    if (tracing_on()) {
        // A string_view need not end in a zero byte, so the length is passed along.
        std::fprintf(stderr, "[pdn] %.*s\n", static_cast<int>(message.size()), message.data());
    }
}

void Allowance::charge(std::uint64_t bytes) {
    // Checked before subtracting, so remaining cannot wrap and a refused charge leaves it
    // unchanged.
    if (bytes > remaining) {
        throw SizeLimitError("the layers need more memory than the read may use");
    }
    remaining -= bytes;
}

// Returns the offset of the first deflate byte by stepping over the optional header fields in the
// order gzip stores them. Callers inflate raw deflate data from there.
std::size_t gzip_body_offset(std::span<const std::uint8_t> member) {
    // Requiring 18 bytes also makes the reads of member[10] and member[11] below valid.
    if (member.size() < 18 || member[0] != 0x1F || member[1] != 0x8B || member[2] != 0x08) {
        throw ImportError("gzip header is invalid");
    }
    const std::uint8_t flags = member[3];
    std::size_t at = 10;
    const auto truncated = [] { throw ImportError("gzip member is truncated"); };
    if ((flags & 4) != 0) {
        // The extra field is a two-byte little-endian length and that many bytes: length 6 moves
        // the offset from 10 to 18.
        at += 2 + (std::size_t{member[10]} | (std::size_t{member[11]} << 8));
    }
    // File name and comment both end in a zero byte. If the end is missing, the last increment
    // puts `at` past the member, which the final check catches.
    for (const std::uint8_t bit : {std::uint8_t{8}, std::uint8_t{16}}) {
        if ((flags & bit) != 0) {
            while (at < member.size() && member[at] != 0) {
                ++at;
            }
            ++at;
        }
    }
    if ((flags & 2) != 0) {
        at += 2;
    }
    // `at` may lie beyond the end by now, so it is compared before the subtraction. The 8 bytes
    // are the trailer.
    if (at > member.size() || member.size() - at < 8) {
        truncated();
    }
    return at;
}

// Finds where the .NET stream starts, trying gzip, then the 00 01 prefix, then a bare stream.
// Without a header the payload is taken to start at byte 0.
Payload locate_payload(std::span<const std::uint8_t> file, const std::optional<Header>& header,
                       Allowance& allowance) {
    const std::size_t off = header ? static_cast<std::size_t>(header->payload_offset) : 0;
    Payload payload;
    payload.bytes = file;
    if (off <= file.size() && file.size() - off >= 2) {
        if (file[off] == 0x1F && file[off + 1] == 0x8B) {
            payload.inflated = inflate_members(file.subspan(off), allowance);
            // Inflating was already bounded by what remained; now the real size is deducted, so
            // that later steps see less.
            allowance.charge(payload.inflated.size());
            // bytes now views the buffer owned by `inflated`. Moving the Payload keeps that buffer
            // valid, but a copy would still view the original's.
            payload.bytes = payload.inflated;
            const std::optional<std::size_t> start = graph_start(payload.bytes, 0);
            if (!start) {
                throw ImportError("the gzipped payload is not a .NET serialization stream");
            }
            // Counts within the inflated bytes here, and within the whole file on the other paths;
            // it always belongs with payload.bytes.
            payload.stream_offset = *start;
            return payload;
        }
        if (file[off] == 0x00 && file[off + 1] == 0x01 && nrbf::looks_like_stream(file, off + 2)) {
            payload.stream_offset = off + 2;
            return payload;
        }
    }
    if (!nrbf::looks_like_stream(file, off)) {
        throw ImportError("no .NET serialization stream follows the header");
    }
    payload.stream_offset = off;
    return payload;
}

// The result refers into the graph, which therefore has to outlive it.
const nrbf::Object& document_root(const nrbf::Graph& graph) {
    const nrbf::Object* root = graph.find(graph.root_id);
    if (root == nullptr || root->kind != nrbf::ObjectKind::class_instance ||
        root->class_name() != "PaintDotNet.Document") {
        throw ImportError("the graph's root is not a Paint.NET document");
    }
    return *root;
}

// Reads the pairs from either of two layouts: an array of key and value items, or a collection
// with parallel Keys and Values arrays. The strings are copied, so the pairs do not depend on the
// graph.
std::vector<std::pair<std::string, std::string>> collect_user_metadata(const nrbf::Graph& graph,
                                                                       const nrbf::Object& root) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const nrbf::Object* items = graph.member_object(root, "userMetadataItems");
    if (items != nullptr && items->kind == nrbf::ObjectKind::object_array) {
        for (const nrbf::Value& element : graph.values_of(*items)) {
            const nrbf::Object* item = graph.object(&element);
            if (item == nullptr || item->kind != nrbf::ObjectKind::class_instance) {
                continue;
            }
            const std::optional<std::string_view> key = graph.member_string(*item, "key");
            if (!key) {
                continue;
            }
            // An item without a value keeps its key with an empty string, whereas one without a
            // key was dropped above.
            pairs.emplace_back(std::string(*key), std::string(graph.member_string(*item, "value").value_or("")));
        }
    }
    // The second layout is read only if the first gave no pair.
    if (!pairs.empty()) {
        return pairs;
    }
    const nrbf::Object* collection = graph.member_object(root, "userMetaData");
    if (collection == nullptr) {
        return pairs;
    }
    const nrbf::Object* keys = graph.member_object(*collection, "Keys");
    const nrbf::Object* values = graph.member_object(*collection, "Values");
    const std::optional<std::int64_t> count = graph.member_integer(*collection, "Count");
    if (keys == nullptr || values == nullptr || keys->kind != nrbf::ObjectKind::object_array ||
        values->kind != nrbf::ObjectKind::object_array || !count) {
        return pairs;
    }
    const std::span<const nrbf::Value> key_slots = graph.values_of(*keys);
    const std::span<const nrbf::Value> value_slots = graph.values_of(*values);
    // .NET collections often keep spare slots behind their items, so Count sets the end, and both
    // array sizes limit a wrong Count. Count 3 with 16 keys and 2 values reads 2; a negative Count
    // reads none.
    const std::size_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(*count, 0)),
                                                  std::min(key_slots.size(), value_slots.size()));
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<std::string_view> key = graph.string_value(&key_slots[i]);
        if (!key) {
            continue;
        }
        const nrbf::Object* list = graph.object(&value_slots[i]);
        if (list == nullptr) {
            continue;
        }
        const nrbf::Object* list_items = graph.member_object(*list, "_items");
        if (list_items == nullptr || list_items->kind != nrbf::ObjectKind::object_array) {
            continue;
        }
        const std::int64_t size = graph.member_integer(*list, "_size").value_or(0);
        const std::span<const nrbf::Value> item_slots = graph.values_of(*list_items);
        // The same rule for the inner list, whose _items array may be longer than _size.
        const std::size_t take =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)), item_slots.size());
        for (std::size_t j = 0; j < take; ++j) {
            if (const std::optional<std::string_view> text = graph.string_value(&item_slots[j])) {
                // A key with several strings gives one pair for each, so keys can repeat in the
                // result.
                pairs.emplace_back(std::string(*key), std::string(*text));
            }
        }
    }
    return pairs;
}

// Turns the pairs whose key starts with "$exif.tag" into typed entries. Their value is an exif
// element with id, type, len and base64 data; a pair with an unreadable or out-of-range number is
// passed over.
std::vector<ExifEntry> exif_entries(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<ExifEntry> entries;
    for (const auto& [key, value] : pairs) {
        if (key.size() < 9 || !key.starts_with("$exif.tag")) {
            continue;
        }
        const std::optional<std::uint64_t> id = exif_number(xml_attribute(value, "exif", "id"));
        const std::optional<std::uint64_t> type = exif_number(xml_attribute(value, "exif", "type"));
        const std::optional<std::uint64_t> len = exif_number(xml_attribute(value, "exif", "len"));
        // The limits keep id and type within 16 bits, type within the range passed to
        // tiff_type_size, and the buffer sized from len at 16 MiB or less.
        if (!id || !type || !len || *id > 65535 || *type < 1 || *type > 13 || *len > 16777216) {
            continue;
        }
        std::vector<std::uint8_t> bytes = decode_base64(xml_attribute(value, "exif", "value").value_or(""));
        // len decides the size: shorter data is filled with zeros, longer data is cut.
        bytes.resize(static_cast<std::size_t>(*len), 0);
        const std::size_t size = metadata::tiff_type_size(static_cast<std::uint16_t>(*type));
        const std::size_t count = bytes.size() / size;
        if (count == 0) {
            continue;
        }
        // Drops a partial last element. With a 4-byte type, len 10 gives count 2 and 8 bytes.
        bytes.resize(count * size);
        entries.push_back(ExifEntry{static_cast<std::uint16_t>(*id), static_cast<std::uint16_t>(*type),
                                    static_cast<std::uint32_t>(count), std::move(bytes)});
    }
    return entries;
}

// Returns the raw text between the quotes, with entities left as they are. It is a view into
// `text` and lives no longer than that.
std::optional<std::string_view> xml_attribute(std::string_view text, std::string_view element,
                                              std::string_view attribute) {
    std::size_t open = 0;
    for (;;) {
        open = text.find('<', open);
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        if (text.substr(open + 1, element.size()) == element) {
            break;
        }
        ++open;
    }
    const std::size_t close = text.find('>', open);
    // Limits the search to this one tag, or to the rest of the text if the tag is not closed.
    const std::string_view tag = text.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open);
    std::size_t at = 0;
    while ((at = tag.find(attribute, at)) != std::string_view::npos) {
        const std::size_t after = at + attribute.size();
        // Whitespace must come before the name, so a search for "width" passes over maxwidth="5"
        // and finds width="800" behind it.
        const bool spaced = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' ||
                                       tag[at - 1] == '\r');
        if (spaced && after + 1 < tag.size() && tag[after] == '=' && tag[after + 1] == '"') {
            const std::size_t start = after + 2;
            const std::size_t end = tag.find('"', start);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            return tag.substr(start, end - start);
        }
        at = after;
    }
    return std::nullopt;
}

// Collects six bits per character and writes a byte once eight are there. "TWFu" gives "Man", and
// "TQ==" gives "M" with the four spare bits dropped.
std::vector<std::uint8_t> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int gathered = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            break;
        } else {
            // Line breaks and other foreign characters are skipped without disturbing the bits
            // gathered so far.
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        gathered += 6;
        if (gathered >= 8) {
            gathered -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> gathered) & 0xFF));
        }
    }
    return out;
}

}  // namespace detail

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    // The 7 bytes are the four magic ones and the three-byte header length, which read_header then
    // reads without another check.
    return bytes.size() >= 7 && std::memcmp(bytes.data(), "PDN3", 4) == 0;
}

const std::vector<std::string>& pdn_extensions() {
    static const std::vector<std::string> extensions = {".pdn"};
    return extensions;
}

// Gives no value when the magic is absent, but throws when it is present and the header runs past
// the end. Missing or unreadable numbers become 0.
std::optional<Header> read_header(std::span<const std::uint8_t> bytes) {
    if (!sniff(bytes)) {
        return std::nullopt;
    }
    // Little-endian over 24 bits: 2C 01 00 means a 300-byte header.
    const std::size_t length = std::size_t{bytes[4]} | (std::size_t{bytes[5]} << 8) | (std::size_t{bytes[6]} << 16);
    if (length > bytes.size() - 7) {
        throw ImportError("the .pdn header is truncated");
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data() + 7), length);
    Header header;
    const auto number = [&](std::string_view name, std::uint64_t max) {
        // Capped before the cast; the maxima used below all fit a signed 32-bit number.
        return static_cast<std::int32_t>(std::min(detail::header_number(detail::xml_attribute(text, "pdnImage", name)), max));
    };
    header.width = number("width", 300000);
    header.height = number("height", 300000);
    header.layer_count = number("layers", 1048576);
    header.saved_with_version = std::string(detail::xml_attribute(text, "pdnImage", "savedWithVersion").value_or(""));
    if (const std::optional<std::string_view> png = detail::xml_attribute(text, "thumb", "png")) {
        header.thumbnail_png = detail::decode_base64(*png);
    }
    header.payload_offset = 7 + length;
    return header;
}

std::vector<std::pair<std::string, std::string>> read_user_metadata(std::span<const std::uint8_t> bytes) {
    // The header may be empty, in which case locate_payload tries the bytes as a bare payload.
    const std::optional<Header> header = read_header(bytes);
    detail::Allowance allowance{kDefaultDecodeAllowance};
    const detail::Payload payload = detail::locate_payload(bytes, header, allowance);
    const nrbf::Graph graph = nrbf::parse(payload.bytes, payload.stream_offset, detail::parse_limits());
    return detail::collect_user_metadata(graph, detail::document_root(graph));
}

// Sorts the entries into TIFF directories and writes them out as one TIFF stream. The result is
// empty when the pairs hold no usable entry.
std::vector<std::uint8_t> exif_from_user_metadata(const std::vector<std::pair<std::string, std::string>>& pairs) {
    const std::vector<detail::ExifEntry> entries = detail::exif_entries(pairs);
    if (entries.empty()) {
        return {};
    }
    metadata::TiffStream stream;
    for (const detail::ExifEntry& entry : entries) {
        bool skip = false;
        const metadata::IfdKind kind = detail::exif_directory(entry.tag, skip);
        if (skip) {
            continue;
        }
        metadata::TiffIfd& ifd = stream.find_or_add(kind);
        // The first entry for a tag wins; a directory must not list the same tag twice.
        if (ifd.find(entry.tag) != nullptr) {
            continue;
        }
        ifd.entries.push_back(metadata::TiffEntry{entry.tag, entry.type, entry.count, entry.bytes});
    }
    // Makes sure ifd0 exists even if the entries went to other directories or were skipped.
    stream.find_or_add(metadata::IfdKind::ifd0);
    return metadata::write_tiff(stream);
}

std::uint64_t decode_allowance_for_memory(std::uint64_t memory_budget_bytes) noexcept {
    // A budget of 0 means none was given. Others can lower the default allowance but not raise it.
    return memory_budget_bytes == 0 ? kDefaultDecodeAllowance : std::min(memory_budget_bytes, kDefaultDecodeAllowance);
}

}  // namespace velmor::pdn
