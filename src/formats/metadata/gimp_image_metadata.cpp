/*
 * Turns a metadata text of XML tag elements, each named like "Xmp.dc.subject" or
 * "Exif.Photo.FNumber", into an XMP packet, a big-endian TIFF block of EXIF entries and an IPTC
 * IIM block. The parser first gathers the declared namespaces, then hands the tags one by one to
 * three builders chosen by the start of the name, and finally prunes and serialises what they
 * hold. The builders share nothing with one another, and an item that does not fit is dropped
 * without a report while the rest goes on. XMP values grow in place across several tags, so the
 * order of the tags matters there. A separate merge function copies into one packet the properties
 * that only another one has.
 */
#include "formats/metadata/gimp_image_metadata.h"

#include "formats/metadata/exif_tag_catalog.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/metadata_display_text.h"
#include "formats/svg/xml_parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmor::metadata {

namespace {

constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kXmpRights = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kXmpMm = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
constexpr std::string_view kIptcExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
constexpr std::string_view kPlus = "http://ns.useplus.org/ldf/xmp/1.0/";
constexpr std::string_view kLightroom = "http://ns.adobe.com/lightroom/1.0/";

struct PrefixRow {
    std::string_view prefix;
    std::string_view uri;
};

// Fallback for prefixes the text does not declare itself. Two prefixes may lead to one URI, as
// "iptc" and "Iptc4xmpCore" do, and their items then land in the same property because properties
// are matched by URI.
constexpr std::array<PrefixRow, 23> kExiv2Prefixes{{
    {"dc", kDc},
    {"xmp", kXmp},
    {"xmpRights", kXmpRights},
    {"xmpMM", kXmpMm},
    {"stEvt", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"},
    {"stRef", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#"},
    {"photoshop", kPhotoshop},
    {"tiff", "http://ns.adobe.com/tiff/1.0/"},
    {"exif", kExif},
    {"exifEX", "http://cipa.jp/exif/1.0/"},
    {"aux", "http://ns.adobe.com/exif/1.0/aux/"},
    {"crs", "http://ns.adobe.com/camera-raw-settings/1.0/"},
    {"iptc", kIptcCore},
    {"Iptc4xmpCore", kIptcCore},
    {"iptcExt", kIptcExt},
    {"Iptc4xmpExt", kIptcExt},
    {"plus", kPlus},
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"xmpNote", "http://ns.adobe.com/xmp/note/"},
    {"xmpGImg", "http://ns.adobe.com/xap/1.0/g/img/"},
    {"lr", kLightroom},
    {"DICOM", "http://ns.adobe.com/DICOM/"},
    {"dcterms", "http://purl.org/dc/terms/"},
}};

struct ArrayRow {
    std::string_view uri;
    std::string_view name;
    XmpValue::Kind kind;
};

constexpr XmpValue::Kind kBag = XmpValue::Kind::Bag;
constexpr XmpValue::Kind kSeq = XmpValue::Kind::Seq;

// Gives these properties their array shape before the first value arrives. Without a row, a lone
// dc.subject of "tree" would stay a Simple value and turn into a Bag only when a second keyword
// came; with it, one keyword already makes a one-item Bag. A row also settles Seq against Bag,
// since a later type item cannot change a kind that is already set.
constexpr std::array<ArrayRow, 33> kArrayProperties{{
    {kDc, "contributor", kBag},
    {kDc, "creator", kSeq},
    {kDc, "date", kSeq},
    {kDc, "language", kBag},
    {kDc, "publisher", kBag},
    {kDc, "relation", kBag},
    {kDc, "subject", kBag},
    {kDc, "type", kBag},
    {kPhotoshop, "SupplementalCategories", kBag},
    {kPhotoshop, "DocumentAncestors", kBag},
    {kXmp, "Identifier", kBag},
    {kXmp, "Advisory", kBag},
    {kXmpRights, "Owner", kBag},
    {kXmpMm, "History", kSeq},
    {kXmpMm, "Ingredients", kBag},
    {kXmpMm, "Pantry", kBag},
    {kIptcCore, "SubjectCode", kBag},
    {kIptcCore, "Scene", kBag},
    {kIptcExt, "PersonInImage", kBag},
    {kIptcExt, "OrganisationInImageName", kBag},
    {kIptcExt, "OrganisationInImageCode", kBag},
    {kIptcExt, "ModelAge", kBag},
    {kIptcExt, "LocationShown", kBag},
    {kIptcExt, "LocationCreated", kBag},
    {kIptcExt, "ArtworkOrObject", kBag},
    {kIptcExt, "RegistryId", kBag},
    {kPlus, "ImageCreator", kSeq},
    {kPlus, "CopyrightOwner", kSeq},
    {kPlus, "Licensor", kBag},
    {kPlus, "PropertyReleaseID", kBag},
    {kPlus, "ModelReleaseID", kBag},
    {kLightroom, "hierarchicalSubject", kBag},
    {kExif, "ISOSpeedRatings", kSeq},
}};

// A dataset name and its number within IIM record 2, the one record the builder writes.
struct IimName {
    std::string_view name;
    std::uint8_t number;
};

constexpr std::array<IimName, 52> kIimNames{{
    {"ObjectType", 3}, {"ObjectAttribute", 4}, {"ObjectName", 5}, {"EditStatus", 7},
    {"EditorialUpdate", 8}, {"Urgency", 10}, {"Subject", 12}, {"Category", 15},
    {"SuppCategory", 20}, {"FixtureId", 22}, {"Keywords", 25}, {"LocationCode", 26},
    {"LocationName", 27}, {"ReleaseDate", 30}, {"ReleaseTime", 35}, {"ExpirationDate", 37},
    {"ExpirationTime", 38}, {"SpecialInstructions", 40}, {"ActionAdvised", 42}, {"ReferenceService", 45},
    {"ReferenceDate", 47}, {"ReferenceNumber", 50}, {"DateCreated", 55}, {"TimeCreated", 60},
    {"DigitizationDate", 62}, {"DigitizationTime", 63}, {"Program", 65}, {"ProgramVersion", 70},
    {"ObjectCycle", 75}, {"Byline", 80}, {"BylineTitle", 85}, {"City", 90},
    {"SubLocation", 92}, {"ProvinceState", 95}, {"CountryCode", 100}, {"CountryName", 101},
    {"TransmissionReference", 103}, {"Headline", 105}, {"Credit", 110}, {"Source", 115},
    {"Copyright", 116}, {"Contact", 118}, {"Caption", 120}, {"Writer", 122},
    {"ImageType", 130}, {"ImageOrientation", 131}, {"Language", 135}, {"AudioType", 150},
    {"AudioRate", 151}, {"AudioResolution", 152}, {"AudioDuration", 153}, {"AudioOutcue", 154},
}};

// More tags than this end the reading, and what was gathered up to then is kept.
constexpr std::size_t kMaxTags = 20000;
constexpr std::size_t kMaxPathSteps = 16;
// An index decides how far an item list is resized, so this caps what a single short tag can make
// the builder allocate at one step.
constexpr std::uint64_t kMaxArrayIndex = 4096;
constexpr std::size_t kMaxTokens = 4096;
// In bytes, measured before date and time separators are removed. A longer value is dropped whole,
// not cut.
constexpr std::size_t kMaxIptcValue = 32000;

// substr clamps the length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Accepts ASCII names of 1 to 256 bytes. A colon or slash is refused, which keeps a name or
// declared prefix from being mistaken for part of a path. The casts to unsigned char are needed
// because the cctype functions are undefined for negative values.
bool is_xml_name(std::string_view text) {
    if (text.empty() || text.size() > 256) {
        return false;
    }
    const auto first = static_cast<unsigned char>(text.front());
    if (first != '_' && std::isalpha(first) == 0) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return std::isalnum(byte) != 0 || byte == '-' || byte == '.' || byte == '_';
    });
}

// Asked for top-level properties alone; a nested field gets its shape from a type item, an index
// or a repeated value.
std::optional<XmpValue::Kind> array_kind(std::string_view uri, std::string_view name) {
    for (const ArrayRow& row : kArrayProperties) {
        if (row.uri == uri && row.name == name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

bool is_array(const XmpValue& value) {
    return value.kind == XmpValue::Kind::Seq || value.kind == XmpValue::Kind::Bag ||
           value.kind == XmpValue::Kind::Alt;
}

// True for a value nothing has been stored in yet. This is the one state in which a value may
// still take on another kind, so the checks built on it keep later items from overwriting earlier
// content.
bool empty_simple(const XmpValue& value) {
    return value.kind == XmpValue::Kind::Simple && value.text.empty();
}

// Collects XMP items into a property tree. Steps that were begun but never filled may leave empty
// nodes behind, so prune must run over the properties before they are used.
struct XmpBuilder {
    std::vector<XmpProperty> properties;
    std::map<std::string, std::string> prefixes;
    std::map<std::string, std::string> namespaces;

    // The text's own declarations win over the built-in table. An empty result means the prefix is
    // unknown, and callers then drop the item.
    [[nodiscard]] std::string ns_for(std::string_view prefix) const {
        if (const auto it = namespaces.find(std::string(prefix)); it != namespaces.end()) {
            return it->second;
        }
        for (const PrefixRow& row : kExiv2Prefixes) {
            if (row.prefix == prefix) {
                return std::string(row.uri);
            }
        }
        return {};
    }

    // Keeps a prefix just for URIs that have no well-known one. The first prefix seen for a URI
    // stays, even if another is used for it later.
    void remember_prefix(const std::string& uri, std::string_view prefix) {
        if (!well_known_xmp_prefix(uri).empty() || prefixes.contains(uri)) {
            return;
        }
        prefixes.emplace(uri, std::string(prefix));
    }

    // Stores one item's text in the node its path led to. The text is either a declaration such as
    // type="Bag", a language entry such as lang="x-default" Sunset, or a plain value. What does
    // not suit the kind the node already has is ignored, so a plain text for a Struct is lost.
    static void assign(XmpValue& value, const std::string& text) {
        if (text.size() >= 6 && starts_with(text, "type=\"")) {
            // A declaration shapes a fresh node only. One that comes after a value, or for a
            // property whose kind the table has set, has no effect, and its text is never stored
            // as a value.
            if (!empty_simple(value) || !value.items.empty()) {
                return;
            }
            const std::string_view rest = std::string_view(text).substr(6);
            if (starts_with(rest, "Bag\"")) {
                value.kind = XmpValue::Kind::Bag;
            } else if (starts_with(rest, "Seq\"")) {
                value.kind = XmpValue::Kind::Seq;
            } else if (starts_with(rest, "Alt\"")) {
                value.kind = XmpValue::Kind::Alt;
            } else if (starts_with(rest, "Struct\"")) {
                value.kind = XmpValue::Kind::Struct;
            }
            return;
        }
        if (text.size() >= 6 && starts_with(text, "lang=\"")) {
            const std::size_t close = text.find('"', 6);
            if (close == std::string::npos) {
                return;
            }
            // For lang="x-default" Sunset the closing quote is at 15, so the language is the nine
            // characters from 6 on. The blank at 16 is skipped and the entry starts at 17 with
            // "Sunset". Just one blank is skipped; further ones belong to the text.
            const std::string lang = text.substr(6, close - 6);
            std::size_t start = close + 1;
            if (start < text.size() && text[start] == ' ') {
                ++start;
            }
            const std::string entry = text.substr(start);
            if (empty_simple(value)) {
                value.kind = XmpValue::Kind::Alt;
            } else if (value.kind != XmpValue::Kind::Alt) {
                return;
            }
            // One entry per language: a repeated language replaces the earlier text in place and
            // keeps its position.
            for (XmpValue& item : value.items) {
                if (item.lang == lang) {
                    item.text = entry;
                    return;
                }
            }
            XmpValue item;
            item.text = entry;
            item.lang = lang;
            value.items.push_back(std::move(item));
            return;
        }
        if (is_array(value)) {
            XmpValue item;
            item.text = text;
            value.items.push_back(std::move(item));
        } else if (value.kind == XmpValue::Kind::Simple) {
            if (value.text.empty()) {
                value.text = text;
                return;
            }
            // A second plain value turns the Simple one into a Bag of both, in order of arrival; a
            // third is then appended by the array branch. The old text has to be moved out before
            // the value is reset, or it would be lost.
            XmpValue old;
            old.text = std::move(value.text);
            XmpValue added;
            added.text = text;
            value = XmpValue{};
            value.kind = XmpValue::Kind::Bag;
            value.items.push_back(std::move(old));
            value.items.push_back(std::move(added));
        }
    }

    // Returns true when the value holds nothing and its owner should drop it. Children are pruned
    // first, so a Struct whose fields all turn out empty disappears as well. Array placeholders go
    // too: if only item 3 was given a text, the two blank items before it are erased and it
    // becomes the first.
    static bool prune(XmpValue& value) {
        switch (value.kind) {
        case XmpValue::Kind::Simple: return value.text.empty();
        case XmpValue::Kind::Struct:
            std::erase_if(value.fields, [](XmpProperty& field) { return prune(field.value); });
            return value.fields.empty();
        default:
            std::erase_if(value.items, [](XmpValue& item) { return prune(item); });
            return value.items.empty();
        }
    }

    // Takes a name without its "Xmp." start, such as "xmpMM.History[2]/stEvt:action", finds or
    // creates the property, walks the rest of the path while creating the nodes it needs, and lets
    // assign store the text at the end. A path that fails halfway stores no text; empty nodes it
    // made are left for prune.
    void add_item(std::string_view rest, const std::string& text) {
        const std::size_t dot = rest.find('.');
        // The first dot parts the prefix from the path. A path with a question mark anywhere in it
        // is dropped as a whole.
        if (dot == std::string_view::npos || rest.find('?') != std::string_view::npos) {
            return;
        }
        const std::string_view prefix = rest.substr(0, dot);
        const std::string_view path = rest.substr(dot + 1);
        std::size_t pos = std::min(path.find_first_of("/["), path.size());
        const std::string_view name = path.substr(0, pos);
        const std::string uri = ns_for(prefix);
        if (uri.empty() || !is_xml_name(name)) {
            return;
        }
        // Compared by URI, so this holds for whichever prefix named the namespace. It stands
        // before the property is created and so leaves nothing behind.
        if (uri == kIptcCore && starts_with(name, "Ci")) {
            return;
        }
        auto found = std::find_if(properties.begin(), properties.end(), [&](const XmpProperty& property) {
            return property.namespace_uri == uri && property.name == name;
        });
        if (found == properties.end()) {
            XmpProperty property;
            property.namespace_uri = uri;
            property.name = std::string(name);
            if (const std::optional<XmpValue::Kind> kind = array_kind(uri, name)) {
                property.value.kind = *kind;
            }
            properties.push_back(std::move(property));
            // push_back may move the properties, so the iterator is taken afresh from the end.
            found = properties.end() - 1;
        }
        remember_prefix(uri, prefix);
        // Points into the tree and is moved one level down at each step. Only the vector owned by
        // the current node grows, and the pointer is set again right after that, so it does not
        // dangle.
        XmpValue* current = &found->value;
        // Example: for "History[2]/stEvt:action" with the text "saved", the index step grows
        // History to two items and moves to the second, the field step makes that item a Struct
        // with the field action, and the text goes there. Sixteen steps are allowed; a path that
        // needs a seventeenth is given up.
        for (std::size_t steps = 0; pos < path.size(); ++steps) {
            if (steps == kMaxPathSteps) {
                return;
            }
            if (path[pos] == '/') {
                // If this step has no colon but a later one does, the prefix cut out here contains
                // a slash. No known prefix does, so the lookup fails and the item is dropped.
                const std::size_t colon = path.find(':', pos);
                if (colon == std::string_view::npos) {
                    return;
                }
                const std::string_view field_prefix = path.substr(pos + 1, colon - pos - 1);
                const std::size_t end = std::min(path.find_first_of("/[", colon + 1), path.size());
                const std::string_view field_name = path.substr(colon + 1, end - colon - 1);
                const std::string field_uri = ns_for(field_prefix);
                if (field_uri.empty() || !is_xml_name(field_name)) {
                    return;
                }
                // A node with content of another kind is left as it is and the new item is lost,
                // rather than the other way round.
                if (empty_simple(*current)) {
                    current->kind = XmpValue::Kind::Struct;
                } else if (current->kind != XmpValue::Kind::Struct) {
                    return;
                }
                auto field = std::find_if(current->fields.begin(), current->fields.end(), [&](const XmpProperty& f) {
                    return f.namespace_uri == field_uri && f.name == field_name;
                });
                if (field == current->fields.end()) {
                    XmpProperty added;
                    added.namespace_uri = field_uri;
                    added.name = std::string(field_name);
                    current->fields.push_back(std::move(added));
                    field = current->fields.end() - 1;
                    remember_prefix(field_uri, field_prefix);
                }
                current = &field->value;
                pos = end;
            } else if (path[pos] == '[') {
                const std::size_t close = path.find(']', pos);
                if (close == std::string_view::npos) {
                    return;
                }
                const std::string_view digits = path.substr(pos + 1, close - pos - 1);
                std::uint64_t index = 0;
                const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), index);
                // from_chars stops quietly at the first bad character, so the digits are checked
                // one by one: "2x" would otherwise pass as 2. Its error code covers numbers too
                // large for 64 bits. Indexes count from 1, and 0 is refused because the access
                // below subtracts one.
                if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) {
                        return c >= '0' && c <= '9';
                    }) || parsed.ec != std::errc{} || index < 1 || index > kMaxArrayIndex) {
                    return;
                }
                if (empty_simple(*current)) {
                    current->kind = XmpValue::Kind::Bag;
                } else if (!is_array(*current)) {
                    return;
                }
                // Items may come out of order or with gaps. The list only ever grows, and the
                // skipped places hold empty values until they are filled or pruned.
                if (current->items.size() < index) {
                    current->items.resize(static_cast<std::size_t>(index));
                }
                current = &current->items[static_cast<std::size_t>(index - 1)];
                pos = close + 1;
            } else {
                return;
            }
        }
        assign(*current, text);
    }
};

bool is_token_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits at runs of blanks; the views point into the given text, which must outlive them. It stops
// after one token more than the limit, which lets the caller see the excess and refuse the value
// instead of storing a shortened one.
std::vector<std::string_view> tokens_of(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_token_space(text[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !is_token_space(text[at])) {
            ++at;
        }
        if (at > start) {
            tokens.push_back(text.substr(start, at - start));
            if (tokens.size() > kMaxTokens) {
                break;
            }
        }
    }
    return tokens;
}

// The whole token must be a decimal integer that fits 64 bits. "12a", "+5" and an empty token give
// no value; "-5" and "007" are accepted.
std::optional<std::int64_t> number_token(std::string_view token) {
    std::int64_t value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || result.ec != std::errc{} || result.ptr != token.data() + token.size()) {
        return std::nullopt;
    }
    return value;
}

// Writes the low `size` bytes, highest first: 300 in two bytes gives 01 2C. A negative number cast
// to unsigned keeps its two's complement form, so -1 in four bytes gives FF FF FF FF.
void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
    for (std::size_t k = size; k-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
}

// UTF-8 to UTF-16 big-endian; a bad sequence gives U+FFFD.
std::vector<std::uint8_t> utf16be(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    auto put = [&](std::uint32_t unit) { put_be(out, unit, 2); };
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        std::uint32_t code_point = 0;
        if (lead < 0x80) {
            length = 1;
            code_point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code_point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code_point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code_point = lead & 0x07;
        } else {
            put(0xFFFD);
            ++at;
            continue;
        }
        // A sequence cut off by the end of the text gives one replacement, and reading resumes at
        // the very next byte.
        if (at + length > text.size()) {
            put(0xFFFD);
            ++at;
            continue;
        }
        bool bad = false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80) {
                put(0xFFFD);
                // Skips the lead and the good continuation bytes but not the offending byte, which
                // is read again as a possible lead. An ASCII letter after a broken sequence
                // therefore survives.
                at += k;
                bad = true;
                break;
            }
            code_point = (code_point << 6) | (next & 0x3F);
        }
        if (bad) {
            continue;
        }
        at += length;
        if (code_point > 0x10FFFF) {
            put(0xFFFD);
        } else if (code_point >= 0x10000) {
            // Surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose
            // lower ten bits 0x200 give DE00.
            const std::uint32_t v = code_point - 0x10000;
            put(0xD800 | (v >> 10));
            put(0xDC00 | (v & 0x3FF));
        } else {
            put(code_point);
        }
    }
    return out;
}

bool in_list(std::uint16_t tag, std::initializer_list<std::uint16_t> tags) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Tags whose text is stored as it stands. Many of them can look like numbers: a SubSecTime (37520)
// of "05" would otherwise be parsed and saved as the SHORT 5, losing its zero.
bool is_ascii_tag(IfdKind kind, std::uint16_t tag) {
    switch (kind) {
    case IfdKind::ifd0: return in_list(tag, {269, 270, 271, 272, 285, 305, 306, 315, 316, 32781, 33432});
    case IfdKind::exif:
        return in_list(tag, {34852, 36867, 36868, 36880, 36881, 36882, 37520, 37521, 37522, 40964, 42016, 42032,
                             42033}) ||
               (tag >= 42035 && tag <= 42044);
    case IfdKind::gps: return in_list(tag, {1, 3, 9, 10, 12, 14, 16, 18, 19, 21, 23, 25, 29});
    case IfdKind::interop: return tag == 1;
    default: return false;
    }
}

// Tags stored with type UNDEFINED, whose text is normally a list of decimal byte values.
bool is_byte_list_tag(IfdKind kind, std::uint16_t tag) {
    if (kind == IfdKind::exif) {
        return in_list(tag, {34856, 36864, 37121, 40960, 41484, 41728, 41729, 41730, 41995});
    }
    return kind == IfdKind::interop && tag == 2;
}

// Collects EXIF items as entries of a TIFF stream. The values are encoded by put_be and utf16be,
// so the stream must stay marked big-endian or they would be read with their bytes swapped.
struct ExifItemBuilder {
    TiffStream stream = big_endian_stream();
    bool added = false;

    static TiffStream big_endian_stream() {
        TiffStream empty;
        empty.big_endian = true;
        return empty;
    }

    // Builds an EXIF text that starts with an eight-byte character code. For charset="Ascii" Hello
    // the quotes are stripped, the comment begins after the first blank, and the entry holds
    // "ASCII", three NULs and "Hello", 13 bytes in all. A charset with no blank after it means an
    // empty comment.
    static std::optional<TiffEntry> comment_entry(std::uint16_t tag, const std::string& text) {
        std::string charset;
        std::string comment = text;
        if (text.size() >= 8 && starts_with(text, "charset=")) {
            const std::size_t blank = text.find(' ', 8);
            charset = text.substr(8, blank == std::string::npos ? std::string::npos : blank - 8);
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
                charset = charset.substr(1, charset.size() - 2);
            }
            comment = blank == std::string::npos ? std::string() : text.substr(blank + 1);
        }
        const bool high = std::any_of(comment.begin(), comment.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        TiffEntry entry{tag, kTiffUndefined, 0, {}};
        // Without a stated charset, a single byte above 0x7F is enough to store the comment as
        // UTF-16.
        if (charset == "Unicode" || (charset.empty() && high)) {
            // The explicit length of 8 keeps the NUL in the code; building the view from the
            // pointer alone would stop before it.
            const std::string_view code("UNICODE\0", 8);
            entry.data.assign(code.begin(), code.end());
            const std::vector<std::uint8_t> units = utf16be(comment);
            entry.data.insert(entry.data.end(), units.begin(), units.end());
        } else {
            const std::string_view code = charset == "Undefined" ? std::string_view("\0\0\0\0\0\0\0\0", 8)
                                                                 : std::string_view("ASCII\0\0\0", 8);
            entry.data.assign(code.begin(), code.end());
            entry.data.insert(entry.data.end(), comment.begin(), comment.end());
        }
        entry.count = static_cast<std::uint32_t>(entry.data.size());
        return entry;
    }

    // Encodes a text of blank-separated numbers, choosing the TIFF type from the tag and the
    // values. A token that is malformed or out of range makes the whole entry fail, so no
    // shortened list is stored; byte lists are the exception and fall back to the raw text.
    static std::optional<TiffEntry> token_entry(IfdKind kind, std::uint16_t tag, const std::string& text) {
        const std::vector<std::string_view> tokens = tokens_of(text);
        if (tokens.empty() || tokens.size() > kMaxTokens) {
            return std::nullopt;
        }
        TiffEntry entry{tag, 0, 0, {}};
        if (is_byte_list_tag(kind, tag)) {
            std::vector<std::uint8_t> bytes;
            for (const std::string_view token : tokens) {
                // A version such as "0230" is text: byte numbers carry no leading zero.
                const std::optional<std::int64_t> value = number_token(token);
                if (!value || *value < 0 || *value > 255 || (token.size() > 1 && token.front() == '0')) {
                    // Replaces the bytes gathered so far by the characters of the whole text. "48
                    // 50 51 48" gives the four bytes of "0230", and the plain text "0230" ends up
                    // as the same four through this branch.
                    bytes.assign(text.begin(), text.end());
                    break;
                }
                bytes.push_back(static_cast<std::uint8_t>(*value));
            }
            entry.type = kTiffUndefined;
            entry.data = std::move(bytes);
            entry.count = static_cast<std::uint32_t>(entry.data.size());
            return entry;
        }
        if (text.find('/') != std::string::npos) {
            // The tag, not the value, decides between signed and unsigned, so a negative fraction
            // for an unsigned tag is refused.
            const bool is_signed = is_signed_rational_tag(kind, tag);
            const std::int64_t low = is_signed ? std::numeric_limits<std::int32_t>::min() : 0;
            const std::int64_t high = is_signed ? std::numeric_limits<std::int32_t>::max()
                                                : std::numeric_limits<std::uint32_t>::max();
            entry.type = is_signed ? kTiffSRational : kTiffRational;
            for (const std::string_view token : tokens) {
                const std::size_t slash = token.find('/');
                if (slash == std::string_view::npos) {
                    return std::nullopt;
                }
                const std::optional<std::int64_t> numerator = number_token(token.substr(0, slash));
                const std::optional<std::int64_t> denominator = number_token(token.substr(slash + 1));
                if (!numerator || !denominator || *numerator < low || *numerator > high || *denominator < low ||
                    *denominator > high) {
                    return std::nullopt;
                }
                // Each fraction takes eight bytes, but the count is in fractions: "1/250" is
                // stored as 00 00 00 01 00 00 00 FA with a count of 1.
                put_be(entry.data, static_cast<std::uint32_t>(*numerator), 4);
                put_be(entry.data, static_cast<std::uint32_t>(*denominator), 4);
            }
            entry.count = static_cast<std::uint32_t>(tokens.size());
            return entry;
        }
        std::vector<std::int64_t> values;
        for (const std::string_view token : tokens) {
            const std::optional<std::int64_t> value = number_token(token);
            if (!value) {
                return std::nullopt;
            }
            values.push_back(*value);
        }
        // One type has to serve the whole list, so the extremes decide: "8 8 70000" is stored as
        // three LONGs although two of them would fit a SHORT. There is at least one value here,
        // because an empty token list was refused above.
        const std::int64_t smallest = *std::min_element(values.begin(), values.end());
        const std::int64_t largest = *std::max_element(values.begin(), values.end());
        constexpr std::int64_t kU32 = std::numeric_limits<std::uint32_t>::max();
        std::size_t size = 0;
        if ((kind == IfdKind::gps && (tag == 0 || tag == 5)) || (kind == IfdKind::ifd0 && tag >= 40091 && tag <= 40095)) {
            if (smallest < 0 || largest > 255) {
                return std::nullopt;
            }
            entry.type = kTiffByte;
            size = 1;
        } else if (smallest < 0) {
            if (smallest < std::numeric_limits<std::int32_t>::min() || largest > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            entry.type = kTiffSLong;
            size = 4;
        } else if (kind == IfdKind::exif && in_list(tag, {34865, 34866, 34867, 40962, 40963})) {
            if (largest > kU32) {
                return std::nullopt;
            }
            entry.type = kTiffLong;
            size = 4;
        } else if (largest <= 65535) {
            entry.type = kTiffShort;
            size = 2;
        } else if (largest <= kU32) {
            entry.type = kTiffLong;
            size = 4;
        } else {
            return std::nullopt;
        }
        for (const std::int64_t value : values) {
            put_be(entry.data, static_cast<std::uint64_t>(value), size);
        }
        entry.count = static_cast<std::uint32_t>(values.size());
        return entry;
    }

    // Maps the group, as in "Photo.FNumber", to a directory and the name to a tag, then picks one
    // of three encodings. The directory is created only once the entry is ready, so a refused item
    // does not leave an empty one.
    void add_item(std::string_view rest, const std::string& text) {
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
            return;
        }
        const std::string_view group = rest.substr(0, dot);
        IfdKind kind = IfdKind::ifd0;
        if (group == "Image") {
            kind = IfdKind::ifd0;
        } else if (group == "Photo") {
            kind = IfdKind::exif;
        } else if (group == "GPSInfo") {
            kind = IfdKind::gps;
        } else if (group == "Iop") {
            kind = IfdKind::interop;
        } else {
            return;
        }
        const std::optional<std::uint16_t> found = exif_tag_by_name(kind, rest.substr(dot + 1));
        // Offsets, lengths and directory pointers describe the layout of the file they came from
        // and would point nowhere sensible in the block written here. 37500 is the MakerNote,
        // whose inner offsets often depend on its old position too.
        if (!found || is_tiff_structure_tag(*found) || in_list(*found, {513, 514, 34665, 34853, 37500, 40965})) {
            return;
        }
        const std::uint16_t tag = *found;
        std::optional<TiffEntry> entry;
        if ((kind == IfdKind::exif && tag == 37510) || (kind == IfdKind::gps && (tag == 27 || tag == 28))) {
            entry = comment_entry(tag, text);
        } else if (is_ascii_tag(kind, tag)) {
            // The count includes the terminating NUL that TIFF asks for in ASCII values.
            entry = TiffEntry{tag, kTiffAscii, static_cast<std::uint32_t>(text.size() + 1), {}};
            entry->data.assign(text.begin(), text.end());
            entry->data.push_back(0);
        } else {
            entry = token_entry(kind, tag, text);
        }
        if (!entry) {
            return;
        }
        TiffIfd& ifd = stream.find_or_add(kind);
        // The last of several items for one tag wins; leaving the old entry would put the tag into
        // the directory twice.
        ifd.erase(tag);
        ifd.entries.push_back(std::move(*entry));
        added = true;
    }

    std::vector<std::uint8_t> finish() {
        if (!added) {
            return {};
        }
        // The EXIF and GPS directories are reached through pointers in IFD0, so it has to exist
        // even when no item belonged to it.
        stream.find_or_add(IfdKind::ifd0);
        return write_tiff(stream);
    }
};

// Collects the texts by dataset number, in order of first appearance. Unlike EXIF tags, repeated
// items add up, so several Keywords are all kept.
struct IptcBuilder {
    std::vector<std::pair<std::uint8_t, std::vector<std::string>>> datasets;

    void add_item(std::string_view name, std::string text) {
        constexpr std::string_view kPrefix = "Iptc.Application2.";
        if (!starts_with(name, kPrefix)) {
            return;
        }
        const std::string_view rest = name.substr(kPrefix.size());
        const auto row = std::find_if(kIimNames.begin(), kIimNames.end(), [&](const IimName& r) { return r.name == rest; });
        if (row == kIimNames.end() || text.empty() || text.size() > kMaxIptcValue) {
            return;
        }
        const std::uint8_t number = row->number;
        // IIM writes dates and times without separators: "14:30:00-05:00" becomes "143000-0500".
        // The two lists are kept apart because the minus in a time is the sign of its zone and
        // must stay.
        if (in_list(number, {30, 37, 47, 55, 62})) {
            std::erase(text, '-');
        } else if (in_list(number, {35, 38, 60, 63})) {
            std::erase(text, ':');
        }
        auto entry = std::find_if(datasets.begin(), datasets.end(), [&](const auto& d) { return d.first == number; });
        if (entry == datasets.end()) {
            datasets.emplace_back(number, std::vector<std::string>{});
            entry = datasets.end() - 1;
        }
        entry->second.push_back(std::move(text));
    }

    [[nodiscard]] std::vector<std::uint8_t> finish() const {
        if (datasets.empty()) {
            return {};
        }
        IimBlock block;
        for (const auto& [number, values] : datasets) {
            block.set_values(2, number, values);
        }
        return write_iim(block);
    }
};

}  // namespace

bool is_signed_rational_tag(IfdKind kind, std::uint16_t tag) noexcept {
    return kind == IfdKind::exif &&
           (tag == 37377 || tag == 37379 || tag == 37380 || tag == 37888 || tag == 37891 || tag == 37893);
}

// Returns an empty result for input that is blank, not well-formed or has another root element.
// Only the parser's runtime errors are caught; running out of memory, for one, still reaches the
// caller.
GimpImageMetadata parse_gimp_image_metadata(std::span<const std::uint8_t> bytes) {
    GimpImageMetadata result;
    // Trailing NULs, such as a string terminator, are not XML. A buffer of nothing but NULs counts
    // as empty.
    while (!bytes.empty() && bytes.back() == 0) {
        bytes = bytes.first(bytes.size() - 1);
    }
    if (bytes.empty()) {
        return result;
    }
    svg::XmlNode root;
    try {
        root = svg::parse_xml(bytes);
    } catch (const std::runtime_error&) {
        return result;
    }
    if (root.name != "metadata") {
        return result;
    }
    // Namespaces get a pass of their own, so a tag may use a prefix that is declared further down.
    // If a prefix is declared twice, the later URL holds. An empty URL is refused because ns_for
    // uses an empty text to mean unknown.
    XmpBuilder xmp;
    for (const svg::XmlNode& child : root.children) {
        if (child.name != "namespace") {
            continue;
        }
        const std::string* prefix = child.attribute("prefix");
        const std::string* url = child.attribute("url");
        if (prefix != nullptr && url != nullptr && is_xml_name(*prefix) && !url->empty()) {
            xmp.namespaces[*prefix] = *url;
        }
    }
    ExifItemBuilder exif;
    IptcBuilder iptc;
    std::size_t count = 0;
    for (const svg::XmlNode& child : root.children) {
        if (child.name != "tag") {
            continue;
        }
        // Tags without a name count towards the limit too.
        if (++count > kMaxTags) {
            break;
        }
        const std::string* name = child.attribute("name");
        if (name == nullptr) {
            continue;
        }
        std::string text = child.all_text();
        // Decoded before the item is handed on, so the builders see the real text, which may then
        // contain any bytes.
        if (const std::string* encoding = child.attribute("encoding"); encoding != nullptr && *encoding == "base64") {
            const std::vector<std::uint8_t> decoded = decode_base64(text);
            text.assign(decoded.begin(), decoded.end());
        }
        const std::string_view item = *name;
        if (starts_with(item, "Xmp.")) {
            xmp.add_item(item.substr(4), text);
        } else if (starts_with(item, "Exif.")) {
            exif.add_item(item.substr(5), text);
        } else if (starts_with(item, "Iptc.")) {
            iptc.add_item(item, std::move(text));
        }
    }
    // Has to come before the emptiness test: a tag that merely declared a type leaves a property
    // without content, and that alone must not produce a packet.
    std::erase_if(xmp.properties, [](XmpProperty& property) { return XmpBuilder::prune(property.value); });
    if (!xmp.properties.empty()) {
        XmpPacket packet;
        packet.properties = std::move(xmp.properties);
        packet.prefixes = std::move(xmp.prefixes);
        result.xmp_packet = std::move(packet);
    }
    result.exif_bytes = exif.finish();
    result.iptc_bytes = iptc.finish();
    return result;
}

// Works on whole properties: one that the target has is left untouched, even if the source's copy
// holds more items. The search also sees what was just added, so of duplicates in the source only
// the first is taken. Returns how many were added.
std::size_t add_missing_xmp_properties(XmpPacket& target, const XmpPacket& source) {
    std::size_t added = 0;
    for (const XmpProperty& property : source.properties) {
        if (target.find(property.namespace_uri, property.name) == nullptr) {
            target.properties.push_back(property);
            ++added;
        }
    }
    for (const auto& [uri, prefix] : source.prefixes) {
        // emplace does not overwrite, so the target's own prefix for a URI stays.
        target.prefixes.emplace(uri, prefix);
    }
    return added;
}

}  // namespace velmor::metadata
