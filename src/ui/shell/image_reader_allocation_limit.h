#pragma once

// One guard for every change of the framework readers' allocation limit.

namespace velmor::ui {

// Raises the framework readers' allocation limit, which is process-wide, to
// at least `mib` while it lives. Raises from several threads overlap: the
// limit is the largest one alive, and the limit from before the first comes
// back when the last ends. A reader that wants less checks the announced
// size itself before decoding; nothing lowers the limit.
class ScopedImageReaderAllocationLimit {
public:
    explicit ScopedImageReaderAllocationLimit(int mib);
    ~ScopedImageReaderAllocationLimit();
    ScopedImageReaderAllocationLimit(const ScopedImageReaderAllocationLimit&) = delete;
    ScopedImageReaderAllocationLimit& operator=(const ScopedImageReaderAllocationLimit&) = delete;

private:
    int mib_;
};

}  // namespace velmor::ui
