#pragma once

// The ways into palette editing besides Convert to Indexed: an opened indexed
// image offers its palette, and imported pages asked for in indexed colour
// are quantised to 256 colours. GUI thread only.

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;

// Asks (or follows "imports/adoptIndexedPalette") whether the active document,
// an RGB one with a stored palette, keeps editing with that palette. No undo step.
void maybe_offer_indexed_palette_adoption(MainWindow& window, bool announce);
// True when the document, 8-bit and without smart objects, now edits with a
// palette of at most 256 colours; no undo step, refresh or message.
[[nodiscard]] bool convert_imported_document_to_palette(MainWindow& window, Document& document);

}  // namespace velmor::ui
