#include "app_dialogs.h"

#include "app_snackbar.h"
#include "app_theme.h"
#include "core/utils/log_categories.h"
#include "popup_presenter.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>

namespace mervato {

namespace {

const QString kConfirmDialog = QStringLiteral("core/design_system/AppConfirmDialog.qml");
const QString kBottomSheet = QStringLiteral("core/design_system/AppBottomSheet.qml");
const QString kDatePickerDialog = QStringLiteral("core/design_system/AppDatePickerDialog.qml");

QColor colorOf(const QVariant& value, const QColor& fallback)
{
    const QColor c = value.value<QColor>();
    if (c.isValid())
        return c;
    const QColor named(value.toString());
    return named.isValid() ? named : fallback;
}

QString textOr(const QVariantMap& options, const QString& key, const QString& fallback)
{
    const QVariant v = options.value(key);
    return v.isValid() && !v.isNull() ? v.toString() : fallback;
}

} // namespace

// ---- AppDialogs ----

AppDialogs& AppDialogs::instance()
{
    static AppDialogs* dialogs = new AppDialogs; // lives as long as the process
    return *dialogs;
}

AppDialogs* AppDialogs::create(QQmlEngine*, QJSEngine*)
{
    AppDialogs* dialogs = &instance();
    QQmlEngine::setObjectOwnership(dialogs, QQmlEngine::CppOwnership);
    return dialogs;
}

QObject* AppDialogs::confirmAction(QQuickItem* context, const QString& title, const QString& message,
                                   const QString& confirmText, const QVariant& accent, const QJSValue& onConfirm,
                                   const QVariantMap& options)
{
    QObject* dialog = kit::createPopup(
        context, kConfirmDialog,
        {{QStringLiteral("title"), title},
         {QStringLiteral("message"), message},
         {QStringLiteral("confirmText"), confirmText},
         {QStringLiteral("accent"), colorOf(accent, AppTheme::instance().accent())},
         {QStringLiteral("iconName"), textOr(options, QStringLiteral("icon"), QStringLiteral("info_outline"))}});
    kit::whenResolved(dialog, onConfirm, kit::isConsent, [](const QVariant&) { return QVariant(); });
    return dialog;
}

QObject* AppDialogs::confirmAction(QQuickItem* context, const QString& title, const QString& message,
                                   const QString& confirmText, const QColor& accent, std::function<void()> onConfirm,
                                   const QString& icon)
{
    QObject* dialog =
        kit::createPopup(context, kConfirmDialog,
                         {{QStringLiteral("title"), title},
                          {QStringLiteral("message"), message},
                          {QStringLiteral("confirmText"), confirmText},
                          {QStringLiteral("accent"), accent},
                          {QStringLiteral("iconName"), icon.isEmpty() ? QStringLiteral("info_outline") : icon}});
    kit::whenConfirmed(dialog, std::move(onConfirm));
    return dialog;
}

QObject* AppDialogs::confirmDelete(QQuickItem* context, const QString& message, const QJSValue& onConfirm,
                                   const QVariantMap& options)
{
    QObject* dialog = kit::createPopup(
        context, kConfirmDialog,
        {{QStringLiteral("title"), textOr(options, QStringLiteral("title"), QStringLiteral("تأكيد الحذف"))},
         {QStringLiteral("message"), message},
         {QStringLiteral("confirmText"), textOr(options, QStringLiteral("confirmText"), QStringLiteral("حذف"))},
         {QStringLiteral("cancelText"), textOr(options, QStringLiteral("cancelText"), QStringLiteral("إلغاء"))},
         {QStringLiteral("accent"), AppTheme::instance().danger()},
         {QStringLiteral("iconName"), QStringLiteral("delete_outline")}});
    kit::whenResolved(dialog, onConfirm, kit::isConsent, [](const QVariant&) { return QVariant(); });
    const QString successMessage = textOr(options, QStringLiteral("successMessage"), QString());
    if (dialog && !successMessage.isEmpty()) {
        // After the action (connected first, so it runs first).
        // A deletion is confirmed in the danger red, like the dialog's button.
        kit::whenConfirmed(dialog, [successMessage] { deletionSucceeded(successMessage); });
    }
    return dialog;
}

void AppDialogs::deletionSucceeded(const QString& message)
{
    AppSnackbar::instance().notify(AppSnackbar::Kind::Error, QStringLiteral("تم بنجاح"), message,
                                   {{QStringLiteral("snackPosition"), QStringLiteral("bottom")},
                                    {QStringLiteral("margin"), 16},
                                    {QStringLiteral("borderRadius"), 12}});
}

QObject* AppDialogs::open(QQuickItem* context, QQmlComponent* component, const QVariantMap& properties)
{
    if (!component || !context)
        return nullptr;
    // A Component declared in a file sees the names of that file: it is made
    // in the context it was declared in, never in the context item's (which,
    // for a screen placed by another file, is that other file's).
    QQmlContext* creation = component->creationContext();
    if (!creation) {
        QQmlEngine* engine = qmlEngine(context);
        creation = engine ? engine->rootContext() : nullptr;
    }
    if (!creation) {
        qCWarning(lcUi).noquote() << "AppDialogs: the item given for the dialog belongs to no QML engine";
        return nullptr;
    }
    QObject* popup = component->beginCreate(creation);
    if (!popup) {
        qCWarning(lcUi).noquote() << "AppDialogs: the dialog could not be created:" << component->errorString();
        return nullptr;
    }
    popup->setParent(context);
    QVariantMap initial = properties;
    initial.insert(QStringLiteral("destroyOnClose"), true);
    component->setInitialProperties(popup, initial);
    component->completeCreate();
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::JavaScriptOwnership);
    QMetaObject::invokeMethod(popup, "open");
    return popup;
}

void AppDialogs::closeTopDialog()
{
    auto& snackbar = AppSnackbar::instance();
    if (snackbar.isShowing()) {
        snackbar.dismiss();
        return;
    }
    if (QObject* top = topDialog()) {
        QMetaObject::invokeMethod(top, "close");
        return;
    }
    emit closePageRequested();
}

void AppDialogs::pushOpen(QObject* popup)
{
    prune();
    if (!popup || m_open.contains(popup))
        return;
    m_open.append(popup);
    connect(popup, &QObject::destroyed, this, [this] {
        prune();
        emit openCountChanged();
    });
    emit openCountChanged();
}

void AppDialogs::popOpen(QObject* popup)
{
    m_open.removeAll(popup);
    prune();
    emit openCountChanged();
}

QObject* AppDialogs::topDialog() const
{
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) {
        if (*it)
            return it->data();
    }
    return nullptr;
}

int AppDialogs::openCount() const
{
    return int(std::count_if(m_open.cbegin(), m_open.cend(), [](const auto& p) { return !p.isNull(); }));
}

void AppDialogs::prune()
{
    m_open.removeAll(QPointer<QObject>());
}

// ---- AppBottomSheets ----

QObject* AppBottomSheets::show(QQuickItem* context, QQmlComponent* content, const QJSValue& onClosed)
{
    QObject* sheet =
        kit::createPopup(context, kBottomSheet, {{QStringLiteral("content"), QVariant::fromValue(content)}});
    kit::whenResolved(sheet, onClosed);
    return sheet;
}

void AppBottomSheets::close(const QVariant& value)
{
    if (QObject* top = AppDialogs::instance().topDialog())
        QMetaObject::invokeMethod(top, "finish", Q_ARG(QVariant, value));
}

// ---- AppDatePickers ----

QObject* AppDatePickers::pick(QQuickItem* context, const QString& mode, const QVariantMap& options,
                              const QJSValue& onPicked)
{
    static const QStringList known = {
        QStringLiteral("minimumDate"),  QStringLiteral("maximumDate"), QStringLiteral("initialDate"),
        QStringLiteral("initialStart"), QStringLiteral("initialEnd"),  QStringLiteral("startAfterInitial"),
        QStringLiteral("accent"),       QStringLiteral("title"),       QStringLiteral("confirmText"),
        QStringLiteral("cancelText"),   QStringLiteral("yearMode"),    QStringLiteral("years")};
    QVariantMap properties{{QStringLiteral("mode"), mode}};
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        if (!known.contains(it.key())) {
            qCWarning(lcUi).noquote() << "AppDatePickers: unknown option" << it.key();
            continue;
        }
        if (it.key() == QLatin1String("accent"))
            properties.insert(it.key(), colorOf(it.value(), AppTheme::instance().accent()));
        else
            properties.insert(it.key(), it.value());
    }
    QObject* dialog = kit::createPopup(context, kDatePickerDialog, properties);
    kit::whenResolved(dialog, onPicked, [](const QVariant& r) { return r.isValid() && !r.isNull(); });
    return dialog;
}

QObject* AppDatePickers::pickDate(QQuickItem* context, const QVariantMap& options, const QJSValue& onPicked)
{
    return pick(context, QStringLiteral("day"), options, onPicked);
}

QObject* AppDatePickers::pickDateRange(QQuickItem* context, const QVariantMap& options, const QJSValue& onPicked)
{
    return pick(context, QStringLiteral("range"), options, onPicked);
}

QObject* AppDatePickers::pickMonth(QQuickItem* context, const QVariantMap& options, const QJSValue& onPicked)
{
    return pick(context, QStringLiteral("month"), options, onPicked);
}

QObject* AppDatePickers::pickYear(QQuickItem* context, const QVariantMap& options, const QJSValue& onPicked)
{
    return pick(context, QStringLiteral("year"), options, onPicked);
}

} // namespace mervato
