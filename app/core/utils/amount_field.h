#pragma once
// A money field that wants an amount above zero (a payment, a debt, a
// discount, an income, an expense, the correction of an entry) and answers
// anything else in its form's own words. Each form declares its field once:
// which words refuse it, under which title and colours, or that the form
// ignores such an amount without a word. The check itself lives here only.
//
// What a field takes and what it says, after NumberReader has read the text:
//   - a number above zero and within the bound: taken;
//   - a number beyond the bound, either way: the bound's words
//     (NumberReader::kBeyondLimit), whatever the form, silent ones included,
//     so that an amount too large is never taken for one left empty;
//   - anything else is "no amount": an empty field, a text that is no number
//     ("abc", a thousands separator "1,000", a decimal comma "2,5", "NaN"),
//     0 and every amount below it: the form's own words, or nothing at all
//     for a field that ignores it.
// The form keeps what was typed in every case.
#include "core/design_system/app_snackbar.h"

#include <QString>
#include <optional>

namespace mervato {

struct AmountField {
    // The notice a refusal shows: its colours and its title.
    AppSnackbar::Kind kind = AppSnackbar::Kind::Info;
    QString title;
    // The words for no amount; empty: no amount is ignored without a word.
    QString noAmount;

    // The amount typed; none, with `refusal` set to the words the field
    // says (empty when it says nothing), for what it refuses.
    std::optional<double> read(const QString& typed, QString* refusal) const;
    // read(), showing the refusal as the field's notice when it has words.
    std::optional<double> take(const QString& typed) const;
};

} // namespace mervato
