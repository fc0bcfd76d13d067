#pragma once
// What the customer and the supplier account controllers share: the failure
// that carries its own text, and the reading of what the dialogs hand over
// (a picked moment or day, a typed amount).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace mervato::accounts {

// A failure of a document or an act, with its own text.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// A picked moment, or none for a value that is null or not a date.
std::optional<QDateTime> dateOf(const QVariant& value);
// The day of a picked date or moment, or none.
std::optional<QDate> dayOf(const QVariant& value);

// A typed amount read as a number: no thousands separator ("1,000" is not a
// number); a text that is not a finite number counts as 0.
double readAmount(const QString& text);

} // namespace mervato::accounts
