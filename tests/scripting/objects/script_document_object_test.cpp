/*
 * Runs short scripts against an open document and checks what the script sees and what changes in
 * the C++ model. Each test starts from the same five-layer document, which scripts reach as doc; a
 * returned value comes back as text, and a raised error as "error: " plus its message. Undo steps
 * and the modified flag are read on the C++ side to tell whether a run edited anything. Runs
 * within one test share the document, so later expectations build on earlier edits.
 */
#include "scripting/objects/script_document_object.h"

#include <gtest/gtest.h>

#include <string>

#include <QImage>
#include <QTemporaryDir>

#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// 24 × 16 RGBA: "Base" (id 1), a group "Twin" (id 2) holding "Inner" (3) and
// "Twin" (4), then a second top-level "Base" (5).
Document named_document() {
    Document document(24, 16, PixelFormat::rgba8());
    document.add_layer(filled_layer(1, "Base", Rect{0, 0, 24, 16}, PixelFormat::rgba8(), 255));
    std::vector<Layer> children;
    children.push_back(filled_layer(3, "Inner", Rect{0, 0, 2, 2}, PixelFormat::rgba8(), 0));
    // Shares its name with the group around it, so a lookup of "Twin" that gives 2 shows the group
    // is met before its children.
    children.push_back(filled_layer(4, "Twin", Rect{0, 0, 2, 2}, PixelFormat::rgba8(), 0));
    document.add_layer(group_layer(2, "Twin", std::move(children)));
    // The repeated name reveals the search order of findLayer: 1 is the lower "Base", 5 this upper
    // one.
    document.add_layer(filled_layer(5, "Base", Rect{0, 0, 1, 1}, PixelFormat::rgba8(), 0));
    document.set_active_layer(5);
    return document;
}

// The document is added in the constructor, so each test has its own copy and a valid id before
// its body starts.
struct DocumentScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    DocumentScripts() { id = add_document(named_document(), QStringLiteral("poster.png")); }
    QString script(const QString& body) { return text(id, body); }
};

TEST_F(DocumentScripts, Properties) {
    // The document ID is a string in scripts, hence String() around the number. layers counts
    // top-level layers only, 3 of the 5. Without an embedded profile the color profile reads as
    // sRGB.
    EXPECT_EQ(script("return [doc.id === String(" + QString::number(id) + "), doc.width, doc.height, doc.name,"
                     " doc.path === '', doc.importNotes.length, doc.bitDepth, doc.resolution, doc.colorProfile,"
                     " doc.cmykProof, doc.modified, doc.layers.length, doc.layers[0].name, doc.activeLayer.id].join('|');"),
              QStringLiteral("true|24|16|poster.png|true|0|8|300|sRGB IEC61966-2.1|false|false|3|Base|5"));
}

TEST_F(DocumentScripts, ColorProfileNamesTheEmbeddedProfile) {
    // The smallest profile that carries a text description tag.
    std::vector<std::uint8_t> icc(132 + 12, 0);
    const std::string description = "Wide Test RGB";
    // The tag count is a big-endian 32-bit number in bytes 128 to 131, after the 128-byte header,
    // so a count of 1 goes into the last of them.
    icc[131] = 1;  // one tag
    const std::size_t offset = icc.size();
    // Writes the highest byte first, as ICC numbers are big-endian: shifts of 24, 16, 8 and 0.
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            icc[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    // Leaves 12 bytes before the text, then 13 characters and a closing NUL: 144 + 12 + 13 + 1 =
    // 170 bytes.
    icc.resize(offset + 12 + description.size() + 1, 0);
    // The table entry holds signature, offset and size, here 144 and 170 - 144 = 26. The tag's
    // data repeats the signature at its start.
    put32(132, 0x64657363U);
    put32(136, static_cast<std::uint32_t>(offset));
    put32(140, static_cast<std::uint32_t>(icc.size() - offset));
    put32(offset, 0x64657363U);
    put32(offset + 8, static_cast<std::uint32_t>(description.size() + 1));
    std::copy(description.begin(), description.end(), icc.begin() + static_cast<std::ptrdiff_t>(offset + 12));
    document(id).color_state().icc_profile = icc;
    EXPECT_EQ(script("return doc.colorProfile;"), QStringLiteral("Wide Test RGB"));
    // 200 zero bytes give a tag count of 0, so there is no name to find. The fallback differs from
    // the sRGB name reported when no profile is embedded.
    document(id).color_state().icc_profile = std::vector<std::uint8_t>(200, 0);
    EXPECT_EQ(script("return doc.colorProfile;"), QStringLiteral("Unnamed profile"));
}

TEST_F(DocumentScripts, ClosedDocument) {
    // Reading width of a closed document raises, while name, path and importNotes still answer
    // with empty values, so the catch block can read them without raising again.
    EXPECT_EQ(script("try { gone.width; } catch (e) { return e.message + '|' + gone.name + '|' + gone.path + '|' +"
                     " gone.importNotes.length; }"),
              QStringLiteral("The document is no longer open.|||0"));
    EXPECT_EQ(script("gone.addLayer('x'); return 'added';"), QStringLiteral("error: The document is no longer open."));
}

TEST_F(DocumentScripts, GetLayerAndFindLayer) {
    // getLayer takes an ID and findLayer a name, and both reach into groups. Names match by case,
    // and a name that is not found gives undefined, where getLayer raises an error.
    EXPECT_EQ(script("return [doc.getLayer('4').name, doc.findLayer('Base').id, doc.findLayer('Twin').id,"
                     " doc.findLayer('base') === undefined, doc.findLayer('Inner').id].join(',');"),
              QStringLiteral("Twin,1,2,true,3"));
    // The whole string has to be a layer ID: " 1" would find layer 1 if spaces were trimmed. "99"
    // is well formed but belongs to no layer.
    for (const char* bad : {"12abc", "", "-1", "99", " 1"}) {
        EXPECT_EQ(script(QStringLiteral("doc.getLayer('%1'); return 'found';").arg(QString::fromLatin1(bad))),
                  QStringLiteral("error: Unknown layer ID: ") + QString::fromLatin1(bad))
            << bad;
    }
}

TEST_F(DocumentScripts, ActiveLayerTakesOnlyLayersOfThisDocument) {
    // Both documents use the same layer IDs, so the refusal below cannot come from an unknown ID;
    // it depends on which document the layer belongs to.
    const std::int64_t other = add_document(named_document(), QStringLiteral("other"));
    EXPECT_EQ(script("doc.activeLayer = doc.getLayer('3'); return doc.activeLayer.name;"), QStringLiteral("Inner"));
    EXPECT_EQ(document(id).active_layer_id(), 3U);
    EXPECT_EQ(undo_steps(id), 0U) << "choosing the active layer takes no undo step";
    EXPECT_FALSE(window.session_is_modified(session(id)));
    for (const QString& value : {QStringLiteral("docs['%1'].getLayer('1')").arg(other), QStringLiteral("'1'"),
                                 QStringLiteral("1"), QStringLiteral("doc")}) {
        EXPECT_EQ(script(QStringLiteral("doc.activeLayer = %1; return 'set';").arg(value)),
                  QStringLiteral("error: activeLayer needs a layer of this document."))
            << value.toStdString();
    }
}

TEST_F(DocumentScripts, AddLayerOnTopAndActive) {
    // An empty name becomes "Layer". The three top-level layers grow to five, the last one added
    // is active, and a new layer has no pixels, hence width 0.
    EXPECT_EQ(script("var a = doc.addLayer(''); var b = doc.addLayer('Ink');"
                     "return [a.name, b.name, doc.layers.length, doc.activeLayer.id === b.id, a.bounds.width].join(',');"),
              QStringLiteral("Layer,Ink,5,true,0"));
    const Document& doc = document(id);
    EXPECT_EQ(doc.layers().back().name(), "Ink");
    EXPECT_TRUE(doc.layers().back().pixels().empty());
    EXPECT_EQ(doc.layers().back().pixels().format(), PixelFormat::rgb8());
    EXPECT_EQ(undo_steps(id), 1U) << "one undo step for the run";
    EXPECT_TRUE(window.session_is_modified(session(id)));
    EXPECT_EQ(script("return [doc.modified, doc.canUndo, doc.canRedo].join(',');"), QStringLiteral("true,true,false"));
}

TEST_F(DocumentScripts, AddingRefusalsLeaveNoUndoStep) {
    struct Case {
        const char* body;
        const char* message;
    };
    // Options are checked key by key, so the array [1] fails on its index 0. Numbers are not
    // converted from text: scale '2' is refused although it reads as a number.
    const Case cases[] = {
        {"doc.importFilesAsLayers([]);", "importFilesAsLayers needs a file path or a non-empty array of paths."},
        {"doc.importFilesAsLayers(['/a.png', 3]);", "importFilesAsLayers needs a file path or a non-empty array of paths."},
        {"doc.importFilesAsLayers(['/a.png', '']);", "importFilesAsLayers needs a file path or a non-empty array of paths."},
        {"doc.importFilesAsLayers(7);", "importFilesAsLayers needs a file path or a non-empty array of paths."},
        {"doc.addSmartObject('');", "addSmartObject needs a file path."},
        {"doc.addSmartObject('/a.png', {x: Infinity});", "addSmartObject: x must be a finite number."},
        {"doc.addSmartObject('/a.png', {scale: '2'});", "addSmartObject: scale must be a finite number."},
        {"doc.addSmartObject('/a.png', 5);", "addSmartObject: unknown option 5."},
        {"doc.addSmartObject('/a.png', [1]);", "addSmartObject: unknown option 0."},
        {"doc.addSmartObject('/a.png', {size: 1});", "addSmartObject: unknown option size."},
        {"doc.addTextLayer(5);", "addTextLayer: text must be a string or an array of runs."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script(QString::fromUtf8(c.body) + " return 'done';"),
                  QStringLiteral("error: ") + QString::fromUtf8(c.message))
            << c.body;
        // The cases share one document, so a step left by an earlier case would show up here too.
        EXPECT_EQ(undo_steps(id), 0U) << c.body;
    }
}

TEST_F(DocumentScripts, PaletteRoundTrip) {
    EXPECT_EQ(script("return doc.getPalette();"), QString());
    // '#f00' comes back in its long form, and without a names list each color gets an empty name.
    // A single color still takes 2 index bits.
    EXPECT_EQ(script("doc.setPalette(['#f00']); var p = doc.getPalette();"
                     "return [Object.keys(p).join(','), p.colors.join(' '), JSON.stringify(p.names), p.enabled,"
                     " p.alphaThreshold, p.sourceBitDepth].join('|');"),
              QStringLiteral("colors,names,enabled,alphaThreshold,sourceBitDepth|#ff0000|[\"\"]|true|128|2"));
    EXPECT_EQ(undo_steps(id), 1U);
    EXPECT_EQ(script("doc.setPalette(['#f00']); return 'same';"), QStringLiteral("same"));
    EXPECT_EQ(undo_steps(id), 1U) << "setting the same palette again changes nothing";
    // With editing disabled the colors and names stay readable. alphaThreshold has no value then,
    // which join turns into the empty field between the bars.
    EXPECT_EQ(script("doc.setPalette(['black', 'white'], {enabled: false, names: ['ink', 'paper']});"
                     "var p = doc.getPalette(); return [p.enabled, p.alphaThreshold, p.sourceBitDepth, p.names].join('|');"),
              QStringLiteral("false||2|ink,paper"));
    EXPECT_FALSE(document(id).palette_editing().has_value());
}

TEST_F(DocumentScripts, IndexBitsFollowTheColourCount) {
    // The pairs sit on both sides of each step: 4 colors fit in 2 bits and 5 need 4, 16 fit in 4
    // bits and 17 need 8.
    for (const auto& [count, bits] : {std::pair{4, 2}, std::pair{5, 4}, std::pair{16, 4}, std::pair{17, 8}}) {
        // Builds different blues of six digits: i = 15 gives '#00000f' and i = 16 gives '#000010'.
        EXPECT_EQ(script(QStringLiteral("var c = []; for (var i = 0; i < %1; ++i) c.push('#0000' + (i < 16 ? '0' : '') +"
                                        " i.toString(16)); doc.setPalette(c, {enabled: false});"
                                        " return doc.getPalette().sourceBitDepth;")
                             .arg(count)),
                  QString::number(bits))
            << count;
    }
}

TEST_F(DocumentScripts, PaletteRefusals) {
    const QString colors = QStringLiteral("A palette needs 1 to 256 opaque colors.");
    const QString names = QStringLiteral("Palette names must be single lines of at most 4096 UTF-8 bytes.");
    const QString threshold = QStringLiteral("Palette alphaThreshold must be an integer from 0 to 255.");
    const QString object = QStringLiteral("Palette options must be an object.");
    struct Case {
        QString call;
        QString message;
    };
    // Eight-digit colors put alpha first, so '#80ff0000' is a half-transparent red. An
    // alphaThreshold of the wrong type is an invalid option, while a fraction, NaN or a number out
    // of range gets the range message. Passing null is not the same as leaving the options out.
    const Case cases[] = {
        {"doc.setPalette([])", colors},
        {"doc.setPalette(new Array(257).fill('#000'))", colors},
        {"doc.setPalette(['#80ff0000'])", colors},
        {"doc.setPalette(['transparent'])", colors},
        {"doc.setPalette([255])", colors},
        {"doc.setPalette(['no colour'])", colors},
        {"doc.setPalette('#fff')", colors},
        {"doc.setPalette(['#fff'], null)", object},
        {"doc.setPalette(['#fff'], [])", object},
        {"doc.setPalette(['#fff', '#000'], {names: ['one']})", "Unknown or invalid palette option: names"},
        {"doc.setPalette(['#fff'], {names: ['a\\nb']})", names},
        {"doc.setPalette(['#fff'], {names: ['x'.repeat(4097)]})", names},
        {"doc.setPalette(['#fff'], {alphaThreshold: 255.5})", threshold},
        {"doc.setPalette(['#fff'], {alphaThreshold: -1})", threshold},
        {"doc.setPalette(['#fff'], {alphaThreshold: 256})", threshold},
        {"doc.setPalette(['#fff'], {alphaThreshold: NaN})", threshold},
        {"doc.setPalette(['#fff'], {alphaThreshold: '7'})", "Unknown or invalid palette option: alphaThreshold"},
        {"doc.setPalette(['#fff'], {enabled: 1})", "Unknown or invalid palette option: enabled"},
        {"doc.setPalette(['#fff'], {dither: true})", "Unknown or invalid palette option: dither"},
        {"doc.savePalette('/tmp/p.gpl')", "The document has no palette."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script(c.call + "; return 'set';"), QStringLiteral("error: ") + c.message) << c.call.toStdString();
        EXPECT_EQ(undo_steps(id), 0U) << c.call.toStdString();
    }
    // The limits themselves are accepted, 4096 bytes and 255. This run also leaves a palette
    // behind, without which the savePalette call below would stop at "The document has no
    // palette."
    EXPECT_EQ(script("doc.setPalette(['#fff'], {names: ['x'.repeat(4096)], alphaThreshold: 255}); "
                     "return doc.getPalette().alphaThreshold;"),
              QStringLiteral("255"));
    EXPECT_EQ(script("doc.savePalette('/tmp/p.txt'); return 'saved';"),
              QStringLiteral("error: Use .pal, .gpl, .hex, .act, or .aco to save a palette."));
}

TEST_F(DocumentScripts, RenderPreviewWritesAPng) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("preview.png"));
    // maxWidth 12 halves the 24 by 16 canvas and keeps its proportions, giving 12 by 8.
    EXPECT_EQ(script(QStringLiteral("var d = doc.renderPreview('%1', {maxWidth: 12});"
                                    "return [d.width, d.height, d.path === '%1', d.documentId === doc.id].join(',');")
                         .arg(path)),
              QStringLiteral("12,8,true,true"));
    QImage image(path);
    EXPECT_EQ(image.size(), QSize(12, 8));
    EXPECT_EQ(undo_steps(id), 0U);
    struct Case {
        QString call;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("doc.renderPreview('')"), QStringLiteral("A preview output path is required.")},
        {QStringLiteral("doc.renderPreview('%1', [])").arg(path), QStringLiteral("Preview options must be an object.")},
        {QStringLiteral("doc.renderPreview('%1', 3)").arg(path), QStringLiteral("Preview options must be an object.")},
        {QStringLiteral("doc.renderPreview('%1', {scale: 2})").arg(path), QStringLiteral("Unknown preview option: scale")},
        {QStringLiteral("doc.renderPreview('%1')").arg(folder.filePath(QStringLiteral("missing/p.png"))),
         QStringLiteral("Could not save the preview: ") + folder.filePath(QStringLiteral("missing/p.png")) +
             QStringLiteral(" (No such file or directory)")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script(c.call + "; return 'written';"), QStringLiteral("error: ") + c.message) << c.call.toStdString();
    }
}

TEST_F(DocumentScripts, UndoBeforeAndAfterEdits) {
    EXPECT_EQ(script("return doc.undo();"), QStringLiteral("false")) << "nothing to undo yet";
    // The refused undo does not take the new layer back: it stays as one undo step, which the next
    // run's undo removes to return to three layers.
    EXPECT_EQ(script("doc.addLayer('x'); doc.undo(); return 'undone';"),
              QStringLiteral("error: Undo and redo must run before any edits in a script."));
    EXPECT_EQ(script("var u = doc.undo(); return [u, doc.layers.length, doc.canRedo].join(',');"),
              QStringLiteral("true,3,true"));
}

}  // namespace
}  // namespace velmor::ui
