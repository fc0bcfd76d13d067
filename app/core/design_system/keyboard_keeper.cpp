#include "keyboard_keeper.h"

#include "app_snackbar.h"
#include "notices.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>

namespace mervato {

namespace {

bool isEnter(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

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
    return item && item->flags().testFlag(QQuickItem::ItemAcceptsInputMethod);
}

// A key that only changes the keys after it (Shift before a capital, which
// a reader sends inside its code too).
bool isModifier(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

// Whether the field `item` is meant for codes: the nearest `takesCodes`
// declared by it or an item around it says.
bool takesCodes(const QQuickItem* item)
{
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        const QVariant declared = i->property("takesCodes");
        if (declared.isValid())
            return declared.toBool();
    }
    return false;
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

KeyboardKeeper::KeyboardKeeper(QObject* parent)
    : QObject(parent)
{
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

QString KeyboardKeeper::codeNotReadHereMessage()
{
    return QStringLiteral("لم تتم قراءة الباركود هنا: هذا الحقل لا يقبل الباركود وبقي كما كان");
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

bool KeyboardKeeper::typesIntoField(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool altGr = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier);
    const bool command = !altGr
        && (mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::AltModifier) || mods.testFlag(Qt::MetaModifier));
    if (command)
        return false;
    if (isEnter(key))
        return true;
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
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

void KeyboardKeeper::addReader(QObject* reader, QQuickItem* screen, std::function<bool(QKeyEvent*)> take)
{
    removeReader(reader);
    if (reader && screen)
        m_readers.append({reader, screen, std::move(take)});
}

void KeyboardKeeper::removeReader(QObject* reader)
{
    m_readers.removeIf([reader](const Reader& r) { return !r.owner || !r.screen || r.owner == reader; });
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
    // A press of the mouse or a touch is a person's: the text no one took
    // has ended, and the next Enter is theirs.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)
        && qobject_cast<QQuickWindow*>(watched)) {
        m_textNotTaken = false;
        m_burst = {};
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
        // Seen first, before any item. A reader's code in a field not meant
        // for codes goes no further.
        if (followBurst(window, key))
            return true;
        // The Enter that ends a text no one took (a reader's code) is not
        // taken either, wherever the keyboard is now: it never answers a
        // question. Any other key ends that text.
        if (isEnter(*key) && m_textNotTaken) {
            m_textNotTaken = false;
            key->accept();
            return true;
        }
        if (!isEnter(*key))
            m_textNotTaken = false;
        return keyOnWindow(window, key);
    }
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

bool KeyboardKeeper::followBurst(QQuickWindow* window, QKeyEvent* key)
{
    if (isModifier(*key))
        return false;
    QQuickItem* focused = window->activeFocusItem();
    if (m_resending) {
        // A key counted as it came, handed over again once the keyboard went
        // back to a field: the burst goes on there.
        if (m_burst.in != focused) {
            m_burst.in = focused;
            m_burst.before = stateOf(focused);
        }
        return false;
    }
    // Only typed text makes a burst: Enter, any other key, or a key held
    // down (a person's) ends it.
    if (!typesIntoField(*key) || isEnter(*key) || key->isAutoRepeat()) {
        m_burst = {};
        return false;
    }
    const ulong at = key->timestamp();
    const bool goesOn =
        m_burst.keys > 0 && m_burst.window == window && at >= m_burst.lastAt && at - m_burst.lastAt <= kBurstGapMs;
    if (!goesOn)
        m_burst = {window, {}, nullptr, at, 0};
    m_burst.lastAt = at;
    ++m_burst.keys;
    if (m_burst.in != focused) {
        m_burst.in = focused;
        m_burst.before = stateOf(focused);
    }
    if (m_burst.keys < kBurstKeys || !isField(focused) || takesCodes(focused))
        return false;
    // A reader's code in a field not meant for codes: the field as it was
    // before the code came (again at each of its keys, the rest of it
    // taken by no one), and the code's Enter taken by no one.
    restore(m_burst.before);
    m_textNotTaken = true;
    const QString message = codeNotReadHereMessage();
    AppSnackbar& snackbar = AppSnackbar::instance();
    if (!snackbar.isShowing() || snackbar.message() != message)
        notices::warning(notices::kWarningTitle, message);
    key->accept();
    return true;
}

KeyboardKeeper::FieldState KeyboardKeeper::stateOf(QQuickItem* item)
{
    if (!isField(item))
        return {};
    const QVariant text = item->property("text");
    if (!text.isValid())
        return {};
    const int cursor = item->property("cursorPosition").toInt();
    const int start = item->property("selectionStart").toInt();
    const int end = item->property("selectionEnd").toInt();
    // The selection's far end from the cursor.
    const int anchor = start == end ? cursor : cursor == start ? end : start;
    return {item, text.toString(), anchor, cursor};
}

void KeyboardKeeper::restore(const FieldState& state)
{
    QQuickItem* field = state.field;
    if (!field)
        return;
    const bool changed = field->property("text").toString() != state.text;
    field->setProperty("text", state.text);
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, state.anchor), Q_ARG(int, state.cursor));
    // What follows the field's edits (a form's own value, a search) follows
    // this one too.
    if (changed && field->metaObject()->indexOfSignal("textEdited()") >= 0)
        QMetaObject::invokeMethod(field, "textEdited");
}

const KeyboardKeeper::Reader* KeyboardKeeper::readerIn(const QQuickItem* holder) const
{
    for (const Reader& r : m_readers) {
        if (r.owner && canHold(r.screen) && within(r.screen, holder))
            return &r;
    }
    return nullptr;
}

bool KeyboardKeeper::keyOnWindow(QQuickWindow* window, QKeyEvent* key)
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
        return passToReaderOf(popup, key) || notTaken(key, notTakenMessageOver(popup));
    }
    // A screen with a reader: what comes while the keyboard is lost or
    // left around the screen goes into the reader's field.
    if (const Reader* r = readerIn(topItem)) {
        if (isLost || (focused && focused->isAncestorOf(r->screen))) {
            auto take = r->take;
            return take(key);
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
    QKeyEvent again(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                    key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
    again.setTimestamp(key->timestamp());
    const bool wasResending = m_resending;
    m_resending = true;
    QCoreApplication::sendEvent(window, &again);
    m_resending = wasResending;
    key->accept();
    return true;
}

bool KeyboardKeeper::keyOnRoot(QQuickWindow* window, QKeyEvent* key)
{
    // What comes here every item under the root let pass. Over a screen
    // (no popup on top) typed text is not left to vanish: the reader of the
    // screen takes it, or a notice says it was not read.
    if (!typesIntoField(*key) || isEnter(*key))
        return false;
    const Holder* t = top();
    if (!t || t->popup || t->item->window() != window)
        return false;
    if (const Reader* r = readerIn(t->item)) {
        auto take = r->take;
        if (take(key))
            return true;
    }
    return notTaken(key, notTakenMessageOn(window->activeFocusItem()));
}

bool KeyboardKeeper::keyOnPopup(QObject* popup, QKeyEvent* key)
{
    // What comes here no field of the popup took.
    if (isEnter(*key)) {
        // A person's Enter: the Enter that ends a text no one took never
        // comes this far (eventFilter).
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
    return passToReaderOf(guard, key) || notTaken(key, notTakenMessageOver(guard));
}

bool KeyboardKeeper::passToReaderOf(QObject* popup, QKeyEvent* key)
{
    if (!popup || popup->property("holdsScans").toBool())
        return false;
    // The reader of the screen that opened the popup (its owner, or an
    // owner of that).
    for (QObject* o = popup->parent(); o; o = o->parent()) {
        for (const Reader& r : std::as_const(m_readers)) {
            if (!r.owner || r.screen != o || !canHold(r.screen))
                continue;
            auto take = r.take;
            return take(key);
        }
    }
    return false;
}

bool KeyboardKeeper::notTaken(QKeyEvent* key, const QString& message)
{
    // Enter alone is a person's, and says nothing; typed text is answered
    // with `message`, once for the whole text.
    if (isEnter(*key))
        return false;
    m_textNotTaken = true;
    AppSnackbar& snackbar = AppSnackbar::instance();
    if (!snackbar.isShowing() || snackbar.message() != message)
        notices::warning(notices::kWarningTitle, message);
    key->accept();
    return true;
}

} // namespace mervato

#include "keyboard_keeper.moc"
