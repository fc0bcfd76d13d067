#include "data/database/date_rules.h"

#include "core/design_system/date_bounds.h"
#include "data/database/database_error.h"

namespace mervato::db {

qint64 earliestDate()
{
    return QDateTime(QDate(DateBounds::kMinYear, 1, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

qint64 latestDate()
{
    return QDateTime(QDate(DateBounds::kMaxYear, 12, 31), QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
}

QString invalidDateText()
{
    return QStringLiteral("التاريخ غير صالح، اختر تاريخاً صحيحاً");
}

namespace {

// The year of the local day `date` falls on. Compared with the years the
// file keeps, it says what earliestDate() and latestDate() say without
// asking the zone's rules for them on every write (two mktime calls, each
// reading the zone's file again).
int localYear(const QDateTime& date)
{
    return date.toLocalTime().date().year();
}

} // namespace

QString dateOutsideText(const QDateTime& date)
{
    // The year reads left to right inside the Arabic sentence (a year
    // before 1 carries its minus sign).
    const QString year = QChar(0x2066) + QString::number(localYear(date)) + QChar(0x2069);
    return QStringLiteral("التاريخ يجب أن يكون بين سنة %1 وسنة %2، والتاريخ المدخل في سنة %3")
        .arg(QString::number(DateBounds::kMinYear), QString::number(DateBounds::kMaxYear), year);
}

std::optional<QString> dateRefusal(const QDateTime& date)
{
    if (!date.isValid())
        return invalidDateText();
    const int year = localYear(date);
    if (year < DateBounds::kMinYear || year > DateBounds::kMaxYear)
        return dateOutsideText(date);
    return std::nullopt;
}

void checkDate(const QDateTime& date)
{
    if (const std::optional<QString> refused = dateRefusal(date))
        throw DatabaseError(DatabaseError::Kind::OutOfBounds, *refused);
}

void checkDates(const std::vector<SlotView>& views)
{
    for (const SlotView& slot : views) {
        if (slot.state != SlotView::State::Present || slot.column->kind != ColumnKind::DateTime)
            continue;
        // An invalid date reaches a slot as no value (dbvalue::toVariant).
        if (!slot.value.isValid()) {
            if (!slot.column->nullable)
                throw DatabaseError(DatabaseError::Kind::OutOfBounds, invalidDateText());
            continue;
        }
        checkDate(slot.value.toDateTime());
    }
}

} // namespace mervato::db
