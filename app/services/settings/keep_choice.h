#pragma once
// A choice the program keeps in the key-value store for its next start (the
// theme, the currency, the order of a list, the columns of a report), kept
// by the rule every setting follows: the screen shows it at once, and it is
// written without the screen waiting for the disk.
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace mervato {

class KeyValueStore;

// Writes `entries` (the choice as the screen shows it now) into `store` in
// one commit. When the file does not take them, a notice says what (`what`:
// "المظهر"), where and why it could not be saved ("تعذر حفظ المظهر في
// <file>: <cause>، ولم يتغير شيء.") and `showStored` shows the choice again
// as the store holds it: the stored one, which the next start loads, or a
// later change of it still being written. Nothing is shown once `owner` has
// gone. True once the file holds the choice.
QCoro::Task<bool> keepChoice(KeyValueStore& store, QString what, QJsonObject entries, QPointer<QObject> owner,
                             std::function<void()> showStored);

} // namespace mervato
