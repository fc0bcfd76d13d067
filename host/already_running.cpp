/*
 * Builds a message box, in dark colours when asked, and holds the caller until the user closes it.
 * The box is a widget, so a QApplication must exist before the call. The palette is set on this
 * box alone, so the rest of the process keeps its colours.
 */
#include "already_running.h"

#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <cstdio>

namespace host {

namespace {

// The dark theme's dialog colours (the library's theme tokens: the dialog's
// background, the table header's fill for buttons, the primary and
// secondary text, the accent), for a box shown before the library loads.
QPalette darkPalette()
{
    const QColor window = QColor::fromRgba(0xFF1E293B);
    const QColor button = QColor::fromRgba(0xFF273449);
    const QColor text = QColor::fromRgba(0xFFFFFFFF);
    const QColor muted = QColor::fromRgba(0xFF94A3B8);
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Just the disabled group takes the muted text; active and inactive share the full one, so
        // losing focus does not dim the box.
        const QColor shown = group == QPalette::Disabled ? muted : text;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, shown);
        palette.setColor(group, QPalette::Base, QColor::fromRgba(0xFF0F172A));
        palette.setColor(group, QPalette::Text, shown);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, shown);
        palette.setColor(group, QPalette::Highlight, QColor::fromRgba(0xFF6366F1));
        palette.setColor(group, QPalette::HighlightedText, text);
        // The bevel shades derive from the button colour and follow it if it changes: its
        // strongest channel, 73, becomes about 95 at lighter(130) and about 46 at darker(160).
        palette.setColor(group, QPalette::Light, button.lighter(130));
        palette.setColor(group, QPalette::Midlight, button.lighter(115));
        palette.setColor(group, QPalette::Mid, QColor::fromRgba(0xFF908F9D));
        palette.setColor(group, QPalette::Dark, button.darker(160));
    }
    return palette;
}

} // namespace

void sayAlreadyRunning(bool dark)
{
    // Written first, because exec() below returns only once the box is closed.
    std::fprintf(stderr, "The program runs on this shop already and does not answer\n");
    QMessageBox box(QMessageBox::Information, QStringLiteral("ميرفاتو"),
                    QStringLiteral("ميرفاتو مفتوح بالفعل على هذا المتجر في نافذة أخرى، لكنه لا يستجيب الآن.\n"
                                   "انتظر قليلاً أو أغلق تلك النافذة، ثم افتح البرنامج من جديد."),
                    QMessageBox::Ok);
    box.setLayoutDirection(Qt::RightToLeft);
    if (dark)
        box.setPalette(darkPalette());
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("حسناً"));
    box.exec();
}

} // namespace host
