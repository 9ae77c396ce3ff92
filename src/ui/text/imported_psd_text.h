#pragma once

// Two passes over a document just read, both over PSD text layers only,
// children before their parent: type that arrived without usable pixels is
// drawn from its text where the file placed it, and reopened text of our own
// rendering gets its layout metrics (and point text the baseline the stored
// pixels show). They report nothing and leave a layer they cannot render as
// it was.

namespace velmor {
class Document;
}

namespace velmor::ui {

void lay_out_raster_less_imported_text(Document& document);
void record_text_layout_metrics_for_reopened_text(Document& document);
// Both passes, in that order, as every reader of a document runs them.
void finish_read_document_text(Document& document);

}  // namespace velmor::ui
