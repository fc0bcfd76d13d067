#pragma once
// Handing finished files to the user: the platform's share facility, which
// on this system saves a copy into a folder the user picks. It never blocks
// (the folder dialog opens after the caller's handler has returned) and it
// always says where the copies went: a notice naming the file (or files)
// and the folder. A cancelled choice says nothing; a failure comes back as
// an error text for the caller's own notice.
#include "platform/platform.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace mervato {

struct SavedCopies {
    platform::Sharing::Result result = platform::Sharing::Result::Failed;
    QStringList paths; // where the copies were written
    QString error; // set when result is Failed
};

QCoro::Task<SavedCopies> saveCopies(QStringList paths, QString subject);

// The notice's text for copies written at `paths`, e.g.
// "تم حفظ الملف «inventory_export_1772366700000.xlsx» في المجلد: /home/…/Documents".
QString savedCopiesMessage(const QStringList& paths);
inline const QString kSavedCopiesTitle = QStringLiteral("تم حفظ الملف");

} // namespace mervato
