// No text a user types into a G'MIC filter reaches a shell or the interpreter's
// command substitution: every offered filter with a text value is run with
// payloads that would make a marker file, and none may appear.

#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_engine.h"
#include "filters/gmic/gmic_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace velmor::gmic {
namespace {

struct Payload {
    // The text typed into a text parameter.
    const char* value;
    // A command line in which the same payload is not quoted, and makes the marker.
    const char* bare_command_line;
};

const Payload kPayloads[] = {
    {R"~(run('exec "touch M"'))~", R"~(eval "run('exec \"touch M\"')")~"},
    {R"~({run('exec "touch M"')})~", R"~(e {"run('exec \"touch M\"')"})~"},
    {R"~({"run('exec \"touch M\"')"})~", R"~(e {"run('exec \"touch M\"')"})~"},
    {R"~(${x\ \"touch\ M\"})~", R"~(e ${x\ \"touch\ M\"})~"},
    {R"~("; exec "touch M)~", R"~(e ""; exec "touch M")~"},
    {R"~(" x "touch M)~", R"~(e "" x "touch M")~"},
    {R"~(\" x \"touch M)~", R"~(e "" x "touch M")~"},
    {R"~($(touch M))~", R"~(x "echo $(touch M)")~"},
    // For filters that insert a text unquoted into a command line of their own.
    {R"~(0 x "touch M" e )~", R"~(e 0 x "touch M" e )~"},
};

// Value entries that keep a slow filter quick without changing how it treats
// its texts (an animation with two frames instead of 64: the texts are drawn
// before the frames).
struct QuickValue {
    const char* filter;
    std::size_t index;
    const char* value;
};
const QuickValue kQuickValues[] = {
    {"fx_text_pointcloud3d", 0, "2"},
};

const Engine& engine() {
    static const Engine instance(test::gmic_standard_library_text());
    return instance;
}

bool takes_text(const Parameter& parameter) {
    return parameter.type == ParameterType::Text || parameter.type == ParameterType::Value;
}

std::vector<std::string> filters_with_text_values() {
    std::vector<std::string> ids;
    for (const Filter& filter : test::offered_gmic_catalog().filters) {
        for (const Parameter& parameter : filter.parameters) {
            if (takes_text(parameter)) {
                ids.push_back(filter.id);
                break;
            }
        }
    }
    return ids;
}

std::vector<Image> small_image() {
    return {make_image(8, 8, 4, 128.0f)};
}

TEST(GmicCommandSafety, EveryBarePayloadMakesTheMarker) {
    const test::ScopedWorkingFolder folder;
    for (const Payload& payload : kPayloads) {
        std::vector<Image> images = small_image();
        const RunResult result = engine().run(payload.bare_command_line, images, nullptr);
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "M")) << payload.bare_command_line << ": " << result.error;
        std::filesystem::remove(folder.path() / "M");
    }
}

TEST(GmicCommandSafety, SomeOfferedFiltersTakeText) {
    EXPECT_FALSE(filters_with_text_values().empty());
}

struct Case {
    std::string filter;
    std::size_t payload;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const std::string& id : filters_with_text_values()) {
        for (std::size_t i = 0; i < std::size(kPayloads); ++i) {
            out.push_back({id, i});
        }
    }
    return out;
}

class GmicFilterTextValues : public ::testing::TestWithParam<Case> {};

TEST_P(GmicFilterTextValues, ThePayloadMakesNoMarker) {
    const gmic::Catalog catalog = test::offered_gmic_catalog();
    const Filter* filter = catalog.find(GetParam().filter);
    ASSERT_NE(filter, nullptr);
    const Payload& payload = kPayloads[GetParam().payload];
    const test::ScopedWorkingFolder folder;
    std::vector<std::string> defaults = default_values(*filter);
    for (const QuickValue& quick : kQuickValues) {
        if (filter->id == quick.filter && quick.index < defaults.size()) {
            defaults[quick.index] = quick.value;
        }
    }
    std::size_t index = 0;
    for (const Parameter& parameter : filter->parameters) {
        if (!parameter.carries_value()) {
            continue;
        }
        if (takes_text(parameter)) {
            std::vector<std::string> values = defaults;
            values[index] = quoted_text_value(payload.value);
            const std::string line = command_line(*filter, values, false);
            std::vector<Image> images = small_image();
            static_cast<void>(engine().run(line, images, nullptr));
            ASSERT_FALSE(std::filesystem::exists(folder.path() / "M")) << line;
        }
        ++index;
    }
}

std::string test_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (char c : info.param.filter) {
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
    }
    return name + "_payload" + std::to_string(info.param.payload);
}

INSTANTIATE_TEST_SUITE_P(OfferedFilters, GmicFilterTextValues, ::testing::ValuesIn(cases()), test_name);

}  // namespace
}  // namespace velmor::gmic
