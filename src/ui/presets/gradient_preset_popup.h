#pragma once

// Choosing a gradient without the Gradient Manager: the library's ids in the
// order the manager's tree and the popup show them, and a popup folder tree
// under a button. GUI thread.

#include <functional>

#include <QStringList>

class QPushButton;

namespace velmor::ui {

class GradientLibrary;
struct GradientLibraryEntry;

// Every entry id once: each folder where its first gradient (at any depth)
// stands in library order, depth first.
[[nodiscard]] QStringList gradient_preset_popup_order(const GradientLibrary& library);

// Shows the popup and returns at once. A clicked gradient goes to `chosen`
// (the entry is valid during the call) and closes the popup; "Manage
// Gradients..." closes it and calls `manage`. The library must outlive it.
void show_gradient_preset_popup(QPushButton* anchor, GradientLibrary& library,
                                std::function<void(const GradientLibraryEntry&)> chosen,
                                std::function<void()> manage);

}  // namespace velmor::ui
