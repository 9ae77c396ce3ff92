#include "ui/dialogs/layer_locks_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

constexpr std::array<unsigned, 4> kLockBits{1u, 2u, 4u, 8u};

struct ChoiceText {
    const char* object_name;
    const char* text;
};

constexpr std::array<ChoiceText, 4> kChoiceTexts{{
    {"layerLocksTransparentCheck", QT_TRANSLATE_NOOP("velmor::ui::LayerLocksDialog", "Transparent pixels")},
    {"layerLocksImageCheck", QT_TRANSLATE_NOOP("velmor::ui::LayerLocksDialog", "Image pixels")},
    {"layerLocksPositionCheck", QT_TRANSLATE_NOOP("velmor::ui::LayerLocksDialog", "Position")},
    {"layerLocksNestingCheck", QT_TRANSLATE_NOOP("velmor::ui::LayerLocksDialog", "Prevent auto-nesting")},
}};

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::LayerLocksDialog", text);
}

}  // namespace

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
    dialog.setWindowTitle(translated("Lock Layers"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* summary = new QLabel(
        layer_count == 1 ? translated("Lock 1 layer:") : translated("Lock %1 layers:").arg(layer_count), &dialog);
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);
    std::array<QCheckBox*, 4> boxes{};
    for (std::size_t bit = 0; bit < boxes.size(); ++bit) {
        auto* box = new QCheckBox(translated(kChoiceTexts[bit].text), &dialog);
        box->setObjectName(QString::fromLatin1(kChoiceTexts[bit].object_name));
        const int choice = initial.choices[bit];
        box->setTristate(choice == 2);
        box->setCheckState(choice == 0 ? Qt::Unchecked : (choice == 1 ? Qt::Checked : Qt::PartiallyChecked));
        layout->addWidget(box);
        boxes[bit] = box;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    LayerLockChoices result;
    for (std::size_t bit = 0; bit < boxes.size(); ++bit) {
        const Qt::CheckState state = boxes[bit]->checkState();
        result.choices[bit] = state == Qt::Unchecked ? 0 : (state == Qt::Checked ? 1 : 2);
    }
    return result;
}

}  // namespace velmor::ui
