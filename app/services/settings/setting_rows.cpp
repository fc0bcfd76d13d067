/*
 * Awaits one row write and turns a std::exception from it into a debug line; the shared pointer,
 * held by value, keeps the rows alive until the write ends.
 */
#include "setting_rows.h"

#include "core/utils/log_categories.h"

namespace mervato {

QCoro::Task<> saveSettingDetached(std::shared_ptr<SettingRows> rows, QString key, QString value)
{
    std::exception_ptr failure;
    try {
        co_await rows->saveSetting(key, value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            qCDebug(lcSettings).noquote() << QStringLiteral("saveSetting error: %1").arg(QString::fromUtf8(e.what()));
        }
    }
}

} // namespace mervato
