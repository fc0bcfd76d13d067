#pragma once
// What the sales controller's source files share: running an action nobody
// waits for, and the notices of the point of sale. Both forward to the
// program's own (action_runner.h, core/design_system/notices.h), which new
// code calls directly.
#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "presentation/controllers/action_runner.h"

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QString>
#include <QVariantMap>

namespace mervato {

// runAction in the sales area.
template <class T>
void runDetached(QCoro::Task<T> task, QString label)
{
    runAction(std::move(task), lcSales, std::move(label));
}

} // namespace mervato

namespace mervato::salesnotice {

inline void refusal(const QString& title, const QString& message)
{
    notices::refusal(title, message);
}

inline void failure(const QString& title, const QString& message)
{
    notices::failure(title, message);
}

inline void warning(const QString& title, const QString& message)
{
    notices::warning(title, message);
}

} // namespace mervato::salesnotice
