#pragma once
// The shared confirmation dialogs, the bottom sheet, the date-picker
// dialogs and the shared close action, for QML (and C++) callers.
//
// `context` is any item of the window the popup belongs to. Callbacks run
// after the popup has closed. Only an explicit true counts as consent: a
// tap outside, Escape or a cancel button give no result and run nothing.
#include <QColor>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

#include <QQmlComponent>
#include <QQuickItem>

namespace mervato {

class AppDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)
public:
    static AppDialogs& instance();
    static AppDialogs* create(QQmlEngine*, QJSEngine*);

    // A dialog with a tinted header, the message, "إلغاء" and the confirm
    // button. options: icon (a glyph; default "info_outline").
    Q_INVOKABLE QObject* confirmAction(QQuickItem* context, const QString& title, const QString& message,
                                       const QString& confirmText, const QVariant& accent, const QJSValue& onConfirm,
                                       const QVariantMap& options = {});
    // The same in red with a bin icon. options: title ("تأكيد الحذف"),
    // confirmText ("حذف"), cancelText ("إلغاء"), successMessage (when not
    // empty, a red notice "تم بنجاح" at the bottom after the action).
    Q_INVOKABLE QObject* confirmDelete(QQuickItem* context, const QString& message, const QJSValue& onConfirm,
                                       const QVariantMap& options = {});
    // The notice a confirmed deletion ends with ("تم بنجاح" and `message`, red,
    // at the bottom). For an action that may fail, show it once it succeeded.
    static void deletionSucceeded(const QString& message);
    // The same from C++.
    QObject* confirmAction(QQuickItem* context, const QString& title, const QString& message,
                           const QString& confirmText, const QColor& accent, std::function<void()> onConfirm,
                           const QString& icon = {});

    // Makes `component` (an AppDialog or AppBottomSheet) for one use in the
    // window of `context` with `properties`, opens it and returns it.
    Q_INVOKABLE QObject* open(QQuickItem* context, QQmlComponent* component, const QVariantMap& properties = {});

    // The shared action of cancel and close buttons: closes the floating
    // notice if one shows (and nothing else), unless a reader's code
    // brought it (KeyboardKeeper::noticeCameWithACode()); else closes the
    // top dialog or sheet at once with no result, unsaved work or not, else
    // asks the page stack to go back (closePageRequested).
    Q_INVOKABLE void closeTopDialog();
    // The ways out a hand can take by accident end here: Escape, a tap
    // beside the popup, a drag down. A popup whose `unsavedWork` holds
    // (typed input, a changed purchase cart) asks first: "خروج" closes it,
    // "إلغاء" or any other way out of the question keeps it as it is. Any
    // other popup closes at once.
    Q_INVOKABLE void leave(QObject* popup);
    // Closes the floating notice and every dialog and sheet at once, each
    // with no result, top first. Returns at once: each popup leaves with its
    // own closing animation (a popup still appearing or already leaving
    // included), and openCount reaches 0 as their closed signals come.
    Q_INVOKABLE void closeAll();

    // Every dialog and sheet hands itself here once, as it is made: the
    // list of open popups follows it from then on (openCount, topDialog),
    // and the KeyboardKeeper decides where the keyboard goes while it shows
    // and after it has closed (Enter that no field takes presses its
    // acceptDefault()).
    Q_INVOKABLE void track(QObject* popup);
    // Called by a dialog or sheet from its closing handler: emits its
    // resolved(result) on the next turn of the event loop, once that
    // handler has returned, and then destroys it when `destroy`. So no
    // handler of a popup ever runs after (or during) its destruction, and a
    // callback may open a file dialog or another popup.
    Q_INVOKABLE void settle(QObject* popup, const QVariant& result, bool destroy);
    // The last dialog or sheet to show (also while it is still appearing).
    Q_INVOKABLE QObject* topDialog() const;
    // The last dialog or sheet to show that has not begun to close.
    Q_INVOKABLE QObject* topStayingDialog() const;
    int openCount() const;

signals:
    void openCountChanged();
    // Nothing else was open: the main view pops its top page, if any.
    void closePageRequested();

private:
    friend class PopupSteps;
    explicit AppDialogs(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    // The steps of a tracked popup: about to show, opened (counted as
    // open), about to hide (leaving), closed.
    void showing(QObject* popup);
    void pushOpen(QObject* popup);
    void noteLeaving(QObject* popup);
    void popOpen(QObject* popup);
    void prune();
    QList<QPointer<QObject>> m_open;
    QList<QPointer<QObject>> m_showing; // from the moment they show
    QList<QPointer<QObject>> m_leaving; // from the moment they begin to close
};

class AppBottomSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AppBottomSheets(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    // Shows `content` in a sheet rising from the bottom; onClosed(result)
    // receives the value it was closed with (undefined after a drag, a tap
    // outside or Escape).
    Q_INVOKABLE QObject* show(QQuickItem* context, QQmlComponent* content, const QJSValue& onClosed = {});
    // Closes the top dialog or sheet with `value` (from inside a sheet).
    Q_INVOKABLE void close(const QVariant& value);
};

class AppDatePickers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AppDatePickers(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    // options: minimumDate, maximumDate, initialDate (initialStart and
    // initialEnd for a range), startAfterInitial, accent, title,
    // confirmText, cancelText; for years yearMode ("stepper" or "grid") and
    // years. onPicked runs only on "تأكيد": with a date at local midnight
    // (the 1st of the month for a month, 1 January for a year), or
    // {start, end} for a range.
    Q_INVOKABLE QObject* pickDate(QQuickItem* context, const QVariantMap& options, const QJSValue& onPicked);
    Q_INVOKABLE QObject* pickDateRange(QQuickItem* context, const QVariantMap& options, const QJSValue& onPicked);
    Q_INVOKABLE QObject* pickMonth(QQuickItem* context, const QVariantMap& options, const QJSValue& onPicked);
    Q_INVOKABLE QObject* pickYear(QQuickItem* context, const QVariantMap& options, const QJSValue& onPicked);

private:
    QObject* pick(QQuickItem* context, const QString& mode, const QVariantMap& options, const QJSValue& onPicked);
};

} // namespace mervato
