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
//    a person's Enter alone presses a popup's default button. A reader's
//    code typed in a sheet the reader's screen opened goes to the reader.
//  - What a field takes as typing (typesIntoField).
// (A reader's runs told from a person's typing, in every kind of field, are
// the table of tst_reader_runs.)
#include "core/design_system/app_snackbar.h"
#include "core/design_system/keyboard_keeper.h"
#include "keyboard_scene.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using mervato::AppSnackbar;
using mervato::KeyboardKeeper;

namespace {

// The roads by which a holder goes (theKeyboardGoesBackDownTheStack).
enum class Road { Dialog, SheetOverDialog, DialogOverPage, Page, MadePage, Wait };
// Where the keyboard is lost (aKeyWhileTheKeyboardIsLost...).
enum class Lost { Nowhere, OnRoot, OnHidden };
// Where typed text no field takes is typed (typedTextNoOneTakes).
enum class Place {
    Question,
    DialogButton,
    Lock,
    ScreenButton,
    QuestionOverReader,
    HeldQuestionOverReader,
    SheetOverReader,
    ReadersScreenButton
};

// The paces of a reader's Enter after its last key, in ms; -1 for none.
const int kEnterPaces[] = {0, 150, 400, -1};

QString paceName(int enterLate)
{
    return enterLate < 0 ? QStringLiteral("no Enter") : QStringLiteral("Enter %1 ms late").arg(enterLate);
}

const QByteArray kScene = R"(
    // A screen: the first holder, with a field, a button and a question
    // it asks.
    FocusScope {
        id: screen
        objectName: "screen"
        anchors.fill: parent
        focus: true
        Column {
            // The screen's reader types here (when it has one): a field
            // meant for codes, as the point of sale's search is.
            TextField {
                objectName: "screenField"
                width: 200
                focus: true
                readonly property bool takesCodes: true
            }
            TextField { objectName: "screenNote"; width: 200 }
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

    // A dialog with two fields, a field meant for codes and a button. Its
    // form follows what is typed into its first field (`told`), as a form
    // follows its fields' edits.
    Asking {
        id: dialog
        objectName: "dialog"
        property string told: ""
        contentItem: Column {
            TextField { objectName: "first"; width: 200; onTextEdited: dialog.told = text }
            TextField { objectName: "second"; width: 200 }
            Item {
                width: 200
                height: 40
                readonly property bool takesCodes: true
                TextField { objectName: "dialogCode"; anchors.fill: parent }
            }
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
)";

// The window with the scene, registered with the keeper, and the notices
// shown while it lives.
class Scene : public keyscene::Scene {
public:
    Scene()
        : keyscene::Scene(kScene, "tst_keyboard_keeper", 5'000'000)
    {
        KeyboardKeeper& keeper = KeyboardKeeper::instance();
        keeper.holdWhileShown(item("screen"));
        keeper.holdWhileShown(item("page"));
        keeper.holdWhileShown(item("wait"), true);
        for (const char* name : {"dialog", "sheet", "question", "heldQuestion", "lock"})
            keeper.holdWhileOpen(object(name));
        show();
        // A fresh keyboard: no text is left over from an earlier window.
        key(Qt::Key_Escape);
        AppSnackbar::instance().dismiss();
        notices.clear();
    }

    QString shapeOf(const char* name) const { return keyscene::Scene::shapeOf(item(name)); }

    // The screen's field reads what no field takes, as the point of sale's
    // search does.
    void giveTheScreenAReader() { giveReader("screen", "screenField"); }

    // Keys go to the window as the platform hands them, each stamped with
    // the time it was typed on the keyboard's own clock: `afterMs` after the
    // key before.
    void key(Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             ulong afterMs = kPersonMs, bool autoRepeat = false)
    {
        press(key, text, afterMs, modifiers, true, autoRepeat);
    }
    // A reader's code: one key each, 5 ms apart, a capital after its Shift.
    void code(const QString& text)
    {
        ulong after = kPersonMs;
        for (const QChar c : text) {
            if (c.isUpper()) {
                key(Qt::Key_Shift, {}, Qt::ShiftModifier, after);
                after = kReaderMs;
            }
            key(keyOf(c), QString(c), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, after);
            after = kReaderMs;
        }
    }
    // A person's typing, `gapMs` between keys.
    void type(const QString& text, ulong gapMs = kPersonMs)
    {
        for (const QChar c : text)
            key(keyOf(c), QString(c), Qt::NoModifier, gapMs);
    }
    void enter(ulong afterMs = kPersonMs) { key(Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier, afterMs); }

    static constexpr ulong kReaderMs = 5;
    static constexpr ulong kPersonMs = 200;
};

} // namespace

Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Lost)
Q_DECLARE_METATYPE(Place)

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
        QTest::addColumn<Road>("road");
        QTest::addColumn<QString>("backIn");
        QTest::newRow("a dialog over the screen closes") << Road::Dialog << "screenField";
        QTest::newRow("a sheet over the dialog closes") << Road::SheetOverDialog << "second";
        QTest::newRow("a dialog over the page closes") << Road::DialogOverPage << "pageField";
        QTest::newRow("a page hides") << Road::Page << "screenField";
        QTest::newRow("a page is destroyed") << Road::MadePage << "screenField";
        QTest::newRow("the wait, which grabs the keyboard, ends") << Road::Wait << "screenField";
    }
    void theKeyboardGoesBackDownTheStack()
    {
        QFETCH(Road, road);
        QFETCH(QString, backIn);
        Scene s;
        QTRY_COMPARE(s.focused(), s.item("screenField"));

        switch (road) {
        case Road::Dialog:
            s.open("dialog");
            QVERIFY(s.popupItem("dialog")->isAncestorOf(s.focused()) || s.focused() == s.popupItem("dialog"));
            s.leaveKeyboardOnRoot();
            s.close("dialog");
            break;
        case Road::SheetOverDialog:
            s.open("dialog");
            s.item("second")->forceActiveFocus();
            s.open("sheet");
            QVERIFY(!s.item("second")->hasActiveFocus());
            s.leaveKeyboardOnRoot();
            s.close("sheet");
            QVERIFY(s.isOpen("dialog"));
            break;
        case Road::DialogOverPage:
            s.item("page")->setVisible(true);
            s.item("pageField")->forceActiveFocus();
            s.open("dialog");
            s.leaveKeyboardOnRoot();
            s.close("dialog");
            break;
        case Road::Page:
            s.item("page")->setVisible(true);
            s.item("pageField")->forceActiveFocus();
            s.item("page")->setVisible(false);
            break;
        case Road::MadePage: {
            QQuickItem* page = nullptr;
            QMetaObject::invokeMethod(s.root(), "makePage", Q_RETURN_ARG(QQuickItem*, page));
            QVERIFY(page);
            KeyboardKeeper::instance().holdWhileShown(page);
            page->findChild<QQuickItem*>(QStringLiteral("madePageField"))->forceActiveFocus();
            delete page;
            break;
        }
        case Road::Wait:
            s.item("wait")->setVisible(true);
            QCOMPARE(s.focused(), s.item("wait"));
            // It takes every key while it shows.
            s.type(QStringLiteral("12"));
            QCOMPARE(s.textOf("screenField"), QString());
            s.item("wait")->setVisible(false);
            break;
        default: QFAIL("a road this test does not know");
        }
        QCOMPARE(s.focused(), s.item(qPrintable(backIn)));
        // And what is typed next goes there.
        s.type(QStringLiteral("7"));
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
        QTest::addColumn<bool>("inDialog");
        QTest::addColumn<Lost>("lost");
        const std::pair<Lost, const char*> ways[] = {
            {Lost::Nowhere, "nowhere"}, {Lost::OnRoot, "on the root"}, {Lost::OnHidden, "on a hidden item"}};
        for (const bool inDialog : {false, true}) {
            for (const auto& [lost, name] : ways)
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, the keyboard %2")
                        .arg(inDialog ? QLatin1String("dialog") : QLatin1String("screen"), QLatin1String(name))))
                    << inDialog << lost;
        }
    }
    void aKeyWhileTheKeyboardIsLostLandsInTheFieldThatLastHadIt()
    {
        QFETCH(bool, inDialog);
        QFETCH(Lost, lost);
        Scene s;
        QTRY_COMPARE(s.focused(), s.item("screenField"));
        const char* field = "screenField";
        if (inDialog) {
            s.open("dialog");
            field = "second";
            s.item("first")->forceActiveFocus();
            s.item("second")->forceActiveFocus();
        }
        QCOMPARE(s.focused(), s.item(field));

        switch (lost) {
        case Lost::OnHidden: {
            QQuickItem* stray = s.item("stray");
            stray->forceActiveFocus();
            QCOMPARE(s.focused(), stray);
            stray->setVisible(false);
            QCOMPARE(s.focused(), stray);
            break;
        }
        case Lost::OnRoot:
            s.leaveKeyboardOnRoot();
            QCOMPARE(s.focused(), s.window()->contentItem());
            break;
        case Lost::Nowhere:
            s.leaveKeyboardOnRoot();
            s.window()->contentItem()->setFocus(false);
            QCOMPARE(s.focused(), nullptr);
            break;
        default: QFAIL("a way of losing the keyboard this test does not know");
        }

        s.type(QStringLiteral("7"));
        QCOMPARE(s.textOf(field), QStringLiteral("7"));
        QCOMPARE(s.focused(), s.item(field));
        QVERIFY(s.notices.isEmpty());
        if (inDialog)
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
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("words"); // empty: the reader takes it
        QTest::addColumn<int>("enterLate"); // ms after the last key; -1: no Enter
        const QString popupWords = KeyboardKeeper::notTakenMessage();
        const QString screenWords = KeyboardKeeper::notTakenOnScreenMessage();
        const struct {
            Place place;
            const char* name;
            QString words;
        } places[] = {
            {Place::Question, "question", popupWords},
            {Place::DialogButton, "dialog's button", popupWords},
            {Place::Lock, "lock", QStringLiteral("لم تتم قراءة ما كُتب: مقفل")},
            {Place::ScreenButton, "screen's button", screenWords},
            {Place::QuestionOverReader, "question over a reader's screen", popupWords},
            {Place::HeldQuestionOverReader, "held question over a reader's screen", popupWords},
            {Place::SheetOverReader, "sheet over a reader's screen", QString()},
            {Place::ReadersScreenButton, "screen's button, the screen a reader's", QString()},
        };
        for (const auto& p : places) {
            for (const int enterLate : kEnterPaces)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(p.name), paceName(enterLate))))
                    << p.place << p.words << enterLate;
        }
    }
    void typedTextNoOneTakes()
    {
        QFETCH(Place, place);
        QFETCH(QString, words);
        QFETCH(int, enterLate);
        Scene s;
        QTRY_COMPARE(s.focused(), s.item("screenField"));
        const char* popup = nullptr;
        const char* button = nullptr;
        bool reader = false;
        switch (place) {
        case Place::Question: popup = "question"; break;
        case Place::DialogButton:
            popup = "dialog";
            button = "dialogButton";
            break;
        case Place::Lock: popup = "lock"; break;
        case Place::ScreenButton: button = "screenButton"; break;
        case Place::QuestionOverReader:
            popup = "question";
            reader = true;
            break;
        case Place::HeldQuestionOverReader:
            popup = "heldQuestion";
            reader = true;
            break;
        case Place::SheetOverReader:
            popup = "sheet";
            reader = true;
            break;
        case Place::ReadersScreenButton:
            button = "screenButton";
            reader = true;
            break;
        default: QFAIL("a place this test does not know");
        }
        if (reader)
            s.giveTheScreenAReader();
        if (popup) {
            s.open(popup);
            QVERIFY(s.isOpen(popup));
        }
        if (button)
            s.item(button)->forceActiveFocus();
        // A reader's code on the screen takes the keyboard into the
        // reader's field; over a sheet the keyboard stays in the sheet.
        QQuickItem* keyboard = words.isEmpty() && !popup ? s.item("screenField") : s.focused();
        QVERIFY(keyboard);

        s.code(QStringLiteral("6221031490012"));
        if (enterLate > 0)
            QCoreApplication::processEvents(); // what the code did is shown first
        if (enterLate >= 0)
            s.enter(ulong(enterLate));

        if (words.isEmpty()) {
            QCOMPARE(s.textOf("screenField"), QStringLiteral("6221031490012"));
            // No word stays of the keys that came before the run was known
            // a reader's.
            QVERIFY(!AppSnackbar::instance().isShowing());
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
        // popup, once the text has ended with its own Enter (the first
        // Enter after a code without one is the code's).
        if (enterLate < 0)
            s.enter();
        s.enter();
        if (popup)
            QCOMPARE(s.defaults(popup), 1);
        if (!words.isEmpty())
            QCOMPARE(s.notices.size(), 1);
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
