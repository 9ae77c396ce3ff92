#pragma once

// Small PDF files written by hand for the structure tests: objects appended
// in order with their offsets noted, then classic tables, cross-reference
// streams or nothing at all; and every decoded stream of a file, to compare
// two files by.

#include "formats/pdf/pdf_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf::sample {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Lower-case hex digits of bytes or of the chars of a string.
template <typename Range>
std::string hex(const Range& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const auto byte : bytes) {
        text += kDigits[static_cast<std::uint8_t>(byte) >> 4];
        text += kDigits[static_cast<std::uint8_t>(byte) & 15];
    }
    return text;
}

// A 20-byte classic table entry.
inline std::string xref_entry(std::uint64_t offset, char type, std::string_view end = "\r\n") {
    std::string digits = std::to_string(offset);
    std::string entry = std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits + " 00000 ";
    entry.push_back(type);
    entry += end;
    return entry;
}

struct PdfText {
    std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<std::uint32_t, std::size_t> offsets;  // of the latest header of each number

    // Appends "N G obj <body> endobj".
    std::size_t add(std::uint32_t number, std::string_view body, int generation = 0) {
        const std::size_t at = text.size();
        offsets[number] = at;
        text += std::to_string(number) + " " + std::to_string(generation) + " obj\n";
        text += body;
        text += "\nendobj\n";
        return at;
    }

    // A classic table over the given numbers (every noted object when
    // empty) in one subsection per number, then the trailer and startxref.
    std::size_t table(std::string_view trailer_entries, std::vector<std::uint32_t> numbers = {},
                      std::string_view line_end = "\r\n") {
        if (numbers.empty()) {
            for (const auto& [number, offset] : offsets) {
                numbers.push_back(number);
            }
        }
        const std::size_t at = text.size();
        text += "xref\n0 1\n" + xref_entry(0, 'f', line_end);
        for (const std::uint32_t number : numbers) {
            text += std::to_string(number) + " 1\n" + xref_entry(offsets.at(number), 'n', line_end);
        }
        text += "trailer\n<< ";
        text += trailer_entries;
        text += " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        return at;
    }

    [[nodiscard]] std::vector<std::uint8_t> bytes() const { return bytes_of(text); }
};

// The file opened with a warnings list.
struct Opened {
    std::optional<File> file;
    std::vector<std::string> warnings;
};

inline Opened open_text(std::string_view text, std::string_view password = {}) {
    Opened opened;
    opened.file = File::open(bytes_of(text), &opened.warnings, password);
    return opened;
}

// Every stream's decoded data (the image codecs left encoded), sorted; the
// cross-reference and object streams, which writers rebuild, are left out.
inline std::vector<std::string> decoded_streams(const File& file) {
    std::vector<std::string> streams;
    for (const std::uint32_t number : file.object_numbers()) {
        const Object& object = file.object({number, 0});
        if (object.stream() == nullptr) {
            continue;
        }
        const std::string_view type = file.get(object, "Type").name();
        if (type == "XRef" || type == "ObjStm") {
            continue;
        }
        const DecodeResult decoded = file.stream_data(object);
        EXPECT_TRUE(decoded.warning.empty()) << number << ": " << decoded.warning;
        streams.push_back(sample::text_of(decoded.data));
    }
    std::sort(streams.begin(), streams.end());
    return streams;
}

// A file of the given objects, numbered from 1, and a catalog after them.
inline std::optional<File> file_of_objects(const std::vector<std::string>& objects) {
    PdfText pdf;
    std::uint32_t number = 1;
    for (const std::string& object : objects) {
        pdf.add(number++, object);
    }
    pdf.add(number, "<< /Type /Catalog >>");
    pdf.table("/Size " + std::to_string(number + 1) + " /Root " + std::to_string(number) + " 0 R");
    return File::open(pdf.bytes(), nullptr);
}

// A stream object of the dictionary entries and the data.
inline std::string stream_object(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline constexpr std::string_view kDamaged =
    "The PDF cross-reference table was damaged; the file was rebuilt by scanning it.";

}  // namespace velmor::pdf::sample
