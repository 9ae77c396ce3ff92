#pragma once

// The manifest of a book project folder, book.json: every field of the
// project but its folder, as one indented JSON object (format
// "velmor-book-scan", version 1). The reader is tolerant: a missing key or a
// value of another type takes its default, ranges are clamped, covers and
// pages that point nowhere are dropped; it refuses only a file that is no
// book scan, one of a newer version and one that names a scan outside the
// folder. Saving replaces the old manifest only once the new one is whole.
// Any thread; nothing shared.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <filesystem>
#include <optional>

#include "ui/book/book_project.h"

namespace velmor::ui {

// Largest side of a box on a scan, and of a page or scan image, in pixels.
inline constexpr int kBookMaxSidePixels = 30000;

[[nodiscard]] QByteArray book_project_json(const BookProject& project);
// The folder of the result is empty.
[[nodiscard]] std::optional<BookProject> book_project_from_json(const QByteArray& bytes, QString* message = nullptr);
// Throws std::runtime_error "The book scan's manifest could not be written to %1.".
void save_book_project(const BookProject& project);
// The folder of the result is the folder's absolute path.
[[nodiscard]] std::optional<BookProject> load_book_project(const QString& folder, QString* message = nullptr);

// Relative, no ":", and not leading out of the folder once cleaned. Textual only.
[[nodiscard]] bool safe_relative_file(const QString& file);
// The scan file inside the project folder, symbolic links resolved; empty
// when the name fails safe_relative_file or the resolved path lies outside
// the resolved folder. Asked before every read and every removal.
[[nodiscard]] std::optional<std::filesystem::path> book_file_path(const BookProject& project, const std::string& file);

[[nodiscard]] QJsonObject box_json(const OrientedBox& box);
// Sides clamped to 0..kBookMaxSidePixels, other values to ±1e6; a value that
// is not a number reads 0.
[[nodiscard]] OrientedBox box_from(const QJsonObject& object);

}  // namespace velmor::ui
