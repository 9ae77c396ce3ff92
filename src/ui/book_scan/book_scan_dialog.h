#pragma once

// The Scan a Book to PDF wizard: one non-modal dialog with four steps on a
// stacked widget ("Set up", "Check the book", "Scan the pages", "Review and
// export") under a step bar. It owns the book project in memory and its
// scanner session; everything it produces lives as files in the project
// folder, which it saves after every change. GUI thread only.

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/edit/book_pages.h"
#include "core/model/pixel_buffer.h"

#include "ui/book/book_project.h"
#include "ui/book/scanner_session.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmor::ui {

class BookPlacementPicture;
class BookScanPreview;
class BookScanStepBar;

// Runs the wizard until it closes; returns at once when unattended. While one
// runs, another call raises it instead of opening a second writer of its
// book.json.
void run_book_scan_dialog(QWidget* parent);
// The wizard that runs now, or null.
[[nodiscard]] QDialog* running_book_scan_dialog();

class BookScanDialog : public QDialog {
    Q_OBJECT
public:
    enum class Step : int { setup = 0, check_book = 1, scan_pages = 2, review = 3 };

    struct CaptureChoice {
        int dpi = 300;
        ScanColorMode color = ScanColorMode::color;
        bool book_area = true;
    };

    // Reduced copies of a scan: the view copy (at most 1600 px a side) and the
    // small copy (36 ppi), both kept in "thumbs/" and in memory.
    struct ScanView {
        PixelBuffer pixels{0, 0, PixelFormat::rgb8()};
        QSize full_size{-1, -1};  // the scan as stored, not turned upright
        double scale = 1.0;       // view width / full width
    };
    struct SmallScan {
        PixelBuffer pixels{0, 0, PixelFormat::rgb8()};
        double scale = 1.0;
    };
    struct UprightPreview {
        QImage image;
        QSize size{-1, -1};  // the full scan turned upright
    };

    static constexpr int kViewLongSide = 1600;
    static constexpr int kViewJpegQuality = 90;
    static constexpr double kSmallCopyDpi = 36.0;
    static constexpr std::size_t kViewsKept = 12;

    explicit BookScanDialog(QWidget* parent);
    ~BookScanDialog() override;
    BookScanDialog(const BookScanDialog&) = delete;
    BookScanDialog& operator=(const BookScanDialog&) = delete;

    void done(int result) override;

    // Wizard frame and setup step.
    void go_to(Step next);
    void build_setup_page();
    void update_setup_guide();
    void set_cover_style(BookCoverStyle style);

    // Project folder.
    [[nodiscard]] QString default_project_folder() const;
    void refresh_folder_state();
    void refresh_disk_label();
    void set_project_folder(const QString& folder);
    void set_title(const QString& title);
    bool ensure_project_folder();
    void continue_book();
    void start_over();
    void save_project_quietly();
    void open_book_folder();
    void start_next_book(const QString& message);

    // Scanner and capture controls.
    void connect_session();
    void refresh_devices();
    void apply_devices(const QList<ScannerDeviceInfo>& devices);
    void devices_changed(const QList<ScannerDeviceInfo>& devices);
    bool ensure_session_open(bool report);
    void drop_session();
    void start_session_scan(const ScanRequest& request);
    bool retry_after_device_loss();
    [[nodiscard]] bool scan_in_progress() const { return scan_kind != 0; }
    void update_scanner_button();
    void show_instruction();
    void fill_resolution_items(QComboBox* combo, int dpi);
    void fill_resolution_combo();
    [[nodiscard]] int nearest_offered_dpi(int dpi) const;
    void refresh_capture_controls();
    void capture_controls_changed();

    void show_scan_error(const QString& text);

    // Scan copies and views.
    void remember_scan_copies(const QString& path, double dpi, const QImage& image);
    bool decode_scan_copies(const QString& path, double dpi);
    void forget_scan(const QString& path);
    const ScanView* scan_view(const QString& path, double dpi);
    const SmallScan* small_scan(const QString& path, double dpi);
    const UprightPreview& upright_preview(const QString& path, double dpi, int turns);
    [[nodiscard]] PixelBuffer cut_page_from_copy(const BookPageRef& page, BookPageSize size, double ppi,
                                                 bool use_view);
    [[nodiscard]] static PixelBuffer upright_pixels(const QImage& image, int turns);
    [[nodiscard]] static QImage read_scan_image(const QString& file);
    [[nodiscard]] static QString view_copy_file(const QString& path);
    [[nodiscard]] static QString small_copy_file(const QString& path);
    // The preview above its zoom controls, whose object names begin with the prefix.
    [[nodiscard]] static QVBoxLayout* scan_view_column(BookScanPreview* preview, QWidget* parent,
                                                       const QString& prefix);
    void release_scan_details();

    BookProject project;
    std::unique_ptr<ScannerSession> session;
    bool session_open = false;
    ScannerCapabilities capabilities;
    bool scanner_present = true;
    bool devices_changed_during_scan = false;
    bool retried_after_device_loss = false;
    ScanRequest pending_request;
    Step step = Step::setup;
    int scan_kind = 0;
    int rescan_index = -1;
    bool scanning_back_cover = false;
    bool editing_cover = false;
    bool showing_back_cover = false;
    std::optional<int> shown_scan;
    std::vector<int> picked_scans;
    int pick_anchor = -1;
    QString last_error;
    std::optional<BookProject> folder_book;
    bool details_from_folder = false;
    bool grayscale_checked = false;
    CaptureChoice capture;
    bool listening_for_button = false;
    QElapsedTimer since_last_scan;
    QString instruction_text;
    bool at_next_pages = false;
    bool cancel_requested = false;
    bool updating = false;

    QMap<QString, QImage> thumbnails;
    std::map<QString, SmallScan> small_scans;
    std::map<QString, ScanView> scan_views;
    std::vector<QString> view_order;
    QString upright_key;
    UprightPreview upright;

    QStackedWidget* stack = nullptr;
    BookScanStepBar* step_bar = nullptr;
    std::vector<QLabel*> guide_step_labels;

    QLabel* setup_result = nullptr;
    QLineEdit* title_edit = nullptr;
    QLineEdit* author_edit = nullptr;
    QLineEdit* folder_edit = nullptr;
    QLabel* folder_status = nullptr;
    QLabel* disk_label = nullptr;
    QComboBox* device_combo = nullptr;
    QCheckBox* system_dialog_check = nullptr;
    QFrame* setup_guide = nullptr;
    BookPlacementPicture* placement_picture = nullptr;
    QLabel* guide_heading = nullptr;
    QComboBox* cover_style_combo = nullptr;
    QLabel* guide_hint = nullptr;
    QPushButton* cover_button = nullptr;
    QPushButton* skip_cover_button = nullptr;
    QPushButton* continue_button = nullptr;
    QPushButton* start_over_button = nullptr;

    // The status line of the later steps, and their scan views.
    QLabel* status_label = nullptr;
    BookScanPreview* cover_preview = nullptr;
    BookScanPreview* spread_preview = nullptr;

private:
    void build_later_pages();
    void clear_book_caches();
    [[nodiscard]] QString project_file(const QString& path) const;
    void evict_views();
    void remember_view_copies(const QString& path, double dpi, const QImage& view, QSize full);
};

}  // namespace velmor::ui
