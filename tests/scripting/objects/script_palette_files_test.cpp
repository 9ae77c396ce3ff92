/*
 * Palettes make a round trip between scripts and files in a temporary folder: doc.savePalette
 * writes them, and either the C++ reader or doc.loadPalette on a second document takes them back
 * in. The fixture runs each script body against one document and gets the outcome as text, so a
 * boolean arrives as "true" and a thrown error as "error: " plus its message. Undo step counts
 * show which calls changed a document.
 */
#include "scripting/objects/script_document_object.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <QFileInfo>
#include <QTemporaryDir>

#include "formats/palette/palette_file_reader.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;

Document plain_document() {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(filled_layer(1, "Base", Rect{0, 0, 8, 8}, PixelFormat::rgba8(), 255));
    return document;
}

// The base constructor has already built the hidden window when add_document runs here. The folder
// belongs to one test, so the same file name can be used in several tests.
struct PaletteFileScripts : test::ScriptObjectsTest {
    QTemporaryDir folder;
    std::int64_t id = 0;
    PaletteFileScripts() { id = add_document(plain_document(), QStringLiteral("palette.png")); }
    QString script(const QString& body) { return text(id, body); }
    // The file's path inside the folder, quoted for a script.
    QString quoted(const QString& name) { return QStringLiteral("'%1'").arg(folder.filePath(name)); }
    // Binary mode keeps the bytes as given, and the stream closes on return, so a script run next
    // finds the complete file.
    void write_file(const QString& name, const std::string& content) {
        std::ofstream out(folder.filePath(name).toStdString(), std::ios::binary);
        out << content;
    }
};

TEST_F(PaletteFileScripts, SavedPaletteLoadsIntoAnotherDocument) {
    ASSERT_TRUE(folder.isValid());
    // The suffix in capitals must pick a format too, and the empty second name must keep its place
    // beside the second colour.
    EXPECT_EQ(script("doc.setPalette(['#102030', '#fff'], {names: ['Ink', '']});"
                     "return doc.savePalette(" + quoted("sea.GPL") + ", 'Sea');"),
              QStringLiteral("true"));
    // Reading with the C++ reader checks the saved file by itself, before doc.loadPalette is
    // relied on.
    const palette_io::PaletteFileData file =
        palette_io::read_palette_file(folder.filePath(QStringLiteral("sea.GPL")).toStdString());
    EXPECT_EQ(file.name, "Sea");
    // #102030 is 16, 32, 48, and the short form #fff widens to 255 in each channel.
    EXPECT_EQ(file.colors, (std::vector<RgbColor>{{16, 32, 48}, {255, 255, 255}}));
    EXPECT_EQ(file.names, (std::vector<std::string>{"Ink", ""}));

    const std::int64_t other = add_document(plain_document(), QStringLiteral("other.png"));
    // Arrays inside the outer join become comma lists, so the names Ink and '' appear as "Ink,".
    // No options are passed, hence enabled is true and the threshold 128.
    EXPECT_EQ(text(other, "var p = doc.loadPalette(" + quoted("sea.GPL") + ");"
                          "return [p.colors, p.names, p.enabled, p.alphaThreshold].join('|');"),
              QStringLiteral("#102030,#ffffff|Ink,|true|128"));
    // Checked before the further loads below, which could add steps of their own.
    EXPECT_EQ(undo_steps(other), 1U);
    // Options without names keep the file's names; given names win.
    EXPECT_EQ(text(other, "var p = doc.loadPalette(" + quoted("sea.GPL") + ", {enabled: false});"
                          "return [p.names, p.enabled, p.sourceBitDepth].join('|');"),
              QStringLiteral("Ink,|false|2"));
    EXPECT_EQ(text(other, "return doc.loadPalette(" + quoted("sea.GPL") + ", {names: ['a', 'b']}).names.join();"),
              QStringLiteral("a,b"));
}

TEST_F(PaletteFileScripts, EverySuffixWritesItsFormat) {
    ASSERT_TRUE(folder.isValid());
    const char* suffixes[] = {"pal", "gpl", "hex", "act", "aco"};
    for (const char* suffix : suffixes) {
        const QString name = QStringLiteral("p.%1").arg(QLatin1String(suffix));
        EXPECT_EQ(script("doc.setPalette(['#010203', '#fedcba']); return doc.savePalette(" + quoted(name) + ");"),
                  QStringLiteral("true"))
            << suffix;
        // The whole vector is compared, so an entry added as padding would fail as well as a wrong
        // colour. All six channel values differ, which exposes swapped channels: #fedcba must
        // return as 254, 220, 186.
        EXPECT_EQ(palette_io::read_palette_file(folder.filePath(name).toStdString()).colors,
                  (std::vector<RgbColor>{{1, 2, 3}, {254, 220, 186}}))
            << suffix;
    }
    // Saving changes nothing in the document.
    const std::size_t steps = undo_steps(id);
    EXPECT_EQ(script("return doc.savePalette(" + quoted("again.hex") + ");"), QStringLiteral("true"));
    EXPECT_EQ(undo_steps(id), steps);
}

TEST_F(PaletteFileScripts, FailuresCarryTheFileLayersSentence) {
    ASSERT_TRUE(folder.isValid());
    write_file(QStringLiteral("one.hex"), "x");
    // A readable file with one colour, so the cases that use it can fail only because of their
    // options.
    write_file(QStringLiteral("ok.hex"), "#abcdef\n");
    const struct {
        QString body;
        QString message;
    } cases[] = {
        {"doc.loadPalette('')", "Could not load palette: A palette file path is required"},
        {"doc.loadPalette(" + quoted("missing.gpl") + ")", "Could not load palette: Could not open palette file"},
        {"doc.loadPalette(" + quoted("one.hex") + ")", "Could not load palette: Unrecognized palette file format"},
        {"doc.loadPalette(" + quoted("ok.hex") + ", null)", "Palette options must be an object."},
        {"doc.loadPalette(" + quoted("ok.hex") + ", {names: []})", "Unknown or invalid palette option: names"},
        {"doc.loadPalette(" + quoted("ok.hex") + ", {colour: 1})", "Unknown or invalid palette option: colour"},
    };
    for (const auto& c : cases) {
        // The prefix marks a call that returned instead of throwing: its text would start with
        // "answered" and could not equal the expected error.
        EXPECT_EQ(script("var r = " + c.body + "; return 'answered ' + r;"), "error: " + c.message) << c.body.toStdString();
    }
    // Must come before the setPalette below, which succeeds and would blur the proof that failed
    // loads change nothing.
    EXPECT_EQ(undo_steps(id), 0U);
    EXPECT_EQ(script("return doc.getPalette();"), QString());

    // The folder "none" does not exist, and saving does not create it. The palette set here stays
    // on the document for the two saves that follow.
    EXPECT_EQ(script("doc.setPalette(['#fff']); return doc.savePalette(" + quoted("none/x.pal") + ");"),
              QStringLiteral("error: Could not save palette: Could not create palette file"));
    // The doubled backslash reaches the script as \n, so the name holds a real line break. The
    // check below shows that the refused save left no file behind.
    EXPECT_EQ(script("return doc.savePalette(" + quoted("x.gpl") + ", 'two\\nlines');"),
              QStringLiteral("error: Could not save palette: Palette names must be single lines of at most 4096 "
                             "UTF-8 bytes"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("x.gpl"))));
    // The same name is not stored by the other formats, so it does not matter there.
    EXPECT_EQ(script("return doc.savePalette(" + quoted("x.pal") + ", 'two\\nlines');"), QStringLiteral("true"));
}

}  // namespace
}  // namespace velmor::ui
