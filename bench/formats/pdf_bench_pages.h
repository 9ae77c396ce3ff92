/*
 * Builds whole PDF files in memory as strings and also reads and resets the process's peak memory.
 * Both builders append numbered objects to one string and note the byte offset where each begins.
 * The cross-reference table at the end is made from those offsets, so nothing may be inserted
 * ahead of an object once its offset is noted. One builder takes its content streams from the
 * caller, while the other draws a fixed page from its loop counters, so repeated calls give the
 * same bytes. For a memory figure, call reset_peak_resident before the work and peak_resident_kib
 * after it.
 */
#pragma once

// A PDF file of pages for the PDF benchmarks: a catalog, a page tree and, per
// page, a page object and the content stream object the caller writes.

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace velmor::bench {

// `content_object(page)` gives the whole body of the page's content stream
// object (dictionary, "stream", data and "endstream").
inline std::string pdf_of_pages(int pages, const std::function<std::string(int page)>& content_object) {
    std::string text = "%PDF-1.7\n";
    // Slot 0 is the table's free entry, 1 the catalog and 2 the page tree. Page p takes 3 + 2p and
    // its content 4 + 2p, so two pages need 7 slots.
    std::vector<std::size_t> offsets(3 + 2 * static_cast<std::size_t>(pages), 0);
    const auto add = [&](std::size_t number, const std::string& body) {
        offsets[number] = text.size();
        text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int page = 0; page < pages; ++page) {
        kids += std::to_string(3 + 2 * page) + " 0 R ";
    }
    add(2, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids +
               "] /MediaBox [0 0 612 792] /Resources << >> >>");
    for (int page = 0; page < pages; ++page) {
        const std::size_t number = 3 + 2 * static_cast<std::size_t>(page);
        add(number, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(number + 1) + " 0 R >>");
        add(number + 1, content_object(page));
    }
    const std::size_t xref = text.size();
    text += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f\r\n";
    for (std::size_t number = 1; number < offsets.size(); ++number) {
        // A table entry must be exactly 20 bytes, since readers reach object n by multiplying; the
        // extra byte holds the terminating null.
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offsets[number]);
        text += entry;
    }
    text += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return text;
}

inline constexpr int kLayerPaths = 10000;
inline constexpr int kLayerWords = 2000;

// An A4 page: paths in a grid of small rectangles and triangles, every
// fourth stroked, then 200 lines of ten words in Helvetica with widths, then
// `images` pictures of 600 x 400 RGB pixels drawn at 300 ppi in a grid.
inline std::string layered_page_file(int images = 0) {
    std::string content;
    for (int i = 0; i < kLayerPaths; ++i) {
        const int x = 20 + (i % 100) * 5;
        const int y = 40 + (i / 100) * 5;
        content += std::to_string((i % 7) / 7.0).substr(0, 4) + " 0.4 0.6 rg ";
        if (i % 2 == 0) {
            content += std::to_string(x) + " " + std::to_string(y) + " 4 4 re ";
        } else {
            content += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 4) + " " +
                       std::to_string(y) + " l " + std::to_string(x + 2) + " " + std::to_string(y + 4) + " l h ";
        }
        // Multiples of four are even, so the stroke falls on rectangles, not triangles. B fills
        // and strokes in one operator, which keeps it at one painted path per index.
        content += i % 4 == 0 ? "0.5 w 0 G B\n" : "f\n";
    }
    content += "0 g BT /F1 3 Tf 3.6 TL 20 820 Td\n";
    for (int line = 0; line < kLayerWords / 10; ++line) {
        content += "(";
        for (int word = 0; word < 10; ++word) {
            content += (word == 0 ? "" : " ") + std::string("word") + std::to_string(line * 10 + word);
        }
        content += ") Tj T*\n";
    }
    content += "ET\n";
    std::string xobjects;
    for (int i = 0; i < images; ++i) {
        // 600 pixels over 144 points, or 2 inches, give 300 ppi. Image 5 lands in column 1 of row
        // 1, at x 164 and y 400.
        const int x = 20 + (i % 4) * 144;
        const int y = 300 + (i / 4) * 100;
        content += "q 144 0 0 96 " + std::to_string(x) + " " + std::to_string(y) + " cm /Im" + std::to_string(i) +
                   " Do Q\n";
        // Images follow the five fixed objects listed below, so adding another fixed object there
        // means raising this 6.
        xobjects += "/Im" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
    }
    std::string widths;
    for (int c = 32; c <= 126; ++c) {
        widths += "556 ";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> /XObject << " + xobjects + ">> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>",
    };
    for (int i = 0; i < images; ++i) {
        std::string pixels(600 * 400 * 3, '\0');
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            // The shade rises by 1 per column, 2 per row, 40 per image and 85 per colour channel.
            // Byte 1804 of image 0 is row 1, column 1, channel 1: 1 + 2 + 85 = 88.
            const std::size_t shade = p / 3 % 600 + p / 1800 * 2 + static_cast<std::size_t>(i) * 40 + p % 3 * 85;
            pixels[p] = static_cast<char>(shade % 256);
        }
        objects.push_back("<< /Type /XObject /Subtype /Image /Width 600 /Height 400 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels +
                          "\nendstream");
    }
    std::string text = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = text.size();
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const std::size_t offset : offsets) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
        text += entry;
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return text;
}

// The process's peak resident set in KiB; resettable so that one read's
// peak can be told apart from what ran before it.
inline double peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number is padded with blanks, which stod skips, and it stops at the unit. Without
        // this line or the file the result is 0.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6));
        }
    }
    return 0;
}

// On Linux this write sets the peak back to the current resident size. The temporary stream closes
// at the end of the statement, so the write is out before the function returns; a failed write
// goes unreported.
inline void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace velmor::bench
