#pragma once

// Fills a combo box with the presets of one adjustment kind: "Custom", the
// shipped presets, then the user's presets after a separator; finds the
// record behind an entry and selects the entry that matches a record. The
// Levels, Curves and Hue/Saturation dialogs share it. GUI thread only.

#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QSignalBlocker>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/adjustments/user_adjustment_presets.h"

namespace velmor::ui {

inline const QString kUserPresetDataPrefix = QStringLiteral("user:");

// The user preset's name behind entry data, or none for other entries.
[[nodiscard]] inline std::optional<QString> user_preset_name_of(const QString& data) {
    if (!data.startsWith(kUserPresetDataPrefix, Qt::CaseSensitive)) {
        return std::nullopt;
    }
    return data.mid(kUserPresetDataPrefix.size());
}

template <typename T>
struct AdjustmentPresetCombo {
    struct Shipped {
        QString id;
        QString name;
        T settings;
    };

    QComboBox* combo = nullptr;
    AdjustmentPresetKind kind = AdjustmentPresetKind::curves;
    std::vector<Shipped> shipped;
    // Reads a user preset file; throws a std::exception for a bad one.
    std::function<T(const QString& path)> load;
    std::function<bool(const T&, const T&)> equal;
    std::function<QIcon(const T&)> make_icon;
    std::vector<QIcon> shipped_icons;
    QIcon custom_icon;
    std::vector<std::pair<QString, T>> user;

    void reload() {
        const QSignalBlocker blocker(combo);
        combo->clear();
        user.clear();
        combo->addItem(QCoreApplication::translate("QObject", "Custom"), QStringLiteral("custom"));
        if (make_icon) {
            combo->setItemIcon(0, custom_icon);
        }
        for (std::size_t index = 0; index < shipped.size(); ++index) {
            combo->addItem(shipped[index].name, shipped[index].id);
            if (index < shipped_icons.size()) {
                combo->setItemIcon(combo->count() - 1, shipped_icons[index]);
            }
        }
        for (const UserAdjustmentPreset& preset : user_adjustment_presets(kind)) {
            try {
                if (load) {
                    user.emplace_back(preset.name, load(preset.path));
                }
            } catch (const std::exception&) {
                // A damaged file is left out; the other presets still show.
            }
        }
        if (user.empty()) {
            return;
        }
        combo->insertSeparator(combo->count());
        for (const auto& [name, record] : user) {
            combo->addItem(name, kUserPresetDataPrefix + name);
            if (make_icon) {
                combo->setItemIcon(combo->count() - 1, make_icon(record));
            }
        }
    }

    [[nodiscard]] std::optional<T> settings_at(int index) const {
        if (index < 0 || index >= combo->count()) {
            return std::nullopt;
        }
        const QString data = combo->itemData(index, Qt::UserRole).toString();
        for (const Shipped& preset : shipped) {
            if (preset.id == data) {
                return preset.settings;
            }
        }
        for (const auto& [name, record] : user) {
            if (kUserPresetDataPrefix + name == data) {
                return record;
            }
        }
        return std::nullopt;
    }

    void select_matching(const T& value) {
        const auto matches = [this, &value](const T& record) { return equal && equal(record, value); };
        if (const std::optional<T> current = settings_at(combo->currentIndex()); current && matches(*current)) {
            return;
        }
        int found = -1;
        for (const Shipped& preset : shipped) {
            if (matches(preset.settings)) {
                found = combo->findData(preset.id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
                break;
            }
        }
        if (found < 0) {
            for (const auto& [name, record] : user) {
                if (matches(record)) {
                    found = combo->findData(kUserPresetDataPrefix + name, Qt::UserRole,
                                            Qt::MatchExactly | Qt::MatchCaseSensitive);
                    break;
                }
            }
        }
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(found < 0 ? 0 : found);
    }

    // Selects "user:" + name (or "Custom" when it is missing) without signals.
    void select_user_preset(const QString& name) {
        const int index = combo->findData(kUserPresetDataPrefix + name, Qt::UserRole,
                                          Qt::MatchExactly | Qt::MatchCaseSensitive);
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index < 0 ? 0 : index);
    }
};

}  // namespace velmor::ui
