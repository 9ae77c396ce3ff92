#pragma once

#include "filters/gmic/gmic_catalog.h"
#include "ui/dialogs/coalesced_preview_emitter.h"

#include <QDialog>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace velmor::ui {

class GmicParameterPanel;

// A filter with its values (a G'MIC value list) and its input-layers mode, one
// of ". + - * v i".
struct GmicFilterChoice {
    std::string filter_id;
    std::vector<std::string> values;
    char input_mode = '.';
};

struct GmicPreviewRequest {
    // Empty while no filter is shown.
    std::optional<GmicFilterChoice> choice;
    bool preview_enabled = true;
};

// Browses, searches and chooses the filters of a catalog, with their values
// and input layers, and tells its owner through callbacks: a preview request
// whenever the choice changes (continuous edits at most one per 33 ms, always
// the newest; discrete changes at once) and the point parameters' positions
// for canvas handles. It never runs G'MIC and never touches a document. The
// catalog is not owned and must outlive the dialog. GUI thread only.
class GmicFilterLibraryDialog : public QDialog {
    Q_OBJECT

public:
    GmicFilterLibraryDialog(const gmic::Catalog& catalog, QString gmic_version, QWidget* parent = nullptr);
    // The emitter goes first, so a waiting request is never delivered.
    ~GmicFilterLibraryDialog() override;

    void set_preview_callback(std::function<void(const GmicPreviewRequest&)> callback);
    // Reports the points at once.
    void set_points_callback(std::function<void(const std::vector<QPointF>&)> callback);

    // Shows the filter with the values and, unless mode is 0, that input mode;
    // true when it is the shown filter afterwards. An unknown id changes nothing.
    bool select_filter(const std::string& filter_id, const std::vector<std::string>& values, char input_mode);
    [[nodiscard]] std::optional<GmicFilterChoice> choice() const;
    void request_preview(bool immediate);
    [[nodiscard]] bool preview_enabled() const;
    // In percent of the image.
    void move_point(int index, const QPointF& position);
    // Ignored unless that filter is the shown one.
    void apply_status(const std::string& filter_id, const std::string& status);
    void release_buttons();
    // Shown exactly when not empty.
    void set_preview_message(const QString& message);
    void set_result_notes(const QList<QString>& notes);
    [[nodiscard]] QList<QString> result_notes() const;
    void set_search_text(const QString& text);
    [[nodiscard]] int visible_filter_count() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild_tree();
    void show_filter(const gmic::Filter* filter, const std::vector<std::string>& values);
    void report_points();
    void apply_search();
    void show_about_gmic();
    void select_first_visible_filter();

    const gmic::Catalog* catalog;
    QString gmic_version;
    const gmic::Filter* current_filter = nullptr;
    QLineEdit* search_edit = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* title_label = nullptr;
    QLabel* folder_label = nullptr;
    GmicParameterPanel* panel = nullptr;
    QPushButton* reset_button = nullptr;
    QPushButton* ok_button = nullptr;
    QCheckBox* preview_check = nullptr;
    QComboBox* input_layers_combo = nullptr;
    QLabel* preview_message_label = nullptr;
    QLabel* result_notes_label = nullptr;
    std::function<void(const GmicPreviewRequest&)> preview_callback;
    std::function<void(const std::vector<QPointF>&)> points_callback;
    std::unique_ptr<CoalescedPreviewEmitter<GmicPreviewRequest>> preview_emitter;
};

}  // namespace velmor::ui
