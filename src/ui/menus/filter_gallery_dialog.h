#pragma once

// The Filter Gallery dialog: a searchable catalogue of filter tiles with
// favourites, categories and saved looks, a stack of applied effects with
// visibility, opacity and blend mode, a live preview on a reduced copy of
// the layer rendered on a background worker, and tile thumbnails rendered one
// at a time in the background. It returns the stack as a recipe and never
// edits the document. GUI thread; the callbacks below are called on the GUI
// thread except `render`, which runs on workers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_registry.h"
#include "filters/filter_types.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/filter_proxy_preview.h"

class QWidget;

namespace velmor::ui {

class FilterLookLibrary;

struct GalleryTargetContext {
    int kind = 0;  // 1: a smart object; anything else: a pixel layer
    // Whether the recipe can be added as editable smart filters; may be empty.
    std::function<bool(const FilterRecipe&)> recipe_fits_smart_filters;
};

struct VisualFilterGalleryPreview {
    bool live = false;
    std::optional<FilterRecipe> recipe;  // none for an empty stack
};

struct VisualFilterGalleryExactPreview {
    bool live = false;
    FilterRecipe recipe;
    std::shared_ptr<const FilterRenderResult> result;
};

enum VisualFilterGalleryStatus : int { Cancelled = 0, NoEffects = 1, ApplyRecipe = 2 };

struct VisualFilterGalleryResult {
    int status = VisualFilterGalleryStatus::Cancelled;
    std::optional<FilterRecipe> recipe;  // with ApplyRecipe only; hidden entries disabled
};

// `looks` null: the dialog uses a library of its own on the default folder.
// Unattended: returns Cancelled at once and still stores the preferences.
[[nodiscard]] VisualFilterGalleryResult request_visual_filter_gallery(
    QWidget* parent, const PixelBuffer& source, Rect rect, const FilterSelection& selection,
    const FilterRegistry& registry, RgbColor foreground, RgbColor background,
    std::function<void(const VisualFilterGalleryPreview&)> canvas_preview, FilterLookLibrary* looks,
    ExactFilterRender render, std::function<void(const VisualFilterGalleryExactPreview&)> exact_preview,
    GalleryTargetContext target);

}  // namespace velmor::ui
