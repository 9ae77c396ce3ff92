/*
 * Holds the fixed list of things the editor declines to do, with the text it answers, the reason
 * and the documentation page for each. The table is built at compile time and handed out as a
 * read-only view, so there is no set-up order and no state to guard. Nothing here answers a
 * person: the texts repeat the wording of the code that does, so a change of wording there needs
 * the same change here.
 */
#include "ui/menus/not_built.h"

#include <array>

namespace velmor::ui {
namespace {

// Short name for the table below. A record with this answer stands for a menu command without a
// handler, and its %1 is left unfilled: for an entry titled "Export" the person reads "Export is
// not available yet."
constexpr std::string_view kCommand = kCommandNotAvailable;

// The array's size is deduced from its initialisers, so a record is added by writing one more,
// with its type name spelled out. The four fields are positional and all string views, so two
// swapped texts would still compile. Each must refer to a literal or another constant with static
// storage, because a record keeps only a view of its text. Placeholders stay as written: the
// "layer.applyFilter" record holds "Filter %1 is not available yet." and no filter's name.
constexpr std::array kRecords{
    NotBuiltRecord{"layer.applyFilter", "Filter %1 is not available yet.",
                   "a few listed built-in filters have no kernel yet", "docs/filters.md"},
    NotBuiltRecord{"layer.applyGmic", "G'MIC filters are not available in this build.",
                   "as specified for this build, when made without G'MIC", "docs/filters.md"},
    NotBuiltRecord{"layer.applyPlugin", "Legacy Photoshop plug-ins run on Windows only.",
                   "as specified for this build", "docs/filters.md"},
    NotBuiltRecord{"the Plugins menu's note", "Legacy 8BF plug-ins run on Windows only",
                   "as specified for this build", "docs/filters.md"},
    NotBuiltRecord{"File Info watermarks", "This version of Velmor cannot read TrustMark watermarks.",
                   "as specified for this build", "docs/formats.md"},
    NotBuiltRecord{"image.add_invisible_watermark", "this build of Velmor cannot run the watermark models",
                   "as specified for this build: no model inference runtime is packaged for Debian 12",
                   "docs/formats.md"},
    NotBuiltRecord{"downloading the watermark models", "this version of Velmor cannot run the watermark models",
                   "as specified for this build: no model inference runtime is packaged for Debian 12",
                   "docs/formats.md"},
    NotBuiltRecord{"layer.export_as", kCommand, "layer export is not built", "docs/formats.md"},
    NotBuiltRecord{"layer.quick_export_png", kCommand, "layer export is not built", "docs/formats.md"},
    NotBuiltRecord{"opening a PDF", "This build of Velmor cannot open PDF files.",
                   "as specified for this build", "docs/formats.md"},
    NotBuiltRecord{"Object Selection", "Object Selection is not available in this build",
                   "Debian 12 packages no segmentation runtime", "docs/selections.md"},
    NotBuiltRecord{"automatic selection", "this build of Velmor does not include automatic selection",
                   "as specified for this build", "docs/selections.md"},
    NotBuiltRecord{"scripts' automatic selection and background removal",
                   "Automatic selection is not available in this build (%1).",
                   "as specified for this build: Debian 12 packages no segmentation runtime", "docs/selections.md"},
    NotBuiltRecord{"running a text recognition model", "this build of Velmor cannot run the text recognition models",
                   "as specified for this build: no model inference runtime is packaged for Debian 12",
                   "docs/text.md"},
    NotBuiltRecord{"downloading the text recognition models",
                   "this version of Velmor cannot run the text recognition models",
                   "as specified for this build: no model inference runtime is packaged for Debian 12",
                   "docs/text.md"},
    NotBuiltRecord{"running a watermark model", "this build of Velmor cannot run the watermark models",
                   "as specified for this build: no model inference runtime is packaged for Debian 12",
                   "docs/formats.md"},
    NotBuiltRecord{"layer.remove_background", "%1 is not available in this build",
                   "as specified for this build: Debian 12 packages no segmentation runtime", "docs/selections.md"},
    NotBuiltRecord{"select.background", "%1 is not available in this build",
                   "as specified for this build: Debian 12 packages no segmentation runtime", "docs/selections.md"},
    NotBuiltRecord{"select.subject", "%1 is not available in this build",
                   "as specified for this build: Debian 12 packages no segmentation runtime", "docs/selections.md"},
    NotBuiltRecord{"update checks", "Update checks are not supported on this platform.",
                   "as specified for this build", "docs/window.md"},
};

}  // namespace

// The span refers straight to the static table: nothing is copied, its size follows the number of
// records, and it stays valid for as long as the program runs.
std::span<const NotBuiltRecord> not_built_records() noexcept { return kRecords; }

}  // namespace velmor::ui
