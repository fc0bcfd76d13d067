#pragma once
// What the sales controller's source files share: running a task nobody
// waits for, and the notices of the point of sale, each in the look its
// meaning asks for.
#include "core/design_system/app_snackbar.h"
#include "data/database/database_error.h"

#include <QColor>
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
        qDebug().noquote() << QStringLiteral("ERROR in %1: %2").arg(label, errorText(std::current_exception()));
    }
}

} // namespace mervato

namespace mervato::salesnotice {

inline const QColor kRed(0xEF, 0x44, 0x44);
inline const QColor kDarkRed(0xC6, 0x28, 0x28);
inline const QColor kOrange(0xFF, 0x98, 0x00);
inline const QColor kGreen(0x10, 0xB9, 0x81);

inline void show(const QString& title, const QString& message, const QColor& background, QVariantMap options = {})
{
    options.insert(QStringLiteral("backgroundColor"), background);
    options.insert(QStringLiteral("colorText"), QColor(Qt::white));
    AppSnackbar::instance().show(title, message, options);
}

// A refusal: white on dark red with an error icon.
inline void refusal(const QString& title, const QString& message)
{
    show(title, message, kDarkRed, {{QStringLiteral("iconData"), QStringLiteral("error")}});
}

// A failure: white on red.
inline void failure(const QString& title, const QString& message)
{
    show(title, message, kRed);
}

inline void warning(const QString& title, const QString& message)
{
    show(title, message, kOrange);
}

} // namespace mervato::salesnotice
