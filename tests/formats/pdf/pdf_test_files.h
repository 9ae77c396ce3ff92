#pragma once

// Small PDF files written by hand for the structure tests: objects appended
// in order with their offsets noted, then classic tables, cross-reference
// streams or nothing at all; and every decoded stream of a file, to compare
// two files by.

#include "formats/pdf/pdf_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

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

// The objects numbered from 1 (catalog first), each followed by its `after`
// bytes when given, one cross-reference subsection from 0 as Qt's writer
// makes it, and a trailer naming object 1 as the root.
inline std::string single_table_file(const std::vector<std::string>& objects,
                                     const std::map<std::size_t, std::string>& after = {}) {
    std::string text = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        if (const auto extra = after.find(i + 1); extra != after.end()) {
            text += extra->second;
        }
    }
    const std::size_t xref = text.size();
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        text += xref_entry(offset, 'n', " \n");
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return text;
}

// A Flate stream object of the text.
inline std::string flate_stream_object(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 6);
    packed.resize(size);
    return "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
           "\nendstream";
}

inline constexpr std::string_view kDamaged =
    "The PDF cross-reference table was damaged; the file was rebuilt by scanning it.";

}  // namespace velmor::pdf::sample
