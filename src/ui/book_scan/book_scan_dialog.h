/*
 * Keeps a book's scans, the picks among them and the caches drawn from them in one dialog class,
 * with the methods that change them. A Shift or Ctrl click in the page strip ends in
 * set_picked_scans, the edits ask scans_to_change which scans they apply to, and after a change
 * they drop the thumbnails, save the project and refresh the step. Scans are named by their
 * zero-based position in project.scans, so a deletion shifts the later ones and resets the picks.
 * Tilt text still being typed must be committed before the picks move, because its target follows
 * them.
 */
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
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/edit/book_outline.h"
#include "core/edit/book_pages.h"
#include "core/model/pixel_buffer.h"

#include "ui/book/book_project.h"
#include "ui/book/scanner_session.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmor::ui {

class BookPageStrip;
class BookPlacementPicture;
class BookScanPreview;
class BookScanStepBar;

// Runs the wizard until it closes; returns at once when unattended. While one
// runs, another call raises it instead of opening a second writer of its
// book.json.
void run_book_scan_dialog(QWidget* parent);
// "152 x 229 mm" under metric regional settings, else "6.00 x 9.00 in".
[[nodiscard]] QString book_size_text(BookPageSize size);
// The wizard that runs now, or null.
[[nodiscard]] QDialog* running_book_scan_dialog();

class BookScanDialog : public QDialog {
    Q_OBJECT
public:
    enum class Step : int { setup = 0, check_book = 1, scan_pages = 2, review = 3 };

    // The resolution, color and area in force for capture. When another scan becomes the shown
    // one, set_picked_scans overwrites all three with that scan's own values.
    struct CaptureChoice {
        int dpi = 300;
        ScanColorMode color = ScanColorMode::color;
        // True for the book's area, false for the whole glass. A scan that records neither takes
        // the project's book_area instead.
        bool book_area = true;
    };

    // Reduced copies of a scan: the view copy (at most 1600 px a side) and the
    // small copy (36 ppi), both kept in "thumbs/" and in memory.
    struct ScanView {
        PixelBuffer pixels{0, 0, PixelFormat::rgb8()};
        QSize full_size{-1, -1};  // the scan as stored, not turned upright
        // Divide a view coordinate by this to get the scan's own pixel: with a 3200 px wide scan
        // and a 1600 px wide view it is 0.5, so x = 400 in the view is x = 800 in the scan.
        double scale = 1.0;       // view width / full width
    };
    struct SmallScan {
        PixelBuffer pixels{0, 0, PixelFormat::rgb8()};
        double scale = 1.0;
    };
    // What the tilt spin box edits: a cover (the back one or not) or a scan.
    struct TiltTarget {
        bool cover = false;
        bool back = false;
        int scan = -1;
        friend bool operator==(const TiltTarget&, const TiltTarget&) = default;
    };
    struct UprightPreview {
        QImage image;
        QSize size{-1, -1};  // the full scan turned upright
    };

    static constexpr int kViewLongSide = 1600;
    static constexpr int kViewJpegQuality = 90;
    // A 300 dpi scan shrinks by 36 / 300 = 0.12, so a side of 2550 px becomes 306 px.
    static constexpr double kSmallCopyDpi = 36.0;
    // A square 1600 px view with three bytes a pixel takes 7.68 million bytes, so twelve of them
    // come to about 92 million.
    static constexpr std::size_t kViewsKept = 12;

    explicit BookScanDialog(QWidget* parent);
    ~BookScanDialog() override;
    BookScanDialog(const BookScanDialog&) = delete;
    BookScanDialog& operator=(const BookScanDialog&) = delete;

    // QDialog's accept() and reject() both come through done(), so one override covers each way of
    // ending the dialog.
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
    // The edits call this once after they change the project. Deleting scans calls
    // save_book_project directly instead, because it has to learn of a failure and put the old
    // project back.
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
    // Edits that would load, turn, convert or delete scans test this first, since a running scan
    // may refer to a scan by its index.
    [[nodiscard]] bool scan_in_progress() const { return scan_kind != 0; }
    void update_scanner_button();
    void show_instruction();
    void fill_resolution_items(QComboBox* combo, int dpi);
    void fill_resolution_combo();
    [[nodiscard]] int nearest_offered_dpi(int dpi) const;
    void refresh_capture_controls();
    void capture_controls_changed();

    void prepare_scanner_button();
    void scanner_button_pressed(const QString& device_id);

    // Cover step.
    void build_cover_page();
    void refresh_cover_page();
    void update_cover_style_controls();
    void refresh_cover_margin();
    void update_cover_labels();
    void cover_settings_changed();
    void start_cover_scan();
    void start_back_cover_scan();
    void skip_cover();
    [[nodiscard]] ScanRequest cover_scan_request() const;
    void apply_cover_scan(const QString& path, double dpi, bool rescan, bool back);
    [[nodiscard]] const BookCover* shown_cover() const;
    void show_back_cover(bool back);
    void set_up_turns(int turns);
    void select_cover_for_editing();
    // Takes inches whatever the units shown; the spin box made by make_binding_margin_spin
    // converts millimetres before it calls this.
    void set_cover_binding_margin(double inches);

    // Scanning step.
    void build_scanning_page();
    void refresh_scanning_page();
    void start_page_scanning();
    void back_to_next_pages();
    void finish_scanning();

    // Page scan cycle.
    void start_page_scan();
    void rescan_selected();
    void rescan_last();
    void cancel_scan();
    void close_cancel_notice();
    void scan_finished(const ScanResult& result);
    void show_scan_error(const QString& text);
    [[nodiscard]] QString store_scan_file(const QString& incoming, const QString& base_name);

    // Applying a page scan.
    void apply_page_scan(const QString& path, double dpi, ScanColorMode color, int index);
    // The hint and the known sizes are optional help. Turning and converting a scan pass neither,
    // so that the boxes come from that scan's pixels alone.
    [[nodiscard]] SpreadLayout detect_scan_layout(BookScanMode mode, const PixelBuffer& pixels, double dpi,
                                                  const std::optional<OrientedBox>& hint,
                                                  const std::vector<BookBoxSize>& known) const;
    [[nodiscard]] std::optional<SpreadLayout> earlier_scan_layout(int index, const BookScanEntry& entry,
                                                                  QSize upright_size) const;
    [[nodiscard]] std::optional<SpreadLayout> carried_scan_layout(const BookScanEntry& earlier,
                                                                  const BookScanEntry& entry,
                                                                  QSize upright_size) const;
    [[nodiscard]] std::vector<BookBoxSize> known_spread_sizes(int skip, double dpi) const;
    void update_book_area();
    [[nodiscard]] bool book_area_offered(BookScanMode mode) const;
    [[nodiscard]] std::optional<QRectF> scan_area_for_pages(BookScanMode mode, bool book_area_wanted) const;

    // Scan strip, picks and scan edits.
    void select_all_scans();
    // Accepts picks in any order, with duplicates or out of range, and cleans them. A focus that
    // is not among the picks, such as -1, selects the highest pick. Except when no pick is left,
    // pick_anchor stays as it was and is the caller's to set.
    void set_picked_scans(std::vector<int> picks, int focus);
    // Leaves editing_cover as it is, so callers that also leave the cover clear that flag
    // themselves.
    void clear_picked_scans();
    // Picks scans from either step and moves from the review step to the scanning step.
    // highlight_scans does its work in the scanning step only.
    void edit_scans(const std::vector<int>& scans, int focus);
    void highlight_scans(const std::vector<int>& scans, int focus);
    void select_scan_for_editing(int index);
    [[nodiscard]] bool editing_picked_scan() const;
    // The one scan shown: the focus of the picks, or the newest scan when nothing is picked.
    // Returns -1 while a cover is edited or the book has no scans.
    [[nodiscard]] int selected_scan() const;
    void strip_page_clicked(int row, Qt::KeyboardModifiers modifiers);
    void strip_empty_clicked(Qt::KeyboardModifiers modifiers);
    // The scans an edit applies to: the valid picks, or just the newest scan when nothing is
    // picked. Empty while a cover is edited, so callers must handle an empty list.
    [[nodiscard]] std::vector<int> scans_to_change() const;
    // Changes one scan in memory only. The index must be valid, and the caller clears the
    // thumbnails, saves and refreshes, which lets a batch do that once.
    void turn_scan(int index, int quarter_turns);
    void turn_selected_scan(int quarter_turns);
    // Passes over scans that hold one page, since there is no second page to leave out.
    void set_scan_use(BookPageUse use);
    void set_detect_each_scan(bool on);
    void set_binding_margin(double inches);
    // Has two meanings: with no picks it sets the mode of the scans to come, and with picks it
    // converts those scans and leaves the setting for new ones alone.
    void set_scan_mode(BookScanMode mode);
    void convert_scan_pages(int index, BookScanMode mode);
    // Connects no signal, unlike make_binding_margin_spin, so whoever creates the box wires its
    // valueChanged.
    [[nodiscard]] static QDoubleSpinBox* make_tilt_spin(QWidget* parent, const QString& name);
    [[nodiscard]] QDoubleSpinBox* make_binding_margin_spin(QWidget* parent, const QString& name, bool covers);
    void apply_typed_tilt();
    void apply_typed_margin(QDoubleSpinBox* spin);
    [[nodiscard]] TiltTarget tilt_target() const;

    // Deleting scans.
    void delete_selected_scans();
    [[nodiscard]] QString delete_scans_question(const std::vector<int>& targets) const;

    // Edit notes, tooltips and size texts.
    void update_delete_button();
    void update_page_size_label();
    void update_pages_note();
    void update_scanning_tooltips();

    // The parts of the review step the scanning step shares.
    void edit_page(const BookPageRef& page);
    [[nodiscard]] QImage thumbnail_for(const BookPageRef& page);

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
    // Takes and returns a path relative to the book folder. It is static so that file-level
    // helpers can name a copy without a dialog.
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
    // Zero while no scan runs; any other value makes scan_in_progress() true.
    int scan_kind = 0;
    // A position in project.scans, or -1 for none. Deleting scans resets it, because the positions
    // after a deleted scan shift.
    int rescan_index = -1;
    bool scanning_back_cover = false;
    // While set, selected_scan() gives -1 and scans_to_change() gives nothing, even if picks are
    // still stored.
    bool editing_cover = false;
    // Counts for the tilt target only when the cover style is separate and a back cover exists;
    // otherwise the front cover is the target.
    bool showing_back_cover = false;
    // Empty while the wizard is set for the next pages. When set by set_picked_scans it is one of
    // picked_scans.
    std::optional<int> shown_scan;
    // Sorted, without duplicates and in range when set by set_picked_scans; set_scan_mode indexes
    // project.scans with these values and relies on that.
    std::vector<int> picked_scans;
    // The fixed end of a Shift range, or -1. It is a scan index and not a strip row, because a
    // scan of two pages can fill two rows.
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
    QPointer<QWidget> cancel_notice;
    std::optional<TiltTarget> typed_tilt_target;
    QStringList strip_keys;
    // Set this while code writes values into the controls. The margin boxes then ignore
    // valueChanged, and typed text is not committed, so a refresh cannot come back as an edit.
    bool updating = false;

    // Cleared as a whole by the edits that change how pages look, since one edit can touch many
    // scans.
    QMap<QString, QImage> thumbnails;
    std::map<QString, SmallScan> small_scans;
    std::map<QString, ScanView> scan_views;
    // Names the keys of scan_views. Erase a view from both, as deleting a scan does, or the list
    // names a view that is gone.
    std::vector<QString> view_order;
    // The key and the image below belong together and are reset together, so that a key never
    // stands for the image of a deleted scan.
    QString upright_key;
    UprightPreview upright;

    // The widget pointers start null until their step is built, which is why some of the update
    // methods test them before use.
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

    // Check the book.
    BookScanPreview* cover_preview = nullptr;
    QLabel* cover_hint = nullptr;
    QFormLayout* cover_form = nullptr;
    QComboBox* cover_side_combo = nullptr;
    QPushButton* back_cover_button = nullptr;
    QComboBox* up_combo = nullptr;
    QComboBox* direction_combo = nullptr;
    QDoubleSpinBox* cover_tilt_spin = nullptr;
    QLabel* page_size_label = nullptr;
    QComboBox* resolution_combo = nullptr;
    QComboBox* color_combo = nullptr;
    QComboBox* area_combo = nullptr;
    QComboBox* mode_combo = nullptr;
    QLabel* mode_notice = nullptr;
    QCheckBox* covers_check = nullptr;
    QDoubleSpinBox* cover_binding_margin_spin = nullptr;

    // Scan the pages.
    BookScanPreview* spread_preview = nullptr;
    QLabel* instruction_label = nullptr;
    QLabel* status_label = nullptr;
    QLabel* edge_warning = nullptr;
    QLabel* grayscale_hint = nullptr;
    QPushButton* grayscale_switch = nullptr;
    QProgressBar* progress_bar = nullptr;
    QComboBox* pages_combo = nullptr;
    QLabel* pages_note = nullptr;
    QPushButton* select_all_button = nullptr;
    QComboBox* use_combo = nullptr;
    QComboBox* scanning_up_combo = nullptr;
    QPushButton* rotate_spread_button = nullptr;
    QPushButton* turn_left_button = nullptr;
    QPushButton* turn_right_button = nullptr;
    QComboBox* scanning_area_combo = nullptr;
    QComboBox* scanning_resolution_combo = nullptr;
    QComboBox* scanning_color_combo = nullptr;
    QLabel* capture_note = nullptr;
    QPushButton* back_to_next_button = nullptr;
    QFormLayout* scanning_form = nullptr;
    QDoubleSpinBox* spread_tilt_spin = nullptr;
    QDoubleSpinBox* binding_margin_spin = nullptr;
    QDoubleSpinBox* scanning_cover_binding_margin_spin = nullptr;
    QCheckBox* detect_check = nullptr;
    QCheckBox* scanner_button_check = nullptr;
    QLabel* scanner_button_hint = nullptr;
    // Its rows carry their page as a list under Qt::UserRole, which the click handler reads back.
    BookPageStrip* page_strip = nullptr;
    QCheckBox* beep_check = nullptr;
    QPushButton* scan_button = nullptr;
    QPushButton* rescan_button = nullptr;
    QPushButton* delete_scan_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* finished_button = nullptr;

private:
    void build_review_placeholder();
    void refresh_review_page() {}
    // The tilt spin of the step shown takes text typed and not yet confirmed.
    void commit_step_tilt();
    void clear_book_caches();
    [[nodiscard]] QString project_file(const QString& path) const;
    void evict_views();
    void remember_view_copies(const QString& path, double dpi, const QImage& view, QSize full);
};

}  // namespace velmor::ui
