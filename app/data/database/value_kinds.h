#pragma once
// The five kinds of stored value and how each is written, read back and
// printed:
//   integer   INTEGER  qint64     (a stored real is cut, a stored text parsed)
//   real      REAL     double     (a stored integer is widened)
//   text      TEXT     QString    (any other stored value by its decimal text)
//   boolean   INTEGER  bool       (1/0 under a CHECK; 0 is false, anything else true)
//   date-time INTEGER  QDateTime  (whole seconds since the epoch, read back as
//                                  local time with zero milliseconds)
// Values cross the generic layer as QVariant; an invalid QVariant is NULL.
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <type_traits>
#include <utility>

namespace SQLite {
class Statement;
class Column;
} // namespace SQLite

namespace mervato {

enum class ColumnKind { Integer, Real, Text, Boolean, DateTime };

template <ColumnKind K>
struct KindType;
template <>
struct KindType<ColumnKind::Integer> {
    using type = qint64;
};
template <>
struct KindType<ColumnKind::Real> {
    using type = double;
};
template <>
struct KindType<ColumnKind::Text> {
    using type = QString;
};
template <>
struct KindType<ColumnKind::Boolean> {
    using type = bool;
};
template <>
struct KindType<ColumnKind::DateTime> {
    using type = QDateTime;
};

// The C++ type of a row field: the kind's type, optional where the column is NULL.
template <ColumnKind K, bool Nullable>
using FieldType = std::conditional_t<Nullable, std::optional<typename KindType<K>::type>, typename KindType<K>::type>;

template <class T>
struct IsOptional : std::false_type {
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
};

// One slot of a change set: absent, present with a value, or present NULL.
template <class T>
class Value {
public:
    Value() = default;
    static Value absent() { return Value(); }
    static Value null() { return Value(std::nullopt); }

    Value(std::nullopt_t)
        : m_state(State::Null)
    {
    }
    template <class U>
    requires(
        !std::is_same_v<
            std::remove_cvref_t<U>,
            Value> && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && !IsOptional<std::remove_cvref_t<U>>::value
        && std::is_constructible_v<T, U&&>) Value(U&& value)
        : m_state(State::Present)
        , m_value(T(std::forward<U>(value)))
    {
    }
    // Present: the value, or NULL when the optional is empty.
    template <class U>
    requires std::is_constructible_v<T, const U&> Value(const std::optional<U>& value)
        : m_state(value ? State::Present : State::Null)
    {
        if (value)
            m_value = T(*value);
    }

    bool present() const { return m_state != State::Absent; }
    bool isNull() const { return m_state == State::Null; }
    bool hasValue() const { return m_state == State::Present; }
    // The value; only meaningful when hasValue().
    const T& value() const { return m_value; }
    std::optional<T> toOptional() const { return hasValue() ? std::optional<T>(m_value) : std::nullopt; }

    bool operator==(const Value& other) const
    {
        return m_state == other.m_state && (m_state != State::Present || m_value == other.m_value);
    }

private:
    enum class State { Absent, Null, Present };
    State m_state = State::Absent;
    T m_value{};
};

namespace dbvalue {

// A C++ value as the QVariant the binding layer writes for its kind.
inline QVariant toVariant(qint64 v)
{
    return QVariant::fromValue<qlonglong>(v);
}
inline QVariant toVariant(int v)
{
    return QVariant::fromValue<qlonglong>(v);
}
inline QVariant toVariant(double v)
{
    return QVariant(v);
}
inline QVariant toVariant(const QString& v)
{
    return QVariant(v);
}
inline QVariant toVariant(bool v)
{
    return QVariant(v);
}
inline QVariant toVariant(const QDateTime& v)
{
    return v.isValid() ? QVariant(v) : QVariant();
}
template <class T>
QVariant toVariant(const std::optional<T>& v)
{
    return v ? toVariant(*v) : QVariant();
}

// Binds one value (by its QVariant type) to a 1-based parameter.
//   bool -> 1/0, QDateTime -> whole seconds (invalid -> NULL), QDate -> the
//   whole seconds of its first second, local time (invalid -> NULL), integers ->
//   64-bit integer, double/float -> real, QString -> text, QByteArray -> blob,
//   invalid QVariant -> NULL. A double that is no finite number (which
//   SQLite would keep as NULL, or as an endless real) is refused: it throws
//   DatabaseError (Kind::OutOfBounds) with its Arabic refusal.
void bind(SQLite::Statement& statement, int index, const QVariant& value);
// Binds values to ?1..?n.
void bindAll(SQLite::Statement& statement, const QVariantList& values, int firstIndex = 1);

// Whole seconds since the epoch of a date-time (the fraction is dropped).
qint64 toEpochSeconds(const QDateTime& value);
// A local date-time at that second.
QDateTime fromEpochSeconds(qint64 seconds);

// Reading a column by the read-back rules; `where` names table.column for
// error texts. NULL reads as an empty optional; the NOT NULL readers throw.
std::optional<qint64> readInteger(const SQLite::Column& column, const char* where);
std::optional<double> readReal(const SQLite::Column& column, const char* where);
std::optional<QString> readText(const SQLite::Column& column, const char* where);
std::optional<bool> readBoolean(const SQLite::Column& column, const char* where);
std::optional<QDateTime> readDateTime(const SQLite::Column& column, const char* where);
[[noreturn]] void throwNullInNotNull(const char* where);

template <ColumnKind K>
std::optional<typename KindType<K>::type> readKind(const SQLite::Column& column, const char* where)
{
    if constexpr (K == ColumnKind::Integer)
        return readInteger(column, where);
    else if constexpr (K == ColumnKind::Real)
        return readReal(column, where);
    else if constexpr (K == ColumnKind::Text)
        return readText(column, where);
    else if constexpr (K == ColumnKind::Boolean)
        return readBoolean(column, where);
    else
        return readDateTime(column, where);
}

// Plain text forms used by the diagnostic text of rows and change sets:
// null, true/false, reals always with a decimal point, date-times as
// "yyyy-MM-dd HH:mm:ss.zzz", texts as they are.
QString realText(double value);
QString dateTimeText(const QDateTime& value);
QString variantText(ColumnKind kind, const QVariant& value);
inline QString fieldText(qint64 v)
{
    return QString::number(v);
}
inline QString fieldText(double v)
{
    return realText(v);
}
inline QString fieldText(const QString& v)
{
    return v;
}
inline QString fieldText(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString fieldText(const QDateTime& v)
{
    return dateTimeText(v);
}
template <class T>
QString fieldText(const std::optional<T>& v)
{
    return v ? fieldText(*v) : QStringLiteral("null");
}
template <class T>
QString slotText(const Value<T>& v)
{
    if (!v.present())
        return QStringLiteral("Value.absent()");
    return QStringLiteral("Value(") + (v.isNull() ? QStringLiteral("null") : fieldText(v.value())) + QLatin1Char(')');
}

// JSON form of a field: date-times as integer milliseconds since the epoch,
// every other value unchanged (NULL as an invalid QVariant).
inline QVariant jsonValue(qint64 v)
{
    return QVariant::fromValue<qlonglong>(v);
}
inline QVariant jsonValue(double v)
{
    return QVariant(v);
}
inline QVariant jsonValue(const QString& v)
{
    return QVariant(v);
}
inline QVariant jsonValue(bool v)
{
    return QVariant(v);
}
inline QVariant jsonValue(const QDateTime& v)
{
    return QVariant::fromValue<qlonglong>(v.toMSecsSinceEpoch());
}
template <class T>
QVariant jsonValue(const std::optional<T>& v)
{
    return v ? jsonValue(*v) : QVariant();
}

// Hash of a field, for the row types' qHash. (Qt's qHash overloads are named
// here: a qHash declared in an enclosing namespace would hide them.)
using ::qHash;
inline size_t fieldHash(qint64 v, size_t seed)
{
    return qHash(v, seed);
}
inline size_t fieldHash(double v, size_t seed)
{
    return qHash(v == 0.0 ? 0.0 : v, seed);
}
inline size_t fieldHash(const QString& v, size_t seed)
{
    return qHash(v, seed);
}
inline size_t fieldHash(bool v, size_t seed)
{
    return qHash(v, seed);
}
inline size_t fieldHash(const QDateTime& v, size_t seed)
{
    return qHash(v, seed);
}
template <class T>
size_t fieldHash(const std::optional<T>& v, size_t seed)
{
    return v ? fieldHash(*v, seed) : qHash(0x6e756c6cu, seed);
}

} // namespace dbvalue
} // namespace mervato
