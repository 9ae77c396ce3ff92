// The finishing pass: every object written again under its own number with a
// classic cross-reference table, object streams unpacked, and AES-256
// protection that qpdf and poppler open with the password and refuse without.

#include "formats/pdf/pdf_finish.h"

#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::PdfText;
using sample::text_of;
using velmor::test::run_command;
using velmor::test::shell_quoted;

// The refusal test compares this with error.what(). A string_view on one side makes that a
// comparison of text, not of pointers.
constexpr std::string_view kNotReadBack = "The PDF could not be finished: Velmor could not read back what it wrote.";

// A page with a text stream whose length is an indirect object, a gap at 6,
// an Info dictionary, an empty stream and an ID array.
PdfText sample_file(std::string_view version = "1.4") {
    // Objects are added in ascending order and the table comes last. Tests that edit the text
    // afterwards touch only the header, at equal length, or the trailer, so the object offsets in
    // the table stay right.
    PdfText pdf;
    pdf.text = "%PDF-" + std::string(version) + "\n%\xE2\xE3\xCF\xD3\n";
    const std::string content = "BT /F1 12 Tf 10 10 Td (Hello) Tj ET";
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /Extensions << /XYZ 1 >> >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 4 0 R /Resources << /Font << /F1 7 0 R "
            ">> >> >>");
    pdf.add(4, "<< /Length 5 0 R >>\nstream\n" + content + "\nendstream");
    // The content is 35 bytes long, so this object holds 35. The first test looks for that number
    // written directly into the stream dictionary.
    pdf.add(5, std::to_string(content.size()));
    // Number 6 is skipped on purpose: it must become a free entry in the table, and the refusal
    // test points Root at it to get a missing catalog.
    pdf.add(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.add(8, "<< /Title (Finish Title) /Producer (Hand) /Empty () >>");
    pdf.add(9, "<< /Length 0 >>\nstream\n\nendstream");
    // Size is the highest object number plus one, so 9 gives 10. The protected file later puts its
    // Encrypt dictionary at that next number.
    pdf.table("/Size 10 /Root 1 0 R /Info 8 0 R /ID [<0102> <0304>]");
    return pdf;
}

std::vector<std::uint8_t> reproducible_bytes() {
    std::vector<std::uint8_t> bytes(84);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return bytes;
}

// Keeps the scratch folder alive as a member, so a Folder has to outlive each command that reads a
// path returned by write.
struct Folder {
    velmor::test::ScratchFolder scratch{"velmor-pdf-finish"};
    std::filesystem::path write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        const std::filesystem::path path = scratch / name;
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // on disk before an outside tool opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
};

TEST(PdfFinish, WithoutAPasswordEveryObjectIsWrittenAgain) {
    // Default options ask for nothing, yet finish_pdf still rewrites the file when called.
    // finish_needed only tells a caller whether the pass is wanted.
    EXPECT_FALSE(finish_needed(FinishOptions{}));
    const PdfText input = sample_file();
    const std::vector<std::uint8_t> bytes = finish_pdf(input.bytes(), FinishOptions{});
    const std::string text = text_of(bytes);
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the whole text.
    EXPECT_EQ(text.rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 0), 0u);
    // One subsection from 0; the gap and object 0 are free entries.
    const std::size_t xref = text.find("\nxref\n0 10\n0000000000 65535 f \n");
    ASSERT_NE(xref, std::string::npos) << text;
    // The match starts at the line break before xref: 6 bytes for that line and 5 for "0 10" with
    // its break make 11. Entries are 20 bytes each, so entry 6 begins 131 bytes after the match.
    EXPECT_EQ(text.compare(xref + 11 + 20 * 6, 20, "0000000000 65535 f \n"), 0);
    // The leading line break keeps startxref from counting as a second table.
    EXPECT_EQ(text.find("\nxref", xref + 1), std::string::npos);
    // The length was a reference to object 5 and is now written as a direct number.
    EXPECT_NE(text.find("/Length 35"), std::string::npos);
    EXPECT_EQ(text.find("/Encrypt"), std::string::npos);
    EXPECT_NE(text.find("/ID [ <0102> <0304> ]"), std::string::npos);
    EXPECT_NE(text.find("/Info 8 0 R"), std::string::npos);
    EXPECT_NE(text.find("/Size 10"), std::string::npos);

    const auto reopened = sample::open_text(text);
    ASSERT_TRUE(reopened.file);
    EXPECT_TRUE(reopened.warnings.empty()) << reopened.warnings.front();
    const auto original = sample::open_text(input.text);
    // Decoded contents are compared because the raw bytes around them may be laid out differently
    // after the rewrite.
    EXPECT_EQ(sample::decoded_streams(*reopened.file), sample::decoded_streams(*original.file));
    EXPECT_EQ(reopened.file->get(reopened.file->trailer, "Info").get("Title").string(), "Finish Title");
    EXPECT_EQ(reopened.file->catalog().get("Extensions").get("XYZ").integer(), 1);

    const Folder folder;
    const auto path = folder.write("plain.pdf", bytes);
    const auto check = run_command("qpdf --check " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_NE(run_command("pdftotext " + shell_quoted(path) + " -").text.find("Hello"), std::string::npos);

    // A header without a version, and an Info that is no reference.
    std::string bare = input.text;
    // Both strings are 8 bytes long, so no object moves and the cross-reference offsets still
    // hold.
    bare.replace(0, 8, "%PDF-   ");
    // This replacement is one byte shorter, which does no harm because the trailer comes after
    // everything that the offsets point to.
    bare.replace(bare.find("/Info 8 0 R"), 11, "/Info <<>>");
    const std::string rewritten = text_of(finish_pdf(sample::bytes_of(bare), FinishOptions{}));
    // Without a readable version the output falls back to 1.4.
    EXPECT_EQ(rewritten.rfind("%PDF-1.4\n", 0), 0u);
    EXPECT_EQ(rewritten.find("/Info"), std::string::npos);
}

TEST(PdfFinish, ObjectsOfObjectStreamsBecomePlainObjects) {
    const Folder folder;
    // Object streams belong to PDF 1.5 and later, hence the newer header.
    const auto plain = folder.write("source.pdf", sample_file("1.5").bytes());
    const auto packed = folder.scratch / "packed.pdf";
    const auto made =
        run_command("qpdf --object-streams=generate " + shell_quoted(plain) + " " + shell_quoted(packed) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    const std::vector<std::uint8_t> input = velmor::test::read_bytes(packed);
    // Makes sure qpdf really packed the objects; otherwise the checks for a missing ObjStm below
    // would prove nothing.
    ASSERT_NE(text_of(input).find("/ObjStm"), std::string::npos);

    const std::vector<std::uint8_t> bytes = finish_pdf(input, FinishOptions{});
    const std::string text = text_of(bytes);
    EXPECT_EQ(text.find("/ObjStm"), std::string::npos);
    // The cross-reference stream has to go too, as the output carries a classic table instead.
    EXPECT_EQ(text.find("/XRef"), std::string::npos);
    const auto reopened = sample::open_text(text);
    ASSERT_TRUE(reopened.file);
    EXPECT_TRUE(reopened.warnings.empty());
    const auto original = sample::open_text(text_of(input));
    EXPECT_EQ(sample::decoded_streams(*reopened.file), sample::decoded_streams(*original.file));
    EXPECT_EQ(reopened.file->pages.size(), 1u);
    const auto check = run_command("qpdf --check " + shell_quoted(folder.write("unpacked.pdf", bytes)) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
}

TEST(PdfFinish, APasswordProtectsTheFileWithAes256) {
    FinishOptions options;
    // The password contains a two-byte UTF-8 character, so its encoding has to agree with what
    // qpdf and poppler derive from the same bytes.
    options.password = "s\xC3\xA9same";
    options.random_bytes = reproducible_bytes();
    ASSERT_TRUE(finish_needed(options));
    const PdfText input = sample_file();
    const std::vector<std::uint8_t> bytes = finish_pdf(input.bytes(), options);
    // With the random material fixed, the output is a pure function of the input and the options.
    EXPECT_EQ(finish_pdf(input.bytes(), options), bytes);
    const std::string text = text_of(bytes);
    // The input says 1.4; protection raises the header to 1.7.
    EXPECT_EQ(text.rfind("%PDF-1.7\n", 0), 0u);
    EXPECT_EQ(text.find("Finish Title"), std::string::npos);
    EXPECT_EQ(text.find("(Hello)"), std::string::npos);
    // The empty stream is one block of padding after its IV; the first IV is
    // the identifier.
    EXPECT_NE(text.find("<<\n/Length 32\n>>\nstream\n"), std::string::npos);
    // Bytes 68 to 83, the last 16 of the 84, serve both as the first IV and as the file
    // identifier.
    const std::string id = sample::hex(std::span(options.random_bytes).subspan(68, 16));
    std::string upper;
    for (const char c : id) {
        // The cast to unsigned char is needed because toupper is undefined for negative values.
        // The file writes its hexadecimal in capitals.
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(text.find("/ID [ <" + upper + "> <" + upper + "> ]"), std::string::npos);
    EXPECT_NE(text.find("/Encrypt 10 0 R"), std::string::npos);
    // -4 is all ones except the two lowest bits, which the format reserves as zero, so no
    // permission is withheld.
    EXPECT_NE(text.find("/P -4\n"), std::string::npos);

    const auto locked = sample::open_text(text);
    ASSERT_TRUE(locked.file);
    // Opening without the password still yields a file, only without a decryptor, so callers must
    // test the decryptor and not just the file.
    EXPECT_FALSE(locked.file->decryptor);
    const auto opened = sample::open_text(text, options.password);
    ASSERT_TRUE(opened.file);
    ASSERT_TRUE(opened.file->decryptor);
    const auto original = sample::open_text(input.text);
    EXPECT_EQ(sample::decoded_streams(*opened.file), sample::decoded_streams(*original.file));
    const Object& info = opened.file->get(opened.file->trailer, "Info");
    EXPECT_EQ(opened.file->get(info, "Producer").string(), "Hand");
    // The catalog's extensions are replaced by the one of this handler.
    const Object& extensions = opened.file->get(opened.file->catalog(), "Extensions");
    EXPECT_TRUE(extensions.get("XYZ").is_null());
    // Level 8 over base version 1.7 is how a 1.7 file announces the revision 6 handler that qpdf
    // reports below.
    EXPECT_EQ(extensions.get("ADBE").get("ExtensionLevel").integer(), 8);
    EXPECT_EQ(extensions.get("ADBE").get("BaseVersion").name(), "1.7");

    const Folder folder;
    const auto path = folder.write("locked.pdf", bytes);
    const std::string password = "--password=" + options.password;
    const auto check = run_command("qpdf --check " + password + " " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    const auto shown = run_command("qpdf --show-encryption " + password + " " + shell_quoted(path) + " 2>&1");
    EXPECT_NE(shown.text.find("R = 6"), std::string::npos) << shown.text;
    EXPECT_NE(shown.text.find("stream encryption method: AESv3"), std::string::npos) << shown.text;
    // For this option exit status 0 means that a password is required; it does not mean that the
    // file was opened.
    EXPECT_EQ(run_command("qpdf --requires-password " + shell_quoted(path)).status, 0);
    const auto refused = run_command("qpdf --check " + shell_quoted(path) + " 2>&1");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.text.find("invalid password"), std::string::npos) << refused.text;
    const auto info_text = run_command("pdfinfo -upw " + shell_quoted(options.password) + " " + shell_quoted(path));
    EXPECT_NE(info_text.text.find("Finish Title"), std::string::npos) << info_text.text;
    EXPECT_NE(run_command("pdfinfo " + shell_quoted(path) + " 2>&1").status, 0);
    EXPECT_NE(run_command("pdftotext -upw " + shell_quoted(options.password) + " " + shell_quoted(path) + " -")
                  .text.find("Hello"),
              std::string::npos);

    // Fewer than 84 bytes are ignored: fresh material each time.
    options.random_bytes.resize(83);
    // With 83 bytes, one short, the supplied material is not used at all, so two runs over the
    // same input must differ.
    const std::vector<std::uint8_t> first = finish_pdf(input.bytes(), options);
    EXPECT_NE(finish_pdf(input.bytes(), options), first);
    EXPECT_TRUE(sample::open_text(text_of(first), options.password).file->decryptor);
    // A newer header version stays.
    options.random_bytes.clear();
    // 1.7 is a minimum for protected files: 1.4 is raised to it, 2.0 is kept.
    EXPECT_EQ(text_of(finish_pdf(sample_file("2.0").bytes(), options)).rfind("%PDF-2.0\n", 0), 0u);
}

TEST(PdfFinish, WhatDoesNotReadBackIsRefused) {
    FinishOptions password;
    password.password = "x";
    const PdfText input = sample_file();
    std::string direct_root = input.text;
    direct_root.replace(direct_root.find("/Root 1 0 R"), 11, "/Root <<>>  ");
    std::string no_catalog = input.text;
    no_catalog.replace(no_catalog.find("/Root 1 0 R"), 11, "/Root 6 0 R");
    // A protected result fed back in as input. It is refused even when the options carry the same
    // password, since that password is for the output and does not unlock the input.
    const std::vector<std::uint8_t> locked = finish_pdf(input.bytes(), password);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"not a PDF", sample::bytes_of("hello")},
        {"direct root", sample::bytes_of(direct_root)},
        {"missing catalog", sample::bytes_of(no_catalog)},
        {"encrypted", locked},
    };
    for (const auto& c : cases) {
        // Each input is tried with and without protection, so neither path can skip the read-back.
        for (const FinishOptions& options : {FinishOptions{}, password}) {
            try {
                (void)finish_pdf(c.bytes, options);
                // Reached only if nothing was thrown. An exception that is not a runtime_error
                // leaves the loop and fails the test as well.
                ADD_FAILURE() << c.what;
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), kNotReadBack) << c.what;
            }
        }
    }
}

TEST(PdfFinish, OffsetsPastTenDigitsAreRefused) {
    EXPECT_EQ(cross_reference_entry(0), "0000000000 00000 n \n");
    // The largest offset that fits ten digits. One more digit would make the entry 21 bytes long
    // and shift every entry after it, so the next value must throw.
    EXPECT_EQ(cross_reference_entry(9999999999ULL), "9999999999 00000 n \n");
    try {
        (void)cross_reference_entry(10000000000ULL);
        ADD_FAILURE() << "an eleven-digit offset was written";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The PDF would pass the size its cross-reference table can address.");
    }
    EXPECT_EQ(secure_random_bytes(0).size(), 0u);
    // 37 is no multiple of the 16-byte cipher block, so the length asked for is returned without
    // rounding.
    EXPECT_EQ(secure_random_bytes(37).size(), 37u);
    EXPECT_NE(secure_random_bytes(32), secure_random_bytes(32));
}

}  // namespace
}  // namespace velmor::pdf
