// The factory tips in the user's library: restoring missing ones, resetting
// to factory, removing identical copies and giving old ones their dynamics.

#include <QFileInfo>

#include "ui/brushes/brush_dynamics_json.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_library_p.h"
#include "ui/brushes/default_brush_tips.h"
#include "ui/shell/file_output.h"

#include <algorithm>

namespace velmor::ui {

namespace {

// The entry that holds the factory tip: by id, or by name inside the default folder.
const BrushTipEntry* matching_entry(const std::vector<BrushTipEntry>& entries, const DefaultBrushTipRecipe& factory_tip,
                                    const QString& id, const QString& folder) {
    // The id and the name test carry equal weight, so the first entry in list order that meets
    // either one is returned. A tip the user renamed or moved is still found by its id, and one
    // stored under another id is found by its name while it stays in the default folder.
    for (const BrushTipEntry& entry : entries) {
        if (entry.id == id || (entry.folder == folder && entry.name == factory_tip.name)) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// An entry counts as present by the same matching rule the reset uses, so a tip the user only
// renamed is not added a second time.
int BrushTipLibrary::restore_default_tips(int version) {
    const QString folder = default_brush_tips_folder_name();
    const std::vector<DefaultBrushTipRecipe> factory_tips = generate_default_brush_tips();
    int added = 0;
    for (const DefaultBrushTipRecipe& factory_tip : factory_tips) {
        const QString id = default_brush_tip_id(factory_tip);
        // The version bound is exclusive: with `version` 2, a tip of version 2 is passed over and
        // one of version 3 is considered. Older tips the user deleted therefore stay deleted.
        if (factory_tip.version <= version || matching_entry(entries_, factory_tip, id, folder) != nullptr) {
            continue;
        }
        // The factory id is passed on instead of a fresh UUID, so later calls recognise the tip
        // even after a rename. A tip that cannot be stored is not counted and does not stop the
        // others.
        const QString made =
            add_tip_internal(factory_tip.name, coverage_image_from_brush_tip(factory_tip.tip), factory_tip.spacing,
                             folder, factory_tip.dynamics, 0.0, 100.0, std::nullopt, std::nullopt, id);
        if (!made.isEmpty()) {
            ++added;
        }
    }
    // The storing step appends to the end of the list without sorting or signalling, so both
    // happen once here, after the last tip.
    if (added > 0) {
        sort_entries();
        emit changed();
    }
    return added;
}

int BrushTipLibrary::reset_default_tips_to_factory() {
    const QString folder = default_brush_tips_folder_name();
    const std::vector<DefaultBrushTipRecipe> factory_tips = generate_default_brush_tips();
    int reset = 0;
    for (const DefaultBrushTipRecipe& factory_tip : factory_tips) {
        const BrushTipEntry* found = matching_entry(entries_, factory_tip, default_brush_tip_id(factory_tip), folder);
        if (found == nullptr) {
            continue;
        }
        const QString id = found->id;
        // The comparison works on a cropped copy because stored tips are cropped to their painted
        // pixels. A 64 × 64 recipe with a painted area of 60 × 58 is stored as 60 × 58 and would
        // otherwise look changed on every call.
        BrushTip factory_pixels = factory_tip.tip;
        const bool has_content = brush_tips::crop_brush_tip_to_content(factory_pixels);
        bool pixels_differ = false;
        if (has_content) {
            const std::shared_ptr<const BrushTip> current = tip(id);
            // Stored pixels that cannot be read count as different, so a missing or damaged PNG is
            // written again from the recipe.
            pixels_differ = current == nullptr || !brush_tips::same_pixels(*current, factory_pixels);
        }
        BrushTipEntry* entry = mutable_entry(id);
        if (entry == nullptr) {
            continue;
        }
        // The two tool hints are tested for presence, not value: a stored flow of 0 or an airbrush
        // hint of false also triggers a reset, because the factory state has neither hint.
        const bool needs_reset = entry->spacing != factory_tip.spacing || entry->base_angle != 0.0 ||
                                 entry->base_roundness != 100.0 ||
                                 !persisted_dynamics_equal(entry->dynamics, factory_tip.dynamics) || entry->tool_flow ||
                                 entry->tool_airbrush || pixels_differ;
        if (!needs_reset) {
            continue;
        }
        // The edits go to a copy, so a failed write leaves the entry in the list as it was and the
        // loop goes on with the next tip.
        BrushTipEntry copy = *entry;
        copy.spacing = factory_tip.spacing;
        copy.base_angle = 0.0;
        copy.base_roundness = 100.0;
        copy.dynamics = factory_tip.dynamics;
        copy.tool_flow.reset();
        copy.tool_airbrush.reset();
        if (pixels_differ) {
            if (!save_qimage_atomically(coverage_image_from_brush_tip(factory_pixels), png_path(id), "PNG")) {
                continue;
            }
            // Without this, `tip` could keep returning the old pixels from the cache after the PNG
            // has been replaced.
            drop_cached_tip(id);
            copy.image_size = QSize(factory_pixels.width, factory_pixels.height);
            set_thumbnail(copy, factory_pixels);
        }
        if (!write_sidecar(copy)) {
            continue;
        }
        *entry = std::move(copy);
        ++reset;
    }
    // No sorting is needed, since a reset touches neither name, folder nor id, which are what the
    // order depends on.
    if (reset > 0) {
        emit changed();
    }
    return reset;
}

// Works in two stages for each factory tip: gather the entries that could stem from it, then
// compare them pairwise. The list stays unchanged until the final removal, so the entry pointers
// used in the loops remain valid.
int BrushTipLibrary::remove_duplicate_default_tips() {
    const QString folder = default_brush_tips_folder_name();
    const QString untranslated_folder = QStringLiteral("Velmor Defaults");
    const std::vector<DefaultBrushTipRecipe> factory_tips = generate_default_brush_tips();
    QList<QString> removals;
    struct Candidate {
        QString id;
        qint64 time = 0;  // milliseconds; unreadable times sort first
        bool has_time = false;
    };
    for (const DefaultBrushTipRecipe& factory_tip : factory_tips) {
        const QString factory_id = default_brush_tip_id(factory_tip);
        std::vector<Candidate> candidates;
        for (const BrushTipEntry& entry : entries_) {
            // An entry already marked for removal under an earlier factory tip must not become a
            // candidate again, where it could be queued twice or chosen as the copy to keep.
            if (removals.contains(entry.id)) {
                continue;
            }
            // This only gathers candidates, accepting either folder label and either name. The
            // later field comparison requires equal names and folders, so two copies filed under
            // different labels both survive.
            const bool in_folder = entry.folder == folder || entry.folder == untranslated_folder;
            const bool named = entry.name == factory_tip.name || entry.name == factory_tip.source_name;
            if (entry.id == factory_id || (in_folder && named)) {
                const QDateTime time = QFileInfo(png_path(entry.id)).lastModified();
                candidates.push_back({entry.id, time.isValid() ? time.toMSecsSinceEpoch() : 0, time.isValid()});
            }
        }
        if (candidates.size() < 2) {
            continue;
        }
        // The order decides which copy is kept: the factory id first, then files without a
        // readable time, then the older file. With times 100, none and 50 and no factory id, the
        // order is none, 50, 100. The id breaks ties, so the choice does not depend on list order.
        std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
            if ((a.id == factory_id) != (b.id == factory_id)) {
                return a.id == factory_id;
            }
            if (a.has_time != b.has_time) {
                return !a.has_time;
            }
            if (a.time != b.time) {
                return a.time < b.time;
            }
            return QString::compare(a.id, b.id, Qt::CaseSensitive) < 0;
        });
        std::vector<bool> marked(candidates.size(), false);
        // Each unmarked candidate is compared with the ones after it, so several distinct variants
        // can survive. If A differs from B and C but B equals C, A and B are kept and C is merged
        // into B.
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (marked[k]) {
                continue;
            }
            const BrushTipEntry* kept = find_entry(candidates[k].id);
            if (kept == nullptr) {
                continue;
            }
            for (std::size_t d = k + 1; d < candidates.size(); ++d) {
                const BrushTipEntry* copy = marked[d] ? nullptr : find_entry(candidates[d].id);
                if (copy == nullptr) {
                    continue;
                }
                // The fields are compared before the pixels because they are in memory already,
                // while `tip` may have to read and decode a PNG.
                const bool same_fields =
                    copy->name == kept->name && copy->folder == kept->folder && copy->spacing == kept->spacing &&
                    copy->base_angle == kept->base_angle && copy->base_roundness == kept->base_roundness &&
                    copy->tool_flow == kept->tool_flow && copy->tool_airbrush == kept->tool_airbrush &&
                    copy->image_size == kept->image_size && persisted_dynamics_equal(copy->dynamics, kept->dynamics);
                if (!same_fields) {
                    continue;
                }
                const std::shared_ptr<const BrushTip> kept_tip = tip(kept->id);
                const std::shared_ptr<const BrushTip> copy_tip = tip(copy->id);
                if (kept_tip != nullptr && copy_tip != nullptr && !brush_tips::same_pixels(*kept_tip, *copy_tip)) {
                    continue;
                }
                marked[d] = true;
                removals.append(copy->id);
                // The pair is recorded before `remove_tips` emits `changed`, so a listener that
                // finds its tip gone can already look up the kept one.
                merged_duplicates_.emplace_back(copy->id, kept->id);
            }
        }
    }
    return removals.isEmpty() ? 0 : remove_tips(removals);
}

int BrushTipLibrary::apply_default_tip_dynamics() {
    const QString folder = default_brush_tips_folder_name();
    const std::vector<DefaultBrushTipRecipe> factory_tips = generate_default_brush_tips();
    int changed_count = 0;
    for (const DefaultBrushTipRecipe& factory_tip : factory_tips) {
        if (brush_dynamics_is_default(factory_tip.dynamics)) {
            continue;
        }
        const BrushTipEntry* found = matching_entry(entries_, factory_tip, default_brush_tip_id(factory_tip), folder);
        // A tip whose dynamics, base angle or base roundness differ from the defaults is taken as
        // adjusted by the user and left alone. This also makes a second call a no-op for tips that
        // were filled by the first.
        if (found == nullptr || !brush_dynamics_is_default(found->dynamics) || found->base_angle != 0.0 ||
            found->base_roundness != 100.0) {
            continue;
        }
        BrushTipEntry* entry = mutable_entry(found->id);
        if (store_entry_change(*entry, [&](BrushTipEntry& copy) { copy.dynamics = factory_tip.dynamics; },
                               sidecar_writer())) {
            ++changed_count;
        }
    }
    if (changed_count > 0) {
        emit changed();
    }
    return changed_count;
}

QString BrushTipLibrary::merged_duplicate_tip(const QString& id) const {
    for (const auto& [removed, kept] : merged_duplicates_) {
        if (removed == id) {
            return kept;
        }
    }
    // An id that was never merged gives an empty string, so the caller can tell it apart from a
    // merged one.
    return {};
}

}  // namespace velmor::ui
