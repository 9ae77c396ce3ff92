// The framework readers' process-wide allocation limit: raises for one read
// overlap from several threads and the limit from before the first comes back
// when the last ends, whatever their order; nothing lowers it.

#include <gtest/gtest.h>

#include <QImageReader>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ui/shell/image_reader_allocation_limit.h"

namespace velmor::ui {
namespace {

struct LimitKept {
    int before = QImageReader::allocationLimit();
    ~LimitKept() { QImageReader::setAllocationLimit(before); }
};

TEST(ImageReaderAllocationLimit, OverlappingRaisesKeepTheWidestAndRestoreTheFirstLimit) {
    const LimitKept kept;
    struct Case {
        int before;
        int first;
        int second;
        int while_both;
        int after_first_ends;
    };
    // 0 is the framework's "no limit".
    for (const Case& c : {Case{100, 300, 200, 300, 200}, Case{100, 50, 80, 100, 100}, Case{100, 0, 200, 0, 200},
                          Case{0, 300, 200, 0, 0}, Case{256, 300, 1024, 1024, 1024}}) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.first << " " << c.second);
        QImageReader::setAllocationLimit(c.before);
        {
            auto first = std::make_optional<ScopedImageReaderAllocationLimit>(c.first);
            const ScopedImageReaderAllocationLimit second(c.second);
            EXPECT_EQ(QImageReader::allocationLimit(), c.while_both);
            first.reset();
            EXPECT_EQ(QImageReader::allocationLimit(), c.after_first_ends);
        }
        EXPECT_EQ(QImageReader::allocationLimit(), c.before);
    }
}

TEST(ImageReaderAllocationLimit, RaisesFromManyThreadsPutTheLimitBack) {
    const LimitKept kept;
    QImageReader::setAllocationLimit(72);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                const ScopedImageReaderAllocationLimit raise(100 + t * 10 + i % 7);
                EXPECT_GE(QImageReader::allocationLimit(), 100 + t * 10 + i % 7);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(QImageReader::allocationLimit(), 72);
}

}  // namespace
}  // namespace velmor::ui
