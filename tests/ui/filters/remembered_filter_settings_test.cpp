// The values a filter dialog remembers, stored in the preferences of the real
// window's settings folder and read back.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <string>

#include "filters/builtin/builtin_filter_registration.h"
#include "filters/filter_registry.h"
#include "support/window_harness.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/remembered_filter_settings.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Checks that values confirmed in a filter dialog are stored as JSON text under one preferences
// key, with one entry per filter id, and are read back over a dialog's start values. The tests
// write through remember_filter_settings, or put raw text under the key to imitate a full or
// damaged store, and then read it back with the loading functions. A window harness comes first in
// each test because the store is shared application settings. The descriptions decide which
// parameters count, by name, kind, range and options.
const QString key = QStringLiteral("filters/dialogLastSettings");

// Uses a registry of its own, filled anew on each call. An unknown id is recorded as a failure and
// gives an empty description, so the caller goes on without following a null pointer.
FilterDialogDescription builtin_description(const std::string& id) {
    FilterRegistry registry;
    register_builtin_filters(registry);
    const FilterDefinition* definition = registry.find(id);
    EXPECT_NE(definition, nullptr) << id;
    return definition != nullptr ? filter_dialog_description_for(*definition) : FilterDialogDescription{};
}

// The kind decides which values are accepted: as the cases below show, 0 holds whole numbers, 1
// decimal numbers, 2 flags and 3 one of a list of options.
FilterControlDescription control(std::string name, std::uint32_t kind) {
    FilterControlDescription description;
    description.key = std::move(name);
    description.kind = kind;
    return description;
}

// A dialog of every control kind.
FilterDialogDescription mixed_description() {
    FilterDialogDescription description;
    description.filter_id = QStringLiteral("test.mixed");
    FilterControlDescription count = control("count", 0);
    count.minimum = -10;
    count.maximum = 10;
    FilterControlDescription radius = control("radius", 1);
    radius.minimum = 0.5;
    radius.maximum = 250;
    FilterControlDescription mode = control("mode", 3);
    // Each option pairs the stored text with a label. The two differ in case here so that a test
    // can tell which one is matched.
    mode.options = {{"soft", "Soft"}, {"hard", "Hard"}};
    // The last control has no parameter name, so it must not show up in what is stored.
    description.controls = {count, radius, control("flag", 2), mode, control("", 1)};
    return description;
}

// Writes the text as it is, without the checks of remember_filter_settings, so a test can plant
// content that function would not produce.
void store(const QString& text) { app_settings().setValue(key, text); }

TEST(RememberedFilterSettings, ConfirmedValuesAreStoredAndRestored) {
    WindowHarness harness;
    const FilterDialogDescription description = builtin_description("velmor.filters.gaussian_blur");
    FilterInvocation confirmed;
    confirmed.filter_id = "velmor.filters.gaussian_blur";
    confirmed.parameters["radius"] = 7.5;
    // The dialog has no control of this name, so the value must be missing from the stored text.
    confirmed.parameters["ignored"] = 1.0;
    remember_filter_settings(description, confirmed);
    // An exact text comparison works because QJsonObject keeps its keys sorted, which puts
    // "parameters" before "schema".
    EXPECT_EQ(harness.setting(key).toString(),
              QStringLiteral(R"({"velmor.filters.gaussian_blur":{"parameters":{"radius":7.5},"schema":1}})"));
    EXPECT_TRUE(harness.settings_bytes().contains("dialogLastSettings"));

    // The start invocation has no filter id, so the entry is found through the description's id.
    // The stored 7.5 replaces the start value 2.0.
    FilterInvocation start;
    start.parameters["radius"] = 2.0;
    const FilterInvocation restored = remembered_filter_settings(description, start);
    EXPECT_EQ(restored.parameters.at("radius"), FilterParameterValue(7.5));
}

TEST(RememberedFilterSettings, EntriesAreCheckedMemberByMember) {
    WindowHarness harness;
    const FilterDialogDescription description = mixed_description();
    struct Case {
        const char* stored;
        const char* name;
        FilterParameterValue expected;  // the start value when the member is ignored
    };
    const FilterParameterValue start_count = std::int64_t{1};
    const Case cases[] = {
        {R"({"count":3.5})", "count", std::int64_t{4}},
        {R"({"count":-2.5})", "count", std::int64_t{-3}},
        {R"({"count":99})", "count", std::int64_t{10}},
        {R"({"count":"3"})", "count", start_count},
        {R"({"radius":500})", "radius", 250.0},
        {R"({"radius":0})", "radius", 0.5},
        {R"({"radius":true})", "radius", 1.0},
        {R"({"flag":true})", "flag", true},
        {R"({"flag":1})", "flag", false},
        {R"({"mode":"hard"})", "mode", std::string("hard")},
        {R"({"mode":"Hard"})", "mode", std::string("soft")},
    };
    // Whole numbers are rounded with halves going away from zero, 3.5 to 4 and -2.5 to -3, then
    // limited to the range, 99 to 10. A member of the wrong JSON type is ignored, not converted:
    // "3" is no number and 1 is no flag. An option must match its stored text, so the label "Hard"
    // leaves "soft" in place.
    for (const Case& c : cases) {
        FilterInvocation start;
        start.parameters = {{"count", start_count}, {"radius", 1.0}, {"flag", false}, {"mode", std::string("soft")}};
        const QJsonObject parameters = QJsonDocument::fromJson(c.stored).object();
        const QJsonObject entry{{"schema", 1}, {"parameters", parameters}};
        EXPECT_EQ(apply_remembered_filter_parameters(description, start, entry).parameters.at(c.name), c.expected)
            << c.stored;
        // With another schema number the whole entry is ignored, so all parameters are compared
        // with the start values and not just the one named in the case.
        const QJsonObject other_schema{{"schema", 2}, {"parameters", parameters}};
        EXPECT_EQ(apply_remembered_filter_parameters(description, start, other_schema).parameters, start.parameters)
            << c.stored;
    }
}

TEST(RememberedFilterSettings, BadStoresReadAsEmptyAndAreReplaced) {
    WindowHarness harness;
    const FilterDialogDescription description = mixed_description();
    // "[1,2]" is valid JSON, but an array has no filter ids to look up, so it counts as empty just
    // like text that does not parse.
    for (const QString& text : {QStringLiteral("[1,2]"), QStringLiteral("not json"), QString(1048577, 'x')}) {
        store(text);
        EXPECT_TRUE(load_all_remembered_filter_settings().isEmpty());
    }
    store(QStringLiteral("[1,2]"));
    FilterInvocation confirmed;
    // One value for each outcome: 2.5 is rounded to 3 for the whole-number control, the long text
    // matches no option and is dropped, the flag is kept and the empty name is skipped.
    confirmed.parameters = {{"count", 2.5}, {"mode", std::string(300, 'a')}, {"flag", true}, {"", 4.0}};
    remember_filter_settings(description, confirmed);
    const QJsonObject stored = load_all_remembered_filter_settings();
    const QJsonObject parameters = stored.value("test.mixed").toObject().value("parameters").toObject();
    // Comparing the whole object also proves what is absent: "radius" was not confirmed, so no
    // default is stored for it.
    EXPECT_EQ(parameters, (QJsonObject{{"count", 3}, {"flag", true}}));

    // Only controls without a parameter name: nothing is written.
    FilterDialogDescription unnamed;
    unnamed.filter_id = QStringLiteral("test.unnamed");
    unnamed.controls = {control("", 1)};
    remember_filter_settings(unnamed, confirmed);
    EXPECT_FALSE(load_all_remembered_filter_settings().contains("test.unnamed"));
}

TEST(RememberedFilterSettings, AtMostOneThousandAndTwentyFourFilters) {
    WindowHarness harness;
    QJsonObject all;
    for (int i = 0; i < 1024; ++i) {
        // Stored as false, so that a true read back later can come only from the update.
        all.insert(QStringLiteral("test.f%1").arg(i), QJsonObject{{"schema", 1}, {"parameters", QJsonObject{{"flag", false}}}});
    }
    // An entry takes about 54 characters, some 55,000 in all. That is far below the long text of
    // the previous test, so it is the number of filters that decides here.
    store(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    FilterDialogDescription description;
    description.controls = {control("flag", 2)};
    FilterInvocation confirmed;
    confirmed.parameters["flag"] = true;

    // This would be entry 1025, so it is refused.
    description.filter_id = QStringLiteral("test.new");
    remember_filter_settings(description, confirmed);
    EXPECT_FALSE(load_all_remembered_filter_settings().contains("test.new"));
    // A filter that already has an entry can still be updated when the store is full: the count
    // stays at 1024 and the flag turns true.
    description.filter_id = QStringLiteral("test.f7");
    remember_filter_settings(description, confirmed);
    const QJsonObject stored = load_all_remembered_filter_settings();
    EXPECT_EQ(stored.size(), 1024);
    EXPECT_TRUE(stored.value("test.f7").toObject().value("parameters").toObject().value("flag").toBool());
}

}  // namespace
}  // namespace velmor::ui
