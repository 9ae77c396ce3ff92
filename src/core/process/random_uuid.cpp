/*
 * Makes random identifiers from one shared engine that is built and seeded on the first request.
 * Each draw changes the engine, so generate_random_uuid holds the source's mutex for the whole
 * call.
 */
#include "core/process/random_uuid.h"

#include <array>
#include <mutex>
#include <random>

namespace velmor {

namespace {

struct UuidSource {
    std::mutex mutex;
    std::mt19937_64 engine;

    UuidSource() {
        // Seed the whole engine state: a single 32-bit seed would let separate
        // processes repeat each other's ids.
        std::random_device device("/dev/urandom");
        std::array<std::uint32_t, 16> words{};
        for (auto& word : words) {
            word = device();
        }
        std::seed_seq seeds(words.begin(), words.end());
        engine.seed(seeds);
    }
};

UuidSource& uuid_source() {
    // A function-local static is constructed once, even when several threads make the first call
    // together.
    static UuidSource source;
    return source;
}

}  // namespace

std::string generate_random_uuid(RandomUuidShape shape) {
    static constexpr char digits[] = "0123456789abcdef";
    UuidSource& source = uuid_source();
    std::lock_guard lock(source.mutex);
    std::uniform_int_distribution<int> hex_digit(0, 15);
    std::string text;
    text.reserve(36);
    for (const int group : {8, 4, 4, 4, 12}) {
        if (!text.empty()) {
            text.push_back('-');
        }
        for (int i = 0; i < group; ++i) {
            text.push_back(digits[hex_digit(source.engine)]);
        }
    }
    if (shape == RandomUuidShape::variant_marked) {
        static constexpr char variants[] = "89ab";
        std::uniform_int_distribution<int> variant(0, 3);
        // Index 19 is the first digit of the fourth group: 8 + 1 + 4 + 1 + 4 + 1 = 19. The digit
        // drawn there is replaced, so the length stays 36.
        text[19] = variants[variant(source.engine)];
    }
    return text;
}

}  // namespace velmor
