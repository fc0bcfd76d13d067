#pragma once
// How the data service's sources turn a write job into its WriteResult:
// the job's value when it ran to its end, its notice when it refused
// (dataops::WriteRefused), the error's text when it threw anything else.
// Nothing escapes. Used by database_service_*.cpp only.
#include "services/data/ops_common.h"
#include "services/data/write_refused.h"
#include "services/database/write_result.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <exception>
#include <optional>
#include <type_traits>

namespace mervato {

template <class T>
QCoro::Task<WriteResult<T>> writeResultOf(QFuture<T> job)
{
    std::exception_ptr failure;
    std::optional<QString> refusal;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await job;
            co_return WriteResult<T>::done();
        } else {
            T value = co_await job;
            co_return WriteResult<T>::done(std::move(value));
        }
    } catch (const dataops::WriteRefused& refused) {
        refusal = refused.notice();
    } catch (...) {
        failure = std::current_exception();
    }
    if (refusal)
        co_return WriteResult<T>::refused(*refusal);
    co_return WriteResult<T>::failed(dataops::failureText(failure));
}

} // namespace mervato
