#pragma once

// The state of one File Info run, shared by the dialog frame, the refresh of
// its read-only pages and the watermark page.

#include "formats/metadata/file_info_description.h"
#include "formats/metadata/file_info_fields.h"
#include "ui/file_info/file_info_dialog.h"
#include "ui/file_info/watermark_report.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDialog;
class QFormLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace velmor::ui {

// The editors of the Description and IPTC pages.
struct Editors {
    QLineEdit* title = nullptr;
    QLineEdit* authors = nullptr;
    QLineEdit* author_title = nullptr;
    QPlainTextEdit* description = nullptr;
    QComboBox* rating = nullptr;
    QLineEdit* description_writer = nullptr;
    QLineEdit* keywords = nullptr;
    QComboBox* copyright_status = nullptr;
    QPlainTextEdit* copyright_notice = nullptr;
    QLineEdit* copyright_url = nullptr;
    QComboBox* data_mining = nullptr;
    QLineEdit* other_constraints = nullptr;
    QLabel* created = nullptr;
    QLabel* modified = nullptr;
    QLabel* application = nullptr;
    QLabel* format = nullptr;
    QLineEdit* headline = nullptr;
    QLineEdit* date_created = nullptr;
    QLineEdit* sublocation = nullptr;
    QLineEdit* city = nullptr;
    QLineEdit* state = nullptr;
    QLineEdit* country = nullptr;
    QLineEdit* country_code = nullptr;
    QLineEdit* credit = nullptr;
    QLineEdit* source = nullptr;
    QPlainTextEdit* instructions = nullptr;
    QLineEdit* job_identifier = nullptr;
    QLineEdit* usage_terms = nullptr;
    QLineEdit* intellectual_genre = nullptr;
    QLineEdit* scene = nullptr;
    QLineEdit* subject_code = nullptr;
    QLineEdit* contact_address = nullptr;
    QLineEdit* contact_city = nullptr;
    QLineEdit* contact_region = nullptr;
    QLineEdit* contact_postal_code = nullptr;
    QLineEdit* contact_country = nullptr;
    QLineEdit* contact_phone = nullptr;
    QLineEdit* contact_email = nullptr;
    QLineEdit* contact_url = nullptr;

    // The fields as the editors show them, on top of `current`.
    [[nodiscard]] metadata::FileInfoFields read(const metadata::FileInfoFields& current) const;
    void load(const metadata::FileInfoFields& fields, const DocumentFileInfo& info);
};

// Sets the row's right margin from the button's height whenever the row
// lays itself out.
class PrivacyBannerInset : public QObject {
public:
    PrivacyBannerInset(QHBoxLayout* layout, QPushButton* button, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* layout_;
    QPushButton* button_;
};

struct FileInfoRun {
    FileInfoRun(const Document& doc, QString file_path, const FileInfoWatermarkSupport& support)
        : document(doc), path(std::move(file_path)), watermarks(support) {}

    const Document& document;
    QString path;
    const FileInfoWatermarkSupport& watermarks;

    DocumentFileInfo working;
    metadata::FileInfoFields current;
    std::vector<std::uint8_t> profile;
    bool drop_profile = false;
    bool changed = false;
    std::vector<metadata::MetadataEntry> entries;
    std::optional<WatermarkScanReport> report;
    QString watermark_names;
    Editors editors;

    QDialog* dialog = nullptr;
    QFrame* banner_row = nullptr;
    QLabel* banner = nullptr;
    QPushButton* hide_notice = nullptr;
    QScrollArea* camera_page = nullptr;
    QScrollArea* color_page = nullptr;
    QScrollArea* history_page = nullptr;
    QScrollArea* ai_page = nullptr;
    QScrollArea* watermarks_page = nullptr;
    QScrollArea* thumbnails_page = nullptr;
    QScrollArea* file_page = nullptr;
    QListWidgetItem* ai_item = nullptr;
    QListWidgetItem* thumbnails_item = nullptr;
    QTreeWidget* tree = nullptr;
    QPlainTextEdit* xmp_view = nullptr;
    QLineEdit* filter = nullptr;

    // Commits the editors into the working copy.
    void commit();
    // Rebuilds every read-only page from the working copy.
    void refresh();
    void update_banner(const std::map<MetadataPrivacy, std::uint64_t>& classes);
    void scan();

    void build_camera_page();
    void build_color_page();
    void build_history_page();
    void build_ai_page();
    void build_watermarks_page();
    void build_thumbnails_page();
    void build_file_page();
    void fill_tree();
};

// One page's column of headed rows, notes and widgets.
class RowsBuilder {
public:
    explicit RowsBuilder(QWidget* parent);
    [[nodiscard]] QWidget* content() const { return parent_; }
    [[nodiscard]] int rows() const { return rows_; }

    void heading(const QString& text);
    void row(const QString& label, const QString& value);
    void row(const QString& label, const std::string& value);
    void note(const QString& text);
    void flush_heading();
    void widget(QWidget* widget);
    void text_block(const QString& heading, const std::string& text, const char* object_name);

private:
    QVBoxLayout* layout_;
    QWidget* parent_;
    QFormLayout* form_ = nullptr;
    QString pending_;
    int rows_ = 0;
};

// The tree with the dialog's look: no root decoration, uniform rows,
// the last section stretching.
[[nodiscard]] QTreeWidget* make_tree(QWidget* parent, const QStringList& headers, const char* object_name);
// A new page's content replaces the old, which goes later (a button of it
// may still be handling its click).
void replace_page(QScrollArea* page, RowsBuilder& rows);
[[nodiscard]] QString data_size_text(std::uint64_t bytes);
[[nodiscard]] QString file_info_tr(const char* text);

}  // namespace velmor::ui
