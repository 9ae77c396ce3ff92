// The --list answer of velmor-gegl-host: one JSON line with every operation
// and its properties, against Debian's GEGL and against the fake library
// where Debian's GEGL has no example (float properties, line breaks, plain
// GLib ranges, escapes, an operation that cannot be made).

#include "gegl_host/gegl_host_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace velmor::test {
namespace {

// Asks the companion for its listing and compares the answer as text, so that member order,
// escapes and the spelling of numbers count, which a JSON parser would hide. list_with() makes the
// run and operation_text() cuts one operation out of the line for comparison. The fake library
// supplies the rare cases with fixed expected texts. The listing of Debian's GEGL is made once for
// its suite and shared by the tests there, which first assert that the run succeeded; one of them
// also parses it to check the structure of every operation.
HostResult list_with(const std::string& library, const std::map<std::string, std::optional<std::string>>& environment = {}) {
    HostRun run;
    run.arguments = {"--gegl", library, "--gpl3", "--list"};
    run.environment = environment;
    return run_host(run);
}

// The raw text of the operation object named `name`, as written.
std::string operation_text(const std::string& line, const std::string& name) {
    // Relies on "name" being the first member. The closing quote and comma keep gegl:color from
    // matching a longer name that begins the same way. An absent operation gives an empty text,
    // which fails any comparison with an expected object.
    const std::size_t begin = line.find("{\"name\":\"" + name + "\",");
    if (begin == std::string::npos) {
        return {};
    }
    // Braces and brackets share one counter: the operation's own brace makes it 1, the properties
    // array 2, a property 3, and the object is complete when it is back at 0. Those inside strings
    // must not count, as titles like "[Probe]" contain them.
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = begin; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Skips the escaped character, so the \" in a description does not end the string and
            // the second half of a double backslash does not start a new escape.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '{' || c == '[') {
            // The first character examined is the operation's opening brace, so the depth is at
            // least 1 before a closing one can lower it.
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return line.substr(begin, i + 1 - begin);
        }
    }
    // Reached when the line ends before the object is closed, so a cut-off answer is treated like
    // a missing operation.
    return {};
}

TEST(GeglHostFakeListing, OperationsAndPropertiesAreWrittenAsTheLibraryDescribesThem) {
    // With this variable set, translated texts are expected in square brackets, which shows in the
    // listing which texts went through translation and which did not.
    const HostResult result = list_with(fake_gegl, {{"FAKE_GEGL_TRANSLATE", "1"}});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The operation that cannot be made is left out without a stray comma.
    EXPECT_EQ(result.out.rfind("{\"version\":\"9.8.7\",\"operations\":[{\"name\":\"fake:probe\",\"title\":\"[Probe]\"", 0),
              0U)
        << result.out;
    EXPECT_EQ(result.out.find("fake:broken"), std::string::npos);
    // Closes, in this order, the last property, the properties array, the operation, the
    // operations array and the root object, then ends the line.
    EXPECT_TRUE(result.out.ends_with("\"type\":\"FakeFlags\"}]}]}\n")) << result.out;

    // Names, categories, licences and nicks are never translated; empty texts
    // and missing keys stay empty.
    EXPECT_EQ(operation_text(result.out, "fake:text"),
              R"json({"name":"fake:text","title":"","categories":"blur:fake","license":"GPL3","description":"[Line one\nLine \"two\"\u0001\u0008\u000c\t\r \\ café)json"
              "\x7f"
              R"json(]","input":true,"aux":false,"output":true,"properties":[]})json");
    // Numbers carry up to 17 significant digits, enough to read the same double back: the float
    // 0.1 becomes 0.10000000149011612 once widened. 3000000000 lies above the signed 32-bit limit
    // of 2147483647 and would come out negative if it were handled as an int. Members such as
    // unit, uiMin and digits are left out where a property has none, while an empty label, help or
    // choices list is still written.
    EXPECT_EQ(
        operation_text(result.out, "fake:kinds"),
        R"json({"name":"fake:kinds","title":"[Kinds]","categories":"","license":"","description":"","input":true,"aux":true,"output":true,"properties":[)json"
        R"json({"name":"amount","label":"[Amount]","help":"[How much]","kind":"float","default":0.10000000149011612,"min":0,"max":1},)json"
        R"json({"name":"count","label":"[Count]","help":"","kind":"int","default":-3,"min":-5,"max":5},)json"
        R"json({"name":"radius","label":"[Radius]","help":"[R]","unit":"pixel-distance","axis":"x","role":"output-extent","kind":"int","default":7,"min":0,"max":100,"uiMin":1,"uiMax":20},)json"
        R"json({"name":"steps","label":"[Steps]","help":"","kind":"uint","default":3000000000,"min":0,"max":4000000000},)json"
        R"json({"name":"seed","label":"[Seed]","help":"","kind":"seed","default":42,"min":0,"max":4294967295,"uiMin":0,"uiMax":1000},)json"
        R"json({"name":"scale","label":"[Scale]","help":"","kind":"double","default":0.5,"min":-1.5,"max":1.0000000000000001e+300,"uiMin":0.25,"uiMax":8,"digits":3},)json"
        R"json({"name":"angle","label":"[Angle]","help":"","role":"direction","kind":"double","default":-90,"min":-180,"max":180},)json"
        R"json({"name":"enabled","label":"[Enabled]","help":"","kind":"bool","default":true},)json"
        R"json({"name":"shape","label":"[Shape]","help":"","kind":"enum","default":1,"choices":[{"value":0,"nick":"square","label":"[Square shape]"},{"value":1,"nick":"round","label":"[Round shape]"}]},)json"
        R"json({"name":"mode","label":"[Mode]","help":"","kind":"enum","default":0,"choices":[]},)json"
        R"json({"name":"note","label":"","help":"[First line\nsecond line]","kind":"string","default":""},)json"
        R"json({"name":"options","label":"[Options]","help":"","kind":"other","type":"FakeFlags"}]})json");
    // The line breaks inside descriptions and help texts must appear as the two characters \n, so
    // the only real newline is the one that ends the answer.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

TEST(GeglHostFakeListing, NoOperationsGiveAnEmptyArray) {
    // The whole answer is compared, so the array must be opened and closed even though no
    // operation is written between.
    const HostResult result = list_with(fake_gegl, {{"FAKE_GEGL_EMPTY", "1"}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "{\"version\":\"9.8.7\",\"operations\":[]}\n");
}

// Every member a property of each kind must carry, in the listing's order.
const std::map<QString, QStringList> kind_members = {
    {"bool", {"default"}},
    {"int", {"default", "min", "max"}},
    {"seed", {"default", "min", "max", "uiMin", "uiMax"}},
    {"uint", {"default", "min", "max"}},
    {"enum", {"default", "choices"}},
    {"float", {"default", "min", "max"}},
    {"double", {"default", "min", "max"}},
    {"string", {"default"}},
    {"color", {"default"}},
    {"other", {"type"}},
};

// Keeps one listing for all tests of the suite, so the real library is loaded and described once
// rather than per test. The tests get it as a const reference and must not depend on the order
// they run in.
class DebianListing : public ::testing::Test {
protected:
    // googletest calls this once, before the first test of the suite. A failed run is stored like
    // a good one, which is why each test begins by asserting the exit code.
    static void SetUpTestSuite() { result_ = new HostResult(list_with(debian_gegl)); }
    static void TearDownTestSuite() {
        delete result_;
        result_ = nullptr;
    }
    static const HostResult& result() { return *result_; }

private:
    // Set only between suite set-up and tear-down; result() dereferences it unchecked, so it must
    // not be called outside a test of this suite.
    static inline HostResult* result_ = nullptr;
};

TEST_F(DebianListing, IsOneLineOfJsonWithEveryOperationOnce) {
    ASSERT_EQ(result().exit_code, 0) << result().err;
    EXPECT_EQ(std::count(result().out.begin(), result().out.end(), '\n'), 1);
    // Together with the count above, this shows that the single newline stands at the very end.
    EXPECT_EQ(result().out.back(), '\n');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(result().out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = document.object();
    // QJsonObject returns its keys sorted, so "operations" comes first here although the text
    // begins with "version".
    EXPECT_EQ(root.keys(), (QStringList{"operations", "version"}));
    EXPECT_EQ(root.value("version").toString().toStdString(), VELMOR_DEBIAN_GEGL_VERSION);

    const QJsonArray operations = root.value("operations").toArray();
    // A loose lower bound: it catches a listing that lost most of its operations without tying the
    // test to an exact number.
    EXPECT_GT(operations.size(), 100);
    QSet<QString> names;
    for (const QJsonValue& value : operations) {
        const QJsonObject operation = value.toObject();
        const QString name = operation.value("name").toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
        // The nine are name, title, categories, license, description, input, aux, output and
        // properties; a member added to the listing needs a change here.
        EXPECT_EQ(operation.size(), 9);
        for (const char* pad : {"input", "aux", "output"}) {
            EXPECT_TRUE(operation.value(pad).isBool()) << pad;
        }
        for (const QJsonValue& item : operation.value("properties").toArray()) {
            const QJsonObject property = item.toObject();
            const QString kind = property.value("kind").toString();
            SCOPED_TRACE(property.value("name").toString().toStdString());
            // Must be an ASSERT: at() below would throw for a kind that is not in the table.
            ASSERT_TRUE(kind_members.count(kind)) << kind.toStdString();
            // The table gives the least a kind must have; further members such as uiMin, digits or
            // unit are allowed and not looked at here.
            for (const QString& member : kind_members.at(kind)) {
                EXPECT_TRUE(property.contains(member)) << member.toStdString();
            }
            // Checks both directions: a property of kind "other" must not carry a default, and
            // each other kind must.
            EXPECT_EQ(property.contains("default"), kind != "other");
            if (kind == "color") {
                // Four numbers, the last being alpha: opaque black is [0,0,0,1].
                EXPECT_EQ(property.value("default").toArray().size(), 4);
            }
            // Without a "choices" member the value turns into an empty array, so the loop does
            // nothing for kinds other than enum.
            for (const QJsonValue& choice : property.value("choices").toArray()) {
                EXPECT_EQ(choice.toObject().keys(), (QStringList{"label", "nick", "value"}));
            }
        }
    }
}

TEST_F(DebianListing, PropertiesAreDescribedMemberByMember) {
    ASSERT_EQ(result().exit_code, 0) << result().err;
    // 0.24 has no exact double and comes out as 0.23999999999999999 with 17 digits, while 1.5 is
    // exact and stays short. An enum default is the value, not a position or a nick: 1 for
    // abyss-policy means "clamp".
    EXPECT_EQ(
        operation_text(result().out, "gegl:gaussian-blur"),
        R"json({"name":"gegl:gaussian-blur","title":"Gaussian Blur","categories":"blur","license":"","description":"Performs an averaging of neighboring pixels with the normal distribution as weighting","input":true,"aux":false,"output":true,"properties":[)json"
        R"json({"name":"std-dev-x","label":"Size X","help":"Standard deviation for the horizontal axis","unit":"pixel-distance","axis":"x","kind":"double","default":1.5,"min":0,"max":1500,"uiMin":0.23999999999999999,"uiMax":100,"digits":2},)json"
        R"json({"name":"std-dev-y","label":"Size Y","help":"Standard deviation (spatial scale factor)","unit":"pixel-distance","axis":"y","kind":"double","default":1.5,"min":0,"max":1500,"uiMin":0.23999999999999999,"uiMax":100,"digits":2},)json"
        R"json({"name":"filter","label":"Filter","help":"How the gaussian kernel is discretized","kind":"enum","default":0,"choices":[{"value":0,"nick":"auto","label":"Auto"},{"value":1,"nick":"fir","label":"FIR"},{"value":2,"nick":"iir","label":"IIR"}]},)json"
        R"json({"name":"abyss-policy","label":"Abyss policy","help":"How image edges are handled","kind":"enum","default":1,"choices":[{"value":0,"nick":"none","label":"None"},{"value":1,"nick":"clamp","label":"Clamp"},{"value":2,"nick":"black","label":"Black"},{"value":3,"nick":"white","label":"White"}]},)json"
        R"json({"name":"clip-extent","label":"Clip to the input extent","help":"Should the output extent be clipped to the input extent","kind":"bool","default":true}]})json");
    // A source operation: it has an output but no input or aux pad. Its pointer-typed format falls
    // under "other", so only the type name is given.
    EXPECT_EQ(
        operation_text(result().out, "gegl:color"),
        R"json({"name":"gegl:color","title":"Color","categories":"render","license":"","description":"Generates a buffer entirely filled with the specified color, use gegl:crop to get smaller dimensions.","input":false,"aux":false,"output":true,"properties":[)json"
        R"json({"name":"value","label":"Color","help":"The color to render (defaults to 'black')","role":"color-primary","kind":"color","default":[0,0,0,1]},)json"
        R"json({"name":"format","label":"Babl Format","help":"The babl format of the output","kind":"other","type":"gpointer"}]})json");
    // Only two pieces of this operation are compared, so its remaining properties may differ
    // without failing the test.
    const std::string noise = operation_text(result().out, "gegl:noise-rgb");
    EXPECT_NE(noise.find(R"json({"name":"red","label":"Red","help":"","kind":"double","default":0.20000000000000001,"min":0,"max":1,"uiMin":0,"uiMax":1,"digits":3})json"),
              std::string::npos)
        << noise;
    // The fragment runs on to the closing "}]}", so seed must also be the last property. Its upper
    // bound of 4294967295 is the largest unsigned 32-bit value.
    EXPECT_NE(noise.find(R"json({"name":"seed","label":"Random seed","help":"","kind":"seed","default":0,"min":0,"max":4294967295,"uiMin":0,"uiMax":4294967295}]})json"),
              std::string::npos)
        << noise;
    EXPECT_EQ(operation_text(result().out, "gegl:posterize"),
              R"json({"name":"gegl:posterize","title":"Posterize","categories":"color","license":"","description":"Reduces the number of levels in each color component of the image.","input":true,"aux":false,"output":true,"properties":[{"name":"levels","label":"Levels","help":"number of levels per component","kind":"int","default":8,"min":1,"max":64,"uiMin":1,"uiMax":64}]})json");
}

TEST_F(DebianListing, TranslatesTextsButKeepsNumbersWithADecimalPoint) {
    ASSERT_EQ(result().exit_code, 0) << result().err;
    // LC_ALL outranks the other locale variables, but gettext prefers LANGUAGE over it when
    // choosing a translation, so a value left over from the caller has to be removed.
    const HostResult german = list_with(debian_gegl, {{"LC_ALL", "de_DE.UTF-8"},
                                                      {"LANGUAGE", std::nullopt},
                                                      {"VELMOR_GEGL_LOCALE_DIR", "/usr/share/locale"}});
    ASSERT_EQ(german.exit_code, 0) << german.err;
    const std::string blur = operation_text(german.out, "gegl:gaussian-blur");
    EXPECT_EQ(blur.rfind(R"json({"name":"gegl:gaussian-blur","title":"Gaußscher Weichzeichner","categories":"blur",)json", 0), 0U)
        << blur;
    // With a German numeric locale 1.5 would be written as 1,5, which JSON reads as two values.
    EXPECT_NE(blur.find(R"json("unit":"pixel-distance","axis":"x","kind":"double","default":1.5,"min":0,"max":1500,"uiMin":0.23999999999999999,)json"),
              std::string::npos)
        << blur;
    // The nick identifies a choice and must stay "clamp" in every language; the label that follows
    // may be translated and is therefore left out of the fragment.
    EXPECT_NE(blur.find(R"json({"value":1,"nick":"clamp",)json"), std::string::npos) << blur;
    // Without the catalogue folder Debian's multiarch layout gives no translation.
    const HostResult untranslated =
        list_with(debian_gegl, {{"LC_ALL", "de_DE.UTF-8"}, {"VELMOR_GEGL_LOCALE_DIR", std::nullopt}});
    // Compared as a whole with the suite's listing, so the German locale on its own may not change
    // a single text or digit.
    EXPECT_EQ(untranslated.out, result().out);
}

}  // namespace
}  // namespace velmor::test
