/*
 * Turns the encoded bytes of a PDF stream into plain data by running its filters in order.
 * filter_kind_from_name maps a dictionary name to a kind, apply_filter sends one step to its
 * decoder, and apply_filter_chain feeds the output of one step to the next. The text and
 * run-length decoders are written out here, while Flate and LZW output also passes through
 * undo_predictor when the parameters ask for it. Damage is reported in the result's warning beside
 * whatever data was decoded, so callers need to look at both.
 */
#include "formats/pdf/stream_filters.h"

#include "formats/pdf/pdf_lexer.h"

#include <algorithm>
#include <array>
#include <climits>

namespace velmor::pdf {

DecodeResult::~DecodeResult() = default;

FilterKind filter_kind_from_name(std::string_view name) noexcept {
    struct Entry {
        std::string_view name;
        FilterKind kind;
    };
    static constexpr std::array<Entry, 17> kNames{{
        {"FlateDecode", FilterKind::flate},
        {"Fl", FilterKind::flate},
        {"LZWDecode", FilterKind::lzw},
        {"LZW", FilterKind::lzw},
        {"ASCII85Decode", FilterKind::ascii85},
        {"A85", FilterKind::ascii85},
        {"ASCIIHexDecode", FilterKind::ascii_hex},
        {"AHx", FilterKind::ascii_hex},
        {"RunLengthDecode", FilterKind::run_length},
        {"RL", FilterKind::run_length},
        {"Crypt", FilterKind::crypt},
        {"DCTDecode", FilterKind::dct},
        {"DCT", FilterKind::dct},
        {"JPXDecode", FilterKind::jpx},
        {"CCITTFaxDecode", FilterKind::ccitt_fax},
        {"CCF", FilterKind::ccitt_fax},
        {"JBIG2Decode", FilterKind::jbig2},
    }};
    // The empty name must not reach the end of the function, because an unsupported kind makes
    // apply_filter add a warning.
    if (name.empty()) {
        return FilterKind::none;
    }
    for (const Entry& entry : kNames) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    return FilterKind::unsupported;
}

std::string_view image_codec_extension(FilterKind kind) noexcept {
    switch (kind) {
    case FilterKind::dct:
        return "jpg";
    case FilterKind::jpx:
        return "jp2";
    default:
        return {};
    }
}

// Gathers five base-85 digits into one number and writes it as four big-endian bytes. "87cUR" has
// the digits 23, 22, 66, 52 and 49, which make 1214606444 or 0x48656C6C, the bytes of "Hell".
DecodeResult decode_ascii85(std::span<const std::uint8_t> bytes) {
    DecodeResult result;
    std::size_t i = 0;
    // The lead-in has to be skipped: '<' lies in the digit range and '~' ends the loop, so the
    // stream would otherwise decode to nothing.
    if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '~') {
        i = 2;
    }
    std::uint32_t group = 0;
    int digits = 0;
    const auto append_group = [&](std::uint32_t value, int count) {
        for (int k = 0; k < count; ++k) {
            result.data.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * k)));
        }
    };
    for (; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte == '~') {
            break;
        }
        if (is_whitespace(byte)) {
            continue;
        }
        // Between groups 'z' stands for four zero bytes. Inside a group it lies above 'u' and
        // falls to the last branch, which ignores it.
        if (byte == 'z' && digits == 0) {
            append_group(0, 4);
        } else if (byte >= '!' && byte <= 'u') {
            group = group * 85 + (byte - '!');
            if (++digits < 5) {
                continue;
            }
            append_group(group, 4);
            group = 0;
            digits = 0;
        } else {
            continue;
        }
        if (result.data.size() > kMaxDecodedStreamBytes) {
            result.data.resize(kMaxDecodedStreamBytes);
            result.warning = "an ASCII85 stream decoded to more data than Velmor will hold";
            return result;
        }
    }
    // One digit carries less than eight bits and yields no byte; two to four digits yield one byte
    // fewer than their count.
    if (digits == 1) {
        result.warning = "an ASCII85 stream ended with an incomplete group";
    } else if (digits > 1) {
        // Absent digits count as 84, the highest digit, so that the kept bytes are not rounded
        // down. "5l" is 20 * 85 + 75 = 1775; times 614125 plus 614124 gives 1090685999, whose top
        // byte is 65 ('A'). Padding with zeros would give 64.
        std::uint32_t power = 1;
        for (int k = digits; k < 5; ++k) {
            power *= 85;
        }
        append_group(group * power + (power - 1), digits - 1);
    }
    return result;
}

namespace {

int hex_digit(std::uint8_t byte) noexcept {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    return -1;
}

}  // namespace

DecodeResult decode_ascii_hex(std::span<const std::uint8_t> bytes) {
    DecodeResult result;
    result.data.reserve(bytes.size() / 2 + 1);
    // Holds the first digit of a pair, or -1 while none is waiting.
    int high = -1;
    for (const std::uint8_t byte : bytes) {
        if (byte == '>') {
            break;
        }
        const int value = hex_digit(byte);
        if (value < 0) {
            continue;
        }
        if (high < 0) {
            high = value;
        } else {
            result.data.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    // A lone last digit counts as if a 0 followed it, so "4A7>" gives 0x4A and 0x70.
    if (high >= 0) {
        result.data.push_back(static_cast<std::uint8_t>(high * 16));
    }
    return result;
}

// A length byte below 128 copies the next length + 1 bytes, one above 128 repeats the next byte
// 257 - length times, and 128 ends the data. The bytes 2, a, b, c, 254, x, 128 give "abcxxx".
DecodeResult decode_run_length(std::span<const std::uint8_t> bytes) {
    DecodeResult result;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t length = bytes[i++];
        if (length == 128) {
            break;
        }
        if (length < 128) {
            const std::size_t wanted = std::size_t{length} + 1;
            // Keeps the copy inside the input; a cut run still hands over the bytes it has before
            // the warning stops the loop.
            const std::size_t available = std::min(wanted, bytes.size() - i);
            result.data.insert(result.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                               bytes.begin() + static_cast<std::ptrdiff_t>(i + available));
            i += available;
            if (available < wanted) {
                result.warning = "a RunLength stream ended mid-run";
                break;
            }
        } else {
            if (i >= bytes.size()) {
                result.warning = "a RunLength stream ended mid-run";
                break;
            }
            result.data.insert(result.data.end(), std::size_t{257} - length, bytes[i++]);
        }
    }
    return result;
}

namespace {

// An integer or real as an int (clamped to the int range), else no value.
std::optional<int> parm_int(const Dictionary& parms, std::string_view key) {
    const auto found = parms.find(key);
    if (found == parms.end() || !found->second.is_number()) {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp<std::int64_t>(found->second.integer(), INT_MIN, INT_MAX));
}

// A missing entry, or one that is neither a boolean nor a number, means true, the default of the
// PDF format.
bool early_change(const Dictionary& parms) {
    const auto found = parms.find("EarlyChange");
    if (found == parms.end()) {
        return true;
    }
    if (const auto flag = found->second.boolean()) {
        return *flag;
    }
    if (found->second.is_number()) {
        return found->second.number() != 0;
    }
    return true;
}

}  // namespace

DecodeResult apply_filter(FilterKind kind, std::span<const std::uint8_t> bytes, const Dictionary& parms) {
    DecodeResult result;
    switch (kind) {
    case FilterKind::none:
    case FilterKind::crypt:
        result.data.assign(bytes.begin(), bytes.end());
        return result;
    case FilterKind::dct:
    case FilterKind::jpx:
    case FilterKind::ccitt_fax:
    case FilterKind::jbig2:
        result.data.assign(bytes.begin(), bytes.end());
        result.codec = kind;
        return result;
    case FilterKind::unsupported:
        result.data.assign(bytes.begin(), bytes.end());
        result.warning = "an unsupported stream filter was skipped";
        return result;
    case FilterKind::ascii85:
        return decode_ascii85(bytes);
    case FilterKind::ascii_hex:
        return decode_ascii_hex(bytes);
    case FilterKind::run_length:
        return decode_run_length(bytes);
    case FilterKind::flate:
        result = inflate_bytes(bytes, InflateLimits{});
        break;
    case FilterKind::lzw:
        result = decode_lzw(bytes, early_change(parms));
        break;
    }
    // Only Flate and LZW results get this far, since the other kinds have returned from the
    // switch.
    const auto predictor = parms.find("Predictor");
    if (predictor == parms.end() || !predictor->second.is_number() || predictor->second.number() < 2 ||
        result.data.empty()) {
        return result;
    }
    DecodeResult undone = undo_predictor(std::move(result.data), parm_int(parms, "Predictor").value_or(1),
                                         parm_int(parms, "Colors").value_or(1),
                                         parm_int(parms, "BitsPerComponent").value_or(8),
                                         parm_int(parms, "Columns").value_or(1));
    // Moving the data out left the warning in place. The decoder ran first, so its warning
    // replaces one from the predictor.
    if (!result.warning.empty()) {
        undone.warning = std::move(result.warning);
    }
    return undone;
}

DecodeResult apply_filter_chain(std::span<const std::uint8_t> bytes, const std::vector<FilterStep>& chain) {
    DecodeResult result;
    result.data.assign(bytes.begin(), bytes.end());
    for (const FilterStep& step : chain) {
        // The codec's bytes stay as the earlier steps left them, and later steps are not run on
        // them.
        if (filter_is_image_codec(step.kind)) {
            result.codec = step.kind;
            break;
        }
        // The decoder reads result.data while filling a result of its own, so the old buffer may
        // be replaced only after the call.
        DecodeResult decoded = apply_filter(step.kind, result.data, step.parms);
        result.data = std::move(decoded.data);
        if (result.warning.empty()) {
            result.warning = std::move(decoded.warning);
        }
        if (result.data.empty() && !result.warning.empty()) {
            break;
        }
    }
    return result;
}

}  // namespace velmor::pdf
