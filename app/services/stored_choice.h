#pragma once
// A choice the program keeps in the key-value store for its next start (the
// theme, the currency), taken only once the store's file holds it.
#include <QString>
#include <functional>

namespace mervato {

class KeyValueStore;

// Runs `write`, which writes the choice's entries into `store` and answers
// whether the file took them all. When it did not, `putBack` writes the
// entries shown until now back (the store keeps in memory what it could not
// write), a notice says what (`what`: "المظهر"), where and why it could not
// be saved ("تعذر حفظ المظهر في <file>: <cause>، ولم يتغير شيء.") and false
// is returned: the choice is not taken. A store with no file (never opened)
// keeps the choice for this run: true.
bool storeChoice(KeyValueStore& store, const QString& what, const std::function<bool()>& write,
                 const std::function<void()>& putBack);

} // namespace mervato
