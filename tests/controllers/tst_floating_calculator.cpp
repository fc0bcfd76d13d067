// The floating calculator's rules as a table of key sequences: what the
// display, the first operand and the pending operation show after them, and
// the numbers it writes; the bubble's place when dropped; the copy.
#include "core/design_system/app_snackbar.h"
#include "presentation/shell/floating_calculator.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>
#include <limits>

using namespace mervato;

namespace {

// Keys separated by spaces.
CalculatorEngine pressed(const QString& keys)
{
    // Each call starts from a new engine, so no key carries over from one table row to the next.
    CalculatorEngine engine;
    // Splitting at spaces lets a key have more than one character: "AC" arrives as one press.
    // Skipping empty parts makes the empty sequence of the "start" row press nothing at all,
    // instead of pressing an empty key.
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        engine.press(key);
    return engine;
}

} // namespace

// Two layers are tested here. CalculatorEngine is driven directly as a plain value, mostly through
// pressed(), and FloatingCalculatorState as the object that adds place, signals and clipboard. Qt
// Test runs a slot once for each row of the slot with the same name plus "_data", and QFETCH finds
// the columns by their names, so the names must agree in both.
class TestFloatingCalculator : public QObject {
    Q_OBJECT

private slots:
    // Each row holds the keys and the four texts expected after the last one. The main number
    // equals the display except while an operator waits for its second operand; then it is empty,
    // as after "2 + 3 ×".
    void keys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("mainNumber");
        QTest::addColumn<QString>("firstOperand");
        QTest::addColumn<QString>("operation");

        QTest::newRow("start") << ""
                               << "0"
                               << "0"
                               << ""
                               << "";
        // The start value 0 is replaced, not extended: two zeros leave "0", then 7 replaces it and
        // 1 is appended, giving "71" and not "0071".
        QTest::newRow("digits replace the 0") << "0 0 7 1"
                                              << "71"
                                              << "71"
                                              << ""
                                              << "";
        // The × key first works out the pending 2 + 3 = 5, then = gives 5 × 4 = 20. With operator
        // precedence the answer would be 14.
        QTest::newRow("left to right, no precedence") << "2 + 3 × 4 ="
                                                      << "20"
                                                      << "20"
                                                      << ""
                                                      << "";
        // Stopped one step earlier than the row above: the 5 is both the display and the first
        // operand, × is pending, and the main number is empty until a new operand is typed.
        QTest::newRow("× shows the running result as first operand") << "2 + 3 ×"
                                                                     << "5"
                                                                     << ""
                                                                     << "5"
                                                                     << "×";
        // No second operand was typed, so = uses the display as it stands, which is still 5: 5 + 5
        // = 10.
        QTest::newRow("= takes the unchanged display") << "5 + ="
                                                       << "10"
                                                       << "10"
                                                       << ""
                                                       << "";
        QTest::newRow("= without operator changes nothing") << "4 2 ="
                                                            << "42"
                                                            << "42"
                                                            << ""
                                                            << "";
        // Plain double division would give Infinity here. The engine answers 0 for a zero divisor,
        // and the operation still counts as finished: first operand and operator are cleared.
        QTest::newRow("divide by zero shows 0") << "5 ÷ 0 ="
                                                << "0"
                                                << "0"
                                                << ""
                                                << "";
        // The doubles nearest to 0.1 and 0.2 add up to slightly more than 0.3. The text must have
        // enough digits to read back as the same double, so rounding for display would break this
        // row.
        QTest::newRow("shortest double text") << "0 . 1 + 0 . 2 ="
                                              << "0.30000000000000004"
                                              << "0.30000000000000004"
                                              << ""
                                              << "";
        QTest::newRow("a half") << "7 ÷ 2 ="
                                << "3.5"
                                << "3.5"
                                << ""
                                << "";
        QTest::newRow("zero without point") << "1 0 - 1 0 ="
                                            << "0"
                                            << "0"
                                            << ""
                                            << "";
        QTest::newRow("whole result without .0") << "6 ÷ 3 ="
                                                 << "2"
                                                 << "2"
                                                 << ""
                                                 << "";
        // The point replaces the 0 as a digit would, so the text is "." and not "0.". The next
        // rows show how such a text is read as a number.
        QTest::newRow("point on 0 gives the point alone") << "."
                                                          << "."
                                                          << "."
                                                          << ""
                                                          << "";
        QTest::newRow("a lone point counts as 0") << ". + 4 ="
                                                  << "4"
                                                  << "4"
                                                  << ""
                                                  << "";
        QTest::newRow(".5 counts as 0.5") << ". 5 × 4 ="
                                          << "2"
                                          << "2"
                                          << ""
                                          << "";
        // The engine does not refuse a second point while typing. The display keeps the text as
        // typed, and whether it is a number is decided when an operator or = reads it.
        QTest::newRow("second point is appended") << "1 . 2 . 3"
                                                  << "1.2.3"
                                                  << "1.2.3"
                                                  << ""
                                                  << "";
        // A text that is not a number as a whole is read as 0, not as its readable beginning 1.2:
        // 0 + 5 = 5.
        QTest::newRow("1.2.3 counts as 0") << "1 . 2 . 3 + 5 ="
                                           << "5"
                                           << "5"
                                           << ""
                                           << "";
        // Removing the last remaining character gives "0", not an empty display.
        QTest::newRow("backspace on one digit") << "7 ←"
                                                << "0"
                                                << "0"
                                                << ""
                                                << "";
        // Backspace also works on a result, and it cuts the text by one character without looking
        // at the sign: "-5" becomes "-".
        QTest::newRow("backspace on -5 leaves the sign") << "0 - 5 = ←"
                                                         << "-"
                                                         << "-"
                                                         << ""
                                                         << "";
        QTest::newRow("the sign alone counts as 0") << "0 - 5 = ← + 3 ="
                                                    << "3"
                                                    << "3"
                                                    << ""
                                                    << "";
        // The display still shows 12 after +, and backspace shortens that text to 1. The engine
        // goes on waiting for an operand, so the main number stays empty, and the stored first
        // operand remains 12.
        QTest::newRow("backspace keeps the flags") << "1 2 + ←"
                                                   << "1"
                                                   << ""
                                                   << "12"
                                                   << "+";
        // After = the next digit replaces the result: the display becomes 7, not 47.
        QTest::newRow("digit after = starts anew") << "2 + 2 = 7"
                                                   << "7"
                                                   << "7"
                                                   << ""
                                                   << "";
        // An operator after = takes the result 4 as its first operand: 4 × 3 = 12.
        QTest::newRow("operator after = goes on from the result") << "2 + 2 = × 3 ="
                                                                  << "12"
                                                                  << "12"
                                                                  << ""
                                                                  << "";
        // With no operand typed between them, the second operator must not calculate. Otherwise 8
        // + 8 = 16 would come first and the row would end in 13 instead of 8 - 3 = 5.
        QTest::newRow("second operator replaces the first") << "8 + - 3 ="
                                                            << "5"
                                                            << "5"
                                                            << ""
                                                            << "";
        QTest::newRow("AC clears everything") << "8 + 3 AC"
                                              << "0"
                                              << "0"
                                              << ""
                                              << "";
        QTest::newRow("negative result") << "3 - 8 ="
                                         << "-5"
                                         << "-5"
                                         << ""
                                         << "";
        // 1e10 × 1e11 = 1e21, the smallest power of ten written with an exponent. The next row
        // multiplies 1e10 by 1e10 and must still show all 21 digits.
        QTest::newRow("large: exponent form") << "1 0 0 0 0 0 0 0 0 0 0 × 1 0 0 0 0 0 0 0 0 0 0 0 ="
                                              << "1e+21"
                                              << "1e+21"
                                              << ""
                                              << "";
        QTest::newRow("just below 1e21 stays plain") << "1 0 0 0 0 0 0 0 0 0 0 × 1 0 0 0 0 0 0 0 0 0 0 ="
                                                     << "100000000000000000000"
                                                     << "100000000000000000000"
                                                     << ""
                                                     << "";
        // 1 ÷ 10000000 = 1e-7 is written with an exponent, while 1e-6 in the next row is still
        // written out as 0.000001. The two rows hold the lower limit from both sides.
        QTest::newRow("small: exponent form") << "1 ÷ 1 0 0 0 0 0 0 0 ="
                                              << "1e-7"
                                              << "1e-7"
                                              << ""
                                              << "";
        QTest::newRow("1e-6 stays plain") << "1 ÷ 1 0 0 0 0 0 0 ="
                                          << "0.000001"
                                          << "0.000001"
                                          << ""
                                          << "";
        // The next calculation reads its operand from the display's text, so the reader must
        // understand the exponent form the writer produces: "1e-7" × 2 = 2e-7.
        QTest::newRow("a result in exponent form reads back") << "1 ÷ 1 0 0 0 0 0 0 0 = × 2 ="
                                                              << "2e-7"
                                                              << "2e-7"
                                                              << ""
                                                              << "";
    }
    void keys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        QFETCH(QString, mainNumber);
        QFETCH(QString, firstOperand);
        QFETCH(QString, operation);
        const CalculatorEngine e = pressed(keys);
        QCOMPARE(e.display, display);
        QCOMPARE(e.mainNumber(), mainNumber);
        QCOMPARE(e.firstOperand, firstOperand);
        QCOMPARE(e.pendingOperation, operation);
    }

    // Both flags make the difference between the states that look alike on the display. An
    // operator and = both leave the engine waiting for an operand, but hasResult is set by =
    // alone; a digit ends the waiting.
    void flags()
    {
        CalculatorEngine e = pressed(QStringLiteral("4 +"));
        QVERIFY(e.waitingForOperand && !e.hasResult);
        e.press(QStringLiteral("5"));
        QVERIFY(!e.waitingForOperand && !e.hasResult);
        e.press(QStringLiteral("="));
        QVERIFY(e.waitingForOperand && e.hasResult);
    }

    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2.0 << "2";
        QTest::newRow("fraction") << 2.5 << "2.5";
        QTest::newRow("zero") << 0.0 << "0";
        // The sign of a negative zero is written. The key sequence 10 - 10 does not come here,
        // since that subtraction gives a positive zero and shows "0".
        QTest::newRow("negative zero") << -0.0 << "-0";
        // A positive exponent carries a plus sign and a negative one is not padded: "1e+21" and
        // "1e-7", not "1e21" or "1e-07".
        QTest::newRow("1e21") << 1e21 << "1e+21";
        QTest::newRow("1.5e300") << 1.5e300 << "1.5e+300";
        QTest::newRow("1e-7") << 1e-7 << "1e-7";
        QTest::newRow("-2.5e-8") << -2.5e-8 << "-2.5e-8";
        // These words can reach the display, so their spelling matters beyond looks: readNumber
        // has to recognise "Infinity" when the calculation goes on.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN";
        QTest::newRow("Infinity") << std::numeric_limits<double>::infinity() << "Infinity";
        QTest::newRow("-Infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
    }
    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CalculatorEngine::numberText(value), text);
    }

    // The way back from text to number. Half-typed or malformed texts give 0 instead of an error,
    // so a key press needs no failure path.
    void readNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12" << 12.0;
        QTest::newRow("point first") << ".5" << 0.5;
        QTest::newRow("point last") << "5." << 5.0;
        QTest::newRow("exponent") << "2e-7" << 2e-7;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("point alone") << "." << 0.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("two points") << "1.2.3" << 0.0;
        QTest::newRow("infinity") << "Infinity" << std::numeric_limits<double>::infinity();
        // The whole text has to be a number: the word followed by a digit counts as 0, not as
        // infinity.
        QTest::newRow("digits after infinity") << "Infinity5" << 0.0;
    }
    void readNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE compares finite doubles with a relative tolerance, so against an expected 0 a
        // nonzero value still fails. Infinities match when their signs agree.
        QCOMPARE(CalculatorEngine::readNumber(text), value);
    }

    // Infinity and NaN come out of overflow and go on as the display shows them.
    void overflowGoesOn()
    {
        CalculatorEngine e;
        // The display is set directly instead of pressing hundreds of digit keys. That works
        // because an operator key reads its operand from the display's text.
        e.display = QStringLiteral("1e+300");
        e.press(QStringLiteral("×"));
        // The engine is still waiting for an operand, so = takes the display as it stands. 1e300 ×
        // 1e300 would be 1e600, beyond the largest double of about 1.8e308, and becomes Infinity.
        e.display = QStringLiteral("1e+300");
        e.press(QStringLiteral("="));
        QCOMPARE(e.display, QStringLiteral("Infinity"));
        // The minus key reads "Infinity" back as the first operand. Infinity - Infinity has no
        // value, so the result is NaN. If the word were read as 0, the result would be 0.
        e.press(QStringLiteral("-"));
        e.display = QStringLiteral("Infinity");
        e.press(QStringLiteral("="));
        QCOMPARE(e.display, QStringLiteral("NaN"));
    }

    // Dropped past an edge, the bubble touches it: 60 from the right edge,
    // 150 above the bottom edge; never at a negative place.
    void dropPlaces_data()
    {
        QTest::addColumn<QPointF>("dropped");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QPointF>("placed");
        QTest::newRow("inside") << QPointF(300, 200) << QSizeF(1280, 720) << QPointF(300, 200);
        // 1280 - 60 = 1220 is the largest x in this window. The y of 200 is inside and stays, so
        // each axis is limited by itself.
        QTest::newRow("past the right edge") << QPointF(1500, 200) << QSizeF(1280, 720) << QPointF(1220, 200);
        // 720 - 150 = 570 is the largest y.
        QTest::newRow("past the bottom") << QPointF(300, 900) << QSizeF(1280, 720) << QPointF(300, 570);
        QTest::newRow("above and left") << QPointF(-40, -10) << QSizeF(1280, 720) << QPointF(0, 0);
        // The window is smaller than the margins, so the upper limits turn negative: 40 - 60 = -20
        // and 100 - 150 = -50. The lower limit 0 must win over them, or the bubble would be placed
        // outside the window.
        QTest::newRow("tiny window") << QPointF(30, 30) << QSizeF(40, 100) << QPointF(0, 0);
    }
    void dropPlaces()
    {
        QFETCH(QPointF, dropped);
        QFETCH(QSizeF, window);
        QFETCH(QPointF, placed);
        FloatingCalculatorState state;
        // The place before any drop. Each row has its own state, so this holds for all of them.
        QCOMPARE(state.position(), QPointF(20, 132));
        state.dropAt(dropped.x(), dropped.y(), window.width(), window.height());
        QCOMPARE(state.position(), placed);
    }

    // The copy takes the display's text, also right after an operator key,
    // and says so; opening and closing keep the state.
    void copyAndKeepState()
    {
        FloatingCalculatorState state;
        // The spy must exist before the first key, because it counts only signals sent after it
        // was connected.
        QSignalSpy changed(&state, &FloatingCalculatorState::changed);
        for (const char* key : {"1", "2", "+"})
            state.press(QString::fromUtf8(key));
        // One signal for each key, sent during press() itself: the count is right without running
        // the event loop.
        QCOMPARE(changed.count(), 3);
        // This is why the copy must not take the main number: right after an operator it is empty,
        // while the display still shows 12.
        QCOMPARE(state.mainNumber(), QString());
        state.setExpanded(true);
        state.copyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
        // The snackbar is one shared instance, so its title, text and duration are read from there
        // after the copy. The message repeats the copied number.
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تم النسخ"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم نسخ الناتج (12) للحافظة"));
        QCOMPARE(AppSnackbar::instance().duration(), 1000);
        // Closing and opening again must not act like AC: the 12 and the pending + have to be
        // there for the next operand.
        state.setExpanded(false);
        state.setExpanded(true);
        QCOMPARE(state.firstOperand(), QStringLiteral("12"));
        QCOMPARE(state.operation(), QStringLiteral("+"));
    }
};

// The test class with its Q_OBJECT macro is declared in a .cpp file, so the moc output has to be
// included at the end here; without it the class has no meta-object and the program does not link.
MERVATO_TEST_MAIN(TestFloatingCalculator)
#include "tst_floating_calculator.moc"
