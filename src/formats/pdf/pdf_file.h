#pragma once

// An opened PDF file: its bytes, where each object lies, the merged trailer,
// the decryption state, an object cache and the pages with their inherited
// attributes. open() gives up only when no "%PDF-" header is found: broken or
// missing cross-reference data is rebuilt by scanning the file for object
// headers, and nothing here throws on what a file holds (lookups give
// null_object(), empty or partial data). What the user should know is
// appended as one sentence to a warnings list the caller owns.
//
// A File has no lock: its const lookups fill the object cache and may rebuild
// the locations once, so one thread reads a File at a time; readers on other
// threads open their own. References returned point into the File and stay
// valid while it lives (the cache never moves its entries).
//
// A file is readable when `encrypted` is false or `decryptor` is present;
// callers treat any other file as password protected.

#include "formats/pdf/pdf_decryptor.h"
#include "formats/pdf/pdf_object.h"
#include "formats/pdf/stream_filters.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor::pdf {

struct Lexer;

// One page of the page tree.
struct Page {
    Object dictionary;  // the page object as found
    Object resources;   // from the nearest ancestor that has them; null when none
    std::array<double, 4> media_box{0, 0, 612, 792};  // left, bottom, right, top; left <= right, bottom <= top
    std::array<double, 4> crop_box{0, 0, 612, 792};   // inside the media box
    int rotate = 0;                                   // 0, 90, 180 or 270
};

class File {
public:
    // Where an object lives; generations are not recorded.
    struct Location {
        std::uint64_t offset = 0;          // of the object header; 0 inside an object stream
        std::uint32_t stream_number = 0;   // the object stream holding it
        std::uint32_t index = 0;           // its index there, as the cross-reference stream says
        bool in_object_stream = false;
    };

    // No value when "%PDF-" does not lie within the first 1,032 bytes; a
    // File otherwise, however damaged. Warnings are appended (none when the
    // pointer is null).
    [[nodiscard]] static std::optional<File> open(std::vector<std::uint8_t> bytes, std::vector<std::string>* warnings,
                                                  std::string_view password = {});

    File(File&&) noexcept = default;
    File& operator=(File&&) noexcept = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::vector<std::uint8_t> bytes;  // every offset here is into these bytes
    std::string version;              // the digits after "%PDF-", possibly empty
    Object trailer;                   // merged; null when none was found
    bool encrypted = false;
    bool encrypt_metadata = true;
    std::optional<Decryptor> decryptor;
    Reference encrypt_ref;  // number 0 when "Encrypt" is direct or absent
    std::vector<Page> pages;

    mutable std::map<std::uint32_t, Location> locations;
    mutable std::unordered_map<std::uint32_t, Object> cache;
    mutable std::unordered_map<std::uint32_t, bool> loaded_object_streams;
    mutable int resolve_depth = 0;
    mutable bool rescanned = false;

    // The object of that number (whatever the generation asked), or
    // null_object(). May rebuild the locations once when an object is not
    // where the cross-reference data says.
    [[nodiscard]] const Object& object(Reference reference) const;
    // The object itself when it is no reference, else what it refers to,
    // resolved again; null after 64 nested resolutions.
    [[nodiscard]] const Object& resolve(const Object& object) const;
    [[nodiscard]] const Object& get(const Object& object, std::string_view key) const;
    // get() of the first key, or of the second when the first gives null.
    [[nodiscard]] const Object& get_any(const Object& object, std::string_view key, std::string_view other) const;
    // A resolved array's elements resolved, as numbers (0 for non-numbers);
    // empty for anything else.
    [[nodiscard]] std::vector<double> numbers(const Object& object) const;
    [[nodiscard]] const Object& catalog() const;
    // Every located object number, ascending.
    [[nodiscard]] std::vector<std::uint32_t> object_numbers() const;
    // Unpacks the object stream into the cache, once per file; streams past
    // a budget of 16 MiB plus eight times the file size stay packed.
    void load_object_stream(std::uint32_t number) const;
    // The byte length of the stream's data, checked against "endstream".
    [[nodiscard]] std::uint64_t resolve_stream_length(const RawStream& stream) const;
    // The stream's data as stored, neither decrypted nor decoded; empty for
    // anything but a stream.
    [[nodiscard]] std::span<const std::uint8_t> raw_stream_bytes(const Object& object) const;
    // "Filter" (or "F") with "DecodeParms" (or "DP"), in order; at most 32
    // steps, the filters after them ignored.
    [[nodiscard]] std::vector<FilterStep> filter_chain(const Object& stream) const;
    // The decrypted and decoded data. With limits other than the default, a
    // lone Flate step without a predictor stops inflating early; any other
    // chain is decoded and then cut to `stop_after` bytes.
    [[nodiscard]] DecodeResult stream_data(const Object& stream, InflateLimits limits) const;
    [[nodiscard]] DecodeResult stream_data(const Object& stream) const;
    // Fills `pages` from the page tree, or from the page objects themselves
    // when the tree gives none.
    void collect_pages(std::vector<std::string>* warnings);

    // The steps of open().
    void parse_xref_chain();
    bool parse_xref_section(std::uint64_t offset, std::vector<std::uint64_t>& visited);
    bool parse_xref_table(Lexer& lexer);
    bool parse_xref_stream(const Object& stream);
    void reconstruct_by_scanning(std::vector<std::string>* warnings);
    std::size_t rescan_object_locations() const;
    void setup_decryption(std::string_view password, std::vector<std::string>* warnings);

private:
    File() = default;

    // Offsets of every "endstream" in the file, found once when a stream's
    // length must be measured, so that measuring many streams stays linear.
    mutable std::optional<std::vector<std::uint64_t>> endstream_offsets_;
    // Decoded bytes of the object streams unpacked so far: Flate lets a small
    // file declare far more objects than its own bytes could hold.
    mutable std::uint64_t object_stream_bytes_ = 0;
};

}  // namespace velmor::pdf
