#pragma once
// What the sales controller's source files share: running a task nobody
// waits for, and the notices of the point of sale, each in the look its
// meaning asks for.
#include "core/design_system/app_snackbar.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QString>
#include <QVariantMap>

namespace mervato {

// Runs a task nobody waits for; a failure only leaves a debug line.
template <class T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString label)
{
    try {
        co_await task;
    } catch (...) {
        qCDebug(lcSales).noquote() << QStringLiteral("ERROR in %1: %2").arg(label, errorText(std::current_exception()));
    }
}

} // namespace mervato

namespace mervato::salesnotice {

// A refusal: white on the deeper red with an error icon.
inline void refusal(const QString& title, const QString& message)
{
    AppSnackbar::instance().notify(AppSnackbar::Kind::Refusal, title, message);
}

// A failure: white on red.
inline void failure(const QString& title, const QString& message)
{
    AppSnackbar::instance().notify(AppSnackbar::Kind::Error, title, message);
}

inline void warning(const QString& title, const QString& message)
{
    AppSnackbar::instance().notify(AppSnackbar::Kind::Warning, title, message);
}

} // namespace mervato::salesnotice
