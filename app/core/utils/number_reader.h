#pragma once
// The one reader for numbers that people type. Every field that takes a
// number (a price, a quantity, an amount paid, a factor) reads its text
// here, so that an Arabic keyboard's digits count as digits.
//
// What it accepts, after blanks around the text are dropped:
//   - digits in any of three scripts, mixed freely: ASCII 0-9, Arabic-Indic
//     ٠-٩ (U+0660..U+0669) and Eastern Arabic-Indic ۰-۹ (U+06F0..U+06F9);
//   - one decimal separator, "." or the Arabic "٫" (U+066B), with digits on
//     at least one side ("2.5", "٢٫٥", ".5", "5.");
//   - one sign in front: "-", "+" or the minus sign "−" (U+2212);
//   - invisible direction marks a paste may carry (U+200E, U+200F, U+061C,
//     U+202A..U+202E, U+2066..U+2069) around the number, which are ignored.
// What it refuses (no number): an empty text, letters, a thousands
// separator ("1,500", "١٬٥٠٠": the comma could as well be a decimal comma, so
// it is never guessed), an exponent, "NaN", "inf", "Infinity", a direction
// mark inside the number ("12\u202E34" shows as "1243": which one was
// meant cannot be told), and any number beyond the bound of money and
// quantities (amounts::kLimit, either way). It never depends on the user's
// locale.
//
// Every number field keeps one rule (field() below): an empty field keeps
// the meaning its form gives it (0, "keep what is stored", "required"); a
// number is taken; anything else is refused with the same words whatever
// the form, naming the field, and the form keeps what was typed:
//   no number:            القيمة في خانة «<label>» ليست رقماً، اكتب رقماً مثل 15 أو 2.5
//   beyond the bound:     الرقم المدخل يتجاوز الحد المسموح به (1,000,000,000,000)
// What a form asks beyond being a number (above 0, whole, at least 1) it
// checks itself, with its own message. A money field whose form has its own
// words for what is no amount above zero (a text that is no number
// included) reads through AmountField instead (amount_field.h), which keeps
// the bound's words.
//
// From QML (the singleton NumberReader):
//   NumberReader.isNumber(text)            true when the text is a number
//   NumberReader.read(text)                the number, or undefined
//   NumberReader.readWhole(text)           a whole number, or undefined
//   NumberReader.normalized(text)          the text with ASCII digits and "."
//   NumberReader.fieldRefusal(text, label) the rule's refusal of a field's
//                                          text, or "" when the field is
//                                          empty or holds a number
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <optional>

namespace mervato {

class NumberReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit NumberReader(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    static inline const QString kBeyondLimit =
        QStringLiteral("الرقم المدخل يتجاوز الحد المسموح به (%1)").arg(QStringLiteral("1,000,000,000,000"));

    // The value of a digit of any of the three scripts, -1 for any other
    // character.
    static int digitOf(QChar c);
    // A decimal number, or none.
    static std::optional<double> decimal(const QString& text);
    // A whole number (no separator at all), or none.
    static std::optional<qint64> whole(const QString& text);
    // The text with every digit in ASCII and "٫" as ".", trimmed; nothing
    // else changed (it is not checked to be a number).
    static QString toAsciiDigits(const QString& text);
    // A number of the accepted form, but beyond the bound.
    static bool isBeyondLimit(const QString& text);
    // A number of the accepted form, the bound not applied (one too large
    // for a double is endless), or none.
    static std::optional<double> unboundedDecimal(const QString& text);

    // The refusal of a text that is no number, in the field named `label`.
    static QString notANumberText(const QString& label);
    // A number field as typed, by the rule every form keeps: none for an
    // empty field (blanks and direction marks alone are empty), `refusal`
    // left as it was; the
    // number; or none for a text that is no number or a number beyond the
    // bound, with `refusal` set to the words that say so (naming the field
    // by `label`).
    static std::optional<double> field(const QString& typed, const QString& label, QString* refusal);
    // field()'s refusal alone: empty for an empty field or a number.
    static QString refusalOf(const QString& typed, const QString& label);

    Q_INVOKABLE bool isNumber(const QString& text) const { return decimal(text).has_value(); }
    Q_INVOKABLE QVariant read(const QString& text) const;
    Q_INVOKABLE QVariant readWhole(const QString& text) const;
    Q_INVOKABLE QString normalized(const QString& text) const { return toAsciiDigits(text); }
    Q_INVOKABLE QString fieldRefusal(const QString& text, const QString& label) const { return refusalOf(text, label); }
};

} // namespace mervato
