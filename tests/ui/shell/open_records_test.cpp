// The records and file reads of the open road, and the failure reasons drawn
// from a file's bytes.

#include "ui/open/pdf_import.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/open_records.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace velmor::ui {
namespace {

// The length is passed on its own because the content may hold zero bytes, at which a plain C
// string would end. The QFile closes when the function returns, so the bytes are written out
// before a reader opens the path.
QString write_file(const velmor::test::ScratchFolder& folder, const char* name, const std::string& content) {
    const QString path = QString::fromStdString((folder / name).string());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content.data(), qsizetype(content.size()));
    return path;
}

TEST(OpenRecords, HeadAndWholeFileReads) {
    const velmor::test::ScratchFolder folder;
    const QString ten = write_file(folder, "ten.bin", "0123456789");
    // The head read stops at 1024 bytes: a file of 10 comes back whole, one of 5000 is cut, and
    // the whole-file read returns all 5000.
    EXPECT_EQ(read_file_head_bytes(ten).size(), 10u);
    const QString big = write_file(folder, "big.bin", std::string(5000, 'x'));
    EXPECT_EQ(read_file_head_bytes(big).size(), 1024u);
    EXPECT_EQ(read_all_file_bytes(big).size(), 5000u);
    const QString missing = QString::fromStdString((folder / "missing.png").string());
    // The two reads report failure differently. The head read returns an empty result, so its
    // callers cannot tell a missing file from an empty one by that alone; the whole-file read
    // throws.
    EXPECT_TRUE(read_file_head_bytes(missing).empty());
    // Caught by hand rather than with EXPECT_THROW, because the message, including the path, is
    // checked as well.
    try {
        (void)read_all_file_bytes(missing);
        FAIL() << "a missing file was read";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to open file: " + missing.toStdString());
    }
    // A FIFO is no regular file: neither read waits for a writer.
    const QString fifo = QString::fromStdString((folder / "fifo.png").string());
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(read_file_head_bytes(fifo).empty());
    EXPECT_THROW((void)read_all_file_bytes(fifo), std::runtime_error);
    // An empty path and a folder have no stamp. For a file left unchanged, two calls must compare
    // equal.
    EXPECT_FALSE(file_stamp(QString()));
    EXPECT_FALSE(file_stamp(QString::fromStdString(folder.path().string())));
    EXPECT_EQ(file_stamp(ten), file_stamp(ten));
}

TEST(OpenRecords, MovingAResultEmptiesItsListsAndStrings) {
    OpenDocumentResult first;
    first.file_name = QStringLiteral("a.png");
    first.extension = QStringLiteral("png");
    first.notes = {QStringLiteral("one")};
    first.page_notes = {QStringLiteral("page")};
    first.suggested_extension = QStringLiteral("png");
    first.cmyk_open_profile.profile_name = QStringLiteral("Coated");
    first.extra_documents.push_back({});
    first.text_recognition = RecognizeTextChoice{};
    first.text_recognition->font_family = QStringLiteral("Liberation Serif");
    // The language leaves a moved-from string or list valid but unspecified, and a moved-from
    // std::optional still holds a value. The checks on first below therefore ask for more than a
    // member-by-member move promises, above all the last one, where text_recognition must be
    // disengaged.
    OpenDocumentResult second = std::move(first);
    EXPECT_EQ(second.file_name, QStringLiteral("a.png"));
    EXPECT_EQ(second.notes.size(), 1);
    EXPECT_EQ(second.extra_documents.size(), 1u);
    ASSERT_TRUE(second.text_recognition.has_value());
    EXPECT_EQ(second.text_recognition->font_family, QStringLiteral("Liberation Serif"));
    EXPECT_TRUE(first.file_name.isEmpty());
    EXPECT_TRUE(first.extension.isEmpty());
    EXPECT_TRUE(first.notes.isEmpty());
    EXPECT_TRUE(first.page_notes.isEmpty());
    EXPECT_TRUE(first.suggested_extension.isEmpty());
    EXPECT_TRUE(first.cmyk_open_profile.profile_name.isEmpty());
    EXPECT_TRUE(first.extra_documents.empty());
    EXPECT_FALSE(first.text_recognition.has_value());
}

TEST(OpenRecords, ProfileDiffersNoteAndStoredPaths) {
    // The flag selects the longer ending, which names CMYK Proof and the formats; without it the
    // sentence speaks of CMYK saves in general.
    EXPECT_EQ(cmyk_profile_differs_note("A", "B", true),
              QStringLiteral("The file's CMYK profile A differs from the working CMYK profile B, which CMYK Proof and "
                             "CMYK JPEG, TIFF and PDF saves use"));
    EXPECT_EQ(cmyk_profile_differs_note("A", "B", false),
              QStringLiteral("The file's CMYK profile A differs from the working CMYK profile B, which CMYK saves use"));
    // An empty stored path does not match a real one. Otherwise the paths are compared by the
    // place they name and not as text, so a "." component makes no difference.
    EXPECT_FALSE(same_stored_path(QStringLiteral("/tmp/a.png"), QString()));
    EXPECT_TRUE(same_stored_path(QStringLiteral("/tmp/./a.png"), QStringLiteral("/tmp/a.png")));
}

TEST(OpenFailureMessages, ReasonsDrawnFromTheBytes) {
    const velmor::test::ScratchFolder folder;
    struct Case {
        const char* name;
        // The TIFF and the last case give their length, since they contain zero bytes. The GIF
        // literal does not, so its string ends before the first zero: seven bytes, which still
        // include the whole signature.
        std::string content;
        const char* extension;
        QString reason;
    };
    // The reason follows from the bytes, and the extension supplies the type the file claims to
    // be. A GIF can be opened, so its reason suggests the right extension; a RAR archive cannot,
    // so its reason says that. The TIFF header points to a directory at offset 8, whose entry
    // count in the last two bytes is 0. The three bytes of w.png match nothing, and the reader's
    // message passes through.
    const std::vector<Case> cases = {
        {"empty.png", "", "png", "The file is empty (0 bytes)."},
        {"x.jpg", "<!DOCTYPE html><html><body>Not found</body></html>", "jpg",
         "The file holds text, not image data: a web page or an error message saved under an image name."},
        {"x.png", "Rar!\x1a\x07", "png",
         "This is a RAR archive file, not PNG, and Velmor cannot open RAR archive files."},
        {"y.png", "GIF89a\1\0\1\0", "png", "This is a GIF file, not PNG. Give it the .gif extension and open it again."},
        {"z.tif", std::string("II\x2a\0\x08\0\0\0\0\0", 10), "tif", "The TIFF header or its first directory is damaged."},
        {"w.png", std::string("\0\1\2", 3), "png", "the reader's own words"},
    };
    for (const Case& c : cases) {
        const QString path = write_file(folder, c.name, c.content);
        EXPECT_EQ(open_failure_reason(QStringLiteral("the reader's own words"), path, c.extension), c.reason) << c.name;
    }
    // none.png was never written. A file that cannot be read raises an exception instead of
    // yielding a reason.
    EXPECT_THROW((void)open_failure_reason("x", QString::fromStdString((folder / "none.png").string()), "png"),
                 std::runtime_error);
}

TEST(OpenFailureMessages, SentencesWithAVariablePart) {
    // The test installs no translator, so each sentence must come out exactly as it went in, with
    // the quoted layer name in its place.
    EXPECT_EQ(translated_file_message("Layer 'Sky': invalid Gaussian blur radius; effect skipped"),
              QStringLiteral("Layer 'Sky': invalid Gaussian blur radius; effect skipped"));
    EXPECT_EQ(translated_file_message("Layer 'Sky' had no pixels"), QStringLiteral("Layer 'Sky' had no pixels"));
    const std::string prefix = "Some GIMP layer effects Velmor cannot reproduce were left out (";
    const std::string suffix = "); those layers show their pixels without them.";
    EXPECT_EQ(translated_file_message(prefix + "Drop Shadow" + suffix), QString::fromStdString(prefix + "Drop Shadow" + suffix));
    // Nothing stands between prefix and suffix here, so an empty variable part must survive too.
    EXPECT_EQ(translated_file_message(prefix + suffix), QString::fromStdString(prefix + suffix));
    EXPECT_TRUE(translated_file_message("").isEmpty());
    QString error;
    // a.pdf does not exist, yet the error speaks of the build: the lack of PDF support is reported
    // rather than the missing file. The test thus expects a build without PDF import.
    EXPECT_FALSE(load_pdf_document("a.pdf", PdfImportOptions{}, QString(), error));
    EXPECT_EQ(error, QStringLiteral("This build of Velmor cannot open PDF files."));
    EXPECT_FALSE(pdf_import_is_available());
}

}  // namespace
}  // namespace velmor::ui
