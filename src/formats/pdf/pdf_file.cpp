/*
 * Turns the bytes of a PDF into an opened File: it finds the header, gathers object locations and
 * the trailer from the cross-reference sections, sets up decryption and then has the pages
 * collected, with open() driving the steps in that order. Sections are read from the newest to the
 * oldest, so a location or trailer key that is already present is kept when an older section names
 * it again. When this yields no locations or no pages, the file is scanned for object headers
 * instead, and there the later copy wins. The steps share the locations, the trailer and the
 * object cache, which is emptied after a rescan and once a file proves encrypted.
 */
#include "formats/pdf/pdf_file.h"

#include "formats/pdf/pdf_lexer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor::pdf {

namespace {

// The header has to end within this window, so the last start that open() tries is 1,032 - 5 =
// 1,027.
constexpr std::size_t kHeaderWindow = 1'032;
// Also bounds the recursion depth of parse_xref_section(), which calls itself for the sections a
// trailer links to.
constexpr std::size_t kMaxXrefSections = 1'024;
constexpr std::int64_t kMaxXrefTableCount = 10'000'000;
constexpr std::size_t kMaxXrefStreamRowBytes = 32;

constexpr std::string_view kDamagedWarning =
    "The PDF cross-reference table was damaged; the file was rebuilt by scanning it.";
constexpr std::string_view kCustomHandlerWarning = "This PDF uses a custom security handler Velmor cannot open.";
constexpr std::string_view kPasswordWarning = "This PDF is password protected and the password did not unlock it.";

bool is_digit(std::uint8_t byte) noexcept { return byte >= '0' && byte <= '9'; }

// The position is compared with the size before the subtraction, so a position past the end gives
// false instead of a wrapped, huge remainder.
bool bytes_at(const std::vector<std::uint8_t>& bytes, std::size_t pos, std::string_view text) noexcept {
    return pos <= bytes.size() && bytes.size() - pos >= text.size() &&
           std::memcmp(bytes.data() + pos, text.data(), text.size()) == 0;
}

// The start of the last occurrence of the text, searched from the end.
std::optional<std::size_t> find_last(const std::vector<std::uint8_t>& bytes, std::string_view text) noexcept {
    if (bytes.size() < text.size()) {
        return std::nullopt;
    }
    // The decrement sits in the condition, so the unsigned index stops cleanly after 0. With 20
    // bytes and a text of 9, the first start tried is 11. The text must not be empty, as its first
    // byte is read.
    for (std::size_t pos = bytes.size() - text.size() + 1; pos-- > 0;) {
        if (bytes[pos] == static_cast<std::uint8_t>(text[0]) && bytes_at(bytes, pos, text)) {
            return pos;
        }
    }
    return std::nullopt;
}

// The lexer borrows the bytes, so the vector must outlive it and stay unchanged. A start past the
// end is pulled back to the end.
Lexer lexer_at(const std::vector<std::uint8_t>& bytes, std::size_t pos) noexcept {
    Lexer lexer;
    lexer.data = bytes.data();
    lexer.size = bytes.size();
    lexer.pos = std::min(pos, bytes.size());
    return lexer;
}

bool is_dictionary(const Object& object) noexcept { return object.kind() == Object::Kind::dictionary; }

// A copy of the map to change; an empty one for anything but a dictionary.
Dictionary dictionary_copy(const Object& object) {
    return is_dictionary(object) ? *object.dictionary() : Dictionary{};
}

// A null value removes the key, so a link that the current section lacks does not survive in the
// merged trailer.
void set_or_erase(Dictionary& map, const std::string& key, const Object& value) {
    if (value.is_null()) {
        map.erase(key);
    } else {
        map.insert_or_assign(key, value);
    }
}

// A big-endian field of the given width; wider fields keep their low bits.
std::uint64_t read_field(const std::uint8_t* row, std::size_t width) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | row[i];
    }
    return value;
}

}  // namespace

// The order of the steps matters: the trailer must be known before decryption can be set up, and
// pages are collected after that because reading them may need the decryptor. A file whose
// password fails is still returned, with `encrypted` set and no decryptor.
std::optional<File> File::open(std::vector<std::uint8_t> bytes, std::vector<std::string>* warnings,
                               std::string_view password) {
    constexpr std::string_view kHeader = "%PDF-";
    const std::size_t window = std::min(bytes.size(), kHeaderWindow);
    std::optional<std::size_t> header;
    for (std::size_t pos = 0; pos + kHeader.size() <= window; ++pos) {
        if (bytes_at(bytes, pos, kHeader)) {
            header = pos;
            break;
        }
    }
    if (!header) {
        return std::nullopt;
    }

    File file;
    file.bytes = std::move(bytes);
    // Takes at most 8 digits and dots, so "%PDF-1.7" gives "1.7" and a header followed by anything
    // else gives an empty version.
    for (std::size_t pos = *header + kHeader.size();
         pos < file.bytes.size() && file.version.size() < 8 && (is_digit(file.bytes[pos]) || file.bytes[pos] == '.');
         ++pos) {
        file.version.push_back(static_cast<char>(file.bytes[pos]));
    }

    file.parse_xref_chain();
    if (file.locations.empty()) {
        file.reconstruct_by_scanning(warnings);
    }
    file.setup_decryption(password, warnings);
    file.collect_pages(warnings);
    // Locations may exist and still lead to no page, for example when the offsets are wrong. A
    // file that was already rescanned is not scanned again, as that would find the same headers.
    if (file.pages.empty() && !file.rescanned) {
        file.reconstruct_by_scanning(warnings);
        // The search for a catalog in reconstruct_by_scanning() looks objects up after that
        // method's own clearing, so the cache is emptied once more before the pages are read
        // again.
        file.cache.clear();
        file.loaded_object_streams.clear();
        file.collect_pages(warnings);
    }
    return file;
}

// Starts from the last "startxref", because an updated file has one for each update and the last
// belongs to the newest section. Any failure just returns; open() then sees that no location was
// found and scans.
void File::parse_xref_chain() {
    if (bytes.size() <= 8) {
        return;
    }
    const std::optional<std::size_t> keyword = find_last(bytes, "startxref");
    if (!keyword) {
        return;
    }
    Lexer lexer = lexer_at(bytes, *keyword + 9);
    const Object offset = lexer.next_object();
    if (!offset.is_number()) {
        return;
    }
    // A value that is no usable integer becomes -1 and is refused with the negative ones.
    const std::int64_t value = offset.integer(-1);
    if (value < 0 || static_cast<std::uint64_t>(value) >= bytes.size()) {
        return;
    }
    std::vector<std::uint64_t> visited;
    parse_xref_section(static_cast<std::uint64_t>(value), visited);
}

// Reads one section, then the sections it links to. True means that this section was read; the
// results of the linked ones are ignored, so a broken older section does not discard what the
// newer ones gave.
bool File::parse_xref_section(std::uint64_t offset, std::vector<std::uint64_t>& visited) {
    // Offsets already visited are refused, which ends a chain whose "Prev" points back into
    // itself.
    if (visited.size() >= kMaxXrefSections || offset >= bytes.size() ||
        std::find(visited.begin(), visited.end(), offset) != visited.end()) {
        return false;
    }
    visited.push_back(offset);

    Lexer lexer = lexer_at(bytes, static_cast<std::size_t>(offset));
    lexer.skip_whitespace_and_comments();
    bool read = false;
    if (bytes_at(bytes, lexer.pos, "xref")) {
        lexer.pos += 4;
        read = parse_xref_table(lexer);
    } else {
        // A section that does not begin with "xref" has to be a cross-reference stream inside an
        // ordinary object, so its object header is read first and the stream follows.
        const std::optional<Lexer::Token> header = lexer.next();
        if (!header || header->keyword != "obj") {
            return false;
        }
        const Object stream = lexer.next_object();
        read = parse_xref_stream(stream);
    }
    if (!read) {
        return false;
    }

    // Both are taken before either is followed: the stream behind "XRefStm"
    // rewrites the trailer's "Prev" as it merges.
    const Object xref_stream = trailer.get("XRefStm");
    const Object prev = trailer.get("Prev");
    // The stream is followed before "Prev" so that its entries take precedence over those of older
    // sections: the first location stored for a number stays.
    if (xref_stream.is_number()) {
        const std::int64_t stream_offset = xref_stream.integer(-1);
        if (stream_offset >= 0) {
            parse_xref_section(static_cast<std::uint64_t>(stream_offset), visited);
        }
    }
    if (prev.is_number() && prev.number() >= 0) {
        parse_xref_section(static_cast<std::uint64_t>(prev.integer()), visited);
    }
    return true;
}

// Reads subsections until "trailer", then merges the dictionary after it. When the table breaks
// off early, true is returned as long as some location is known, even one from a newer section,
// and the trailer is then left as it was.
bool File::parse_xref_table(Lexer& lexer) {
    const std::size_t size = bytes.size();
    while (true) {
        lexer.skip_whitespace_and_comments();
        if (size - lexer.pos > 6 && bytes_at(bytes, lexer.pos, "trailer")) {
            break;
        }
        const Object first = lexer.next_object();
        const Object count = lexer.next_object();
        if (!first.is_number() || !count.is_number()) {
            return !locations.empty();
        }
        const std::int64_t entries = count.integer();
        if (entries > kMaxXrefTableCount) {
            return false;
        }
        const std::int64_t first_number = first.integer();
        for (std::int64_t index = 0; index < entries; ++index) {
            lexer.skip_whitespace_and_comments();
            const std::size_t left = size - lexer.pos;
            // An entry without its line end has 18 bytes: ten offset digits, a space, five
            // generation digits, a space and the type letter at index 17. With fewer bytes left,
            // reading that letter would pass the end.
            if (left < 18) {
                return !locations.empty();
            }
            const std::uint8_t* entry = bytes.data() + lexer.pos;
            std::uint64_t entry_offset = 0;
            std::size_t digits = 0;
            while (digits < 10 && is_digit(entry[digits])) {
                entry_offset = entry_offset * 10 + (entry[digits] - '0');
                ++digits;
            }
            // Entries with a two-byte line end take 20 bytes. If index 19 holds no line end, only
            // 18 bytes are consumed and the next whitespace skip takes whatever line end there is,
            // so files with one-byte line ends stay aligned.
            const bool full = left >= 20 && (entry[19] == '\r' || entry[19] == '\n');
            lexer.pos += full ? 20 : 18;
            if (entry[17] == 'n' && digits > 0 && entry_offset > 0 && entry_offset < size) {
                const auto number = static_cast<std::uint32_t>(static_cast<std::uint64_t>(first_number) +
                                                               static_cast<std::uint64_t>(index));
                // Does nothing when the number is already known, which lets the newer section win.
                // The sum above is made in unsigned arithmetic, where an extreme first number
                // wraps instead of overflowing.
                locations.try_emplace(number, Location{entry_offset, 0, 0, false});
            }
        }
    }

    lexer.pos += 7;
    const Object section = lexer.next_object();
    if (is_dictionary(section)) {
        if (!is_dictionary(trailer)) {
            trailer = section;
        } else {
            // Older sections only fill in missing keys, but the two links are replaced by this
            // section's own. If the newest trailer has "Prev" 500 and the section at 500 has none,
            // "Prev" is erased and the chain ends there.
            Dictionary merged = *trailer.dictionary();
            for (const auto& [key, value] : *section.dictionary()) {
                merged.try_emplace(key, value);
            }
            set_or_erase(merged, "Prev", section.get("Prev"));
            set_or_erase(merged, "XRefStm", section.get("XRefStm"));
            trailer = Object(std::move(merged));
        }
    }
    return true;
}

// Runs before setup_decryption(), so the data is decoded without a decryptor. Returns false, with
// nothing stored, when the object is no stream, has no data or gives unusable field widths.
bool File::parse_xref_stream(const Object& stream) {
    const RawStream* raw = stream.stream();
    if (raw == nullptr) {
        return false;
    }
    const DecodeResult decoded = stream_data(stream);
    const std::vector<std::uint8_t>& data = decoded.data;
    if (data.empty()) {
        return false;
    }

    const std::vector<double> w = numbers(stream.get("W"));
    if (w.size() < 3) {
        return false;
    }
    std::array<std::size_t, 3> widths{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Truncated; negatives and NaN count as 0, and anything wider than a
        // whole row refuses the stream below.
        const double width = w[i] >= 1 ? std::min(std::floor(w[i]), 33.0) : 0;
        widths[i] = static_cast<std::size_t>(width);
    }
    // The widths were capped at 33, so the sum cannot overflow and one oversized field is enough
    // to exceed the limit of 32.
    const std::size_t row = widths[0] + widths[1] + widths[2];
    if (row < 1 || row > kMaxXrefStreamRowBytes) {
        return false;
    }

    std::vector<double> index = numbers(stream.get("Index"));
    // Without a usable "Index" there is one run, from object 0 up to "Size".
    if (index.size() < 2) {
        index = {0, stream.get("Size").number()};
    }
    std::size_t pos = 0;
    for (std::size_t pair = 0; pair + 1 < index.size(); pair += 2) {
        const std::int64_t first = Object(index[pair]).integer();
        const std::int64_t count = Object(index[pair + 1]).integer();
        for (std::int64_t entry = 0; entry < count; ++entry) {
            // Ends the run when no whole row is left, so a huge declared count costs no more steps
            // than the data has rows.
            if (data.size() - pos < row) {
                break;
            }
            const std::uint8_t* fields = data.data() + pos;
            pos += row;
            // A first field of width 0 means type 1. With widths 1, 2, 1 the row 01 01 2C 00 gives
            // type 1, offset 0x012C = 300 and a third field of 0.
            const std::uint64_t type = widths[0] == 0 ? 1 : read_field(fields, widths[0]);
            const std::uint64_t second = read_field(fields + widths[0], widths[1]);
            const auto third = static_cast<std::uint32_t>(read_field(fields + widths[0] + widths[1], widths[2]));
            const auto number = static_cast<std::uint32_t>(static_cast<std::uint64_t>(first) +
                                                           static_cast<std::uint64_t>(entry));
            // For type 2 the second field is the number of the object stream and the third the
            // index in it; for type 1 the second is a byte offset, which must lie inside the file.
            // Rows of other types store nothing.
            if (type == 2) {
                locations.try_emplace(number, Location{0, static_cast<std::uint32_t>(second), third, true});
            } else if (type == 1 && second > 0 && second < bytes.size()) {
                locations.try_emplace(number, Location{second, 0, 0, false});
            }
        }
    }

    if (!is_dictionary(trailer)) {
        trailer = Object(raw->dictionary);
    } else {
        Dictionary merged = *trailer.dictionary();
        for (const auto& [key, value] : raw->dictionary) {
            merged.try_emplace(key, value);
        }
        set_or_erase(merged, "Prev", stream.get("Prev"));
        // Drops the link left by a table section, which would otherwise be taken for this stream's
        // own when parse_xref_section() reads the trailer next.
        merged.erase("XRefStm");
        trailer = Object(std::move(merged));
    }
    return true;
}

// Replaces the locations with those of the scan, then makes sure that the trailer leads to a
// catalog. It tries the trailer it has, the dictionary after the last "trailer" keyword, and
// finally the lowest-numbered object whose "Type" is "Catalog", which becomes "Root".
void File::reconstruct_by_scanning(std::vector<std::string>* warnings) {
    // Set before any lookup below; open() reads it to avoid a second scan.
    rescanned = true;
    locations.clear();
    cache.clear();
    loaded_object_streams.clear();
    const std::size_t headers = rescan_object_locations();

    if (!is_dictionary(catalog())) {
        if (const std::optional<std::size_t> keyword = find_last(bytes, "trailer")) {
            Lexer lexer = lexer_at(bytes, *keyword + 7);
            Object found = lexer.next_object();
            if (is_dictionary(found)) {
                trailer = std::move(found);
            }
        }
    }
    if (!is_dictionary(catalog())) {
        // object_numbers() returns its own list, so lookups that change the location map do not
        // disturb this loop.
        for (const std::uint32_t number : object_numbers()) {
            const Object& candidate = object(Reference{number, 0});
            if (is_dictionary(candidate) && get(candidate, "Type").name() == "Catalog") {
                // Only "Root" is replaced, so other entries such as "Encrypt" and "ID" remain
                // available to setup_decryption().
                Dictionary repaired = dictionary_copy(trailer);
                repaired.insert_or_assign("Root", Object(Reference{number, 0}));
                trailer = Object(std::move(repaired));
                break;
            }
        }
    }
    // A scan that finds no header has rebuilt nothing, so it gives no warning.
    if (warnings != nullptr && headers > 0) {
        warnings->emplace_back(kDamagedWarning);
    }
}

// Looks for "obj" and reads backwards from it to the two numbers. For "12 0 obj" the stored offset
// is that of the "1". The "obj" in "endobj" fails because no digits stand before it. The result
// counts headers, so an object that occurs twice counts twice.
std::size_t File::rescan_object_locations() const {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t found = 0;
    for (std::size_t pos = 0; pos + 3 < size; ++pos) {
        // The search stops three bytes before the end, so the three bytes read after a hit are
        // within the data.
        const void* hit = std::memchr(data + pos, 'o', size - 3 - pos);
        if (hit == nullptr) {
            break;
        }
        pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
        if (data[pos + 1] != 'b' || data[pos + 2] != 'j' ||
            !(is_whitespace(data[pos + 3]) || is_delimiter(data[pos + 3]))) {
            continue;
        }
        // Backwards: whitespace, the generation, whitespace, the object number.
        std::size_t at = pos;
        while (at > 0 && is_whitespace(data[at - 1])) {
            --at;
        }
        const std::size_t generation_end = at;
        while (at > 0 && is_digit(data[at - 1])) {
            --at;
        }
        if (at == generation_end) {
            continue;
        }
        const std::size_t gap_end = at;
        while (at > 0 && is_whitespace(data[at - 1])) {
            --at;
        }
        if (at == gap_end) {
            continue;
        }
        const std::size_t number_end = at;
        while (at > 0 && is_digit(data[at - 1])) {
            --at;
        }
        if (at == number_end) {
            continue;
        }
        std::uint64_t number = 0;
        bool fits = true;
        for (std::size_t i = at; i < number_end && fits; ++i) {
            number = number * 10 + (data[i] - '0');
            // Checked after each digit, so a long run of digits stops early and the 64-bit value
            // cannot wrap.
            fits = number <= 0xFFFF'FFFFu;
        }
        if (!fits) {
            continue;
        }
        // Overwrites an earlier find, because updates are appended to a PDF and the copy nearest
        // the end is the current one.
        locations.insert_or_assign(static_cast<std::uint32_t>(number), Location{at, 0, 0, false});
        ++found;
    }
    return found;
}

// Leaves the decryptor empty when the file is not encrypted, when the handler is unsupported and
// when the password fails; `encrypted` tells the first case from the other two.
void File::setup_decryption(std::string_view password, std::vector<std::string>* warnings) {
    const Object& encrypt_entry = trailer.get("Encrypt");
    const Object dictionary = resolve(encrypt_entry);
    encrypted = !dictionary.is_null();
    if (!encrypted) {
        return;
    }
    if (const std::optional<Reference> reference = encrypt_entry.reference()) {
        encrypt_ref = *reference;
    }

    if (get(dictionary, "Filter").name() != "Standard") {
        if (warnings != nullptr) {
            warnings->emplace_back(kCustomHandlerWarning);
        }
        cache.clear();
        loaded_object_streams.clear();
        return;
    }

    // Clamps to the 32-bit range before narrowing, so 5,000,000,000 becomes 2,147,483,647 and does
    // not wrap to an unrelated value.
    const auto int32_of = [&](std::string_view key, std::int32_t fallback) {
        const Object& value = get(dictionary, key);
        return value.is_number()
                   ? static_cast<std::int32_t>(std::clamp<std::int64_t>(value.integer(), INT32_MIN, INT32_MAX))
                   : fallback;
    };
    Decryptor::Inputs inputs;
    inputs.version = int32_of("V", 0);
    inputs.revision = int32_of("R", 0);
    inputs.length_bits = int32_of("Length", 40);
    inputs.owner_key = std::string(get(dictionary, "O").string());
    inputs.user_key = std::string(get(dictionary, "U").string());
    inputs.owner_encrypted_key = std::string(get(dictionary, "OE").string());
    inputs.user_encrypted_key = std::string(get(dictionary, "UE").string());
    const Object& permissions = get(dictionary, "P");
    // Not clamped like the others: writers may store the flags unsigned, and 4,294,967,292 has the
    // same low 32 bits as -4, which clamping would lose.
    inputs.permissions = permissions.is_number() ? permissions.integer() : 0;
    if (const std::optional<bool> flag = get(dictionary, "EncryptMetadata").boolean()) {
        inputs.encrypt_metadata = *flag;
    }
    encrypt_metadata = inputs.encrypt_metadata;
    const Object& id = get(trailer, "ID");
    if (id.array() != nullptr && !id.array()->empty()) {
        inputs.document_id = std::string(resolve(id.array()->front()).string());
    }

    // From version 4 on, streams and strings name their crypt filters, and the method comes from
    // the "CFM" of that entry in "CF". Below that the default method names of the inputs stay.
    if (inputs.version >= 4) {
        const Object& filters = get(dictionary, "CF");
        const auto filter_name = [&](std::string_view key) {
            return std::string(get(dictionary, key).name("Identity"));
        };
        const auto method_of = [&](const std::string& name) {
            if (name.empty() || name == "Identity") {
                return std::string("Identity");
            }
            return std::string(get(get(filters, name), "CFM").name("None"));
        };
        const std::string stream_filter = filter_name("StmF");
        const std::string string_filter = filter_name("StrF");
        inputs.stream_method = method_of(stream_filter);
        inputs.string_method = method_of(string_filter);
        if (inputs.version == 4) {
            // The key length in bits from an AESV2 filter, whose "Length" is read as bytes: 16
            // gives 128, and a missing one also gives 128. A value outside 1 to 16 gives none, and
            // if neither filter yields a length, the dictionary's own "Length" stays.
            const auto aes_length = [&](const std::string& name, const std::string& method) -> std::optional<int> {
                if (method != "AESV2") {
                    return std::nullopt;
                }
                const Object& length = get(get(filters, name), "Length");
                if (length.is_null()) {
                    return 16 * 8;
                }
                const double bytes_long = length.number(-1);
                if (!length.is_number() || bytes_long < 1 || bytes_long > 16) {
                    return std::nullopt;
                }
                return static_cast<int>(bytes_long) * 8;
            };
            std::optional<int> bits = aes_length(stream_filter, inputs.stream_method);
            if (!bits) {
                bits = aes_length(string_filter, inputs.string_method);
            }
            if (bits) {
                inputs.length_bits = *bits;
            }
        }
    }

    decryptor = Decryptor::create(inputs, password);
    if (!decryptor && warnings != nullptr) {
        warnings->emplace_back(kPasswordWarning);
    }
    // Objects cached so far were loaded before the decryptor existed, so they have to be read
    // again.
    cache.clear();
    loaded_object_streams.clear();
}

}  // namespace velmor::pdf
