#pragma once

// A small layer over SANE, the system's scanner interface here: one session
// (sane_init to sane_exit) lists the scanners and scans one image into a PNG
// file. Every call blocks. It runs only in velmor-scan-host: SANE's backends
// cancel their reader threads asynchronously, which can leave the process's
// loader lock taken, so the editor keeps them out of its own process and
// ends a scan by ending the host. One session per process at a time.

#include <QString>

#include <functional>

#include <vector>

namespace velmor::ui {

struct SaneDeviceInfo {
    QString name;   // SANE's device name, e.g. "test:0"
    QString label;  // vendor, model and type for people
};

struct SaneDeviceList {
    std::vector<SaneDeviceInfo> devices;
    QString reason;  // SANE's reason when there are none
};

struct SaneScanOutcome {
    enum Kind { written, cancelled, failed };
    Kind kind = failed;
    QString reason;           // SANE's status text for failed
    double resolution = 0.0;  // the device's resolution in dpi; 0 when it names none
};

class SaneSession {
public:
    SaneSession();
    ~SaneSession();
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;

    [[nodiscard]] SaneDeviceList devices();
    // Scans every frame of one image with the device's current options and
    // writes it to `path` as PNG (8 or 16 bits, grey or RGB).
    // `settled` hears the outcome once the image is written, before the device is
    // cancelled and closed: a backend's teardown can hang, the answer must not.
    [[nodiscard]] SaneScanOutcome scan_to_file(const QString& device, const QString& path,
                                               const std::function<void(const SaneScanOutcome&)>& settled = {});
private:
    int init_status_ = 0;
};

}  // namespace velmor::ui
