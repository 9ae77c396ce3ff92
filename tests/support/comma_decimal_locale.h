#pragma once

// Switches a category of the C library's locale to one whose decimal point
// is a comma, the way Qt's application object does for a German user, so a
// test can show that stored numbers ignore it. The previous locale comes back
// when the guard ends (or on restore()).
//
// Use VELMOR_COMMA_DECIMAL_LOCALE(guard, category) at the top of a test: it
// fails the test when no such locale is installed and the environment
// variable CI is set (the build machines install de_DE.UTF-8), and skips it
// elsewhere.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velmor::test {

class CommaDecimalLocale {
public:
    explicit CommaDecimalLocale(int category) : category_(category) {
        const char* current = std::setlocale(category_, nullptr);
        previous_ = current != nullptr ? current : "C";
        for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(category_, candidate) == nullptr) {
                continue;
            }
            if (std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                name_ = candidate;
                return;
            }
            std::setlocale(category_, previous_.c_str());
        }
    }
    ~CommaDecimalLocale() { restore(); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // A comma-decimal locale is in force (until restore()).
    [[nodiscard]] bool active() const noexcept { return name_ != nullptr; }
    // The locale's name; null when none was installed.
    [[nodiscard]] const char* name() const noexcept { return name_; }
    void restore() {
        if (name_ != nullptr) {
            std::setlocale(category_, previous_.c_str());
            name_ = nullptr;
        }
    }

private:
    int category_;
    std::string previous_;
    const char* name_ = nullptr;
};

[[nodiscard]] inline bool running_in_ci() { return std::getenv("CI") != nullptr; }

}  // namespace velmor::test

#define VELMOR_COMMA_DECIMAL_LOCALE(guard, category)                                                  \
    ::velmor::test::CommaDecimalLocale guard(category);                                                \
    if (!(guard).active()) {                                                                           \
        if (::velmor::test::running_in_ci()) {                                                         \
            FAIL() << "no comma-decimal locale (de_DE.UTF-8) is installed; scripts/install-deps.sh "  \
                      "generates it";                                                                  \
        }                                                                                              \
        GTEST_SKIP() << "no comma-decimal locale (de_DE.UTF-8) is installed";                         \
    }
