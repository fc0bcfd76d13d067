/*
 * Opens the shared popups and follows those on screen. A popup handed to track() gets a PopupSteps
 * child, which turns its signals into changes of three lists: showing, open and leaving. The close
 * actions and topDialog() read these lists, whose QPointer entries turn null when a popup is
 * destroyed. settle() delivers a popup's result later, from the event loop. Bottom sheets and date
 * pickers are built with the same kit helpers as the confirmations, and AppBottomSheets::close()
 * relies on the lists to find its popup.
 */
#include "app_dialogs.h"

#include "app_snackbar.h"
#include "app_theme.h"
#include "core/utils/log_categories.h"
#include "keyboard_keeper.h"
#include "notices.h"
#include "popup_presenter.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

namespace mervato {

namespace {

// The item a popup's content sits in, which receives its key events.
QQuickItem* popupItemOf(QObject* popup)
{
    // A popup is not itself an item, so the item is reached as the parent of its contentItem.
    // Without a popup or a content item the answer is null.
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

const QString kConfirmDialog = QStringLiteral("core/design_system/AppConfirmDialog.qml");
const QString kBottomSheet = QStringLiteral("core/design_system/AppBottomSheet.qml");
const QString kDatePickerDialog = QStringLiteral("core/design_system/AppDatePickerDialog.qml");

QColor colorOf(const QVariant& value, const QColor& fallback)
{
    // QML may hand over a colour or its text, such as "#ff0000". The variant's own conversion is
    // tried first, then its text is parsed; a missing or unreadable value ends at the fallback.
    const QColor c = value.value<QColor>();
    if (c.isValid())
        return c;
    const QColor named(value.toString());
    return named.isValid() ? named : fallback;
}

QString textOr(const QVariantMap& options, const QString& key, const QString& fallback)
{
    const QVariant v = options.value(key);
    // Only a missing or null option falls back. An empty string counts as given and is kept.
    return v.isValid() && !v.isNull() ? v.toString() : fallback;
}

} // namespace

// The steps of a popup's life that the list of open popups follows.
class PopupSteps final : public QObject {
    Q_OBJECT
public:
    // The popup is known only as a QObject, so its signals are connected by name and checked at
    // run time: a misspelt or missing one gives a warning, not a build error. The popup is also
    // the parent, which is why the slots can pass parent() on as the popup they speak of.
    explicit PopupSteps(QObject* popup)
        : QObject(popup)
    {
        connect(popup, SIGNAL(aboutToShow()), this, SLOT(aboutToShow()));
        connect(popup, SIGNAL(opened()), this, SLOT(opened()));
        connect(popup, SIGNAL(aboutToHide()), this, SLOT(aboutToHide()));
        connect(popup, SIGNAL(closed()), this, SLOT(closed()));
    }

public slots:
    void aboutToShow() { AppDialogs::instance().showing(parent()); }
    void opened() { AppDialogs::instance().pushOpen(parent()); }
    void aboutToHide() { AppDialogs::instance().noteLeaving(parent()); }
    void closed() { AppDialogs::instance().popOpen(parent()); }
};

// ---- AppDialogs ----

AppDialogs& AppDialogs::instance()
{
    static AppDialogs* dialogs = new AppDialogs; // lives as long as the process
    return *dialogs;
}

AppDialogs* AppDialogs::create(QQmlEngine*, QJSEngine*)
{
    AppDialogs* dialogs = &instance();
    // Without this the engine would take the singleton as its own and delete it on shutdown, while
    // C++ callers still use the same object through instance().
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
    // kit::isConsent is the test a result must pass, and the last function replaces that result
    // with an empty variant, so the callback gets no value from the dialog.
    kit::whenResolved(dialog, onConfirm, kit::isConsent, [](const QVariant&) { return QVariant(); });
    return dialog;
}

// Takes a ready QColor, so there is no fallback to the theme's accent as in the QML form: an
// invalid colour goes to the dialog as it is. An empty icon name becomes "info_outline".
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
    // Without the option, textOr() returns a null string, which is also empty, so no notice is
    // connected. The notice follows the consent and knows nothing of the action's outcome; an
    // action that can fail should leave the option out and call deletionSucceeded() itself.
    if (dialog && !successMessage.isEmpty()) {
        // After the action (connected first, so it runs first).
        // A deletion is confirmed in the danger red, like the dialog's button.
        kit::whenConfirmed(dialog, [successMessage] { deletionSucceeded(successMessage); });
    }
    return dialog;
}

void AppDialogs::deletionSucceeded(const QString& message)
{
    // In the danger red, like the deletion dialog's button.
    notices::show(AppSnackbar::Kind::Error, QStringLiteral("تم بنجاح"), message,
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
    // A component can lack a creation context, for instance when it was made in C++. The root
    // context then serves, where the names of a QML file are not visible.
    if (!creation) {
        QQmlEngine* engine = qmlEngine(context);
        creation = engine ? engine->rootContext() : nullptr;
    }
    if (!creation) {
        qCWarning(lcUi).noquote() << "AppDialogs: the item given for the dialog belongs to no QML engine";
        return nullptr;
    }
    // Creation is split in two so that the parent and the initial properties are in place before
    // completeCreate() finishes the bindings and runs Component.onCompleted.
    QObject* popup = component->beginCreate(creation);
    if (!popup) {
        qCWarning(lcUi).noquote() << "AppDialogs: the dialog could not be created:" << component->errorString();
        return nullptr;
    }
    popup->setParent(context);
    QVariantMap initial = properties;
    // Inserted after the caller's properties were copied, so it wins even if they hold
    // destroyOnClose: false. The popup is made for one use.
    initial.insert(QStringLiteral("destroyOnClose"), true);
    component->setInitialProperties(popup, initial);
    component->completeCreate();
    // QML may call destroy() only on an object that JavaScript owns. The parent set above keeps
    // the garbage collector from taking the popup while it is still in use.
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::JavaScriptOwnership);
    QMetaObject::invokeMethod(popup, "open");
    return popup;
}

void AppDialogs::closeTopDialog()
{
    // A notice a person's own act brought goes first. One a reader's code
    // brought (the product added behind this dialog, a code not read) is
    // not in the way: the press is for the dialog (a scan never costs the
    // next click), and the notice stays for its time.
    auto& snackbar = AppSnackbar::instance();
    if (snackbar.isShowing() && !KeyboardKeeper::instance().noticeCameWithACode(snackbar.handle())) {
        snackbar.dismiss();
        return;
    }
    // A cancel or close button is pressed on purpose: it closes at once,
    // typed input or not (the question is for Escape, a tap beside the
    // popup and a drag down, which a hand can do by accident).
    if (QObject* top = topDialog()) {
        // The top popup may already be fading out, since it stays listed until its closed signal.
        // A second quick press then goes to it again and not to the page behind.
        QMetaObject::invokeMethod(top, "close");
        return;
    }
    emit closePageRequested();
}

void AppDialogs::leave(QObject* popup)
{
    if (!popup)
        return;
    // A popup without this property gives an invalid variant, which reads as false, so it closes
    // without a question.
    if (!popup->property("unsavedWork").toBool()) {
        QMetaObject::invokeMethod(popup, "close");
        return;
    }
    auto* context = popup->property("contentItem").value<QQuickItem*>();
    if (!context)
        context = popupItemOf(popup);
    // The popup can be destroyed while the question is still on screen. The weak pointer turns
    // null then, and a late "yes" does nothing.
    QPointer<QObject> asked(popup);
    confirmAction(
        context, QStringLiteral("تنبيه"), QStringLiteral("هل أنت متأكد من الخروج؟ سيتم فقدان التغييرات."),
        QStringLiteral("خروج"), AppTheme::instance().danger(),
        [asked] {
            if (asked)
                QMetaObject::invokeMethod(asked.data(), "close");
        },
        QStringLiteral("warning"));
}

void AppDialogs::closeAll()
{
    AppSnackbar::instance().dismiss();
    // Drops the entries of destroyed popups first, so the copy below starts from live ones.
    prune();
    // Top first: a dialog over a sheet goes before the sheet. The list is
    // taken first, since a popup may leave the lists while it closes.
    QList<QPointer<QObject>> all;
    for (auto it = m_showing.crbegin(); it != m_showing.crend(); ++it)
        all.append(*it);
    // Adds only what m_showing did not have. With m_showing = {sheet, dialog} and m_open =
    // {sheet}, the copy is {dialog, sheet}, and the sheet is closed once.
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) {
        if (!all.contains(*it))
            all.append(*it);
    }
    for (const QPointer<QObject>& popup : std::as_const(all)) {
        // Closing one popup may destroy another one in the copy, so each pointer is tested just
        // before its use.
        if (popup)
            QMetaObject::invokeMethod(popup.data(), "close");
    }
}

void AppDialogs::pushOpen(QObject* popup)
{
    prune();
    // Both track() and the opened signal can report the same popup. It is listed once, so
    // openCount does not count it twice.
    if (!popup || m_open.contains(popup))
        return;
    m_open.append(popup);
    // Covers a popup destroyed without a closed signal. Qt clears the QPointers before it emits
    // destroyed, so prune() already finds the entry null here.
    connect(popup, &QObject::destroyed, this, [this] {
        prune();
        emit openCountChanged();
    });
    emit openCountChanged();
}

void AppDialogs::track(QObject* popup)
{
    // The PopupSteps child doubles as the mark of a tracked popup. Only direct children are
    // searched: one found deeper would belong to another popup nested inside this one.
    if (!popup || popup->findChild<PopupSteps*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new PopupSteps(popup); // goes with the popup
    KeyboardKeeper::instance().holdWhileOpen(popup);
    // Opened before it was handed here.
    if (popup->property("visible").toBool())
        showing(popup);
    // In its entry animation a popup is visible but not yet opened: it joins m_showing now, and
    // m_open when its opened signal arrives.
    if (popup->property("opened").toBool())
        pushOpen(popup);
}

void AppDialogs::showing(QObject* popup)
{
    // A popup shown again before it finished closing no longer counts as leaving. If it is still
    // in m_showing it keeps its place there and does not move to the top.
    m_leaving.removeAll(popup);
    if (popup && !m_showing.contains(popup))
        m_showing.append(popup);
}

// Runs on the closed signal, after the exit animation; until then the popup stays in the lists.
// The signal below is emitted even when the popup closed before it ever reached m_open, so
// openCount may be unchanged when it comes.
void AppDialogs::popOpen(QObject* popup)
{
    m_showing.removeAll(popup);
    m_leaving.removeAll(popup);
    m_open.removeAll(popup);
    prune();
    emit openCountChanged();
}

void AppDialogs::settle(QObject* popup, const QVariant& result, bool destroy)
{
    if (!popup)
        return;
    QPointer<QObject> guard(popup);
    // Queued, so the popup's closing handler returns before any of this runs. The captured pointer
    // covers a popup destroyed in the meantime: its result is then dropped.
    QMetaObject::invokeMethod(
        this,
        [guard, result, destroy] {
            if (!guard)
                return;
            // The signal is found by name and must take a single QVariant, which is what a QML
            // "var" parameter is.
            QMetaObject::invokeMethod(guard.data(), "resolved", Q_ARG(QVariant, result));
            // Tested again because a handler of resolved may itself have destroyed the popup.
            if (guard && destroy)
                guard->deleteLater();
        },
        Qt::QueuedConnection);
}

QObject* AppDialogs::topDialog() const
{
    // The last popup to show, also while its entry animation runs.
    for (auto it = m_showing.crbegin(); it != m_showing.crend(); ++it) {
        if (*it)
            return it->data();
    }
    // Reached only when m_showing has no live popup. The method is const and cannot prune, so both
    // loops step over null entries.
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) {
        if (*it)
            return it->data();
    }
    return nullptr;
}

void AppDialogs::noteLeaving(QObject* popup)
{
    // The entry stays until the popup has closed or is shown again.
    if (popup && !m_leaving.contains(popup))
        m_leaving.append(popup);
}

// Differs from topDialog() during an exit animation. With m_showing = {sheet, dialog} and the
// dialog in m_leaving, topDialog() still returns the dialog while this returns the sheet.
QObject* AppDialogs::topStayingDialog() const
{
    for (auto it = m_showing.crbegin(); it != m_showing.crend(); ++it) {
        if (*it && !m_leaving.contains(*it))
            return it->data();
    }
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) {
        if (*it && !m_leaving.contains(*it))
            return it->data();
    }
    return nullptr;
}

int AppDialogs::openCount() const
{
    // Counts from the opened signal to the closed one: a popup still appearing is left out, one
    // fading away is included.
    return int(std::count_if(m_open.cbegin(), m_open.cend(), [](const auto& p) { return !p.isNull(); }));
}

void AppDialogs::prune()
{
    // A default QPointer is null and equals every pointer whose object is gone, so removeAll()
    // takes out exactly the dead entries.
    m_open.removeAll(QPointer<QObject>());
    m_showing.removeAll(QPointer<QObject>());
    m_leaving.removeAll(QPointer<QObject>());
}

// ---- AppBottomSheets ----

QObject* AppBottomSheets::show(QQuickItem* context, QQmlComponent* content, const QJSValue& onClosed)
{
    QObject* sheet =
        kit::createPopup(context, kBottomSheet, {{QStringLiteral("content"), QVariant::fromValue(content)}});
    // No test is passed, unlike for the confirmations, so onClosed also runs when the sheet closes
    // without a value.
    kit::whenResolved(sheet, onClosed);
    return sheet;
}

void AppBottomSheets::close(const QVariant& value)
{
    // The method is looked up by name, so the popup on top must have a finish() that takes one
    // value. With no popup open, nothing happens.
    if (QObject* top = AppDialogs::instance().topDialog())
        QMetaObject::invokeMethod(top, "finish", Q_ARG(QVariant, value));
}

// ---- AppDatePickers ----

QObject* AppDatePickers::pick(QQuickItem* context, const QString& mode, const QVariantMap& options,
                              const QJSValue& onPicked)
{
    // An option outside this list is logged and dropped, so a new property of the dialog must be
    // added here before callers can set it. "mode" is absent on purpose of the loop below: options
    // cannot replace the mode given by the picker method.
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
    // A dialog left without a choice gives an invalid or null result, which this test holds back
    // from onPicked.
    kit::whenResolved(dialog, onPicked, [](const QVariant& r) { return r.isValid() && !r.isNull(); });
    return dialog;
}

// This and the three methods after it differ only in the mode they hand to pick(); options and
// callback pass through unchanged.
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

#include "app_dialogs.moc"
