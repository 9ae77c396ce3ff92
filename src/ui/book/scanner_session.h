#pragma once

// The scanner as the book scan wizard sees it: a session that lists devices,
// opens one, says what it can do, scans one image at a time into the
// project folder and signals when a scan is done, when the device list
// changes and when the scanner's own button is pressed. Two kinds: the
// system scanner sheet, asked anew for every scan, and a test scanner
// scripted by "VELMOR_FAKE_BOOK_SCANNER" and its companion variables, which
// serves the next image of a list on every scan.
//
// Sessions, their timers and signals live on the GUI thread. The scanner log
// (at most 400 lines in memory, optionally appended to a file) may be written
// from any thread.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "ui/book/book_project.h"

class QWidget;

namespace velmor::ui {

struct ScannerDeviceInfo {
    QString id;
    QString name;
};

struct ScanRequest {
    int dpi = 300;
    ScanColorMode color = ScanColorMode::color;
    std::optional<QRectF> area_inches;  // from the glass's top-left corner; none: the whole glass
    QString output_base;                // the file to write, without extension
};

enum class ScanStatus : int { scanned = 0, cancelled = 1, no_scanner = 2, failed = 3 };

struct ScanResult {
    ScanStatus status = ScanStatus::failed;
    QString path;
    QString message;
    double dpi_x = 0.0;  // 0 when unknown
    double dpi_y = 0.0;
    bool device_lost = false;  // the device was not open or went away: reopen and ask again
};

struct ScannerCapabilities {
    bool applies_settings = false;  // false: a platform dialog asks for them on every scan
    QList<int> resolutions;
    QSizeF glass_inches;  // 0 x 0 when unknown
    bool accepts_area = false;
};

class ScannerSession : public QObject {
    Q_OBJECT
public:
    ScannerSession();
    ~ScannerSession() override;

    [[nodiscard]] virtual QString backend_name() const = 0;
    [[nodiscard]] virtual QList<ScannerDeviceInfo> devices() = 0;
    virtual bool open(const QString& id, QString* error) = 0;
    virtual void close();
    [[nodiscard]] virtual ScannerCapabilities capabilities() const = 0;
    virtual void start_scan(const ScanRequest& request) = 0;
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool busy() const = 0;
    [[nodiscard]] virtual bool has_scan_button() const;
    virtual void set_scan_button_listening(bool listening);

signals:
    void progress(int percent);
    void status_message(const QString& text);
    void finished(const velmor::ui::ScanResult& result);
    void devices_changed(const QList<velmor::ui::ScannerDeviceInfo>& devices);
    void scan_button_pressed(const QString& device_id);
};

// Every scan shows the system scanner sheet, which asks for device,
// resolution and colour itself; the scanned file is moved into the folder.
class DialogScannerSession : public ScannerSession {
    Q_OBJECT
public:
    explicit DialogScannerSession(QWidget* parent);

    [[nodiscard]] QString backend_name() const override;
    [[nodiscard]] QList<ScannerDeviceInfo> devices() override;
    bool open(const QString& id, QString* error) override;
    [[nodiscard]] ScannerCapabilities capabilities() const override;
    void start_scan(const ScanRequest& request) override;
    void cancel() override;
    [[nodiscard]] bool busy() const override;

private:
    QPointer<QWidget> parent_;
    bool busy_ = false;
};

class FakeScannerSession : public ScannerSession {
    Q_OBJECT
public:
    FakeScannerSession();
    ~FakeScannerSession() override;

    [[nodiscard]] QString backend_name() const override;
    [[nodiscard]] QList<ScannerDeviceInfo> devices() override;
    bool open(const QString& id, QString* error) override;
    void close() override;
    [[nodiscard]] ScannerCapabilities capabilities() const override;
    void start_scan(const ScanRequest& request) override;
    void cancel() override;
    [[nodiscard]] bool busy() const override;
    [[nodiscard]] bool has_scan_button() const override;
    void set_scan_button_listening(bool listening) override;

    // For the test hooks below.
    void lose_device();
    void press_button();

private:
    void scan_step(const ScanRequest& request);

    QStringList paths_;
    QString open_id_;
    QString last_id_;
    bool button_ = false;
    bool listening_ = false;
    QList<int> resolutions_;
    int next_ = 0;
    QSizeF glass_;
    bool busy_ = false;
    bool cancelled_ = false;
};

// The test scanner when "VELMOR_FAKE_BOOK_SCANNER" exists (even empty), else the system sheet.
[[nodiscard]] std::unique_ptr<ScannerSession> create_scanner_session(QWidget* parent);
[[nodiscard]] std::unique_ptr<ScannerSession> create_dialog_scanner_session(QWidget* parent);
[[nodiscard]] bool scanner_sessions_available();

// Test hooks over every live test scanner: the devices go away (each closes
// its device and announces its list again), and the scan button is pressed.
void notify_test_scanner_devices_changed();
void press_test_scanner_button();

[[nodiscard]] QString scanner_log_file_path();
// Deletes a log over 256 KiB, then appends every later line to the file too.
void start_scanner_log_file();
void scanner_log(const QString& text);
[[nodiscard]] QStringList scanner_log_lines();

}  // namespace velmor::ui

Q_DECLARE_METATYPE(velmor::ui::ScanResult)
Q_DECLARE_METATYPE(velmor::ui::ScannerDeviceInfo)
