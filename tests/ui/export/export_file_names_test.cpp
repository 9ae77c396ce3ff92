// The file names and filters the save and export dialogs share.

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

#include "support/qt_print.h"
#include "ui/export/export_file_names.h"
#include "ui/open/file_format_table.h"

namespace velmor::ui {
namespace {

// Runs each name through suggested_file_base_name with "Untitled" as the fallback, which is used
// only when the name itself is empty.
TEST(ExportFileNames, SuggestedBaseNames) {
    struct Case {
        QString name;
        QString expected;
    };
    // U+2067 and U+2069 are invisible Unicode marks that isolate right-to-left text. They may
    // surround a displayed title but must not reach a file name.
    const QString isolated = QString(QChar(0x2067)) + QStringLiteral("Karte") + QChar(0x2069);
    // Directories go first, with backslashes counting as separators too, then only the last
    // suffix: "plan.v2.psd" keeps "plan.v2". The suffix need not be a known format, as
    // "photo.final" shows. ".hidden" is all suffix and gives an empty string, not the fallback, so
    // callers can still receive an empty name.
    for (const Case& c : {Case{QString(), QStringLiteral("Untitled")}, Case{QStringLiteral("photo"), QStringLiteral("photo")},
                          Case{QStringLiteral("photo.final"), QStringLiteral("photo")},
                          Case{QStringLiteral("/tmp/scan.png"), QStringLiteral("scan")},
                          Case{QStringLiteral("C:\\work\\plan.v2.psd"), QStringLiteral("plan.v2")},
                          Case{isolated, QStringLiteral("Karte")}, Case{QStringLiteral(".hidden"), QString()}}) {
        EXPECT_EQ(suggested_file_base_name(c.name, QStringLiteral("Untitled")), c.expected) << c.name.toStdString();
    }
}

// A path that already ends in a known extension comes back unchanged, even if the filter names
// another format. Otherwise the filter's first usable pattern picks the format, and .psd is used
// when there is none.
TEST(ExportFileNames, DefaultExtensionFollowsTheSelectedFilterAndKnownExtensionsOnly) {
    struct Case {
        QString path;
        QString filter;
        QString expected;
    };
    const QString jpeg = QStringLiteral("JPEG Image (*.jpg *.jpeg)");
    // The format's own default extension is appended, not the one spelled in the pattern: "*.tiff"
    // alone still gives .tif, and "*.jpeg" alone gives .jpg. An upper-case .PNG is recognised
    // without being rewritten, and .xcf.gz counts as known.
    const Case cases[] = {
        {QStringLiteral("/tmp/out"), jpeg, QStringLiteral("/tmp/out.jpg")},
        {QStringLiteral("/tmp/out"), QStringLiteral("TIFF Image (*.tif *.tiff)"), QStringLiteral("/tmp/out.tif")},
        {QStringLiteral("/tmp/out"), QStringLiteral("TIFF Image (*.tiff)"), QStringLiteral("/tmp/out.tif")},
        {QStringLiteral("/tmp/out"), QString(), QStringLiteral("/tmp/out.psd")},
        {QStringLiteral("/tmp/out.webp"), jpeg, QStringLiteral("/tmp/out.webp")},
        {QStringLiteral("/tmp/out.PNG"), jpeg, QStringLiteral("/tmp/out.PNG")},
        {QStringLiteral("/tmp/art.xcf.gz"), jpeg, QStringLiteral("/tmp/art.xcf.gz")},
        // A dot in a name is no extension unless a format has it.
        {QStringLiteral("/tmp/Report v1.2"), jpeg, QStringLiteral("/tmp/Report v1.2.jpg")},
        {QStringLiteral("/tmp/Report v1.2"), QString(), QStringLiteral("/tmp/Report v1.2.psd")},
        // A pattern followed by a letter or digit does not count, a later one does.
        {QStringLiteral("/tmp/out"), QStringLiteral("Odd (*.pngx *.gif)"), QStringLiteral("/tmp/out.gif")},
        {QStringLiteral("/tmp/out"), QStringLiteral("Odd (*.jpg2)"), QStringLiteral("/tmp/out.psd")},
        {QStringLiteral("/tmp/out"), QStringLiteral("*.jpeg"), QStringLiteral("/tmp/out.jpg")},
    };
    for (const Case& c : cases) {
        // The filter is printed with the path because many rows share "/tmp/out" and differ only
        // in the filter.
        EXPECT_EQ(path_with_default_extension(c.path, c.filter), c.expected) << c.path.toStdString() << " | " << c.filter.toStdString();
    }
}

// Checks two lookups on the same path: the extension it carries and the save filter that covers
// it. A path may have the first without the second.
TEST(ExportFileNames, ExtensionsAndSaveFilters) {
    struct Case {
        QString path;
        QString extension;
        QString save_filter;
    };
    // Extensions come back in lower case, and a compression suffix is skipped, so "art.XCF.BZ2"
    // gives "xcf". The dot in the directory "/a.b" does not count. Several extensions can share
    // one filter: apng falls under PNG and psb under the Photoshop document entry. For xcf and cr2
    // the filter is empty although the extension is found.
    const Case cases[] = {
        {QStringLiteral("/a/photo.PNG"), QStringLiteral("png"), QStringLiteral("PNG Image (*.png)")},
        {QStringLiteral("/a/art.XCF.BZ2"), QStringLiteral("xcf"), QString()},
        {QStringLiteral("/a.b/noext"), QString(), QString()},
        {QStringLiteral("/a/anim.apng"), QStringLiteral("apng"), QStringLiteral("PNG Image (*.png)")},
        {QStringLiteral("/a/t.psdt"), QStringLiteral("psdt"), QStringLiteral("Photoshop Template (*.psdt)")},
        {QStringLiteral("/a/big.psb"), QStringLiteral("psb"), QStringLiteral("Photoshop Document (*.psd *.psb)")},
        {QStringLiteral("/a/shot.cr2"), QStringLiteral("cr2"), QString()},
        {QStringLiteral("/a/i.tiff"), QStringLiteral("tiff"), QStringLiteral("TIFF Image (*.tif *.tiff)")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extension_for_path(c.path), c.extension) << c.path.toStdString();
        EXPECT_EQ(save_file_filter_for_path(c.path), c.save_filter) << c.path.toStdString();
    }
}

TEST(ExportFileNames, ExportFilterListsTheFlatFormatsInTableOrder) {
    // Qt file dialogs separate the filters in one string with two semicolons, so each piece is one
    // format entry.
    const QStringList entries = export_image_filter().split(QStringLiteral(";;"));
    // Has to be an ASSERT, as the indexing below would run past the end of a shorter list.
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries[0], QStringLiteral("PNG Image (*.png)"));
    EXPECT_EQ(entries[1], QStringLiteral("JPEG Image (*.jpg *.jpeg)"));
    EXPECT_TRUE(entries.contains(QStringLiteral("PDF Document (*.pdf)")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Amiga IFF Image (*.lbm *.iff)")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Radiance HDR Image (*.hdr)")));
    for (const QString& entry : entries) {
        // These are plain, case-sensitive substring checks, so "*.*" is matched literally and
        // rules out a catch-all entry.
        for (const char* absent : {"Photoshop", "Aseprite", "OpenRaster", "GIMP", "*.*", "JPEG XR"}) {
            EXPECT_FALSE(entry.contains(QLatin1String(absent))) << entry.toStdString();
        }
    }
    // Every export entry is a savable table row with its save extensions.
    int exported = 0;
    // Export implies save, but not the other way round. Comparing the number of flagged rows with
    // the number of filter entries catches a row that was left out or listed twice; the names
    // themselves are not compared here.
    for (const FileFormatEntry& entry : file_format_entries()) {
        if (entry.offered_for_export) {
            EXPECT_TRUE(entry.offered_for_save) << entry.display_name;
            ++exported;
        }
    }
    EXPECT_EQ(exported, entries.size());
}

// Checks how a free-form name is turned into one usable as a single file name. An extension is
// left in place, unlike in the base name test above.
TEST(ExportFileNames, SanitizedFileNames) {
    struct Case {
        QString name;
        QString expected;
    };
    // Each of the nine reserved characters becomes one underscore, as do tabs and line breaks.
    // Blanks at both ends and trailing dots are cut, while inner spaces and non-ASCII letters
    // stay. "..." loses everything, so the result can be empty and a caller has to allow for that.
    const Case cases[] = {
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
        {QStringLiteral("tab\there\nline"), QStringLiteral("tab_here_line")},
        {QStringLiteral("  Ébauche nº 2 . . "), QStringLiteral("Ébauche nº 2")},
        {QStringLiteral("..."), QString()},
        {QString(QChar(0x2067)) + QStringLiteral("نقشه") + QChar(0x2069), QStringLiteral("نقشه")},
        {QStringLiteral("layer.png"), QStringLiteral("layer.png")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitized_file_name(c.name), c.expected) << c.name.toStdString();
    }
}

// One visible layer is enough wherever it sits in the stack; no layers at all, or only hidden
// ones, gives false.
TEST(ExportFileNames, AVisibleTopLevelFrameLayer) {
    struct Case {
        std::vector<bool> visible;  // one pixel layer each, bottom first
        bool expected;
    };
    for (const Case& each : {Case{{}, false}, Case{{false}, false}, Case{{true}, true}, Case{{false, true}, true},
                             Case{{false, false}, false}}) {
        // A new document for each case keeps layers from an earlier row out of the count.
        Document document(4, 4, PixelFormat::rgba8());
        for (const bool shown : each.visible) {
            // Visibility is set for true as well as false, so the test does not depend on a new
            // layer's default.
            document.add_pixel_layer("frame", PixelBuffer(4, 4, PixelFormat::rgba8()))->set_visible(shown);
        }
        // Only the layer count is printed, so a failure with 2 can be either two-layer row; the
        // expected value in gtest's message tells which.
        EXPECT_EQ(has_visible_top_level_layer(document), each.expected) << each.visible.size();
    }
}

}  // namespace
}  // namespace velmor::ui
