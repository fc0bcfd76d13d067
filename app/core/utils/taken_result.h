#pragma once
// Awaiting a future's result without copying it.
//
// co_await on a QFuture hands back a copy of its result, and the future
// keeps its own as long as any copy of it lives. For a result that holds
// much (a whole workbook, a big shop's product list), that is a second
// copy standing beside the first.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>

namespace mervato {

// The result of `future` once it has finished, moved out of it; what the
// future's work threw is thrown here.
template <class T>
QCoro::Task<T> takenResult(QFuture<T> future)
{
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

} // namespace mervato
