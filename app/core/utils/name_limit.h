#pragma once
// The longest name the shop keeps for a product, a customer or a supplier:
// room for any real name with its brand, size and pack ("زيت ذرة ... 1.5
// لتر × 12"), short enough that every list row, receipt line and document
// header shows it in a line or two. A longer name is refused where it is
// typed or imported, and again by the data service when it would store it
// as a new or changed name, each with the words of refusal() naming the
// field. A name stored before the bound existed may be longer (a write that
// leaves it as it is keeps it): what lays it out where room is fixed (a
// document's header, a spreadsheet cell) shortens it with shortened().
#include <QString>
#include <optional>

namespace mervato::names {

inline constexpr qsizetype kMaxLength = 200;

// The fields a refusal names.
inline const QString kProductLabel = QStringLiteral("اسم المنتج");
inline const QString kCustomerLabel = QStringLiteral("اسم العميل");
inline const QString kSupplierLabel = QStringLiteral("اسم المورد");
inline const QString kCategoryLabel = QStringLiteral("اسم التصنيف");

// Whether `name` holds nothing a reader sees: only blanks and invisible
// marks (the marks that set a text's direction, zero-width joiners and
// spaces). Such a name is never stored.
bool isBlank(const QString& name);
// The refusal of a blank name, naming the field by `label`: "يرجى إدخال
// اسم المنتج".
QString blankRefusal(const QString& label);

// The refusal of a name longer than kMaxLength once trimmed, naming the
// field by `label` ("اسم المنتج"): "اسم المنتج أطول من 200 حرف، اختصره";
// none for a name that may be kept.
std::optional<QString> refusal(const QString& name, const QString& label);
// The words of that refusal, whatever the name.
QString tooLongRefusal(const QString& label);

// `text` when it is at most `max` characters long, else its first
// characters and `ellipsis`, `max` in all (a surrogate pair is never split).
QString shortened(const QString& text, qsizetype max = kMaxLength, const QString& ellipsis = QStringLiteral("…"));

} // namespace mervato::names
