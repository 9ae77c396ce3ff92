#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scripting/objects/script_objects_fixture.h"
#include "ui/fonts/text_font_substitutes.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using Metadata = std::map<std::string, std::string>;

constexpr std::uint64_t kPixels = 1;
constexpr std::uint64_t kPlain = 2;
constexpr std::uint64_t kRich = 3;
constexpr std::uint64_t kSkipped = 4;
constexpr std::uint64_t kMissing = 5;

Layer text_layer(std::uint64_t id, Metadata metadata) {
    Layer layer = filled_layer(id, "text", Rect{0, 0, 20, 10}, PixelFormat::rgba8(), 0);
    layer.metadata() = std::move(metadata);
    return layer;
}

Document text_document() {
    Document document(60, 40, PixelFormat::rgba8());
    document.add_layer(filled_layer(kPixels, "Pixels", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 0));
    document.add_layer(text_layer(kPlain, {{"velmor.text", "Hello"}}));
    document.add_layer(text_layer(
        kRich, {{"velmor.text", "Hello world"},
                {"velmor.text.font", "Liberation Sans"},
                {"velmor.text.orientation", "vertical"},
                {"velmor.text.flow", "Box"},
                {"velmor.text.box_width", "120"},
                {"velmor.text.box_height", "48"},
                // The first record of ten fields decides the direction, not the later "rtl".
                {"velmor.text.paragraph_runs",
                 "v4\n0\t11\tCENTER\t4\t5\tx\t7\t8\t1.2\tltr\n0\t11\tright\t0\t0\t0\t0\t0\t1.2\trtl"},
                {"velmor.text.runs",
                 "v9\n0\t5\t24.5\t1\t0\t#ff0000\tLiberation%20Sans\t\t\t\t\t\tBold\t\t\t\tallcaps,underline\n"
                 "6\t99\t12\t0\t1\t#00ff00\tDejaVu%20Serif"}}));
    document.add_layer(text_layer(kSkipped, {{"velmor.text", "Abc"},
                                             {"velmor.text.font", "DejaVu Sans"},
                                             {"velmor.text.size", "30.5"},
                                             {"velmor.text.bold", "true"},
                                             {"velmor.text.italic", "TRUE"},
                                             {"velmor.text.color", "#123456"},
                                             {"velmor.text.flow", "box"},
                                             {"velmor.text.box_width", "0"},
                                             {"velmor.text.box_height", "40"},
                                             {"velmor.text.paragraph_runs", "v1\n0\t3\tjustifyall\t1\t2\t3\t4"},
                                             {"velmor.text.runs",
                                              "v1\n3\t1\t20\t0\t0\t#000\tX\n0\t0\t20\t0\t0\t#000\tX\n"
                                              "0\t2\t20\t0\t0\t#000"}}));
    document.add_layer(text_layer(kMissing, {{"velmor.text", "Hi"}, {"velmor.text.font", "No Such Family Q"}}));
    return document;
}

struct TextLayerScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    TextLayerScripts() { id = add_document(text_document()); }
    QJsonValue script(const QString& body) { return run(id, body); }
    QString json(const QString& body) {
        return script(QStringLiteral("return JSON.stringify((function () { %1 })());").arg(body)).toString();
    }
};

TEST_F(TextLayerScripts, SimpleQueriesReadTheStoredText) {
    EXPECT_EQ(json("var out = []; ['1', '2', '3', '4'].forEach(function (id) { var l = doc.getLayer(id);"
                   " out.push([l.isText, l.text, l.textOrientation, l.textDirection, l.textFont, l.textAlign,"
                   " l.textBox]); }); return out;"),
              QStringLiteral("[[false,\"\",\"\",\"\",\"\",\"\",null],"
                             "[true,\"Hello\",\"horizontal\",\"auto\",\"\",\"left\",null],"
                             "[true,\"Hello world\",\"vertical\",\"ltr\",\"Liberation Sans\",\"center\","
                             "{\"width\":120,\"height\":48}],"
                             "[true,\"Abc\",\"horizontal\",\"auto\",\"DejaVu Sans\",\"justifyAll\",null]]"));
    EXPECT_EQ(json("return [doc.getLayer('1').textParagraph, doc.getLayer('2').textParagraph,"
                   " doc.getLayer('3').textParagraph, doc.getLayer('4').textParagraph];"),
              QStringLiteral("[null,"
                             "{\"firstLineIndent\":0,\"startIndent\":0,\"endIndent\":0,\"spaceBefore\":0,"
                             "\"spaceAfter\":0},"
                             "{\"firstLineIndent\":4,\"startIndent\":5,\"endIndent\":0,\"spaceBefore\":7,"
                             "\"spaceAfter\":8},"
                             "{\"firstLineIndent\":0,\"startIndent\":0,\"endIndent\":0,\"spaceBefore\":0,"
                             "\"spaceAfter\":0}]"));
    EXPECT_EQ(script("try { return goneLayer.textFont; } catch (e) { return e.message; }").toString(),
              QStringLiteral("The layer no longer exists."));
}

TEST_F(TextLayerScripts, RunsComeFromUsableRunLinesOrTheLayerWideKeys) {
    EXPECT_EQ(json("return doc.getLayer('3').textRuns;"),
              QStringLiteral("[{\"text\":\"Hello\",\"font\":\"Liberation Sans\",\"style\":\"Bold\",\"size\":24.5,"
                             "\"bold\":true,\"italic\":false,\"color\":\"#ff0000\",\"caps\":\"all\","
                             "\"script\":\"none\",\"underline\":true,\"strikethrough\":false,\"ordinals\":false,"
                             "\"fractions\":false,\"ligatures\":true,\"contextualAlternates\":false,"
                             "\"discretionaryLigatures\":false,\"swash\":false,\"stylisticAlternates\":false,"
                             "\"titlingAlternates\":false},"
                             "{\"text\":\"world\",\"font\":\"DejaVu Serif\",\"style\":\"\",\"size\":12,"
                             "\"bold\":false,\"italic\":true,\"color\":\"#00ff00\",\"caps\":\"none\","
                             "\"script\":\"none\",\"underline\":false,\"strikethrough\":false,\"ordinals\":false,"
                             "\"fractions\":false,\"ligatures\":true,\"contextualAlternates\":false,"
                             "\"discretionaryLigatures\":false,\"swash\":false,\"stylisticAlternates\":false,"
                             "\"titlingAlternates\":false}]"));
    // Start at the text's end, length 0 and six fields: all skipped.
    EXPECT_EQ(json("var r = doc.getLayer('4').textRuns; return [r.length, r[0].text, r[0].font, r[0].size,"
                   " r[0].bold, r[0].italic, r[0].color, r[0].ligatures];"),
              QStringLiteral("[1,\"Abc\",\"DejaVu Sans\",30.5,true,false,\"#123456\",true]"));
    EXPECT_EQ(json("return doc.getLayer('1').textRuns;"), QStringLiteral("[]"));
}

TEST_F(TextLayerScripts, ResolvedFontsNameTheFamilyThatDraws) {
    EXPECT_EQ(json("return doc.getLayer('3').resolvedTextFonts().map(function (f) { return [f.text, f.font,"
                   " f.family, f.style]; });"),
              QStringLiteral("[[\"Hello\",\"Liberation Sans\",\"Liberation Sans\",\"Bold\"],"
                             "[\"world\",\"DejaVu Serif\",\"DejaVu Serif\",\"Italic\"]]"));
    const QString substitute = substituted_text_family(QStringLiteral("No Such Family Q"), QStringLiteral("Hi"));
    ASSERT_FALSE(substitute.isEmpty());
    ASSERT_NE(substitute, QStringLiteral("No Such Family Q"));
    EXPECT_EQ(json("var f = doc.getLayer('5').resolvedTextFonts(); return [f.length, f[0].font, f[0].family];"),
              QStringLiteral("[1,\"No Such Family Q\",\"%1\"]").arg(substitute));
    EXPECT_EQ(script("try { doc.getLayer('1').resolvedTextFonts(); return 'no error'; } catch (e) { return e.message; }")
                  .toString(),
              QStringLiteral("This layer is not a text layer."));
}

TEST_F(TextLayerScripts, ChangesAreRefusedUntilTextIsEditedInPlace) {
    const char* const attempts[] = {"l.text = 'x'",           "l.textOrientation = 'vertical'",
                                    "l.textDirection = 'rtl'", "l.textAlign = 'right'",
                                    "l.textParagraph = {}",   "l.setTextRuns(['a'])",
                                    "l.rerenderText()",       "l.flipTextPath()",
                                    "l.textArea",             "l.textPath = null",
                                    "l.textPathRange"};
    for (const char* attempt : attempts) {
        EXPECT_EQ(script(QStringLiteral("var l = doc.getLayer('2'); try { %1; return 'no error'; }"
                                        " catch (e) { return e.message; }")
                             .arg(attempt))
                      .toString(),
                  QStringLiteral("Editing text layers is not available yet."))
            << attempt;
    }
    EXPECT_EQ(script("return doc.getLayer('2').text;").toString(), QStringLiteral("Hello"));
}

TEST_F(TextLayerScripts, FontReportWarnsAboutFamiliesThatWereNotHonoured) {
    std::vector<std::pair<int, QString>> messages;
    QObject::connect(host, &ScriptEngineHost::message_emitted, host,
                     [&](int kind, const QString& text) { messages.emplace_back(kind, text); });
    host->report_text_fonts(QStringLiteral("addTextLayer"), id, kMissing, {QStringLiteral("No Such Family Q")});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              std::make_pair(1, QStringLiteral("addTextLayer: font not available, rendered with a fallback: "
                                               "No Such Family Q")));
    messages.clear();
    // Asked for DejaVu Sans Mono, but the runs use other families: the editor fell back.
    host->report_text_fonts(QStringLiteral("layer.setTextRuns"), id, kRich,
                            {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Mono"),
                             QStringLiteral("Not Installed Z")});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].second,
              QStringLiteral("layer.setTextRuns: font not available, rendered with a fallback: Not Installed Z"));
    EXPECT_EQ(messages[1].second, QStringLiteral("layer.setTextRuns: font has no glyphs for this text, rendered with "
                                                 "a fallback: DejaVu Sans Mono"));
    messages.clear();
    host->report_text_fonts(QStringLiteral("layer.text"), id, kRich,
                            {QStringLiteral("liberation sans"), QStringLiteral("DejaVu Serif")});
    EXPECT_TRUE(messages.empty());
    host->report_text_fonts(QStringLiteral("layer.text"), id, kPixels, {QStringLiteral("Nope")});
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace velmor::ui
