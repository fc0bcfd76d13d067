#include "keyboard_keeper.h"

#include "app_snackbar.h"
#include "notices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWidget>
#include <QWindow>

namespace mervato {

namespace {

// Whether `item` is `holder` or inside it.
bool within(const QQuickItem* item, const QQuickItem* holder)
{
    return item && holder && (item == holder || holder->isAncestorOf(item));
}

// Whether `item` can take the keyboard now.
bool canHold(const QQuickItem* item)
{
    return item && item->window() && item->isVisible() && item->isEnabled();
}

// Whether `item` is a field: it takes typed text.
bool isField(const QQuickItem* item)
{
    return ReaderRuns::isField(item);
}

// A press or release of the mouse, a touch: what only a person does.
bool isPersonsPointer(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd: return true;
    default: return false;
    }
}

// The item a popup's content sits in, which receives its key events.
QQuickItem* popupItemOf(QObject* popup)
{
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

// Presses the popup's default button (its acceptDefault(), declared
// `acceptDefault(): bool` or untyped). True when it did.
bool acceptDefault(QObject* popup)
{
    const int index = popup->metaObject()->indexOfMethod("acceptDefault()");
    if (index < 0)
        return false;
    const QMetaMethod method = popup->metaObject()->method(index);
    if (method.returnMetaType() == QMetaType::fromType<bool>()) {
        bool pressed = false;
        return method.invoke(popup, Q_RETURN_ARG(bool, pressed)) && pressed;
    }
    QVariant answer;
    return method.invoke(popup, Q_RETURN_ARG(QVariant, answer)) && answer.toBool();
}

// A key event like `key`, to be sent again.
std::unique_ptr<QKeyEvent> again(const QKeyEvent& key)
{
    auto copy = std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                            key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                            key.isAutoRepeat(), key.count(), key.device());
    copy->setTimestamp(key.timestamp());
    return copy;
}

// Whether a field shows inside `item`, that a person could choose to type
// in.
bool showsField(const QQuickItem* item)
{
    for (const QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || !child->isEnabled())
            continue;
        if (isField(child) || showsField(child))
            return true;
    }
    return false;
}

} // namespace

// The signals of a popup the keeper follows, on the popup's own thread and
// lifetime (it goes with the popup).
class PopupHold final : public QObject {
    Q_OBJECT
public:
    PopupHold(QObject* popup, std::function<void(QObject*)> come, std::function<void(QObject*)> go)
        : QObject(popup)
        , m_come(std::move(come))
        , m_go(std::move(go))
    {
        connect(popup, SIGNAL(aboutToShow()), this, SLOT(aboutToShow()));
        connect(popup, SIGNAL(closed()), this, SLOT(closed()));
    }

public slots:
    void aboutToShow() { m_come(parent()); }
    void closed() { m_go(parent()); }

private:
    std::function<void(QObject*)> m_come;
    std::function<void(QObject*)> m_go;
};

// Sees every event of the application while a guarded dialog of widgets
// lives, for the keeper (which already sees its own windows' events, and
// must not see them twice).
class WidgetKeys final : public QObject {
public:
    WidgetKeys(std::function<bool(QObject*, QEvent*)> filter, QObject* parent)
        : QObject(parent)
        , m_filter(std::move(filter))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return m_filter(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_filter;
};

KeyboardKeeper::KeyboardKeeper(QObject* parent)
    : QObject(parent)
{
    connect(&AppSnackbar::instance(), &AppSnackbar::changed, this, &KeyboardKeeper::noteNotice);
}

void KeyboardKeeper::noteNotice()
{
    const AppSnackbar& snackbar = AppSnackbar::instance();
    if (!snackbar.isShowing() || snackbar.handle() == m_seenNotice)
        return;
    m_seenNotice = snackbar.handle();
    m_codesNotice = m_readersLast ? m_seenNotice : 0;
}

KeyboardKeeper& KeyboardKeeper::instance()
{
    static auto* keeper = new KeyboardKeeper; // lives as long as the process
    return *keeper;
}

KeyboardKeeper* KeyboardKeeper::create(QQmlEngine*, QJSEngine*)
{
    KeyboardKeeper* keeper = &instance();
    QQmlEngine::setObjectOwnership(keeper, QQmlEngine::CppOwnership);
    return keeper;
}

QString KeyboardKeeper::notTakenMessage()
{
    return QStringLiteral("لم تتم قراءة ما كُتب: أغلق النافذة المفتوحة ثم أعد المسح");
}

QString KeyboardKeeper::notTakenOnScreenMessage()
{
    return QStringLiteral("لم تتم قراءة ما كُتب: افتح نقطة البيع أو اختر حقلاً ثم أعد المسح");
}

QString KeyboardKeeper::notTypedHereMessage()
{
    return QStringLiteral("لم تتم كتابة ما كُتب: اضغط على الحقل الذي تكتب فيه أولاً");
}

QString KeyboardKeeper::notTakenMessageOn(const QQuickItem* item)
{
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        const QString own = i->property("notTakenMessage").toString();
        if (!own.isEmpty())
            return own;
    }
    return notTakenOnScreenMessage();
}

QString KeyboardKeeper::notTakenMessageOver(const QObject* popup)
{
    const QString own = popup ? popup->property("notTakenMessage").toString() : QString();
    return own.isEmpty() ? notTakenMessage() : own;
}

// ---- registration ----

void KeyboardKeeper::holdWhileShown(QQuickItem* item, bool grab)
{
    m_shown.removeAll(QPointer<QQuickItem>());
    if (!item || m_shown.contains(item))
        return;
    m_shown.append(item);
    QPointer<QQuickItem> guard(item);
    connect(item, &QQuickItem::visibleChanged, this, [this, guard, grab] {
        if (!guard)
            return;
        if (guard->isVisible())
            come(guard, guard, false, grab);
        else
            go(guard);
    });
    connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) { watchWindow(window); });
    connect(item, &QObject::destroyed, this, [this] { go(nullptr); });
    watchWindow(item->window());
    if (item->isVisible())
        come(item, item, false, grab);
}

void KeyboardKeeper::holdWhileOpen(QObject* popup)
{
    if (!popup || popup->findChild<PopupHold*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new PopupHold(
        popup, [this](QObject* p) { come(p, popupItemOf(p), true, false); }, [this](QObject* p) { go(p); });
    connect(popup, &QObject::destroyed, this, [this] { go(nullptr); });
    // Already showing (opened before it was handed here).
    if (popup->property("visible").toBool())
        come(popup, popupItemOf(popup), true, false);
}

void KeyboardKeeper::addReader(QObject* reader, QQuickItem* screen, std::function<bool(QKeyEvent*, Handed)> take)
{
    removeReader(reader);
    if (reader && screen)
        m_readers.append({reader, screen, std::move(take)});
}

void KeyboardKeeper::removeReader(QObject* reader)
{
    m_readers.removeIf([reader](const Reader& r) { return !r.owner || !r.screen || r.owner == reader; });
}

void KeyboardKeeper::guardWidgetDialog(QWidget* dialog)
{
    m_dialogs.removeAll(QPointer<QWidget>());
    if (!dialog || m_dialogs.contains(dialog))
        return;
    m_dialogs.append(dialog);
    if (!m_widgetKeys) {
        m_widgetKeys =
            new WidgetKeys([this](QObject* watched, QEvent* event) { return keyInWidgetDialog(watched, event); }, this);
        qApp->installEventFilter(m_widgetKeys);
    }
    connect(dialog, &QObject::destroyed, this, [this] {
        m_dialogs.removeAll(QPointer<QWidget>());
        if (m_dialogs.isEmpty() && m_widgetKeys) {
            // Nothing left to guard: the application's events go on unseen.
            delete m_widgetKeys;
            m_widgetKeys = nullptr;
        }
    });
}

void KeyboardKeeper::watchWindow(QQuickWindow* window)
{
    m_windows.removeAll(QPointer<QQuickWindow>());
    if (!window || m_windows.contains(window))
        return;
    m_windows.append(window);
    window->installEventFilter(this);
    // Keys that every item under the root let pass come to the root last.
    window->contentItem()->installEventFilter(this);
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardKeeper::noteFocus);
}

// ---- the stack of holders ----

void KeyboardKeeper::prune()
{
    m_holders.removeIf([](const Holder& h) { return !h.owner || !h.item; });
}

KeyboardKeeper::Holder* KeyboardKeeper::top()
{
    prune();
    return m_holders.isEmpty() ? nullptr : &m_holders.last();
}

void KeyboardKeeper::come(QObject* owner, QQuickItem* item, bool popup, bool grab)
{
    if (!owner || !item)
        return;
    m_holders.removeIf([owner](const Holder& h) { return h.owner == owner; });
    m_holders.append({owner, item, nullptr, popup});
    watchWindow(item->window());
    if (popup) {
        item->removeEventFilter(this);
        item->installEventFilter(this);
    }
    if (grab)
        item->forceActiveFocus(Qt::OtherFocusReason);
    else
        giveBack(item->window());
}

void KeyboardKeeper::go(QObject* owner)
{
    QQuickWindow* window = nullptr;
    for (const Holder& h : std::as_const(m_holders)) {
        if (h.owner == owner && h.item) {
            window = h.item->window();
            if (h.popup)
                h.item->removeEventFilter(this);
        }
    }
    m_holders.removeIf([owner](const Holder& h) { return h.owner == owner; });
    // A closed popup's item has left the window: the keyboard goes back in
    // the window of what remains on top.
    if (!window) {
        Holder* t = top();
        window = t ? t->item->window() : nullptr;
    }
    giveBack(window);
}

void KeyboardKeeper::noteFocus()
{
    for (const QPointer<QQuickWindow>& window : std::as_const(m_windows)) {
        QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
        if (!focused || !focused->isVisible())
            continue;
        for (auto it = m_holders.rbegin(); it != m_holders.rend(); ++it) {
            if (within(focused, it->item)) {
                // The keyboard falling out of the item that had it onto an
                // item around it (a scope it sits in, the holder) leaves
                // that item the one that last had it.
                if (!it->last || !focused->isAncestorOf(it->last))
                    it->last = focused;
                break;
            }
        }
    }
}

bool KeyboardKeeper::lost(const QQuickItem* focused, const QQuickItem* topItem) const
{
    // Nowhere, on an item that no longer shows, or on an item around the
    // top holder (the window's root among them), where no key is taken.
    return !focused || !focused->isVisible() || focused->isAncestorOf(topItem);
}

void KeyboardKeeper::giveBack(QQuickWindow* window)
{
    Holder* t = top();
    if (!window || !t || t->item->window() != window || !canHold(t->item))
        return;
    if (!lost(window->activeFocusItem(), t->item))
        return;
    QQuickItem* holder = t->item;
    QQuickItem* target = canHold(t->last) && within(t->last, holder) ? t->last.data() : holder;
    target->forceActiveFocus(Qt::OtherFocusReason);
    // A scope may still name an item that has hidden since as its focus:
    // the holder itself takes the keyboard then.
    QQuickItem* now = window->activeFocusItem();
    if (now && !now->isVisible() && within(now, holder)) {
        for (QQuickItem* f = now; f && f != holder; f = f->parentItem())
            f->setFocus(false);
        holder->forceActiveFocus(Qt::OtherFocusReason);
    }
}

// ---- keys ----

bool KeyboardKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // A click or a touch is a person's: the text no one took and the run
    // under way have ended, and the next Enter is theirs. (Its release
    // too: its press does not always reach this filter.)
    if (isPersonsPointer(*event) && qobject_cast<QQuickWindow*>(watched)) {
        m_runs.end();
        m_held = {};
        m_readersLast = false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (auto* window = qobject_cast<QQuickWindow*>(watched))
        return keyOnWindow(window, key);
    if (auto* item = qobject_cast<QQuickItem*>(watched);
        item && item->window() && item == item->window()->contentItem())
        return keyOnRoot(item->window(), key);
    QPointer<QObject> popup;
    for (const Holder& h : std::as_const(m_holders)) {
        if (h.popup && h.item == watched)
            popup = h.owner;
    }
    return popup && keyOnPopup(popup, key);
}

bool KeyboardKeeper::keyOnWindow(QQuickWindow* window, QKeyEvent* key)
{
    // Seen first, before any item: whose the key is decides where it goes.
    const int noticeBefore = m_seenNotice;
    ReaderRuns::Verdict verdict = m_runs.key(*key, window->activeFocusItem(), m_resending);
    // The keys of a piece kept back, a person's after all, are typed first,
    // where this one goes.
    sendAgain(window, verdict.released);
    // What was kept back or handed over belongs to a run that has ended.
    if (m_held.run != verdict.run)
        m_held = {};
    m_keyOnItsWay.whose = verdict.whose;
    m_keyOnItsWay.run = verdict.run;
    m_keyOnItsWay.reader = verdict.reader;
    // A key sent again keeps what the key it came with took in.
    if (!m_resending)
        m_keyOnItsWay.takenIn = std::move(verdict.takenIn);
    // What the key brings (a product added, a notice) is a reader's or a
    // person's; a key whose run is not known yet changes neither.
    switch (verdict.whose) {
    case ReaderRuns::Whose::Persons: m_readersLast = false; break;
    case ReaderRuns::Whose::Readers:
    case ReaderRuns::Whose::CodesEnter:
    case ReaderRuns::Whose::Dropped:
        m_readersLast = true;
        // The notice of a code refused by a field not meant for codes shows
        // as the key is judged.
        if (m_seenNotice != noticeBefore)
            m_codesNotice = m_seenNotice;
        break;
    case ReaderRuns::Whose::Undecided: break;
    }
    switch (verdict.whose) {
    case ReaderRuns::Whose::Dropped:
        // A reader's code in a field not meant for codes, the Enter or Tab
        // that ends it, the Tab of a code a reader took, the Enter of a
        // text no one took: it goes no further.
        key->accept();
        return true;
    case ReaderRuns::Whose::CodesEnter:
        // The Enter of a code handed to a reader goes where the code went.
        if (const Reader* r = readerOwnedBy(verdict.reader)) {
            auto take = r->take;
            take(key, Handed::Run);
        }
        key->accept();
        return true;
    case ReaderRuns::Whose::Persons:
    case ReaderRuns::Whose::Undecided:
    case ReaderRuns::Whose::Readers: break;
    }
    return takeLostKey(window, key);
}

void KeyboardKeeper::sendAgain(QObject* to, const QKeyEvent& key)
{
    const std::unique_ptr<QKeyEvent> copy = again(key);
    const bool wasResending = m_resending;
    m_resending = true;
    QCoreApplication::sendEvent(to, copy.get());
    m_resending = wasResending;
}

void KeyboardKeeper::sendAgain(QObject* to, const ReaderRuns::Keys& keys)
{
    for (const std::unique_ptr<QKeyEvent>& key : keys)
        sendAgain(to, *key);
}

bool KeyboardKeeper::keyInWidgetDialog(QObject* watched, QEvent* event)
{
    // Each key of a window of widgets comes to the window first, once;
    // the widgets it is handed to after are not looked at.
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || qobject_cast<QQuickWindow*>(window))
        return false;
    if (event->type() != QEvent::KeyPress && !isPersonsPointer(*event))
        return false;
    QWidget* dialog = nullptr;
    for (const QPointer<QWidget>& d : std::as_const(m_dialogs)) {
        if (d && d->windowHandle() == window)
            dialog = d;
    }
    // A popup of the dialog (the completions of a path) while it is the
    // modal window.
    if (!dialog && window->type() == Qt::Popup) {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_dialogs.contains(modal))
            dialog = modal;
    }
    if (!dialog)
        return false;
    if (event->type() != QEvent::KeyPress) {
        m_runs.end();
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const ReaderRuns::Verdict verdict = m_runs.key(*key, dialog, m_resending);
    sendAgain(window, verdict.released);
    // No reader takes a key of a dialog's, and it answers no text with a
    // notice: its keys go on, but a reader's code and its end.
    if (verdict.whose != ReaderRuns::Whose::Dropped)
        return false;
    key->accept();
    return true;
}

const KeyboardKeeper::Reader* KeyboardKeeper::readerIn(const QQuickItem* holder) const
{
    for (const Reader& r : m_readers) {
        if (r.owner && canHold(r.screen) && within(r.screen, holder))
            return &r;
    }
    return nullptr;
}

bool KeyboardKeeper::takeLostKey(QQuickWindow* window, QKeyEvent* key)
{
    if (!typesIntoField(*key))
        return false;
    const Holder* t = top();
    if (!t || t->item->window() != window)
        return false;
    const QPointer<QQuickItem> topItem = t->item;
    QQuickItem* focused = window->activeFocusItem();
    const bool isLost = lost(focused, topItem);
    if (t->popup) {
        // A popup on top keeps the keys typed in it. While the keyboard is
        // nowhere in it, a key goes back with the keyboard to the field of
        // the popup that last had it; without one it is passed on as the
        // popup would pass it, never to its buttons.
        if (!isLost)
            return false;
        if (isField(t->last) && canHold(t->last) && within(t->last, topItem) && resendAfterGivingBack(window, key))
            return true;
        const QPointer<QObject> popup = t->owner;
        return passToReaderOf(popup, key) || notTaken(key, notTakenMessageOver(popup)) > 0;
    }
    // A screen with a reader: what comes while the keyboard is lost or
    // left around the screen goes into the reader's field.
    if (const Reader* r = readerIn(topItem)) {
        if (isLost || (focused && focused->isAncestorOf(r->screen))) {
            auto take = r->take;
            return take(key, Handed::Loose);
        }
    }
    if (!isLost)
        return false;
    // The keyboard goes back to the top holder, and the key with it.
    return resendAfterGivingBack(window, key);
}

bool KeyboardKeeper::resendAfterGivingBack(QQuickWindow* window, QKeyEvent* key)
{
    const Holder* t = top();
    const QPointer<QQuickItem> topItem = t ? t->item : nullptr;
    giveBack(window);
    if (!topItem || lost(window->activeFocusItem(), topItem))
        return false;
    sendAgain(window, *key);
    key->accept();
    return true;
}

bool KeyboardKeeper::keyOnRoot(QQuickWindow* window, QKeyEvent* key)
{
    // What comes here every item under the root let pass. Over a screen
    // (no popup on top) typed text is not left to vanish: the reader of the
    // screen takes it, or a notice says it was not read.
    if (!typesIntoField(*key) || ReaderRuns::isEnter(*key))
        return false;
    const Holder* t = top();
    if (!t || t->popup || t->item->window() != window)
        return false;
    if (const Reader* r = readerIn(t->item)) {
        auto take = r->take;
        if (take(key, Handed::Loose))
            return true;
    }
    return notTaken(key, notTakenMessageOn(window->activeFocusItem())) > 0;
}

bool KeyboardKeeper::keyOnPopup(QObject* popup, QKeyEvent* key)
{
    // What comes here no field of the popup took.
    if (ReaderRuns::isEnter(*key)) {
        // A person's Enter: the Enter that ends a text no one took never
        // comes this far (keyOnWindow(), on ReaderRuns' verdict).
        if (key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (!acceptDefault(popup))
            return false;
        key->accept();
        return true;
    }
    if (!typesIntoField(*key))
        return false;
    const QPointer<QObject> guard(popup);
    return passToReaderOf(guard, key) || notTaken(key, notTakenMessageOver(guard)) > 0;
}

const KeyboardKeeper::Reader* KeyboardKeeper::readerOfPopup(QObject* popup) const
{
    if (!popup || popup->property("holdsScans").toBool())
        return nullptr;
    // The reader of the screen that opened the popup (its owner, or an
    // owner of that).
    for (QObject* o = popup->parent(); o; o = o->parent()) {
        for (const Reader& r : m_readers) {
            if (r.owner && r.screen == o && canHold(r.screen))
                return &r;
        }
    }
    return nullptr;
}

const KeyboardKeeper::Reader* KeyboardKeeper::readerOwnedBy(const QObject* owner) const
{
    for (const Reader& r : m_readers) {
        if (owner && r.owner == owner && canHold(r.screen))
            return &r;
    }
    return nullptr;
}

bool KeyboardKeeper::passToReaderOf(QObject* popup, QKeyEvent* key)
{
    const Reader* r = readerOfPopup(popup);
    if (!r)
        return false;
    // A person's keys land nowhere behind the popup: the words ask them to
    // choose the field they meant, where the popup shows one. Looked for
    // only for a person's keys, not on each key of a reader's run.
    const auto personsWords = [popup] {
        QQuickItem* popupItem = popupItemOf(popup);
        return popupItem && showsField(popupItem) ? notTypedHereMessage() : notTakenMessageOver(popup);
    };
    const quint64 run = m_keyOnItsWay.run;
    // A key of no run (stamped 0, held down): a person's.
    if (run == 0)
        return notTaken(key, personsWords()) > 0;
    if (m_held.run != run)
        m_held = {run, {}, 0};
    // Keys typed before that the run took in as its first (a piece of the
    // code a stall cut off): handed over with it, ahead of the rest.
    ReaderRuns::Keys takenIn = std::exchange(m_keyOnItsWay.takenIn, {});
    m_held.keys.insert(m_held.keys.begin(), std::make_move_iterator(takenIn.begin()),
                       std::make_move_iterator(takenIn.end()));
    auto take = r->take; // the reader may go while it takes
    if (m_keyOnItsWay.reader) {
        // The run went to the reader already.
        take(key, Handed::Run);
        key->accept();
        return true;
    }
    m_held.keys.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(key->clone())));
    if (m_keyOnItsWay.whose != ReaderRuns::Whose::Readers) {
        // Not a reader's yet, perhaps never: a person's keys land nowhere
        // behind the popup.
        m_held.notice = notTaken(key, personsWords());
        return true;
    }
    // A reader's: the whole run goes to the reader, the keyboard staying in
    // the popup, and the notice its first keys brought goes.
    m_runs.handedTo(r->owner);
    if (m_held.notice > 0)
        AppSnackbar::instance().close(m_held.notice);
    const std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(m_held.keys);
    m_held.keys.clear();
    key->accept();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!take(keys[i].get(), i == 0 ? Handed::RunStarts : Handed::Run) && i == 0) {
            // No reader's field to take it (hidden, disabled): said so.
            m_held = {};
            m_runs.handedTo(nullptr);
            notTaken(key, notTakenMessageOver(popup));
            return true;
        }
    }
    return true;
}

int KeyboardKeeper::notTaken(QKeyEvent* key, const QString& message)
{
    // Enter alone is a person's, and says nothing; typed text is answered
    // with `message`, once for the whole text.
    if (ReaderRuns::isEnter(*key))
        return 0;
    m_runs.notTaken();
    AppSnackbar& snackbar = AppSnackbar::instance();
    if (!snackbar.isShowing() || snackbar.message() != message)
        notices::warning(notices::kWarningTitle, message);
    key->accept();
    return snackbar.handle();
}

} // namespace mervato

#include "keyboard_keeper.moc"
