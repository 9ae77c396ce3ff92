#pragma once

// PDFs that independent programs write, for the import tests: a scanned page
// (one full-page JPEG of ImageMagick's, framed by Ghostscript's pdfwrite,
// which passes the JPEG stream through unchanged), and a page of three images
// whose file qpdf rebuilds from objects written here without a cross-reference
// table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/own_codec_test_support.h"

namespace velmor::test {

// Writes `<stem>.jpg` and `<stem>.pdf` into the folder; the page is width x
// height points, the JPEG width x height pixels (at least 100 x 100: smaller
// ones Ghostscript writes inline).
inline void write_scanned_pdf(const std::filesystem::path& folder, const std::string& stem, int width, int height) {
    const std::filesystem::path jpeg = folder / (stem + ".jpg");
    const std::filesystem::path program = folder / (stem + ".ps");
    const std::filesystem::path pdf = folder / (stem + ".pdf");
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    const CommandOutput made = run_command("/usr/bin/convert -size " + std::to_string(width) + "x" +
                                           std::to_string(height) + " plasma:fractal -seed 3 -quality 90 " +
                                           shell_quoted(jpeg) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    std::ofstream(program) << "<< /PageSize [" << size << "] >> setpagedevice " << size
                           << " scale /DeviceRGB setcolorspace << /ImageType 1 /Width " << width << " /Height "
                           << height << " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] /ImageMatrix [" << width
                           << " 0 0 -" << height << " 0 " << height << "] /DataSource (" << jpeg.string()
                           << ") (r) file /DCTDecode filter >> image showpage";
    const CommandOutput framed =
        run_command("/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read=" + folder.string() +
                    "/ -sDEVICE=pdfwrite -sOutputFile=" + shell_quoted(pdf) + " " + shell_quoted(program) + " 2>&1");
    ASSERT_EQ(framed.status, 0) << framed.text;
}

// `<stem>.pdf` painting, in this order: `<stem>.jpg` (24 x 16, ImageMagick's)
// as a plain JPEG, the same JPEG under a soft mask of a left-to-right alpha
// ramp, and an unfiltered 8 x 4 RGB image of known bytes.
inline void write_three_image_pdf(const std::filesystem::path& folder, const std::string& stem) {
    const std::filesystem::path jpeg = folder / (stem + ".jpg");
    const CommandOutput made = run_command("/usr/bin/convert -size 24x16 gradient:'#20c040-#c02080' -quality 92 " +
                                           shell_quoted(jpeg) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    const Bytes jpeg_bytes = read_bytes(jpeg);
    std::string mask;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            mask.push_back(static_cast<char>(x * 11));
        }
    }
    std::string raw;
    for (int i = 0; i < 8 * 4; ++i) {
        raw += {static_cast<char>(i * 8), static_cast<char>(255 - i * 7), static_cast<char>((i * 37) % 256)};
    }
    const std::string content = "q 24 0 0 16 10 10 cm /A Do Q q 24 0 0 16 40 10 cm /B Do Q q 8 4 0 0 70 10 cm /C Do Q";
    const std::string jpeg_text(jpeg_bytes.begin(), jpeg_bytes.end());
    std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 40] /Contents 4 0 R "
                      "/Resources << /XObject << /A 5 0 R /B 6 0 R /C 7 0 R >> >> >> endobj\n";
    const auto stream = [&pdf](int id, const std::string& dictionary, const std::string& data) {
        pdf += std::to_string(id) + " 0 obj << " + dictionary + " /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + data + "\nendstream endobj\n";
    };
    const std::string jpeg_image = "/Type /XObject /Subtype /Image /Width 24 /Height 16 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8 /Filter /DCTDecode";
    stream(4, "", content);
    stream(5, jpeg_image, jpeg_text);
    stream(6, jpeg_image + " /SMask 8 0 R", jpeg_text);
    stream(7, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8", raw);
    stream(8, "/Type /XObject /Subtype /Image /Width 24 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8",
           mask);
    pdf += "trailer << /Size 9 /Root 1 0 R >>\n%%EOF\n";
    const std::filesystem::path loose = folder / (stem + "-loose.pdf");
    write_bytes(loose, Bytes(pdf.begin(), pdf.end()));
    // qpdf rebuilds the missing cross-reference table and says so (status 3).
    const CommandOutput rebuilt = run_command("/usr/bin/qpdf " + shell_quoted(loose) + " " +
                                              shell_quoted(folder / (stem + ".pdf")) + " 2>&1");
    ASSERT_TRUE(rebuilt.status == 0 || rebuilt.status == 3 << 8) << rebuilt.text;
}

}  // namespace velmor::test
