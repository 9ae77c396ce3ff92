#pragma once

// PDFs that independent programs write, for the import tests: a scanned page
// (one full-page JPEG of ImageMagick's, framed by Ghostscript's pdfwrite,
// which passes the JPEG stream through unchanged).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace velmor::test
