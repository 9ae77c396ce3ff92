#pragma once

// Scratch arrays that the blocks of one row-parallel run share: a block
// borrows a set for as long as it runs, so a run makes at most one set per
// thread, however many blocks it has. Contents are not cleared between
// borrowers; kernels write before they read.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor::kernel_detail {

class ScratchPool {
public:
    // Sets of `arrays` arrays of `doubles` doubles each.
    ScratchPool(std::size_t arrays, std::size_t doubles) : arrays_(arrays), doubles_(doubles) {}

    class Lease {
    public:
        Lease(ScratchPool& pool, std::unique_ptr<double[]> block) : pool_(pool), block_(std::move(block)) {}
        ~Lease() {
            const std::lock_guard lock(pool_.mutex_);
            pool_.free_.push_back(std::move(block_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        [[nodiscard]] double* array(std::size_t index) const noexcept { return block_.get() + index * pool_.doubles_; }

    private:
        ScratchPool& pool_;
        std::unique_ptr<double[]> block_;
    };

    [[nodiscard]] Lease borrow() {
        {
            const std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<double[]> block = std::move(free_.back());
                free_.pop_back();
                return Lease(*this, std::move(block));
            }
        }
        return Lease(*this, std::make_unique_for_overwrite<double[]>(std::max<std::size_t>(arrays_ * doubles_, 1)));
    }

private:
    std::size_t arrays_;
    std::size_t doubles_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<double[]>> free_;
};

}  // namespace velmor::kernel_detail
