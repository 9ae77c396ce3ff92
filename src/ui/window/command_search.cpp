/*
 * Turns the menu bar and the hotkey registry into one list of searchable commands and ranks such a
 * list against a typed query. The menu walk yields entries with a title and a menu path;
 * collect_search_commands then adds command ids and descriptions and appends registry commands
 * that sit in no menu. Descriptions come first from a constant table, keyed by command id or
 * object name and translated at lookup. match_menu_commands reads the finished entries and returns
 * indexes into them. Entries for paths, such as recent files, are built apart and carry a callback
 * instead of an action.
 */
#include "ui/window/command_search.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QWidgetAction>

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>
#include <utility>

#include "ui/shell/localization.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {
namespace {

// Has to be spelled exactly like the context in the QT_TRANSLATE_NOOP calls below. Those mark the
// texts for translation under a literal context, while the lookup at run time goes through this
// constant. With a different spelling the lookup finds nothing and the English text is shown.
constexpr char kContext[] = "velmor::ui::CommandSearch";

// One row of the description table. Both members point at string literals, so a row owns nothing,
// can be constexpr and needs no construction at start-up.
struct CommandDescription {
    // Compared with an entry's command_id, upper and lower case included. That id is a registry id
    // or, for an action without one, the action's object name, which is why the table has keys of
    // the form "file.open" next to keys of the form "helpAboutAction".
    const char* id;
    // The English source text, which is also the key for its translation; a changed wording needs
    // its translations made again under the new text.
    const char* text;
};

// QT_TRANSLATE_NOOP leaves the literal as it is and just marks it for the translation tools, since
// nothing can be translated inside a constant. The order of the rows does not matter for a lookup
// as long as an id appears once: the first match wins, so a second row with the same id would
// never be shown. A new row takes effect without further code, once its id equals a command's
// registry id or the object name of a menu action.
constexpr CommandDescription kCommandDescriptions[] = {
    {"file.new", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Create a new blank image")},
    {"file.open", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Open an image from disk")},
    {"file.open_clipboard",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a new document from the clipboard image")},
    {"file.open_folder", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Open every image in a folder")},
    {"file.save", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Write the document to its file")},
    {"file.save_as", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save the document under a new name or format")},
    {"file.revert", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Go back to the last saved version")},
    {"file.export_flat", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save a flattened copy")},
    {"file.export_for_web", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save a small copy for the web")},
    {"file.export_animated_gif", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save the layers as an animated GIF")},
    {"file.export_sprite_sheet", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lay the layers out in one image")},
    {"file.place_embedded", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add an image as an embedded smart object")},
    {"file.place_linked", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add an image as a linked smart object")},
    {"file.import_files_as_layers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Load several images as layers")},
    {"file.import_scanner", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scan an image from a scanner")},
    {"file.file_info", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Title, author, copyright and other metadata")},
    {"file.strip_metadata", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove the metadata from the document")},
    {"file.print", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Send the image to a printer")},
    {"file.close", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Close the current document")},
    {"file.preferences", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Settings and options")},
    {"edit.keyboard_shortcuts", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Open Preferences on the Hotkeys page")},
    {"file.quit", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Exit Velmor")},
    {"fileClearRecentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Empty the list of recent files")},
    {"fileClearRecentFoldersAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Empty the list of recent folders")},
    {"file.import_photocopy", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scan and clean up a paper page")},
    {"file.import_divide_photos",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Split a scan of several photos into documents")},
    {"file.import_scan_book_pdf",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scan book pages into a searchable PDF")},
    {"file.import_sprite_sheet", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cut a sprite sheet into layers")},
    {"file.import_image_sequence", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Load numbered images as layers")},
    {"file.export_multipage_pdf", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save open documents as one PDF")},
    {"file.export_documents_to_folder",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save every open document into a folder")},
    {"file.export_artboards", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save each artboard as its own file")},
    {"file.export_image_sequence",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save the layers as numbered images")},
    {"file.export_animated_webp",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save the layers as an animated WebP")},
    {"file.export_animated_png", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save the layers as an animated PNG")},
    {"file.scan_for_watermarks",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Look for invisible watermarks in the image")},
    {"file.page_setup", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paper size and orientation for printing")},
    {"file.scripts.editor", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Write and run scripts")},
    {"file.scripts.browse_folder", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the scripts folder")},
    {"file.close_all", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Close every open document")},
    {"edit.undo", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Take back the last change")},
    {"edit.redo", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Do again what was undone")},
    {"edit.cut", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Move the selection to the clipboard")},
    {"edit.copy", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy the selection to the clipboard")},
    {"edit.copy_merged", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy the selection from all visible layers")},
    {"edit.copy_image_to_clipboard", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy the whole flattened image")},
    {"image.duplicate_document", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a copy of the document")},
    {"edit.paste", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Insert the clipboard as a new layer")},
    {"edit.paste_in_place", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paste at the position it was copied from")},
    {"edit.fill", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill the selection with a color or pattern")},
    {"edit.stroke_selection", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw a line along the selection edge")},
    {"edit.free_transform", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scale, rotate and move with handles")},
    {"edit.transform_scale", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Resize the layer or selection")},
    {"edit.transform_rotate", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the layer or selection")},
    {"edit.warp_transform", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Bend the layer with a mesh")},
    {"edit.remove_object",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Erase the selected object and fill in behind it")},
    {"edit.find_replace_text", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Search and replace in text layers")},
    {"edit.define_brush_tip", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a brush tip from the selection")},
    {"edit.define_custom_shape", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a custom shape from the path")},
    {"edit.define_pattern", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a pattern from the selection")},
    {"edit.convert_to_profile",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Convert the colors to another ICC profile")},
    {"edit.presets_gradients", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Manage saved gradients")},
    {"edit.presets_patterns", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Manage saved patterns")},
    {"edit.transform_skew", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Slant the layer or selection")},
    {"edit.transform_distort", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Drag each corner freely")},
    {"edit.transform_perspective", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Move corners in pairs for depth")},
    {"edit.define_custom_shape_svg",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a custom shape from an SVG file")},
    {"edit.presets_styles", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Manage saved layer styles")},
    {"edit.presets_brush_tips", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Manage brush tips")},
    {"edit.presets_saved_brushes", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Manage saved brushes")},
    {"edit.presets_custom_shapes", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Manage custom shapes")},
    {"edit.presets_stroke_presets", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Manage stroke styles")},
    {"edit.presets_contours", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Manage contour curves")},
    {"image.size", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Change the pixel dimensions or resolution")},
    {"image.canvas_size", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add or cut away canvas around the image")},
    {"image.crop_to_selection", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cut the image down to the selection")},
    {"image.trim", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cut away transparent or plain edges")},
    {"crop.move_image_under_box",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Move the picture instead of the crop box")},
    {"image.levels", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Set black point, white point and midtones")},
    {"image.curves", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Adjust tones with a curve")},
    {"image.hue_saturation", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Shift hue and change color strength")},
    {"image.color_balance", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Tint shadows, midtones and highlights")},
    {"image.black_white", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn colors into shades of gray")},
    {"image.vibrance", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Boost muted colors gently")},
    {"image.exposure", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Brighten or darken like a camera stop")},
    {"image.auto_all", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fix tone, contrast and color at once")},
    {"image.mode_indexed", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Reduce the image to a color palette")},
    {"image.mode_16_bit", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use 16 bits per channel")},
    {"image.mode_rgb", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use red, green and blue channels")},
    {"image.mode_cmyk_proof", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Edit while seeing print colors")},
    {"image.mode_8_bit", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use 8 bits per channel")},
    {"image.mode_32_bit", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use 32-bit floating point channels")},
    {"image.snap_layer_to_palette",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Map the layer onto the palette colors")},
    {"image.snap_image_to_palette",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Map every layer onto the palette colors")},
    {"velmor.filters.brightness_contrast",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lighten, darken and add contrast")},
    {"image.photo_filter", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Warm or cool like a lens filter")},
    {"image.channel_mixer", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Blend the color channels")},
    {"image.color_lookup", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Apply a color grading table")},
    {"velmor.filters.invert", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a negative")},
    {"velmor.filters.posterize", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Reduce the number of tone levels")},
    {"velmor.filters.threshold", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn pixels pure black or white")},
    {"image.gradient_map", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Map tones onto a gradient")},
    {"image.selective_color", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Adjust one range of colors")},
    {"velmor.filters.desaturate", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove all color")},
    {"velmor.filters.auto_tone", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Stretch the tones of each channel")},
    {"velmor.filters.auto_contrast", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Stretch the overall contrast")},
    {"velmor.filters.auto_color", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Neutralise a color cast")},
    {"layer.new_with_dialog", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add a layer after naming it")},
    {"layer.new", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add an empty layer")},
    {"layer.duplicate", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy the selected layers")},
    {"layer.delete", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove the selected layers")},
    {"layer.rename", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Change the layer name")},
    {"layer.reverse", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Flip the order of the selected layers")},
    {"layer.new_folder", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Put layers into a group")},
    {"layer.via_copy", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy the selection onto a new layer")},
    {"layer.via_cut", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Move the selection onto a new layer")},
    {"layer.merge_down", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Combine the layer with the one below")},
    {"layerRasterizeAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the layer into plain pixels")},
    {"layerRasterizeLayerStyleAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Bake the layer style into pixels")},
    {"layer.merge_visible", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Combine every visible layer")},
    {"layer.add_mask", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Hide parts of the layer with a mask")},
    {"layer.apply_mask", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Bake the mask into the layer")},
    {"layer.styles", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Shadows, glows, strokes and other effects")},
    {"layer.style_presets", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pick a saved layer style")},
    {"layer.toggle_clipping_mask",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the layer only inside the one below")},
    {"layer.toggle_visibility", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show or hide the layer")},
    {"layer.lock_layers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Protect layers from changes")},
    {"layer.move_up", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Raise the layer one step")},
    {"layer.move_down", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lower the layer one step")},
    {"layer.fill", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill the layer with the foreground color")},
    {"layer.fill_background",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill the layer with the background color")},
    {"layer.clear", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Erase the selected pixels")},
    {"layer.new_artboard", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add an artboard")},
    {"layerNewBrightnessContrastAdjustmentAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable brightness and contrast")},
    {"layerNewLevelsAdjustmentAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable black, white and midtone points")},
    {"layerNewCurvesAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable tone curve")},
    {"layerNewHueSaturationAdjustmentAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable hue and saturation")},
    {"layerNewColorBalanceAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable tint of tones")},
    {"layerNewInvertAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable negative")},
    {"layerNewPosterizeAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable tone levels")},
    {"layerNewThresholdAdjustmentAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable black and white cut")},
    {"layerNewExposureAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable exposure")},
    {"layerNewVibranceAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable vibrance")},
    {"layerNewChannelMixerAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable channel blend")},
    {"layerNewPhotoFilterAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable lens filter")},
    {"layerNewGradientMapAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable gradient map")},
    {"layerNewBlackWhiteAdjustmentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable gray conversion")},
    {"layerNewColorLookupAdjustmentAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable color grading table")},
    {"layerNewSelectiveColorAdjustmentAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Editable selective color")},
    {"layerNewSolidColorFillAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "A layer of one color")},
    {"layerNewGradientFillAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "A layer filled with a gradient")},
    {"layerNewPatternFillAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "A layer filled with a pattern")},
    {"layer.color_none", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove the color label")},
    {"layer.color_red", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer red")},
    {"layer.color_orange", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer orange")},
    {"layer.color_yellow", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer yellow")},
    {"layer.color_green", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer green")},
    {"layer.color_blue", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer blue")},
    {"layer.color_violet", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer violet")},
    {"layer.color_gray", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer gray")},
    {"layer.color_seafoam", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer seafoam")},
    {"layer.color_indigo", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer indigo")},
    {"layer.color_magenta", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer magenta")},
    {"layer.color_fuchsia", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Label the layer fuchsia")},
    {"layer.show_all_layers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make every layer visible")},
    {"layer.remove_background",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cut the subject free from its background")},
    {"layer.edit_mask", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paint on the mask instead of the layer")},
    {"layer.mask_overlay", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the mask as a red overlay")},
    {"layer.view_mask", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show only the mask")},
    {"layerLinkMaskAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Move the mask with the layer")},
    {"layerDisableMaskAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the mask off for a while")},
    {"layer.invert_mask", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Swap hidden and shown areas")},
    {"layer.delete_mask", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Throw the mask away")},
    {"layerVectorMaskRevealAllAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "A vector mask that shows everything")},
    {"layerVectorMaskHideAllAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "A vector mask that hides everything")},
    {"layerVectorMaskCurrentPathAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "A vector mask from the current path")},
    {"layerVectorMaskDeleteAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Throw the vector mask away")},
    {"layerVectorMaskDisableAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the vector mask off for a while")},
    {"layerVectorMaskRasterizeAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the vector mask into a pixel mask")},
    {"layer.edit_adjustment", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Change the adjustment settings")},
    {"layerConvertSmartObjectAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Wrap the layers into a smart object")},
    {"layerSmartObjectEditAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Open the smart object contents")},
    {"layerSmartObjectReplaceAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Swap in another file as contents")},
    {"layerSmartObjectUpdateAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Reload the linked file")},
    {"layerSmartObjectRelinkAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Point the smart object at another file")},
    {"layerSmartObjectEmbedAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy the linked file into the document")},
    {"layerSmartObjectExportAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save the smart object contents to a file")},
    {"layerSmartObjectViaCopyAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Duplicate the smart object independently")},
    {"layerSmartObjectToNormalAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Unwrap the smart object into layers")},
    {"layer.combine_unite", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Merge the shapes into one")},
    {"layer.combine_subtract", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cut the upper shapes out of the lower")},
    {"layer.combine_intersect", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep only where the shapes overlap")},
    {"layer.combine_exclude",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep only where the shapes do not overlap")},
    {"layer.align_left", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Line up the left edges")},
    {"layer.align_horizontal_centers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Line up the centers across")},
    {"layer.align_right", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Line up the right edges")},
    {"layer.align_top", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Line up the top edges")},
    {"layer.align_vertical_centers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Line up the centers down")},
    {"layer.align_bottom", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Line up the bottom edges")},
    {"layer.align_to_selection", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Align against the selection")},
    {"layer.align_to_canvas", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Align against the canvas")},
    {"layer.distribute_left", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Space the left edges evenly")},
    {"layer.distribute_horizontal_centers",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Space the centers evenly across")},
    {"layer.distribute_right", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Space the right edges evenly")},
    {"layer.distribute_top", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Space the top edges evenly")},
    {"layer.distribute_vertical_centers",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Space the centers evenly down")},
    {"layer.distribute_bottom", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Space the bottom edges evenly")},
    {"layer.distribute_horizontal_spacing", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Even gaps side by side")},
    {"layer.distribute_vertical_spacing", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Even gaps top to bottom")},
    {"layer.flip_horizontal", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Mirror the layer left to right")},
    {"layer.flip_vertical", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Mirror the layer top to bottom")},
    {"layer.quick_export_png", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save the layer as a PNG at once")},
    {"layer.export_as", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Save the layer in a chosen format")},
    {"layer.duplicate_to_document",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy the layer into another document")},
    {"layer.add_to_assets", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep the layer in the assets panel")},
    {"layer.copy_css", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy the layer look as CSS")},
    {"layer.prevent_auto_nesting", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep new layers out of artboards")},
    {"layer.link", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Move layers together")},
    {"layer.unlink", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Let linked layers move alone")},
    {"layer.select_linked", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select every linked layer")},
    {"layer.lock_transparent_pixels",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paint only where there are pixels")},
    {"layerMenuLockImagePixelsAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Protect the pixels from painting")},
    {"layerMenuLockPositionAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep the layer from moving")},
    {"layerMenuLockAllAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Protect the layer from every change")},
    {"layerMenuStyleBlendingOptionsAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Opacity, blend mode and blend-if")},
    {"layerMenuStyleBevelEmbossAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Raised or carved edges")},
    {"layerMenuStyleStrokeAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Outline around the layer")},
    {"layerMenuStyleInnerShadowAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Shadow inside the edges")},
    {"layerMenuStyleInnerGlowAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Glow inside the edges")},
    {"layerMenuStyleSatinAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Silky inner shading")},
    {"layerMenuStyleColorOverlayAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cover the layer with a color")},
    {"layerMenuStyleGradientOverlayAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cover the layer with a gradient")},
    {"layerMenuStylePatternOverlayAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cover the layer with a pattern")},
    {"layerMenuStyleOuterGlowAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Glow around the edges")},
    {"layerMenuStyleDropShadowAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Shadow behind the layer")},
    {"layerCopyStyleAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Take the layer effects")},
    {"layerPasteStyleAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Give the copied effects to the layer")},
    {"layerDeleteStyleAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove every layer effect")},
    {"layerMenuShowLayerStylesAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show effect rows in the layers panel")},
    {"layer.fill_layer_settings", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Change the fill layer contents")},
    {"layer.merge_selected_to_new",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Combine the selected layers into a new one")},
    {"layer.blend_mode_next", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the next blend mode")},
    {"layer.blend_mode_previous", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the previous blend mode")},
    {"layer.blend_mode.normal", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the layer as it is")},
    {"layer.blend_mode.dissolve", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scatter pixels by opacity")},
    {"layer.blend_mode.darken", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep the darker pixels")},
    {"layer.blend_mode.multiply", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Darken like stacked ink")},
    {"layer.blend_mode.color_burn", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Darken with more contrast")},
    {"layer.blend_mode.linear_burn",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Darken by subtracting brightness")},
    {"layer.blend_mode.lighten", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep the lighter pixels")},
    {"layer.blend_mode.screen", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lighten like projected light")},
    {"layer.blend_mode.color_dodge", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lighten with less contrast")},
    {"layer.blend_mode.linear_dodge", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lighten by adding brightness")},
    {"layer.blend_mode.overlay", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Multiply darks and screen lights")},
    {"layer.blend_mode.soft_light",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Gentle contrast like diffuse light")},
    {"layer.blend_mode.hard_light", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Strong contrast like a spotlight")},
    {"layer.blend_mode.vivid_light", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Burn or dodge by contrast")},
    {"layer.blend_mode.linear_light", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Burn or dodge by brightness")},
    {"layer.blend_mode.pin_light", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Replace colors by lightness")},
    {"layer.blend_mode.hard_mix", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Push colors to pure primaries")},
    {"layer.blend_mode.difference",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Subtract the brighter from the darker")},
    {"layer.blend_mode.exclusion", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Softer difference")},
    {"layer.blend_mode.hue", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Take only the hue")},
    {"layer.blend_mode.saturation", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Take only the color strength")},
    {"layer.blend_mode.color", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Take hue and color strength")},
    {"layer.blend_mode.luminosity", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Take only the brightness")},
    {"type.resolve_missing_fonts",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pick fonts for text that lacks them")},
    {"type.replace_all_missing_fonts",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use one font for every missing font")},
    {"type.update_all_text_layers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw every text layer again")},
    {"type.paste_lorem_ipsum", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill the text with placeholder words")},
    {"type.recognize_text",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Find text in the image and make it editable")},
    {"type.copy_text_from_image",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Read the text in the image to the clipboard")},
    {"type.find_matching_font",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Find fonts that look like the selected text")},
    {"type.convert_to_shape", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the text into a shape layer")},
    {"type.flip_text_on_path",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Put the text on the other side of its path")},
    {"type.create_work_path", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a path from the letter outlines")},
    {"type.character_panel", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Font, size, spacing and color")},
    {"type.paragraph_panel", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Alignment, indents and spacing")},
    {"type.align_left", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Line the text up on the left")},
    {"type.align_center", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Center the text")},
    {"type.align_right", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Line the text up on the right")},
    {"type.align_justify", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill the lines, last one on the left")},
    {"type.align_justify_center", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill the lines, last one centered")},
    {"type.align_justify_right",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill the lines, last one on the right")},
    {"type.align_justify_all", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill every line edge to edge")},
    {"type.direction_auto", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Writing direction from the text")},
    {"type.direction_left_to_right", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Write from left to right")},
    {"type.direction_right_to_left", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Write from right to left")},
    {"type.orientation_horizontal", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Set the lines side to side")},
    {"type.orientation_vertical", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Set the lines top to bottom")},
    {"type.anti_alias_none", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Hard letter edges")},
    {"type.anti_alias_sharp", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Sharpest smooth edges")},
    {"type.anti_alias_crisp", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Crisp smooth edges")},
    {"type.anti_alias_strong", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Heavy smooth edges")},
    {"type.anti_alias_smooth", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Softest smooth edges")},
    {"type.anti_alias_windows_lcd", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Edges tuned for LCD screens")},
    {"type.anti_alias_windows", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Edges as Windows draws them")},
    {"type.opentype_ligatures", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Join letter pairs like fi")},
    {"type.opentype_contextual_alternates",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Letter shapes that fit their neighbours")},
    {"type.opentype_discretionary_ligatures",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Decorative letter joins")},
    {"type.opentype_swash", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Flourished letters")},
    {"type.opentype_stylistic_alternates",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Other letter designs of the font")},
    {"type.opentype_titling_alternates",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Letters drawn for large titles")},
    {"type.opentype_ordinals", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Raised letters after numbers")},
    {"type.opentype_fractions", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Set numbers as fractions")},
    {"type.rasterize", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the text into pixels")},
    {"type.warp_text", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Bend the text into an arc or wave")},
    {"select.all", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select the whole canvas")},
    {"select.deselect", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Drop the selection")},
    {"select.reselect", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Bring back the last selection")},
    {"select.inverse", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select everything that was not selected")},
    {"select.all_layers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select every layer")},
    {"select.expand", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Grow the selection by some pixels")},
    {"select.contract", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Shrink the selection by some pixels")},
    {"select.border", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select a band along the edge")},
    {"select.smooth", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Round off the selection corners")},
    {"select.feather", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Soften the selection edge")},
    {"select.grow", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add neighbouring similar colors")},
    {"select.similar", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add similar colors everywhere")},
    {"select.color_range", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select by a sampled color")},
    {"select.quick_mask", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paint the selection as a mask")},
    {"select.transform_selection",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scale or rotate the selection outline")},
    {"select.deselect_layers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select no layer")},
    {"select.layer_below", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Go to the layer underneath")},
    {"select.layer_above", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Go to the layer on top")},
    {"select.subject", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Find the main subject automatically")},
    {"select.background", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Everything but the main subject")},
    {"select.layer_transparency", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select the pixels of the layer")},
    {"select.add_layer_below", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Also select the layer underneath")},
    {"select.add_layer_above", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Also select the layer on top")},
    {"select.object_in_selection",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Find the object inside the selection")},
    {"select.quick_mask_options",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Color and meaning of the quick mask")},
    {"filter.last", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Run the last filter again")},
    {"filterGeglFiltersAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Browse the GEGL operations")},
    {"filterAction_velmor_filters_soft_glow", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Dreamy light bloom")},
    {"filterAction_velmor_filters_punchy_color",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Bold, saturated look")},
    {"filterAction_velmor_filters_noir", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Moody black and white")},
    {"filterAction_velmor_filters_cinematic_matte",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Film look with lifted blacks")},
    {"filterAction_velmor_filters_vintage_fade",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Faded old photo look")},
    {"filterAction_velmor_filters_sepia", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Warm brown old photo tone")},
    {"filterAction_velmor_filters_vignette",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Darken toward the corners")},
    {"filterAction_velmor_filters_box_blur", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Blur with equal weights")},
    {"filterAction_velmor_filters_gaussian_blur", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Smooth soft blur")},
    {"filterAction_velmor_filters_motion_blur",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Streak in one direction")},
    {"filterAction_velmor_filters_radial_blur",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Spin or zoom around a point")},
    {"filterAction_velmor_filters_surface_blur",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Smooth surfaces, keep edges")},
    {"filterAction_velmor_filters_lens_blur", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Camera depth of field")},
    {"filterAction_velmor_filters_iris_blur",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Sharp ellipse, blurred around")},
    {"filterAction_velmor_filters_tilt_shift_blur",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Sharp band, miniature look")},
    {"filterAction_velmor_filters_blur", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Slight softening")},
    {"filterAction_velmor_filters_blur_more", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Stronger softening")},
    {"filterAction_velmor_filters_average", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill with the mean color")},
    {"filterAction_velmor_filters_sharpen", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Crisper detail")},
    {"filterAction_velmor_filters_unsharp_mask",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Sharpen with amount and radius")},
    {"filterAction_velmor_filters_high_pass", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep only fine detail")},
    {"filterAction_velmor_filters_sharpen_more", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Stronger crispness")},
    {"filterAction_velmor_filters_sharpen_edges",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Crisper outlines only")},
    {"filterAction_velmor_filters_twirl", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Swirl around the center")},
    {"filterAction_velmor_filters_wave", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Ripple in waves")},
    {"filterAction_velmor_filters_pinch_bloat",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Squeeze or bulge the middle")},
    {"filterAction_velmor_filters_film_grain",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Grain like analog film")},
    {"filterAction_velmor_filters_add_noise", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Random speckles")},
    {"filterAction_velmor_filters_median", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove specks, keep edges")},
    {"filterAction_velmor_filters_dust_and_scratches",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Clean small flaws")},
    {"filterAction_velmor_filters_pixelate", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Big square blocks")},
    {"filterAction_velmor_filters_color_halftone",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Print dots per channel")},
    {"filterAction_velmor_filters_plastic_wrap", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Glossy wrapped look")},
    {"filterAction_velmor_filters_diffuse", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scatter pixels softly")},
    {"filterAction_velmor_filters_edge_detect", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Outline the edges")},
    {"filterAction_velmor_filters_emboss", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Raised relief in gray")},
    {"filterAction_velmor_filters_extrude", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Push out blocks in 3D")},
    {"filterAction_velmor_filters_find_edges", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw edges on white")},
    {"filterAction_velmor_filters_glowing_edges",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Neon outlines on black")},
    {"filterAction_velmor_filters_solarize",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Mix positive and negative")},
    {"filterAction_velmor_filters_tiles", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Break into offset tiles")},
    {"filterAction_velmor_filters_trace_contour",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lines along one brightness")},
    {"filterAction_velmor_filters_wind", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Streaks blown sideways")},
    {"filterAction_velmor_filters_clouds", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Soft cloud noise")},
    {"filterAction_velmor_filters_difference_clouds",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Clouds mixed by difference")},
    {"filterAction_velmor_filters_fibers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Woven fibre texture")},
    {"filterAction_velmor_filters_flame", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fire along a path")},
    {"filterAction_velmor_filters_lens_flare", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Bright camera flare")},
    {"plugins.repeat_last", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Run the last plug-in again")},
    {"plugins.last_settings", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Run the last plug-in with new settings")},
    {"plugins.open_folder", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the plug-ins folder")},
    {"companionsOpenFolderAction",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the companion applications folder")},
    {"plugins.rescan", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Look for new plug-ins")},
    {"plugins.openai_images", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make or change images with OpenAI")},
    {"pluginsLegacyWindowsOnlyNote", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "8BF plug-ins need Windows")},
    {"view.zoom_in", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Magnify the view")},
    {"view.zoom_out", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Shrink the view")},
    {"view.fit_on_screen", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the whole image in the window")},
    {"view.actual_pixels", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "One image pixel per screen pixel")},
    {"view.rulers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show rulers along the edges")},
    {"view.grid", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the grid over the image")},
    {"view.guides", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the guide lines")},
    {"view.snap", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pull moves onto guides and edges")},
    {"view.pixel_grid", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lines between pixels when zoomed in")},
    {"view.painted_pixel_outline", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Outline the painted pixels")},
    {"view.painted_pixel_outline_options",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Color and width of the painted pixel outline")},
    {"view.new_guide", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add a guide at an exact position")},
    {"view.clear_guides", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove every guide")},
    {"view.fill_screen", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill the window with the image")},
    {"view.zoom_200", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Magnify to 200 percent")},
    {"view.rotate_left", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the view counterclockwise")},
    {"view.rotate_right", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the view clockwise")},
    {"view.rotate_reset", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Straighten the view again")},
    {"view.vector_preview", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep vector artwork sharp when zooming")},
    {"view.proof_colors", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Preview print colors")},
    {"view.gamut_warning", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Mark colors a printer cannot reproduce")},
    {"view.selection_edges", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the marching ants")},
    {"view.show_selection_edges", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show or hide the marching ants")},
    {"view.target_path", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the active path")},
    {"view.extras_options", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Choose what Show Extras covers")},
    {"view.lock_guides", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Keep guides from moving")},
    {"viewSnapToGuidesAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pull moves onto guides")},
    {"viewSnapToGridAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pull moves onto the grid")},
    {"viewSnapToDocumentAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pull moves onto the canvas edges")},
    {"viewSnapToLayersAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pull moves onto other layers")},
    {"viewSnapToSelectionAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pull moves onto the selection")},
    {"view.new_guide_layout",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add column and row guides with gutters and margins")},
    {"view.clear_selected_guides", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove the selected guides")},
    {"view.tile_preview", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Repeat the image around itself")},
    {"view.screen_mode_standard", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Window with every panel")},
    {"view.screen_mode_full_with_menus", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Full screen with the menus")},
    {"view.screen_mode_full", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Full screen, image only")},
    {"view.screen_mode_cycle", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Step through the screen modes")},
    {"view.hide_panels", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Hide or show every panel")},
    {"view.scroll_top_left", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Go to the top left corner")},
    {"view.scroll_bottom_right", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Go to the bottom right corner")},
    {"view.scroll_page_up", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scroll up one screen")},
    {"view.scroll_page_down", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scroll down one screen")},
    {"view.scroll_page_left", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scroll left one screen")},
    {"view.scroll_page_right", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scroll right one screen")},
    {"window.float_document",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Put the document in a window of its own")},
    {"window.dock_document", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Put the document back into a tab")},
    {"window.float_all", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Give every document a window of its own")},
    {"window.consolidate_all_to_tabs", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Put every document into tabs")},
    {"window.tile_windows", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Arrange document windows side by side")},
    {"window.cascade_windows", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Stack document windows diagonally")},
    {"windowSetScreenSize1280x720Action",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Resize the window to 1280 by 720")},
    {"windowSetScreenSize1366x768Action",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Resize the window to 1366 by 768")},
    {"windowSetScreenSize1600x900Action",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Resize the window to 1600 by 900")},
    {"windowSetScreenSize1920x1080Action",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Resize the window to 1920 by 1080")},
    {"windowSetScreenSize2560x1440Action",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Resize the window to 2560 by 1440")},
    {"windowSetScreenSize3840x2160Action",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Resize the window to 3840 by 2160")},
    {"window.force_refresh", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Redraw the whole window")},
    {"window.customize_tool_palette", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Choose and order the tools")},
    {"window.brush_settings",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Shape, dynamics and texture of the brush")},
    {"window.brush_tips", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pick a brush tip")},
    {"window.panel_assets", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Saved layers and images")},
    {"window.panel_channels", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Color and alpha channels")},
    {"window.panel_color", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pick colors by sliders")},
    {"window.panel_history", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Earlier states of the document")},
    {"window.panel_info", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Color values and sizes under the pointer")},
    {"window.panel_layers", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "The layer stack")},
    {"window.panel_palette", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Swatches of saved colors")},
    {"window.panel_paths", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Saved and work paths")},
    {"window.panel_properties", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Settings of the selected layer")},
    {"window.reset_panels", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Put every panel back in its place")},
    {"window.show_panel_titles", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the title bars of panels")},
    {"windowToolPaletteAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the tools")},
    {"windowToolOptionsAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Show the tool options bar")},
    {"help.velmor_help", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Read the manual")},
    {"help.search_commands", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Find any command by name")},
    {"help.scripting_guide", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "How to write scripts")},
    {"help.ai_setup", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Connect an AI assistant")},
    {"help.appimage_menu_entry", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add Velmor to the applications menu")},
    {"help.whats_new", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Changes in this version")},
    {"helpAboutAction", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Version and credits")},
    {"tools.move", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Move layers and selections")},
    {"tools.marquee", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select a rectangle")},
    {"tools.elliptical_marquee", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select an ellipse")},
    {"tools.lasso", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select by drawing freehand")},
    {"tools.polygonal_lasso", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select with straight segments")},
    {"tools.magnetic_lasso", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select along strong edges")},
    {"tools.selection_brush", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paint a selection")},
    {"tools.magic_wand", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select similar colors by clicking")},
    {"tools.quick_select", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select by brushing over an area")},
    {"tools.object_select", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select an object inside a box")},
    {"tools.brush", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paint strokes")},
    {"tools.mixer_brush", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paint that mixes with the canvas")},
    {"tools.color_replacement", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paint a new color over the old one")},
    {"tools.background_eraser", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Erase a background color")},
    {"tools.magic_eraser", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Erase similar colors by clicking")},
    {"tools.clone", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Copy pixels from a source point")},
    {"tools.pattern_stamp", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Paint with a pattern")},
    {"tools.healing", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Repair from a source point")},
    {"tools.spot_healing", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Repair spots by painting over them")},
    {"tools.patch", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Repair an area from another")},
    {"tools.content_aware_move",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Move an object and fill in behind it")},
    {"tools.red_eye", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove red eyes from photos")},
    {"tools.smudge", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Push paint around")},
    {"tools.dodge", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lighten by painting")},
    {"tools.burn", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Darken by painting")},
    {"tools.sponge", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add or remove saturation by painting")},
    {"tools.blur", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Soften by painting")},
    {"tools.sharpen", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Crisp up by painting")},
    {"tools.eraser", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Erase pixels")},
    {"tools.gradient", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill with a blend of colors")},
    {"tools.fill", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Fill an area with one click")},
    {"tools.line", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw straight lines")},
    {"tools.rect", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw rectangles")},
    {"tools.ellipse", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw ellipses")},
    {"tools.polygon", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw polygons and stars")},
    {"tools.custom_shape", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw a shape from the library")},
    {"tools.eyedropper", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Pick a color from the image")},
    {"tools.ruler", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Measure distances and angles")},
    {"tools.type", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Write text")},
    {"tools.type_mask", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make a selection shaped like text")},
    {"tools.hand", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Scroll the view")},
    {"tools.rotate_view", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the view")},
    {"tools.zoom", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Magnify or shrink the view")},
    {"tools.pen", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw paths with anchor points")},
    {"tools.path_select", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select whole paths")},
    {"tools.direct_select", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Select anchor points")},
    {"tools.add_anchor", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Add points to a path")},
    {"tools.delete_anchor", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Remove points from a path")},
    {"tools.convert_point", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch points between smooth and corner")},
    {"tools.crop", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Cut the canvas to a box")},
    {"tools.perspective_crop", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Crop and straighten a tilted plane")},
    {"tools.artboard", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Draw and move artboards")},
    {"tools.cycle.move", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the Move and Artboard tools")},
    {"tools.cycle.marquee",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the rectangle and ellipse marquees")},
    {"tools.cycle.lasso", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the lasso tools")},
    {"tools.cycle.wand", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch",
                                           "Switch between the Magic Wand, Quick Selection and Object Selection")},
    {"tools.cycle.crop", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the crop tools")},
    {"tools.cycle.gradient",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the Gradient and Fill tools")},
    {"tools.cycle.stamp", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the Clone and Pattern Stamp")},
    {"tools.cycle.healing", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the healing tools")},
    {"tools.cycle.detail",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the Blur, Sharpen and Smudge tools")},
    {"tools.cycle.tone",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the Dodge, Burn and Sponge tools")},
    {"tools.cycle.pen", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the pen tools")},
    {"tools.cycle.path_select",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the path selection tools")},
    {"tools.cycle.hand",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the Hand and Rotate View tools")},
    {"tools.cycle.shape", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the shape tools")},
    {"tools.cycle.pick", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the Eyedropper and Ruler")},
    {"tools.cycle.type", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the type tools")},
    {"tools.cycle.brush", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the brush tools")},
    {"tools.cycle.eraser",
     QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Switch between the Eraser, Background Eraser and Magic Eraser")},
    {"color.default", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Black foreground and white background")},
    {"color.swap", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Exchange foreground and background colors")},
    {"brush.smaller", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush a step smaller")},
    {"brush.larger", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush a step bigger")},
    {"brush.much_smaller", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush a big step smaller")},
    {"brush.much_larger", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush a big step bigger")},
    {"brush.softer", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush edge softer")},
    {"brush.harder", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush edge harder")},
    {"brush.rotate_left", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the brush tip counterclockwise")},
    {"brush.rotate_right", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Turn the brush tip clockwise")},
    {"brush.preset_previous", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the previous saved brush")},
    {"brush.preset_next", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the next saved brush")},
    {"brush.preset_first", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the first saved brush")},
    {"brush.preset_last", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the last saved brush")},
    {"brush.preset_pencil", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the pencil brush")},
    {"brush.preset_ink", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the ink brush")},
    {"brush.preset_airbrush", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Use the airbrush")},
    {"brush.size_minus_1", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush 1 pixel smaller")},
    {"brush.size_plus_1", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush 1 pixel bigger")},
    {"brush.size_minus_10", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush 10 pixels smaller")},
    {"brush.size_plus_10", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Make the brush 10 pixels bigger")},
    {"brush.opacity_minus_1", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lower the brush opacity by 1 percent")},
    {"brush.opacity_plus_1", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Raise the brush opacity by 1 percent")},
    {"brush.opacity_minus_10", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Lower the brush opacity by 10 percent")},
    {"brush.opacity_plus_10", QT_TRANSLATE_NOOP("velmor::ui::CommandSearch", "Raise the brush opacity by 10 percent")},
};

// Visits the leaf actions of one menu depth first, in menu order. `path` holds the titles of the
// submenus between the top menu and the current one. It is one list shared by the whole recursion,
// so a visitor that wants to keep it must copy it. `menu` must not be null; both places that call
// this test it beforehand.
void walk_menu(const QMenu* menu, bool visible_only, const QString& top_title, QStringList& path,
               const std::function<void(QAction*, const QString&, const QStringList&)>& visitor) {
    // actions() returns the list by value, so the loop runs over the menu as it was on entry.
    for (QAction* action : menu->actions()) {
        // Separators and actions that embed a widget are not treated as commands. Hidden actions
        // drop out in a visible_only walk alone. A disabled leaf is still passed on in both modes,
        // so a visitor that wants enabled commands has to test for that itself.
        if (action == nullptr || action->isSeparator() || qobject_cast<QWidgetAction*>(action) != nullptr ||
            (visible_only && !action->isVisible())) {
            continue;
        }
        // An action that opens a submenu is a branch and is not itself reported to the visitor; an
        // empty submenu therefore leaves no trace.
        if (const QMenu* submenu = action->menu()) {
            // The user cannot open a disabled submenu, so a visible_only walk leaves out
            // everything below it, even actions that are enabled themselves. The full walk enters
            // it like any other.
            if (visible_only && !action->isEnabled()) {
                continue;
            }
            // append and removeLast have to stay paired around the call. For a command in a
            // submenu "Mask" of the menu "Layer", the visitor sees path = {"Mask"} and top_title =
            // "Layer"; afterwards the list is {} again for the next action of the Layer menu.
            path.append(clean_action_text(action));
            // The call returns with `path` as it was given, since each level takes off what it put
            // on.
            walk_menu(submenu, visible_only, top_title, path, visitor);
            path.removeLast();
            continue;
        }
        // top_title is handed through unchanged at each depth, so it names the menu on the bar and
        // not the nearest submenu.
        visitor(action, top_title, path);
    }
}

// Picks the description of an entry: the table row of its id, else the action's status tip, else
// nothing. `title` serves just to reject a tip that repeats it. Both callers have dropped empty
// titles before, which matters here: every string contains the empty one, so with an empty title
// no tip would ever be used.
[[nodiscard]] QString entry_description(const QAction* action, const QString& command_id, const QString& title) {
    // An action with neither a registry id nor an object name arrives with an empty id and goes
    // straight on to its status tip.
    if (!command_id.isEmpty()) {
        const QString described = command_search_description(command_id);
        // An empty answer means that the table has no row for the id, so the status tip gets its
        // turn. A text from the table is returned without the title test made below.
        if (!described.isEmpty()) {
            return described;
        }
    }
    if (action != nullptr) {
        // simplified() turns line breaks and runs of blanks into single spaces, so a tip of
        // several lines becomes one line and a tip of nothing but blanks counts as empty.
        const QString tip = action->statusTip().simplified();
        // A tip that contains the title would mostly repeat it. With the title "Trim", the tip
        // "trim the canvas" is dropped, as upper and lower case are not told apart, while "Cut
        // away plain edges" is kept.
        if (!tip.isEmpty() && !tip.contains(title, Qt::CaseInsensitive)) {
            return tip;
        }
    }
    // No description is a valid result: the entry then matches by its title and menu path alone.
    return {};
}

// Names the category of a registry command. collect_search_commands puts the name where a menu
// entry has its menu path, and the match reads that field, so typing the word "brush" also finds
// the commands of that category.
[[nodiscard]] QString category_label(const QString& category) {
    // These words are looked up under the context of the hotkey editor and not under kContext, so
    // translations made for that context are used here too.
    constexpr char kEditorContext[] = "velmor::ui::HotkeyEditorPanel";
    if (category == QLatin1String("tools")) {
        return QCoreApplication::translate(kEditorContext, "Tools");
    }
    if (category == QLatin1String("color")) {
        return QCoreApplication::translate(kEditorContext, "Color");
    }
    if (category == QLatin1String("brush")) {
        return QCoreApplication::translate(kEditorContext, "Brush");
    }
    // A command with an empty category ends here and gets an empty path. So would a category that
    // is added to the filter in collect_search_commands but not above.
    return {};
}

// Decides where words begin and end for starts_a_word. Letters and digits belong to a word. Blanks
// and punctuation divide words, the hyphen and the underscore included, so "32-bit" counts as the
// two words "32" and "bit".
[[nodiscard]] bool is_word_character(QChar c) {
    const char16_t u = c.unicode();
    // The ASCII ranges are compared directly. The Unicode test below would give the same answer
    // for them, so this branch changes no result.
    if (u < 0x80) {
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    }
    // Beyond ASCII the Unicode category decides, so accented Latin, Greek, Hebrew, Arabic and
    // Chinese letters count as parts of a word.
    return c.isLetterOrNumber();
}

// Hebrew and Arabic letters written together with the word that follows.
[[nodiscard]] bool is_attached_prefix(QChar c) {
    // Judges one letter at a time. starts_a_word accepts up to three such letters in a row, so
    // combinations of prefixes need no cases of their own.
    switch (c.unicode()) {
        // The Hebrew cases, up to 0x05E9: he, vav, bet, lamed, mem, kaf and shin, which stand for
        // short words such as "the", "and", "in", "to", "from", "as" and "that".
        case 0x05D4:
        case 0x05D5:
        case 0x05D1:
        case 0x05DC:
        case 0x05DE:
        case 0x05DB:
        case 0x05E9:
        // The Arabic cases: alef and lam, which together form the article, then waw, beh, feh and
        // kaf, for "and", "with", "so" and "as". Alef also passes alone, because the letters are
        // tested one by one.
        case 0x0627:
        case 0x0644:
        case 0x0648:
        case 0x0628:
        case 0x0641:
        case 0x0643:
            return true;
        // Any other letter is taken as part of the word itself, so a match behind it is a match
        // inside a word.
        default:
            return false;
    }
}

// True when `word` occurs in `text` at the beginning of some word. Where that word ends plays no
// part, so "sel" is found in "drop the selection". The comparison is exact, so both strings have
// to be in lower case already. `word` must not be empty, which the caller ensures by skipping
// empty parts of the query.
[[nodiscard]] bool starts_a_word(const QString& text, const QString& word) {
    // Looks at the occurrences from left to right until one qualifies. The next search begins one
    // character after the last hit and not behind the whole word, so overlapping occurrences are
    // tried too.
    for (qsizetype p = text.indexOf(word); p >= 0; p = text.indexOf(word, p + 1)) {
        // The simple cases: the hit is at the start of the text or right behind a blank or
        // punctuation mark. The test for 0 has to come first, since it guards the read of text[p -
        // 1]. In "use 32-bit floating point channels" the word "bit" is at 7, behind the hyphen at
        // 6, and qualifies.
        if (p == 0 || !is_word_character(text[p - 1])) {
            return true;
        }
        // The hit lies inside a run of letters or digits. Walking back finds where that run
        // begins. The walk stops at 0 or behind the nearest divider, and it goes at least one
        // step, because text[p - 1] is known to be a word character here.
        qsizetype start = p;
        while (start > 0 && is_word_character(text[start - 1])) {
            --start;
        }
        // The number of characters between the start of the run and the hit, at least 1.
        const qsizetype run = p - start;
        // The hit still counts when nothing but attached prefixes stands before it in the run,
        // three at the most. Waw, alef and lam before an Arabic noun give a run of 3 and pass; a
        // fourth letter fails by length alone. For "lock" in "unlock" the run is "un", 2 long, but
        // neither letter is a prefix, so the hit is refused and the search goes on.
        if (run <= 3 && std::all_of(text.begin() + start, text.begin() + p, is_attached_prefix)) {
            return true;
        }
    }
    // Either the word does not occur at all, and the loop body never ran, or it occurs just in the
    // middle of other words.
    return false;
}

// The form in which titles, paths and descriptions are compared with a query. Direction isolates
// are invisible characters that can stand around right-to-left text. Left in, they would come
// before the first letter and make the equality and startsWith tests of the ranking fail.
[[nodiscard]] QString searchable(const QString& text) { return without_direction_isolates(text).toLower(); }

}  // namespace

// Brings a menu text into the form used as a title: no ellipsis at the end, no outer blanks,
// right-to-left text isolated. The string comes by value because it is edited in place. The
// collectors use this for titles and for the submenu parts of a path, so both are cleaned by the
// same rules.
QString strip_menu_ellipsis(QString text) {
    // The isolates go first, because a closing isolate behind the dots would make both endsWith
    // tests fail. The last line adds them again where they are needed.
    text = without_direction_isolates(std::move(text));
    // Takes off three ASCII dots at a time, so six dots go in two rounds, while a single full stop
    // at the end stays. "Open ..." becomes "Open " here and loses its blank in the trim below.
    while (text.endsWith(QLatin1String("..."))) {
        text.chop(3);
    }
    // U+2026 is the ellipsis as one character, so one is chopped here instead of three.
    while (text.endsWith(QChar(0x2026))) {
        text.chop(1);
    }
    // Trimming comes before isolating, as the blanks would otherwise sit inside the isolates, out
    // of reach of trimmed().
    return isolate_rtl_text(text.trimmed());
}

// The one way from a menu bar into walk_menu, shared by the collectors, so that they agree on what
// counts as a command. Without visible_only the walk also covers hidden actions and the contents
// of disabled submenus. An action placed in two menus is visited twice; dealing with repeats is up
// to the visitor.
void for_each_menu_bar_command(const QMenuBar* menu_bar, bool visible_only,
                               const std::function<void(QAction*, const QString&, const QStringList&)>& visitor) {
    // A window without a menu bar has no commands here: the visitor is not called, and the
    // collectors find no menu entries.
    if (menu_bar == nullptr) {
        return;
    }
    for (QAction* top : menu_bar->actions()) {
        const QMenu* menu = top != nullptr ? top->menu() : nullptr;
        // An action placed straight on the bar, without a menu, is passed over. For a top menu
        // visibility is the sole test, so a disabled one is still entered, unlike a disabled
        // submenu further down.
        if (menu == nullptr || (visible_only && !top->isVisible())) {
            continue;
        }
        // Starts empty for each top menu. The top title travels in its own argument and is not a
        // part of the path.
        QStringList path;
        walk_menu(menu, visible_only, clean_action_text(top), path, visitor);
    }
}

// Turns the walk into entries, in menu order. Without include_all the result holds the commands
// that are visible and enabled at the time of the call, so it has to be collected again when that
// state changes. With include_all, hidden and disabled commands are listed too. command_id and
// description are not set here; collect_search_commands fills them in.
std::vector<MenuCommandEntry> collect_menu_entries(const QMenuBar* menu_bar, bool include_all) {
    std::vector<MenuCommandEntry> entries;
    // Holds the actions that already have an entry, so an action found in several menus is listed
    // once, with the path of its first place.
    std::set<const QAction*> taken;
    for_each_menu_bar_command(menu_bar, !include_all,
                              [&](QAction* action, const QString& top_title, const QStringList& path) {
                                  // The enabled test is made here because walk_menu passes
                                  // disabled leaves on. Repeats are recognised by pointer, so two
                                  // different actions with the same title both stay in the list.
                                  if ((!include_all && !action->isEnabled()) || taken.contains(action)) {
                                      return;
                                  }
                                  // The kind of an action that carries no usable hint.
                                  CommandSearchKind kind = CommandSearchKind::Menu;
                                  const QVariant hint = action->property(kCommandSearchKindProperty);
                                  // property() gives an invalid value when none was set on the
                                  // action, and the entry then stays a Menu one.
                                  if (hint.isValid()) {
                                      bool converted = false;
                                      // toInt tells through `converted` whether the value can be
                                      // read as a number. A text such as "tool" cannot; it yields
                                      // 0, which must not be taken for a kind that was really
                                      // given.
                                      const int value = hint.toInt(&converted);
                                      // The numbers 0 to 6 are accepted as a CommandSearchKind.
                                      // Others, for example 7 or -1, are ignored and leave the
                                      // kind at Menu, so the cast below cannot yield a value
                                      // outside this range. The range and the limit of 4 depend on
                                      // the numbering of the enum and have to follow any change to
                                      // it.
                                      if (converted && value >= 0 && value <= 6) {
                                          // 4, 5 and 6 end the visit before the action gets an
                                          // entry. command_search_path_entry tests for the same
                                          // three numbers when it builds entries of those kinds.
                                          if (value >= 4) {
                                              return;  // documents and recent entries come with their own data
                                          }
                                          kind = static_cast<CommandSearchKind>(value);
                                      }
                                  }
                                  // From here on this is the text that is listed and searched; the
                                  // action's own text is left as it is.
                                  QString title = strip_menu_ellipsis(clean_action_text(action));
                                  // An entry without a title would be a blank row that could be
                                  // matched by its path alone, so it is dropped.
                                  if (title.isEmpty()) {
                                      return;
                                  }
                                  // Entered at this late point, so `taken` holds just the actions
                                  // that really gave an entry.
                                  taken.insert(action);
                                  // The path runs from the top menu downward and leaves out the
                                  // command itself. For a command in the submenu "Adjustments" of
                                  // the menu "Image" it becomes "Image", the separator,
                                  // "Adjustments"; for one directly in that menu it is "Image"
                                  // alone.
                                  QString menu_path = top_title;
                                  for (const QString& part : path) {
                                      // walk_menu collects submenu titles with any ellipsis still
                                      // on, so it is taken off here, in the same way as for a
                                      // title.
                                      menu_path += kPathSeparator + strip_menu_ellipsis(part);
                                  }
                                  MenuCommandEntry entry;
                                  // The entry refers to the action without owning it, which is why
                                  // later code here tests isNull() before it uses the pointer.
                                  entry.action = action;
                                  entry.title = std::move(title);
                                  entry.menu_path = std::move(menu_path);
                                  entry.kind = kind;
                                  entries.push_back(std::move(entry));
                              });
    return entries;
}

// The plain menu list: enabled, visible commands with title, path and kind. Use
// collect_search_commands where ids, descriptions or commands outside the menus are needed.
std::vector<MenuCommandEntry> collect_menu_commands(const QMenuBar* menu_bar) {
    return collect_menu_entries(menu_bar, false);
}

// Builds the full list in two parts: first the menu entries, completed with id and description,
// then registry commands that no menu offers. The order matters for the search, because
// match_menu_commands keeps it among entries of equal rank; menu commands thus come before tools,
// and tools before the rest. The raw pointers gathered on the way serve as keys for this one call
// and must not be kept.
std::vector<MenuCommandEntry> collect_search_commands(const QMenuBar* menu_bar, const HotkeyRegistry& registry,
                                                      bool include_all) {
    // Maps actions to their registry ids, so that the menu entries below need not scan the whole
    // registry one by one.
    std::unordered_map<const QAction*, QString> ids;
    for (const HotkeyCommand& command : registry.commands()) {
        // A registry command can be without a live action; such a row has nothing that a menu
        // entry could be matched with.
        if (!command.action.isNull()) {
            // emplace does not replace, so for an action registered under two ids the earlier one
            // stays.
            ids.emplace(command.action.data(), command.id);
        }
    }
    // include_all is handed on unchanged, so both parts of the result follow the same rule for
    // disabled commands.
    std::vector<MenuCommandEntry> entries = collect_menu_entries(menu_bar, include_all);
    for (MenuCommandEntry& entry : entries) {
        // An entry whose action is gone keeps its title and path but gets no id and no
        // description.
        if (entry.action.isNull()) {
            continue;
        }
        const auto found = ids.find(entry.action.data());
        // An action that the registry does not know, or knows with an empty id, is identified by
        // its object name; this is how table keys such as "layerRasterizeAction" can be reached.
        // If the action has no object name either, the id stays empty.
        entry.command_id = found != ids.end() && !found->second.isEmpty() ? found->second : entry.action->objectName();
        // Has to follow the line above, as the id decides which table row is used.
        entry.description = entry_description(entry.action.data(), entry.command_id, entry.title);
    }

    // This set comes from a second walk with visible_only off, and not from `entries`. A command
    // whose menu item is hidden or disabled at the moment may be missing from `entries`, yet it
    // has its place in a menu and must not come back below as a command without one.
    std::set<const QAction*> in_menus;
    // The visitor also takes in actions that collect_menu_entries turns away, such as those with a
    // kind hint of 4 or more.
    for_each_menu_bar_command(
        menu_bar, false, [&in_menus](QAction* action, const QString&, const QStringList&) { in_menus.insert(action); });
    // Spans both passes, so an action registered twice, even under two categories, gives one
    // entry.
    std::set<const QAction*> taken;
    // Two runs over the same registry put the tools before the rest, and within a run the order of
    // the registry is kept. The run also decides which kind the entry gets.
    for (const bool tools_pass : {true, false}) {
        for (const HotkeyCommand& command : registry.commands()) {
            // data() is null when the action is gone or was not set. This has to be tested before
            // the calls to isEnabled() and menu() below.
            QAction* action = command.action.data();
            if (action == nullptr) {
                continue;
            }
            const QString& category = command.category;
            // The second run takes commands that have no category or belong to color or brush. A
            // command of some other category that sits in no menu is not listed at all, even with
            // include_all. To offer a further category, add it here and give it a name in
            // category_label.
            const bool wanted = tools_pass ? category == QLatin1String("tools")
                                           : (category.isEmpty() || category == QLatin1String("color") ||
                                              category == QLatin1String("brush"));
            // A registered action may open a submenu. The menu walk does not report such actions,
            // so `in_menus` cannot catch them and the test for menu() has to. include_all waives
            // the enabled test, as in the menu part. Visibility is not looked at for these
            // commands.
            if (!wanted || in_menus.contains(action) || taken.contains(action) ||
                (!include_all && !action->isEnabled()) || action->menu() != nullptr) {
                continue;
            }
            // The same cleaning as for menu titles, so that a query treats both parts of the list
            // alike.
            QString title = strip_menu_ellipsis(clean_action_text(action));
            if (title.isEmpty()) {
                continue;
            }
            taken.insert(action);
            MenuCommandEntry entry;
            entry.action = action;
            // With no menu to name, the category takes that place.
            entry.menu_path = category_label(command.category);
            // Reads `title`, so it has to stay before the next line, which moves the string away.
            entry.description = entry_description(action, command.id, title);
            entry.title = std::move(title);
            // Taken as it is, without the fall back to the object name that the menu entries have.
            entry.command_id = command.id;
            // The kind follows the run and not the kind property of the action, which is read for
            // menu actions alone.
            entry.kind = tools_pass ? CommandSearchKind::Tool : CommandSearchKind::Command;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// Finds the id of a single action, looking in the registry first and at the object name last. It
// scans the registry on each call, which suits one action; for a whole list,
// collect_search_commands builds a map instead.
QString command_search_id(const QAction* action, const HotkeyRegistry& registry) {
    // This is more than a shortcut: a registry command whose action has been deleted holds a null
    // pointer, so a null `action` would match it in the loop and return that command's id.
    if (action == nullptr) {
        return {};
    }
    for (const HotkeyCommand& command : registry.commands()) {
        // Pointers are compared, so the first row in registry order wins when an action is
        // registered twice, just as emplace keeps the first id in the map.
        if (command.action.data() == action) {
            return command.id;
        }
    }
    // Empty for an action that was not given a name; a description lookup with it finds no row.
    return action->objectName();
}

// Looks the id up in the table and returns its text in the current language. The translation is
// made on each call, so after a change of language the next list has the new texts. The search is
// linear, with one comparison per row at worst, and collect_search_commands runs it once for each
// entry that has an id.
QString command_search_description(const QString& command_id) {
    for (const CommandDescription& row : kCommandDescriptions) {
        // The ids in the table are plain ASCII, so viewing them as Latin-1 is exact and creates no
        // QString per row.
        if (command_id == QLatin1String(row.id)) {
            // translate() returns the English text of the row when no translation is loaded for
            // it.
            return QCoreApplication::translate(kContext, row.text);
        }
    }
    // An unknown id and an empty one both end here, as no row has an empty id. entry_description
    // takes the empty result as its sign to try the status tip.
    return {};
}

// Lists the keys of the table in row order, duplicates included if there were any. With it a
// caller can compare the table with the ids of real commands and find rows that no command uses;
// the function itself checks nothing.
QStringList command_search_described_ids() {
    QStringList ids;
    // std::size gives the number of rows at compile time, so the list is allocated once.
    ids.reserve(static_cast<qsizetype>(std::size(kCommandDescriptions)));
    for (const CommandDescription& row : kCommandDescriptions) {
        // Makes a QString of its own for each id, so the result does not point into the table.
        ids.append(QString::fromLatin1(row.id));
    }
    return ids;
}

// Reads a mark kept on the action as a property. An entry without an action, such as one from
// command_search_path_entry, is not exempt. Neither is an action on which the property was not
// set, because an invalid value reads as false.
bool command_search_exempt(const MenuCommandEntry& entry) {
    // The null test must come first, as the property is read through the pointer.
    return !entry.action.isNull() && entry.action->property(kCommandSearchDataEntryProperty).toBool();
}

// Names the kinds whose entries come from a path. command_search_path_entry puts the label into
// the menu path field, which also makes it searchable: in English, the query "recent file" finds
// all entries with that label.
QString command_search_kind_label(CommandSearchKind kind) {
    switch (kind) {
        case CommandSearchKind::Document:
            return QCoreApplication::translate(kContext, "Open Document");
        case CommandSearchKind::RecentFile:
            return QCoreApplication::translate(kContext, "Recent File");
        case CommandSearchKind::RecentFolder:
            return QCoreApplication::translate(kContext, "Recent Folder");
        // The other kinds take their path text from a menu or a category, so they have no label
        // here.
        default:
            return {};
    }
}

// Builds an entry for something reached by a path and not by an action. `action` stays null, so
// choosing the entry has to go through `run`, which the entry takes over. command_id and
// description stay empty as well, so a query can match the title and the kind label alone.
MenuCommandEntry command_search_path_entry(CommandSearchKind kind, const QString& path, std::function<void()> run) {
    MenuCommandEntry entry;
    // For "/photos/cat.psd" the title is "cat.psd".
    entry.title = QFileInfo(path).fileName();
    // fileName() gives the part behind the last slash, so it is empty for "/photos/" and for a
    // root folder. The whole path then serves as the title, written with the separators of the
    // platform.
    if (entry.title.isEmpty()) {
        entry.title = QDir::toNativeSeparators(path);
    }
    // 4 to 6 are the numbers that collect_menu_entries turns away, so both places have to be
    // changed together with the enum. For a kind outside them the path field is left empty without
    // asking for a label.
    const int value = static_cast<int>(kind);
    entry.menu_path = value >= 4 && value <= 6 ? command_search_kind_label(kind) : QString();
    // The full path tells files of the same name in different folders apart. match_menu_commands
    // does not read this field, so the name of a parent folder does not find the entry by it.
    entry.tooltip = QDir::toNativeSeparators(path);
    // Moved and not copied, as a callback may hold captured state that is costly to copy.
    entry.run = std::move(run);
    entry.kind = kind;
    return entry;
}

// Returns the positions of the matching entries, best first. They belong to the very vector that
// was passed in: once that is rebuilt or reordered, they point at other entries. Each word of the
// query has to match, but different words may match in different fields, so "image trim" finds a
// command "Trim" in a menu "Image".
std::vector<int> match_menu_commands(const std::vector<MenuCommandEntry>& entries, const QString& query) {
    // Splitting at blanks and skipping empty parts removes the effect of extra blanks: "  Save
    // AS " becomes "save" and "as". A query of blanks alone gives no words, the same as an empty
    // one.
    const QStringList words = query.toLower().split(QChar(u' '), Qt::SkipEmptyParts);
    // The words joined again with single blanks, "save as" in that example. The rank tests use
    // this form because they compare the query as a whole, in the order typed, while the match
    // test takes its words one by one in any order.
    const QString normalised = words.join(QChar(u' '));
    std::vector<std::pair<int, int>> ranked;  // rank, index
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuCommandEntry& entry = entries[i];
        // The entries keep their own spelling for display; the lowered forms live for one round of
        // the loop and are made again on each call.
        const QString title = searchable(entry.title);
        const QString path = searchable(entry.menu_path);
        const QString description = searchable(entry.description);
        // all_of is true for an empty list, so a query without words matches every entry and
        // returns the whole list.
        const bool all_match = std::all_of(words.begin(), words.end(), [&](const QString& word) {
            // In a title or path a hit anywhere counts, so "link" finds "Unlink". A description is
            // a sentence, where chance hits inside words are more likely, so there the hit has to
            // begin a word: "art" finds "Add an artboard" but not "Add an image as an embedded
            // smart object".
            return title.contains(word) || path.contains(word) || starts_a_word(description, word);
        });
        // One word without a match is enough to leave the entry out; there is no partial score.
        if (!all_match) {
            continue;
        }
        // The rank of a scattered match: the words were found, but the query as a whole does not
        // open the title or the description.
        int rank = 2;
        // Rank 0 is for a title or description that equals the query. "make a negative" equals a
        // text of the table, so that command comes to the top. An empty query also gives 0 for all
        // entries, which leaves the list in its given order after the sort.
        if (normalised.isEmpty() || normalised == title || normalised == description) {
            rank = 0;
        } else if (title.startsWith(normalised) || description.startsWith(normalised)) {
            // Rank 1 is for a text that begins with the query. For "save", an entry titled "Save"
            // has rank 0 and one titled "Save As" has rank 1. An entry described as "Save a
            // flattened copy" gets rank 1 too, unless its title is exactly "Save". The menu path
            // plays no part in the rank.
            rank = 1;
        }
        // The index is narrowed to int, the element type of the result, and travels with the rank
        // through the sort.
        ranked.emplace_back(rank, static_cast<int>(i));
    }
    // The sort has to be stable and to compare ranks alone. With the ranks 2, 0, 1, 0 for entries
    // 0 to 3 the result is 1, 3, 2, 0: the two entries of rank 0 keep the order they had in the
    // list. std::sort could swap them, so the same query could list equal matches out of menu
    // order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> indexes;
    indexes.reserve(ranked.size());
    // Drops the ranks; the caller gets the order and not the reason for it.
    std::transform(ranked.begin(), ranked.end(), std::back_inserter(indexes), [](const auto& r) { return r.second; });
    return indexes;
}

}  // namespace velmor::ui
