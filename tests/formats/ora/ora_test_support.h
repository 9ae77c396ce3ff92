/*
 * Makes the input files of the reader tests by running command line tools inside a scratch folder.
 * Paths returned by magick_png go into Entry values, which write_archive packs behind the mimetype
 * and stack.xml. A tool that fails is recorded as a test failure together with its output.
 */
#pragma once

// OpenRaster archives made by independent programs for the tests: PNG layer
// images from ImageMagick, the archive from Python's zipfile.

#include "formats/own_codec_test_support.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmor::test::ora_files {

// How the "mimetype" entry is written.
enum class Mimetype { stored, deflated, absent };

// Pairs a name inside the archive with a file on disk; the two need not resemble each other, and
// one file can serve several entries.
struct Entry {
    std::string name;
    std::filesystem::path file;  // its content
};

// Builds `target` from the mimetype text, stack.xml and the entries, in this order.
inline void write_archive(const ScratchFolder& folder, const std::filesystem::path& target,
                          const std::string& stack_xml, const std::vector<Entry>& entries,
                          Mimetype mimetype = Mimetype::stored, const std::string& mimetype_text = "image/openraster") {
    // Gives each call its own stack and mimetype files, so calls that share a folder do not
    // overwrite each other's input.
    static int serial = 0;
    const std::string tag = std::to_string(++serial);
    const std::filesystem::path stack = folder / ("stack" + tag + ".xml");
    const std::filesystem::path mime = folder / ("mimetype" + tag);
    write_bytes(stack, Bytes(stack_xml.begin(), stack_xml.end()));
    write_bytes(mime, Bytes(mimetype_text.begin(), mimetype_text.end()));
    // The script sits in single shell quotes, so it may use double quotes only. Its first four
    // arguments are fixed and the rest are read as pairs.
    std::string command =
        "/usr/bin/python3 -c 'import sys, zipfile\n"
        "out, mode, mime, stack = sys.argv[1:5]\n"
        "with zipfile.ZipFile(out, \"w\") as z:\n"
        "    if mode != \"absent\":\n"
        "        z.writestr(zipfile.ZipInfo(\"mimetype\"), open(mime, \"rb\").read(),\n"
        "                   zipfile.ZIP_STORED if mode == \"stored\" else zipfile.ZIP_DEFLATED)\n"
        "    z.write(stack, \"stack.xml\", zipfile.ZIP_DEFLATED)\n"
        "    rest = sys.argv[5:]\n"
        "    for name, path in zip(rest[0::2], rest[1::2]):\n"
        "        z.write(path, name, zipfile.ZIP_DEFLATED)\n' " +
        shell_quoted(target) + " " +
        (mimetype == Mimetype::stored ? "stored" : mimetype == Mimetype::deflated ? "deflated" : "absent") + " " +
        shell_quoted(mime) + " " + shell_quoted(stack);
    // Name first, then file: the script takes even positions as names and odd ones as paths.
    for (const Entry& entry : entries) {
        command += " " + shell_quoted(entry.name) + " " + shell_quoted(entry.file);
    }
    const CommandOutput out = run_command(command + " 2>&1");
    // Leaves this function alone; the caller goes on after a failure.
    ASSERT_EQ(out.status, 0) << out.text;
}

// ImageMagick's PNG of the picture ("PNG64:" for 16 bits per sample).
inline std::filesystem::path magick_png(const ScratchFolder& folder, const std::string& name, const Rgba& picture,
                                        const std::string& format = "PNG32:") {
    const std::filesystem::path pam = folder / (name + ".pam");
    const std::filesystem::path png = folder / (name + ".png");
    write_pam(pam, picture);
    // The format prefix fixes the PNG type, which ImageMagick would otherwise choose from the
    // picture's content.
    const CommandOutput out =
        run_command("/usr/bin/convert " + shell_quoted(pam) + " " + format + shell_quoted(png) + " 2>&1");
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(out.status, 0) << out.text;
    return png;
}

}  // namespace velmor::test::ora_files
