#pragma once

// The Layer Style dialog's pattern pickers: a combo box whose popup is a
// folder tree of pattern thumbnails, filled with the document's patterns,
// then the user's library (or the built-in generated patterns without one),
// and a "(missing)" row for a pattern nobody holds. GUI thread only.

#include <QComboBox>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

class QFrame;

namespace velmor {
class PixelBuffer;
struct PatternStore;
}  // namespace velmor

namespace velmor::ui {

class PatternLibrary;

inline constexpr int kPatternIdRole = Qt::UserRole;
inline constexpr int kPatternNameRole = Qt::UserRole + 1;
inline constexpr int kPatternTreeIndexRole = Qt::UserRole + 2;
inline constexpr int kPatternTreeRowRole = Qt::UserRole + 3;

class PatternPickerCombo : public QComboBox {
public:
    struct Entry {
        QString tree_text;
        QString folder;  // empty outside any folder
    };

    explicit PatternPickerCombo(QWidget* parent = nullptr);
    ~PatternPickerCombo() override;

    void showPopup() override;
    void hidePopup() override;

    void add_pattern(const QIcon& icon, const QString& text, const QString& tree_text, const QString& pattern_id,
                     const QString& pattern_name, const QString& folder);
    void clear_patterns();
    [[nodiscard]] QFrame* popup() const { return popup_.data(); }

private:
    std::vector<Entry> entries_;
    QHash<QString, bool> folder_expanded_;
    QPointer<QFrame> popup_;
};

// The popup's height for that many visible rows.
[[nodiscard]] int pattern_popup_height(int rows) noexcept;

// The tile as a size × size thumbnail: once when it covers the square, else
// four times; null for an empty tile or one with fewer than four channels.
[[nodiscard]] QIcon pattern_preset_icon(const PixelBuffer& tile, int size);

// Same size, format and bytes.
[[nodiscard]] bool pattern_tiles_equal(const PixelBuffer& a, const PixelBuffer& b);

// Rebuilds the items and selects the pattern, adding a "(missing)" row for
// an id nobody holds; no signal of the combo is emitted. Works on any combo;
// a PatternPickerCombo also gets its popup's folder rows.
void fill_pattern_combo(QComboBox* combo, const std::string& pattern_id, const std::string& pattern_name,
                        const PatternStore* store, const PatternLibrary* library);

[[nodiscard]] std::string selected_pattern_id(const QComboBox* combo);
[[nodiscard]] std::string selected_pattern_name(const QComboBox* combo);

// A text from a file as a tooltip that is never read as markup.
[[nodiscard]] QString plain_tooltip(const QString& text);

}  // namespace velmor::ui
