#pragma once
// Rows of the settings table, as the settings and authentication services
// read and write them: the value of one key, and an insert-or-update of one row.
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace mervato {

class SettingRows {
public:
    virtual ~SettingRows() = default;
    // The value of the row with this key; no value when there is no such row.
    virtual QCoro::Task<std::optional<QString>> getSetting(const QString& key) = 0;
    // Inserts the row, or updates its value when the key exists.
    virtual QCoro::Task<> saveSetting(const QString& key, const QString& value) = 0;
    // Whether the row with this key holds text (not a blob or a number);
    // true when there is no such row.
    virtual QCoro::Task<bool> holdsText(const QString& key)
    {
        Q_UNUSED(key);
        co_return true;
    }
    // When the rows cannot be written (the shop's file is read-only), the
    // words that say so and why; none otherwise.
    virtual std::optional<QString> cannotWriteText() const { return std::nullopt; }
};

// Writes one row without the caller waiting; a failure is only logged.
QCoro::Task<> saveSettingDetached(std::shared_ptr<SettingRows> rows, QString key, QString value);

} // namespace mervato
