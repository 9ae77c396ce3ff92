#pragma once

// The editable, descriptive view of a document's file information, merged
// from the XMP packet, the IPTC-IIM block and the EXIF block, and written
// back: title, authors, description, rating, keywords, copyright, the IPTC
// location and administrative fields, the creator's contact details, the PLUS
// data-mining declaration and three read-only members. Functions of their
// inputs, any thread; nothing throws but std::bad_alloc.

#include "core/model/document_neighbours.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {

enum class CopyrightStatus : std::uint8_t {
    unknown = 0,
    copyrighted = 1,
    public_domain = 2,
};

// UTF-8 texts; every list keeps its order. The XMP property of each member
// is named beside it; IIM datasets are of record 2.
struct FileInfoFields {
    std::string title;                     // dc:title, IIM 2:05
    std::vector<std::string> authors;      // dc:creator, IIM 2:80, EXIF Artist
    std::string author_title;              // photoshop:AuthorsPosition, IIM 2:85
    std::string description;               // dc:description, IIM 2:120, EXIF ImageDescription
    std::int32_t rating = 0;               // xmp:Rating, -1 (rejected) to 5
    std::string description_writer;        // photoshop:CaptionWriter, IIM 2:122
    std::vector<std::string> keywords;     // dc:subject, IIM 2:25
    CopyrightStatus copyright_status = CopyrightStatus::unknown;  // xmpRights:Marked
    std::string copyright_notice;          // dc:rights, IIM 2:116, EXIF Copyright
    std::string copyright_url;             // xmpRights:WebStatement
    std::string data_mining;               // plus:DataMining
    std::string other_constraints;         // plus:OtherConstraints
    std::string headline;                  // photoshop:Headline, IIM 2:105
    std::string date_created;              // photoshop:DateCreated, IIM 2:55
    std::string city;                      // photoshop:City, IIM 2:90
    std::string state;                     // photoshop:State, IIM 2:95
    std::string country;                   // photoshop:Country, IIM 2:101
    std::string sublocation;               // Iptc4xmpCore:Location, IIM 2:92
    std::string country_code;              // Iptc4xmpCore:CountryCode, IIM 2:100
    std::string credit;                    // photoshop:Credit, IIM 2:110
    std::string source;                    // photoshop:Source, IIM 2:115
    std::string instructions;              // photoshop:Instructions, IIM 2:40
    std::string job_identifier;            // photoshop:TransmissionReference, IIM 2:103
    std::string usage_terms;               // xmpRights:UsageTerms
    std::string intellectual_genre;        // Iptc4xmpCore:IntellectualGenre
    std::vector<std::string> scene;        // Iptc4xmpCore:Scene
    std::vector<std::string> subject_code; // Iptc4xmpCore:SubjectCode
    // Iptc4xmpCore:CreatorContactInfo fields.
    std::string contact_address;           // CiAdrExtadr
    std::string contact_city;              // CiAdrCity
    std::string contact_region;            // CiAdrRegion
    std::string contact_postal_code;       // CiAdrPcode
    std::string contact_country;           // CiAdrCtry
    std::string contact_phone;             // CiTelWork
    std::string contact_email;             // CiEmailWork
    std::string contact_url;               // CiUrlWork
    // Read only: the save stamp keeps them.
    std::string create_date;               // xmp:CreateDate, EXIF DateTimeOriginal
    std::string modify_date;               // xmp:ModifyDate, EXIF DateTime
    std::string creator_tool;              // xmp:CreatorTool, EXIF Software

    bool operator==(const FileInfoFields& other) const = default;
};

// The nine PLUS data-mining terms, each as its full URI, in index order.
extern const std::array<std::string_view, 9> kDataMiningValues;

// The index of the term, ASCII case ignored and surrounding white space
// stripped; nothing for any other text (a bare term without its URI too).
[[nodiscard]] std::optional<std::size_t> data_mining_value_index(std::string_view text) noexcept;

// The items in order, each after "; " once the text is not empty (an empty
// first item adds nothing), as one text field holds a list.
[[nodiscard]] std::string joined_items(const std::vector<std::string>& items);

// The XMP value of each member, else the IIM one (or the IIM one first when
// its bytes no longer match the stored IPTC digest), else the EXIF one; a
// non-empty EXIF DateTimeOriginal gives the creation date. Blocks that are
// absent or do not parse give nothing. The copyright status is copyrighted
// also when only the Photoshop copyright flag is set.
[[nodiscard]] FileInfoFields read_fields(const DocumentFileInfo& info);

// Writes what differs between `before` (what read_fields gave) and `after`
// into the XMP packet (a new one when there is none or it does not parse),
// the copyright flag and URL, and into EXIF and IIM blocks that exist and
// parse (the IPTC digest refreshed). The read-only members are never
// written. False, touching nothing, when the two are equal.
bool apply_fields(DocumentFileInfo& info, const FileInfoFields& before, const FileInfoFields& after);

}  // namespace velmor::metadata
