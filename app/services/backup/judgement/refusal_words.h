#pragma once
// How the judgement of a file names what it refuses, in Arabic: a table
// ("جدول المبيعات (sales)"), a row of it, a column and a stored value, and
// the refusal of an unsound value made of those words.
#include "services/backup/result.h"

#include <QString>

namespace SQLite {
class Column;
}

namespace mervato::restore {

// The Arabic name of a column: an amount's own (amount_rules.h), else the
// program's word for it, else its SQL name.
QString columnLabel(const QString& table, const QString& column);
// "جدول المبيعات (sales)"
QString inTable(const QString& table);
// "جدول المبيعات (sales)، الصف رقم 7"
QString inRow(const QString& table, const QString& rowId);
// A stored value as a refusal shows it.
QString valueText(const SQLite::Column& value);
// The refusal of an unsound value, `detail` saying where it is and what is
// wrong with it.
Refusal unsound(const QString& detail);

} // namespace mervato::restore
