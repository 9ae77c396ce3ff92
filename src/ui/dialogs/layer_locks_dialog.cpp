/*
 * Folds the lock bits of several layers into four three-way choices, lets the user edit them and
 * writes them back into a layer's word. layer_lock_choices_for makes the choices,
 * request_layer_locks shows them as check boxes, and apply_layer_lock_choices changes one word at
 * a time. A mixed bit left untouched travels through as 2, so each layer keeps its own value. The
 * All box is no separate lock: it mirrors the three editing boxes and pushes its state to them
 * when clicked.
 */
#include "ui/dialogs/layer_locks_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

// One index runs through this array, kChoiceTexts, the choices and the boxes, so their orders must
// match. The first three are the editing locks that All covers; the loops up to 3 rely on that.
constexpr std::array<unsigned, 4> kLockBits{1u, 2u, 4u, 8u};
constexpr char kContext[] = "LayerLockDialog";

struct ChoiceText {
    const char* object_name;
    const char* text;
    const char* tooltip;
};

constexpr std::array<ChoiceText, 4> kChoiceTexts{{
    {"layerLocksTransparentCheck", QT_TRANSLATE_NOOP("LayerLockDialog", "Transparent Pixels"),
     QT_TRANSLATE_NOOP("LayerLockDialog", "Paint and fill only where the layer already has pixels")},
    {"layerLocksImageCheck", QT_TRANSLATE_NOOP("LayerLockDialog", "Image Pixels"),
     QT_TRANSLATE_NOOP("LayerLockDialog", "Keep the layer's pixels from being painted or edited")},
    {"layerLocksPositionCheck", QT_TRANSLATE_NOOP("LayerLockDialog", "Position"),
     QT_TRANSLATE_NOOP("LayerLockDialog", "Keep the layer from being moved or transformed")},
    {"layerLocksAutoNestCheck", QT_TRANSLATE_NOOP("LayerLockDialog", "Prevent Auto-Nesting"),
     QT_TRANSLATE_NOOP("LayerLockDialog",
                       "Keep the layer from moving into or out of an artboard when it is dragged")},
}};

[[nodiscard]] QString translated(const char* text) { return QCoreApplication::translate(kContext, text); }

// A three-state box whose clicks never return to the partial state: a mixed
// lock is left alone only by not touching it.
class LockCheckBox final : public QCheckBox {
public:
    LockCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) { setTristate(true); }

protected:
    // A partial box counts as not checked, so its first click checks it and the second clears it.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// Values other than 0 and 1 show as partial and read back as 2, which changes nothing on the
// layers.
[[nodiscard]] Qt::CheckState check_state_for(int choice) {
    return choice == 0 ? Qt::Unchecked : (choice == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

// Checked when all three editing boxes are, unchecked when none is, partial otherwise.
[[nodiscard]] Qt::CheckState all_state(const std::array<QCheckBox*, 4>& boxes) {
    // The fourth box, Prevent Auto-Nesting, stays out of the span, so it never affects All.
    const auto editing = std::span<QCheckBox* const>(boxes.data(), 3);
    const auto all_in = [&](Qt::CheckState state) {
        return std::all_of(editing.begin(), editing.end(), [state](QCheckBox* box) { return box->checkState() == state; });
    };
    if (all_in(Qt::Checked)) {
        return Qt::Checked;
    }
    return all_in(Qt::Unchecked) ? Qt::Unchecked : Qt::PartiallyChecked;
}

}  // namespace

// Words 1 and 3 give 1 for the first bit, which both have, 2 for the second, which one has, and 0
// for the others. For an empty list the count of 0 also equals the size; testing for 0 first makes
// every choice 0, not 1.
LayerLockChoices layer_lock_choices_for(const std::vector<unsigned>& lock_words) {
    LayerLockChoices result;
    for (std::size_t bit = 0; bit < kLockBits.size(); ++bit) {
        std::size_t with = 0;
        for (const unsigned word : lock_words) {
            with += (word & kLockBits[bit]) != 0 ? 1 : 0;
        }
        result.choices[bit] = with == 0 ? 0 : (with == lock_words.size() ? 1 : 2);
    }
    return result;
}

// Choice 2 matches neither branch, and bits outside the four pass through unchanged. Choices {0,
// 2, 1, 2} turn the word 3 into 6: bit 1 is cleared, bit 2 kept and bit 4 set.
unsigned apply_layer_lock_choices(const LayerLockChoices& choices, unsigned lock_word) noexcept {
    for (std::size_t bit = 0; bit < kLockBits.size(); ++bit) {
        if (choices.choices[bit] == 0) {
            lock_word &= ~kLockBits[bit];
        } else if (choices.choices[bit] == 1) {
            lock_word |= kLockBits[bit];
        }
    }
    return lock_word;
}

std::optional<LayerLockChoices> request_layer_locks(QWidget* parent, const LayerLockChoices& initial,
                                                    int layer_count) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("layerLocksDialog"));
    const QString title = translated("Lock Layers");
    dialog.setWindowTitle(title);
    QFont bold = dialog.font();
    bold.setWeight(QFont::Bold);
    // A layout takes no account of the window title, so the width is measured from it in bold with
    // 200 pixels to spare. A short translation still gets at least 320.
    dialog.setMinimumWidth(std::max(QFontMetrics(bold).horizontalAdvance(title), 120) + 200);
    auto* layout = new QVBoxLayout(&dialog);
    auto* target = new QLabel(translated("Selected layers: %1").arg(layer_count), &dialog);
    target->setObjectName(QStringLiteral("layerLocksTargetLabel"));
    target->setTextFormat(Qt::PlainText);
    layout->addWidget(target);

    std::array<QCheckBox*, 4> boxes{};
    for (std::size_t bit = 0; bit < boxes.size(); ++bit) {
        auto* box = new LockCheckBox(translated(kChoiceTexts[bit].text), &dialog);
        box->setObjectName(QString::fromLatin1(kChoiceTexts[bit].object_name));
        box->setToolTip(translated(kChoiceTexts[bit].tooltip));
        box->setCheckState(check_state_for(initial.choices[bit]));
        boxes[bit] = box;
    }
    auto* all = new LockCheckBox(translated("All"), &dialog);
    all->setObjectName(QStringLiteral("layerLocksAllCheck"));
    all->setToolTip(translated("Lock or unlock all three editing locks"));
    all->setCheckState(all_state(boxes));

    auto* editing = new QGroupBox(translated("Editing"), &dialog);
    auto* editing_layout = new QVBoxLayout(editing);
    editing_layout->addWidget(all);
    // The box's own height serves as the indent, so it follows the font and style.
    const int indent = all->sizeHint().height();
    for (std::size_t bit = 0; bit < 3; ++bit) {
        auto* row = new QHBoxLayout;
        row->addSpacing(indent);
        row->addWidget(boxes[bit], 1);
        editing_layout->addLayout(row);
    }
    layout->addWidget(editing);
    auto* artboards = new QGroupBox(translated("Artboards"), &dialog);
    auto* artboards_layout = new QVBoxLayout(artboards);
    artboards_layout->addWidget(boxes[3]);
    layout->addWidget(artboards);

    // clicked fires for user clicks but not for setCheckState. So All updating the boxes and the
    // boxes updating All cannot set each other off.
    for (std::size_t bit = 0; bit < 3; ++bit) {
        QObject::connect(boxes[bit], &QCheckBox::clicked, &dialog, [all, boxes] { all->setCheckState(all_state(boxes)); });
    }
    // The click has already advanced All, which after nextCheckState is checked or unchecked, so a
    // click here always ends a mixed state in all three boxes.
    QObject::connect(all, &QCheckBox::clicked, &dialog, [all, boxes] {
        for (std::size_t bit = 0; bit < 3; ++bit) {
            boxes[bit]->setCheckState(all->checkState());
        }
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    equalize_dialog_button_widths(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    all->setFocus();
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Only the four boxes are read; All adds nothing they don't already say.
    LayerLockChoices result;
    for (std::size_t bit = 0; bit < boxes.size(); ++bit) {
        const Qt::CheckState state = boxes[bit]->checkState();
        result.choices[bit] = state == Qt::Unchecked ? 0 : (state == Qt::Checked ? 1 : 2);
    }
    return result;
}

}  // namespace velmor::ui
