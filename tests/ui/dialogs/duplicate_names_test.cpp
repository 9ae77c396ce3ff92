// The names given to duplicates.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

// An ending of " copy" or " copy" with a number is dropped, whatever its case, before the first
// free suffix is added: "Layer COPY 12" becomes "Layer copy". Without the space before the number,
// or without a stem, the name is kept whole.
TEST(DuplicateNames, TheStemWithTheFirstFreeCopySuffix) {
    struct Case {
        const char* name;
        std::set<std::string> used;
        const char* expected;
    };
    const Case cases[] = {
        {"Layer", {}, "Layer copy"},
        {"Layer", {"Layer copy"}, "Layer copy 2"},
        {"Layer copy", {"Layer copy", "Layer copy 2"}, "Layer copy 3"},
        {"Layer COPY 12", {}, "Layer copy"},
        {"Layer copy2", {}, "Layer copy2 copy"},
        {"copy", {}, "copy copy"},
        {"", {}, " copy"},
        {"Ünïcode copy", {"Ünïcode copy"}, "Ünïcode copy 2"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(next_duplicate_name(each.name, each.used), each.expected) << each.name;
    }
}

}  // namespace
}  // namespace velmor::ui
