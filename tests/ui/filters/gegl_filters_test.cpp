// The GEGL bridge against listings and companions the tests write: the offer
// rules and parameters of listed operations, the child's environment on
// folder layouts, the run request and its failures against a stub companion
// (exit codes, short and slow answers), the scan's cache, and one run of the
// real companion over Debian's GEGL.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/model/pixel_buffer.h"
#include "filters/filter_progress.h"
#include "formats/xcf/xcf_effect_runner.h"
#include "formats/xcf/xcf_reader.h"
#include "formats/xcf/xcf_test_support.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/filters/gegl_filters.h"

namespace velmor::ui {
namespace {

// Drives the GEGL bridge through a companion program that answers listings and run requests on its
// standard streams. Many tests use StubCompanion, a shell script steered by files in its scratch
// folder: scan_gegl_filters turns its listing into a registry, the registry's filters send it a
// request header and pixels, and the files it leaves behind show what it was sent.
// VELMOR_SETTINGS_DIR points into a scratch folder wherever a scan runs, so no scan cache crosses
// from one test to the next. Within a test the cache does count, so a changed listing is read only
// when the scan runs the companion again.
QJsonObject json_object(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Replaces the file's contents. The stream is a temporary that closes at the end of the statement,
// so a companion started next sees the whole text.
void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that doesn't exist reads as an empty string; the tests rely on that when calls() must
// show that no process was started.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A companion the test controls through files in its folder: "listing"
// (printed for --list), "list-exit", "list-stderr", and "mode" for --run
// (echo, short, exit4, silent, killed, slow). It records its calls, the request header and
// its environment.
struct StubCompanion {
    StubCompanion() : settings("VELMOR_SETTINGS_DIR", (folder / "settings").c_str()) {
        // The last argument picks the branch. A start appends to calls, so that file counts them,
        // while env and header are written anew. The loop reads the header up to the line end;
        // bash takes a pipe byte by byte there, so the pixels behind it are left for cat to send
        // back. In slow, exec keeps the shell's pid, which makes the noted pid that of sleep.
        const std::string script = R"SH(#!/bin/bash
dir="$(dirname "$0")"
mode="${@: -1}"
echo "$mode" >> "$dir/calls"
env > "$dir/env"
if [ "$mode" = "--list" ]; then
  [ -f "$dir/list-stderr" ] && cat "$dir/list-stderr" >&2
  [ -f "$dir/listing" ] && cat "$dir/listing"
  exit "$(cat "$dir/list-exit" 2>/dev/null || echo 0)"
fi
: > "$dir/header"
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$dir/header"
  [ "$line" = end ] && break
done
case "$(cat "$dir/mode" 2>/dev/null)" in
  short) head -c -1 ;;
  exit4) echo "Unknown operation gegl:nothing" >&2; exit 4 ;;
  silent) exit 7 ;;
  killed) kill -SEGV $$ ;;
  slow) echo $$ > "$dir/pid"; exec sleep 30 ;;
  *) cat ;;
esac
)SH";
        write_file(folder / "companion", script);
        std::filesystem::permissions(folder / "companion", std::filesystem::perms::owner_all);
        write_file(folder / "libgegl.so", "library");
        command.program = QString::fromStdString((folder / "companion").string());
        command.library = QString::fromStdString((folder / "libgegl.so").string());
        command.arguments = {QStringLiteral("--gegl"), command.library};
    }
    // Takes effect at the companion's next --list. A scan that is served from the cache doesn't
    // see it.
    void listing(const QJsonArray& operations, const char* version = "0.4.62") {
        QJsonObject list;
        list.insert(QStringLiteral("version"), QString::fromLatin1(version));
        list.insert(QStringLiteral("operations"), operations);
        write_file(folder / "listing", QJsonDocument(list).toJson().toStdString());
    }
    [[nodiscard]] std::string calls() const { return read_file(folder / "calls"); }
    [[nodiscard]] std::string header() const { return read_file(folder / "header"); }

    // Declared first because settings takes its path in the constructor's initializer list, and
    // members are built in declaration order.
    test::ScratchFolder folder{"velmor-gegl-stub"};
    test::ScopedEnv settings;
    GeglHelperCommand command;
};

// The defaults describe a one-input image filter, a shape that can be offered: input and output
// but no aux. A test names just what departs from it.
QJsonObject operation(const char* name, const char* categories, const QJsonArray& properties = {},
                      bool input = true, bool aux = false, bool output = true) {
    QJsonObject entry;
    entry.insert(QStringLiteral("name"), QString::fromLatin1(name));
    entry.insert(QStringLiteral("title"), QStringLiteral("Title of ") + QString::fromLatin1(name));
    entry.insert(QStringLiteral("categories"), QString::fromLatin1(categories));
    entry.insert(QStringLiteral("input"), input);
    entry.insert(QStringLiteral("aux"), aux);
    entry.insert(QStringLiteral("output"), output);
    entry.insert(QStringLiteral("properties"), properties);
    return entry;
}

// Bytes step by 31 modulo 256 from 7: 7, 38, 69 and so on. Neighbours differ, so a shifted or lost
// byte shows in a comparison. In a float format the pattern gives arbitrary numbers, so compare
// results as bytes there.
PixelBuffer numbered(int width, int height, PixelFormat format) {
    PixelBuffer pixels(width, height, format);
    std::vector<std::uint8_t>& bytes = pixels.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    return pixels;
}

TEST(GeglOfferRules, EachRuleRefusesWithItsReason) {
    struct Case {
        QJsonObject operation;
        const char* reason;  // empty: offered
    };
    const QJsonArray text_property{json_object(R"({"name":"path","kind":"string"})")};
    const QJsonArray numbers{json_object(R"({"name":"a","kind":"double"})"),
                             json_object(R"({"name":"b","kind":"int"})")};
    // Some pairs show where a rule ends. Having no input is fine for the category render:light but
    // not for light; gegl:tile is refused by its whole name, as gegl:tile-seamless passes; one
    // text property refuses an operation even beside two numeric ones, which alone pass.
    const Case cases[] = {
        {operation("gegl:gaussian-blur", "blur:generic"), ""},
        {operation("svg:src-over", "blur"), "not a gegl: operation"},
        {operation("gegl:over", "compositors", {}, true, true), "not a one-input image filter or a render operation"},
        {operation("gegl:sink", "output", {}, true, false, false),
         "not a one-input image filter or a render operation"},
        {operation("gegl:source", "light", {}, false), "not a one-input image filter or a render operation"},
        {operation("gegl:light-source", "render:light", {}, false), ""},
        {operation("gegl:shout", "Blur:CORE"), "category not offered"},
        {operation("gegl:colon", ":"), "no category"},
        {operation("gegl:heal-transparent", "enhance"), "excluded by name (docs/legal-constraints.md)"},
        {operation("gegl:red-eye-removal", "enhance"), "excluded by name (docs/legal-constraints.md)"},
        {operation("gegl:tile", "tile"), "excluded by name (docs/legal-constraints.md)"},
        {operation("gegl:tile-seamless", "tile"), ""},
        {operation("gegl:caption", "render", text_property + numbers),
         "a setting Velmor cannot hold (text, path, curve, buffer)"},
        {operation("gegl:numbers", "color", numbers), ""},
    };
    for (const Case& c : cases) {
        // The marker shows that reason is written on refusal and left as it was when the operation
        // is offered.
        QString reason = QStringLiteral("untouched");
        const bool offered = gegl_operation_offered(c.operation, &reason);
        const QString name = c.operation.value("name").toString();
        if (*c.reason == '\0') {
            EXPECT_TRUE(offered) << name.toStdString() << ": " << reason.toStdString();
            EXPECT_EQ(reason, QStringLiteral("untouched"));
        } else {
            EXPECT_FALSE(offered) << name.toStdString();
            EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << name.toStdString();
        }
    }
    EXPECT_FALSE(gegl_operation_offered(operation("gegl:over", "blend", {}, true, true), nullptr));
}

TEST(GeglParameters, ListedPropertiesBecomeTheirParameters) {
    StubCompanion stub;
    // The order here fixes the indices below. Fourteen properties give thirteen parameters, since
    // empty has no choices and is dropped, which puts paint at p[12].
    const QJsonArray properties{
        json_object(R"({"name":"u","label":"","kind":"uint","min":-5,"max":10000000000,"default":7})"),
        json_object(R"({"name":"wide","label":"Wide","kind":"int","min":0,"max":100000,"uiMin":0,"uiMax":100000,
                       "default":5})"),
        json_object(R"({"name":"role","label":"Role","kind":"int","min":0,"max":100000,"uiMin":0,"uiMax":100000,
                       "default":5,"role":"output-extent"})"),
        json_object(R"({"name":"dist","kind":"double","unit":"pixel-distance","min":0,"max":1000000,"uiMin":0,
                       "uiMax":1000000,"default":1.5})"),
        json_object(R"({"name":"plain","kind":"double","min":-5,"max":5,"uiMin":-1000000,"uiMax":1000000,
                       "default":1.5})"),
        json_object(R"({"name":"digits","kind":"double","min":0,"max":100,"digits":7,"default":200})"),
        json_object(R"({"name":"narrow","kind":"float","min":0,"max":2,"default":1})"),
        json_object(R"({"name":"span","kind":"float","min":0,"max":2.5,"default":1})"),
        json_object(R"({"name":"angle","kind":"double","unit":"degree","min":-180,"max":180,"default":0})"),
        json_object(R"({"name":"seed","kind":"seed","min":0,"max":4294967295,"default":9})"),
        json_object(R"({"name":"flag","kind":"bool","default":true})"),
        json_object(R"({"name":"mode","kind":"enum","default":9,"choices":[{"value":1,"nick":"one","label":"One"},
                       {"value":2,"nick":"one","label":"Again"},{"value":3,"nick":"three","label":""},
                       {"value":4,"nick":"","label":"Empty"}]})"),
        json_object(R"({"name":"empty","kind":"enum","choices":[]})"),
        json_object(R"({"name":"paint","kind":"color","default":[1,0,0,1]})"),
    };
    stub.listing({operation("gegl:numbers", "color", properties)});
    const GeglFilterScanResult result = scan_gegl_filters(stub.command, QStringLiteral("en"));
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_EQ(result.registry->filters().size(), 1U);
    const FilterDefinition& filter = result.registry->filters().front();
    EXPECT_EQ(filter.id, "gegl.numbers");
    EXPECT_EQ(filter.display_name, "Title of gegl:numbers");
    // Refers into the registry that result holds, so result has to stay alive and unchanged for
    // the rest of the test.
    const std::vector<FilterParameterDefinition>& p = filter.catalog.parameters;
    ASSERT_EQ(p.size(), 13U) << "the enumeration without choices has no parameter";

    // An empty label falls back to the property's name.
    EXPECT_EQ(p[0].label, "u");
    EXPECT_EQ(p[0].object_name, "geglParam_u");
    EXPECT_EQ(p[0].kind, FilterParameterKind::Integer);
    // An unsigned property can't go below 0, so the listed -5 is raised; the maximum of
    // 10000000000 is cut to 1000000.
    EXPECT_EQ(p[0].minimum, 0.0);
    EXPECT_EQ(p[0].maximum, 1000000.0);
    EXPECT_EQ(p[0].default_value, FilterParameterValue(std::int64_t{7}));
    EXPECT_EQ(p[0].step, std::nullopt);

    // The slider gets a shorter range than the parameter: 0 to 100000 becomes 0 to 256. The role
    // output-extent lifts that cut, so p[2], otherwise alike, keeps 100000.
    EXPECT_EQ(p[1].slider_minimum, 0.0);
    EXPECT_EQ(p[1].slider_maximum, 256.0);
    EXPECT_EQ(p[2].slider_maximum, 100000.0);

    // The unit pixel-distance makes the value scale with the image, and its slider ends at 4096
    // instead of the listed 1000000.
    EXPECT_EQ(p[3].unit, FilterParameterUnit::Pixels);
    EXPECT_TRUE(p[3].scales_with_image);
    EXPECT_EQ(p[3].slider_minimum, 0.0);
    EXPECT_EQ(p[3].slider_maximum, 4096.0);
    // Here the interface range is the wider one, a million each way, and the slider is held to the
    // hard limits of -5 and 5.
    EXPECT_EQ(p[4].slider_minimum, -5.0);
    EXPECT_EQ(p[4].slider_maximum, 5.0);
    EXPECT_FALSE(p[4].scales_with_image);

    // Seven digits would mean a step of 0.0000001, but the step stops at 0.0001.
    EXPECT_EQ(p[5].step, 0.0001);
    EXPECT_EQ(p[5].default_value, FilterParameterValue(100.0)) << "the default is clamped";
    // Without digits the step follows the width of the range: 2 gives 0.01, 2.5 gives 0.1.
    EXPECT_EQ(p[6].step, 0.01);
    EXPECT_EQ(p[7].step, 0.1);
    EXPECT_EQ(p[8].unit, FilterParameterUnit::Degrees);

    EXPECT_EQ(p[9].presentation, FilterParameterPresentation::Seed);
    EXPECT_EQ(p[9].maximum, 1000000.0);
    EXPECT_EQ(p[10].kind, FilterParameterKind::Boolean);
    EXPECT_EQ(p[10].default_value, FilterParameterValue(true));

    ASSERT_EQ(p[11].options.size(), 2U) << "repeated and empty nicks are skipped";
    EXPECT_EQ(p[11].options[0].value, "one");
    EXPECT_EQ(p[11].options[0].label, "One");
    EXPECT_EQ(p[11].options[1].label, "three");
    EXPECT_EQ(p[11].default_value, FilterParameterValue(std::string("one"))) << "no choice has the default number";

    EXPECT_EQ(p[12].name, "paint");
    // A colour turns into a choice among five named sources rather than a value. The listed
    // default of 1, 0, 0, 1 isn't carried over: the parameter starts at "default", for which a run
    // sends no setting line.
    EXPECT_EQ(p[12].kind, FilterParameterKind::Choice);
    ASSERT_EQ(p[12].options.size(), 5U);
    EXPECT_EQ(p[12].options[1].value, "foreground");
    EXPECT_EQ(p[12].options[1].label, "Foreground Color");
    EXPECT_EQ(p[12].default_value, FilterParameterValue(std::string("default")));
}

TEST(GeglHelperLocation, TheSystemLibraryAndTheCompanionBesideTheProgram) {
    const QString library = bundled_gegl_library();
    EXPECT_EQ(library, QStringLiteral(VELMOR_DEBIAN_GEGL));
    EXPECT_FALSE(library.contains(QLatin1String("..")));
    EXPECT_EQ(gegl_helper_path(), QCoreApplication::applicationDirPath() + QStringLiteral("/velmor-gegl-host"));
    const GeglHelperCommand command = bundled_gegl_command(library);
    EXPECT_EQ(command.program, gegl_helper_path());
    EXPECT_EQ(command.arguments, (QStringList{QStringLiteral("--gegl"), library}));
    EXPECT_EQ(command.library, library);
}

TEST(GeglHelperLocation, TheChildsEnvironmentFollowsTheFoldersBesideTheLibrary) {
    struct Case {
        std::vector<const char*> folders;  // made beside (or above) the library's folder
        const char* language;
        const char* gegl_path;  // relative to the library's folder
        const char* babl_path;
        const char* locale;  // relative to the scratch folder; "system" for /usr/share/locale
    };
    // A modules folder named without a version wins where it exists; otherwise the versioned name
    // is used even though no such folder was made. For translations share/locale beside lib comes
    // first, then the bundle's Resources, then the system folder.
    const Case cases[] = {
        {{}, "", "gegl-0.4", "babl-0.1", "system"},
        {{"lib/gegl-modules", "lib/babl-extensions"}, "de", "gegl-modules", "babl-extensions", "system"},
        {{"share/locale", "Resources/gegl/share/locale"}, "", "gegl-0.4", "babl-0.1", "share/locale"},
        {{"Resources/gegl/share/locale"}, "", "gegl-0.4", "babl-0.1", "Resources/gegl/share/locale"},
    };
    for (const Case& c : cases) {
        // The library lies at <scratch>/lib/libgegl.so; the bundle candidate climbs three folders from there.
        test::ScratchFolder scratch("velmor-gegl-layout");
        // With the library in a/b/lib, three steps up lead through b and a to the scratch folder,
        // which is why the Resources folders are made there and the others under a/b.
        const std::filesystem::path root = scratch / "a" / "b";
        std::filesystem::create_directories(root / "lib");
        for (const char* folder : c.folders) {
            const std::string relative = folder;
            std::filesystem::create_directories(relative.rfind("Resources", 0) == 0 ? scratch / relative
                                                                                     : root / relative);
        }
        // The library file itself isn't created; the environment is worked out from its path and
        // the folders around it.
        GeglHelperCommand command = bundled_gegl_command(QString::fromStdString((root / "lib/libgegl.so").string()));
        // A default-constructed environment is empty, so the result doesn't depend on the
        // variables the tests run under. KEPT checks that an unrelated variable is passed on.
        QProcessEnvironment base;
        base.insert(QStringLiteral("LANGUAGE"), QStringLiteral("fr"));
        base.insert(QStringLiteral("KEPT"), QStringLiteral("1"));
        const QProcessEnvironment env = gegl_helper_environment(command, QString::fromLatin1(c.language), base);
        const QString lib = QString::fromStdString((root / "lib").string());
        EXPECT_EQ(env.value("GEGL_PATH"), lib + "/" + c.gegl_path);
        EXPECT_EQ(env.value("BABL_PATH"), lib + "/" + c.babl_path);
        const std::string locale = c.locale;
        const QString expected_locale =
            locale == "system" ? QStringLiteral("/usr/share/locale")
            : locale.rfind("Resources", 0) == 0 ? QString::fromStdString((scratch / locale).string())
                                                : QString::fromStdString((root / locale).string());
        EXPECT_EQ(env.value("VELMOR_GEGL_LOCALE_DIR"), expected_locale) << c.locale;
        EXPECT_EQ(env.value("LANGUAGE"), *c.language == '\0' ? QStringLiteral("fr") : QString::fromLatin1(c.language));
        EXPECT_EQ(env.value("KEPT"), QStringLiteral("1"));
    }
}

TEST(GeglRun, SettingLinesCarryTheInvocationsValues) {
    StubCompanion stub;
    const QJsonArray properties{
        json_object(R"({"name":"count","kind":"int","min":-10,"max":10})"),
        json_object(R"({"name":"back","kind":"int","min":-10,"max":10})"),
        json_object(R"({"name":"ratio","kind":"double","min":-10,"max":10})"),
        json_object(R"({"name":"flag","kind":"bool"})"),
        json_object(R"({"name":"mode","kind":"enum","default":1,"choices":[{"value":1,"nick":"a"},
                       {"value":5,"nick":"b"}]})"),
        json_object(R"({"name":"ink","kind":"color"})"),
        json_object(R"({"name":"paper","kind":"color"})"),
        json_object(R"({"name":"plain","kind":"color"})"),
        json_object(R"({"name":"dark","kind":"color"})"),
    };
    stub.listing({operation("gegl:numbers", "color", properties)});
    const GeglFilterScanResult result = scan_gegl_filters(stub.command, QStringLiteral("en"));
    ASSERT_NE(result.registry, nullptr);
    const FilterDefinition* filter = result.registry->find("gegl.numbers");
    ASSERT_NE(filter, nullptr);

    FilterInvocation invocation;
    // Integer parameters are given as doubles here and round half away from zero: 2.5 to 3 and
    // -2.5 to -3. A nick is sent as its number, so b becomes 5. The colours "default" and
    // "nothing" give no line at all.
    invocation.parameters = {{"count", 2.5},           {"back", -2.5},
                             {"ratio", 0.1},           {"flag", true},
                             {"mode", std::string("b")}, {"ink", std::string("foreground")},
                             {"paper", std::string("white")}, {"plain", std::string("default")},
                             {"dark", std::string("nothing")}};
    // 128 / 255 is 0.50196 and a bit, sent with six significant digits as 0.501961.
    invocation.foreground = RgbColor{255, 128, 0};
    PixelBuffer pixels = numbered(3, 2, PixelFormat::rgba8());
    const PixelBuffer before = pixels;
    filter->catalog.executor(*result.registry, invocation, pixels, nullptr);
    // Setting lines follow the order of the listing. ratio is written with 17 significant digits,
    // enough to read back the same double, so 0.1 appears as 0.10000000000000001.
    EXPECT_EQ(stub.header(),
              "op gegl:numbers\nsize 3 2\nformat R'G'B'A u8\nset i count 3\nset i back -3\n"
              "set d ratio 0.10000000000000001\nset b flag 1\nset e mode 5\nset c ink 1 0.501961 0 1\n"
              "set c paper 1 1 1 1\nend\n");
    EXPECT_EQ(pixels.const_bytes(), before.const_bytes()) << "the stub answers the pixels it was sent";

    // The default function sends no setting line; an unknown nick sends none either.
    invocation.parameters = {{"mode", std::string("zzz")}};
    filter->catalog.executor(*result.registry, invocation, pixels, nullptr);
    EXPECT_EQ(stub.header(), "op gegl:numbers\nsize 3 2\nformat R'G'B'A u8\nend\n");
    // The format line follows the buffer: without alpha the A goes, and 16 bits give u16. The stub
    // accepts both, as it sends back whatever bytes it gets.
    PixelBuffer rgb16 = numbered(2, 1, PixelFormat::rgb16());
    filter->default_apply(rgb16);
    EXPECT_EQ(stub.header(), "op gegl:numbers\nsize 2 1\nformat R'G'B' u16\nend\n");
}

TEST(GeglRun, FailuresLeaveThePixelsAndSayWhy) {
    StubCompanion stub;
    const auto message_of = [&](PixelBuffer& pixels, const char* operation) -> std::string {
        try {
            run_request(stub.command, operation, {}, pixels, nullptr);
        } catch (const FilterCancelled&) {
            return "cancelled";
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "ran";
    };
    for (PixelFormat format : {PixelFormat::gray8(), PixelFormat{ColorMode::rgb, BitDepth::u8, 2}}) {
        PixelBuffer gray = numbered(4, 4, format);
        EXPECT_EQ(message_of(gray, "gegl:invert"), "GEGL filters run on RGB layers only.");
    }
    EXPECT_EQ(stub.calls(), "") << "no process starts for a refused format";
    // Width 0 leaves nothing to filter, so the run succeeds without starting the companion.
    PixelBuffer empty(0, 5, PixelFormat::rgba8());
    EXPECT_EQ(message_of(empty, "gegl:invert"), "ran");
    EXPECT_EQ(stub.calls(), "");

    // 5 x 3 pixels with three 4-byte floats are 180 bytes. In mode short the stub drops the last,
    // hence 179 of 180 in the message.
    PixelBuffer pixels = numbered(5, 3, PixelFormat::rgbf32());
    const PixelBuffer before = pixels;
    // A companion that gives no reason is named by how it ended.
    const std::pair<const char*, const char*> failures[] = {
        {"exit4", "The GEGL filter gegl:invert failed. Unknown operation gegl:nothing"},
        {"silent", "The GEGL filter gegl:invert failed. Velmor's GEGL helper ended with exit status 7 and gave no "
                   "reason."},
        {"killed", "The GEGL filter gegl:invert failed. Velmor's GEGL helper was ended by signal 11 (SIGSEGV)."},
        {"short", "The GEGL filter gegl:invert failed. Velmor's GEGL helper answered 179 of the 180 bytes of "
                  "pixels."},
    };
    for (const auto& [mode, message] : failures) {
        write_file(stub.folder / "mode", mode);
        EXPECT_EQ(message_of(pixels, "gegl:invert"), message) << mode;
        // Pixels stay as they were even after 179 bytes came back: an incomplete answer isn't
        // copied into the buffer.
        EXPECT_EQ(pixels.const_bytes(), before.const_bytes()) << mode;
        // The script empties header at the start of a run, so this text belongs to the current
        // round.
        EXPECT_EQ(stub.header(), "op gegl:invert\nsize 5 3\nformat RGB float\nend\n") << mode;
    }

    GeglHelperCommand missing = stub.command;
    missing.program = QString::fromStdString((stub.folder / "absent").string());
    try {
        run_request(missing, "gegl:invert", {}, pixels, nullptr);
        ADD_FAILURE() << "ran";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Velmor's GEGL helper could not be started.");
    }
}

TEST(GeglRun, ARefusingProgressEndsTheChildSoon) {
    StubCompanion stub;
    // This branch reads the header, then sleeps for 30 seconds without touching the pixels, so the
    // sender fills the pipe and is stuck there while progress is asked.
    write_file(stub.folder / "mode", "slow");
    // Large enough that the writing phase outlasts the pipe's buffer.
    PixelBuffer pixels = numbered(1024, 1024, PixelFormat::rgba8());
    const PixelBuffer before = pixels;
    int asked = 0;
    const FilterProgress refusing{[&](int done, int total, FilterProgressStage) {
        EXPECT_EQ(done, 0);
        EXPECT_EQ(total, 1);
        return ++asked < 3;
    }};
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(run_request(stub.command, "gegl:slow", {}, pixels, &refusing), FilterCancelled);
    // The bound comes to 3800 ms, well under the 30 seconds the stub sleeps, so waiting for the
    // child to finish by itself would fail here.
    EXPECT_LT(clock.elapsed(), 2000 + 3 * 100 + 1500);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(pixels.const_bytes(), before.const_bytes());
    const std::string pid = read_file(stub.folder / "pid");
    // std::stoi throws on an empty text, so a stub that didn't get to write its pid has to stop
    // the test here.
    ASSERT_FALSE(pid.empty());
    // Killed and reaped: no process (not even a zombie) keeps the pid.
    EXPECT_NE(::kill(std::stoi(pid), 0), 0);
}

TEST(GeglScan, TheCacheServesTheSameLanguageAndInputsOnly) {
    StubCompanion stub;
    // Two operations are listed and one can be offered, which keeps operation_count, 2, apart from
    // the number of filters, 1.
    stub.listing({operation("gegl:pixelize", "blur:generic"), operation("gegl:over", "compositors", {}, true, true)});
    const auto filters_of = [](const GeglFilterScanResult& result) { return result.registry->filters().size(); };
    GeglFilterScanResult de = scan_gegl_filters(stub.command, QStringLiteral("de"));
    EXPECT_EQ(stub.calls(), "--list\n");
    EXPECT_NE(read_file(stub.folder / "env").find("LANGUAGE=de\n"), std::string::npos);
    EXPECT_EQ(filters_of(de), 1U);
    EXPECT_EQ(de.operation_count, 2);
    EXPECT_EQ(de.version, QStringLiteral("0.4.62"));
    EXPECT_TRUE(QFile::exists(gegl_operation_cache_path()));
    EXPECT_TRUE(gegl_operation_cache_path().endsWith(QLatin1String("/gegl-filters/operations.json")));

    GeglFilterScanResult en = scan_gegl_filters(stub.command, QStringLiteral("en"));
    EXPECT_EQ(stub.calls(), "--list\n--list\n") << "a \"de\" cache is not used in \"en\"";
    en = scan_gegl_filters(stub.command, QStringLiteral("en"));
    EXPECT_EQ(stub.calls(), "--list\n--list\n") << "the second \"en\" scan reads the cache";
    EXPECT_EQ(filters_of(en), 1U);
    // The count is part of the cache too: a scan that starts no process still reports both
    // operations.
    EXPECT_EQ(en.operation_count, 2);

    // Another library of another size lists afresh.
    write_file(stub.folder / "libgegl.so", "a larger library");
    // The file grew from 7 to 16 bytes under the same path. That outdates the cache, though
    // language and command are unchanged.
    en = scan_gegl_filters(stub.command, QStringLiteral("en"));
    EXPECT_EQ(stub.calls(), "--list\n--list\n--list\n");
    EXPECT_EQ(en.registry->filters().front().id, "gegl.pixelize");
    EXPECT_EQ(en.categories.at("gegl.pixelize"), QStringLiteral("blur"));
    EXPECT_EQ(gegl_category_label(en.categories.at("gegl.pixelize")), QStringLiteral("Blur"));
}

TEST(GeglScan, FailedAndEmptyListings) {
    StubCompanion stub;
    write_file(stub.folder / "list-exit", "1");
    // A thousand characters of error output, of which 400 end up in the message.
    write_file(stub.folder / "list-stderr", std::string(1000, 'x'));
    GeglFilterScanResult failed = scan_gegl_filters(stub.command, QStringLiteral("en"));
    EXPECT_EQ(failed.error, QStringLiteral("Velmor's GEGL could not be loaded. ") + QString(400, QLatin1Char('x')));
    // A failed scan has no registry at all, unlike an empty listing further down, which gives a
    // registry without filters. Test error before using registry.
    EXPECT_EQ(failed.registry, nullptr);
    std::filesystem::remove(stub.folder / "list-stderr");
    // The companion has to run again to give this other message, so the failed scan before it must
    // not have been cached.
    failed = scan_gegl_filters(stub.command, QStringLiteral("en"));
    EXPECT_EQ(failed.error,
              QStringLiteral("Velmor's GEGL could not be loaded. Velmor's GEGL helper ended with exit status 1 and gave "
                             "no reason."));
    EXPECT_FALSE(QFile::exists(gegl_operation_cache_path()));

    // Exit 0 without JSON: no error, an empty registry, nothing cached.
    write_file(stub.folder / "list-exit", "0");
    write_file(stub.folder / "listing", "not json");
    GeglFilterScanResult empty = scan_gegl_filters(stub.command, QStringLiteral("en"));
    EXPECT_TRUE(empty.error.isEmpty());
    ASSERT_NE(empty.registry, nullptr);
    EXPECT_TRUE(empty.registry->filters().empty());
    EXPECT_EQ(empty.operation_count, 0);
    EXPECT_FALSE(QFile::exists(gegl_operation_cache_path()));

    // Operations, none offered: an empty registry, the count, and a cache.
    stub.listing({operation("gegl:over", "compositors", {}, true, true)});
    GeglFilterScanResult none = scan_gegl_filters(stub.command, QStringLiteral("en"));
    ASSERT_NE(none.registry, nullptr);
    EXPECT_TRUE(none.registry->filters().empty());
    EXPECT_EQ(none.operation_count, 1);
    EXPECT_TRUE(QFile::exists(gegl_operation_cache_path()));

    // A listing naming an operation twice keeps the first; an empty title names the filter by its operation.
    QJsonObject untitled = operation("gegl:pixelize", "blur");
    untitled.insert(QStringLiteral("title"), QString());
    stub.listing({untitled, operation("gegl:pixelize", "blur")});
    // Another language forces a new listing; the "en" cache just written would answer with the old
    // one.
    GeglFilterScanResult twice = scan_gegl_filters(stub.command, QStringLiteral("fr"));
    ASSERT_EQ(twice.registry->filters().size(), 1U);
    // The second entry has a title, so this name also shows which of the two was kept. The gegl:
    // prefix is dropped from it.
    EXPECT_EQ(twice.registry->filters().front().display_name, "pixelize");
}

TEST(GeglScan, CategoryLabelsAndCreditLines) {
    // Dashes separate words and empty pieces vanish, so --x-- becomes X. tonemapping has no dash
    // to split at and yet gives two words.
    const std::pair<const char*, const char*> labels[] = {
        {"edge-detect", "Edge Detect"}, {"tonemapping", "Tone Mapping"}, {"color-grading", "Color Grading"},
        {"--x--", "X"},                 {"", ""},                        {"Blur", "Blur"},
    };
    for (const auto& [category, label] : labels) {
        EXPECT_EQ(gegl_category_label(QString::fromLatin1(category)), QString::fromLatin1(label)) << category;
    }
    GeglFilterScanResult result;
    result.version = QStringLiteral("0.4.62");
    result.licenses["gegl.gpl"] = QStringLiteral("GPL3+");
    // LGPL3+ contains the text GPL3+, so a plain substring search would credit this filter with
    // GPL-3 too.
    result.licenses["gegl.lgpl"] = QStringLiteral("LGPL3+");
    EXPECT_EQ(gegl_filter_credit(result, "gegl.gpl"), QStringLiteral("Filter from GEGL 0.4.62 (gegl.org), GPL-3"));
    EXPECT_EQ(gegl_filter_credit(result, "gegl.lgpl"), QStringLiteral("Filter from GEGL 0.4.62 (gegl.org)"));
    result.version.clear();
    // gegl.none has no license entry and the version is empty; both are left out of the line
    // without an error.
    EXPECT_EQ(gegl_filter_credit(result, "gegl.none"), QStringLiteral("Filter from GEGL (gegl.org)"));
}

TEST(GeglScan, TheRealCompanionListsAndRunsDebiansGegl) {
    test::ScratchFolder settings("velmor-gegl-settings");
    test::ScopedEnv root("VELMOR_SETTINGS_DIR", settings.path().c_str());
    const GeglFilterScanResult result =
        scan_gegl_filters(bundled_gegl_command(bundled_gegl_library()), QStringLiteral("en"));
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_FALSE(result.version.isEmpty());
    EXPECT_GT(result.operation_count, 100);
    const FilterDefinition* invert = result.registry->find("gegl.invert-gamma");
    ASSERT_NE(invert, nullptr);
    // An RGB buffer has no alpha, so the loop below can expect inversion of every byte; an alpha
    // byte would keep its value.
    PixelBuffer pixels = numbered(7, 3, PixelFormat::rgb8());
    const PixelBuffer before = pixels;
    invert->default_apply(pixels);
    // The first byte goes from 7 to 248. The loop stops at the first mismatch instead of reporting
    // up to 63 of them.
    for (std::size_t i = 0; i < pixels.const_bytes().size(); ++i) {
        ASSERT_EQ(pixels.const_bytes()[i], 255 - before.const_bytes()[i]) << i;
    }
}

TEST(GeglEffectRunner, ForwardsOnlyOfferedOperationsWithCleanSettings) {
    test::ScratchFolder settings("velmor-gegl-settings");
    test::ScopedEnv root("VELMOR_SETTINGS_DIR", settings.path().c_str());
    // Installs the runner for the whole process, so the test ends by setting an empty one;
    // otherwise it would stay in place for later tests.
    ASSERT_TRUE(install_xcf_effect_runner());
    const std::shared_ptr<const xcf::EffectRunner> installed = xcf::current_effect_runner();
    ASSERT_TRUE(installed && *installed);
    const xcf::EffectRunner& runner = *installed;
    PixelBuffer pixels = numbered(4, 2, PixelFormat::rgba8());
    const PixelBuffer before = pixels;
    // False tells the caller that the operation wasn't applied. What the offer rules refuse for
    // the filter list is refused for a document's effects too, and the pixels stay as they were.
    EXPECT_FALSE(runner({"gegl:png-save", {{"path", 's', "/tmp/never.png"}}}, pixels));
    EXPECT_FALSE(runner({"gegl:over", {}}, pixels));
    EXPECT_EQ(pixels.const_bytes(), before.const_bytes());
    // Settings that would break the request are left out; the operation still runs.
    EXPECT_TRUE(runner({"gegl:invert-gamma", {{"bad name", 'd', "1"}, {"x", 'd', "1\nset"}}}, pixels));
    // 7 becomes 248, so the operation ran with its own defaults after both settings were dropped.
    EXPECT_EQ(pixels.const_bytes()[0], 255 - before.const_bytes()[0]);
    xcf::set_effect_runner({});
}

// A GIMP file's GEGL effect goes through the installed runner to the
// companion, and what the companion answers is baked into the layer.
TEST(GeglEffectRunner, GimpEffectsRunThroughTheCompanion) {
    test::ScratchFolder settings("velmor-gegl-xcf-settings");
    test::ScopedEnv root("VELMOR_SETTINGS_DIR", settings.path().c_str());
    ASSERT_TRUE(install_xcf_effect_runner());
    const std::shared_ptr<const xcf::EffectRunner> runner = xcf::current_effect_runner();
    ASSERT_TRUE(runner);
    namespace xb = test::xcf_bytes;
    xb::File file;
    file.version = 20;
    file.width = 6;
    file.height = 4;
    xb::Drawable layer = xb::solid_layer("L", 6, 4, {200, 40, 40, 255});
    xb::Effect effect{"", "gegl:value-invert", {}};
    effect.mode = 62;  // not Normal: the companion's answer as it is
    layer.effects.push_back(xb::effect_record(effect));
    file.layers.push_back(layer);
    std::vector<std::string> notices;
    // Reading the file runs the effect, so the runner has to be installed by now.
    const Document document = xcf::DocumentIo::read(xb::write(file), &notices);

    // The expected pixels come from the same runner on the same colour, so the test needs no
    // figures for what the operation does.
    PixelBuffer expected(6, 4, PixelFormat::rgba8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            std::uint8_t* p = expected.pixel(x, y);
            p[0] = 200;
            p[1] = p[2] = 40;
            p[3] = 255;
        }
    }
    ASSERT_TRUE((*runner)({"gegl:value-invert", {}}, expected));
    // Guards the comparison below: had the operation changed nothing, a layer whose effect was
    // skipped would match as well.
    EXPECT_NE(expected.pixel(0, 0)[0], 200);
    EXPECT_EQ(document.layers().at(0).pixels().const_bytes(), expected.const_bytes());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("GIMP layer effects Velmor can reproduce")) << notices[0];
    xcf::set_effect_runner({});
}

}  // namespace
}  // namespace velmor::ui
