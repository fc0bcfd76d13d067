#include "already_running.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace host {

void sayAlreadyRunning()
{
    std::fprintf(stderr, "The program runs on this shop already and does not answer\n");
    QMessageBox box(QMessageBox::Information, QStringLiteral("ميرفاتو"),
                    QStringLiteral("ميرفاتو مفتوح بالفعل على هذا المتجر في نافذة أخرى، لكنه لا يستجيب الآن.\n"
                                   "انتظر قليلاً أو أغلق تلك النافذة، ثم افتح البرنامج من جديد."),
                    QMessageBox::Ok);
    box.setLayoutDirection(Qt::RightToLeft);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("حسناً"));
    box.exec();
}

} // namespace host
