#pragma once

// The font picker's popup list: rows with section headers built from the
// listed families under the search text and the style, language and
// favourites filters, the model the list view reads, and the combo box's own
// family model without foundry suffixes.

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QFrame>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTimer>

#include <optional>
#include <vector>

#include "ui/fonts/font_family_filters.h"
#include "ui/fonts/font_picker.h"

class QAbstractItemView;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace velmor::ui {

enum FontListRowKind : int {
    Family = 0,
    RecentHeader = 1,
    AllFontsHeader = 2,
    FavoritesHeader = 3,
    Message = 4,
    SectionHeader = 5,
};

enum FontListRole : int {
    KindRole = Qt::UserRole + 1,
    RecentRole,
    FavoriteRole,
    DisplayNameRole,
    SectionRole,
    DetailRole,
    RemovableRole,
};

struct FontListRow {
    int kind = FontListRowKind::Family;
    QString text;
    bool recent = false;
    int section = -1;
    QString detail;
    bool removable = false;
};

class FontListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    void replace_rows(std::vector<FontListRow> rows);

    std::vector<FontListRow> rows;
    const QSet<QString>* favorites = nullptr;
    const FontDisplayNames* display_names = nullptr;
};

class FontListFilter : public QObject {
public:
    FontListFilter(FontPickerCombo& combo, QListView& view, QLineEdit& search_edit, QComboBox& style_combo,
                   QComboBox& language_combo, QLabel& status_label, QToolButton& hidden_matches_button,
                   QObject* parent);

    void rebuild(bool keep_scroll);
    void show_progress();
    void read_styles_step();

    FontPickerCombo& combo;
    QListView& view;
    QLineEdit& search_edit;
    QComboBox& style_combo;
    QComboBox& language_combo;
    QLabel& status_label;
    QToolButton& hidden_matches_button;
    FontDisplayNames display_names;
    FontListModel* model = nullptr;
    QStringList families;
    QStringList recent_families;
    std::vector<FontPickerSection> sections;
    QSet<QString> favorites;
    bool favorites_only = false;
    QSet<QString> language_families;
    std::optional<QFontDatabase::WritingSystem> language_families_system;
    QStringList pending_styles;
    int progress_total = 0;
    QTimer style_timer;
    QElapsedTimer rebuild_clock;

private:
    [[nodiscard]] bool passes_filters(const QString& family, FontStyleFilter style,
                                      std::optional<QFontDatabase::WritingSystem> system);
};

// The combo box's own model: names without foundry; of several that then
// read alike (ignoring case), only the first can be chosen.
class FoundryFreeFamilyModel : public QStringListModel {
public:
    using QStringListModel::QStringListModel;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// ---- Row buttons and search keys ----

enum class FontPickerRowButton : int { None = 0, Favorite = 1, Remove = 2 };

struct RowButtonHit {
    int row = -1;
    FontPickerRowButton button = FontPickerRowButton::None;

    friend bool operator==(const RowButtonHit&, const RowButtonHit&) = default;
};

// The star and remove squares at a row's right end; an empty rectangle for a
// button the row does not have.
[[nodiscard]] QRect font_picker_row_button_rect(const QRect& row, FontPickerRowButton button, bool removable);

// Hovers, clicks and explains the row buttons on the list's viewport; a press
// on a button never selects or picks its row.
class RowButtonController : public QObject {
public:
    RowButtonController(QListView& list, FontListFilter& list_filter, QObject* parent);

    [[nodiscard]] RowButtonHit button_at(QPoint position) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QListView& view;
    FontListFilter& filter;
    RowButtonHit hovered;
    RowButtonHit pressed;

private:
    void run_row_action(const QString& family, int section, FontPickerRowButton button);
    void set_hovered(RowButtonHit hit);
};

// Up, Down and the page keys in the search field move through the list's
// family rows while the text cursor stays in the field.
class SearchKeyForwarder : public QObject {
public:
    SearchKeyForwarder(QListView& list, QObject* parent) : QObject(parent), view(list) {}

    bool eventFilter(QObject* watched, QEvent* event) override;

    QListView& view;  // lives as long as the popup, like the search field
};

// Family rows in their own face with a sample, details and buttons; headers
// and messages as plain text.
class FontListDelegate : public QStyledItemDelegate {
public:
    FontListDelegate(FontPickerCombo& combo, const RowButtonHit* hovered, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FontPickerCombo& combo_;
    const RowButtonHit* hovered_;
};

// ---- Samples and preview ----

// The text without the code units the font cannot draw; whitespace stays and
// lone surrogate halves go.
[[nodiscard]] QString renderable_subset(const QFont& font, const QString& text);
[[nodiscard]] QString symbol_font_sample(const QFont& font);
[[nodiscard]] QString writing_system_sample(QFontDatabase::WritingSystem system);
// The number of code units that are not whitespace.
[[nodiscard]] int visible_count(const QString& text);

// The highlighted family, larger, one line per writing system it draws, with
// the systems not shown named in a footer.
class FontPreviewPane : public QWidget {
    Q_OBJECT

public:
    struct PreviewLine {
        QFont font;
        QString text;
        QString label;  // the writing system's name; empty for the title
    };

    FontPreviewPane(FontPickerCombo& combo, QWidget* parent);

    void set_family(const QString& family);
    void rebuild_lines();
    [[nodiscard]] QStringList line_texts() const;
    [[nodiscard]] const std::vector<PreviewLine>& lines() const { return lines_; }
    [[nodiscard]] const QString& also_supports() const { return also_supports_; }
    [[nodiscard]] const QString& family() const { return family_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FontPickerCombo& combo_;
    QString family_;
    std::vector<PreviewLine> lines_;
    QString also_supports_;
};

// The popup window; closing stores its size.
class SizePersistingPopupFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Return or Enter in a filter combo's list picks the row there and goes no
// further, so it never reaches the search field behind.
class ComboListEnterGuard : public QObject {
public:
    ComboListEnterGuard(QComboBox& watched_combo, QObject* parent) : QObject(parent), combo(&watched_combo) {}

    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QComboBox> combo;
};

inline constexpr auto kFontPickerStyleFilterKey = "ui/textFontPickerStyleFilter";
inline constexpr auto kFontPickerLanguageFilterKey = "ui/textFontPickerLanguageFilter";
inline constexpr auto kFontPickerFavoritesOnlyKey = "ui/textFontPickerFavoritesOnly";
inline constexpr auto kFontPickerPopupSizeKey = "ui/textFontPickerPopupSize";

// The picker's texts, its list classes' included, share one translation context.
[[nodiscard]] QString font_picker_tr(const char* text, int count = -1);

// -1 for an invalid index, 0 for Recent, n + 1 for extra section n, else -1.
[[nodiscard]] int row_zone(const QModelIndex& index);
// Makes the next family row in the step's direction current; false when the
// walk leaves the list.
bool step_to_family_row(QAbstractItemView& view, int from_row, int step);
// (total - pending) * 100 / total, truncated; the total counts at least 1.
[[nodiscard]] int style_reading_percent(int pending, int total);
// The five-pointed star the favourite icons share.
[[nodiscard]] QPainterPath star_path(QPointF centre, double outer_radius);
[[nodiscard]] QIcon favorites_toggle_icon(bool on);

}  // namespace velmor::ui
