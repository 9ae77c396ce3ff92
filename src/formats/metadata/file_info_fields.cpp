/*
 * Converts file information between its raw blocks (XMP packet, IIM block, EXIF stream) and the
 * flat FileInfoFields view. Static tables pair XMP properties and IIM datasets with member
 * pointers, so reading and writing walk the same rows. read_fields starts from the XMP values,
 * lets IIM fill or override them, then lets EXIF fill what is left; apply_fields takes the state
 * before and after an edit and carries the differences back. The two belong together: EXIF and IIM
 * values are rewritten only where `before` and `after` differ, so `before` has to be what
 * read_fields gave for the same info. Blocks are replaced by new buffers, not edited in place.
 */
#include "formats/metadata/file_info_fields.h"

#include "formats/metadata/file_info_packet_p.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace velmor::metadata {

namespace {

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kXmpRights = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kPlus = "http://ns.useplus.org/ldf/xmp/1.0/";
constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";

// Kept out of iim_fields() because its text is converted between the IIM and XMP date forms
// instead of being copied.
constexpr std::uint8_t kIimDateCreated = 55;
constexpr std::uint16_t kExifImageDescription = 270;
constexpr std::uint16_t kExifArtist = 315;
constexpr std::uint16_t kExifCopyright = 33432;
constexpr std::uint16_t kExifDateTime = 306;
constexpr std::uint16_t kExifSoftware = 305;
constexpr std::uint16_t kExifDateTimeOriginal = 36867;
constexpr std::uint16_t kExifOffsetTime = 36880;
constexpr std::uint16_t kExifOffsetTimeOriginal = 36881;

using TextMember = std::string FileInfoFields::*;
using ListMember = std::vector<std::string> FileInfoFields::*;

struct XmpTextField {
    std::string_view namespace_uri;
    std::string_view name;
    TextMember member;
    // Used on writing only: true sends the text through set_lang_alt, false through set_simple.
    // Reading uses packet.text() for both.
    bool language_alternative;
};

struct ContactField {
    std::string_view name;
    TextMember member;
};

struct XmpListField {
    std::string_view namespace_uri;
    std::string_view name;
    ListMember member;
    // The array type given to set_array: Seq, the ordered XMP array, for creators, and Bag, the
    // unordered one, for the other lists.
    XmpValue::Kind kind;
};

// Exactly one of text and list is set in each row. The loops test for null before they
// dereference, so a row with both set would be handled as text only.
struct IimField {
    std::uint8_t dataset;
    TextMember text;
    ListMember list;
};

const std::array<XmpTextField, 21>& xmp_text_fields() {
    // The row count is written in the return type and here. A count larger than the number of rows
    // would still compile and leave rows with null member pointers, which the loops over this
    // table dereference without a test.
    static const std::array<XmpTextField, 21> fields{{
        {kDublinCore, "title", &FileInfoFields::title, true},
        {kPhotoshop, "AuthorsPosition", &FileInfoFields::author_title, false},
        {kDublinCore, "description", &FileInfoFields::description, true},
        {kPhotoshop, "CaptionWriter", &FileInfoFields::description_writer, false},
        {kDublinCore, "rights", &FileInfoFields::copyright_notice, true},
        {kXmpRights, "WebStatement", &FileInfoFields::copyright_url, false},
        {kPhotoshop, "Headline", &FileInfoFields::headline, false},
        {kPhotoshop, "DateCreated", &FileInfoFields::date_created, false},
        {kPhotoshop, "City", &FileInfoFields::city, false},
        {kPhotoshop, "State", &FileInfoFields::state, false},
        {kPhotoshop, "Country", &FileInfoFields::country, false},
        {kIptcCore, "Location", &FileInfoFields::sublocation, false},
        {kIptcCore, "CountryCode", &FileInfoFields::country_code, false},
        {kPhotoshop, "Credit", &FileInfoFields::credit, false},
        {kPhotoshop, "Source", &FileInfoFields::source, false},
        {kPhotoshop, "Instructions", &FileInfoFields::instructions, false},
        {kPhotoshop, "TransmissionReference", &FileInfoFields::job_identifier, false},
        {kXmpRights, "UsageTerms", &FileInfoFields::usage_terms, true},
        {kIptcCore, "IntellectualGenre", &FileInfoFields::intellectual_genre, false},
        {kPlus, "DataMining", &FileInfoFields::data_mining, false},
        {kPlus, "OtherConstraints", &FileInfoFields::other_constraints, true},
    }};
    return fields;
}

const std::array<XmpListField, 4>& xmp_list_fields() {
    static const std::array<XmpListField, 4> fields{{
        {kDublinCore, "creator", &FileInfoFields::authors, XmpValue::Kind::Seq},
        {kDublinCore, "subject", &FileInfoFields::keywords, XmpValue::Kind::Bag},
        {kIptcCore, "Scene", &FileInfoFields::scene, XmpValue::Kind::Bag},
        {kIptcCore, "SubjectCode", &FileInfoFields::subject_code, XmpValue::Kind::Bag},
    }};
    return fields;
}

const std::array<ContactField, 8>& contact_fields() {
    static const std::array<ContactField, 8> fields{{
        {"CiAdrExtadr", &FileInfoFields::contact_address},
        {"CiAdrCity", &FileInfoFields::contact_city},
        {"CiAdrRegion", &FileInfoFields::contact_region},
        {"CiAdrPcode", &FileInfoFields::contact_postal_code},
        {"CiAdrCtry", &FileInfoFields::contact_country},
        {"CiTelWork", &FileInfoFields::contact_phone},
        {"CiEmailWork", &FileInfoFields::contact_email},
        {"CiUrlWork", &FileInfoFields::contact_url},
    }};
    return fields;
}

const std::array<IimField, 17>& iim_fields() {
    // A text row takes the first value of its dataset, a list row takes them all. The same row
    // serves both directions, so a mapping changed here changes reading and writing together.
    static const std::array<IimField, 17> fields{{
        {5, &FileInfoFields::title, nullptr},
        {80, nullptr, &FileInfoFields::authors},
        {85, &FileInfoFields::author_title, nullptr},
        {120, &FileInfoFields::description, nullptr},
        {122, &FileInfoFields::description_writer, nullptr},
        {25, nullptr, &FileInfoFields::keywords},
        {116, &FileInfoFields::copyright_notice, nullptr},
        {105, &FileInfoFields::headline, nullptr},
        {90, &FileInfoFields::city, nullptr},
        {92, &FileInfoFields::sublocation, nullptr},
        {95, &FileInfoFields::state, nullptr},
        {100, &FileInfoFields::country_code, nullptr},
        {101, &FileInfoFields::country, nullptr},
        {110, &FileInfoFields::credit, nullptr},
        {115, &FileInfoFields::source, nullptr},
        {40, &FileInfoFields::instructions, nullptr},
        {103, &FileInfoFields::job_identifier, nullptr},
    }};
    return fields;
}

// Turns the rating text into -1 to 5, with 0 for text that holds no usable number. "+4" gives 4,
// "3.5" rounds to 4, "7" is clamped to 5, "-2" to -1, and "abc" gives 0. Text after the number is
// ignored.
[[nodiscard]] std::int32_t parsed_rating(const std::string& text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // first.
    while (first != last && (*first == ' ' || *first == '+')) {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars also reads "inf" and "nan", which pass the error test, hence the separate finite
    // check before rounding.
    if (error != std::errc() || end == first || !std::isfinite(value)) {
        return 0;
    }
    // Clamping comes before the cast, so a huge value such as 1e300 never reaches an integer
    // conversion that could not hold it.
    return static_cast<std::int32_t>(std::clamp(std::round(value), -1.0, 5.0));
}

// Reads the packet alone, with no IIM or EXIF fallback. read_fields uses the result as its base
// and apply_fields uses it as the record of what the packet holds; a fallback added here would
// make apply_fields skip values that the XMP still lacks.
[[nodiscard]] FileInfoFields read_xmp_fields(const XmpPacket& packet) {
    FileInfoFields fields;
    for (const XmpTextField& row : xmp_text_fields()) {
        fields.*row.member = packet.text(row.namespace_uri, row.name);
    }
    for (const XmpListField& row : xmp_list_fields()) {
        fields.*row.member = packet.items(row.namespace_uri, row.name);
    }
    for (const ContactField& row : contact_fields()) {
        fields.*row.member = packet.struct_field(kIptcCore, "CreatorContactInfo", kIptcCore, row.name);
    }
    // A missing rating keeps the default 0, so it cannot be told apart from a stored "0".
    if (const std::string rating = packet.text(kXmpBasic, "Rating"); !rating.empty()) {
        fields.rating = parsed_rating(rating);
    }
    // Only these four spellings count. Other text, "TRUE" included, leaves the status unknown, as
    // a missing property does.
    const std::string marked = packet.text(kXmpRights, "Marked");
    if (marked == "True" || marked == "true") {
        fields.copyright_status = CopyrightStatus::copyrighted;
    } else if (marked == "False" || marked == "false") {
        fields.copyright_status = CopyrightStatus::public_domain;
    }
    // These three are read outside the tables, which keeps them out of the loops that apply_fields
    // writes from.
    fields.create_date = packet.text(kXmpBasic, "CreateDate");
    fields.modify_date = packet.text(kXmpBasic, "ModifyDate");
    fields.creator_tool = packet.text(kXmpBasic, "CreatorTool");
    return fields;
}

[[nodiscard]] bool decimal_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An EXIF date ("2020:01:02 03:04:05") in the XMP form, with its offset, or
// the existing value when it names the same moment in more detail.
[[nodiscard]] std::string exif_date_with_offset(std::string date, const std::string& offset,
                                                const std::string& existing) {
    // The length test covers the indexes used here. "2020:01:02 03:04:05" becomes
    // "2020-01-02T03:04:05"; a date without colons at 4 and 7 stays as it is.
    if (date.size() >= 19 && date[4] == ':' && date[7] == ':') {
        date[4] = '-';
        date[7] = '-';
        date[10] = 'T';
    }
    // Only a date of exactly 19 characters can take an offset, so one that already carries a
    // fraction or zone does not get a second.
    if (date.size() == 19 && date[10] == 'T') {
        // The offset must have the form +hh:mm or -hh:mm. With "+02:00" the example above becomes
        // "2020-01-02T03:04:05+02:00".
        if (offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && decimal_digit(offset[1]) &&
            decimal_digit(offset[2]) && offset[3] == ':' && decimal_digit(offset[4]) && decimal_digit(offset[5])) {
            return date + offset;
        }
        // Without a usable offset, an existing "2020-01-02T03:04:05.12+02:00" begins with the same
        // 19 characters and is longer, so it is kept; returning the bare date would lose its
        // fraction and zone.
        if (existing.size() > date.size() && existing.compare(0, date.size(), date) == 0) {
            return existing;
        }
    }
    // An empty date also ends here and comes back empty, so callers can pass the text of an absent
    // tag.
    return date;
}

// Plain comparisons do not depend on the C locale and are defined for negative char values, which
// std::isspace is not.
[[nodiscard]] bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

[[nodiscard]] char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// An absent packet and one that does not parse both give an empty packet, so callers cannot tell
// the two apart.
XmpPacket packet_of(const DocumentFileInfo& info) {
    if (info.xmp) {
        if (std::optional<XmpPacket> packet = parse_xmp(*info.xmp)) {
            return std::move(*packet);
        }
    }
    return XmpPacket{};
}

void store_packet(DocumentFileInfo& info, const XmpPacket& packet) {
    // A packet without properties is stored as a null pointer, not as an empty serialized shell.
    if (packet.properties.empty()) {
        info.xmp = nullptr;
    } else {
        const std::string text = serialize_xmp(packet, 2048);
        // A new buffer is allocated each time, so anyone who still shares the old pointer keeps
        // the old bytes.
        info.xmp = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    }
}

// A position in this array is what data_mining_value_index returns, so moving an entry changes the
// meaning of every index a caller holds.
const std::array<std::string_view, 9> kDataMiningValues = {
    "http://ns.useplus.org/ldf/vocab/DMI-UNSPECIFIED",
    "http://ns.useplus.org/ldf/vocab/DMI-ALLOWED",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-GENAIMLTRAINING",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-EXCEPTSEARCHENGINEINDEXING",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEECONSTRAINT",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEEEMBEDDEDRIGHTSEXPR",
    "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEELINKEDRIGHTSEXPR",
};

std::optional<std::size_t> data_mining_value_index(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    for (std::size_t index = 0; index < kDataMiningValues.size(); ++index) {
        const std::string_view value = kDataMiningValues[index];
        // Whole lengths must agree because the entry at index 5 is a prefix of longer ones. The
        // test also keeps text[i] in range in the loop below.
        if (value.size() != text.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < value.size() && same; ++i) {
            same = ascii_lower(value[i]) == ascii_lower(text[i]);
        }
        if (same) {
            return index;
        }
    }
    return std::nullopt;
}

// The join cannot be undone reliably: {"A; B"} and {"A", "B"} both give "A; B". An empty item
// after the first still adds its separator.
std::string joined_items(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += "; ";
        }
        text += item;
    }
    return text;
}

FileInfoFields read_fields(const DocumentFileInfo& info) {
    FileInfoFields fields = read_xmp_fields(packet_of(info));
    // The flag can only lift an unknown status. An XMP "False" wins over a set flag, and a flag
    // that is false leaves the status unknown instead of turning it into public domain.
    if (fields.copyright_status == CopyrightStatus::unknown && info.copyright_flag.value_or(false)) {
        fields.copyright_status = CopyrightStatus::copyrighted;
    }
    if (fields.copyright_url.empty()) {
        fields.copyright_url = info.url;
    }
    if (info.iptc) {
        if (const std::optional<IimBlock> block = parse_iim(*info.iptc)) {
            // Bytes edited by a program that did not update the digest are newer than the XMP.
            const bool newer = info.iptc_digest.has_value() && *info.iptc_digest != iim_digest(*info.iptc);
            for (const IimField& row : iim_fields()) {
                std::vector<std::string> values = block->values(2, row.dataset);
                // A dataset that is absent never clears a member, even when the IIM is the newer
                // source.
                if (values.empty()) {
                    continue;
                }
                if (row.text != nullptr && (newer || (fields.*row.text).empty())) {
                    fields.*row.text = std::move(values.front());
                } else if (row.list != nullptr && (newer || (fields.*row.list).empty())) {
                    fields.*row.list = std::move(values);
                }
            }
            if (fields.date_created.empty() || newer) {
                const std::string date = block->value(2, kIimDateCreated);
                // Eight digits such as "20200102" become "2020-01-02". Other non-empty text is
                // kept as it stands.
                if (date.size() == 8 && std::all_of(date.begin(), date.end(), decimal_digit)) {
                    fields.date_created = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
                } else if (!date.empty()) {
                    fields.date_created = date;
                }
            }
        }
    }
    if (info.exif) {
        if (const std::optional<TiffStream> stream = parse_tiff(*info.exif)) {
            // A missing directory and a missing tag both give an empty string, so the steps below
            // need only one test.
            const auto text_of = [&stream](IfdKind kind, std::uint16_t tag) {
                const TiffIfd* ifd = stream->find(kind);
                const TiffEntry* entry = ifd != nullptr ? ifd->find(tag) : nullptr;
                return entry != nullptr ? stream->string_value(*entry) : std::string();
            };
            if (fields.description.empty()) {
                fields.description = text_of(IfdKind::ifd0, kExifImageDescription);
            }
            if (fields.authors.empty()) {
                // The whole tag becomes a single author; it is not split at "; ", although
                // apply_fields joins several authors that way.
                if (std::string artist = text_of(IfdKind::ifd0, kExifArtist); !artist.empty()) {
                    fields.authors = {std::move(artist)};
                }
            }
            if (fields.copyright_notice.empty()) {
                fields.copyright_notice = text_of(IfdKind::ifd0, kExifCopyright);
            }
            // Unlike the other EXIF values, this one replaces an XMP value that is already there.
            // The current create_date is passed along so that a more detailed form of the same
            // moment survives.
            if (const std::string original = text_of(IfdKind::exif, kExifDateTimeOriginal); !original.empty()) {
                fields.create_date =
                    exif_date_with_offset(original, text_of(IfdKind::exif, kExifOffsetTimeOriginal), fields.create_date);
            }
            // There is nothing to preserve in this branch, so the existing value is passed as an
            // empty string.
            if (fields.modify_date.empty()) {
                fields.modify_date = exif_date_with_offset(text_of(IfdKind::ifd0, kExifDateTime),
                                                           text_of(IfdKind::exif, kExifOffsetTime), std::string());
            }
            if (fields.creator_tool.empty()) {
                fields.creator_tool = text_of(IfdKind::ifd0, kExifSoftware);
            }
        }
    }
    return fields;
}

bool apply_fields(DocumentFileInfo& info, const FileInfoFields& before, const FileInfoFields& after) {
    if (before == after) {
        return false;
    }
    // The packet is compared with what it holds now, so values read from the
    // IIM or EXIF reach the XMP as soon as anything is applied.
    XmpPacket packet = packet_of(info);
    const FileInfoFields held = read_xmp_fields(packet);
    for (const XmpTextField& row : xmp_text_fields()) {
        // For example, a title found only in the IIM is equal in `before` and `after` but empty in
        // `held`, so it is written here.
        if (after.*row.member == held.*row.member) {
            continue;
        }
        if (row.language_alternative && !(after.*row.member).empty()) {
            // Erasing first removes the property with every language it held, so the new text does
            // not end up beside translations of the old one.
            packet.erase(row.namespace_uri, row.name);
            packet.set_lang_alt(row.namespace_uri, row.name, after.*row.member);
        } else if (row.language_alternative) {
            packet.erase(row.namespace_uri, row.name);
        } else {
            packet.set_simple(row.namespace_uri, row.name, after.*row.member);
        }
    }
    for (const XmpListField& row : xmp_list_fields()) {
        if (after.*row.member != held.*row.member) {
            packet.set_array(row.namespace_uri, row.name, row.kind, after.*row.member);
        }
    }
    for (const ContactField& row : contact_fields()) {
        if (after.*row.member != held.*row.member) {
            packet.set_struct_field(kIptcCore, "CreatorContactInfo", kIptcCore, row.name, after.*row.member);
        }
    }
    // Rating 0 is handed over as empty text instead of "0", in line with a missing rating being
    // read as 0. A rejected image gives "-1".
    if (after.rating != held.rating) {
        packet.set_simple(kXmpBasic, "Rating", after.rating == 0 ? std::string() : std::to_string(after.rating));
    }
    if (after.copyright_status != held.copyright_status) {
        packet.set_simple(kXmpRights, "Marked",
                          after.copyright_status == CopyrightStatus::copyrighted     ? "True"
                          : after.copyright_status == CopyrightStatus::public_domain ? "False"
                                                                                     : "");
    }
    // Compared with `before`, not `held`: a status that came from the flag alone gets its Marked
    // property above, while the flag itself stays untouched.
    if (after.copyright_status != before.copyright_status) {
        if (after.copyright_status == CopyrightStatus::copyrighted) {
            info.copyright_flag = true;
        } else if (info.copyright_flag.has_value()) {
            info.copyright_flag = false;
        }
    }
    if (after.copyright_url != before.copyright_url) {
        info.url = after.copyright_url;
    }
    // `packet` is a local copy, so every change to it has to come before this call.
    store_packet(info, packet);

    if (info.exif) {
        if (std::optional<TiffStream> stream = parse_tiff(*info.exif)) {
            const auto write_text = [&stream](std::uint16_t tag, const std::string& text) {
                // Empty text removes the tag instead of leaving an empty one. If there is no ifd0,
                // there is nothing to remove.
                if (!text.empty()) {
                    stream->set_ascii(IfdKind::ifd0, tag, text);
                } else if (TiffIfd* ifd0 = stream->find(IfdKind::ifd0)) {
                    ifd0->erase(tag);
                }
            };
            if (before.description != after.description) {
                write_text(kExifImageDescription, after.description);
            }
            // The joined forms are compared because that is what the tag stores; a change from
            // {"A; B"} to {"A", "B"} does not rewrite it.
            if (joined_items(before.authors) != joined_items(after.authors)) {
                write_text(kExifArtist, joined_items(after.authors));
            }
            if (before.copyright_notice != after.copyright_notice) {
                write_text(kExifCopyright, after.copyright_notice);
            }
            // A stream that parses is serialized again even if none of these three tags changed.
            // One that does not parse keeps its bytes.
            const std::vector<std::uint8_t> bytes = write_tiff(*stream);
            info.exif = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        }
    }
    if (info.iptc) {
        if (std::optional<IimBlock> block = parse_iim(*info.iptc)) {
            // Rows that are equal in `before` and `after` are not set again, so an edit of one
            // member leaves the other datasets' values alone.
            for (const IimField& row : iim_fields()) {
                if (row.text != nullptr && before.*row.text != after.*row.text) {
                    const std::string value[] = {after.*row.text};
                    block->set_values(2, row.dataset, value);
                } else if (row.list != nullptr && before.*row.list != after.*row.list) {
                    block->set_values(2, row.dataset, after.*row.list);
                }
            }
            // The date is reduced to its digits up to the T: "2020-01-02T03:04:05" gives
            // "20200102". Stopping at the T matters for "2020-01T10", whose hour would otherwise
            // pass for a day. Fewer than eight digits, as in "2020-01", give an empty value.
            if (before.date_created != after.date_created) {
                std::string digits;
                for (const char c : after.date_created) {
                    if (c == 'T') {
                        break;
                    }
                    if (decimal_digit(c)) {
                        digits += c;
                    }
                }
                const std::string value[] = {digits.size() >= 8 ? digits.substr(0, 8) : std::string()};
                block->set_values(2, kIimDateCreated, value);
            }
            const std::vector<std::uint8_t> bytes = write_iim(*block);
            // The digest must be taken from exactly the bytes stored next. A stale one would make
            // the following read_fields treat the IIM as newer and let it override the XMP just
            // written.
            info.iptc_digest = iim_digest(bytes);
            info.iptc = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        }
    }
    return true;
}

}  // namespace velmor::metadata
