// Opening PDF files: the header search, classic tables with every line end,
// cross-reference streams, hybrid files, Prev chains with loops and freed
// objects, repair by scanning for damaged or missing cross-reference data,
// and the security handler's set-up for encrypted files.

#include "formats/pdf/pdf_file.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmor::pdf {
namespace {

using sample::kDamaged;
using sample::open_text;
using sample::PdfText;

// These three objects refer to each other by fixed numbers, so they must be added as objects 1, 2
// and 3.
constexpr std::string_view kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr std::string_view kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
constexpr std::string_view kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";

// Builds the smallest file with one page and leaves the cross-reference data to the caller. The
// prefix goes in before the first add, because the recorded offsets count from the start of the
// text and a later insertion would leave them too small.
PdfText one_page(std::string prefix = {}) {
    PdfText pdf;
    pdf.text = prefix + pdf.text;
    pdf.add(1, kCatalog);
    pdf.add(2, kPages);
    pdf.add(3, kPage);
    return pdf;
}

// Matches a whole warning, not a part of one.
bool has(const std::vector<std::string>& warnings, std::string_view text) {
    return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
}

// A cross-reference stream without filters: rows of type, two-byte offset
// and one-byte index (W [1 2 1]).
std::string xref_stream_object(std::uint32_t number, const std::vector<std::array<unsigned, 3>>& rows,
                               std::string_view entries) {
    // Each row becomes four bytes, the offset with its high byte first: 300 is 0x012C and is
    // written as 01 2C. Two bytes reach only 65535, so files built with this helper must stay
    // below 64 KiB.
    std::string data;
    for (const auto& row : rows) {
        data.push_back(static_cast<char>(row[0]));
        data.push_back(static_cast<char>(row[1] >> 8));
        data.push_back(static_cast<char>(row[1] & 0xFF));
        data.push_back(static_cast<char>(row[2]));
    }
    // Length counts the rows alone, without the line end before endstream. The caller's entries
    // must supply W [1 2 1], and an Index wherever the rows do not start at object 0.
    return std::to_string(number) + " 0 obj\n<< /Type /XRef /Length " + std::to_string(data.size()) + " " +
           std::string(entries) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

TEST(PdfFileStructure, HeaderLiesWithinTheFirst1032Bytes) {
    struct Case {
        std::size_t junk;
        bool opens;
    };
    // The five bytes of "%PDF-" must fit within the window: after 1027 bytes of junk they end at
    // byte 1032, the last one allowed, and after 1028 they end one byte too late.
    for (const Case& c : {Case{0, true}, Case{30, true}, Case{1027, true}, Case{1028, false}}) {
        PdfText pdf = one_page(std::string(c.junk, 'x'));
        pdf.table("/Size 4 /Root 1 0 R");
        const auto opened = open_text(pdf.text);
        ASSERT_EQ(opened.file.has_value(), c.opens) << c.junk;
        if (c.opens) {
            EXPECT_EQ(opened.file->version, "1.7");
            // gtest evaluates the streamed message only when the expectation fails, so front() is
            // reached only with a warning in the list.
            EXPECT_TRUE(opened.warnings.empty()) << c.junk << ": " << opened.warnings.front();
            EXPECT_FALSE(opened.file->rescanned) << c.junk;
            ASSERT_EQ(opened.file->pages.size(), 1u) << c.junk;
            EXPECT_EQ(opened.file->pages[0].media_box, (std::array<double, 4>{0, 0, 200, 100}));
        }
    }
    // Without a header there is no file at all, and the same goes for empty input. The bare
    // "%PDF-" below is enough to open one, with an empty version and no pages.
    EXPECT_FALSE(File::open(sample::bytes_of("GIF89a"), nullptr).has_value());
    EXPECT_FALSE(File::open({}, nullptr).has_value());
    const auto bare = File::open(sample::bytes_of("%PDF-"), nullptr);
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->pages.empty());
    EXPECT_TRUE(bare->version.empty());
}

TEST(PdfFileStructure, TableEntriesWithAnyLineEnd) {
    // The two-character ends give the standard entry of 20 bytes; a lone line feed or carriage
    // return gives 19, so a reader stepping by a fixed 20 bytes would drift by one byte per entry.
    for (const std::string_view end : {"\r\n", " \n", " \r", "\n", "\r"}) {
        PdfText pdf = one_page();
        pdf.table("/Size 4 /Root 1 0 R", {}, end);
        const auto opened = open_text(pdf.text);
        ASSERT_TRUE(opened.file);
        // The character code is printed because a line end would be invisible in the message. It
        // is only a hint: "\r\n" and "\r" both show 13.
        EXPECT_FALSE(opened.file->rescanned) << int(end[0]);
        // Objects 1 to 3; free entries get no location.
        EXPECT_EQ(opened.file->locations.size(), 3u) << int(end[0]);
        EXPECT_TRUE(opened.warnings.empty()) << int(end[0]);
        EXPECT_EQ(opened.file->pages.size(), 1u) << int(end[0]);
    }
}

TEST(PdfFileStructure, IncrementalUpdatesAndPrevChains) {
    // A newer table marking object 5 free keeps the older location; a newer
    // object 4 wins over the older one.
    PdfText pdf = one_page();
    pdf.add(4, "(old four)");
    pdf.add(5, "(five)");
    // This table is written while offsets[4] still points at the old object, so it keeps the old
    // location. The add that follows moves offsets[4] to the new one for the update section.
    const std::size_t first = pdf.table("/Size 6 /Root 1 0 R");
    pdf.add(4, "(new four)");
    // Taken before the section is appended, so that startxref can point at its xref keyword.
    const std::size_t update = pdf.text.size();
    // The subsection "4 2" covers two objects from number 4 on: object 4 at its new place and
    // object 5 marked free.
    pdf.text += "xref\n4 2\n" + sample::xref_entry(pdf.offsets[4], 'n') + sample::xref_entry(0, 'f') +
                "trailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(first) + " /Info 4 0 R >>\nstartxref\n" +
                std::to_string(update) + "\n%%EOF\n";
    const auto opened = open_text(pdf.text);
    ASSERT_TRUE(opened.file);
    const File& file = *opened.file;
    EXPECT_TRUE(opened.warnings.empty());
    EXPECT_EQ(file.object({4, 0}).string(), "new four");
    EXPECT_EQ(file.object({5, 0}).string(), "five");
    // Info stands only in the newest trailer, so this shows that it survives the reading of the
    // older one.
    EXPECT_EQ(file.trailer.get("Info").reference(), (Reference{4, 0}));
    EXPECT_TRUE(file.trailer.get("Prev").is_null());  // as the oldest section left it
    EXPECT_EQ(file.pages.size(), 1u);
}

TEST(PdfFileStructure, PrevLoopsReadEachSectionOnce) {
    // Section B (object 3) is written first and points at A; A (objects 1
    // and 2) points back at B.
    PdfText pdf = one_page();
    const std::size_t b = pdf.text.size();
    // The offset of A is not known yet, so ten characters hold its place.
    pdf.text += "xref\n3 1\n" + sample::xref_entry(pdf.offsets[3], 'n') + "trailer\n<< /Prev PPPPPPPPPP >>\n";
    const std::size_t a = pdf.text.size();
    pdf.text += "xref\n1 2\n" + sample::xref_entry(pdf.offsets[1], 'n') + sample::xref_entry(pdf.offsets[2], 'n') +
                "trailer\n<< /Size 4 /Root 1 0 R /Prev " + std::to_string(b) + " >>\nstartxref\n" +
                std::to_string(a) + "\n%%EOF\n";
    // The number is padded with zeros to the same ten characters, 400 becoming 0000000400, so that
    // nothing after it moves and the offsets already taken stay right.
    std::string a_text = std::to_string(a);
    pdf.text.replace(pdf.text.find("PPPPPPPPPP"), 10, std::string(10 - a_text.size(), '0') + a_text);
    const auto opened = open_text(pdf.text);
    ASSERT_TRUE(opened.file);
    EXPECT_TRUE(opened.warnings.empty());
    // Object 3 is listed only in B, so three locations mean that B was read as well, and the
    // reader still ended when B led back to A.
    EXPECT_EQ(opened.file->locations.size(), 3u);
    EXPECT_EQ(opened.file->pages.size(), 1u);
}

TEST(PdfFileStructure, AtMost1024SectionsAreRead) {
    // 1,100 updates, each adding one object in a section of its own, and a
    // newest section with the catalog: 1,024 sections are read.
    PdfText pdf = one_page();
    std::size_t previous = pdf.table("/Size 4 /Root 1 0 R", {1});
    // Adds objects 100 to 1199, each section pointing through Prev at the one before it.
    for (std::uint32_t i = 0; i < 1100; ++i) {
        const std::uint32_t number = 100 + i;
        pdf.add(number, "(" + std::to_string(number) + ")");
        const std::size_t at = pdf.text.size();
        pdf.text += "xref\n" + std::to_string(number) + " 1\n" + sample::xref_entry(pdf.offsets[number], 'n') +
                    "trailer\n<< /Size 1200 /Root 1 0 R /Prev " + std::to_string(previous) + " >>\n";
        previous = at;
    }
    // The newest section lists objects 1 to 3 again, because the first table lies beyond the limit
    // and its entries are not reached.
    const std::size_t newest = pdf.text.size();
    pdf.text += "xref\n1 3\n" + sample::xref_entry(pdf.offsets[1], 'n') + sample::xref_entry(pdf.offsets[2], 'n') +
                sample::xref_entry(pdf.offsets[3], 'n') + "trailer\n<< /Size 1200 /Root 1 0 R /Prev " +
                std::to_string(previous) + " >>\nstartxref\n" + std::to_string(newest) + "\n%%EOF\n";
    const auto opened = open_text(pdf.text);
    ASSERT_TRUE(opened.file);
    const File& file = *opened.file;
    EXPECT_TRUE(opened.warnings.empty());
    EXPECT_FALSE(file.rescanned);
    // The newest section gives three locations and the 1,023 updates read after it one each.
    EXPECT_EQ(file.locations.size(), 3u + 1023u);
    // Reading goes back from object 1199, so the 1,023rd update holds 1199 - 1022 = 177, and 176
    // is the first one left out.
    EXPECT_EQ(file.object({177, 0}).string(), "177");
    EXPECT_TRUE(file.object({176, 0}).is_null());
    EXPECT_EQ(file.pages.size(), 1u);
}

TEST(PdfFileStructure, CrossReferenceStreamsAndHybridFiles) {
    {
        // W [1 2 1] without Index covers objects 0 to Size - 1.
        PdfText pdf = one_page();
        // The stream lists itself as object 4, so its offset has to be known before it is built.
        const std::size_t at = pdf.text.size();
        pdf.text += xref_stream_object(
            4, {{0, 0, 0}, {1, unsigned(pdf.offsets[1]), 0}, {1, unsigned(pdf.offsets[2]), 0},
                {1, unsigned(pdf.offsets[3]), 0}, {1, unsigned(at), 0}},
            "/W [1 2 1] /Size 5 /Root 1 0 R");
        pdf.text += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        const auto opened = open_text(pdf.text);
        ASSERT_TRUE(opened.file);
        EXPECT_TRUE(opened.warnings.empty());
        EXPECT_FALSE(opened.file->rescanned);
        // Five rows but four locations, as row 0 is free.
        EXPECT_EQ(opened.file->locations.size(), 4u);
        EXPECT_EQ(opened.file->trailer.get("W").array()->size(), 3u);  // the whole stream dictionary
        EXPECT_EQ(opened.file->pages.size(), 1u);

        // Widths are truncated.
        std::string fractions = pdf.text;
        // The widths become 1, 2 and 1 again. The longer text shifts no offset in use, because the
        // objects, and the start of the stream itself, lie before it.
        fractions.replace(fractions.find("/W [1 2 1]"), 10, "/W [1.9 2.99 1.5]");
        const auto truncated = open_text(fractions);
        EXPECT_FALSE(truncated.file->rescanned);
        EXPECT_EQ(truncated.file->locations.size(), 4u);

        // Widths adding up to more than 32 bytes refuse the stream.
        std::string wide = pdf.text;
        // 1 + 30 + 4 = 35 bytes a row.
        wide.replace(wide.find("/W [1 2 1]"), 10, "/W [1 30 4]");
        const auto refused = open_text(wide);
        ASSERT_TRUE(refused.file);
        EXPECT_TRUE(refused.file->rescanned);
        EXPECT_TRUE(has(refused.warnings, kDamaged));
        EXPECT_EQ(refused.file->pages.size(), 1u);  // the catalog is found by its type
    }
    {
        // A hybrid file: the table's trailer points at a stream holding
        // object 4 and a wrong entry for object 3 (the table wins), and its
        // Prev at an older table with object 6.
        PdfText pdf = one_page();
        pdf.add(4, "(from the stream)");
        pdf.add(6, "(from the older table)");
        const std::size_t older = pdf.text.size();
        pdf.text += "xref\n6 1\n" + sample::xref_entry(pdf.offsets[6], 'n') + "trailer\n<< /Size 7 >>\n";
        const std::size_t stream_at = pdf.text.size();
        // Index [3 2] covers objects 3 and 4. The row for object 3 deliberately carries the offset
        // of object 1, so if the stream won over the table, object 3 would turn out to be the
        // catalog.
        pdf.text += xref_stream_object(9, {{1, unsigned(pdf.offsets[1]), 0}, {1, unsigned(pdf.offsets[4]), 0}},
                                       "/W [1 2 1] /Index [3 2] /Size 10");
        const std::size_t table_at = pdf.text.size();
        // The main table lists objects 0 to 3 only, so object 4 can come only from the stream and
        // object 6 only from the older table.
        pdf.text += "xref\n0 4\n" + sample::xref_entry(0, 'f') + sample::xref_entry(pdf.offsets[1], 'n') +
                    sample::xref_entry(pdf.offsets[2], 'n') + sample::xref_entry(pdf.offsets[3], 'n') +
                    "trailer\n<< /Size 10 /Root 1 0 R /XRefStm " + std::to_string(stream_at) + " /Prev " +
                    std::to_string(older) + " >>\nstartxref\n" + std::to_string(table_at) + "\n%%EOF\n";
        const auto opened = open_text(pdf.text);
        ASSERT_TRUE(opened.file);
        const File& file = *opened.file;
        EXPECT_TRUE(opened.warnings.empty());
        EXPECT_EQ(file.object({4, 0}).string(), "from the stream");
        EXPECT_EQ(file.object({6, 0}).string(), "from the older table");
        // "Page" and not "Catalog" shows that the table's entry was used.
        EXPECT_EQ(file.object({3, 0}).get("Type").name(), "Page");
        EXPECT_FALSE(file.rescanned);
        EXPECT_EQ(file.pages.size(), 1u);
    }
}

TEST(PdfFileStructure, DamagedFilesAreRebuiltByScanning) {
    PdfText good = one_page();
    good.add(4, "(old)");
    good.table("/Size 5 /Root 1 0 R");
    // This text never gets a table, so scanning is the only way to find its objects.
    PdfText objects_only = one_page();
    objects_only.add(4, "(old)");
    // The second object 4 stands later in the text, and the later copy is the one expected.
    objects_only.add(4, "(appended)");
    struct Case {
        std::string_view label;
        std::string text;
        std::string_view four;  // object 4 after opening
    };
    std::string past_end = good.text;
    // "startxref\n" is ten characters long, so the replacement begins at the number itself. rfind
    // takes the last occurrence, and 999999 lies far beyond the end of this small file.
    past_end.replace(past_end.rfind("startxref\n") + 10, std::string::npos, "999999\n%%EOF\n");
    std::string shifted = good.text;
    // Ten blanks push everything from byte 15 on back by ten, so the table's offsets and startxref
    // now point ten bytes too early.
    shifted.insert(15, "          ");
    // The first "xref\n" is the table's own keyword, since the one inside startxref comes after
    // it. Everything from there on is cut off.
    std::string no_trailer = good.text.substr(0, good.text.find("xref\n"));
    // The truncated case keeps the keyword and 15 bytes of the table, so the table is begun but
    // has no trailer.
    const std::vector<Case> cases = {
        {"startxref past the end", past_end, "old"},
        {"offsets shifted", shifted, "old"},
        {"truncated after the objects", good.text.substr(0, good.text.find("xref\n") + 20), "old"},
        {"no cross-reference data and no trailer", no_trailer, "old"},
        {"an object appended twice", objects_only.text, "appended"},
    };
    for (const Case& c : cases) {
        const auto opened = open_text(c.text);
        ASSERT_TRUE(opened.file) << c.label;
        const File& file = *opened.file;
        EXPECT_TRUE(file.rescanned) << c.label;
        // The whole list is compared, so the damage must be reported exactly once and nothing else
        // with it.
        EXPECT_EQ(opened.warnings, std::vector<std::string>{std::string(kDamaged)}) << c.label;
        EXPECT_EQ(file.catalog().get("Type").name(), "Catalog") << c.label;
        ASSERT_EQ(file.pages.size(), 1u) << c.label;
        EXPECT_EQ(file.pages[0].media_box, (std::array<double, 4>{0, 0, 200, 100})) << c.label;
        EXPECT_EQ(file.object({4, 0}).string(), c.four) << c.label;
        // Without a warnings list the same file opens silently.
        EXPECT_EQ(File::open(sample::bytes_of(c.text), nullptr)->pages.size(), 1u) << c.label;
    }
}

TEST(PdfFileStructure, ObjectsInObjectStreamsAreLostWhenTheFileIsScanned) {
    PdfText pdf = one_page();
    // An object stream starts with pairs of object number and offset: here object 7 at offset 0,
    // counted from First. "7 0 " is four characters long, hence First 4.
    const std::string packed = "7 0 << /Hello 1 >>";
    pdf.add(5, "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
                   "\nendstream");
    const std::size_t at = pdf.text.size();
    // Index [1 7] gives the rows to objects 1 to 7. Object 4 does not exist and is free; the last
    // row has type 2, which places object 7 in object stream 5 at index 0.
    pdf.text += xref_stream_object(
        6, {{1, unsigned(pdf.offsets[1]), 0}, {1, unsigned(pdf.offsets[2]), 0}, {1, unsigned(pdf.offsets[3]), 0},
            {0, 0, 0}, {1, unsigned(pdf.offsets[5]), 0}, {1, unsigned(at), 0}, {2, 5, 0}},
        "/W [1 2 1] /Index [1 7] /Size 8 /Root 1 0 R");
    pdf.text += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    const auto opened = open_text(pdf.text);
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(opened.file->object({7, 0}).get("Hello").integer(), 1);
    EXPECT_TRUE(opened.warnings.empty());

    std::string broken = pdf.text;
    // Widths adding up to 35 bytes refuse the cross-reference stream, which forces the scan.
    broken.replace(broken.find("/W [1 2 1]"), 10, "/W [1 30 4]");
    const auto scanned = open_text(broken);
    ASSERT_TRUE(scanned.file);
    EXPECT_TRUE(has(scanned.warnings, kDamaged));
    // A scan looks for objects written out in the file's own bytes, and object 7 has no such text
    // of its own. Object 5, the stream around it, does and is found.
    EXPECT_TRUE(scanned.file->object({7, 0}).is_null());
    EXPECT_NE(scanned.file->object({5, 0}).stream(), nullptr);
    EXPECT_EQ(scanned.file->pages.size(), 1u);
}

TEST(PdfFileStructure, EncryptedFilesOpenWithoutADecryptor) {
    constexpr std::string_view kPassword = "This PDF is password protected and the password did not unlock it.";
    constexpr std::string_view kCustom = "This PDF uses a custom security handler Velmor cannot open.";
    struct Case {
        std::string_view label;
        std::string_view encrypt;
        std::string_view warning;
        bool encrypt_metadata;
    };
    // The first two cases use the standard handler, so the warning is about the password; an
    // unknown handler gets a warning of its own, as no password could help there.
    const std::vector<Case> cases = {
        {"standard handler", "<< /Filter /Standard /V 2 /R 3 /Length 128 /O <00> /U <00> /P -4 >>", kPassword, true},
        {"crypt filters without metadata",
         "<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF "
         "/EncryptMetadata false /O <00> /U <00> /P -4 >>",
         kPassword, false},
        {"custom handler", "<< /Filter /Acme /V 2 >>", kCustom, true},
    };
    for (const Case& c : cases) {
        PdfText pdf = one_page();
        pdf.add(8, c.encrypt);
        // The Encrypt dictionary is object 8, which is the reference the file is expected to keep.
        pdf.table("/Size 9 /Root 1 0 R /Encrypt 8 0 R /ID [<0123> <4567>]");
        const auto opened = open_text(pdf.text, "wrong");
        ASSERT_TRUE(opened.file) << c.label;
        const File& file = *opened.file;
        // The file stays marked as encrypted although no decryptor was set up, so callers can tell
        // a locked file from a plain one.
        EXPECT_TRUE(file.encrypted) << c.label;
        EXPECT_FALSE(file.decryptor.has_value()) << c.label;
        EXPECT_EQ(file.encrypt_ref, (Reference{8, 0})) << c.label;
        // True unless the dictionary says otherwise, as in the crypt filter case.
        EXPECT_EQ(file.encrypt_metadata, c.encrypt_metadata) << c.label;
        EXPECT_EQ(opened.warnings, std::vector<std::string>{std::string(c.warning)}) << c.label;
        // PDF encryption covers strings and streams only. The page tree is made of dictionaries,
        // numbers and references, so it can be read without a key.
        EXPECT_EQ(file.pages.size(), 1u) << c.label;

        // The same file must open without a list to put the warning in.
        const auto silent = File::open(pdf.bytes(), nullptr, "wrong");
        ASSERT_TRUE(silent) << c.label;
        EXPECT_TRUE(silent->encrypted) << c.label;
    }

    PdfText plain = one_page();
    // A null value in a PDF dictionary counts as a missing entry, so this file is not encrypted.
    plain.table("/Size 4 /Root 1 0 R /Encrypt null");
    const auto opened = open_text(plain.text);
    EXPECT_FALSE(opened.file->encrypted);
    EXPECT_TRUE(opened.warnings.empty());
}

}  // namespace
}  // namespace velmor::pdf
