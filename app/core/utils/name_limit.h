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
// A product's barcode is bounded as its name is, in the same words: no
// code a reader scans is longer, and every product list holds its code.
inline const QString kBarcodeLabel = QStringLiteral("الباركود");

// Whether `name` draws nothing a reader sees: it holds no character that
// draws by itself, only blanks, controls (NUL included), Unicode's
// default-ignorable characters (the marks that set a text's direction,
// zero-width spaces and joiners, variation selectors, tags, the Hangul
// fillers U+3164, U+115F, U+1160 and U+FFA0), the blank Braille pattern
// U+2800 and combining marks with no letter to sit on (U+064E alone).
// Such a name is never stored.
bool isBlank(const QString& name);
// The refusal of a blank name, naming the field by `label`: "يرجى إدخال
// اسم المنتج".
QString blankRefusal(const QString& label);

// Whether `text` is well-formed: no half of a surrogate pair stands alone.
// A text that is not would be stored with "?" in its place.
bool isValidText(const QString& text);
// The refusal of a name that is not well-formed, naming the field by
// `label`: "اسم المنتج فيه رموز غير صالحة، اكتبه من جديد".
QString invalidRefusal(const QString& label);

// The one rule for a product's or a category's name: the refusal of a name
// that is not well-formed (invalidRefusal) or blank (blankRefusal), naming
// the field by `label`; none for a name that may be kept.
std::optional<QString> unusableRefusal(const QString& name, const QString& label);

// How many characters `text` holds, as a reader counts them: a character
// beyond the basic plane (an emoji, written as a surrogate pair) is one.
qsizetype length(const QString& text);

// What every form refuses in a name it names by `label` ("اسم المنتج"),
// whatever the field: text that is not well-formed (invalidRefusal), or a
// name longer than kMaxLength characters (length()) once trimmed: "اسم
// المنتج أطول من 200 حرف، اختصره". None for a name that may be kept.
std::optional<QString> refusal(const QString& name, const QString& label);
// The words of the refusal of a name too long, whatever the name.
QString tooLongRefusal(const QString& label);

// `text` when it is at most `max` UTF-16 units long, else its first
// characters and `ellipsis`, `max` in all (a surrogate pair is never split).
QString shortened(const QString& text, qsizetype max = kMaxLength, const QString& ellipsis = QStringLiteral("…"));

} // namespace mervato::names
