#include "core/process/memory_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/process/worker_threads.h"

namespace velmor {
namespace {

// Taking the pages of memory already written keeps every byte, whether the
// range is small, taken by one thread or in 2 MiB blocks by several.
TEST(MemoryPages, TakingPagesKeepsTheBytesOfEveryRange) {
    const std::size_t mib = std::size_t{1} << 20;
    for (const std::size_t size : {std::size_t{100}, 5 * mib, 40 * mib + 12345}) {
        for (const bool single : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (single ? " on one thread" : " in blocks"));
            std::vector<std::uint8_t> bytes(size);
            for (std::size_t i = 0; i < size; ++i) {
                bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
            }
            {
                const ThreadFanoutBudgetScope budget(single ? 0 : -1);
                // An unaligned start, so that both ends cut a page.
                take_pages_now(bytes.data() + 3, size - 3);
                take_pages_now(nullptr, size);
            }
            for (std::size_t i = 0; i < size; ++i) {
                ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 131 + (i >> 12))) << i;
            }
        }
    }
}

}  // namespace
}  // namespace velmor
