/*
 * Works out how a run of exported files is named and builds the names. naming_from_save_base_name
 * splits a base name into prefix, start and width; image_sequence_file_names takes such a naming
 * and either counts up from the start or makes the given names unique. Neither touches the disk,
 * so files already there are not considered.
 */
#include "ui/export/image_sequence_naming.h"

#include <QCoreApplication>
#include <QSet>

#include "ui/export/export_file_names.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// The number of decimal digits (any script's) that end the text.
[[nodiscard]] qsizetype trailing_digit_count(const QString& text) {
    qsizetype count = 0;
    while (count < text.size() && text.at(text.size() - 1 - count).isDigit()) {
        ++count;
    }
    return count;
}

}  // namespace

ImageSequenceNaming naming_from_save_base_name(const QString& base_name) {
    ImageSequenceNaming naming;
    const qsizetype digits = trailing_digit_count(base_name);
    if (digits == 0) {
        naming.prefix = base_name + QLatin1Char('_');
        return naming;
    }
    naming.prefix = base_name.left(base_name.size() - digits);
    naming.digits = static_cast<std::int32_t>(std::min<qsizetype>(digits, INT32_MAX));
    const QString number = base_name.right(digits);
    bool ascii = true;
    for (const QChar character : number) {
        ascii = ascii && character >= QLatin1Char('0') && character <= QLatin1Char('9');
    }
    bool fits = false;
    // Digits of other scripts pass isDigit but are not parsed, and toInt clears fits past
    // 2147483647. So shot_99999999999 starts at 1 with width 11, and its first file is
    // shot_00000000001.
    const int value = ascii ? number.toInt(&fits, 10) : 0;
    naming.start = fits ? value : 1;
    return naming;
}

QStringList image_sequence_file_names(const QStringList& names, const ImageSequenceNaming& naming,
                                      const QString& extension) {
    const QString ending = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QStringList files;
    files.reserve(names.size());
    if (!naming.use_names) {
        const int width = std::max(1, naming.digits);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Added in 64 bits, so a start near the int limit can count past it.
            const qint64 number = static_cast<qint64>(naming.start) + i;
            // The magnitude is padded before the sign goes on: start -1 with width 3 gives -001,
            // 000, 001.
            QString digits = QString::number(number < 0 ? -number : number).rightJustified(width, QLatin1Char('0'));
            if (number < 0) {
                digits.prepend(QLatin1Char('-'));
            }
            files.push_back(naming.prefix + digits + ending);
        }
        return files;
    }
    QSet<QString> used;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString base = sanitized_file_name(names.at(i));
        if (base.isEmpty()) {
            base = without_direction_isolates(QCoreApplication::translate("QObject", "Frame %1").arg(i + 1));
        }
        QString candidate = base;
        // Later names are tested against finished candidates, suffix included: Sky, sky, Sky 2
        // become Sky, sky 2, Sky 2 2. The shared ending can be left out of the test.
        for (int counter = 2; used.contains(candidate.toLower()); ++counter) {
            candidate = base + QStringLiteral(" %1").arg(counter);
        }
        used.insert(candidate.toLower());
        files.push_back(candidate + ending);
    }
    return files;
}

}  // namespace velmor::ui
