#pragma once
// A bare window for the keyboard's own tests (tst_keyboard_keeper,
// tst_reader_runs): a scene of QML items and popups built from the test's
// own body, what the notices said while it lived, and keys handed to the
// window as the platform hands them, each stamped on the scene's own key
// clock. A test hands the keys over at once, as a loaded machine hands over
// a batch: only their stamps tell a reader from a person.
#include "core/design_system/app_snackbar.h"
#include "core/design_system/keyboard_keeper.h"

#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace keyscene {

// The scene: `body` inside a root item that fills the window, beside
// `Asking`, a modal popup that Enter alone answers by its default button,
// which counts in `defaults`.
inline QByteArray sceneQml(const QByteArray& body)
{
    return QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic

Item {
    id: root
    anchors.fill: parent

    component Asking: Popup {
        modal: true
        focus: true
        width: 300; height: 200
        property int defaults: 0
        function acceptDefault(): bool { defaults += 1; return true }
        contentItem: Item { }
    }
)") + body
        + "\n}\n";
}

class Scene {
public:
    QStringList notices;

    // `name` names the scene's QML file (for its messages); `clock`: the
    // key clock's first reading.
    Scene(const QByteArray& body, const char* name, ulong clock)
        : m_clock(clock)
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(640, 480);
        QQmlComponent component(&m_engine);
        component.setData(sceneQml(body), QUrl(QStringLiteral("qrc:/%1/Scene.qml").arg(QLatin1String(name))));
        QObject* made = component.beginCreate(m_engine.rootContext());
        if (!made)
            qFatal("%s", qPrintable(component.errorString()));
        m_root = qobject_cast<QQuickItem*>(made);
        m_root->setParentItem(m_window->contentItem());
        component.completeCreate();

        QObject::connect(&mervato::AppSnackbar::instance(), &mervato::AppSnackbar::changed, &m_hooks, [this] {
            mervato::AppSnackbar& s = mervato::AppSnackbar::instance();
            if (s.isShowing() && (notices.isEmpty() || notices.last() != s.message()))
                notices << s.message();
        });
    }
    ~Scene()
    {
        mervato::KeyboardKeeper::instance().removeReader(&m_reader);
        mervato::AppSnackbar::instance().dismiss();
    }

    // Shows the window, once the test has registered what it holds.
    void show()
    {
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qFatal("the window was not shown");
    }

    QQuickWindow* window() const { return m_window.get(); }
    QQuickItem* root() const { return m_root; }
    QQuickItem* focused() const { return m_window->activeFocusItem(); }

    QQuickItem* item(const char* name) const
    {
        auto* found = m_root->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (!found) {
            // The popups' content lives under the window's overlay.
            found = m_window->contentItem()->findChildren<QQuickItem*>(QString::fromLatin1(name)).value(0);
        }
        if (!found)
            qFatal("no item %s", name);
        return found;
    }
    QObject* object(const char* name) const
    {
        auto* found = m_root->findChild<QObject*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no object %s", name);
        return found;
    }
    // The item a popup's content sits in, which takes its keys.
    QQuickItem* popupItem(const char* name) const
    {
        auto* content = object(name)->property("contentItem").value<QQuickItem*>();
        return content ? content->parentItem() : nullptr;
    }
    void open(const char* name) { QMetaObject::invokeMethod(object(name), "open"); }
    void close(const char* name) { QMetaObject::invokeMethod(object(name), "close"); }
    bool isOpen(const char* name) const { return object(name)->property("visible").toBool(); }
    int count(const char* name, const char* property) const { return object(name)->property(property).toInt(); }
    int defaults(const char* name) const { return count(name, "defaults"); }
    QString textOf(const char* name) const { return item(name)->property("text").toString(); }

    // A field's text, selection and cursor, as one text: the selection
    // between "[" and "]", the cursor at "|".
    static QString shapeOf(const QQuickItem* f)
    {
        QString text = f->property("text").toString();
        const int start = f->property("selectionStart").toInt();
        const int end = f->property("selectionEnd").toInt();
        const int cursor = f->property("cursorPosition").toInt();
        // From the end, so that the earlier positions still hold.
        QList<std::pair<int, QString>> marks;
        if (start != end)
            marks = {{end, QStringLiteral("]")}, {start, QStringLiteral("[")}};
        marks.append({cursor, QStringLiteral("|")});
        std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [where, mark] : marks)
            text.insert(where, mark);
        return text;
    }
    // Gives a field the keyboard, `text` in it, and selects from `anchor`
    // to `cursor`.
    void prepare(const char* name, const QString& text, int anchor, int cursor)
    {
        QQuickItem* f = item(name);
        f->forceActiveFocus();
        f->setProperty("text", text);
        QMetaObject::invokeMethod(f, "select", Q_ARG(int, anchor), Q_ARG(int, cursor));
    }

    // The keyboard on the window's root alone, as a popup that had it
    // leaves it when it goes: every scope's focus on the way down is
    // cleared, so no scope remembers where it was.
    void leaveKeyboardOnRoot()
    {
        QQuickItem* rootItem = m_window->contentItem();
        for (QQuickItem* f = focused(); f && f != rootItem; f = f->parentItem())
            f->setFocus(false);
        rootItem->forceActiveFocus();
    }

    // The reader of `screen`, typing into its field `field` what the keeper
    // hands it, as the point of sale's KeyboardWedge does: a key typed on
    // the screen takes the keyboard into the field (which selects what it
    // holds) and is typed there; a reader's run from a popup over the screen
    // is typed there as a new search, the keyboard staying in the popup.
    void giveReader(const char* screen, const char* fieldName)
    {
        using Handed = mervato::KeyboardKeeper::Handed;
        const QPointer<QQuickItem> field = item(fieldName);
        mervato::KeyboardKeeper::instance().addReader(&m_reader, item(screen), [field](QKeyEvent* key, Handed how) {
            if (!field || !mervato::KeyboardKeeper::typesIntoField(*key))
                return false;
            if (how == Handed::Loose) {
                if (field->hasActiveFocus())
                    return false;
                // The field selects what it holds as it takes the keyboard.
                field->forceActiveFocus();
                QMetaObject::invokeMethod(field, "selectAll");
            } else if (how == Handed::RunStarts) {
                QMetaObject::invokeMethod(field, "selectAll");
            }
            QKeyEvent typed(key->type(), key->key(), key->modifiers(), key->text());
            typed.setTimestamp(key->timestamp());
            QCoreApplication::sendEvent(field, &typed);
            key->accept();
            return true;
        });
    }

    // A key pressed and released, typed `afterMs` after the key before on
    // the key clock, and stamped with that time (`stamped`) or with none.
    void press(Qt::Key key, const QString& text, ulong afterMs, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               bool stamped = true, bool autoRepeat = false)
    {
        m_clock += afterMs;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, modifiers, text, autoRepeat);
            event.setTimestamp(stamped ? m_clock : 0);
            QCoreApplication::sendEvent(m_window.get(), &event);
        }
    }
    static Qt::Key keyOf(QChar c)
    {
        if (c.isDigit() && c.unicode() < 0x80)
            return Qt::Key(Qt::Key_0 + c.digitValue());
        if (c.unicode() < 0x80 && c.isLetter())
            return Qt::Key(c.toUpper().unicode());
        if (c == QLatin1Char(' '))
            return Qt::Key_Space;
        return Qt::Key_unknown;
    }

private:
    ulong m_clock;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    QObject m_reader;
    QObject m_hooks; // what is connected for the scene's lifetime
};

} // namespace keyscene
