/*
 * Implements a font combo box whose drop-down is a searchable, filterable popup with a preview,
 * built anew each time it is shown. The popup's widgets feed one filter object, which turns the
 * search text, style, language and favorites state into a flat list of header and family rows and
 * hands them to the list model. Style data not yet cached is read in short timer slices, and the
 * list is rebuilt as results arrive. A picked row goes back through the combo, which sets the font
 * and emits activated. The combo's items stay stored family names while its edit field shows
 * display names, so code that needs the family goes through row_family().
 */
#include "ui/fonts/font_picker.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/font_picker_p.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Time in milliseconds after the popup closes under the cursor during which showPopup() ignores a
// request, so the click that closed the popup does not open it again.
constexpr qint64 kReopenGuardMs = 299;
// Milliseconds that one timer tick may spend reading font styles before it returns to the event
// loop. It is checked between families, so one slow family can run past it.
constexpr int kStyleSliceMs = 11;
// Least time in milliseconds between two list rebuilds while styles are still being read.
// Rebuilding on each tick would cost far more than the reading gains and make the list jump.
constexpr qint64 kRebuildSpacingMs = 400;

// A count of -1 means the text has no plural form; a count of 0 or more replaces %n in the
// translation.
QString picker_tr(const char* text, int count = -1) { return font_picker_tr(text, count); }

// The switch has no default, so a compiler that checks enum switches can report a new filter
// without a label. A value outside the enumerators gets an empty text.
QString style_filter_label(FontStyleFilter filter) {
    switch (filter) {
        case FontStyleFilter::All: return picker_tr("All Styles");
        case FontStyleFilter::Serif: return picker_tr("Serif");
        case FontStyleFilter::SansSerif: return picker_tr("Sans Serif");
        case FontStyleFilter::SlabSerif: return picker_tr("Slab Serif");
        case FontStyleFilter::Script: return picker_tr("Script");
        case FontStyleFilter::Decorative: return picker_tr("Decorative");
        case FontStyleFilter::Symbol: return picker_tr("Symbol");
        case FontStyleFilter::Monospace: return picker_tr("Monospace");
        case FontStyleFilter::Variable: return picker_tr("Variable");
        case FontStyleFilter::Other: return picker_tr("Other");
    }
    return {};
}

QIcon missing_font_badge_icon(const QWidget& widget) {
    const double ratio = std::max(1.0, widget.devicePixelRatioF());
    const int side = static_cast<int>(std::ceil(16.0 * ratio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = theme().icon_warning;
    QPen pen(colour, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(colour);
    QPainterPath triangle;
    triangle.moveTo(8, 1.5);
    triangle.lineTo(15, 15.5);
    triangle.lineTo(1, 15.5);
    triangle.closeSubpath();
    painter.drawPath(triangle);
    // Clear mode erases instead of painting, so the two bars of the exclamation mark become holes
    // in the triangle and show whatever background the icon is drawn on.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(7, 6, 2, 5));
    painter.drawRect(QRectF(7, 12, 2, 2));
    // The painter must be finished with the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

// The cast is unchecked, so callers must first make sure that the event is a key press or release.
// Both callers in this file test the type earlier in the same condition.
bool is_return_key(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

FontListRow list_row(int kind, const QString& text, bool recent = false, int section = -1, const QString& detail = {},
                     bool removable = false) {
    return FontListRow{kind, text, recent, section, detail, removable};
}

bool is_family_row(const QModelIndex& index) {
    return index.isValid() && index.data(KindRole).toInt() == FontListRowKind::Family;
}

}  // namespace

// ---- Helpers ----

QString font_picker_tr(const char* text, int count) {
    return QCoreApplication::translate("velmor::ui::FontPickerCombo", text, nullptr, count);
}

// Tells apart the copies of one family that can stand in several parts of the list: extra section
// n gives n + 1, the recent rows give 0, and the main list or an invalid index gives -1. So a row
// of the first extra section has zone 1. The section is tested first and wins over the recent
// flag.
int row_zone(const QModelIndex& index) {
    if (!index.isValid()) {
        return -1;
    }
    const int section = index.data(SectionRole).toInt();
    if (section >= 0) {
        return section + 1;
    }
    return index.data(RecentRole).toBool() ? 0 : -1;
}

// Makes the nearest family row in the direction of step current, starting one step past from_row
// and passing over headers and messages. Starting at -1 with step 1 finds the first family row.
// Returns false and leaves the view as it was when there is none, so the current row stays put at
// either end.
bool step_to_family_row(QAbstractItemView& view, int from_row, int step) {
    QAbstractItemModel* model = view.model();
    if (model == nullptr || step == 0) {
        return false;
    }
    const int count = model->rowCount();
    for (int row = from_row + step; row >= 0 && row < count; row += step) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(KindRole).toInt() != FontListRowKind::Family) {
            continue;
        }
        view.setCurrentIndex(index);
        view.scrollTo(index, QAbstractItemView::EnsureVisible);
        // Going up to row 0 or 1 also scrolls to the very top. Otherwise the header in row 0,
        // which can't become current itself, would stay out of sight above the first family.
        if (step < 0 && row <= 1) {
            view.scrollToTop();
        }
        return true;
    }
    return false;
}

// Share of the work already done: 30 pending of 120 gives (120 - 30) * 100 / 120 = 75. A total
// below 1 counts as 1 to avoid dividing by zero, and the 64-bit product can't overflow for int
// inputs.
int style_reading_percent(int pending, int total) {
    const int t = std::max(total, 1);
    return static_cast<int>((static_cast<qint64>(t) - pending) * 100 / t);
}

QPainterPath star_path(QPointF centre, double outer_radius) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double angle = (-90.0 + 36.0 * i) * std::numbers::pi / 180.0;
        const double radius = i % 2 == 0 ? outer_radius : 0.42 * outer_radius;
        const QPointF vertex(centre.x() + radius * std::cos(angle),
                             centre.y() + radius * std::sin(angle) + 0.08 * outer_radius);
        if (i == 0) {
            path.moveTo(vertex);
        } else {
            path.lineTo(vertex);
        }
    }
    path.closeSubpath();
    return path;
}

// The on state is a filled star in the favorite colour; the off state is an outline in the text
// colour with a slightly thicker pen, so that it stays visible without a fill.
QIcon favorites_toggle_icon(bool on) {
    return themed_glyph_icon(on ? QStringLiteral("font-favorites-on") : QStringLiteral("font-favorites-off"), 16,
                             on ? &ThemePalette::font_favorite_star : &ThemePalette::text_primary,
                             [on](QPainter& painter, const QColor& colour) {
                                 painter.setRenderHint(QPainter::Antialiasing);
                                 QPen pen(colour, on ? 1.0 : 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                                 painter.setPen(pen);
                                 painter.setBrush(on ? QBrush(colour) : QBrush(Qt::NoBrush));
                                 painter.drawPath(star_path(QPointF(8, 8), 7));
                             });
}

// ---- Models ----

int FontListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

// DisplayRole returns the stored family name, which is the key used for picking, favorites and
// finding a row again; the name meant for reading comes from DisplayNameRole. Headers and messages
// answer the family roles with neutral values, except that RecentRole passes the row's flag
// through, so the recent header reports it too.
QVariant FontListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const FontListRow& row = rows[static_cast<std::size_t>(index.row())];
    const bool family = row.kind == FontListRowKind::Family;
    switch (role) {
        case Qt::DisplayRole: return row.text;
        case KindRole: return row.kind;
        case RecentRole: return row.recent;
        case FavoriteRole: return family && favorites != nullptr && favorites->contains(row.text);
        case DisplayNameRole:
            return family && display_names != nullptr ? display_names->display_name(row.text) : row.text;
        case SectionRole: return family ? row.section : -1;
        case DetailRole: return row.detail;
        case RemovableRole: return family && (row.recent || row.removable);
        default: return {};
    }
}

// Headers and messages are neither enabled nor selectable, so the view treats them as passive rows
// between the families.
Qt::ItemFlags FontListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return Qt::NoItemFlags;
    }
    if (rows[static_cast<std::size_t>(index.row())].kind != FontListRowKind::Family) {
        return Qt::ItemNeverHasChildren;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

// A reset makes the views drop their current index, selection and persistent indexes. A caller
// that wants to keep the current row has to note it by name first and look it up afterwards, as
// rebuild() does. The old rows are freed with the parameter, after the reset has ended.
void FontListModel::replace_rows(std::vector<FontListRow> new_rows) {
    beginResetModel();
    rows.swap(new_rows);
    endResetModel();
}

// Strips the foundry from both the display and the edit role, so that the text shown, the text
// searched by findText() and the text put into the edit field agree.
QVariant FoundryFreeFamilyModel::data(const QModelIndex& index, int role) const {
    const QVariant value = QStringListModel::data(index, role);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return font_family_without_foundry(value.toString());
    }
    return value;
}

// Two entries that differ only in foundry, such as "Name [One]" and "Name [Two]", look the same
// once stripped. The later one is disabled and the first stays usable. The test looks just at the
// row directly above, so it depends on such entries being neighbours.
Qt::ItemFlags FoundryFreeFamilyModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QStringListModel::flags(index);
    if (index.isValid() && index.row() >= 1) {
        const QString shown = data(index, Qt::DisplayRole).toString();
        const QString above = data(this->index(index.row() - 1, 0), Qt::DisplayRole).toString();
        if (shown.compare(above, Qt::CaseInsensitive) == 0) {
            flags &= ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
    }
    return flags;
}

// ---- Filter ----

FontListFilter::FontListFilter(FontPickerCombo& picker, QListView& list, QLineEdit& search, QComboBox& style,
                               QComboBox& language, QLabel& status, QToolButton& hidden_matches, QObject* parent)
    : QObject(parent),
      combo(picker),
      view(list),
      search_edit(search),
      style_combo(style),
      language_combo(language),
      status_label(status),
      hidden_matches_button(hidden_matches),
      display_names(font_display_names()) {
    QStringList listed;
    QAbstractItemModel* combo_model = combo.model();
    for (int row = 0; row < combo_model->rowCount(); ++row) {
        listed.append(combo_model->index(row, 0).data(Qt::DisplayRole).toString());
    }
    // Foundries and twins are removed before sorting, and this list is what the popup works with
    // from here on. Stored names are mapped with row_family() below so that they compare equal to
    // its entries.
    families = display_names.sorted(display_names.without_twins(font_families_without_foundries(listed)));
    const QSet<QString> listed_set(families.cbegin(), families.cend());
    // Recent families keep their stored order. A font that is no longer installed is left out, and
    // two stored names that map to the same row family yield one entry, at the earlier position.
    for (const QString& stored : stored_recent_font_families()) {
        const QString family = display_names.row_family(stored);
        if (listed_set.contains(family) && !recent_families.contains(family)) {
            recent_families.append(family);
        }
    }
    for (const QString& stored : stored_favorite_font_families()) {
        const QString family = display_names.row_family(stored);
        if (listed_set.contains(family)) {
            favorites.insert(family);
        }
    }
    // The sections are copied, with rows that are not installed or repeat an earlier one dropped.
    // A section is added even when no row is left, so its index here stays the same as in the
    // combo's extra_sections(), which is the index that row_zone() and remove_extra_section_row()
    // work with.
    for (const FontPickerSection& extra : combo.extra_sections()) {
        FontPickerSection section{extra.title, {}, extra.on_remove, extra.remove_tooltip};
        for (const FontPickerSectionRow& row : extra.rows) {
            const QString family = display_names.row_family(row.family);
            const bool taken = std::any_of(section.rows.cbegin(), section.rows.cend(),
                                           [&](const FontPickerSectionRow& kept) { return kept.family == family; });
            if (listed_set.contains(family) && !taken) {
                section.rows.push_back({family, row.detail});
            }
        }
        sections.push_back(std::move(section));
    }
    model = new FontListModel(this);
    // The model gets pointers to the filter's own data rather than copies, so a change to the
    // favorites set is seen the next time a row is painted, without new rows.
    model->favorites = &favorites;
    model->display_names = &display_names;
    // An interval of 0 fires once per pass of the event loop, after waiting window events, so
    // input and painting go on between slices.
    style_timer.setInterval(0);
    connect(&style_timer, &QTimer::timeout, this, &FontListFilter::read_styles_step);
}

// False has two meanings: the family is rejected, or its style is not known yet and it has been
// added to pending_styles. A caller that must tell them apart compares the size of pending_styles
// before and after. The language is tested first, so no style is read for a family that the
// language filter drops anyway. The contents of language_families must already belong to system,
// which rebuild() takes care of.
bool FontListFilter::passes_filters(const QString& family, FontStyleFilter style,
                                    std::optional<QFontDatabase::WritingSystem> system) {
    if (system && !language_families.contains(family)) {
        return false;
    }
    FontStyleIndex& index = FontStyleIndex::instance();
    if (font_style_filter_reads_tables(style)) {
        if (const std::optional<FontFamilyTraits> traits = index.cached(family)) {
            return index.matches(style, family, *traits);
        }
        pending_styles.append(family);
        return false;
    }
    // Filters that don't need the font tables are decided at once, with empty traits in place of
    // the real ones.
    return index.matches(style, family, FontFamilyTraits{});
}

// Builds the whole row list from the current filter state, then restores the current row and
// starts or stops the style reading. The current family, its zone and the scroll position are read
// first because replacing the rows resets them in the view. With keep_scroll the old scroll value
// is put back; otherwise the list scrolls to the row found again.
void FontListFilter::rebuild(bool keep_scroll) {
    const int scroll = view.verticalScrollBar()->value();
    const QModelIndex current = view.currentIndex();
    const QString previous = is_family_row(current) ? current.data(Qt::DisplayRole).toString() : QString();
    const int previous_zone = row_zone(current);

    const FontStyleFilter style = font_style_filter_from_token(style_combo.currentData().toString());
    const std::optional<QFontDatabase::WritingSystem> system =
        writing_system_from_token(language_combo.currentData().toString());
    const QString search = search_edit.text().trimmed();
    // Asking the font database for the families of a writing system is kept for when the language
    // really changes. Typing in the search field reuses the set, and "All Languages" leaves it
    // untouched for a later return to the same language.
    if (system && system != language_families_system) {
        const QStringList supporting = font_families_without_foundries(QFontDatabase::families(*system));
        language_families = QSet<QString>(supporting.cbegin(), supporting.cend());
        language_families_system = system;
    }

    pending_styles.clear();
    std::vector<FontListRow> rows;
    const auto family_row = [](const QString& family) { return list_row(FontListRowKind::Family, family); };
    const auto matches_search = [&](const QString& family) {
        return search.isEmpty() || display_names.matches_search(family, search);
    };
    if (favorites_only) {
        rows.push_back(list_row(FontListRowKind::FavoritesHeader, picker_tr("Favorites")));
        for (const QString& family : families) {
            if (favorites.contains(family) && matches_search(family) && passes_filters(family, style, system)) {
                rows.push_back(family_row(family));
            }
        }
        // One row means that just the header is there. The message waits until no style is
        // pending, since a favorite still being read may yet turn up.
        if (rows.size() == 1 && pending_styles.isEmpty()) {
            rows.push_back(list_row(FontListRowKind::Message,
                                    favorites.isEmpty()
                                        ? picker_tr("No favorites yet. Click the star beside a font to add it.")
                                        : picker_tr("No favorite fonts match the search or filters.")));
        }
    } else if (search.isEmpty()) {
        // Rows are collected first so that a section whose fonts are all filtered out gets no
        // header. Each row carries the section's index, and it is removable when the section has a
        // remove callback.
        for (std::size_t i = 0; i < sections.size(); ++i) {
            std::vector<FontListRow> collected;
            for (const FontPickerSectionRow& row : sections[i].rows) {
                if (passes_filters(row.family, style, system)) {
                    collected.push_back(list_row(FontListRowKind::Family, row.family, false, static_cast<int>(i),
                                                 row.detail, static_cast<bool>(sections[i].on_remove)));
                }
            }
            if (!collected.empty()) {
                rows.push_back(list_row(FontListRowKind::SectionHeader, sections[i].title));
                rows.insert(rows.end(), collected.begin(), collected.end());
            }
        }
        std::vector<FontListRow> recent;
        for (const QString& family : recent_families) {
            if (passes_filters(family, style, system)) {
                recent.push_back(list_row(FontListRowKind::Family, family, true));
            }
        }
        if (!recent.empty()) {
            rows.push_back(list_row(FontListRowKind::RecentHeader, picker_tr("Recent"), true));
            rows.insert(rows.end(), recent.begin(), recent.end());
        }
        // The "All Fonts" header is needed only as a divider. When no section and no recent font
        // stands above, the main list starts at row 0 without a header.
        if (!rows.empty()) {
            rows.push_back(list_row(FontListRowKind::AllFontsHeader, picker_tr("All Fonts")));
        }
    }

    // Counts families that match the search but fail the style or language filter. One whose style
    // is still pending adds to pending_styles and is not counted: of 12 matches with 9 shown, 1
    // pending and 2 rejected, the button says 2. In favorites mode the rows were already added
    // above, so this loop merely counts.
    int hidden = 0;
    if (!search.isEmpty()) {
        for (const QString& family : families) {
            if ((favorites_only && !favorites.contains(family)) || !matches_search(family)) {
                continue;
            }
            const qsizetype pending_before = pending_styles.size();
            if (passes_filters(family, style, system)) {
                if (!favorites_only) {
                    rows.push_back(family_row(family));
                }
            } else if (pending_styles.size() == pending_before) {
                ++hidden;
            }
        }
    } else if (!favorites_only) {
        for (const QString& family : families) {
            if (passes_filters(family, style, system)) {
                rows.push_back(family_row(family));
            }
        }
    }
    // A family can be queued more than once in a rebuild, by its recent, section and main rows or
    // by the two favorites loops. Without this it would be read repeatedly and distort the
    // progress figure.
    pending_styles.removeDuplicates();
    model->replace_rows(std::move(rows));

    hidden_matches_button.setText(picker_tr("More matches with All Styles and All Languages: %n", hidden));
    hidden_matches_button.setVisible(hidden > 0);

    // A family may be listed in several zones. The copy in the zone that was current before is
    // preferred, and the first copy in the list is the fallback, so the current row doesn't jump
    // from "All Fonts" to "Recent" on a rebuild.
    bool placed = false;
    if (!previous.isEmpty()) {
        QModelIndex first_match;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (!is_family_row(index) || index.data(Qt::DisplayRole).toString() != previous) {
                continue;
            }
            if (row_zone(index) == previous_zone) {
                first_match = index;
                break;
            }
            if (!first_match.isValid()) {
                first_match = index;
            }
        }
        if (first_match.isValid()) {
            view.setCurrentIndex(first_match);
            placed = true;
            if (keep_scroll) {
                view.verticalScrollBar()->setValue(scroll);
            } else {
                view.scrollTo(first_match, QAbstractItemView::EnsureVisible);
            }
        }
    }
    // When the previous family is gone, or there was none, the first family row becomes current,
    // so that Enter in the search field picks the top match.
    if (!placed) {
        step_to_family_row(view, -1, 1);
        if (keep_scroll) {
            view.verticalScrollBar()->setValue(scroll);
        }
    }

    // The total keeps the largest backlog seen until all reading is done. If 80 were pending and
    // 60 are left, the label shows 25%; using the current backlog as the total would put it back
    // to 0% at each rebuild.
    progress_total = std::max(progress_total, static_cast<int>(pending_styles.size()));
    if (!pending_styles.isEmpty()) {
        show_progress();
        // A running timer is left alone so that its spacing clock isn't restarted by rebuilds that
        // come from typing.
        if (!style_timer.isActive()) {
            rebuild_clock.start();
            style_timer.start();
        }
    } else {
        style_timer.stop();
        status_label.hide();
        progress_total = 0;
    }
}

void FontListFilter::show_progress() {
    status_label.setText(picker_tr("Reading font styles... %1%")
                             .arg(style_reading_percent(static_cast<int>(pending_styles.size()), progress_total)));
    status_label.show();
}

// One timer tick: classifies pending families until the slice is used up, then shows the progress
// and returns. When enough time has passed it also rebuilds the list, so that matching fonts
// appear while reading goes on; that rebuild makes a new pending list from what the index still
// lacks.
void FontListFilter::read_styles_step() {
    QElapsedTimer slice;
    slice.start();
    FontStyleIndex& index = FontStyleIndex::instance();
    while (!pending_styles.isEmpty()) {
        if (slice.elapsed() > kStyleSliceMs) {
            show_progress();
            if (rebuild_clock.elapsed() > kRebuildSpacingMs) {
                rebuild_clock.restart();
                rebuild(false);
            }
            return;
        }
        index.classify(pending_styles.takeFirst());
    }
    // The timer is stopped before the last rebuild because rebuild() may start it again if the
    // filters have come to need more styles.
    style_timer.stop();
    index.save();
    rebuild(false);
}

// ---- Popup frame and filter-list keys ----

void SizePersistingPopupFrame::closeEvent(QCloseEvent* event) {
    app_settings().setValue(QLatin1String(kFontPickerPopupSizeKey), size());
    QFrame::closeEvent(event);
}

// Handles Enter in a filter combo's own drop-down list: the press takes over the highlighted row,
// if it is enabled, and closes that list. The release is swallowed too, so neither half of the
// keystroke goes on to the watched widget. Other events pass through; the type test comes first
// because is_return_key() casts without checking.
bool ComboListEnterGuard::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !is_return_key(event)) {
        return QObject::eventFilter(watched, event);
    }
    event->accept();
    if (event->type() == QEvent::KeyPress && combo != nullptr) {
        QAbstractItemView* list = combo->view();
        const QModelIndex current = list != nullptr ? list->currentIndex() : QModelIndex();
        if (current.isValid() && (current.flags() & Qt::ItemIsEnabled)) {
            combo->setCurrentIndex(current.row());
        }
        combo->hidePopup();
    }
    return true;
}

// ---- The picker ----

FontPickerCombo::FontPickerCombo(QWidget* parent) : QFontComboBox(parent) {
    // The replacement model must be in place before the writing system is set again, since that
    // call is what fills it with families.
    setModel(new FoundryFreeFamilyModel(this));
    // The base fills whatever string-list model it has when the writing system is set.
    setWritingSystem(writingSystem());
    // Started here so that elapsed() is valid for the reopen check in showPopup() and for the time
    // noted when a popup is destroyed.
    popup_clock_.start();
    if (QLineEdit* edit = lineEdit()) {
        // Text set by code leaves the edit unmodified, while typing marks it modified. So this
        // swaps a stored family name for its display name after the combo has changed the text,
        // and never interferes with what the user is typing.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!lineEdit()->isModified()) {
                show_row_display_name(false);
                lineEdit()->setCursorPosition(0);
            }
        });
        edit->installEventFilter(this);
        // textEdited comes from user input alone, so the first typed character ends the
        // missing-font state, while set_missing_family() can set the text without triggering this.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!missing_family_.isEmpty()) {
                missing_family_.clear();
                refresh_missing_family_decoration();
            }
        });
    }
    show_row_display_name(false);
    show_name_from_start();
    connect(FontDisplayNamesNotifier::instance(), &FontDisplayNamesNotifier::changed, this,
            [this] { show_row_display_name(true); });
    connect(this, &QFontComboBox::currentFontChanged, this, [this] { set_missing_family({}, {}); });
    // Picking the row that is already current changes no font and so sends no currentFontChanged.
    // This connection clears the missing-font state in that case too.
    connect(this, &QComboBox::activated, this, [this] {
        set_missing_family({}, {});
        show_row_display_name(false);
    });
    connect(this, &QComboBox::activated, this, [this] {
        const QString family = row_family();
        // Text typed by hand need not be an installed family; it is recorded as recent only when
        // it exactly matches an item.
        if (findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
            record_recent_font_family(family);
        }
    });
}

FontPickerCombo::~FontPickerCombo() {
    if (popup_ != nullptr) {
        // Its destruction must not reach this half-destroyed picker.
        popup_->disconnect(this);
        // The frame is deleted here rather than left to the base class, which would delete its
        // children after this class's members are gone.
        delete popup_.data();
    }
}

// Replaces the stored family name in the edit field with its display name. By default it does so
// only when the field holds exactly that stored name. With replace_unedited it also replaces older
// text that the user has not touched, as needed when the display names themselves change. Nothing
// happens while a missing family is shown or when no item is current.
void FontPickerCombo::show_row_display_name(bool replace_unedited) {
    QLineEdit* edit = lineEdit();
    const QString item = itemText(currentIndex());
    if (edit == nullptr || !missing_family_.isEmpty() || item.isEmpty()) {
        return;
    }
    const QString name = font_display_names().display_name(item);
    if (edit->text() == name) {
        return;
    }
    if (edit->text() == item || (replace_unedited && !edit->isModified())) {
        // Only the combo's signals are blocked, so listeners don't take the change of spelling for
        // a new choice. The edit still emits textChanged; the handler for it comes back here and
        // returns, because the text then equals the display name.
        const QSignalBlocker blocker(this);
        edit->setText(name);
        edit->setModified(false);
        edit->setCursorPosition(0);
    }
}

void FontPickerCombo::show_name_from_start() {
    if (QLineEdit* edit = lineEdit()) {
        edit->setCursorPosition(0);
    }
}

// Gives the stored family behind what the field shows. If a missing font is shown, that is the
// item beneath it; if the text is the item's display name, it is the item; otherwise it is the
// typed text as it stands, which may match no item.
QString FontPickerCombo::row_family() const {
    const QString item = itemText(currentIndex());
    if (!missing_family_.isEmpty()) {
        return item;
    }
    const QString text = currentText();
    return !item.isEmpty() && text == font_display_names().display_name(item) ? item : text;
}

// Lets the user type a display name and press Enter. The name is translated to its stored family,
// that row is selected and activated is emitted, since setCurrentIndex() doesn't emit it. If the
// name needs no translation, or its family has no row, the base class handles the key.
bool FontPickerCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && is_return_key(event) &&
        missing_family_.isEmpty()) {
        const QString text = lineEdit()->text();
        const QString family = font_display_names().family_for_display_name(text);
        const int row = family != text ? findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
        if (row >= 0) {
            setCurrentIndex(row);
            show_row_display_name(true);
            emit activated(row);
            return true;
        }
    }
    return QFontComboBox::eventFilter(watched, event);
}

// Shows a family that isn't installed without changing the current item; an empty family ends that
// state. The shown text falls back to the family name when it is blank. A call that would change
// nothing returns early, which keeps the cursor and any typed text as they are.
void FontPickerCombo::set_missing_family(const QString& family, const QString& shown_text) {
    const QString trimmed = family.trimmed();
    QString shown;
    if (!trimmed.isEmpty()) {
        shown = shown_text.trimmed().isEmpty() ? trimmed : shown_text.trimmed();
    }
    QLineEdit* edit = lineEdit();
    if (trimmed == missing_family_ && (trimmed.isEmpty() || edit == nullptr || edit->text() == shown)) {
        return;
    }
    // Set before the text changes, because setText() triggers the textChanged handler, and
    // show_row_display_name() decides by this member whether it may replace the text.
    missing_family_ = trimmed;
    if (edit != nullptr) {
        const bool blocked = blockSignals(true);
        edit->setText(trimmed.isEmpty() ? itemText(currentIndex()) : shown);
        edit->setModified(false);
        edit->setCursorPosition(0);
        blockSignals(blocked);
        // The field now holds the stored item name, which is the condition under which this call
        // swaps in the display name.
        if (trimmed.isEmpty()) {
            show_row_display_name(false);
        }
    }
    refresh_missing_family_decoration();
}

void FontPickerCombo::refresh_missing_family_decoration() {
    QLineEdit* edit = lineEdit();
    if (edit == nullptr) {
        return;
    }
    if (!missing_family_.isEmpty()) {
        // Just the italic attribute is set on this font, so family and size are still inherited.
        // The plain QFont() further down removes the override in the same way.
        QFont italic;
        italic.setItalic(true);
        edit->setFont(italic);
        const QString tooltip = picker_tr("Font is missing on this computer: %1").arg(missing_family_);
        // An existing badge is reused with a newly drawn icon, so repeated calls don't add a
        // second one and a changed theme colour or screen ratio is picked up.
        if (missing_badge_ != nullptr) {
            missing_badge_->setIcon(missing_font_badge_icon(*this));
        } else {
            missing_badge_ = edit->addAction(missing_font_badge_icon(*this), QLineEdit::LeadingPosition);
            missing_badge_->setObjectName(QStringLiteral("textFontMissingBadge"));
        }
        missing_badge_->setToolTip(tooltip);
        edit->setToolTip(tooltip);
        return;
    }
    if (missing_badge_ != nullptr) {
        edit->removeAction(missing_badge_);
        delete missing_badge_.data();
    }
    edit->setFont(QFont());
    edit->setToolTip(QString());
}

// The badge colour, the tooltip's language and the font can go stale on these changes, so the
// decoration is made again while a missing font is shown.
void FontPickerCombo::changeEvent(QEvent* event) {
    QFontComboBox::changeEvent(event);
    if (!missing_family_.isEmpty() &&
        (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange ||
         event->type() == QEvent::StyleChange)) {
        refresh_missing_family_decoration();
    }
}

void FontPickerCombo::focusOutEvent(QFocusEvent* event) {
    QFontComboBox::focusOutEvent(event);
    show_name_from_start();
}

// An open popup works on copies made when it was built, so new sections appear the next time it is
// shown.
void FontPickerCombo::set_extra_sections(std::vector<FontPickerSection> sections) {
    extra_sections_ = std::move(sections);
}

// Removes the family from the combo's own sections, so that later popups don't list it, and then
// tells the section's owner. An index outside the list is ignored. The callback runs even if no
// row matched.
void FontPickerCombo::remove_extra_section_row(int section, const QString& family) {
    if (section < 0 || section >= static_cast<int>(extra_sections_.size())) {
        return;
    }
    FontPickerSection& target = extra_sections_[static_cast<std::size_t>(section)];
    std::erase_if(target.rows, [&](const FontPickerSectionRow& row) { return row.family == family; });
    if (target.on_remove) {
        // A copy: the callback may replace the sections.
        const auto on_remove = target.on_remove;
        on_remove(family);
    }
}

void FontPickerCombo::hidePopup() {
    if (popup_ != nullptr) {
        popup_->close();
    }
    QFontComboBox::hidePopup();
}

// Builds the popup with its widgets, connections, first list, size and position, and shows it. A
// call while one is open closes it instead, so the arrow works as a toggle. The frame deletes
// itself on close, and what was created for it goes with it; the settings carry its state over to
// the next one.
void FontPickerCombo::showPopup() {
    if (popup_ != nullptr) {
        popup_->close();
        return;
    }
    // A click on the combo while the popup is open closes the popup first and may then arrive here
    // as a new request. If the popup went away 50 ms ago with the cursor over the combo, this
    // request is dropped. The mark is cleared, so the next click opens the popup at once.
    if (popup_closed_at_ >= 0 && popup_clock_.elapsed() - popup_closed_at_ <= kReopenGuardMs) {
        popup_closed_at_ = -1;
        return;
    }
    auto* frame = new SizePersistingPopupFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setObjectName(QStringLiteral("textFontPickerPopup"));
    frame->setFrameShape(QFrame::StyledPanel);
    popup_ = frame;
    // The time is noted only if the cursor is over the combo, because a close caused by a click
    // elsewhere or by a pick in the list should not delay reopening.
    connect(frame, &QObject::destroyed, this, [this] {
        if (rect().contains(mapFromGlobal(QCursor::pos()))) {
            popup_closed_at_ = popup_clock_.elapsed();
        }
    });
    set_themed_style(
        *frame, QStringLiteral(
                    "QFrame#textFontPickerPopup { background: @field_bg_large; border: 1px solid @field_inset_border; }"
                    "QFrame#textFontPickerPopup QListView { background: @popup_list_bg; color: @text_primary; "
                    "border: 1px solid @field_inset_border; outline: none; }"
                    "QToolButton#textFontPickerHiddenMatchesButton { color: @text_secondary; border: none; "
                    "background: transparent; padding: 0px 2px; }"
                    "QToolButton#textFontPickerHiddenMatchesButton:hover { color: @text_primary; text-decoration: "
                    "underline; }"));

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);
    layout->addLayout(top);

    auto* search = new QLineEdit(frame);
    search->setObjectName(QStringLiteral("textFontPickerSearchEdit"));
    search->setPlaceholderText(picker_tr("Search fonts..."));
    search->setClearButtonEnabled(true);
    top->addWidget(search, 1);

    QSettings settings = app_settings();
    auto* style = new QComboBox(frame);
    style->setObjectName(QStringLiteral("textFontPickerStyleCombo"));
    style->setToolTip(picker_tr("Show only fonts of this style"));
    style->setFocusPolicy(Qt::NoFocus);
    style->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const FontStyleFilter filter : font_style_filters()) {
        style->addItem(style_filter_label(filter), font_style_filter_token(filter));
    }
    // The stored token is converted to a filter and back, which turns it into one that the combo
    // can hold. If it still isn't found, findData() gives -1 and the first entry is used.
    const QString stored_style = font_style_filter_token(
        font_style_filter_from_token(settings.value(QLatin1String(kFontPickerStyleFilterKey)).toString()));
    style->setCurrentIndex(std::max(0, style->findData(stored_style)));
    top->addWidget(style);

    auto* language = new QComboBox(frame);
    language->setObjectName(QStringLiteral("textFontPickerLanguageCombo"));
    language->setToolTip(picker_tr("Show only fonts that support this language"));
    language->setFocusPolicy(Qt::NoFocus);
    language->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    language->setMinimumContentsLength(9);
    language->addItem(picker_tr("All Languages"), writing_system_token(QFontDatabase::Any));
    std::vector<std::pair<QString, QString>> systems;
    for (const QFontDatabase::WritingSystem system : QFontDatabase::writingSystems()) {
        if (system != QFontDatabase::Any) {
            systems.emplace_back(QFontDatabase::writingSystemName(system), writing_system_token(system));
        }
    }
    // The names are translated, so they are sorted by the rules of the user's locale instead of by
    // character code. "All Languages" was added before and stays at index 0.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(systems.begin(), systems.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    for (const auto& [label, token] : systems) {
        language->addItem(label, token);
    }
    language->setCurrentIndex(
        std::max(0, language->findData(settings.value(QLatin1String(kFontPickerLanguageFilterKey)).toString())));
    // The combo itself is kept to about nine characters, so its list is widened to the longest
    // language name plus some room for margins and the scroll bar.
    if (language->view() != nullptr) {
        language->view()->setMinimumWidth(language->view()->sizeHintForColumn(0) + 24);
    }
    top->addWidget(language);

    const bool favorites_only = settings.value(QLatin1String(kFontPickerFavoritesOnlyKey), false).toBool();
    auto* favorites = new QToolButton(frame);
    favorites->setObjectName(QStringLiteral("textFontPickerFavoritesButton"));
    favorites->setToolTip(picker_tr("Show only favorite fonts"));
    favorites->setFocusPolicy(Qt::NoFocus);
    favorites->setCheckable(true);
    favorites->setAutoRaise(true);
    favorites->setIconSize(QSize(16, 16));
    favorites->setChecked(favorites_only);
    favorites->setIcon(favorites_toggle_icon(favorites_only));
    top->addWidget(favorites);

    // The Enter guard is installed on both the list and its window, since either can be the one
    // that receives the key.
    for (QComboBox* filter : {style, language}) {
        use_scrolling_list_popup(*filter, 14);
        auto* guard = new ComboListEnterGuard(*filter, filter);
        if (QAbstractItemView* list = filter->view()) {
            list->installEventFilter(guard);
            if (QWidget* window = list->window()) {
                window->installEventFilter(guard);
            }
        }
    }

    auto* status = new QLabel(frame);
    status->setObjectName(QStringLiteral("textFontPickerStatusLabel"));
    status->setFont(scaled_font(font(), 0.9));
    status->hide();
    layout->addWidget(status);

    auto* hidden_matches = new QToolButton(frame);
    hidden_matches->setObjectName(QStringLiteral("textFontPickerHiddenMatchesButton"));
    hidden_matches->setToolTip(picker_tr("Set Style and Language to All"));
    hidden_matches->setFocusPolicy(Qt::NoFocus);
    hidden_matches->setAutoRaise(true);
    hidden_matches->setCursor(Qt::PointingHandCursor);
    hidden_matches->setFont(scaled_font(font(), 0.9));
    hidden_matches->hide();

    auto* list = new QListView(frame);
    list->setObjectName(QStringLiteral("textFontPickerList"));
    // The frame owns the filter, so its timer and data end with the popup. The list must have this
    // model before its selection model is connected below, as setModel() replaces the selection
    // model.
    auto* filter = new FontListFilter(*this, *list, *search, *style, *language, *status, *hidden_matches, frame);
    list->setModel(filter->model);
    auto* buttons = new RowButtonController(*list, *filter, list);
    list->viewport()->installEventFilter(buttons);
    list->setItemDelegate(new FontListDelegate(*this, &buttons->hovered, list));
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list, like the filter controls, takes no focus, so typing keeps going to the search
    // field.
    list->setFocusPolicy(Qt::NoFocus);
    list->setMouseTracking(true);
    list->viewport()->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->setMinimumSize(240, 120);
    layout->addWidget(list, 1);
    layout->addWidget(hidden_matches, 0, Qt::AlignLeft);

    auto* preview = new FontPreviewPane(*this, frame);
    preview->setObjectName(QStringLiteral("textFontPickerPreview"));
    preview->setFixedHeight(136);
    layout->addWidget(preview);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    bottom->addWidget(new VisibleSizeGrip(frame), 0, Qt::AlignBottom);
    layout->addLayout(bottom);

    search->installEventFilter(new SearchKeyForwarder(*list, search));

    // Pointing at a row and moving to it with the keys both update the preview. Over a header the
    // last family stays.
    const auto preview_row = [preview](const QModelIndex& index) {
        if (is_family_row(index)) {
            preview->set_family(index.data(Qt::DisplayRole).toString());
        }
    };
    connect(list, &QListView::entered, frame, preview_row);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, frame,
            [preview_row](const QModelIndex& index) { preview_row(index); });
    const auto rebuild_after_filter_change = [filter, search](QComboBox* combo, const char* key) {
        app_settings().setValue(QLatin1String(key), combo->currentData().toString());
        filter->rebuild(false);
        search->setFocus();
    };
    // These connections are made after the combos and the button have their stored values, so
    // setting up the popup neither writes the settings nor triggers extra rebuilds.
    connect(search, &QLineEdit::textChanged, frame, [filter] { filter->rebuild(false); });
    connect(style, &QComboBox::currentIndexChanged, frame,
            [=] { rebuild_after_filter_change(style, kFontPickerStyleFilterKey); });
    connect(language, &QComboBox::currentIndexChanged, frame,
            [=] { rebuild_after_filter_change(language, kFontPickerLanguageFilterKey); });
    connect(hidden_matches, &QToolButton::clicked, frame, [=] {
        style->setCurrentIndex(0);
        language->setCurrentIndex(0);
        search->setFocus();
    });
    connect(favorites, &QToolButton::toggled, frame, [=](bool on) {
        app_settings().setValue(QLatin1String(kFontPickerFavoritesOnlyKey), on);
        favorites->setIcon(favorites_toggle_icon(on));
        if (filter->favorites_only != on) {
            filter->favorites_only = on;
            filter->rebuild(false);
        }
        search->setFocus();
    });
    connect(list, &QListView::clicked, frame, [this](const QModelIndex& index) { pick_row(index); });
    connect(search, &QLineEdit::returnPressed, frame, [this, list] { pick_row(list->currentIndex()); });

    filter->favorites_only = favorites->isChecked();
    filter->rebuild(false);
    // The rebuild made the first family row current, as it does when nothing was. That is undone
    // here so that the row of the picker's own family can be looked up instead.
    list->clearSelection();
    list->setCurrentIndex(QModelIndex());

    const QString family = filter->display_names.row_family(row_family());
    bool placed = false;
    bool has_section_headers = false;
    for (int row = 0; row < filter->model->rowCount(); ++row) {
        has_section_headers = has_section_headers ||
                              filter->model->index(row, 0).data(KindRole).toInt() == FontListRowKind::SectionHeader;
    }
    // The first copy from the top wins, so a section or recent row comes before the one in the
    // main list. For those zones, or when extra sections exist, the list stays at the top to keep
    // the headers in view; otherwise the row is centred.
    for (int row = 0; row < filter->model->rowCount() && !placed; ++row) {
        const QModelIndex index = filter->model->index(row, 0);
        if (is_family_row(index) && index.data(Qt::DisplayRole).toString() == family) {
            list->setCurrentIndex(index);
            if (row_zone(index) != -1 || has_section_headers) {
                list->scrollToTop();
            } else {
                list->scrollTo(index, QAbstractItemView::PositionAtCenter);
            }
            placed = true;
        }
    }
    if (!placed) {
        step_to_family_row(*list, -1, 1);
    }
    // Set last, because making a row current has already changed the preview. This shows the
    // picker's family even when the filters hide it from the list.
    preview->set_family(family);

    // The style sheet's borders count towards the minimum.
    frame->ensurePolished();
    layout->activate();
    const QSize minimum = layout->minimumSize();
    const QSize stored = settings.value(QLatin1String(kFontPickerPopupSizeKey), QSize(-1, -1)).toSize();
    // No stored size reads as -1 by -1 and gives the default: at least 440 wide, 520 high and as
    // wide as the combo. A stored size is raised to the layout's minimum, which can grow with the
    // language or the font.
    if (stored.width() < 0 || stored.height() < 0) {
        frame->resize(std::max({width(), minimum.width(), 440}), std::max(minimum.height(), 520));
    } else {
        frame->resize(std::max(stored.width(), minimum.width()), std::max(stored.height(), minimum.height()));
    }
    QPoint position = mapToGlobal(QPoint(0, height()));
    if (const QScreen* shown_on = screen()) {
        const QRect area = shown_on->availableGeometry();
        // The popup opens below the combo unless it would pass the bottom of the screen. With the
        // combo at y 900, 30 high, a 520 high frame and a screen bottom of 1079, 930 + 520 is too
        // far, so it goes above, at 900 - 520 = 380. It is also moved left as far as needed to
        // keep its right edge on the screen.
        if (position.y() + frame->height() > area.bottom()) {
            position.setY(mapToGlobal(QPoint(0, 0)).y() - frame->height());
        }
        position.setX(std::min(position.x(), area.right() - frame->width()));
    }
    frame->move(position);
    frame->show();
    search->setFocus();
}

// Applies a row from the popup list. The family is copied out of the index first, because the
// popup and its model go away on close. A header, an invalid index or a family without a combo
// item leaves everything as it is, with the popup still open.
void FontPickerCombo::pick_row(const QModelIndex& index) {
    if (!is_family_row(index)) {
        return;
    }
    const QString family = index.data(Qt::DisplayRole).toString();
    const int row = findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row < 0) {
        return;
    }
    // The frame is hidden first and closed at the end, so it is off the screen while the font is
    // applied. The guarded pointer becomes null if a signal handler destroys the frame in the
    // meantime.
    const QPointer<QFrame> open = popup_;
    if (open != nullptr) {
        open->hide();
    }
    setCurrentIndex(row);
    // Choosing the row that is already current makes setCurrentIndex() do nothing, though the font
    // may still name another family first. In that case the family is set on the font directly,
    // keeping its other attributes.
    if (!family.isEmpty() && currentFont().families().value(0) != family) {
        QFont chosen = currentFont();
        chosen.setFamilies({family});
        setCurrentFont(chosen);
    }
    setFocus();
    // setCurrentIndex() does not emit activated, so it is sent here; the handlers from the
    // constructor then clear the missing-font state and record the family as recent.
    emit activated(currentIndex());
    if (open != nullptr) {
        open->close();
    }
}

}  // namespace velmor::ui
