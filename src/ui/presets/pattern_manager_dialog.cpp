/*
 * Runs the dialog in which the user browses the pattern library, previews, renames, files,
 * imports, duplicates, deletes and restores patterns, and picks one to use. The tree's selection
 * drives the rest: handlers read the selected entry ids, call the library, then rebuild the tree
 * and derive fields, buttons and preview from the selection again. Edits go straight to the
 * library, so closing the dialog does not take them back. The preview keeps its own copy of the
 * tile, with a zoom and a pan that carry over from one pattern to the next. Entry ids name rows
 * and results here; pattern ids are used to find the starting row and to fetch pixels for the
 * preview.
 */
#include "ui/presets/pattern_manager_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/preset_manager_scaffold.h"
#include "ui/presets/preset_tree_widget.h"

namespace velmor::ui {

namespace {

// One sixteenth. It is also the lower bound inside maximum_zoom(), so the limits passed to
// std::clamp cannot cross, however large the tile is.
constexpr double kMinimumZoom = 0.0625;

// Looks texts up under one fixed context, since the classes here have no translation context of
// their own. The default -1 means no count; a count of 0 or more replaces %n and selects the
// plural form.
QString tr(const char* text, int n = -1) {
    return QCoreApplication::translate("velmor::ui::PatternManager", text, nullptr, n);
}

// Shows the tile repeated over the whole widget, so that its seams can be judged. Zoom and pan are
// mirrored in the dynamic properties "previewZoomPercent" and "previewPanOffset"; code that
// changes either value must update its property too.
class PatternPreview : public QWidget {
public:
    explicit PatternPreview(QWidget* parent) : QWidget(parent) {}
    ~PatternPreview() override = default;

    // Copies the pixels, so the resource need only live for the call. Null, empty or non-RGBA8
    // input leaves just the checkerboard.
    void set_pattern(const PatternResource* resource) {
        source_ = QPixmap();
        scaled_ = QPixmap();
        if (resource != nullptr && !resource->pixels.empty() && resource->pixels.format() == PixelFormat::rgba8()) {
            const PixelBuffer& tile = resource->pixels;
            QImage image(tile.width(), tile.height(), QImage::Format_RGBA8888);
            // Rows are copied one at a time, so the strides of the two buffers need not agree.
            for (int y = 0; y < tile.height(); ++y) {
                std::memcpy(image.scanLine(y), tile.row(y).data(), static_cast<std::size_t>(tile.width()) * 4);
            }
            source_ = QPixmap::fromImage(image);
        }
        // The zoom carries over but must fit the new tile: 8.0 chosen on a 64-pixel tile becomes
        // 2.0 on a 2048-pixel one, as 4096 / 2048 = 2. A zoom of exactly 1.0 is left alone, so a
        // tile longer than 4096 pixels still opens at its real size.
        if (zoom_ != 1.0) {
            set_zoom(std::clamp(zoom_, kMinimumZoom, maximum_zoom()));
        }
        update();
    }

    // Does not clamp; callers pass a value already in range, or 1.0. Dropping the scaled copy
    // makes the next paint build it at the new size.
    void set_zoom(double zoom) {
        zoom_ = zoom;
        scaled_ = QPixmap();
        setProperty("previewZoomPercent", static_cast<int>(std::lround(zoom_ * 100.0)));
        update();
    }

protected:
    // The first button pressed owns the drag, whichever it is. Further presses are ignored until
    // it is released, so they cannot move the drag's starting point.
    void mousePressEvent(QMouseEvent* event) override {
        if (dragging_) {
            return;
        }
        dragging_ = true;
        drag_button_ = event->button();
        last_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (dragging_ && event->button() == drag_button_) {
            dragging_ = false;
            setCursor(Qt::OpenHandCursor);
        }
    }

    // A left double-click resets pan and zoom. For other buttons the base class forwards to
    // mousePressEvent(), so their second press starts a drag as usual.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QWidget::mouseDoubleClickEvent(event);
            return;
        }
        pan_ = QPoint(0, 0);
        setProperty("previewPanOffset", pan_);
        update();
        set_zoom(1.0);
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) {
            return;
        }
        const QPoint position = event->position().toPoint();
        // Adds up the steps between move events. The sum is not bounded here; paintEvent() wraps
        // it to one tile.
        pan_ += position - last_;
        setProperty("previewPanOffset", pan_);
        update();
        last_ = position;
    }

    // Zooms by a factor of 1.25 per event, whatever the size of the delta, and keeps the tile
    // point under the pointer in place. Purely horizontal scrolling, or a preview without a tile,
    // leaves the event to the parent.
    void wheelEvent(QWheelEvent* event) override {
        const int delta = event->angleDelta().y();
        if (delta == 0 || source_.isNull()) {
            event->ignore();
            return;
        }
        event->accept();
        const double maximum = maximum_zoom();
        double target = delta > 0 ? zoom_ * 1.25 : zoom_ / 1.25;
        target = std::clamp(target, kMinimumZoom, maximum);
        // Clamping may push the zoom against the wheel's direction. An 8192-pixel tile shown at
        // 1.0 has a maximum of 0.5, so scrolling in would shrink it; the zoom then stays as it is.
        if ((delta > 0 && target < zoom_) || (delta < 0 && target > zoom_)) {
            target = zoom_;
        }
        if (target == zoom_) {
            return;
        }
        const QSize old_size = scaled_size(zoom_);
        const QSize new_size = scaled_size(target);
        const QPointF pointer = event->position();
        // Finds the pan that keeps the pointer at the same fraction of the tile. With extent 300,
        // tile 100 growing to 125, pan 0 and pointer 200, the origin is 100 and the fraction 1;
        // the result is 200 - 125 - 87 = -12, which puts the new origin at 75 and its far edge at
        // 200 again. The halves are integer divisions, as in paintEvent(), so both agree on the
        // origin.
        const auto pan_axis = [](double p, int extent, int old_extent, int new_extent, int pan) {
            const int origin = (extent - old_extent) / 2 + pan;
            return static_cast<int>(
                std::lround(p - new_extent * ((p - origin) / old_extent) - (extent - new_extent) / 2));
        };
        // Must come before set_zoom(), because the old size and old pan describe the view the
        // pointer was aimed at.
        pan_ = QPoint(pan_axis(pointer.x(), width(), old_size.width(), new_size.width(), pan_.x()),
                      pan_axis(pointer.y(), height(), old_size.height(), new_size.height(), pan_.y()));
        setProperty("previewPanOffset", pan_);
        update();
        set_zoom(target);
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const int w = width();
        const int h = height();
        // A checkerboard of 10-pixel squares, which shows through where the tile is transparent.
        for (int j = 0; j * 10 < h; ++j) {
            for (int i = 0; i * 10 < w; ++i) {
                const int v = (i + j) % 2 == 0 ? 215 : 160;
                painter.fillRect(i * 10, j * 10, 10, 10, QColor(v, v, v));
            }
        }
        if (!source_.isNull()) {
            const QSize size = scaled_size(zoom_);
            const int sw = size.width();
            const int sh = size.height();
            // The scaled copy is reused between paints, so panning costs no rescaling. Reduction
            // is smoothed; enlargement is not, which keeps single pixels visible as sharp blocks.
            if (scaled_.isNull() || scaled_.size() != size) {
                scaled_ = size == source_.size()
                              ? source_
                              : source_.scaled(size, Qt::IgnoreAspectRatio,
                                               zoom_ < 1.0 ? Qt::SmoothTransformation : Qt::FastTransformation);
            }
            // Wraps the centred, panned origin into the range from -sw + 1 to 0, so that tiling
            // starts at or before the widget's edge. With w 300, sw 100 and pan 30 it is 130 % 100
            // = 30, then -70. A negative remainder is already in range, because % keeps the sign
            // of the dividend. The divisors are at least 1, by scaled_size().
            int ox = ((w - sw) / 2 + pan_.x()) % sw;
            int oy = ((h - sh) / 2 + pan_.y()) % sh;
            if (ox > 0) {
                ox -= sw;
            }
            if (oy > 0) {
                oy -= sh;
            }
            painter.drawTiledPixmap(QRect(0, 0, w, h), scaled_, QPoint(-ox, -oy));
            // Measures the widget's centre from the wrapped origin, to outline the repeat that
            // contains it. Continuing the example, cx is 150 + 70 = 220, and 220 - 20 - 70 = 130
            // is the left edge of the repeat covering 130 to 229.
            const int cx = w / 2 - ox;
            const int cy = h / 2 - oy;
            painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cx - (cx % sw) + ox, cy - (cy % sh) + oy, sw - 1, sh - 1);
            const int percent = static_cast<int>(std::lround(zoom_ * 100.0));
            // The badge shows whenever the rounded zoom differs from 100 percent. Its offsets
            // leave 5 pixels to the right and bottom edges and pad the text by 5 pixels at the
            // sides and 2 above and below.
            if (percent != 100) {
                const QString text = QStringLiteral("%1%").arg(percent);
                const QFontMetrics metrics = painter.fontMetrics();
                const int tw = metrics.horizontalAdvance(text);
                const int th = metrics.height();
                const QRect badge(w - 15 - tw, h - 9 - th, tw + 10, th + 4);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(20, 22, 26, 190));
                painter.drawRoundedRect(badge, 3, 3);
                painter.setPen(QColor(230, 233, 238));
                painter.drawText(badge, Qt::AlignCenter, text);
            }
        }
        // Drawn last so that the frame lies over the tiles, and outside the tile branch so that an
        // empty preview has one too.
        painter.setPen(QPen(QColor(0, 0, 0, 80), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, w - 1, h - 1);
    }

private:
    // Limits the longer side of the scaled copy to about 4096 pixels, which bounds its memory, and
    // the factor to 16. A 64-pixel tile gets 16, a 1024-pixel one gets 4. Without a tile the limit
    // is 16.
    [[nodiscard]] double maximum_zoom() const {
        const int m = std::max(source_.width(), source_.height());
        return m > 0 ? std::clamp(4096.0 / m, kMinimumZoom, 16.0) : 16.0;
    }

    // Neither side falls below 1: a 4-pixel side at 0.0625 would round to 0, and both the wrapping
    // in paintEvent() and the fraction in wheelEvent() divide by these sizes.
    [[nodiscard]] QSize scaled_size(double zoom) const {
        return QSize(std::max(1, static_cast<int>(std::lround(source_.width() * zoom))),
                     std::max(1, static_cast<int>(std::lround(source_.height() * zoom))));
    }

    QPixmap source_;
    // Derived from source_ and zoom_; null means it must be rebuilt at the next paint.
    QPixmap scaled_;
    double zoom_ = 1.0;
    // Offset from the centred position in widget pixels, not tile pixels, which is why a zoom step
    // has to recompute it.
    QPoint pan_{0, 0};
    QPoint last_;
    bool dragging_ = false;
    Qt::MouseButton drag_button_ = Qt::NoButton;
};

// Holds the dialog and its state for one run. The widgets are children of dialog_, which deletes
// them; the raw pointers below only refer to them. The library is held by reference and must
// outlive this object.
class PatternManager {
public:
    PatternManager(QWidget* parent, PatternLibrary& library, PatternOpenAsImage open_as_image)
        : dialog_(parent),
          scaffold_(dialog_, QStringLiteral("patternManagerDialog"), tr("Patterns")),
          library_(library),
          open_as_image_(std::move(open_as_image)) {
        build();
    }

    // Turns the pattern id into the entry id by which the tree knows its rows. An id that no entry
    // holds becomes an empty one, which leaves the selection to the fallback set in build(). The
    // result stays empty unless the accept step fills it.
    QString run(const QString& current_pattern_id) {
        const PatternLibraryEntry* current = library_.find_entry_by_pattern_id(current_pattern_id);
        tree_->reload(current != nullptr ? current->id : QString());
        refresh();
        dialog_.resize(800, 520);
        exec_dialog(dialog_);
        return result_;
    }

private:
    void build() {
        tree_ = new PresetTreeWidget(&dialog_);
        tree_->setObjectName(QStringLiteral("patternManagerTree"));
        tree_->setIconSize(QSize(40, 40));
        tree_->set_entry_row_height(46);
        tree_->set_reload_fallback(PresetTreeWidget::ReloadFallback::FirstEntry);
        // Builds the rows afresh from the library at every call, so the tree only needs reloading
        // after a change, and no row holds a pointer into the library's entries.
        tree_->set_entries_callback([this] {
            std::vector<PresetTreeEntry> rows;
            for (const PatternLibraryEntry& entry : library_.entries()) {
                const QString name = pattern_library_entry_display_name(entry);
                rows.push_back({entry.id, name, QIcon(entry.thumbnail),
                                tr("%1 (%2×%3)").arg(name).arg(entry.size.width()).arg(entry.size.height()),
                                entry.folder});
            }
            return rows;
        });
        tree_->set_folder_label_callback(
            [](const QString& folder, int count) { return tr("%1 (%2)").arg(folder).arg(count); });
        scaffold_.add_tree(tree_, 300);

        preview_ = new PatternPreview(&dialog_);
        preview_->setObjectName(QStringLiteral("patternManagerPreview"));
        preview_->setMinimumSize(300, 180);
        preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        preview_->setCursor(Qt::OpenHandCursor);
        preview_->setToolTip(tr("Drag to pan. Mouse wheel zooms. Double-click resets the view."));
        // Set here because set_pattern() skips set_zoom() at 1.0, so the properties would
        // otherwise not exist until the first zoom or drag.
        preview_->setProperty("previewZoomPercent", 100);
        preview_->setProperty("previewPanOffset", QPoint(0, 0));
        scaffold_.side_layout()->addWidget(preview_, 1);

        auto* form = new QFormLayout;
        name_edit_ = new QLineEdit(&dialog_);
        name_edit_->setObjectName(QStringLiteral("patternManagerNameEdit"));
        form->addRow(tr("Name:"), name_edit_);
        folder_edit_ = new QLineEdit(&dialog_);
        folder_edit_->setObjectName(QStringLiteral("patternManagerFolderEdit"));
        folder_edit_->setPlaceholderText(tr("No folder"));
        folder_edit_->setToolTip(tr("Folder for the selected pattern(s); leave empty to remove them from folders"));
        form->addRow(tr("Folder:"), folder_edit_);
        size_label_ = new QLabel(&dialog_);
        size_label_->setObjectName(QStringLiteral("patternManagerSizeLabel"));
        form->addRow(tr("Size:"), size_label_);
        scaffold_.side_layout()->addLayout(form, 0);

        import_button_ = preset_manager_button(dialog_, tr("Import…"), "patternManagerImportButton",
                                               tr("Import Photoshop .pat pattern files or images"));
        open_button_ = preset_manager_button(dialog_, tr("Open as Image"), "patternManagerOpenImageButton",
                                             tr("Open the selected pattern's texture as a new image"));
        // Without a callback from the caller there is nothing to open the image with, so the
        // button is hidden rather than left disabled.
        open_button_->setVisible(static_cast<bool>(open_as_image_));
        duplicate_button_ = preset_manager_button(dialog_, tr("Duplicate"), "patternManagerDuplicateButton", QString());
        delete_button_ = preset_manager_button(dialog_, tr("Delete"), "patternManagerDeleteButton",
                                               tr("Delete the selected patterns or folders (Del)"));
        restore_button_ = preset_manager_button(dialog_, tr("Restore Default Patterns"), "patternManagerRestoreButton",
                                                tr("Bring back deleted built-in patterns and reset changed defaults"));
        scaffold_.add_action_row({import_button_, open_button_}, {duplicate_button_, delete_button_});
        scaffold_.add_restore_button_left(restore_button_);
        // One accept step serves both the button and a double-click on an entry. It receives
        // result_ to fill and a check that the chosen id is still in the library.
        const std::function<void()> accept = scaffold_.single_selection_accept(
            [this] { return tree_->selected_ids(); },
            [this](const QString& id) { return library_.find_entry(id) != nullptr; }, result_);
        use_button_ = scaffold_.add_dialog_buttons(tr("Use Pattern"), QStringLiteral("patternManagerUseButton"), accept);
        scaffold_.add_delete_plumbing(delete_button_, [this] { delete_selected(); });
        scaffold_.connect_selection_changed([this] { refresh(); });
        tree_->set_entry_double_clicked_callback([accept](const QString&) { accept(); });

        // editingFinished comes on Enter and also when the field loses focus, often with the text
        // unchanged. The two handlers therefore compare with the stored values before they write
        // anything.
        QObject::connect(name_edit_, &QLineEdit::editingFinished, &dialog_, [this] { rename(); });
        QObject::connect(folder_edit_, &QLineEdit::editingFinished, &dialog_, [this] { move_to_folder(); });
        QObject::connect(duplicate_button_, &QPushButton::clicked, &dialog_, [this] { duplicate(); });
        QObject::connect(open_button_, &QPushButton::clicked, &dialog_, [this] { open_as_image(); });
        QObject::connect(restore_button_, &QPushButton::clicked, &dialog_, [this] { restore(); });
        QObject::connect(import_button_, &QPushButton::clicked, &dialog_, [this] { import(); });
    }

    // Null when nothing or several entries are selected, or when the library does not know the id.
    // The pointer refers to the library's own entry, so do not hold on to it across a change to
    // the library.
    [[nodiscard]] const PatternLibraryEntry* single_entry() const {
        const QStringList ids = tree_->selected_ids();
        return ids.size() == 1 ? library_.find_entry(ids.front()) : nullptr;
    }

    // The resource is a local that ends with this call, which works because the preview copies it.
    // A tile that cannot be read clears the preview.
    void show_pattern(const PatternLibraryEntry* entry) {
        const std::optional<PatternResource> resource =
            entry != nullptr ? library_.resource(entry->pattern_id) : std::nullopt;
        preview_->set_pattern(resource ? &*resource : nullptr);
    }

    // Derives the whole side panel from the selection. Naming, duplicating and using need exactly
    // one known entry; folder and delete work on any non-empty selection.
    void refresh() {
        const QStringList ids = tree_->selected_ids();
        const PatternLibraryEntry* entry = single_entry();
        const bool one = entry != nullptr;
        name_edit_->setEnabled(one);
        duplicate_button_->setEnabled(one);
        use_button_->setEnabled(one);
        folder_edit_->setEnabled(!ids.isEmpty());
        delete_button_->setEnabled(!ids.isEmpty());
        // A pattern already opened during this run stays disabled, so it is opened at most once
        // per dialog.
        open_button_->setEnabled(one && open_as_image_ && !opened_.contains(entry->id));
        // Filling the fields from code must not look like user input to anything connected to
        // them.
        const QSignalBlocker name_block(name_edit_);
        const QSignalBlocker folder_block(folder_edit_);
        if (one) {
            name_edit_->setText(entry->name);
            folder_edit_->setText(entry->folder);
            size_label_->setText(tr("%1 × %2 px").arg(entry->size.width()).arg(entry->size.height()));
            show_pattern(entry);
        } else if (!ids.isEmpty()) {
            // With several entries selected, the first stands for all in the folder field and the
            // preview. A single id that the library does not know also lands here, and gives an
            // empty folder and preview.
            const PatternLibraryEntry* first = library_.find_entry(ids.front());
            name_edit_->clear();
            folder_edit_->setText(first != nullptr ? first->folder : QString());
            size_label_->setText(tr("%n pattern(s) selected", static_cast<int>(ids.size())));
            show_pattern(first);
        } else {
            name_edit_->clear();
            folder_edit_->clear();
            size_label_->clear();
            preview_->set_pattern(nullptr);
        }
    }

    // The common step after a library change. Collapsed folders must be remembered before the tree
    // is rebuilt, and refresh() runs last because it reads the new selection.
    void reload(const QString& id) {
        tree_->remember_collapsed_folders();
        tree_->reload(id);
        refresh();
    }

    void update_warning() {
        QMessageBox::warning(&dialog_, tr("Patterns"),
                             tr("Could not update the selected pattern. Check that the pattern library folder is "
                                "writable."));
    }

    // A blank name is ignored, and so is one equal to the stored name after trimming, so merely
    // leaving the field writes no files.
    void rename() {
        const QStringList ids = tree_->selected_ids();
        if (ids.size() != 1 || name_edit_->text().trimmed().isEmpty()) {
            return;
        }
        const PatternLibraryEntry* entry = library_.find_entry(ids.front());
        if (entry != nullptr && entry->name == name_edit_->text().trimmed()) {
            return;
        }
        if (library_.rename_pattern(ids.front(), name_edit_->text())) {
            reload(ids.front());
        } else {
            update_warning();
        }
    }

    void move_to_folder() {
        const QStringList ids = tree_->selected_ids();
        if (ids.isEmpty()) {
            return;
        }
        const QString folder = folder_edit_->text();
        // Nothing is written when every selected entry is already in that folder. An empty text
        // means the top level.
        if (std::all_of(ids.begin(), ids.end(), [&](const QString& id) {
                const PatternLibraryEntry* entry = library_.find_entry(id);
                return entry != nullptr && entry->folder == folder.trimmed();
            })) {
            return;
        }
        bool any_ok = false;
        bool any_failed = false;
        // The conditional picks which flag to set. Entries are moved independently, so one failure
        // does not stop the rest; if two of three succeed, the tree is reloaded and the warning is
        // shown as well.
        for (const QString& id : ids) {
            (library_.set_pattern_folder(id, folder) ? any_ok : any_failed) = true;
        }
        if (any_ok) {
            reload(ids.front());
        }
        if (any_failed) {
            update_warning();
        }
    }

    // The library answers with the copy's entry id, which is then selected ready for renaming; an
    // empty id means failure.
    void duplicate() {
        const QStringList ids = tree_->selected_ids();
        if (ids.size() != 1) {
            return;
        }
        const QString id = library_.duplicate_pattern(ids.front());
        if (id.isEmpty()) {
            update_warning();
        } else {
            reload(id);
        }
    }

    void open_as_image() {
        const PatternLibraryEntry* entry = single_entry();
        if (entry == nullptr || !open_as_image_ || opened_.contains(entry->id)) {
            return;
        }
        const std::optional<PatternResource> resource = library_.resource_for_entry(entry->id);
        if (!resource) {
            QMessageBox::warning(&dialog_, tr("Patterns"), tr("Could not load the selected pattern's texture."));
            return;
        }
        // Id and name are copied out of the entry before the callback runs the caller's code,
        // which could change the library.
        const QString id = entry->id;
        const QString name = pattern_library_entry_display_name(*entry);
        // Recorded before the callback, so a second request arriving while it runs is turned away
        // by the check above. The refresh afterwards disables the button.
        opened_.insert(id);
        open_as_image_(name, resource->pixels);
        refresh();
    }

    // Asks first, then deletes what it can. The tree is reloaded even if nothing was removed, so
    // that it shows what the library really holds.
    void delete_selected() {
        const QStringList ids = tree_->selected_ids();
        if (ids.isEmpty()) {
            return;
        }
        QString question;
        if (ids.size() == 1) {
            const PatternLibraryEntry* entry = library_.find_entry(ids.front());
            question = tr("Delete pattern \"%1\"?").arg(entry != nullptr ? entry->name : ids.front());
        } else {
            question = tr("Delete %n pattern(s)?", static_cast<int>(ids.size()));
        }
        if (QMessageBox::question(&dialog_, tr("Delete Patterns"), question, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::NoButton) != QMessageBox::Yes) {
            return;
        }
        tree_->remember_collapsed_folders();
        const int removed = library_.remove_patterns(ids);
        tree_->reload(QString());
        refresh();
        // Deletion may succeed in part: with 5 selected and 3 removed, the warning speaks of 2.
        if (removed < static_cast<int>(ids.size())) {
            QMessageBox::warning(&dialog_, tr("Delete Patterns"),
                                 tr("Could not delete %n pattern(s). Check that the pattern library folder is "
                                    "writable.",
                                    static_cast<int>(ids.size()) - removed));
        }
    }

    // Adds missing factory patterns first, then resets those present, and only then checks the
    // whole set, so the verdict covers the final state. Version 0 asks for the patterns of every
    // factory version. Counts and verdict are independent: some may be restored while others fail,
    // and then the message lists both.
    void restore() {
        const int restored = library_.restore_default_patterns(0);
        const int reset = library_.reset_default_patterns_to_factory();
        const bool whole = library_.default_patterns_match_factory();
        const QString title = tr("Restore Default Patterns");
        const QString incomplete =
            tr("Some default patterns could not be restored. Check that the pattern library folder is writable.");
        // Reloads only if something changed; otherwise the user's selection stays as it was.
        if (restored != 0 || reset != 0) {
            reload(QString());
            QStringList lines;
            if (restored > 0) {
                lines.append(tr("Restored %n default pattern(s).", restored));
            }
            if (reset > 0) {
                lines.append(tr("Reset %n default pattern(s) to factory settings.", reset));
            }
            if (whole) {
                QMessageBox::information(&dialog_, title, lines.join(QLatin1Char('\n')));
            } else {
                lines.append(incomplete);
                QMessageBox::warning(&dialog_, title, lines.join(QLatin1Char('\n')));
            }
        } else if (whole) {
            QMessageBox::information(&dialog_, title,
                                     tr("All default patterns are already present with factory settings."));
        } else {
            QMessageBox::warning(&dialog_, title, incomplete);
        }
    }

    void import() {
        QStringList image_patterns;
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            const QString name = QString::fromLatin1(format);
            // Both spellings are listed because file name filters can be case-sensitive. The check
            // below drops repeats, such as a format name without letters, whose two spellings are
            // equal.
            for (const QString& pattern :
                 {QStringLiteral("*.") + name.toLower(), QStringLiteral("*.") + name.toUpper()}) {
                if (!image_patterns.contains(pattern)) {
                    image_patterns.append(pattern);
                }
            }
        }
        const QString joined = image_patterns.join(QLatin1Char(' '));
        // All arguments go into one arg() call, so a percent sign in a translated text is not
        // taken for a placeholder. %2, the image patterns, is used twice: beside *.pat in the
        // first filter and alone in the third.
        const QString filter = QStringLiteral("%1 (*.pat %2);;%3 (*.pat);;%4 (%2);;%5")
                                   .arg(tr("Patterns and Images"), joined, tr("Photoshop Patterns"), tr("Images"),
                                        tr("All Files (*.*)"));
        const QStringList paths = get_open_file_names(&dialog_, tr("Import Patterns"), QString(), filter, nullptr,
                                                      QStringLiteral("patternManagerImportFileDialog"));
        if (paths.isEmpty()) {
            return;
        }
        // import_pat() returns only the first id, so the number of new patterns is taken from the
        // growth of the library: 40 before and 52 after gives 12. It can be 0 when the patterns
        // were already present.
        const std::size_t before = library_.entries().size();
        QString first;
        QStringList warnings;
        bool cancelled = false;
        for (const QString& path : paths) {
            QString error;
            QStringList file_warnings;
            QString id;
            const QFileInfo info(path);
            // The suffix alone decides, in either case; anything that is not "pat" goes to the
            // image reader.
            if (info.suffix().compare(QLatin1String("pat"), Qt::CaseInsensitive) == 0) {
                // One progress dialog per PAT file. It is destroyed at the end of this branch,
                // before the next file starts or the report appears.
                auto progress = std::make_unique<PresetImportProgressDialog>(
                    &dialog_, QStringLiteral("patternManagerImportProgress"), tr("Import Patterns"),
                    tr("Reading \"%1\"...").arg(info.fileName()), tr("Cancel"),
                    [](int item, int total) { return tr("Importing pattern %1 of %2...").arg(item).arg(total); },
                    info.size());
                id = library_.import_pat(path, error, file_warnings, progress->step());
                cancelled = progress->cancelled();
            } else {
                id = library_.import_image(path, error, file_warnings);
            }
            // The outcome is collected before the cancel check, since a cancelled import can still
            // return an id. An error text counts only when no id came back.
            if (!id.isEmpty()) {
                if (first.isEmpty()) {
                    first = id;
                }
            } else if (!error.isEmpty()) {
                warnings.append(error);
            }
            warnings.append(file_warnings);
            if (cancelled) {
                break;
            }
        }
        if (!first.isEmpty()) {
            reload(first);
            // An import without warnings ends silently, with the first pattern selected as the
            // visible result.
            if (!warnings.isEmpty()) {
                QMessageBox box(QMessageBox::Information, tr("Import Patterns"),
                                tr("Imported %n pattern(s).",
                                   static_cast<int>(library_.entries().size() - before)),
                                QMessageBox::Ok, &dialog_);
                box.setObjectName(QStringLiteral("patternManagerImportReport"));
                box.setDetailedText(warnings.join(QLatin1Char('\n')));
                exec_dialog(box);
            }
        } else if (!warnings.isEmpty() || !cancelled) {
            // Also covers files that gave neither an id nor a message. A cancel with nothing
            // imported and no warnings shows no box at all.
            QMessageBox::warning(&dialog_, tr("Import Patterns"),
                                 warnings.isEmpty() ? tr("No patterns could be imported.")
                                                    : warnings.join(QLatin1Char('\n')));
        }
    }

    // Declared before scaffold_, which is constructed with a reference to it; members are
    // initialised in this order.
    QDialog dialog_;
    PresetManagerScaffold scaffold_;
    PatternLibrary& library_;
    PatternOpenAsImage open_as_image_;
    QString result_;
    // Entry ids handed to the callback during this run; a new dialog starts with none.
    std::set<QString> opened_;
    PresetTreeWidget* tree_ = nullptr;
    PatternPreview* preview_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* folder_edit_ = nullptr;
    QLabel* size_label_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* open_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* restore_button_ = nullptr;
    QPushButton* use_button_ = nullptr;
};

}  // namespace

// Returns once the dialog has closed, with the chosen entry id or an empty text. Library changes
// made meanwhile remain in either case.
QString request_pattern_manager(QWidget* parent, PatternLibrary& library, const QString& current_pattern_id,
                                const PatternOpenAsImage& open_as_image) {
    PatternManager manager(parent, library, open_as_image);
    return manager.run(current_pattern_id);
}

}  // namespace velmor::ui
