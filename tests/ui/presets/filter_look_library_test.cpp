/*
 * Runs FilterLookLibrary against a temporary folder and compares four views of each action: the
 * returned id or bool, the error code, the list in memory and the JSON files on disk. Writing
 * tests build recipes with step and recipe_of and pass them to the library. Reading tests start
 * from valid_look, spoil one value, store the file and construct a library on the folder. A
 * library reads its folder at construction and on reload, so files must be in place before that
 * point. Limits are tested in pairs where possible, with the last accepted value beside the first
 * refused one.
 */
#include "ui/presets/filter_look_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Lower case on purpose: the upper-case form of the same id is one of the refused cases below. The
// fixture also uses it as the default file name, since a look loads only if its id agrees with its
// file.
constexpr const char* kId = "0f8e3b52-6c1d-4a7e-9b2f-3d4c5e6f7a8b";

// Builds a step whose parameters cover the four value types, integer, double, boolean and string,
// so a round trip exercises each of them. The label ends in a two-byte UTF-8 character to catch a
// wrong text conversion. The four parameters also count towards the parameter limit tested further
// down.
FilterRecipeEntry step(const std::string& filter_id, double opacity = 1.0, BlendMode mode = BlendMode::normal) {
    FilterRecipeEntry entry;
    entry.invocation.filter_id = filter_id;
    entry.invocation.schema_version = 3;
    entry.invocation.parameters = {{"radius", std::int64_t{12}}, {"amount", 0.25}, {"invert", true},
                                   {"label", std::string("caf\xc3\xa9")}};
    entry.invocation.foreground = RgbColor{10, 20, 30};
    entry.invocation.background = RgbColor{250, 240, 230};
    entry.opacity = opacity;
    entry.blend_mode = mode;
    return entry;
}

FilterRecipe recipe_of(std::vector<FilterRecipeEntry> entries) { return FilterRecipe{std::move(entries)}; }

// Returns void because the ASSERT macros leave a function with a plain return. A failure here
// therefore ends only this helper, and the calling test goes on with its next statement.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Uses EXPECT because a function that returns a value cannot contain ASSERT. A file that is
// missing or does not parse yields an empty object, so the caller's own checks then fail on absent
// keys.
QJsonObject read_json(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A valid stored look, to be spoiled by one change per case.
QJsonObject valid_look(const QString& id = QString::fromLatin1(kId)) {
    // Each parameter carries its type beside its value, because a bare JSON number cannot tell an
    // integer 4 from a double 4.0.
    const QJsonObject invocation{
        {"filterId", "velmor.blur.gaussian"},
        {"schemaVersion", 1},
        {"parameters", QJsonObject{{"radius", QJsonObject{{"type", "integer"}, {"value", 4}}},
                                   {"strength", QJsonObject{{"type", "double"}, {"value", 0.5}}}}},
        {"foreground", QJsonObject{{"red", 0}, {"green", 0}, {"blue", 0}}},
        {"background", QJsonObject{{"red", 255}, {"green", 255}, {"blue", 255}}},
    };
    const QJsonObject entry{{"enabled", true}, {"opacity", 0.75}, {"blendMode", "multiply"},
                            {"invocation", invocation}};
    return QJsonObject{{"version", 1}, {"id", id}, {"name", "Stored"},
                       {"recipe", QJsonObject{{"entries", QJsonArray{entry}}}}};
}

// QJson objects and arrays are values, so toObject and toArray hand out copies. Each level is
// copied out, changed and put back from the inside outwards; leaving out one write-back would
// silently lose the change and the case would test a valid look. The callback must edit the
// invocation through its second argument, since the one inside entry is overwritten afterwards.
QJsonObject with_step_change(QJsonObject look, const std::function<void(QJsonObject&, QJsonObject&)>& change) {
    QJsonObject recipe = look["recipe"].toObject();
    QJsonArray entries = recipe["entries"].toArray();
    QJsonObject entry = entries[0].toObject();
    QJsonObject invocation = entry["invocation"].toObject();
    change(entry, invocation);
    entry["invocation"] = invocation;
    entries[0] = entry;
    recipe["entries"] = entries;
    look["recipe"] = recipe;
    return look;
}

// Replaces the parameter if the key exists, as with radius, and adds it otherwise, as with flag.
// The other parameters stay valid, so a refusal can only come from this one.
QJsonObject with_parameter(const QJsonObject& look, const QString& key, const QJsonValue& parameter) {
    return with_step_change(look, [&](QJsonObject&, QJsonObject& invocation) {
        QJsonObject parameters = invocation["parameters"].toObject();
        parameters[key] = parameter;
        invocation["parameters"] = parameters;
    });
}

// Gives each test its own temporary directory, deleted with the fixture. The looks folder inside
// it is only a path at first, which lets tests check when the library creates it.
struct FilterLookLibraryTest : ::testing::Test {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("looks")); }
    QString file_of(const QString& id) const { return folder() + "/" + id + ".json"; }
    // The file name is separate from the look's id so that tests can store a look under another
    // extension or a hidden name.
    void store(const QJsonObject& look, const QString& file_name = QString::fromLatin1(kId) + ".json") {
        ASSERT_TRUE(QDir().mkpath(folder()));
        write_file(folder() + "/" + file_name, QJsonDocument(look).toJson());
    }
};

TEST_F(FilterLookLibraryTest, MissingFolderListsNothingAndTheFirstSavedLookCreatesIt) {
    FilterLookLibrary library(folder());
    EXPECT_TRUE(library.entries().empty());
    EXPECT_FALSE(QFileInfo::exists(folder()));
    // Starts at a value the call should not leave behind, so the check for None proves that
    // success writes the error too.
    FilterLookLibraryError error = FilterLookLibraryError::NotFound;
    const QString id = library.add_look("Soft", recipe_of({step("velmor.blur.gaussian")}), &error);
    EXPECT_EQ(error, FilterLookLibraryError::None);
    EXPECT_TRUE(QFileInfo(file_of(id)).isFile());
}

TEST_F(FilterLookLibraryTest, DefaultFolderIsLooksBesideThePreferencesFile) {
    const QTemporaryDir root;
    // The settings root is global state shared by the whole test process. It is reset before the
    // checks, so later tests do not inherit this temporary path, and the library built in between
    // must still report the folder it took at construction.
    set_app_settings_root(root.path());
    const FilterLookLibrary library;
    const QString expected = QFileInfo(app_settings().fileName()).absolutePath() + QStringLiteral("/looks");
    set_app_settings_root(QString());
    EXPECT_EQ(library.storage_dir(), expected);
    EXPECT_TRUE(expected.startsWith(QDir(root.path()).absolutePath()));
}

TEST_F(FilterLookLibraryTest, SavedLooksReadBackExactlyAndAreValidJson) {
    FilterLookLibrary library(folder());
    // Opacity 0.0 is the lower bound and 1.0 the upper one, and both have to survive. The blend
    // modes include two whose stored keys are checked below.
    const FilterRecipe recipe =
        recipe_of({step("velmor.blur.gaussian", 0.5, BlendMode::lighter_color), step("velmor.noise.add", 0.0),
                   step("x", 1.0, BlendMode::subtract)});
    const QString id = library.add_look("  Warm  ", recipe);
    ASSERT_FALSE(id.isEmpty());
    // The generated id must meet the rule applied on reading, which refuses upper case. Its 36
    // characters are a UUID without braces: 32 digits and 4 hyphens.
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(id.size(), 36);
    ASSERT_EQ(library.entries().size(), 1U);
    EXPECT_EQ(library.entries()[0].name, "Warm");
    const QString path = file_of(id);
    const QJsonObject stored = read_json(path);
    EXPECT_EQ(stored["name"].toString(), "Warm");
    EXPECT_EQ(stored["version"].toInt(), 1);
    const QJsonArray steps = stored["recipe"].toObject()["entries"].toArray();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].toObject()["blendMode"].toString(), "lighterColor");
    // The stored key is not the enumerator's name: subtract is written as blendSubtraction.
    // Renaming an enumerator must not change the keys in existing files.
    EXPECT_EQ(steps[2].toObject()["blendMode"].toString(), "blendSubtraction");

    // A second parser, independent of Qt, confirms that the file is standard JSON. The test needs
    // python3 on the path; if it cannot start, waitForFinished returns false and the test stops
    // here.
    QProcess check;
    check.start("python3", {"-m", "json.tool", path});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();

    // A new library has nothing but the files to go by, so equality here covers both the writer
    // and the reader, including parameter types, colors and the non-ASCII label.
    const FilterLookLibrary again(folder());
    ASSERT_EQ(again.entries().size(), 1U);
    EXPECT_EQ(again.entries()[0].id, id);
    EXPECT_EQ(again.entries()[0].recipe, recipe);

    // A recipe without steps is valid and must be stored as an empty array, then load again as a
    // look with no entries.
    const QString empty = library.add_look("Nothing", FilterRecipe{});
    EXPECT_EQ(read_json(file_of(empty))["recipe"].toObject()["entries"].toArray().size(), 0);
    const FilterLookLibrary third(folder());
    ASSERT_NE(third.find_entry(empty), nullptr);
    EXPECT_TRUE(third.find_entry(empty)->recipe.entries.empty());
}

TEST_F(FilterLookLibraryTest, GuidePathsAreNotStored) {
    FilterLookLibrary library(folder());
    FilterRecipeEntry entry = step("velmor.stylize.trace");
    entry.invocation.guide_paths.push_back(FilterGuidePath{});
    const QString id = library.add_look("Traced", recipe_of({entry}));
    ASSERT_FALSE(id.isEmpty());
    // The entry in memory keeps the recipe as it was passed in, guide path included. Only the trip
    // through the file drops it, so the same look differs before and after reload.
    EXPECT_EQ(library.find_entry(id)->recipe.entries[0].invocation.guide_paths.size(), 1U);
    // Entries are rebuilt from disk here, so the look is fetched again by id afterwards instead of
    // through a pointer taken earlier.
    library.reload();
    EXPECT_TRUE(library.find_entry(id)->recipe.entries[0].invocation.guide_paths.empty());
}

TEST_F(FilterLookLibraryTest, NamesAreCleanedAndBounded) {
    FilterLookLibrary library(folder());
    const FilterRecipe recipe = recipe_of({step("a")});
    struct Case {
        QString name;
        FilterLookLibraryError error;
    };
    // The limit counts UTF-8 bytes, not characters. U+00E9 takes two bytes, so 256 of them make
    // 512 and pass, while one more x makes 513 and fails although the string has only 257
    // characters. The directional isolates U+2067 and U+2069 are removed as well as outer spaces,
    // so a name made of just these is empty. A null character inside the name is refused, not
    // removed.
    const std::vector<Case> cases = {
        {QString(), FilterLookLibraryError::InvalidName},
        {QStringLiteral("   "), FilterLookLibraryError::InvalidName},
        {QString(QChar(0x2067)) + "  " + QChar(0x2069) + " ", FilterLookLibraryError::InvalidName},
        {QStringLiteral("a") + QChar(u'\0') + "b", FilterLookLibraryError::InvalidName},
        {QString(513, 'n'), FilterLookLibraryError::InvalidName},
        {QString(256, QChar(0x00e9)) + "x", FilterLookLibraryError::InvalidName},
        {QString(512, 'n'), FilterLookLibraryError::None},
        {QString(256, QChar(0x00e9)), FilterLookLibraryError::None},
    };
    for (const Case& c : cases) {
        FilterLookLibraryError error = FilterLookLibraryError::None;
        const QString id = library.add_look(c.name, recipe, &error);
        EXPECT_EQ(error, c.error) << c.name.size();
        // The returned id is null exactly when an error is reported, so callers may test either
        // one.
        EXPECT_EQ(id.isNull(), c.error != FilterLookLibraryError::None);
    }
    // Two names are valid, and both are kept although they hold the same recipe. The matching file
    // count shows that the refused names left nothing on disk.
    EXPECT_EQ(library.entries().size(), 2U);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2);
}

TEST_F(FilterLookLibraryTest, RecipesThatCannotBeStoredAreRefusedWithoutAFile) {
    FilterLookLibrary library(folder());
    // One step more than the limit; the same step repeated 64 times is accepted at the end of this
    // test.
    std::vector<FilterRecipeEntry> many(65, step("a"));
    FilterRecipeEntry many_parameters = step("a");
    // The step already has four parameters, so 61 more make 65.
    for (int i = 0; i < 61; ++i) {
        many_parameters.invocation.parameters["p" + std::to_string(i)] = std::int64_t{i};
    }
    FilterRecipeEntry long_text = step("a");
    // Overwrites the existing label, so the parameter count stays at four and only the text length
    // is at fault. The reading test accepts 4096 characters and refuses 4097.
    long_text.invocation.parameters["label"] = std::string(4097, 't');
    FilterRecipeEntry long_key = step("a");
    long_key.invocation.parameters[std::string(257, 'k')] = true;
    FilterRecipeEntry big_integer = step("a");
    // This is 2^53. JSON numbers are read as doubles, and from here on neighbouring integers share
    // one double: 2^53 + 1 would come back as 2^53. Integers of this size are refused so that what
    // is stored is what is read.
    big_integer.invocation.parameters["radius"] = std::int64_t{9007199254740992};
    FilterRecipeEntry bad_utf8 = step("a");
    // The byte C3 announces a two-byte character, but the bracket after it is not a continuation
    // byte, so the text has no valid UTF-8 reading and could not come back unchanged.
    bad_utf8.invocation.parameters["label"] = std::string("\xc3(");
    FilterRecipeEntry no_id = step("");
    FilterRecipeEntry infinite = step("a");
    // JSON has no notation for infinity, so the value could not be written as a number.
    infinite.invocation.parameters["amount"] = std::numeric_limits<double>::infinity();
    // Each recipe breaks one rule; the filter id "a" is not the reason, as the last check accepts
    // it. NaN stands beside 1.5 and -0.01 because it compares false with both bounds, so a check
    // for "below 0 or above 1" would let it through.
    const std::vector<FilterRecipe> refused = {
        recipe_of(many),
        recipe_of({step("a", 1.0, BlendMode::pass_through)}),
        recipe_of({step("a", 1.0, BlendMode::dissolve)}),
        recipe_of({step("a", 1.0, static_cast<BlendMode>(28))}),
        recipe_of({step("a", std::numeric_limits<double>::quiet_NaN())}),
        recipe_of({step("a", 1.5)}),
        recipe_of({step("a", -0.01)}),
        recipe_of({many_parameters}),
        recipe_of({long_text}),
        recipe_of({long_key}),
        recipe_of({big_integer}),
        recipe_of({bad_utf8}),
        recipe_of({no_id}),
        recipe_of({infinite}),
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        FilterLookLibraryError error = FilterLookLibraryError::None;
        EXPECT_TRUE(library.add_look("Look", refused[i], &error).isNull()) << i;
        EXPECT_EQ(error, FilterLookLibraryError::InvalidRecipe) << i;
    }
    // Validation comes before any disk access: after all these refusals even the folder does not
    // exist.
    EXPECT_FALSE(QFileInfo::exists(folder()));
    std::vector<FilterRecipeEntry> sixty_four(64, step("a"));
    EXPECT_FALSE(library.add_look("Full", recipe_of(sixty_four)).isNull());
}

TEST_F(FilterLookLibraryTest, FilesBreakingARuleAreSkippedWhole) {
    // Takes the look by value, so base stays valid for the next case.
    const auto set = [](QJsonObject look, const QString& key, const QJsonValue& value) {
        look[key] = value;
        return look;
    };
    const QJsonObject base = valid_look();
    struct Case {
        const char* what;
        QJsonObject look;
        bool loads;
    };
    // A single wrong value drops the entire look instead of being replaced by a default. Numbers
    // are judged by value: version 1.0 equals 1 and loads, 1.5 does not. Type names and blend keys
    // must match in case, and a boolean may not be given as 1. An unknown filter id still loads,
    // so a look survives when its filter is not available.
    const std::vector<Case> cases = {
        {"valid", base, true},
        {"version 1.0", set(base, "version", 1.0), true},
        {"version 2", set(base, "version", 2), false},
        {"version 1.5", set(base, "version", 1.5), false},
        {"version text", set(base, "version", "1"), false},
        {"id uppercase", set(base, "id", QString::fromLatin1(kId).toUpper()), false},
        {"id of another file", set(base, "id", "11111111-2222-4333-8444-555555555555"), false},
        {"empty name", set(base, "name", "   "), false},
        {"isolates kept on reading", set(base, "name", QString(QChar(0x2067)) + "Warm" + QChar(0x2069)), true},
        {"opacity 1.5",
         with_step_change(base, [](QJsonObject& entry, QJsonObject&) { entry["opacity"] = 1.5; }), false},
        {"integer 2.5", with_parameter(base, "radius", QJsonObject{{"type", "integer"}, {"value", 2.5}}), false},
        {"integer 2^53",
         with_parameter(base, "radius", QJsonObject{{"type", "integer"}, {"value", 9007199254740992.0}}), false},
        {"type Integer", with_parameter(base, "radius", QJsonObject{{"type", "Integer"}, {"value", 2}}), false},
        {"boolean as number", with_parameter(base, "flag", QJsonObject{{"type", "boolean"}, {"value", 1}}), false},
        {"string of 4097",
         with_parameter(base, "label", QJsonObject{{"type", "string"}, {"value", QString(4097, 's')}}), false},
        {"string of 4096",
         with_parameter(base, "label", QJsonObject{{"type", "string"}, {"value", QString(4096, 's')}}), true},
        {"dissolve",
         with_step_change(base, [](QJsonObject& entry, QJsonObject&) { entry["blendMode"] = "dissolve"; }), false},
        {"Normal",
         with_step_change(base, [](QJsonObject& entry, QJsonObject&) { entry["blendMode"] = "Normal"; }), false},
        {"four-letter key",
         with_step_change(base, [](QJsonObject& entry, QJsonObject&) { entry["blendMode"] = "mul "; }), false},
        {"no background",
         with_step_change(base, [](QJsonObject&, QJsonObject& invocation) { invocation.remove("background"); }),
         false},
        {"channel 256",
         with_step_change(base,
                          [](QJsonObject&, QJsonObject& invocation) {
                              // A color channel has to fit in 0 to 255, and 256 is the first value
                              // above it.
                              invocation["foreground"] = QJsonObject{{"red", 256}, {"green", 0}, {"blue", 0}};
                          }),
         false},
        {"unknown filter",
         with_step_change(base, [](QJsonObject&, QJsonObject& invocation) { invocation["filterId"] = "no.such"; }),
         true},
        {"schema -1",
         with_step_change(base, [](QJsonObject&, QJsonObject& invocation) { invocation["schemaVersion"] = -1; }),
         false},
        {"schema 4294967296",
         with_step_change(base,
                          [](QJsonObject&, QJsonObject& invocation) {
                              // This is 2^32, one more than an unsigned 32-bit number can hold.
                              // Narrowing it without a range check would turn it into 0.
                              invocation["schemaVersion"] = 4294967296.0;
                          }),
         false},
        {"schema 4294967295",
         with_step_change(base,
                          [](QJsonObject&, QJsonObject& invocation) {
                              // This is 2^32 - 1, the largest unsigned 32-bit value, and must load
                              // even though it does not fit a signed int.
                              invocation["schemaVersion"] = 4294967295.0;
                          }),
         true},
        {"enabled as number",
         with_step_change(base, [](QJsonObject& entry, QJsonObject&) { entry["enabled"] = 1; }), false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so the count of 0 or 1 depends on this case's
        // file alone.
        QDir(folder()).removeRecursively();
        store(c.look);
        const FilterLookLibrary library(folder());
        EXPECT_EQ(library.entries().size(), c.loads ? 1U : 0U) << c.what;
        // A skipped file is left on disk: reading never deletes what it cannot use.
        EXPECT_TRUE(QFileInfo::exists(file_of(kId))) << c.what;
    }
}

TEST_F(FilterLookLibraryTest, StoredValuesComeBackTyped) {
    // The changes are chained, each starting from the result of the one before, so one look ends
    // up with all four parameter types.
    QJsonObject look = with_parameter(valid_look(), "label", QJsonObject{{"type", "string"}, {"value", "x"}});
    look = with_parameter(look, "flag", QJsonObject{{"type", "boolean"}, {"value", false}});
    look = with_step_change(look, [](QJsonObject&, QJsonObject& invocation) {
        invocation["schemaVersion"] = 4294967295.0;
    });
    store(look);
    const FilterLookLibrary library(folder());
    ASSERT_EQ(library.entries().size(), 1U);
    const FilterRecipeEntry& entry = library.entries()[0].recipe.entries.at(0);
    EXPECT_EQ(entry.blend_mode, BlendMode::multiply);
    EXPECT_DOUBLE_EQ(entry.opacity, 0.75);
    EXPECT_EQ(entry.invocation.filter_id, "velmor.blur.gaussian");
    // The expected values are built with explicit types, so an integer that came back as the
    // double 4.0 would not pass as the integer 4.
    EXPECT_EQ(entry.invocation.parameters.at("radius"), FilterParameterValue(std::int64_t{4}));
    EXPECT_EQ(entry.invocation.parameters.at("strength"), FilterParameterValue(0.5));
    EXPECT_EQ(entry.invocation.parameters.at("flag"), FilterParameterValue(false));
    EXPECT_EQ(entry.invocation.parameters.at("label"), FilterParameterValue(std::string("x")));
    EXPECT_EQ(entry.invocation.background, (RgbColor{255, 255, 255}));
    // Written again, the schema keeps its stored 32-bit value.
    FilterLookLibrary writer(folder());
    // Adding gives the copy a new id and therefore its own file; the stored look it was read from
    // is not overwritten.
    const QString id = writer.add_look("Copy", library.entries()[0].recipe);
    const QJsonObject stored = read_json(file_of(id));
    EXPECT_EQ(stored["recipe"]["entries"][0]["invocation"]["schemaVersion"].toDouble(), 4294967295.0);
}

TEST_F(FilterLookLibraryTest, FileSizeCapIsOneMebibyte) {
    // Builds a valid look of an exact byte size by adding a member the reader does not know, which
    // it ignores.
    const auto padded = [](qsizetype size) {
        QByteArray bytes = QJsonDocument(valid_look()).toJson(QJsonDocument::Compact);
        // Removes the closing brace of the compact JSON so that one more member can follow.
        bytes.chop(1);
        bytes.append(",\"pad\":\"");
        // The 2 leaves room for the closing quote and brace. With n bytes so far, n + (size - n -
        // 2) + 2 gives exactly size.
        bytes.append(QByteArray(size - bytes.size() - 2, 'p'));
        bytes.append("\"}");
        return bytes;
    };
    // 1048576 is 1024 * 1024 and still loads; one byte more does not.
    for (const auto& [size, loads] : std::vector<std::pair<qsizetype, bool>>{{1048576, true}, {1048577, false}}) {
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        const QByteArray bytes = padded(size);
        // Confirms the padding arithmetic, since a file off by one byte would test the wrong side
        // of the limit.
        ASSERT_EQ(bytes.size(), size);
        write_file(file_of(kId), bytes);
        EXPECT_EQ(FilterLookLibrary(folder()).entries().size(), loads ? 1U : 0U) << size;
    }
}

TEST_F(FilterLookLibraryTest, ListingIsSortedByNameThenIdAndSkipsDuplicatesAndOtherFiles) {
    const QString ids[] = {"cccccccc-0000-4000-8000-000000000000", "aaaaaaaa-0000-4000-8000-000000000000",
                           "bbbbbbbb-0000-4000-8000-000000000000"};
    // Two looks share a name, so their order depends on the id, and they are stored in the
    // opposite order to the expected one.
    const QString names[] = {"apple", "Banana", "apple"};
    for (int i = 0; i < 3; ++i) {
        QJsonObject look = valid_look(ids[i]);
        look["name"] = names[i];
        store(look, ids[i] + ".json");
    }
    // The extension is matched without regard to case, so this look is listed.
    QJsonObject upper = valid_look("dddddddd-0000-4000-8000-000000000000");
    store(upper, "dddddddd-0000-4000-8000-000000000000.JSON");
    // The look itself is valid, but its file name starts with a dot and it must not be listed.
    store(valid_look("eeeeeeee-0000-4000-8000-000000000000"), ".eeeeeeee-0000-4000-8000-000000000000.json");
    write_file(folder() + "/broken.json", "{");
    const FilterLookLibrary library(folder());
    QStringList seen;
    for (const FilterLookLibraryEntry& entry : library.entries()) {
        seen << entry.name + ":" + entry.id.left(1);
    }
    // Names compare without regard to case: by character code the capital B of Banana would come
    // before apple. The two apples follow their ids, b before c.
    EXPECT_EQ(seen, (QStringList{"apple:b", "apple:c", "Banana:a", "Stored:d"}));
}

TEST_F(FilterLookLibraryTest, RenamingAndRemoving) {
    FilterLookLibrary library(folder());
    // Connected before the first change, so the counts below are running totals: one after adding,
    // two after the rename, three after the removal.
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    const QString id = library.add_look("  Warm  ", recipe_of({step("a")}));
    ASSERT_EQ(changed.count(), 1);
    const QDateTime written = QFileInfo(file_of(id)).lastModified();

    FilterLookLibraryError error = FilterLookLibraryError::NotFound;
    // The new name is cleaned before it is compared. "Warm " becomes "Warm", which the look
    // already has, so the call succeeds without writing the file or emitting changed; the
    // unchanged modification time confirms it.
    EXPECT_TRUE(library.rename_look(id, "Warm ", &error));
    EXPECT_EQ(error, FilterLookLibraryError::None);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QFileInfo(file_of(id)).lastModified(), written);

    // A name of one isolate is empty after cleaning. The next call uses a valid name with an
    // unknown id, so each refusal has a single cause.
    EXPECT_FALSE(library.rename_look(id, QString(QChar(0x2069)), &error));
    EXPECT_EQ(error, FilterLookLibraryError::InvalidName);
    EXPECT_FALSE(library.rename_look("11111111-2222-4333-8444-555555555555", "x", &error));
    EXPECT_EQ(error, FilterLookLibraryError::NotFound);

    EXPECT_TRUE(library.rename_look(id, "Cold", &error));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(read_json(file_of(id))["name"].toString(), "Cold");
    EXPECT_EQ(library.find_entry(id)->name, "Cold");

    // A file removed by hand still lets the look go.
    ASSERT_TRUE(QFile::remove(file_of(id)));
    // The goal of a removal is that the file is gone, so a file already missing counts as success
    // and the entry leaves the list.
    EXPECT_TRUE(library.remove_look(id, &error));
    EXPECT_EQ(error, FilterLookLibraryError::None);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(library.entries().empty());
    EXPECT_FALSE(library.remove_look(id, &error));
    EXPECT_EQ(error, FilterLookLibraryError::NotFound);

    const QString kept = library.add_look("Kept", recipe_of({step("a")}));
    EXPECT_TRUE(library.remove_look(kept));
    EXPECT_FALSE(QFileInfo::exists(file_of(kept)));
}

TEST_F(FilterLookLibraryTest, FailedRenameAndRemoveLeaveTheLookAsItWas) {
    FilterLookLibrary library(folder());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    const QString id = library.add_look("Warm", recipe_of({step("a")}));
    ASSERT_FALSE(id.isEmpty());
    // A folder where the look's file should be: neither replaced nor deleted.
    ASSERT_TRUE(QFile::remove(file_of(id)));
    // The folder has a child, so it cannot be removed as an empty directory either. This makes
    // both the write and the removal fail without relying on file permissions, which would not
    // stop a privileged user.
    ASSERT_TRUE(QDir().mkpath(file_of(id) + "/inside"));
    FilterLookLibraryError error = FilterLookLibraryError::None;
    EXPECT_FALSE(library.rename_look(id, "Cold", &error));
    EXPECT_EQ(error, FilterLookLibraryError::WriteFailed);
    // The name in memory changes only if the file was written; otherwise the list would show a
    // name that is lost on the next reload.
    EXPECT_EQ(library.find_entry(id)->name, "Warm");
    EXPECT_FALSE(library.remove_look(id, &error));
    EXPECT_EQ(error, FilterLookLibraryError::RemoveFailed);
    EXPECT_EQ(library.entries().size(), 1U);
    EXPECT_TRUE(QFileInfo(file_of(id) + "/inside").isDir());
    // The one signal comes from adding the look. Failed calls emit none.
    EXPECT_EQ(changed.count(), 1);
    // Hidden files are included so that a temporary file left by the failed write would be
    // counted. The blocking folder is not, as only files are listed.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(FilterLookLibraryTest, FolderThatCannotBeMadeIsReported) {
    // A path below a regular file can never be created as a folder, so the failure does not depend
    // on permissions.
    write_file(dir.filePath("plain"), "x");
    FilterLookLibrary library(dir.filePath("plain/looks"));
    FilterLookLibraryError error = FilterLookLibraryError::None;
    EXPECT_TRUE(library.add_look("Warm", recipe_of({step("a")}), &error).isNull());
    EXPECT_EQ(error, FilterLookLibraryError::FolderNotCreated);
}

}  // namespace
}  // namespace velmor::ui
