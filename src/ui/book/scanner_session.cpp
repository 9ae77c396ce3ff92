/*
 * Runs scans behind one session interface and reports each outcome through the finished signal.
 * One kind of session hands the work to the system's scan dialog and moves the file it gets into
 * place; the other serves image files named by environment variables, so that tests need no
 * device. The factory picks between them by one variable. Test sessions also enter themselves in a
 * shared list, through which free functions can drop their device or press their button. A log
 * shared by all threads keeps recent lines in memory and, once started, in a file.
 */
#include "ui/book/scanner_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <span>
#include <mutex>
#include <vector>

#include "ui/book/book_project_file.h"
#include "ui/export/scanner_acquire.h"
#include "ui/shell/file_output.h"
#include "ui/shell/image_reader_allocation_limit.h"

namespace velmor::ui {

namespace {

constexpr int kLogLines = 400;
// In bytes, that is 256 KiB. Compared only when the log file is started, not at each line.
constexpr qint64 kLogFileLimit = 262144;

QString session_text(const char* source) { return QCoreApplication::translate("ScannerSession", source); }

// The mutex guards both the lines and the file name. An empty file name means that lines are kept
// in memory only.
struct ScannerLog {
    std::mutex mutex;
    std::deque<QString> lines;
    QString file;
};

ScannerLog& the_log() {
    static ScannerLog log;
    return log;
}

// Pointers without ownership: a test session adds itself when constructed and removes itself when
// destroyed. No lock guards the list, so sessions must be created, destroyed and walked on one
// thread.
std::vector<FakeScannerSession*>& live_fake_sessions() {
    static std::vector<FakeScannerSession*> sessions;
    return sessions;
}

bool environment_has(const char* name) { return qEnvironmentVariableIsSet(name); }
QString environment(const char* name) { return qEnvironmentVariable(name); }

// Lets these types travel through queued signal connections. Every session's constructor calls it;
// registering a type again does no harm.
void register_types() {
    qRegisterMetaType<ScanResult>("velmor::ui::ScanResult");
    qRegisterMetaType<ScannerDeviceInfo>("velmor::ui::ScannerDeviceInfo");
    qRegisterMetaType<QList<ScannerDeviceInfo>>("QList<velmor::ui::ScannerDeviceInfo>");
}

QImage read_test_image(const QString& path) {
    QImageReader reader(path);
    // Pixels are taken as stored, without applying the file's orientation tag, so they agree with
    // the size checked below.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // Checked before decoding, so an oversized picture costs no pixel memory. A file whose size
    // cannot be read is refused here too.
    if (!size.isValid() || size.width() > kBookMaxSidePixels || size.height() > kBookMaxSidePixels) {
        return {};
    }
    // Four bytes a pixel, in whole MiB plus one for the part cut off: 2550 x 3300 needs 33,660,000
    // bytes, about 32.1 MiB, and gets 33. The product is 64-bit because 30000 x 30000 x 4 is more
    // than an int can hold.
    const ScopedImageReaderAllocationLimit limit(
        static_cast<int>(std::int64_t{size.width()} * size.height() * 4 / (1024 * 1024) + 1));
    return reader.read();
}

// Rounds, refusing what an int cannot hold.
std::optional<int> rounded(double value) {
    const double r = std::round(value);
    // Casting NaN, infinity or a value outside int's range is undefined, so these stop here. The
    // bound of 1e9 lies well inside that range.
    if (!std::isfinite(r) || std::abs(r) > 1e9) {
        return std::nullopt;
    }
    return static_cast<int>(r);
}

}  // namespace

ScannerSession::ScannerSession() { register_types(); }
ScannerSession::~ScannerSession() = default;
// Defaults for a session that holds no device and has no button; the test scanner overrides them.
void ScannerSession::close() {}
bool ScannerSession::has_scan_button() const { return false; }
void ScannerSession::set_scan_button_listening(bool) {}

// The system scanner sheet.

DialogScannerSession::DialogScannerSession(QWidget* parent) : parent_(parent) {}

QString DialogScannerSession::backend_name() const { return session_text("System scan dialog"); }

// The user picks the device inside the dialog, so the list holds a single fixed entry.
QList<ScannerDeviceInfo> DialogScannerSession::devices() {
    return {ScannerDeviceInfo{QStringLiteral("system-dialog"), session_text("Choose in the scan dialog")}};
}

// There is nothing to connect to before the dialog appears, so any id is accepted.
bool DialogScannerSession::open(const QString&, QString*) { return true; }

ScannerCapabilities DialogScannerSession::capabilities() const { return {}; }

void DialogScannerSession::start_scan(const ScanRequest& request) {
    // A request made during a scan is dropped, and no finished signal follows for it.
    if (busy_) {
        return;
    }
    busy_ = true;
    // The dialog may answer after the session is gone. The callback then finds this pointer null
    // and only deletes the acquired file, which nobody would collect any more.
    const QPointer<DialogScannerSession> self(this);
    const QString base = request.output_base;
    acquire_image_from_scanner_async(parent_.data(), [self, base](ScannerAcquireResult acquired) {
        if (!self) {
            if (acquired.status == ScannerAcquireStatus::acquired && !acquired.path.isEmpty()) {
                QFile::remove(acquired.path);
            }
            return;
        }
        ScanResult result;
        // Converted by number, so ScanStatus and ScannerAcquireStatus must list their matching
        // values in the same order.
        result.status = static_cast<ScanStatus>(static_cast<int>(acquired.status));
        result.message = acquired.error;
        result.dpi_x = acquired.resolution_x;
        result.dpi_y = acquired.resolution_y;
        if (result.status == ScanStatus::scanned) {
            // The scanner's own file type is kept, in lower case: base "scans/p1" and an acquired
            // "x.JPG" give "scans/p1.jpg".
            const QString suffix = QFileInfo(acquired.path).suffix().toLower();
            const QString target = suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix;
            // QFile::rename does not replace an existing file, so one left from an earlier scan
            // has to go first.
            QFile::remove(target);
            bool moved = QFile::rename(acquired.path, target);
            if (!moved) {
                // Another file system: copied through the atomic writer, then removed.
                QFile source(acquired.path);
                if (source.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = source.readAll();
                    source.close();
                    try {
                        write_bytes_with_save_file(target,
                                                   std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                             static_cast<std::size_t>(bytes.size())));
                        QFile::remove(acquired.path);
                        // Reached only when the write did not throw. After an exception moved
                        // stays false and the scan is reported as failed below.
                        moved = true;
                    } catch (const std::exception&) {
                    }
                }
            }
            if (moved) {
                result.path = target;
            } else {
                // The acquired file is removed on failure too, and the result then carries no
                // path.
                QFile::remove(acquired.path);
                result.status = ScanStatus::failed;
                result.message = session_text("The scan could not be moved into the project folder.");
            }
        }
        // Cleared before the signal so that a receiver can start the next scan at once. Nothing
        // touches the session after the signal, as a receiver may destroy it.
        self->busy_ = false;
        emit self->finished(result);
    });
}

// The dialog is left to finish by itself, and its outcome still arrives through finished.
void DialogScannerSession::cancel() {}

bool DialogScannerSession::busy() const { return busy_; }

// The test scanner.

FakeScannerSession::FakeScannerSession() {
    // The images to serve, separated by colons and handed out in this order, one for each scan.
    for (const QString& path : environment("VELMOR_FAKE_BOOK_SCANNER").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        paths_.push_back(path);
    }
    glass_ = QSizeF(8.5, 11.7);
    if (environment_has("VELMOR_FAKE_BOOK_SCANNER_BED")) {
        // Written as width x height: "8.5x14" gives 8.5 by 14. Without exactly two parts the
        // default glass stays.
        const QStringList parts = environment("VELMOR_FAKE_BOOK_SCANNER_BED").split(QLatin1Char('x'));
        if (parts.size() == 2) {
            glass_ = QSizeF(parts[0].toDouble(), parts[1].toDouble());
        }
    }
    live_fake_sessions().push_back(this);
}

FakeScannerSession::~FakeScannerSession() {
    std::vector<FakeScannerSession*>& sessions = live_fake_sessions();
    sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
}

QString FakeScannerSession::backend_name() const { return QStringLiteral("Test scanner"); }

// Reads the environment at every call, so a test can change the devices while a session lives.
// Entries have the form id=name, separated by semicolons: "a=Desk;=x;b" yields only device "a", as
// the others have no id or no equals sign. A variable that is set but empty yields no device at
// all.
QList<ScannerDeviceInfo> FakeScannerSession::devices() {
    if (!environment_has("VELMOR_FAKE_BOOK_SCANNER_DEVICES")) {
        return {ScannerDeviceInfo{QStringLiteral("fake"), QStringLiteral("Test scanner")}};
    }
    QList<ScannerDeviceInfo> devices;
    for (const QString& entry :
         environment("VELMOR_FAKE_BOOK_SCANNER_DEVICES").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            continue;
        }
        devices.push_back(ScannerDeviceInfo{entry.left(equals), entry.mid(equals + 1)});
    }
    return devices;
}

bool FakeScannerSession::open(const QString& id, QString* error) {
    const QList<ScannerDeviceInfo> list = devices();
    // The id must be in the list as it is now. A refused open leaves the session's earlier state
    // as it was.
    if (std::none_of(list.begin(), list.end(), [&id](const ScannerDeviceInfo& device) { return device.id == id; })) {
        if (error) {
            *error = QStringLiteral("The test scanner is switched off.");
        }
        return false;
    }
    resolutions_ = {150, 200, 300, 600};
    // The variable replaces the default list rather than adding to it, and items that are not
    // whole numbers of at least 1 are skipped: "75,x,300" gives 75 and 300.
    if (environment_has("VELMOR_FAKE_BOOK_SCANNER_DPIS")) {
        resolutions_.clear();
        for (const QString& item : environment("VELMOR_FAKE_BOOK_SCANNER_DPIS").split(QLatin1Char(','))) {
            bool ok = false;
            const int value = item.trimmed().toInt(&ok);
            if (ok && value >= 1) {
                resolutions_.push_back(value);
            }
        }
    }
    open_id_ = id;
    // Kept after close() clears open_id_, so a button press can still name its device.
    last_id_ = id;
    button_ = environment("VELMOR_FAKE_BOOK_SCANNER_BUTTON").trimmed().toInt() == 1;
    scanner_log(
        QStringLiteral("test scanner %1 opened: %2")
            .arg(id, button_ ? QStringLiteral("declares a scan button") : QStringLiteral("declares no scan button")));
    return true;
}

// Does not stop a scan under way; that scan finds the id empty when its timer fires and reports
// the device as lost.
void FakeScannerSession::close() { open_id_.clear(); }

ScannerCapabilities FakeScannerSession::capabilities() const {
    return ScannerCapabilities{true, resolutions_, glass_, true};
}

void FakeScannerSession::start_scan(const ScanRequest& request) {
    busy_ = true;
    cancelled_ = false;
    const int delay = environment("VELMOR_FAKE_BOOK_SCANNER_DELAY_MS").trimmed().toInt();
    // Even a delay of zero goes through the event loop, so finished is never sent from inside
    // start_scan. With the session as context, the timer does nothing once the session is
    // destroyed. The request is captured by copy because the caller's may be gone by then.
    QTimer::singleShot(std::max(delay, 0), this, [this, request] { scan_step(request); });
}

void FakeScannerSession::scan_step(const ScanRequest& request) {
    ScanResult result;
    // Cancelling and a lost device are looked at before an image is taken, so neither uses one up.
    if (cancelled_) {
        result.status = ScanStatus::cancelled;
    } else if (open_id_.isEmpty()) {
        result.device_lost = true;
        result.message = QStringLiteral("The test scanner is not open.");
    } else if (next_ >= paths_.size()) {
        result.message = QStringLiteral("The test scanner has no more images.");
    } else {
        // The position moves on even when the file cannot be read, so the next scan tries the next
        // image.
        QImage image = read_test_image(paths_[next_++]);
        if (image.isNull()) {
            result.message = QStringLiteral("The test scanner image could not be read.");
        } else {
            // The area is turned into pixels at the requested resolution and the image is cut, not
            // scaled: 0.5, 1, 4.25 and 6 inches at 300 dpi become x 150, y 300, width 1275 and
            // height 1800, limited to the image's bounds.
            if (request.area_inches) {
                const QRectF& area = *request.area_inches;
                const std::optional<int> x = rounded(area.x() * request.dpi);
                const std::optional<int> y = rounded(area.y() * request.dpi);
                const std::optional<int> w = rounded(area.width() * request.dpi);
                const std::optional<int> h = rounded(area.height() * request.dpi);
                const QRect cut = x && y && w && h ? QRect(*x, *y, *w, *h).intersected(image.rect()) : QRect();
                image = image.copy(cut.isEmpty() ? QRect(0, 0, 0, 0) : cut);
            }
            image = image.convertToFormat(request.color == ScanColorMode::gray ? QImage::Format_Grayscale8
                                                                               : QImage::Format_RGB888);
            const bool bmp = environment("VELMOR_FAKE_BOOK_SCANNER_FORMAT") == QLatin1String("bmp");
            const QString path = request.output_base + (bmp ? QStringLiteral(".bmp") : QStringLiteral(".png"));
            if (image.isNull() || !save_qimage_atomically(image, path, bmp ? "BMP" : "PNG")) {
                result.message = QStringLiteral("The test scan could not be written.");
            } else {
                result.status = ScanStatus::scanned;
                result.path = path;
                // The requested resolution is reported, whatever the image file says about its
                // own.
                result.dpi_x = request.dpi;
                result.dpi_y = request.dpi;
            }
        }
    }
    // Both flags are reset before the signals, so a receiver can start another scan from within
    // them.
    busy_ = false;
    cancelled_ = false;
    emit progress(100);
    emit finished(result);
}

// Only marks the scan; the cancelled result comes when the timer fires, after the full delay.
void FakeScannerSession::cancel() {
    if (busy_) {
        cancelled_ = true;
    }
}

bool FakeScannerSession::busy() const { return busy_; }
bool FakeScannerSession::has_scan_button() const { return button_; }
void FakeScannerSession::set_scan_button_listening(bool listening) { listening_ = listening; }

// Closes first, so receivers of the signal already meet a closed session. They get the device list
// as the environment gives it at that moment.
void FakeScannerSession::lose_device() {
    close();
    emit devices_changed(devices());
}

void FakeScannerSession::press_button() {
    // Both are needed: the device declared a button when opened, and someone asked to listen.
    // Otherwise the press shows up only in the log.
    if (button_ && listening_) {
        emit scan_button_pressed(last_id_);
    } else {
        scanner_log(QStringLiteral("test scanner button pressed while not listening: nothing sent"));
    }
}

std::unique_ptr<ScannerSession> create_scanner_session(QWidget* parent) {
    // It is enough that the variable is set; with an empty value the test scanner is still chosen,
    // but has no images.
    if (environment_has("VELMOR_FAKE_BOOK_SCANNER")) {
        return std::make_unique<FakeScannerSession>();
    }
    return create_dialog_scanner_session(parent);
}

std::unique_ptr<ScannerSession> create_dialog_scanner_session(QWidget* parent) {
    return std::make_unique<DialogScannerSession>(parent);
}

bool scanner_sessions_available() { return true; }

void notify_test_scanner_devices_changed() {
    // A receiver may destroy a session; walk a copy and skip the gone.
    const std::vector<FakeScannerSession*> sessions = live_fake_sessions();
    for (FakeScannerSession* session : sessions) {
        // Fetched again for each session, since the previous call may have changed the list. The
        // saved pointer is only compared until it is found there.
        const std::vector<FakeScannerSession*>& live = live_fake_sessions();
        if (std::find(live.begin(), live.end(), session) != live.end()) {
            session->lose_device();
        }
    }
}

void press_test_scanner_button() {
    // A copy for the same reason as above: whoever receives the button signal may destroy sessions
    // during the walk.
    const std::vector<FakeScannerSession*> sessions = live_fake_sessions();
    for (FakeScannerSession* session : sessions) {
        const std::vector<FakeScannerSession*>& live = live_fake_sessions();
        if (std::find(live.begin(), live.end(), session) != live.end()) {
            session->press_button();
        }
    }
}

QString scanner_log_file_path() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("scanner-log.txt"));
}

// Until this is called, lines stay in memory only, and those logged earlier are not written
// afterwards. A file over the limit is deleted whole, so the log starts afresh; a missing file has
// size 0 and passes.
void start_scanner_log_file() {
    const QString path = scanner_log_file_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).size() > kLogFileLimit) {
        QFile::remove(path);
    }
    ScannerLog& log = the_log();
    const std::lock_guard lock(log.mutex);
    log.file = path;
}

void scanner_log(const QString& text) {
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') + text;
    ScannerLog& log = the_log();
    // Held through the file rewrite as well, so two threads cannot both read the old content and
    // lose one of the lines. The mutex is not recursive: nothing called below may log.
    const std::lock_guard lock(log.mutex);
    log.lines.push_back(line);
    // The oldest lines go first; the 401st line pushes out the first.
    while (log.lines.size() > static_cast<std::size_t>(kLogLines)) {
        log.lines.pop_front();
    }
    if (!log.file.isEmpty()) {
        // Appended by replacing the whole file: log lines are few, and a
        // reader never meets half a line.
        QByteArray bytes;
        QFile file(log.file);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            file.close();
        }
        bytes += (line + QLatin1Char('\n')).toUtf8();
        // A failed write is swallowed, so logging never disturbs a scan; the line is still in
        // memory.
        try {
            write_bytes_with_save_file(log.file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                           static_cast<std::size_t>(bytes.size())));
        } catch (const std::exception&) {
        }
    }
}

QStringList scanner_log_lines() {
    ScannerLog& log = the_log();
    const std::lock_guard lock(log.mutex);
    // A copy made under the lock, so the caller can read it while other threads go on logging.
    return QStringList(log.lines.begin(), log.lines.end());
}

}  // namespace velmor::ui
