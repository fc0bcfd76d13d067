/*
 * Keeps the state of the one floating notice and the timer that ends it. notify() turns a kind
 * into theme colours and calls show(), which replaces the notice on screen, reads the options and
 * starts the timer. The timer, dismiss() and close() all end in hide(), which reports the handle
 * that went away. All properties share the changed() signal, so the fields are set before it is
 * emitted.
 */
#include "app_snackbar.h"

#include "app_theme.h"
#include "notices.h"

namespace mervato {

AppSnackbar& AppSnackbar::instance()
{
    static AppSnackbar* snackbar = new AppSnackbar; // lives as long as the process
    return *snackbar;
}

AppSnackbar* AppSnackbar::create(QQmlEngine*, QJSEngine*)
{
    AppSnackbar* snackbar = &instance();
    // Keeps a QML engine from deleting the instance that C++ callers share.
    QQmlEngine::setObjectOwnership(snackbar, QQmlEngine::CppOwnership);
    return snackbar;
}

AppSnackbar::AppSnackbar(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AppSnackbar::hide);
}

int AppSnackbar::show(const QString& title, const QString& message, const QVariantMap& options)
{
    // The notice showing goes first: a new one never waits for it.
    if (m_showing)
        hide();

    const QColor background = options.value(QStringLiteral("backgroundColor")).value<QColor>();
    m_background = background.isValid() ? background : AppTheme::instance().snackbarBackground();
    const QColor text = options.value(QStringLiteral("colorText")).value<QColor>();
    m_text = text.isValid() ? text : QColor(Qt::white);

    // Each field is set anew on every call, so nothing of the previous notice carries over.
    m_icon.clear();
    m_iconColor = m_text;
    m_iconSize = 22;
    const QString icon = options.value(QStringLiteral("icon")).toString();
    const QString iconData = options.value(QStringLiteral("iconData")).toString();
    if (!icon.isEmpty()) {
        m_icon = icon;
        const QColor iconColor = options.value(QStringLiteral("iconColor")).value<QColor>();
        if (iconColor.isValid())
            m_iconColor = iconColor;
        const int iconSize = options.value(QStringLiteral("iconSize")).toInt();
        if (iconSize > 0)
            m_iconSize = iconSize;
    } else if (!iconData.isEmpty()) {
        m_icon = iconData;
    }

    bool ok = false;
    const int duration = options.value(QStringLiteral("duration")).toInt(&ok);
    // A missing, unreadable, zero or negative duration becomes the default: 0 gives 3000 ms, not
    // an endless notice.
    m_duration = ok && duration > 0 ? duration : kDefaultDurationMs;
    m_atBottom = options.value(QStringLiteral("snackPosition")).toString() == QLatin1String("bottom");

    m_marginH = 20;
    m_marginV = 16;
    const QVariant margin = options.value(QStringLiteral("margin"));
    // A map may name one side only: {horizontal: 8} gives 8 and the default 16. A plain 12 sets
    // both sides to 12.
    if (margin.canConvert<QVariantMap>() && margin.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = margin.toMap();
        m_marginH = m.value(QStringLiteral("horizontal"), m_marginH).toReal();
        m_marginV = m.value(QStringLiteral("vertical"), m_marginV).toReal();
    } else if (margin.isValid()) {
        m_marginH = m_marginV = margin.toReal();
    }
    m_radius = options.value(QStringLiteral("borderRadius"), 16).toReal();

    m_title = title;
    m_message = message;
    // Taken after hide() has reported the old handle. A late close() from the owner of a replaced
    // notice then matches nothing: once notice 4 has replaced 3, close(3) leaves 4 on screen.
    m_handle = m_nextHandle++;
    m_showing = true;
    m_timer.start(m_duration);
    emit changed();
    return m_handle;
}

int AppSnackbar::notify(Kind kind, const QString& title, const QString& message, const QVariantMap& options)
{
    const AppTheme& theme = AppTheme::instance();
    const QColor white(Qt::white);
    QColor background;
    QColor text = white;
    // There is no default case. A new kind without a case here would keep an invalid background,
    // which show() turns into the theme's plain one.
    switch (kind) {
    case Kind::Info: background = theme.snackbarBackground(); break;
    case Kind::Success: background = theme.success(); break;
    case Kind::Error: background = theme.danger(); break;
    case Kind::ErrorText:
        background = theme.snackbarBackground();
        text = theme.danger();
        break;
    case Kind::Refusal: background = theme.refusal(); break;
    case Kind::Warning: background = theme.orange(); break;
    case Kind::Alert: background = theme.alert(); break;
    case Kind::ErrorTint:
        background = theme.dangerTint();
        text = theme.onDangerTint();
        break;
    case Kind::WarningTint:
        background = theme.warningTint();
        text = theme.onWarningTint();
        break;
    case Kind::SuccessTint:
        background = theme.successTint();
        text = theme.onSuccessTint();
        break;
    case Kind::DriveSuccess: background = theme.driveSuccess(); break;
    }
    QVariantMap coloured = options;
    // Set as iconData, so a caller's own iconData is kept and an "icon" option still wins in
    // show().
    if (kind == Kind::Refusal && !coloured.contains(QStringLiteral("iconData")))
        coloured.insert(QStringLiteral("iconData"), QStringLiteral("error"));
    // Inserted last, so the kind's colours replace any that the caller put in the options.
    coloured.insert(QStringLiteral("backgroundColor"), background);
    coloured.insert(QStringLiteral("colorText"), text);
    return show(title, message, coloured);
}

int AppSnackbar::success(const QString& title, const QString& message)
{
    return notices::success(title, message);
}

int AppSnackbar::error(const QString& title, const QString& message)
{
    return notices::error(title, message);
}

void AppSnackbar::dismiss()
{
    // With no notice showing, neither changed() nor closed() is emitted.
    if (m_showing)
        hide();
}

void AppSnackbar::close(int handle)
{
    if (m_showing && handle == m_handle)
        hide();
}

void AppSnackbar::hide()
{
    // Stopped for a notice closed by hand, whose time has not run out. The handle, texts and
    // colours are left as they were, so closed() can still name the notice.
    m_timer.stop();
    m_showing = false;
    emit changed();
    emit closed(m_handle);
}

} // namespace mervato
