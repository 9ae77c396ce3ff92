#pragma once

// A PDF file of pages for the PDF benchmarks: a catalog, a page tree and, per
// page, a page object and the content stream object the caller writes.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace velmor::bench {

// `content_object(page)` gives the whole body of the page's content stream
// object (dictionary, "stream", data and "endstream").
inline std::string pdf_of_pages(int pages, const std::function<std::string(int page)>& content_object) {
    std::string text = "%PDF-1.7\n";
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
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offsets[number]);
        text += entry;
    }
    text += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return text;
}

}  // namespace velmor::bench
