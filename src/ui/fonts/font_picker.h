#pragma once

// The font family chooser: an editable font combo box whose field shows
// display names and can mark a family that is not installed, and whose
// drop-down is a popup of its own with a search field, style, language and
// favourites filters over a sectioned family list (favourites, the owner's
// extra sections, Recent, All Fonts). GUI thread only.

#include <QElapsedTimer>
#include <QFont>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAction;

namespace velmor::ui {

struct FontPickerSectionRow {
    QString family;
    QString detail;  // secondary text, such as a suggestion's reason
};

struct FontPickerSection {
    QString title;
    std::vector<FontPickerSectionRow> rows;
    // When set, rows show a remove button and this hears which family went.
    std::function<void(const QString& family)> on_remove;
    QString remove_tooltip;
};

// How one family shows in the picker: the font its name is drawn in, a short
// sample for names drawn in the interface font (families without Latin, and
// symbol fonts), and its writing systems with the common ones first.
struct FontFamilyRenderInfo {
    QFont name_font;
    QFont sample_font;  // the family alone, never borrowing glyphs
    QString sample;     // at most 9 UTF-16 code units, trimmed
    bool has_latin = false;
    bool is_symbol = false;
    QList<QFontDatabase::WritingSystem> writing_systems;
};

class FontPickerCombo : public QFontComboBox {
    Q_OBJECT

public:
    explicit FontPickerCombo(QWidget* parent = nullptr);
    ~FontPickerCombo() override;

    // Shows `shown_text` (or the family) in italics with a warning badge; an
    // empty family removes the mark.
    void set_missing_family(const QString& family, const QString& shown_text);
    void set_extra_sections(std::vector<FontPickerSection> sections);
    void remove_extra_section_row(int section, const QString& family);
    // The family the picker stands for: the current row's, or what was typed.
    [[nodiscard]] QString row_family() const;
    // Computed once per family and kept while the picker lives; copy the
    // answer at once, a later lookup may move it.
    const FontFamilyRenderInfo& family_render_info(const QString& family);
    void show_row_display_name(bool replace_unedited);
    void show_name_from_start();

    void showPopup() override;
    void hidePopup() override;

    [[nodiscard]] const std::vector<FontPickerSection>& extra_sections() const { return extra_sections_; }
    [[nodiscard]] QFrame* popup() const { return popup_.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh_missing_family_decoration();
    void pick_row(const QModelIndex& index);

    QString missing_family_;
    QPointer<QAction> missing_badge_;
    std::vector<FontPickerSection> extra_sections_;
    QPointer<QFrame> popup_;
    QHash<QString, FontFamilyRenderInfo> render_info_cache_;
    QElapsedTimer popup_clock_;
    qint64 popup_closed_at_ = -1;
};

}  // namespace velmor::ui
