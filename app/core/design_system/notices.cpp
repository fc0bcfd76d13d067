/*
 * Raises notices through the one AppSnackbar instance. A call with only a message goes to the
 * overload of the same name with a standard title; that one picks the kind and passes on to
 * show(), which hands everything to notify() and returns its result as the handle. Success and
 * error first send their options through withIcon(), while the other kinds pass them on as given.
 * No state is kept here.
 */
#include "notices.h"

namespace mervato::notices {

namespace {

// `options` with the kind's icon, unless they name one.
QVariantMap withIcon(const QVariantMap& options, const QString& icon)
{
    const QString iconData = QStringLiteral("iconData");
    // Only the presence of a key is tested, so an icon entry with an empty value still counts as
    // the caller's choice and keeps the kind's icon out.
    if (options.contains(iconData) || options.contains(QStringLiteral("icon")))
        return options;
    // The caller's map is const, so the icon goes into a copy: an empty map comes back with the
    // single entry iconData.
    QVariantMap out = options;
    out.insert(iconData, icon);
    return out;
}

} // namespace

int show(AppSnackbar::Kind kind, const QString& title, const QString& message, const QVariantMap& options)
{
    return AppSnackbar::instance().notify(kind, title, message, options);
}

int info(const QString& message)
{
    // Two strings select the overload with a title and empty options, so this does not call
    // itself. Info shares its standard title with warning.
    return info(kWarningTitle, message);
}

int info(const QString& title, const QString& message, const QVariantMap& options)
{
    return show(AppSnackbar::Kind::Info, title, message, options);
}

int success(const QString& message)
{
    return success(kSuccessTitle, message);
}

int success(const QString& title, const QString& message, const QVariantMap& options)
{
    return show(AppSnackbar::Kind::Success, title, message, withIcon(options, QStringLiteral("check_circle")));
}

int error(const QString& message)
{
    return error(kErrorTitle, message);
}

int error(const QString& title, const QString& message, const QVariantMap& options)
{
    // The same kind as failure(); the icon added here is the only difference between the two.
    return show(AppSnackbar::Kind::Error, title, message, withIcon(options, QStringLiteral("error_outline")));
}

int failure(const QString& message)
{
    return failure(kErrorTitle, message);
}

int failure(const QString& title, const QString& message, const QVariantMap& options)
{
    return show(AppSnackbar::Kind::Error, title, message, options);
}

int errorText(const QString& message)
{
    return errorText(kErrorTitle, message);
}

int errorText(const QString& title, const QString& message, const QVariantMap& options)
{
    return show(AppSnackbar::Kind::ErrorText, title, message, options);
}

int refusal(const QString& message)
{
    return refusal(kWarningTitle, message);
}

int refusal(const QString& title, const QString& message, const QVariantMap& options)
{
    // Unlike in error(), no icon is put into the options here.
    return show(AppSnackbar::Kind::Refusal, title, message, options);
}

int warning(const QString& message)
{
    return warning(kWarningTitle, message);
}

int warning(const QString& title, const QString& message, const QVariantMap& options)
{
    return show(AppSnackbar::Kind::Warning, title, message, options);
}

int alert(const QString& message)
{
    return alert(kWarningTitle, message);
}

int alert(const QString& title, const QString& message, const QVariantMap& options)
{
    return show(AppSnackbar::Kind::Alert, title, message, options);
}

int errorTint(const QString& message)
{
    return errorTint(kErrorTitle, message);
}

int errorTint(const QString& title, const QString& message, const QVariantMap& options)
{
    return show(AppSnackbar::Kind::ErrorTint, title, message, options);
}

int warningTint(const QString& message)
{
    return warningTint(kWarningTitle, message);
}

int warningTint(const QString& title, const QString& message, const QVariantMap& options)
{
    return show(AppSnackbar::Kind::WarningTint, title, message, options);
}

int successTint(const QString& message)
{
    return successTint(kSuccessTitle, message);
}

int successTint(const QString& title, const QString& message, const QVariantMap& options)
{
    // Unlike in success(), no check_circle is added.
    return show(AppSnackbar::Kind::SuccessTint, title, message, options);
}

} // namespace mervato::notices
