/*
 * Parses an IPTC IIM block into an ordered list of datasets, lets callers read and replace values
 * by record and number, and writes the list back. One flag on the block tells how its text is
 * encoded: parsing sets it on finding the UTF-8 escape, iim_text consults it, and set_values turns
 * it on after converting record 2. The writer produces the character set dataset from that flag,
 * not from a stored copy. The lookup functions for names, privacy classes and display text work on
 * their arguments alone and need no block.
 */
#include "formats/metadata/iim_block.h"

#include "formats/metadata/metadata_bytes.h"
#include "formats/pdf/md5.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace velmor::metadata {

namespace {

// Parsing stops at this count and keeps the datasets read so far, which bounds the memory spent on
// a block made of tiny entries.
constexpr std::size_t kMaxDatasets = 8192;
// The top bit of the length word marks an extended dataset. The other 15 bits then hold the number
// of length bytes that follow, not the length itself.
constexpr std::uint16_t kExtendedLength = 0x8000;
constexpr std::uint16_t kMaxStandardLength = 0x7FFF;

bool is_character_set(const IimDataset& d) noexcept {
    return d.record == 1 && d.number == 90;
}

bool is_record_version(const IimDataset& d) noexcept {
    return d.record == 2 && d.number == 0;
}

// Returns a view into the caller's vector, so it must not outlive that vector or a change to it.
// Data made only of zeros gives an empty view.
std::span<const std::uint8_t> without_trailing_zeros(const std::vector<std::uint8_t>& data) noexcept {
    std::size_t size = data.size();
    while (size > 0 && data[size - 1] == 0) {
        --size;
    }
    return {data.data(), size};
}

// Well-formed by the loose rule of legacy IIM readers: lead bytes and the
// number of continuation bytes are checked, overlong forms are not.
bool is_loose_utf8(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t continuation = 0;
        if (lead < 0x80) {
            continuation = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
        } else {
            return false;
        }
        // The index is below the size here, so the subtraction cannot wrap. A sequence cut off at
        // the end makes the whole text count as not UTF-8.
        if (bytes.size() - i - 1 < continuation) {
            return false;
        }
        for (std::size_t k = 1; k <= continuation; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += 1 + continuation;
    }
    return true;
}

// Chooses the shortest length form that parse_iim can read back. 300 bytes get the plain length
// word 01 2C; 40000 bytes exceed 0x7FFF, so the word becomes 80 04 and a four-byte length follows.
void append_dataset(std::vector<std::uint8_t>& out, const IimDataset& dataset) {
    out.push_back(kTagMarker);
    out.push_back(dataset.record);
    out.push_back(dataset.number);
    const std::size_t size = dataset.data.size();
    if (size <= kMaxStandardLength) {
        out.push_back(static_cast<std::uint8_t>(size >> 8));
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size <= std::numeric_limits<std::uint32_t>::max()) {
        out.push_back(0x80);
        out.push_back(0x04);
        put_u32(out, static_cast<std::uint32_t>(size));
    } else {
        // Four length bytes cannot hold it; eight can.
        out.push_back(0x80);
        out.push_back(0x08);
        // The high half goes first because the parser takes the first length byte as the most
        // significant.
        put_u32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) >> 32));
        put_u32(out, static_cast<std::uint32_t>(size));
    }
    out.insert(out.end(), dataset.data.begin(), dataset.data.end());
}

struct DatasetName {
    std::uint8_t record;
    std::uint8_t number;
    std::string_view name;
};

// Searched from the top by iim_dataset_name. A pair without a row here is still shown, by its
// numbers.
constexpr DatasetName kNames[] = {
    {1, 0, "EnvelopeRecordVersion"},
    {1, 5, "Destination"},
    {1, 20, "FileFormat"},
    {1, 22, "FileVersion"},
    {1, 30, "ServiceIdentifier"},
    {1, 40, "EnvelopeNumber"},
    {1, 50, "ProductID"},
    {1, 60, "EnvelopePriority"},
    {1, 70, "DateSent"},
    {1, 80, "TimeSent"},
    {1, 90, "CodedCharacterSet"},
    {1, 100, "UniqueObjectName"},
    {1, 120, "ARMIdentifier"},
    {1, 122, "ARMVersion"},
    {2, 0, "ApplicationRecordVersion"},
    {2, 3, "ObjectTypeReference"},
    {2, 4, "ObjectAttributeReference"},
    {2, 5, "ObjectName"},
    {2, 7, "EditStatus"},
    {2, 8, "EditorialUpdate"},
    {2, 10, "Urgency"},
    {2, 12, "SubjectReference"},
    {2, 15, "Category"},
    {2, 20, "SupplementalCategories"},
    {2, 22, "FixtureIdentifier"},
    {2, 25, "Keywords"},
    {2, 26, "ContentLocationCode"},
    {2, 27, "ContentLocationName"},
    {2, 30, "ReleaseDate"},
    {2, 35, "ReleaseTime"},
    {2, 37, "ExpirationDate"},
    {2, 38, "ExpirationTime"},
    {2, 40, "SpecialInstructions"},
    {2, 42, "ActionAdvised"},
    {2, 45, "ReferenceService"},
    {2, 47, "ReferenceDate"},
    {2, 50, "ReferenceNumber"},
    {2, 55, "DateCreated"},
    {2, 60, "TimeCreated"},
    {2, 62, "DigitalCreationDate"},
    {2, 63, "DigitalCreationTime"},
    {2, 65, "OriginatingProgram"},
    {2, 70, "ProgramVersion"},
    {2, 75, "ObjectCycle"},
    {2, 80, "By-line"},
    {2, 85, "By-lineTitle"},
    {2, 90, "City"},
    {2, 92, "Sub-location"},
    {2, 95, "Province-State"},
    {2, 100, "Country-PrimaryLocationCode"},
    {2, 101, "Country-PrimaryLocationName"},
    {2, 103, "OriginalTransmissionReference"},
    {2, 105, "Headline"},
    {2, 110, "Credit"},
    {2, 115, "Source"},
    {2, 116, "CopyrightNotice"},
    {2, 118, "Contact"},
    {2, 120, "Caption-Abstract"},
    {2, 121, "LocalCaption"},
    {2, 122, "Writer-Editor"},
    {2, 125, "RasterizedCaption"},
    {2, 130, "ImageType"},
    {2, 131, "ImageOrientation"},
    {2, 135, "LanguageIdentifier"},
    {2, 150, "AudioType"},
    {2, 184, "JobID"},
    {2, 187, "OwnerID"},
    {2, 200, "ObjectPreviewFileFormat"},
    {2, 201, "ObjectPreviewFileVersion"},
    {2, 202, "ObjectPreviewData"},
    {2, 221, "Prefs"},
    {2, 225, "ClassifyState"},
    {2, 228, "SimilarityIndex"},
    {2, 230, "DocumentNotes"},
    {2, 231, "DocumentHistory"},
    {2, 232, "ExifCameraInfo"},
};

// True for empty text as well, so callers test the size beside it.
bool all_digits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Damage ends the parse but does not discard it: datasets read before the broken one are kept. The
// result is absent only when the first byte is not the marker or no complete dataset was found.
std::optional<IimBlock> parse_iim(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes[0] != kTagMarker) {
        return std::nullopt;
    }
    IimBlock block;
    std::size_t at = 0;
    // The position never passes the end of the input, so the subtraction cannot wrap. Five bytes
    // are the marker, record, number and length word; padding after the last dataset stops the
    // loop because it lacks the marker.
    while (bytes.size() - at >= 5 && block.datasets.size() < kMaxDatasets && bytes[at] == kTagMarker) {
        IimDataset dataset;
        dataset.record = bytes[at + 1];
        dataset.number = bytes[at + 2];
        const std::uint16_t word = static_cast<std::uint16_t>((bytes[at + 3] << 8) | bytes[at + 4]);
        at += 5;
        std::uint64_t length = word;
        if ((word & kExtendedLength) != 0) {
            const std::size_t count = word & kMaxStandardLength;
            // More than eight length bytes would not fit the 64-bit length, and zero of them would
            // give none at all.
            if (count == 0 || count > 8 || bytes.size() - at < count) {
                break;
            }
            length = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // Big-endian: the bytes 00 00 9C 40 build up to 40000.
                length = (length << 8) | bytes[at + i];
            }
            at += count;
        }
        // Compared in 64 bits before the casts below, so a huge length cannot be cut down to a
        // small one where std::size_t is narrower.
        if (length > bytes.size() - at) {
            break;
        }
        const auto data = bytes.subspan(at, static_cast<std::size_t>(length));
        dataset.data.assign(data.begin(), data.end());
        at += static_cast<std::size_t>(length);
        // The size is tested before the comparison so that short data is not read past its end.
        // Data that goes on after the escape still counts, and the flag then holds for the whole
        // block, including datasets read earlier.
        if (is_character_set(dataset) && dataset.data.size() >= 3 &&
            std::equal(kUtf8Escape.begin(), kUtf8Escape.end(), dataset.data.begin())) {
            block.utf8 = true;
        }
        block.datasets.push_back(std::move(dataset));
    }
    if (block.datasets.empty()) {
        return std::nullopt;
    }
    return block;
}

// Writes the envelope record, then the character set, then the record version, then everything
// else in its stored order. The character set must come before the record 2 text it describes.
// Even a block without datasets yields a record version.
std::vector<std::uint8_t> write_iim(const IimBlock& block) {
    std::vector<std::uint8_t> out;
    for (const IimDataset& dataset : block.datasets) {
        if (dataset.record == 1 && !is_character_set(dataset)) {
            append_dataset(out, dataset);
        }
    }
    // The marker is built from the flag, so a block switched to UTF-8 by set_values gains one and
    // a stored copy is never written a second time.
    if (block.utf8) {
        append_dataset(out, IimDataset{1, 90, {kUtf8Escape.begin(), kUtf8Escape.end()}});
    }
    bool has_version = false;
    for (const IimDataset& dataset : block.datasets) {
        if (is_record_version(dataset)) {
            append_dataset(out, dataset);
            has_version = true;
        }
    }
    if (!has_version) {
        // Supplies a version of 4, as a two-byte number, when the block holds none.
        append_dataset(out, IimDataset{2, 0, {0x00, 0x04}});
    }
    for (const IimDataset& dataset : block.datasets) {
        if (dataset.record != 1 && !is_record_version(dataset)) {
            append_dataset(out, dataset);
        }
    }
    return out;
}

// Bytes that already pass as UTF-8 are returned unchanged; otherwise each byte is taken as a
// Latin-1 character. A lone E9 fails the test and becomes C3 A9. Converting the result again
// changes nothing, because it passes the test.
std::string legacy_text_to_utf8(std::span<const std::uint8_t> bytes) {
    if (is_loose_utf8(bytes)) {
        return {bytes.begin(), bytes.end()};
    }
    std::string text;
    // A Latin-1 byte grows to at most two bytes, so this avoids regrowth.
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// With the flag set the bytes are passed on without a check; without it they go through the legacy
// conversion. Trailing zeros are dropped in both cases.
std::string iim_text(const IimBlock& block, const IimDataset& dataset) {
    const std::span<const std::uint8_t> data = without_trailing_zeros(dataset.data);
    return block.utf8 ? std::string(data.begin(), data.end()) : legacy_text_to_utf8(data);
}

std::vector<std::string> IimBlock::values(std::uint8_t record, std::uint8_t number) const {
    std::vector<std::string> texts;
    for (const IimDataset& dataset : datasets) {
        if (dataset.record == record && dataset.number == number) {
            texts.push_back(iim_text(*this, dataset));
        }
    }
    return texts;
}

// Returns the first match in stored order. A missing dataset and an empty one both give an empty
// string, so use the list itself to tell them apart.
std::string IimBlock::value(std::uint8_t record, std::uint8_t number) const {
    for (const IimDataset& dataset : datasets) {
        if (dataset.record == record && dataset.number == number) {
            return iim_text(*this, dataset);
        }
    }
    return {};
}

// Replaces all datasets of this kind with the given UTF-8 texts, placed where the first old one
// stood. Empty texts are skipped, so an empty list or one of only empty strings works as an erase
// and leaves the encoding flag alone.
void IimBlock::set_values(std::uint8_t record, std::uint8_t number, std::span<const std::string> texts) {
    const auto matches = [&](const IimDataset& d) { return d.record == record && d.number == number; };
    const auto first = std::find_if(datasets.begin(), datasets.end(), matches);
    // Kept as an index because the erase below invalidates iterators. Without a match it equals
    // the list size and the new datasets go to the end. Example: for A K B K with K replaced by x
    // and y the position is 1, the erase leaves A B, and the insert gives A x y B.
    const auto position = static_cast<std::size_t>(std::count_if(datasets.begin(), first, [&](const IimDataset& d) {
        return !matches(d);
    }));
    std::erase_if(datasets, matches);
    std::vector<IimDataset> added;
    for (const std::string& text : texts) {
        if (!text.empty()) {
            added.push_back(IimDataset{record, number, {text.begin(), text.end()}});
        }
    }
    if (added.empty()) {
        return;
    }
    // The flag covers the whole block, so older record 2 text has to be converted before it is
    // set, or iim_text would pass Latin-1 bytes on as UTF-8. The new texts are inserted only
    // afterwards since they are UTF-8 already.
    if (!utf8) {
        for (IimDataset& dataset : datasets) {
            if (dataset.record == 2) {
                const std::string converted = legacy_text_to_utf8(dataset.data);
                dataset.data.assign(converted.begin(), converted.end());
            }
        }
        utf8 = true;
    }
    datasets.insert(datasets.begin() + static_cast<std::ptrdiff_t>(position), std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
}

void IimBlock::erase(std::uint8_t record, std::uint8_t number) {
    std::erase_if(datasets, [&](const IimDataset& d) { return d.record == record && d.number == number; });
}

// A block counts as empty when it holds nothing but housekeeping: the two record versions and the
// character set. A list without datasets qualifies too.
bool IimBlock::empty() const noexcept {
    return std::all_of(datasets.begin(), datasets.end(), [](const IimDataset& d) {
        return (d.record == 1 && (d.number == 0 || d.number == 90)) || is_record_version(d);
    });
}

std::string iim_dataset_name(std::uint8_t record, std::uint8_t number) {
    for (const DatasetName& row : kNames) {
        if (row.record == record && row.number == number) {
            return std::string(row.name);
        }
    }
    // An unlisted pair is shown by its numbers, for example "2:99".
    return std::to_string(record) + ":" + std::to_string(number);
}

// Only record 2 is classified; numbers in other records, and those without a case here, count as
// carrying no private data.
MetadataPrivacy iim_dataset_privacy(std::uint8_t record, std::uint8_t number) noexcept {
    if (record != 2) {
        return MetadataPrivacy::none;
    }
    switch (number) {
    case 26:
    case 27:
    case 90:
    case 92:
    case 95:
    case 100:
    case 101:
        return MetadataPrivacy::location;
    case 55:
    case 60:
    case 62:
    case 63:
        return MetadataPrivacy::timestamp;
    case 65:
    case 70:
        return MetadataPrivacy::machineInfo;
    case 80:
    case 85:
    case 118:
    case 122:
        return MetadataPrivacy::personal;
    case 202:
        return MetadataPrivacy::hiddenImage;
    case 231:
        return MetadataPrivacy::editHistory;
    default:
        return MetadataPrivacy::none;
    }
}

// Reformats dates and times only when their shape fits exactly and returns other text unchanged.
// "20240315" under 2:55 becomes "2024-03-15". Digits are checked but ranges are not, so month 13
// would pass through.
std::string iim_display_text(std::uint8_t record, std::uint8_t number, std::string_view text) {
    const auto is = [&](std::initializer_list<std::pair<int, int>> datasets) {
        return std::any_of(datasets.begin(), datasets.end(),
                           [&](const auto& d) { return d.first == record && d.second == number; });
    };
    if (is({{1, 70}, {2, 30}, {2, 37}, {2, 55}, {2, 62}})) {
        if (text.size() == 8 && all_digits(text)) {
            return std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" +
                   std::string(text.substr(6, 2));
        }
    } else if (is({{1, 80}, {2, 35}, {2, 38}, {2, 60}, {2, 63}})) {
        // Called only after the size has been checked, as it needs six characters.
        const auto clock = [&] {
            return std::string(text.substr(0, 2)) + ":" + std::string(text.substr(2, 2)) + ":" +
                   std::string(text.substr(4, 2));
        };
        if (text.size() == 6 && all_digits(text)) {
            return clock();
        }
        // The size test comes first and makes the fixed positions below valid. "134500+0100"
        // becomes "13:45:00+01:00".
        if (text.size() == 11 && all_digits(text.substr(0, 6)) && (text[6] == '+' || text[6] == '-') &&
            all_digits(text.substr(7, 4))) {
            return clock() + text[6] + std::string(text.substr(7, 2)) + ":" + std::string(text.substr(9, 2));
        }
    }
    return std::string(text);
}

// The digest covers the bytes exactly as given, so parsing and rewriting a block can change it
// even when no value was edited.
std::array<std::uint8_t, 16> iim_digest(std::span<const std::uint8_t> bytes) noexcept {
    return pdf::md5(bytes);
}

}  // namespace velmor::metadata
