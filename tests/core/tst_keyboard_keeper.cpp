// The keyboard keeper's own rules, over a bare window: a screen with a
// field, a page and a wait that come over it, and a few popups (a dialog
// with two fields, a sheet, a question, a lock), each registered with the
// keeper as the program registers its own. Keys go to the window as the
// platform hands them.
//
//  - The holders form a stack: when the one on top goes, the keyboard goes
//    back to the one below, to the item of it that last had it.
//  - A key typed while the keyboard is lost (nowhere, on the window's root,
//    on an item that has hidden) lands where the keyboard would have gone
//    back: the field of the holder that last had it.
//  - Typed text that no one takes is answered with a notice in words that
//    fit where it was typed, and the Enter that ends it answers nothing;
//    a person's Enter alone presses a popup's default button.
//  - What a field takes as typing (typesIntoField).
#include "core/design_system/app_snackbar.h"
#include "core/design_system/keyboard_keeper.h"

#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

using mervato::AppSnackbar;
using mervato::KeyboardKeeper;

namespace {

const QByteArray kScene = R"(
import QtQuick
import QtQuick.Controls.Basic

Item {
    id: root
    anchors.fill: parent

    // A popup of the scene: Enter alone answers it by its default button,
    // which counts in `defaults`.
    component Asking: Popup {
        modal: true
        focus: true
        width: 300; height: 200
        property int defaults: 0
        function acceptDefault(): bool { defaults += 1; return true }
        contentItem: Item { }
    }

    // A screen: the first holder, with a field, a button and a question
    // it asks.
    FocusScope {
        id: screen
        objectName: "screen"
        anchors.fill: parent
        focus: true
        Column {
            TextField { objectName: "screenField"; width: 200; focus: true }
            Button { objectName: "screenButton"; text: "زر" }
        }
        // A sheet and a question the screen opens: what no field of them
        // takes is the screen's reader's, when it has one.
        Asking { objectName: "sheet" }
        Asking {
            objectName: "heldQuestion"
            readonly property bool holdsScans: true
        }
    }

    // A page over the screen, shown and hidden.
    FocusScope {
        objectName: "page"
        anchors.fill: parent
        visible: false
        TextField { objectName: "pageField"; width: 200 }
    }

    // A page that is made over the screen and destroyed.
    function makePage(): Item { return madePage.createObject(root) }
    Component {
        id: madePage
        FocusScope {
            anchors.fill: parent
            TextField { objectName: "madePageField"; width: 200 }
        }
    }

    // A wait that takes every key while it shows.
    Rectangle {
        objectName: "wait"
        anchors.fill: parent
        visible: false
        Keys.onPressed: (event) => event.accepted = true
    }

    // An item in no holder, which takes the keyboard and hides.
    Item {
        objectName: "stray"
        width: 10; height: 10
        activeFocusOnTab: true
    }

    // A dialog with two fields and a button.
    Asking {
        objectName: "dialog"
        contentItem: Column {
            TextField { objectName: "first"; width: 200 }
            TextField { objectName: "second"; width: 200 }
            Button { objectName: "dialogButton"; text: "زر" }
        }
    }

    // A question: two buttons' worth of answer, no field.
    Asking { objectName: "question" }

    // A lock that only its own way out closes, with its own words.
    Asking {
        objectName: "lock"
        closePolicy: Popup.NoAutoClose
        readonly property string notTakenMessage: "لم تتم قراءة ما كُتب: مقفل"
    }
}
)";

// The window with the scene, registered with the keeper, and the notices
// shown while it lives.
class Scene {
public:
    QStringList notices;

    Scene()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(640, 480);
        QQmlComponent component(&m_engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/tst_keyboard_keeper/Scene.qml")));
        QObject* made = component.beginCreate(m_engine.rootContext());
        if (!made)
            qFatal("%s", qPrintable(component.errorString()));
        m_root = qobject_cast<QQuickItem*>(made);
        m_root->setParentItem(m_window->contentItem());
        component.completeCreate();

        KeyboardKeeper& keeper = KeyboardKeeper::instance();
        keeper.holdWhileShown(item("screen"));
        keeper.holdWhileShown(item("page"));
        keeper.holdWhileShown(item("wait"), true);
        for (const char* name : {"dialog", "sheet", "question", "heldQuestion", "lock"})
            keeper.holdWhileOpen(popup(name));

        QObject::connect(&AppSnackbar::instance(), &AppSnackbar::changed, &m_hooks, [this] {
            AppSnackbar& s = AppSnackbar::instance();
            if (s.isShowing() && (notices.isEmpty() || notices.last() != s.message()))
                notices << s.message();
        });

        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qFatal("the window was not shown");
        // A fresh keyboard: no text is left over from an earlier window.
        QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_Shift, QString(), Qt::NoModifier);
        AppSnackbar::instance().dismiss();
        notices.clear();
    }

    ~Scene()
    {
        KeyboardKeeper::instance().removeReader(&m_reader);
        AppSnackbar::instance().dismiss();
    }

    QQuickWindow* window() const { return m_window.get(); }
    QQuickItem* root() const { return m_root; }

    QQuickItem* item(const char* name) const
    {
        auto* found = m_root->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (!found) {
            // The popups' content lives under the window's overlay.
            QList<QQuickItem*> all = m_window->contentItem()->findChildren<QQuickItem*>(QString::fromLatin1(name));
            found = all.value(0);
        }
        if (!found)
            qFatal("no item %s", name);
        return found;
    }
    QObject* popup(const char* name) const
    {
        auto* found = m_root->findChild<QObject*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no popup %s", name);
        return found;
    }

    // The item a popup's content sits in, which takes its keys.
    QQuickItem* popupItem(const char* name) const
    {
        auto* content = popup(name)->property("contentItem").value<QQuickItem*>();
        return content ? content->parentItem() : nullptr;
    }

    void open(const char* name) { QMetaObject::invokeMethod(popup(name), "open"); }
    void close(const char* name) { QMetaObject::invokeMethod(popup(name), "close"); }
    bool isOpen(const char* name) const { return popup(name)->property("visible").toBool(); }
    int defaults(const char* name) const { return popup(name)->property("defaults").toInt(); }

    QQuickItem* focused() const { return m_window->activeFocusItem(); }
    QString textOf(const char* name) const { return item(name)->property("text").toString(); }

    // The screen's field reads what no field takes, as the point of sale's
    // search does: the key moves the keyboard into it and is typed there.
    void giveTheScreenAReader()
    {
        KeyboardKeeper::instance().addReader(&m_reader, item("screen"), [this](QKeyEvent* key) {
            QQuickItem* field = item("screenField");
            if (field->hasActiveFocus() || !KeyboardKeeper::typesIntoField(*key))
                return false;
            field->forceActiveFocus();
            QKeyEvent typed(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(field, &typed);
            key->accept();
            return true;
        });
    }

    void key(Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::sendKeyEvent(QTest::Click, m_window.get(), key, text, modifiers);
    }
    // A reader's code: its digits, one key each.
    void code(const QString& digits)
    {
        for (const QChar c : digits)
            key(Qt::Key(Qt::Key_0 + c.digitValue()), QString(c));
    }
    void enter() { key(Qt::Key_Return, QStringLiteral("\r")); }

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

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    QObject m_reader;
    QObject m_hooks; // what is connected for the scene's lifetime
};

} // namespace

class TestKeyboardKeeper : public QObject {
    Q_OBJECT
private slots:
    // What a field takes as typing or as its Enter: printable text without
    // a command modifier (AltGr comes as Ctrl+Alt and types), and Enter
    // without one; not Tab, Escape, a function key or a shortcut.
    void typesIntoField_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("types");
        const int none = Qt::NoModifier;
        QTest::newRow("a digit") << int(Qt::Key_7) << none << "7" << true;
        QTest::newRow("an Arabic-Indic digit") << int(Qt::Key_unknown) << none << "٧" << true;
        QTest::newRow("an Eastern Arabic-Indic digit") << int(Qt::Key_unknown) << none << "۷" << true;
        QTest::newRow("an Arabic letter") << int(Qt::Key_unknown) << none << "ب" << true;
        QTest::newRow("a capital, with Shift") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << true;
        QTest::newRow("a space") << int(Qt::Key_Space) << none << " " << true;
        QTest::newRow("a keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << "7" << true;
        QTest::newRow("AltGr (Ctrl+Alt) typing @")
            << int(Qt::Key_At) << int(Qt::ControlModifier | Qt::AltModifier) << "@" << true;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << "c" << false;
        QTest::newRow("Alt+C") << int(Qt::Key_C) << int(Qt::AltModifier) << "c" << false;
        QTest::newRow("Meta+C") << int(Qt::Key_C) << int(Qt::MetaModifier) << "c" << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << true;
        QTest::newRow("the keypad's Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << true;
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << "\r" << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "\x1b" << false;
        QTest::newRow("F5") << int(Qt::Key_F5) << none << "" << false;
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << false;
    }
    void typesIntoField()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, types);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(KeyboardKeeper::typesIntoField(event), types);
    }

    // The holders form a stack: when the one on top goes (a popup closes,
    // a page hides or is destroyed, the wait ends), the keyboard goes back
    // to the holder below, to the item of it that last had it, even when
    // no focus scope remembers it.
    void theKeyboardGoesBackDownTheStack_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("backIn");
        QTest::newRow("a dialog over the screen closes") << "dialog"
                                                         << "screenField";
        QTest::newRow("a sheet over the dialog closes") << "sheet over dialog"
                                                        << "second";
        QTest::newRow("a dialog over the page closes") << "dialog over page"
                                                       << "pageField";
        QTest::newRow("a page hides") << "page"
                                      << "screenField";
        QTest::newRow("a page is destroyed") << "made page"
                                             << "screenField";
        QTest::newRow("the wait, which grabs the keyboard, ends") << "wait"
                                                                  << "screenField";
    }
    void theKeyboardGoesBackDownTheStack()
    {
        QFETCH(QString, road);
        QFETCH(QString, backIn);
        Scene s;
        QTRY_COMPARE(s.focused(), s.item("screenField"));

        if (road == QLatin1String("dialog")) {
            s.open("dialog");
            QVERIFY(s.popupItem("dialog")->isAncestorOf(s.focused()) || s.focused() == s.popupItem("dialog"));
            s.leaveKeyboardOnRoot();
            s.close("dialog");
        } else if (road == QLatin1String("sheet over dialog")) {
            s.open("dialog");
            s.item("second")->forceActiveFocus();
            s.open("sheet");
            QVERIFY(!s.item("second")->hasActiveFocus());
            s.leaveKeyboardOnRoot();
            s.close("sheet");
            QVERIFY(s.isOpen("dialog"));
        } else if (road == QLatin1String("dialog over page")) {
            s.item("page")->setVisible(true);
            s.item("pageField")->forceActiveFocus();
            s.open("dialog");
            s.leaveKeyboardOnRoot();
            s.close("dialog");
        } else if (road == QLatin1String("page")) {
            s.item("page")->setVisible(true);
            s.item("pageField")->forceActiveFocus();
            s.item("page")->setVisible(false);
        } else if (road == QLatin1String("made page")) {
            QQuickItem* page = nullptr;
            QMetaObject::invokeMethod(s.root(), "makePage", Q_RETURN_ARG(QQuickItem*, page));
            QVERIFY(page);
            KeyboardKeeper::instance().holdWhileShown(page);
            page->findChild<QQuickItem*>(QStringLiteral("madePageField"))->forceActiveFocus();
            delete page;
        } else if (road == QLatin1String("wait")) {
            s.item("wait")->setVisible(true);
            QCOMPARE(s.focused(), s.item("wait"));
            // It takes every key while it shows.
            s.code(QStringLiteral("12"));
            QCOMPARE(s.textOf("screenField"), QString());
            s.item("wait")->setVisible(false);
        }
        QCOMPARE(s.focused(), s.item(qPrintable(backIn)));
        // And what is typed next goes there.
        s.code(QStringLiteral("7"));
        QCOMPARE(s.textOf(qPrintable(backIn)), QStringLiteral("7"));
        QVERIFY(s.notices.isEmpty());
    }

    // A key typed while the keyboard is lost lands in the field of the
    // holder on top that last had it: the screen's, or the dialog's second
    // field (the keyboard was there, not in the first). Lost: nowhere, on
    // the window's root (no scope remembering where it was), or on an item
    // that has hidden since.
    void aKeyWhileTheKeyboardIsLostLandsInTheFieldThatLastHadIt_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("leftOn");
        for (const char* holder : {"screen", "dialog"}) {
            for (const char* leftOn : {"nowhere", "root", "hidden"})
                QTest::newRow(qPrintable(QStringLiteral("%1, the keyboard %2").arg(holder, leftOn)))
                    << QString::fromLatin1(holder) << QString::fromLatin1(leftOn);
        }
    }
    void aKeyWhileTheKeyboardIsLostLandsInTheFieldThatLastHadIt()
    {
        QFETCH(QString, holder);
        QFETCH(QString, leftOn);
        Scene s;
        QTRY_COMPARE(s.focused(), s.item("screenField"));
        const char* field = "screenField";
        if (holder == QLatin1String("dialog")) {
            s.open("dialog");
            field = "second";
            s.item("first")->forceActiveFocus();
            s.item("second")->forceActiveFocus();
        }
        QCOMPARE(s.focused(), s.item(field));

        if (leftOn == QLatin1String("hidden")) {
            QQuickItem* stray = s.item("stray");
            stray->forceActiveFocus();
            QCOMPARE(s.focused(), stray);
            stray->setVisible(false);
            QCOMPARE(s.focused(), stray);
        } else {
            s.leaveKeyboardOnRoot();
            if (leftOn == QLatin1String("nowhere"))
                s.window()->contentItem()->setFocus(false);
            QCOMPARE(s.focused(), leftOn == QLatin1String("nowhere") ? nullptr : s.window()->contentItem());
        }

        s.code(QStringLiteral("7"));
        QCOMPARE(s.textOf(field), QStringLiteral("7"));
        QCOMPARE(s.focused(), s.item(field));
        QVERIFY(s.notices.isEmpty());
        if (holder == QLatin1String("dialog"))
            QCOMPARE(s.textOf("first"), QString());
    }

    // Typed text that no field takes, where it is typed: it is answered
    // with a notice in words that fit the place, the popup stays open, and
    // the Enter that ends the text (at once, or as a later event) presses
    // nothing. A person's Enter alone then presses the popup's default
    // button. A popup the screen opened gives the screen's reader what no
    // field of it takes, unless it holds scans.
    void typedTextNoOneTakes_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("words"); // empty: the reader takes it
        QTest::addColumn<QString>("enter");
        const QString popupWords = KeyboardKeeper::notTakenMessage();
        const QString screenWords = KeyboardKeeper::notTakenOnScreenMessage();
        const QList<std::pair<QString, QString>> places = {
            {QStringLiteral("question"), popupWords},
            {QStringLiteral("dialog's button"), popupWords},
            {QStringLiteral("lock"), QStringLiteral("لم تتم قراءة ما كُتب: مقفل")},
            {QStringLiteral("screen's button"), screenWords},
            {QStringLiteral("question over a reader's screen"), popupWords},
            {QStringLiteral("held question over a reader's screen"), popupWords},
            {QStringLiteral("sheet over a reader's screen"), QString()},
            {QStringLiteral("screen's button, the screen a reader's"), QString()},
        };
        for (const auto& [where, words] : places) {
            for (const char* enter : {"at once", "later", "none"})
                QTest::newRow(qPrintable(QStringLiteral("%1, Enter %2").arg(where, QLatin1String(enter))))
                    << where << words << QString::fromLatin1(enter);
        }
    }
    void typedTextNoOneTakes()
    {
        QFETCH(QString, where);
        QFETCH(QString, words);
        QFETCH(QString, enter);
        Scene s;
        QTRY_COMPARE(s.focused(), s.item("screenField"));
        if (where.contains(QLatin1String("reader's")))
            s.giveTheScreenAReader();
        const char* popup = nullptr;
        if (where.startsWith(QLatin1String("question")))
            popup = "question";
        else if (where.startsWith(QLatin1String("held question")))
            popup = "heldQuestion";
        else if (where.startsWith(QLatin1String("sheet")))
            popup = "sheet";
        else if (where == QLatin1String("lock"))
            popup = "lock";
        else if (where == QLatin1String("dialog's button"))
            popup = "dialog";
        if (popup) {
            s.open(popup);
            QVERIFY(s.isOpen(popup));
        }
        if (where == QLatin1String("dialog's button"))
            s.item("dialogButton")->forceActiveFocus();
        else if (where.startsWith(QLatin1String("screen's button")))
            s.item("screenButton")->forceActiveFocus();
        QQuickItem* keyboard = words.isEmpty() ? s.item("screenField") : s.focused();
        QVERIFY(keyboard);

        s.code(QStringLiteral("6221031490012"));
        if (enter == QLatin1String("at once")) {
            s.enter();
        } else if (enter == QLatin1String("later")) {
            QCoreApplication::processEvents();
            s.enter();
        }

        if (words.isEmpty()) {
            QCOMPARE(s.textOf("screenField"), QStringLiteral("6221031490012"));
            QVERIFY(s.notices.isEmpty());
        } else {
            QCOMPARE(s.notices, QStringList{words});
            QCOMPARE(s.textOf("screenField"), QString());
        }
        if (popup) {
            QVERIFY(s.isOpen(popup));
            QCOMPARE(s.defaults(popup), 0);
        }
        QCOMPARE(s.focused(), keyboard);

        // A person's Enter alone: it presses the default button of a
        // popup, once the text has ended with its own Enter.
        if (enter == QLatin1String("none"))
            s.enter();
        s.enter();
        if (popup && words.isEmpty()) {
            // The keyboard is in the reader's field: the field's own Enter.
            QCOMPARE(s.defaults(popup), 0);
        } else if (popup) {
            QCOMPARE(s.defaults(popup), 1);
        }
        QCOMPARE(s.notices.size(), words.isEmpty() ? 0 : 1);
    }

    // A code with no Enter of its own, then a person's click: the Enter
    // they press next is theirs and answers the question.
    void aClickEndsTheTextNoOneTook()
    {
        Scene s;
        QTRY_COMPARE(s.focused(), s.item("screenField"));
        s.open("question");
        QVERIFY(s.isOpen("question"));
        s.code(QStringLiteral("6221031490012"));
        QCOMPARE(s.notices.size(), 1);
        QQuickItem* content = s.popupItem("question");
        QVERIFY(content);
        const QPoint inside = content->mapToScene(QPointF(2, 2)).toPoint();
        QTest::mouseClick(s.window(), Qt::LeftButton, Qt::NoModifier, inside);
        QVERIFY(s.isOpen("question"));
        s.enter();
        QCOMPARE(s.defaults("question"), 1);
    }
};

QTEST_MAIN(TestKeyboardKeeper)
#include "tst_keyboard_keeper.moc"
