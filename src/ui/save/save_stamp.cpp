#include "ui/save/save_stamp.h"

#include <QDateTime>

#include <charconv>
#include <cstdlib>

#include "core/process/random_uuid.h"

namespace velmor::metadata {

namespace {

void append_padded(std::string& out, std::int64_t value, int width) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(result.ptr - digits);
    out.append(static_cast<std::size_t>(width > length ? width - length : 0), '0');
    out.append(digits, result.ptr);
}

[[nodiscard]] std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::string xmp_date(std::int64_t seconds_since_epoch, int offset_minutes) {
    const std::int64_t local = seconds_since_epoch + static_cast<std::int64_t>(offset_minutes) * 60;
    const std::int64_t days = floor_div(local, 86400);
    const std::int64_t second_of_day = local - days * 86400;

    // Civil date from days since 1970-01-01 over 400-year eras.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t day_of_era = z - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    std::string out;
    out.reserve(25);
    append_padded(out, year, 4);
    out += '-';
    append_padded(out, month, 2);
    out += '-';
    append_padded(out, day, 2);
    out += 'T';
    append_padded(out, second_of_day / 3600, 2);
    out += ':';
    append_padded(out, second_of_day / 60 % 60, 2);
    out += ':';
    append_padded(out, second_of_day % 60, 2);
    out += offset_minutes < 0 ? '-' : '+';
    const std::int64_t offset = std::abs(static_cast<std::int64_t>(offset_minutes));
    append_padded(out, offset / 60, 2);
    out += ':';
    append_padded(out, offset % 60, 2);
    return out;
}

}  // namespace velmor::metadata

namespace velmor::ui {

metadata::SaveStamp save_stamp_now() {
    const QDateTime now = QDateTime::currentDateTime();
    // Integer division truncates toward zero, as the offset in whole minutes wants.
    const int offset_minutes = now.offsetFromUtc() / 60;
    return metadata::SaveStamp{metadata::xmp_date(now.toSecsSinceEpoch(), offset_minutes), "Velmor 1.55",
                               generate_random_uuid(RandomUuidShape::variant_marked)};
}

}  // namespace velmor::ui
