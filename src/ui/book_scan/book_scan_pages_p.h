#pragma once

// How the wizard's page lists carry a page: its item data and the key of its
// thumbnail. Shared by the scanning strip and the review list.

#include <QString>
#include <QVariant>

#include "ui/book/book_project.h"

namespace velmor::ui {

// [kind, scan, side (1 right), turns, own output or -1].
[[nodiscard]] QVariant page_variant(const BookPageRef& page);
// The default scan page for anything but a list of five.
[[nodiscard]] BookPageRef page_from_variant(const QVariant& value);
// The page and the page size in hundredths of an inch; not its output.
[[nodiscard]] QString thumbnail_key(const BookPageRef& page, BookPageSize size);

}  // namespace velmor::ui
