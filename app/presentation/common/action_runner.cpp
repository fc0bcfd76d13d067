/*
 * Reports an action's uncaught exception: one text, drawn from the error, goes to both the debug
 * log and the user's notice.
 */
#include "action_runner.h"

#include "core/design_system/notices.h"
#include "data/database/database_error.h"

#include <QDebug>

namespace mervato::detail {

void actionFailed(QMessageLogger::CategoryFunction area, const QString& label, std::exception_ptr error)
{
    const QString text = errorText(error);
    qCDebug(area).noquote() << QStringLiteral("ERROR in %1: %2").arg(label, text);
    notices::error(text);
}

} // namespace mervato::detail
