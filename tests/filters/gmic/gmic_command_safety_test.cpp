// No text given to a G'MIC filter runs as a command: every offered filter with
// a text value is run with payloads that, once they break out of their
// argument, run the interpreter's "error" command, which would end the run
// with a message of its own. The engine's confinement would refuse a shell
// or a file anyway; this proves the text never gets that far. A Value
// parameter takes its constant only, whatever the value list holds.

#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_engine.h"
#include "filters/gmic/gmic_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace velmor::gmic {
namespace {

// How the run ends when an injected "error INJECTED" runs.
constexpr std::string_view kInjectedEnd = "*** INJECTED";

bool injected_ran(const RunResult& result) {
    return result.error.size() >= kInjectedEnd.size() &&
           result.error.compare(result.error.size() - kInjectedEnd.size(), kInjectedEnd.size(), kInjectedEnd) == 0;
}

struct Payload {
    // The text given to a parameter.
    std::string value;
    // A command line in which the same payload is not quoted and runs; empty
    // for payloads made of bytes only the quoting sees.
    std::string bare_command_line;
};

const std::vector<Payload>& payloads() {
    static const std::vector<Payload> list = {
        // A line break ends a command where the filter inserts its arguments again.
        {"0\nerror INJECTED\n0", "e 0\nerror INJECTED\n0"},
        {"0\rerror INJECTED\r0", "e 0\rerror INJECTED\r0"},
        {"0\terror INJECTED\t0", "e 0\terror INJECTED\t0"},
        {"run('error INJECTED')", "eval \"run('error INJECTED')\""},
        {"{run('error INJECTED')}", "e {\"run('error INJECTED')\"}"},
        {"{\"run('error INJECTED')\"}", "e {\"run('error INJECTED')\"}"},
        {"${error\\ INJECTED}", "e ${error\\ INJECTED}"},
        {"\"; error INJECTED \"", "e \"\"; error INJECTED \"\""},
        {"\" error INJECTED \"", "e \"\" error INJECTED \"\""},
        {"\\\" error INJECTED \\\"", "e \"\" error INJECTED \"\""},
        // For filters that insert a text unquoted into a command line of their own.
        {"0 error INJECTED e ", "e 0 error INJECTED e "},
        {"a,error INJECTED", "e a error INJECTED"},
        // The interpreter's own codes for a quote, "$", "{", "}" and its debug mark.
        {"\x1c error INJECTED \x1c", ""},
        {"\x17{run('error INJECTED')\x19", ""},
        {"\x18run('error INJECTED')\x19", ""},
        {"a\x01 error INJECTED b", ""},
        {std::string("a\0 error INJECTED", 17), ""},
    };
    return list;
}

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

TEST(GmicCommandSafety, EveryBarePayloadRunsItsCommand) {
    for (const Payload& payload : payloads()) {
        if (payload.bare_command_line.empty()) {
            continue;
        }
        std::vector<Image> images = small_image();
        const RunResult result = engine().run(payload.bare_command_line, images, nullptr);
        EXPECT_TRUE(injected_ran(result)) << payload.bare_command_line << ": " << result.error;
    }
}

TEST(GmicCommandSafety, OfferedFiltersTakeTextAndValueConstants) {
    bool text = false;
    bool value = false;
    for (const Filter& filter : test::offered_gmic_catalog().filters) {
        for (const Parameter& parameter : filter.parameters) {
            text = text || parameter.type == ParameterType::Text;
            value = value || parameter.type == ParameterType::Value;
        }
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(value);
}

struct Case {
    std::string filter;
    std::size_t payload;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const std::string& id : filters_with_text_values()) {
        for (std::size_t i = 0; i < payloads().size(); ++i) {
            out.push_back({id, i});
        }
    }
    return out;
}

class GmicFilterTextValues : public ::testing::TestWithParam<Case> {};

// Text parameters get the payload quoted; Value parameters get it as it is,
// as a value list from anywhere might hold it, and keep their constant.
TEST_P(GmicFilterTextValues, ThePayloadRunsNoCommand) {
    const gmic::Catalog catalog = test::offered_gmic_catalog();
    const Filter* filter = catalog.find(GetParam().filter);
    ASSERT_NE(filter, nullptr);
    const Payload& payload = payloads()[GetParam().payload];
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
            const bool quoted = parameter.type == ParameterType::Text;
            values[index] = quoted ? quoted_text_value(payload.value) : payload.value;
            const std::string line = command_line(*filter, values, false);
            if (quoted) {
                std::vector<Image> images = small_image();
                const RunResult result = engine().run(line, images, nullptr);
                ASSERT_FALSE(injected_ran(result)) << line;
            } else {
                EXPECT_EQ(line, command_line(*filter, defaults, false)) << parameter.name;
            }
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
