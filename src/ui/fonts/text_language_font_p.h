#pragma once

// The pieces of a language copy that tests check byte by byte.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>

namespace velmor::ui {

// An sfnt file of the tables in the map's order (plain byte order of the
// tags), each padded to four bytes, with directory checksums and, when a
// "head" table is present, its checksum adjustment set so the whole file sums
// to 0xB1B0AFBA. "OTTO" when "CFF " or "CFF2" is present.
[[nodiscard]] QByteArray assemble_sfnt_font(std::map<QByteArray, QByteArray> tables);

// The copy's "name" table: family, style, full and PostScript names as
// Macintosh Latin-1 records, then as Windows UTF-16 records.
[[nodiscard]] QByteArray language_copy_name_table(const QString& family, const QString& style);

// The most bytes all registered copies may take together (256 MiB unless
// changed here, for tests).
void set_language_copy_byte_budget(std::uint64_t bytes);

}  // namespace velmor::ui
