#pragma once
// How a controller runs an action nobody waits for. A screen calls the
// controller's Q_INVOKABLE void, which starts the action's coroutine and hands
// it to runAction:
//
//     void PeopleController::fetchPeople()
//     {
//         runAction(fetchPeopleTask(), lcPeople, QStringLiteral("fetchPeople"),
//                   {this, &PeopleController::adjustLoading});
//     }
//
// The runner keeps the controller's busy flag (when given) on while the
// action runs and turns it off when it ends, however it ends. An exception
// the action did not handle itself is logged in the controller's area
// ("ERROR in <label>: <text>") and shown as the notice "خطأ" with the
// error's own text. What the action handles itself (a refusal, a failure with
// its own words) it shows itself. C++ callers and tests that need the
// outcome co_await the task instead.
#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

namespace mervato {

// A controller's busy flag as an action holds it. Nothing is set once the
// controller is gone.
class BusyFlag {
public:
    BusyFlag() = default;
    // A flag with a setter: setBusy(true) when the action starts,
    // setBusy(false) when it ends.
    template <class C>
    BusyFlag(C* owner, void (C::*setBusy)(bool))
        : m_owner(owner)
        , m_set([setBusy](QObject* o, bool on) { (static_cast<C*>(o)->*setBusy)(on); })
    {
    }
    // A count of the jobs running (BusyCount): adjust(+1) when the action
    // starts, adjust(-1) when it ends, so overlapping actions keep it on.
    template <class C>
    BusyFlag(C* owner, void (C::*adjust)(int))
        : m_owner(owner)
        , m_set([adjust](QObject* o, bool on) { (static_cast<C*>(o)->*adjust)(on ? +1 : -1); })
    {
    }

    void set(bool on) const
    {
        if (m_owner && m_set)
            m_set(m_owner.data(), on);
    }

private:
    QPointer<QObject> m_owner;
    std::function<void(QObject*, bool)> m_set;
};

namespace detail {
// The log line and the notice of an action that threw.
void actionFailed(QMessageLogger::CategoryFunction area, const QString& label, std::exception_ptr error);
} // namespace detail

// Runs `task`, already started, to its end; see the top of this file. The
// busy flag goes on as the runner takes the task: a coroutine runs up to its
// first wait when it is called, but nothing else (no screen) runs before.
template <class T>
void runAction(QCoro::Task<T> task, QMessageLogger::CategoryFunction area, QString label, BusyFlag busy = {})
{
    [](QCoro::Task<T> task, QMessageLogger::CategoryFunction area, QString label, BusyFlag busy) -> QCoro::Task<> {
        busy.set(true);
        std::exception_ptr failure;
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        busy.set(false);
        if (failure)
            detail::actionFailed(area, label, failure);
    }(std::move(task), area, std::move(label), std::move(busy));
}

} // namespace mervato
