/*
 * Checks the text form of random UUIDs in both shapes, and that identifiers made by several
 * threads at once do not repeat.
 */
#include "core/process/random_uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace velmor {
namespace {

TEST(RandomUuid, ShapesAndCharacters) {
    const std::regex plain("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    std::set<char> variant_digits;
    for (int i = 0; i < 400; ++i) {
        const std::string a = generate_random_uuid(RandomUuidShape::plain);
        EXPECT_EQ(a.size(), 36u);
        EXPECT_TRUE(std::regex_match(a, plain)) << a;
        const std::string b = generate_random_uuid(RandomUuidShape::variant_marked);
        EXPECT_TRUE(std::regex_match(b, plain)) << b;
        // Index 19 is the first digit of the fourth group (8 + 1 + 4 + 1 + 4 + 1). The marked
        // shape limits it to 8, 9, a or b.
        ASSERT_NE(std::string("89ab").find(b[19]), std::string::npos) << b;
        variant_digits.insert(b[19]);
    }
    // With 400 draws the chance of missing one of four equally likely digits is negligible, so a
    // smaller set points to a digit that is not random.
    EXPECT_EQ(variant_digits.size(), 4u);
}

TEST(RandomUuid, DistinctAcrossThreads) {
    std::vector<std::vector<std::string>> results(8);
    std::vector<std::thread> threads;
    // Each thread fills its own vector and is joined before the results are read, so no lock is
    // needed here.
    for (auto& out : results) {
        threads.emplace_back([&out] {
            for (int i = 0; i < 500; ++i) {
                out.push_back(generate_random_uuid(RandomUuidShape::variant_marked));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<std::string> all;
    for (const auto& out : results) {
        all.insert(out.begin(), out.end());
    }
    EXPECT_EQ(all.size(), 8u * 500u);
}

}  // namespace
}  // namespace velmor
