#pragma once
// Shared pieces of the sign-in screens' controllers: a busy count that is
// always given back, and the error text of a failed call.
#include <QObject>
#include <QPointer>
#include <exception>

namespace mervato {

// Counts one piece of work for as long as it lives, on an object that may go
// away meanwhile. The count goes back when the work ends, however it ends
// (message, success or a thrown error), so a screen never stays locked.
template <class Owner>
class BusyHold {
public:
    explicit BusyHold(Owner* owner)
        : m_owner(owner)
    {
        if (m_owner)
            m_owner->adjustBusy(+1);
    }
    ~BusyHold()
    {
        if (m_owner)
            m_owner->adjustBusy(-1);
    }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    QPointer<Owner> m_owner;
};

// The text of an error caught in a catch-all block.
QString signInErrorText(std::exception_ptr error);

} // namespace mervato
