/*
 * Answers questions about a book project and edits its scans in memory, without reading image
 * files. The page order is project.pages when that is set and is otherwise generated from the
 * scans and covers. Scan pages refer to their scan by index into project.scans, so removing scans
 * has to renumber the pages as well, which remove_book_scans does in one step. The reading
 * direction decides which side of a spread comes first and which half of a shared cover is the
 * front.
 */
#include "ui/book/book_project.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace velmor::ui {

namespace {

bool front_cover_exists(const BookProject& project) { return project.cover.has_value(); }

// Unless the covers are separate, one cover record holds both front and back, so its presence is
// enough for either.
bool back_cover_exists(const BookProject& project) {
    return project.cover_style == BookCoverStyle::separate ? project.back_cover.has_value() : project.cover.has_value();
}

// A cover page belongs to no scan, hence the index -1; its side carries no meaning.
BookPageRef cover_page(BookPageKind kind) { return BookPageRef{kind, -1, BookPageSide::left, 0, std::nullopt}; }

bool use_includes(BookPageUse use, BookPageSide side) {
    return use == BookPageUse::both || (use == BookPageUse::left && side == BookPageSide::left) ||
           (use == BookPageUse::right && side == BookPageSide::right);
}

BookPageSide first_side(BookReadingDirection direction) {
    return direction == BookReadingDirection::right_to_left ? BookPageSide::right : BookPageSide::left;
}

BookPageSide other_side(BookPageSide side) {
    return side == BookPageSide::left ? BookPageSide::right : BookPageSide::left;
}

// Drops the folder and the last suffix only: "page-0001.a.jpg" becomes "page-0001.a".
QString base_name(const std::string& file) { return QFileInfo(QString::fromStdString(file)).completeBaseName(); }

// The number after "spread-" or "page-", 0 when there is none in 1..99999999.
std::int64_t scan_number(const QString& name) {
    int start = -1;
    for (const QLatin1String prefix : {QLatin1String("spread-"), QLatin1String("page-")}) {
        if (name.startsWith(prefix, Qt::CaseInsensitive)) {
            start = static_cast<int>(prefix.size());
            break;
        }
    }
    if (start < 0) {
        return 0;
    }
    std::int64_t value = 0;
    bool any = false;
    // Stops at the first character that is not a digit, so "spread-0012b" gives 12 and "page-"
    // alone gives 0. The bound is tested after each digit, which keeps a long run of digits from
    // overflowing.
    for (int i = start; i < name.size() && name.at(i).isDigit(); ++i) {
        any = true;
        value = value * 10 + name.at(i).digitValue();
        if (value > 99999999) {
            return 0;
        }
    }
    return any && value >= 1 ? value : 0;
}

}  // namespace

int pages_per_scan(const BookScanEntry& scan) {
    if (scan.mode == BookScanMode::one_page) {
        return 1;
    }
    return scan.use == BookPageUse::both ? 2 : 1;
}

bool book_has_two_page_scans(const BookProject& project) {
    return std::any_of(project.scans.begin(), project.scans.end(),
                       [](const BookScanEntry& scan) { return scan.mode == BookScanMode::two_pages; });
}

// Front cover, scans in stored order, back cover. Read right to left, a spread with both sides in
// use gives its right page and then its left. A one-page scan is entered as the left side in
// either direction.
std::vector<BookPageRef> generated_page_order(const BookProject& project) {
    std::vector<BookPageRef> order;
    if (project.include_covers && front_cover_exists(project)) {
        order.push_back(cover_page(BookPageKind::front_cover));
    }
    for (std::size_t i = 0; i < project.scans.size(); ++i) {
        const BookScanEntry& scan = project.scans[i];
        const int index = static_cast<int>(i);
        if (scan.mode == BookScanMode::one_page) {
            order.push_back(BookPageRef{BookPageKind::scan, index, BookPageSide::left, 0, std::nullopt});
            continue;
        }
        const BookPageSide first = first_side(project.direction);
        for (const BookPageSide side : {first, other_side(first)}) {
            if (use_includes(scan.use, side)) {
                order.push_back(BookPageRef{BookPageKind::scan, index, side, 0, std::nullopt});
            }
        }
    }
    if (project.include_covers && back_cover_exists(project)) {
        order.push_back(cover_page(BookPageKind::back_cover));
    }
    return order;
}

// An explicit order is returned as it stands, even when it is empty; include_covers and the use of
// the scans then have no influence.
std::vector<BookPageRef> book_page_order(const BookProject& project) {
    return project.pages ? *project.pages : generated_page_order(project);
}

// Rebuilds the pages of one scan after its mode has changed. The new pages go where the first old
// one stood and inherit its turns and output override; those of a second page are lost. A scan
// with no page in the order stays out of it.
void replace_scan_pages_in_order(std::vector<BookPageRef>& order, int scan, BookScanMode mode,
                                 BookReadingDirection direction) {
    const auto of_scan = [scan](const BookPageRef& page) {
        return page.kind == BookPageKind::scan && page.scan == scan;
    };
    const auto first = std::find_if(order.begin(), order.end(), of_scan);
    if (first == order.end()) {
        return;
    }
    // Copied, and the place kept as an offset, because erasing invalidates the iterator.
    const BookPageRef remembered = *first;
    const auto position = first - order.begin();
    // Pages of the scan before the first one cannot exist, so the position holds.
    order.erase(std::remove_if(order.begin(), order.end(), of_scan), order.end());
    std::vector<BookPageRef> inserted;
    BookPageRef page = remembered;
    if (mode == BookScanMode::one_page) {
        page.side = BookPageSide::left;
        inserted.push_back(page);
    } else {
        page.side = first_side(direction);
        inserted.push_back(page);
        page.side = other_side(page.side);
        inserted.push_back(page);
    }
    order.insert(order.begin() + position, inserted.begin(), inserted.end());
}

void remove_scans_from_order(std::vector<BookPageRef>& order, const std::vector<int>& removed) {
    std::vector<int> sorted = removed;
    std::sort(sorted.begin(), sorted.end());
    // Duplicates have to go, as the renumbering below counts entries and would shift pages too
    // far.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&sorted](const BookPageRef& page) {
                                   return page.kind == BookPageKind::scan &&
                                          std::binary_search(sorted.begin(), sorted.end(), page.scan);
                               }),
                order.end());
    for (BookPageRef& page : order) {
        if (page.kind == BookPageKind::scan) {
            // Moves each index down by the number of removed scans before it: with 1 and 3
            // removed, scan 4 becomes 2. The pages of removed scans are gone by now, so no index
            // here equals a removed one.
            page.scan -= static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), page.scan) - sorted.begin());
        }
    }
}

// Ignores indices out of range and duplicates. The removed entries come back in scan order, not in
// the order of indices.
std::vector<BookScanEntry> remove_book_scans(BookProject& project, const std::vector<int>& indices) {
    const int count = static_cast<int>(project.scans.size());
    std::vector<int> valid;
    for (const int index : indices) {
        if (index >= 0 && index < count) {
            valid.push_back(index);
        }
    }
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    if (valid.empty()) {
        return {};
    }
    std::vector<BookScanEntry> kept;
    std::vector<BookScanEntry> removed;
    for (int i = 0; i < count; ++i) {
        (std::binary_search(valid.begin(), valid.end(), i) ? removed : kept)
            .push_back(std::move(project.scans[static_cast<std::size_t>(i)]));
    }
    project.scans = std::move(kept);
    if (project.pages) {
        remove_scans_from_order(*project.pages, valid);
    }
    // With the last scan gone an explicit order is dropped too, even if it still lists covers or
    // blank pages, so later scans start from the generated order.
    if (project.scans.empty()) {
        project.pages.reset();
        project.finished = false;
    }
    return removed;
}

std::string next_scan_base_name(const BookProject& project, BookScanMode mode, int at_least) {
    // Starts from the largest of the scan count, at_least and the numbers already in use, and goes
    // one up: three scans, the highest named "spread-0007", lead to 0008. Spreads and single pages
    // share this numbering.
    std::int64_t n = std::max<std::int64_t>(static_cast<std::int64_t>(project.scans.size()), at_least);
    std::vector<QString> taken;
    for (const BookScanEntry& scan : project.scans) {
        const QString name = base_name(scan.file);
        n = std::max(n, scan_number(name));
        taken.push_back(name);
    }
    // Cover names do not raise the number; they are just kept from being given out again.
    for (const std::optional<BookCover>* cover : {&project.cover, &project.back_cover}) {
        if (*cover) {
            taken.push_back(base_name((*cover)->file));
        }
    }
    const QString pattern = mode == BookScanMode::one_page ? QStringLiteral("page-%1") : QStringLiteral("spread-%1");
    for (;;) {
        ++n;
        // Pads to four digits, while larger numbers keep all of theirs.
        const QString candidate = pattern.arg(n, 4, 10, QLatin1Char('0'));
        // Compared without regard to case, since some file systems treat such names as the same
        // file. The list is finite and the number grows, so a free name is always reached.
        const bool clash = std::any_of(taken.begin(), taken.end(), [&candidate](const QString& name) {
            return name.compare(candidate, Qt::CaseInsensitive) == 0;
        });
        if (!clash) {
            return candidate.toStdString();
        }
    }
}

// The returned part points into the project, so it must not be used after the cover it came from
// is replaced or the project is gone.
std::optional<BookCoverPart> book_cover_part(const BookProject& project, bool front) {
    if (project.cover_style == BookCoverStyle::separate) {
        const std::optional<BookCover>& record = front ? project.cover : project.back_cover;
        if (!record) {
            return std::nullopt;
        }
        return BookCoverPart{&*record, record->layout.outline};
    }
    if (!project.cover) {
        return std::nullopt;
    }
    const bool ltr = project.direction == BookReadingDirection::left_to_right;
    // Left to right, the front is the right half of the opened cover and the back the left half;
    // right to left, they swap.
    const BookPageSide side = front == ltr ? BookPageSide::right : BookPageSide::left;
    return BookCoverPart{&*project.cover, cover_half_box(project.cover->layout, side,
                                                         project.cover_binding_margin * project.cover->dpi)};
}

// Measured from the front cover record alone, even when a separate back cover exists. Gives
// inches, and nothing when the dpi is not above zero.
std::optional<BookPageSize> book_cover_page_size(const BookProject& project) {
    if (!project.cover || !(project.cover->dpi > 0)) {
        return std::nullopt;
    }
    const BookCover& cover = *project.cover;
    if (project.cover_style == BookCoverStyle::separate) {
        return BookPageSize{cover.layout.outline.w / cover.dpi, cover.layout.outline.h / cover.dpi};
    }
    return cover_page_size(cover.layout, cover.dpi, project.cover_binding_margin * cover.dpi);
}

// A page can override the mode but no other option; the rest comes from the project.
BookOutputOptions page_output_options(const BookProject& project, const BookPageRef& page) {
    BookOutputOptions options = project.output;
    if (page.output) {
        options.mode = static_cast<std::uint8_t>(*page.output);
    }
    return options;
}

BookOutputMode page_output_mode(const BookProject& project, const BookPageRef& page) {
    const std::uint8_t mode = page_output_options(project, page).mode;
    // The stored mode is a plain number, and any value other than 1 or 2 counts as color.
    return mode == 1 ? BookOutputMode::gray : mode == 2 ? BookOutputMode::black_and_white : BookOutputMode::color;
}

}  // namespace velmor::ui
