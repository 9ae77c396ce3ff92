/*
 * Condenses the nested boxes of JUMBF data into a short summary, and prints a single CBOR item as
 * text. BoxWalker descends through the boxes, keeps the current label and decodes each CBOR
 * payload with a CborReader; the label then decides which handler picks fields from the decoded
 * tree. Summary and box count live in the walker and span the whole recursion, while each payload
 * gets a fresh reader. Damage ends the current level quietly, and what was gathered before it
 * stays.
 */
#include "formats/metadata/jumbf_summary.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace velmor::metadata {

namespace {

// Shared by the box walk and the CBOR reader. Both start at 0, so levels 0 to 16 are accepted and
// the next is refused.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxBoxes = 4095;
// Applies to one payload, since the count sits in the reader.
constexpr std::size_t kMaxCborItems = 20000;
constexpr std::size_t kMaxActions = 64;
constexpr std::size_t kMaxSoftBindings = 16;
constexpr std::size_t kMaxWatermarkActions = 16;

struct CborEntry;

struct CborItem {
    // 0 to 6 equal CBOR's major types. Major type 7 is split into SimpleValue and Float, and
    // Invalid marks an item that failed before its kind was set.
    enum class Kind : std::uint8_t {
        UnsignedInt = 0,
        NegativeInt = 1,
        ByteString = 2,
        TextString = 3,
        Array = 4,
        Map = 5,
        Tag = 6,
        SimpleValue = 7,
        Float = 8,
        Invalid = 9,
    };
    Kind kind = Kind::Invalid;
    // The integer, tag number or simple value. For a negative integer it is n in -1 - n, so 0
    // means -1.
    std::uint64_t value = 0;
    double real = 0.0;
    // Filled for text strings; a byte string leaves just its length.
    std::string text;
    std::uint64_t length = 0;
    std::vector<CborItem> items;
    std::vector<CborEntry> entries;
};

// A map's key and value: a pair of an item not yet complete is not allowed.
struct CborEntry {
    CborEntry(CborItem key, CborItem value) : first(std::move(key)), second(std::move(value)) {}
    CborItem first;
    CborItem second;
};

// Recursive decoder over one payload. position stays within bytes, because each step checks
// remaining() before it advances.
struct CborReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t items_read = 0;
    // Stays set once raised: read() then returns at once, which unwinds every open array and map.
    bool failed = false;

    [[nodiscard]] std::size_t remaining() const { return bytes.size() - position; }

    // The argument of additional information 0 to 27; 28 to 31 and missing
    // bytes fail.
    std::pair<std::uint64_t, bool> argument(std::uint8_t info) {
        if (info < 24) {
            return {info, true};
        }
        if (info > 27) {
            return {0, false};
        }
        // 24 to 27 mean that 1, 2, 4 or 8 big-endian bytes follow. The hex bytes 19 01 00 have
        // information 25, so two bytes give 256.
        const std::size_t size = std::size_t{1} << (info - 24);
        if (remaining() < size) {
            return {0, false};
        }
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < size; ++k) {
            value = (value << 8) | bytes[position + k];
        }
        position += size;
        return {value, true};
    }

    CborItem fail(CborItem item) {
        failed = true;
        return item;
    }

    // Fills a string of either kind, of a given length or in chunks. length_argument has no
    // meaning when info is 31, the indefinite form.
    void read_string(CborItem& item, std::uint8_t info, std::uint64_t length_argument) {
        auto take = [&](std::uint64_t count) {
            if (item.kind == CborItem::Kind::TextString) {
                item.text.append(reinterpret_cast<const char*>(bytes.data() + position), count);
            }
            item.length += count;
            position += count;
        };
        if (info != 31) {
            if (remaining() < length_argument) {
                failed = true;
                return;
            }
            take(length_argument);
            return;
        }
        // Chunks run until the break byte 0xFF, each with its own length header. Chunks of 2 and 3
        // bytes end as one string with length 5.
        while (remaining() > 0 && bytes[position] != 0xFF) {
            const std::uint8_t chunk_info = bytes[position++] & 0x1F;
            const auto [length, ok] = argument(chunk_info);
            if (!ok || remaining() < length) {
                failed = true;
                return;
            }
            take(length);
        }
        if (remaining() > 0) {
            ++position;
        }
    }

    // Decodes one item and, through recursion, its children. A failure doesn't discard what is
    // already built: a truncated array comes back with the elements read so far, the last of them
    // incomplete.
    CborItem read(int depth) {
        CborItem item;
        if (depth > kMaxDepth || failed || remaining() == 0) {
            return fail(std::move(item));
        }
        if (++items_read > kMaxCborItems) {
            return fail(std::move(item));
        }
        const std::uint8_t initial = bytes[position++];
        const std::uint8_t major = initial >> 5;
        const std::uint8_t info = initial & 0x1F;
        std::uint64_t arg = 0;
        // Major type 7 is left out because read_simple() reads its own bytes, and 31 because an
        // indefinite length has no argument.
        if (major != 7 && info != 31) {
            const auto [value, ok] = argument(info);
            if (!ok) {
                return fail(std::move(item));
            }
            arg = value;
        }
        switch (major) {
        case 0:
            item.kind = CborItem::Kind::UnsignedInt;
            item.value = arg;
            break;
        case 1:
            item.kind = CborItem::Kind::NegativeInt;
            item.value = arg;
            break;
        case 2:
        case 3:
            item.kind = major == 2 ? CborItem::Kind::ByteString : CborItem::Kind::TextString;
            read_string(item, info, arg);
            break;
        case 4:
            item.kind = CborItem::Kind::Array;
            if (info != 31) {
                // The count comes from the data and may be as large as 2^64 - 1, so nothing is
                // reserved; missing bytes or the item limit end the loop.
                for (std::uint64_t k = 0; k < arg && !failed; ++k) {
                    item.items.push_back(read(depth + 1));
                }
            } else {
                while (!failed && remaining() > 0 && bytes[position] != 0xFF) {
                    item.items.push_back(read(depth + 1));
                }
                if (!failed && remaining() > 0) {
                    ++position;
                }
            }
            break;
        case 5:
            item.kind = CborItem::Kind::Map;
            if (info != 31) {
                for (std::uint64_t k = 0; k < arg && !failed; ++k) {
                    // Key and value are read in two statements because both move position, and as
                    // arguments of one call their order would be unspecified.
                    CborItem key = read(depth + 1);
                    CborItem value = read(depth + 1);
                    item.entries.emplace_back(std::move(key), std::move(value));
                }
            } else {
                while (!failed && remaining() > 0 && bytes[position] != 0xFF) {
                    CborItem key = read(depth + 1);
                    CborItem value = read(depth + 1);
                    item.entries.emplace_back(std::move(key), std::move(value));
                }
                if (!failed && remaining() > 0) {
                    ++position;
                }
            }
            break;
        case 6:
            item.kind = CborItem::Kind::Tag;
            item.value = arg;
            // The content sits one level deeper, so a chain of tags runs into the depth limit too.
            item.items.push_back(read(depth + 1));
            break;
        default:
            read_simple(item, info);
            break;
        }
        return item;
    }

    void read_simple(CborItem& item, std::uint8_t info) {
        if (info >= 25 && info <= 27) {
            const std::size_t size = std::size_t{1} << (info - 24);
            if (remaining() < size) {
                failed = true;
                return;
            }
            std::uint64_t raw = 0;
            for (std::size_t k = 0; k < size; ++k) {
                raw = (raw << 8) | bytes[position + k];
            }
            position += size;
            item.kind = CborItem::Kind::Float;
            if (info == 25) {
                // Half precision, decoded as RFC 8949's appendix does.
                const int exponent = static_cast<int>((raw >> 10) & 0x1F);
                const double mantissa = static_cast<double>(raw & 0x3FF);
                // Exponent 0 is subnormal, 31 is infinity or NaN. For 0x3C00 the exponent is 15
                // and the mantissa 0, so 1024 * 2^-10 gives 1.0.
                double value = exponent == 0    ? std::ldexp(mantissa, -24)
                               : exponent != 31 ? std::ldexp(mantissa + 1024.0, exponent - 25)
                               : (mantissa == 0.0 ? INFINITY : NAN);
                item.real = (raw & 0x8000) != 0 ? -value : value;
            } else if (info == 26) {
                const auto bits = static_cast<std::uint32_t>(raw);
                float value = 0.0F;
                std::memcpy(&value, &bits, sizeof value);
                item.real = value;
            } else {
                std::memcpy(&item.real, &raw, sizeof item.real);
            }
            return;
        }
        item.kind = CborItem::Kind::SimpleValue;
        if (info < 24) {
            item.value = info;
        } else if (info == 24) {
            if (remaining() == 0) {
                failed = true;
                return;
            }
            item.value = bytes[position++];
        }
    }
};

// Null for anything but a map, so callers can ask without checking the kind. Of duplicate keys the
// first wins. The pointer leads into the map and is valid as long as the map is.
const CborItem* lookup(const CborItem& map, std::string_view key) {
    if (map.kind != CborItem::Kind::Map) {
        return nullptr;
    }
    for (const auto& [k, v] : map.entries) {
        if (k.kind == CborItem::Kind::TextString && k.text == key) {
            return &v;
        }
    }
    return nullptr;
}

// Accepts null, so a lookup can be passed straight in. A map with name "Tool" and version "2.1"
// becomes "Tool 2.1".
std::string text_of(const CborItem* item) {
    if (item == nullptr) {
        return {};
    }
    if (item->kind == CborItem::Kind::TextString) {
        return item->text;
    }
    if (item->kind == CborItem::Kind::Map) {
        std::string text = text_of(lookup(*item, "name"));
        if (const std::string version = text_of(lookup(*item, "version")); !version.empty()) {
            text += " " + version;
        }
        return text;
    }
    return {};
}

std::string negative_text(std::uint64_t value) {
    // -1 - value reaches -2^64, beyond 64 bits.
    unsigned __int128 magnitude = static_cast<unsigned __int128>(value) + 1;
    std::string digits;
    // The magnitude is at least 1, so at least one digit comes out: a stored 499 gives 500 and
    // "-500".
    while (magnitude > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    return "-" + digits;
}

// Appends the item to out in a notation close to JSON. limit counts the whole of out, so nested
// calls share one budget.
void render(const CborItem& item, std::string& out, std::size_t limit) {
    if (out.size() >= limit) {
        return;
    }
    switch (item.kind) {
    case CborItem::Kind::UnsignedInt: out += std::to_string(item.value); break;
    case CborItem::Kind::NegativeInt: out += negative_text(item.value); break;
    case CborItem::Kind::ByteString: out += "<" + std::to_string(item.length) + " bytes>"; break;
    case CborItem::Kind::TextString: out += "\"" + item.text + "\""; break;
    case CborItem::Kind::Array:
        out += "[";
        for (std::size_t k = 0; k < item.items.size(); ++k) {
            if (k > 0) {
                out += ", ";
            }
            render(item.items[k], out, limit);
        }
        out += "]";
        break;
    case CborItem::Kind::Map:
        out += "{";
        for (std::size_t k = 0; k < item.entries.size(); ++k) {
            if (k > 0) {
                out += ", ";
            }
            render(item.entries[k].first, out, limit);
            out += ": ";
            render(item.entries[k].second, out, limit);
        }
        out += "}";
        break;
    case CborItem::Kind::Tag:
        if (!item.items.empty()) {
            render(item.items.front(), out, limit);
        }
        break;
    case CborItem::Kind::SimpleValue:
        out += item.value == 20 ? "false" : item.value == 21 ? "true" : item.value == 22 ? "null" : "undefined";
        break;
    case CborItem::Kind::Float: {
        // The largest double has 309 digits before the point; sign, point and six decimals make
        // 317 characters, so 400 suffice.
        char buffer[400];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, item.real, std::chars_format::fixed, 6);
        out.append(buffer, result.ec == std::errc{} ? result.ptr : buffer);
        break;
    }
    case CborItem::Kind::Invalid: out += "?"; break;
    }
    // An inner cut leaves limit + 3 bytes, and the brackets added after it are cut again here, so
    // a single "..." remains at the end.
    if (out.size() > limit) {
        out.resize(limit);
        out += "...";
    }
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::uint64_t big_endian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

struct BoxWalker {
    JumbfSummary summary;
    std::size_t boxes_seen = 0;

    // Prefers the plain string and falls back to the info field, which may be a map or an array
    // whose first element is used. A later claim with a generator replaces an earlier one.
    void claim(const CborItem& item) {
        std::string generator = text_of(lookup(item, "claim_generator"));
        if (generator.empty()) {
            const CborItem* info = lookup(item, "claim_generator_info");
            if (info != nullptr && info->kind == CborItem::Kind::Array && !info->items.empty()) {
                info = &info->items.front();
            }
            generator = text_of(info);
        }
        if (!generator.empty()) {
            summary.claim_generator = std::move(generator);
        }
    }

    void soft_binding(const CborItem& item) {
        std::string algorithm = text_of(lookup(item, "alg"));
        // A binding without a name is still listed, so its presence shows in the summary.
        if (algorithm.empty()) {
            algorithm = "unnamed algorithm";
        }
        if (summary.soft_binding_algorithms.size() < kMaxSoftBindings) {
            summary.soft_binding_algorithms.push_back(std::move(algorithm));
        }
    }

    // Builds one line per action, such as "c2pa.created (digitalCapture) by Tool 2.1".
    void actions(const CborItem& item) {
        const CborItem* list = lookup(item, "actions");
        if (list == nullptr || list->kind != CborItem::Kind::Array) {
            return;
        }
        for (const CborItem& element : list->items) {
            const std::string action = text_of(lookup(element, "action"));
            std::string line = action;
            if (const std::string source = text_of(lookup(element, "digitalSourceType")); !source.empty()) {
                // Just the part after the last slash goes into the line; the full value is kept
                // below, from the first action that has one.
                const std::size_t slash = source.rfind('/');
                line += " (" + (slash == std::string::npos ? source : source.substr(slash + 1)) + ")";
                if (summary.digital_source_type.empty()) {
                    summary.digital_source_type = source;
                }
            }
            if (const std::string agent = text_of(lookup(element, "softwareAgent")); !agent.empty()) {
                line += " by " + agent;
            }
            // 16 is the length of the prefix, so names that extend it match too. This list has its
            // own cap and can still grow when the lines are full.
            if (action.size() >= 16 && starts_with(action, "c2pa.watermarked") &&
                summary.watermark_actions.size() < kMaxWatermarkActions) {
                summary.watermark_actions.push_back(action);
            }
            if (!line.empty() && summary.actions.size() < kMaxActions) {
                summary.actions.push_back(std::move(line));
            }
        }
    }

    // label is passed by value: a box hands its label down, and a label found inside doesn't leak
    // to the boxes after it.
    void walk(std::span<const std::uint8_t> bytes, int depth, std::string label) {
        if (depth > kMaxDepth) {
            return;
        }
        std::size_t offset = 0;
        while (bytes.size() - offset >= 8) {
            // The count is shared by the whole recursion, so once it is used up the enclosing
            // levels stop at their next box too.
            if (boxes_seen++ >= kMaxBoxes) {
                return;
            }
            const std::span<const std::uint8_t> rest = bytes.subspan(offset);
            std::uint64_t size = big_endian(rest.subspan(0, 4));
            const std::string_view type(reinterpret_cast<const char*>(rest.data() + 4), 4);
            std::size_t header = 8;
            // Size 0 means the rest of the enclosing data, size 1 a 64-bit size after the type.
            if (size == 0) {
                size = rest.size();
            } else if (size == 1) {
                if (rest.size() < 16) {
                    return;
                }
                size = big_endian(rest.subspan(8, 8));
                header = 16;
            }
            // The lower bound keeps the payload length from wrapping and the loop from standing
            // still; the upper one keeps offset within bytes.
            if (size < header || size > rest.size()) {
                return;
            }
            const std::span<const std::uint8_t> payload = rest.subspan(header, static_cast<std::size_t>(size) - header);
            if (type == "jumb") {
                walk(payload, depth + 1, label);
            } else if (type == "jumd") {
                // A 16-byte type and a flag byte come first; bit 0x02 announces a label. Without
                // it the inherited label stays in force.
                if (payload.size() >= 17 && (payload[16] & 0x02) != 0) {
                    const auto* start = reinterpret_cast<const char*>(payload.data() + 17);
                    const std::string_view tail(start, payload.size() - 17);
                    // Without a zero byte find() gives npos and the label runs to the payload's
                    // end.
                    label = std::string(tail.substr(0, tail.find('\0')));
                    summary.labels.push_back(label);
                }
            } else if (type == "cbor") {
                CborReader reader{payload};
                // The failed flag is not consulted: fields read before the damage still reach the
                // summary.
                const CborItem item = reader.read(0);
                // Relies on the description box coming before the content, since that box sets
                // label. The prefix tests also accept suffixed labels such as c2pa.claim.v2.
                if (starts_with(label, "c2pa.claim")) {
                    claim(item);
                } else if (label.size() >= 17 && starts_with(label, "c2pa.soft-binding")) {
                    soft_binding(item);
                } else if (starts_with(label, "c2pa.actions")) {
                    actions(item);
                }
            }
            offset += static_cast<std::size_t>(size);
        }
    }
};

}  // namespace

JumbfSummary summarize_jumbf(std::span<const std::uint8_t> bytes) {
    BoxWalker walker;
    walker.walk(bytes, 0, {});
    // A member isn't moved implicitly on return, so without std::move the summary would be copied.
    return std::move(walker.summary);
}

// Shows the first item; bytes after it are ignored. Empty input gives "?" as long as limit is
// above 0.
std::string cbor_to_text(std::span<const std::uint8_t> bytes, std::size_t limit) {
    CborReader reader{bytes};
    const CborItem item = reader.read(0);
    std::string text;
    render(item, text, limit);
    return text;
}

}  // namespace velmor::metadata
