#pragma once
// What the customer and the supplier account controllers share: the failure
// that carries its own text, and the reading of what the dialogs hand over
// (a picked moment or day).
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

} // namespace mervato::accounts
