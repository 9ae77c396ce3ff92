/*
 * Turns a parsed XMP packet into a flat list of labelled rows and sorts properties into privacy
 * classes. flatten_xmp takes the packet's top-level properties in order, gets a class for each
 * from xmp_property_privacy, and lets a Flattener walk the value tree and append to one shared row
 * vector. A second pass over the finished rows rewrites date-times through xmp_date_display and
 * takes the AI class back from digital source types that name no AI process. The class comes from
 * the top-level property, so nested values inherit it.
 */
#include "formats/metadata/xmp_display_rows.h"

#include <array>

namespace velmor::metadata {

namespace {

constexpr std::string_view kExifEx = "http://cipa.jp/exif/1.0/";
constexpr std::string_view kAux = "http://ns.adobe.com/exif/1.0/aux/";
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kPdf = "http://ns.adobe.com/pdf/1.3/";
constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kMediaManagement = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kRights = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
constexpr std::string_view kIptcExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
constexpr std::string_view kCameraRaw = "http://ns.adobe.com/camera-raw-settings/1.0/";

// Bounds the recursion of flatten, which starts at depth 0: a call at depth 32 still adds rows,
// one at 33 returns at once.
constexpr std::size_t kMaxDepth = 32;

struct PrivacyRow {
    std::string_view namespace_uri;
    std::string_view name;
    MetadataPrivacy privacy;
};

// Exact pairs of namespace and name; rules for whole namespaces or name prefixes belong in
// xmp_property_privacy. Keep the array size equal to the number of rows: a larger size compiles,
// but the spare rows hold empty views and would match an empty URI with an empty name.
constexpr std::array<PrivacyRow, 32> kPropertyPrivacy{{
    {kExifEx, "CameraOwnerName", MetadataPrivacy::deviceIdentity},
    {kExifEx, "BodySerialNumber", MetadataPrivacy::deviceIdentity},
    {kExifEx, "LensSerialNumber", MetadataPrivacy::deviceIdentity},
    {kAux, "OwnerName", MetadataPrivacy::deviceIdentity},
    {kAux, "SerialNumber", MetadataPrivacy::deviceIdentity},
    {kAux, "LensSerialNumber", MetadataPrivacy::deviceIdentity},
    {kXmpBasic, "CreateDate", MetadataPrivacy::timestamp},
    {kXmpBasic, "ModifyDate", MetadataPrivacy::timestamp},
    {kXmpBasic, "MetadataDate", MetadataPrivacy::timestamp},
    {kXmpBasic, "Thumbnails", MetadataPrivacy::hiddenImage},
    {kXmpBasic, "CreatorTool", MetadataPrivacy::machineInfo},
    {kPdf, "Producer", MetadataPrivacy::machineInfo},
    {kExif, "DateTimeOriginal", MetadataPrivacy::timestamp},
    {kExif, "DateTimeDigitized", MetadataPrivacy::timestamp},
    {kDublinCore, "creator", MetadataPrivacy::personal},
    {kPhotoshop, "City", MetadataPrivacy::location},
    {kPhotoshop, "State", MetadataPrivacy::location},
    {kPhotoshop, "Country", MetadataPrivacy::location},
    {kPhotoshop, "DateCreated", MetadataPrivacy::timestamp},
    {kPhotoshop, "CaptionWriter", MetadataPrivacy::personal},
    {kPhotoshop, "AuthorsPosition", MetadataPrivacy::personal},
    {kPhotoshop, "History", MetadataPrivacy::editHistory},
    {kPhotoshop, "TextLayers", MetadataPrivacy::editHistory},
    {kPhotoshop, "DocumentAncestors", MetadataPrivacy::editHistory},
    {kRights, "Owner", MetadataPrivacy::personal},
    {kIptcCore, "CreatorContactInfo", MetadataPrivacy::personal},
    {kIptcCore, "CountryCode", MetadataPrivacy::location},
    {kIptcCore, "Location", MetadataPrivacy::location},
    {kIptcExt, "LocationShown", MetadataPrivacy::location},
    {kIptcExt, "LocationCreated", MetadataPrivacy::location},
    {kIptcExt, "PersonInImage", MetadataPrivacy::personal},
    {kIptcExt, "PersonInImageWDetails", MetadataPrivacy::personal},
}};

// The packet's own prefix comes first, then the well-known one. If the result is empty the full
// URI stands in, so a label still tells two unknown namespaces apart.
std::string prefix_for(const XmpPacket& packet, const std::string& namespace_uri) {
    const auto found = packet.prefixes.find(namespace_uri);
    std::string prefix = found != packet.prefixes.end() ? found->second : std::string(well_known_xmp_prefix(namespace_uri));
    return prefix.empty() ? namespace_uri : prefix;
}

// Holds references to the packet, the top-level property and the output, so it must not outlive
// them; flatten_xmp builds a new one for each property.
struct Flattener {
    const XmpPacket& packet;
    const XmpProperty& top;
    MetadataPrivacy privacy;
    std::vector<XmpRow>& rows;

    void add(std::string path, const std::string& value) {
        rows.push_back({std::move(path), value, top.namespace_uri, top.name, privacy});
    }

    static std::string language_suffix(const std::string& lang) { return "[" + lang + "]"; }

    void flatten(const XmpValue& value, const std::string& label, std::size_t depth) {
        if (depth > kMaxDepth) {
            return;
        }
        switch (value.kind) {
        case XmpValue::Kind::Simple:
            add(!value.lang.empty() && value.lang != "x-default" ? label + language_suffix(value.lang) : label,
                value.text);
            return;
        case XmpValue::Kind::Seq:
        case XmpValue::Kind::Bag:
        case XmpValue::Kind::Alt: {
            if (value.items.empty()) {
                // An empty array or structure still gives one row with an empty value, so the
                // property does not vanish from the list.
                add(label, {});
                return;
            }
            std::size_t position = 0;
            for (const XmpValue& item : value.items) {
                ++position;
                const std::string numbered = label + "[" + std::to_string(position) + "]";
                // Simple alternatives are labelled here instead of by recursion, which would add
                // the position as well: a German title becomes dc:title[de], not dc:title[2][de].
                // The x-default item gets the bare label, and an item without a language falls
                // back to its position.
                if (value.kind == XmpValue::Kind::Alt && item.kind == XmpValue::Kind::Simple) {
                    if (item.lang == "x-default") {
                        add(label, item.text);
                    } else if (!item.lang.empty()) {
                        add(label + language_suffix(item.lang), item.text);
                    } else {
                        add(numbered, item.text);
                    }
                    continue;
                }
                flatten(item, numbered, depth + 1);
            }
            return;
        }
        case XmpValue::Kind::Struct:
            if (value.fields.empty()) {
                add(label, {});
                return;
            }
            for (const XmpProperty& field : value.fields) {
                // Labels grow as the walk descends: xmpMM:History[1] with a field action gives
                // xmpMM:History[1]/stEvt:action.
                flatten(field.value, label + "/" + prefix_for(packet, field.namespace_uri) + ":" + field.name,
                        depth + 1);
            }
            return;
        }
    }
};

std::string_view last_path_part(std::string_view text) noexcept {
    const std::size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// The bounds check comes first, so callers may pass a position at or past the end and get false;
// the fraction loop in xmp_date_display ends that way.
bool digits_at(std::string_view text, std::size_t at, std::size_t count) noexcept {
    if (at + count > text.size()) {
        return false;
    }
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

// The namespace-wide and prefix rules run before the table, so a table row for the media
// management or camera raw namespace would have no effect. DigitalSourceType is classed as
// aiPrompt whatever its value, since the value is not known here; flatten_xmp settles that per
// row.
MetadataPrivacy xmp_property_privacy(std::string_view namespace_uri, std::string_view name) noexcept {
    if (namespace_uri == kMediaManagement || namespace_uri == kCameraRaw) {
        return MetadataPrivacy::editHistory;
    }
    if (namespace_uri == kExif && name.starts_with("GPS")) {
        return MetadataPrivacy::location;
    }
    if (namespace_uri == kIptcExt && name == "DigitalSourceType") {
        return MetadataPrivacy::aiPrompt;
    }
    for (const PrivacyRow& row : kPropertyPrivacy) {
        if (row.namespace_uri == namespace_uri && row.name == name) {
            return row.privacy;
        }
    }
    return MetadataPrivacy::none;
}

std::vector<XmpRow> flatten_xmp(const XmpPacket& packet) {
    std::vector<XmpRow> rows;
    for (const XmpProperty& property : packet.properties) {
        Flattener flattener{packet, property, xmp_property_privacy(property.namespace_uri, property.name), rows};
        flattener.flatten(property.value, prefix_for(packet, property.namespace_uri) + ":" + property.name, 0);
    }
    for (XmpRow& row : rows) {
        row.value = xmp_date_display(std::move(row.value));
        // Decided row by row: a value ending in /trainedAlgorithmicMedia keeps aiPrompt, one
        // ending in /digitalCapture drops to none.
        if (row.namespace_uri == kIptcExt && row.name == "DigitalSourceType" &&
            !is_ai_digital_source_type(row.value)) {
            row.privacy = MetadataPrivacy::none;
        }
    }
    return rows;
}

std::string xmp_date_display(std::string text) {
    const std::string_view view(text);
    // The shortest accepted form, 2024-05-01T12:30, has 16 characters. The size test must precede
    // the indexed reads, which go up to view[13]. Digits are checked for presence, not for range.
    const bool date_time = digits_at(view, 0, 4) && view.size() >= 16 && view[4] == '-' && digits_at(view, 5, 2) &&
                           view[7] == '-' && digits_at(view, 8, 2) && view[10] == 'T' && digits_at(view, 11, 2) &&
                           view[13] == ':' && digits_at(view, 14, 2);
    if (!date_time) {
        return text;
    }
    // Index 16 is just past the minutes. Seconds are optional, and a fraction is accepted after
    // seconds alone.
    std::size_t at = 16;
    if (at < view.size() && view[at] == ':' && digits_at(view, at + 1, 2)) {
        at += 3;
        if (at < view.size() && view[at] == '.' && digits_at(view, at + 1, 1)) {
            ++at;
            while (digits_at(view, at, 1)) {
                ++at;
            }
        }
    }
    if (at >= view.size() || (view[at] != '+' && view[at] != '-')) {
        return text;
    }
    const std::size_t rest = view.size() - at - 1;
    const auto two = [&](std::size_t from) { return (view[from] - '0') * 10 + (view[from + 1] - '0'); };
    // For 2024-05-01T12:30:45.123+0130 the sign is at 23 and rest is 4, so the colon goes in at
    // 26, giving +01:30. An offset such as +2460 fails the range test and stays as it is, as does
    // one that already has its colon.
    if (rest == 4 && digits_at(view, at + 1, 4) && two(at + 1) <= 23 && two(at + 3) <= 59) {
        text.insert(at + 3, 1, ':');
    } else if (rest == 2 && digits_at(view, at + 1, 2) && two(at + 1) <= 23) {
        text += ":00";
    }
    return text;
}

bool is_ai_digital_source_type(std::string_view text) noexcept {
    const std::string_view part = last_path_part(text);
    return part == "trainedAlgorithmicMedia" || part == "compositeWithTrainedAlgorithmicMedia";
}

}  // namespace velmor::metadata
