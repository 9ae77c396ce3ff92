#pragma once

// The libtiff client callbacks that a TIFF held in memory shares between the
// CMYK reader and writer; each adds its own read or write.

#include <tiffio.h>

#include <cstdio>

namespace velmor::ui::detail {

template <class Bytes>
struct MemoryTiff {
    Bytes bytes;
    toff_t position = 0;
};

template <class File>
toff_t memory_tiff_seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<File*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->bytes.size();
    }
    file->position = base + offset;
    return file->position;
}

template <class File>
toff_t memory_tiff_size(thandle_t handle) {
    return static_cast<File*>(handle)->bytes.size();
}

inline int memory_tiff_close(thandle_t) { return 0; }
inline int memory_tiff_map(thandle_t, void**, toff_t*) { return 0; }
inline void memory_tiff_unmap(thandle_t, void*, toff_t) {}

}  // namespace velmor::ui::detail
