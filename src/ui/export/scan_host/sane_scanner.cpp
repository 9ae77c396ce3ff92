/*
 * Lists SANE scanners and scans one image into a PNG file. The constructor starts the library and
 * keeps the status, which listing and scanning check before any other SANE call; the destructor
 * shuts the library down only if the start succeeded. A scan opens the device, collects raw frames
 * in a loop, lets assemble build one QImage from them and hands that to write_png. The outcome is
 * reported through a callback before the device is cancelled and closed, because those last calls
 * may hang.
 */
#include "ui/export/scan_host/sane_scanner.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include "core/process/atomic_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

namespace velmor::ui {

namespace {

[[nodiscard]] QString status_text(SANE_Status status) {
    return QString::fromLocal8Bit(sane_strstatus(status));
}

// The data of one pass from sane_start to end of file: rows back to back, each bytes_per_line
// long.
struct Frame {
    SANE_Parameters parameters{};
    QByteArray bytes;
};

// One sample of a row, widened to 16 bits.
[[nodiscard]] quint16 sample(const uchar* row, int index, int depth) {
    // The index counts samples, not pixels or bytes. For 1-bit data the highest bit comes first:
    // sample 10 is in byte 1, shifted down by 5.
    switch (depth) {
        case 1:
            // SANE's 1-bit samples are ink: a set bit is black.
            return ((row[index / 8] >> (7 - index % 8)) & 1) != 0 ? 0 : 0xFFFF;
        case 8:
            // 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 0 stays 0.
            // Taking the high byte later gives the original value back.
            return static_cast<quint16>(row[index] * 257);
        default: {
            quint16 value = 0;
            // memcpy is used because the byte buffer need not be aligned for a 16-bit read. Sample
            // 3 starts at byte 6.
            std::memcpy(&value, row + 2 * static_cast<std::size_t>(index), 2);  // host byte order
            return value;
        }
    }
}

// The scanned frames as one image; null when their layout is not one SANE defines.
[[nodiscard]] QImage assemble(const std::vector<Frame>& frames) {
    if (frames.empty()) {
        return {};
    }
    const SANE_Parameters& first = frames.front().parameters;
    const int width = first.pixels_per_line;
    const int depth = first.depth;
    const int stride = first.bytes_per_line;
    // The stride must be positive before the divisions below, and sample decodes just these three
    // depths.
    if (width <= 0 || stride <= 0 || (depth != 1 && depth != 8 && depth != 16)) {
        return {};
    }
    // A line count that is not positive means the height was not known in advance, so it comes
    // from the data: 3000 bytes at a stride of 100 make 30 rows.
    int height = first.lines > 0 ? first.lines : static_cast<int>(frames.front().bytes.size() / stride);
    for (const Frame& frame : frames) {
        // The shortest frame sets the height, which keeps row offsets inside the buffers. If 100
        // lines were announced but only 80 full rows arrived, the image has 80; a partial last row
        // is dropped.
        height = std::min<int>(height, static_cast<int>(frame.bytes.size() / stride));
    }
    if (height <= 0) {
        return {};
    }
    const bool grey = first.format == SANE_FRAME_GRAY && frames.size() == 1;
    const bool wide = depth == 16;
    QImage image(width, height,
                 grey ? (wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8)
                      : (wide ? QImage::Format_RGBX64 : QImage::Format_RGB888));
    if (image.isNull()) {
        return {};
    }
    // Where each channel comes from: one RGB frame, or one frame per colour.
    std::array<const Frame*, 3> source{};
    // The sample offset of each colour within a pixel: 0, 1, 2 in an interleaved frame, reset to 0
    // for a colour that has a frame of its own.
    std::array<int, 3> channel_of{0, 1, 2};
    int channels_in_frame = 1;
    if (!grey) {
        if (frames.size() == 1 && first.format == SANE_FRAME_RGB) {
            source = {&frames[0], &frames[0], &frames[0]};
            channels_in_frame = 3;
        } else {
            // Frames are placed by their colour, so their order of arrival does not matter. A grey
            // frame among several has no slot and rejects the scan.
            for (const Frame& frame : frames) {
                const int slot = frame.parameters.format == SANE_FRAME_RED     ? 0
                                 : frame.parameters.format == SANE_FRAME_GREEN ? 1
                                 : frame.parameters.format == SANE_FRAME_BLUE  ? 2
                                                                               : -1;
                if (slot < 0) {
                    return {};
                }
                source[static_cast<std::size_t>(slot)] = &frame;
                channel_of[static_cast<std::size_t>(slot)] = 0;
            }
            // A colour that never arrived leaves a null pointer, which the copy loop would
            // dereference.
            if (std::find(source.begin(), source.end(), nullptr) != source.end()) {
                return {};
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        // Rows are fetched through scanLine because QImage pads them to its own alignment, which
        // can differ from the scanner's stride.
        uchar* out = image.scanLine(y);
        if (grey) {
            const auto* row =
                reinterpret_cast<const uchar*>(frames[0].bytes.constData()) + static_cast<qsizetype>(y) * stride;
            for (int x = 0; x < width; ++x) {
                const quint16 value = sample(row, x, depth);
                if (wide) {
                    reinterpret_cast<quint16*>(out)[x] = value;
                } else {
                    out[x] = static_cast<uchar>(value >> 8);
                }
            }
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const auto* row = reinterpret_cast<const uchar*>(source[static_cast<std::size_t>(c)]->bytes.constData()) +
                              static_cast<qsizetype>(y) * stride;
            for (int x = 0; x < width; ++x) {
                // Green of pixel 2 is sample 2 * 3 + 1 = 7 in an interleaved frame, but sample 2 *
                // 1 + 0 = 2 in a green-only frame.
                const int index = x * channels_in_frame + channel_of[static_cast<std::size_t>(c)];
                const quint16 value = sample(row, index, depth);
                if (wide) {
                    auto* pixel = reinterpret_cast<quint16*>(out) + 4 * static_cast<qsizetype>(x);
                    pixel[c] = value;
                    // RGBX64 has a fourth 16-bit value per pixel, which the format requires to be
                    // fully opaque.
                    pixel[3] = 0xFFFF;
                } else {
                    out[3 * x + c] = static_cast<uchar>(value >> 8);
                }
            }
        }
    }
    return image;
}

// Searches the options by name and returns 0.0 when no usable resolution is found. It starts at 1
// because option 0 holds the option count, and a null descriptor marks the end.
[[nodiscard]] double device_resolution(SANE_Handle handle) {
    for (SANE_Int index = 1;; ++index) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, index);
        if (option == nullptr) {
            return 0.0;
        }
        // Options may have no name, and strcmp must not see null. The size test matters because
        // the value is read into a single word.
        if (option->name == nullptr || std::strcmp(option->name, SANE_NAME_SCAN_RESOLUTION) != 0 ||
            option->size != static_cast<SANE_Int>(sizeof(SANE_Word))) {
            continue;
        }
        SANE_Word value = 0;
        if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD) {
            return 0.0;
        }
        if (option->type == SANE_TYPE_INT) {
            return value;
        }
        // Fixed-point words carry 16 fractional bits, so 19660800 becomes 300.0.
        return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(value) : 0.0;
    }
}

// The image as a PNG file replacing `path` through the shared atomic writer;
// the failure's text, or empty.
[[nodiscard]] QString write_png(const QImage& image, const QString& path) {
    // The PNG is encoded in memory first, so an encoding failure leaves the target file untouched.
    QByteArray png;
    QBuffer buffer(&png);
    QImageWriter writer(&buffer, "png");
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image)) {
        return writer.errorString();
    }
    try {
        const QByteArray name = path.toUtf8();
        write_file_bytes_atomically(std::string(name.constData(), static_cast<std::size_t>(name.size())),
                                    std::as_bytes(std::span(png.constData(), static_cast<std::size_t>(png.size()))),
                                    "Could not open PNG file for writing", "Could not write PNG file");
    } catch (const FileReplacementError& failure) {
        // The system's reason is added in brackets only when the error carries one.
        return QString::fromStdString(failure.what()) +
               (failure.reason() ? QStringLiteral(" (%1)").arg(QString::fromStdString(failure.reason().message()))
                                 : QString());
    }
    return {};
}

}  // namespace

SaneSession::SaneSession() {
    SANE_Int version = 0;
    // No authorisation callback is given. A failed start does not throw; later calls report the
    // stored status.
    init_status_ = sane_init(&version, nullptr);
}

SaneSession::~SaneSession() {
    if (init_status_ == SANE_STATUS_GOOD) {
        sane_exit();
    }
}

// An empty list comes with a reason text, whether a call failed or no device was found.
SaneDeviceList SaneSession::devices() {
    SaneDeviceList list;
    if (static_cast<SANE_Status>(init_status_) != SANE_STATUS_GOOD) {
        list.reason = status_text(static_cast<SANE_Status>(init_status_));
        return list;
    }
    const SANE_Device** found = nullptr;
    // SANE_FALSE asks for network devices as well as local ones.
    const SANE_Status status = sane_get_devices(&found, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        list.reason = status_text(status);
        return list;
    }
    // The array ends with a null pointer and belongs to SANE, so the strings are copied out.
    for (const SANE_Device** entry = found; entry != nullptr && *entry != nullptr; ++entry) {
        const SANE_Device& device = **entry;
        SaneDeviceInfo info;
        info.name = QString::fromLocal8Bit(device.name);
        // Passing all three texts to one arg call keeps a percent sign in a vendor name from being
        // taken as a placeholder.
        info.label = QStringLiteral("%1 %2 (%3)")
                         .arg(QString::fromLocal8Bit(device.vendor), QString::fromLocal8Bit(device.model),
                              QString::fromLocal8Bit(device.type))
                         .simplified();
        list.devices.push_back(std::move(info));
    }
    if (list.devices.empty()) {
        // SANE's own words for "nothing to open".
        SANE_Handle handle = nullptr;
        const SANE_Status open_status = sane_open("", &handle);
        if (open_status == SANE_STATUS_GOOD) {
            sane_close(handle);
            // A successful open has no error text to offer, so the invalid-argument text stands in
            // as the reason.
            list.reason = status_text(SANE_STATUS_INVAL);
        } else {
            list.reason = status_text(open_status);
        }
    }
    return list;
}

// The callback runs only once the device has been opened; earlier refusals just return the
// outcome, and the caller must handle those itself.
SaneScanOutcome SaneSession::scan_to_file(const QString& device, const QString& path,
                                          const std::function<void(const SaneScanOutcome&)>& settled) {
    SaneScanOutcome outcome;
    if (static_cast<SANE_Status>(init_status_) != SANE_STATUS_GOOD) {
        outcome.reason = status_text(static_cast<SANE_Status>(init_status_));
        return outcome;
    }
    SANE_Handle handle = nullptr;
    const QByteArray name = device.toLocal8Bit();
    SANE_Status status = sane_open(name.constData(), &handle);
    if (status != SANE_STATUS_GOOD) {
        outcome.reason = status_text(status);
        return outcome;
    }
    outcome.resolution = device_resolution(handle);
    std::vector<Frame> frames;
    std::array<SANE_Byte, 64 * 1024> chunk{};
    status = SANE_STATUS_GOOD;
    while (status == SANE_STATUS_GOOD) {
        status = sane_start(handle);
        if (status != SANE_STATUS_GOOD) {
            break;
        }
        Frame frame;
        // Asked after sane_start, since before it the parameters are only an estimate.
        status = sane_get_parameters(handle, &frame.parameters);
        while (status == SANE_STATUS_GOOD) {
            SANE_Int length = 0;
            status = sane_read(handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &length);
            if (status == SANE_STATUS_GOOD && length > 0) {
                frame.bytes.append(reinterpret_cast<const char*>(chunk.data()), length);
            }
        }
        // End of file is the normal end of a frame. Any other status ends the scan and is kept for
        // the branches below.
        if (status != SANE_STATUS_EOF) {
            break;
        }
        // Reset so that the outer loop can start the next frame, and so that a finished scan
        // counts as good. A three-pass scanner goes round three times, with last_frame set on the
        // third.
        status = SANE_STATUS_GOOD;
        const bool last = frame.parameters.last_frame != SANE_FALSE;
        frames.push_back(std::move(frame));
        if (last) {
            break;
        }
    }
    // The image is written before the cancel: a backend may stop its reader thread
    // asynchronously and leave the loader's or the allocator's lock taken, which
    // hangs the PNG plugin's load and anything after.
    if (status == SANE_STATUS_CANCELLED) {
        outcome.kind = SaneScanOutcome::cancelled;
    } else if (status != SANE_STATUS_GOOD) {
        outcome.reason = status_text(status);
    } else if (const QImage image = assemble(frames); image.isNull()) {
        outcome.reason = status_text(SANE_STATUS_INVAL);
    } else if (const QString failure = write_png(image, path); !failure.isEmpty()) {
        outcome.reason = failure;
    } else {
        outcome.kind = SaneScanOutcome::written;
    }
    // Frees the raw data before the cancel, after which the allocator may no longer be usable.
    frames.clear();
    if (settled) {
        settled(outcome);
    }
    // A scan ends with a cancel even when it completed.
    sane_cancel(handle);
    // Errors in the read loop leave it by break, not return, so they reach this close too.
    sane_close(handle);
    return outcome;
}

}  // namespace velmor::ui
