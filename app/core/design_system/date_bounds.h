#pragma once
// The rules behind the date pickers: which days, months and years a picker
// may offer between its earliest and latest date. Pickers draw only what
// these helpers allow, so they never offer a day outside the bounds, a day
// that does not exist, or a year before year 1.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace mervato {

struct DayCell {
    QDate date;
    bool inMonth = false; // belongs to the month shown (else a neighbour's day)
    bool enabled = false; // may be picked
};

class DateBounds {
public:
    static constexpr int kMinYear = 1;
    static constexpr int kMaxYear = 9999;
    static QDate defaultFirst() { return QDate(1900, 1, 1); }
    static QDate defaultLast() { return QDate(2100, 12, 31); }

    // Invalid ends take the defaults; ends outside years 1..9999 are pulled
    // in. A first day after the last leaves nothing to offer (empty).
    DateBounds(QDate first = {}, QDate last = {});
    // The bounds a picker offers: like the constructor, and when
    // `afterInitial` is set, nothing before the day after `initial`. May be
    // empty (the day after `initial` lies beyond `last`).
    static DateBounds forPicker(QDate first, QDate last, QDate initial, bool afterInitial);

    QDate first() const { return m_first; }
    QDate last() const { return m_last; }
    bool isEmpty() const { return m_first > m_last; }

    bool contains(QDate date) const;
    // The allowed day nearest to `date` (today when `date` is invalid);
    // invalid when the bounds are empty.
    QDate clamp(QDate date) const;

    bool containsMonth(int year, int month) const;
    bool containsYear(int year) const;
    bool hasPreviousMonth(int year, int month) const;
    bool hasNextMonth(int year, int month) const;
    // Six weeks of days around the month, starting on `firstDayOfWeek`.
    QList<DayCell> monthGrid(int year, int month, Qt::DayOfWeek firstDayOfWeek = Qt::Saturday) const;
    // Twelve flags, January first: whether the month of `year` may be picked.
    QList<bool> allowedMonths(int year) const;
    // The allowed years, ascending.
    QList<int> years() const;

    // A tap on `tapped` in a range picker: the first tap (or a tap after a
    // finished range, or before the start) begins a new range; the next one
    // at or after the start ends it.
    static std::pair<QDate, QDate> nextRange(QDate start, QDate end, QDate tapped);

private:
    QDate m_first;
    QDate m_last;
};

// One day of a month picker's grid, for QML: its local midnight, its day
// of the month, and whether it belongs to the month shown, may be picked
// and is today.
struct CalendarDay {
    Q_GADGET
    QML_VALUE_TYPE(calendarDay)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(int day MEMBER day CONSTANT)
    Q_PROPERTY(bool inMonth MEMBER inMonth CONSTANT)
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
    Q_PROPERTY(bool today MEMBER today CONSTANT)
public:
    QDateTime date;
    int day = 0;
    bool inMonth = false;
    bool enabled = false;
    bool today = false;
};

// The same rules for QML, in local date-times at midnight. An undefined or
// null date from QML arrives as an invalid date-time and means "none".
class DatePickerLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList monthNames READ monthNames CONSTANT)
public:
    explicit DatePickerLogic(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    static QStringList monthNames();
    // Short weekday names starting on `firstDayOfWeek` (1 Monday .. 7 Sunday).
    Q_INVOKABLE static QStringList weekdayNames(int firstDayOfWeek = Qt::Saturday);
    Q_INVOKABLE static QString monthTitle(int year, int month);

    // {first, last, empty}: the bounds a picker offers.
    Q_INVOKABLE QVariantMap bounds(const QVariant& first, const QVariant& last, const QVariant& initial = {},
                                   bool afterInitial = false) const;
    Q_INVOKABLE QDateTime clamp(const QVariant& date, const QVariant& first, const QVariant& last) const;
    Q_INVOKABLE bool contains(const QVariant& date, const QVariant& first, const QVariant& last) const;
    // 42 `calendarDay`s.
    Q_INVOKABLE QVariantList monthGrid(int year, int month, const QVariant& first, const QVariant& last,
                                       int firstDayOfWeek = Qt::Saturday) const;
    Q_INVOKABLE bool hasPreviousMonth(int year, int month, const QVariant& first, const QVariant& last) const;
    Q_INVOKABLE bool hasNextMonth(int year, int month, const QVariant& first, const QVariant& last) const;
    Q_INVOKABLE QVariantList allowedMonths(int year, const QVariant& first, const QVariant& last) const;
    Q_INVOKABLE bool containsYear(int year, const QVariant& first, const QVariant& last) const;
    Q_INVOKABLE QVariantList years(const QVariant& first, const QVariant& last) const;
    // {start, end} after a tap in a range picker (end invalid while open).
    Q_INVOKABLE QVariantMap nextRange(const QVariant& start, const QVariant& end, const QVariant& tapped) const;
    // Local midnight of the day; invalid for a day that does not exist.
    Q_INVOKABLE static QDateTime dateOf(int year, int month, int day);
    Q_INVOKABLE static bool sameDay(const QVariant& a, const QVariant& b);

    // The local calendar day of a date-time (or date) from QML; invalid for
    // null, undefined and invalid dates.
    static QDate dayOf(const QVariant& value);
    static QDateTime midnight(QDate date);
};

} // namespace mervato
