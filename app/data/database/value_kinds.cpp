/*
 * Converts values between Qt's types and SQLite's storage classes, in both directions, and renders
 * them as text. Going in, bindAll feeds bind, which picks the stored form from the QVariant's
 * runtime type; dates become whole seconds since the epoch. Coming out, the read functions go by
 * what the cell holds, not by the column's declared type, because SQLite lets a column hold other
 * classes. They return nullopt for NULL and leave it to the caller whether that is allowed, with
 * throwNullInNotNull as the error for it. Nothing here keeps state between calls.
 */
#include "data/database/value_kinds.h"

#include "core/utils/amount_limit.h"
#include "data/database/database_error.h"

#include <QLocale>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>
#include <sqlite3.h>

namespace mervato::dbvalue {

namespace {

// Being noreturn lets the default branches of readInteger and readReal end in this call without
// returning a value.
[[noreturn]] void throwUnreadable(const char* where, const char* kind, const QString& stored)
{
    throw DatabaseError(DatabaseError::Kind::Read,
                        QStringLiteral("Cannot read the stored value \"%1\" of %2 as %3")
                            .arg(stored, QString::fromUtf8(where), QLatin1String(kind)));
}

// The byte count goes along with the pointer, so text with a zero byte inside is not cut there.
QString columnText(const SQLite::Column& column)
{
    return QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes());
}

} // namespace

void bind(SQLite::Statement& statement, int index, const QVariant& value)
{
    if (!value.isValid()) {
        // NULL is bound explicitly because SQLite keeps bindings across a reset: in a statement
        // run again, the earlier value would otherwise stay.
        statement.bind(index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Nullptr: statement.bind(index); return;
    // Without this case a bool would reach the default branch as the text "false", which
    // readBoolean reads back as true.
    case QMetaType::Bool: statement.bind(index, static_cast<int32_t>(value.toBool() ? 1 : 0)); return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: statement.bind(index, static_cast<int64_t>(value.toLongLong())); return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // SQLite would turn a NaN into NULL without an error, so non-finite numbers are refused
        // before they are bound.
        if (!std::isfinite(number)) {
            throw DatabaseError(DatabaseError::Kind::OutOfBounds,
                                amounts::refusal(number, QStringLiteral("الرقم")).value_or(QString()));
        }
        statement.bind(index, number);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            statement.bind(index, static_cast<int64_t>(toEpochSeconds(dt)));
        else
            statement.bind(index);
        return;
    }
    case QMetaType::QDate: {
        // A day is stored as every date is: its first second, local time.
        const QDate day = value.toDate();
        if (day.isValid())
            statement.bind(index, static_cast<int64_t>(toEpochSeconds(day.startOfDay(Qt::LocalTime))));
        else
            statement.bind(index);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        statement.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
        return;
    }
    // QString lands here and goes in as UTF-8. The temporary string may die at once, as SQLiteCpp
    // copies it. A null QString is still a valid QVariant, so it is stored as empty text, not
    // NULL.
    default: statement.bind(index, value.toString().toStdString()); return;
    }
}

// SQLite counts placeholders from 1. An UPDATE with three SET values passes firstIndex 4, so its
// WHERE values follow them.
void bindAll(SQLite::Statement& statement, const QVariantList& values, int firstIndex)
{
    for (int i = 0; i < values.size(); ++i)
        bind(statement, firstIndex + i, values.at(i));
}

qint64 toEpochSeconds(const QDateTime& value)
{
    // Integer division drops the milliseconds: 1999 ms is stored as 1, so a date read back has
    // whole seconds only.
    return value.toMSecsSinceEpoch() / 1000;
}

QDateTime fromEpochSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

std::optional<qint64> readInteger(const SQLite::Column& column, const char* where)
{
    switch (column.getType()) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return column.getInt64();
    case SQLITE_FLOAT: {
        const double d = column.getDouble();
        if (!std::isfinite(d))
            throwUnreadable(where, "an integer", realText(d));
        // The fraction is cut, not rounded: 12.9 gives 12 and -12.9 gives -12.
        return static_cast<qint64>(std::trunc(d));
    }
    default: {
        const QString text = columnText(column).trimmed();
        bool ok = false;
        // Whole numbers are tried first because a double is exact only up to 2^53:
        // "9007199254740993" would lose its last digit. Text such as "12.0" fails here and is read
        // as a real below.
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d))
            return static_cast<qint64>(std::trunc(d));
        throwUnreadable(where, "an integer", text);
    }
    }
}

std::optional<double> readReal(const SQLite::Column& column, const char* where)
{
    switch (column.getType()) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return static_cast<double>(column.getInt64());
    case SQLITE_FLOAT: return column.getDouble();
    default: {
        const QString text = columnText(column).trimmed();
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok)
            return d;
        throwUnreadable(where, "a real number", text);
    }
    }
}

std::optional<QString> readText(const SQLite::Column& column, const char*)
{
    switch (column.getType()) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return QString::number(column.getInt64());
    case SQLITE_FLOAT: return realText(column.getDouble());
    default: return columnText(column);
    }
}

std::optional<bool> readBoolean(const SQLite::Column& column, const char*)
{
    switch (column.getType()) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return column.getInt64() != 0;
    // Compared as a real, not cut to an integer first, so 0.5 is true.
    case SQLITE_FLOAT: return column.getDouble() != 0.0;
    default: return true; // any value other than 0 reads as true
    }
}

std::optional<QDateTime> readDateTime(const SQLite::Column& column, const char* where)
{
    const auto seconds = readInteger(column, where);
    if (!seconds)
        return std::nullopt;
    return fromEpochSeconds(*seconds);
}

void throwNullInNotNull(const char* where)
{
    throw DatabaseError(DatabaseError::Kind::Read,
                        QStringLiteral("Unexpected NULL in the NOT NULL column %1").arg(QString::fromUtf8(where)));
}

// The text always shows that the number is a real: 5 gives "5.0", while 0.1 stays "0.1". Digits
// are the shortest that read back as the same double.
QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    QString text;
    // Plain notation from 1e-6 up to, but not including, 1e21; beyond that the exponent form,
    // which needs no ".0" because its "e" already marks a real.
    if (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21))
        text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    else
        text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    // Negative zero compares equal to 0.0, so only signbit tells it apart; it ends as "-0.0"
    // whether or not the formatting kept the sign.
    if (std::signbit(value) && magnitude == 0.0 && !text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char('-'));
    return text;
}

QString dateTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return QStringLiteral("null");
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString variantText(ColumnKind kind, const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("null");
    // The column's kind decides, not the variant's own type: an int 5 in a Real column prints as
    // "5.0".
    switch (kind) {
    case ColumnKind::Integer: return QString::number(value.toLongLong());
    case ColumnKind::Real: return realText(value.toDouble());
    case ColumnKind::Boolean: return fieldText(value.toBool());
    case ColumnKind::DateTime: return dateTimeText(value.toDateTime());
    case ColumnKind::Text: break;
    }
    return value.toString();
}

} // namespace mervato::dbvalue
