#pragma once

// The Artboard tool's size preset chooser in the options bar: a flat button
// naming the preset that matches the current size (or "Custom") whose menu
// holds a search field, "Custom" and one submenu per preset group; typing
// replaces the submenus by a flat list of matches walked with the arrows.

#include <QList>
#include <QSize>
#include <QString>
#include <QToolButton>

#include <vector>

#include "ui/dialogs/document_size_presets.h"

class QAction;
class QLineEdit;
class QMenu;

namespace velmor::ui {

class ArtboardPresetPicker : public QToolButton {
    Q_OBJECT

public:
    explicit ArtboardPresetPicker(QWidget* parent = nullptr);

    // The menu and the width hint again from the presets (after a language change).
    void rebuild();
    // The preset shown for a size; the current one stays while it has that size. No signal.
    void set_current_size(QSize size);
    // Makes the action's preset current and emits preset_chosen; "Custom" only clears it.
    void choose(QAction* action);
    void apply_search(const QString& query);
    void show_current();
    // The menu's visible, enabled actions that are neither separators nor widgets.
    [[nodiscard]] QList<QAction*> navigable_actions() const;
    [[nodiscard]] QString current_id() const { return current_id_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void preset_chosen(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMenu* menu_ = nullptr;
    QLineEdit* search_edit_ = nullptr;
    QAction* custom_action_ = nullptr;
    QAction* no_match_action_ = nullptr;
    QList<QAction*> group_actions_;
    QList<QAction*> result_actions_;
    QList<QMenu*> group_menus_;
    std::vector<ArtboardSizePreset> presets_;
    QString current_id_;
    int width_hint_ = 150;
};

}  // namespace velmor::ui
