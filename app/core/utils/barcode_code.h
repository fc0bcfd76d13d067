#pragma once
// A barcode's digits are one code whatever script they were typed in: a
// reader types ASCII digits, an Arabic keyboard (in a form, in a
// spreadsheet) Arabic-Indic ٠-٩ or Eastern Arabic-Indic ۰-۹ ones. Every
// barcode is stored with ASCII digits, read with ASCII digits (a file written
// before keeps what was typed), and every code looked up is compared so.
// Nothing else of the text changes: leading zeros, letters, blanks and
// separators stay as they are.
#include <QString>
#include <optional>

namespace mervato::barcodes {

// The code with every digit in ASCII.
QString canonical(QString code);
std::optional<QString> canonical(std::optional<QString> code);
// The same over characters already in a buffer.
void canonicalize(QChar* begin, QChar* end);
// Whether the text holds a digit that is not ASCII.
bool hasOtherDigits(QStringView text);

} // namespace mervato::barcodes
