#pragma once

// The File menu's own document commands beside the save and export road:
// new documents, documents from the clipboard, the file information and its
// removal. GUI thread only.

namespace velmor::ui {

// True when the system clipboard may be read and holds an image.
[[nodiscard]] bool clipboard_offers_image();

}  // namespace velmor::ui
