#pragma once

// The Crop tool's single-letter option keys: O steps the overlay, Shift+O
// turns it, H shows the cropped area and P moves the image under the box,
// on the canvas once the crop box has been changed, and only while no
// command the user assigned takes the key. Their hints appear in the crop
// options' action texts and the overlay combo's tooltip. GUI thread only.

class QEvent;
class QKeySequence;
class QObject;

namespace velmor::ui {

class MainWindow;

// False when a registered command's current shortcut is the key and the key
// is not one of that command's default shortcuts.
[[nodiscard]] bool crop_option_key_available(const MainWindow& window, const QKeySequence& key);
// From the window's event filter; true when the event was consumed.
bool handle_crop_option_key_event(MainWindow& window, QObject* watched, QEvent* event);
// The hints of the four keys; the action texts too with update_actions.
void refresh_crop_key_hints(MainWindow& window, bool update_actions);

}  // namespace velmor::ui
