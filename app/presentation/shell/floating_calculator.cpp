/*
 * Runs a four-function calculator as a small state machine on text, and keeps the overlay's place
 * and open state. Each key rewrites the display, the stored first operand, the pending operation
 * and two flags; numbers are doubles only inside calculate(), between readNumber() and
 * numberText(). The overlay's object hands keys to its engine and then emits one changed() that
 * all the engine's properties share.
 */
#include "floating_calculator.h"

#include "core/design_system/notices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mervato {

// ---- the arithmetic --------------------------------------------------------------------------

void CalculatorEngine::press(const QString& key)
{
    // A key that fits no branch changes nothing; "12", for example, fails the length test.
    if (key == QLatin1String("AC"))
        clear();
    else if (key == QStringLiteral("←"))
        backspace();
    else if (key == QLatin1String("="))
        calculate();
    else if (key == QLatin1String("+") || key == QLatin1String("-") || key == QStringLiteral("×")
             || key == QStringLiteral("÷"))
        operation(key);
    else if (key.size() == 1 && (key.at(0).isDigit() || key == QLatin1String(".")))
        digit(key);
}

void CalculatorEngine::digit(const QString& key)
{
    // A lone "0" is replaced rather than extended, so "0" then "5" gives "5". After an operator or
    // a result the key starts a new number.
    if (display == QLatin1String("0") || waitingForOperand) {
        display = key;
        waitingForOperand = false;
        hasResult = false;
    } else {
        display += key;
    }
}

void CalculatorEngine::operation(const QString& op)
{
    // Operations chain from left to right: the pending one runs first.
    if (!pendingOperation.isEmpty() && !waitingForOperand)
        calculate();
    // In 2 + 3 × 4 =, the × first works out 2 + 3, so "5" is stored here and the result is 20, not
    // 14. An operator straight after another skips that step and just replaces it: 8 + × 2 = gives
    // 16.
    firstOperand = display;
    pendingOperation = op;
    waitingForOperand = true;
    hasResult = false;
}

void CalculatorEngine::calculate()
{
    // A second "=" stops here, since the first one cleared the operation.
    if (pendingOperation.isEmpty() || firstOperand.isEmpty())
        return;
    const double a = readNumber(firstOperand);
    const double b = readNumber(display);
    // A division by zero gives 0 instead of an infinity: 7 ÷ 0 = shows "0".
    double result = 0;
    if (pendingOperation == QLatin1String("+"))
        result = a + b;
    else if (pendingOperation == QLatin1String("-"))
        result = a - b;
    else if (pendingOperation == QStringLiteral("×"))
        result = a * b;
    else if (pendingOperation == QStringLiteral("÷"))
        result = b == 0 ? 0 : a / b;
    display = numberText(result);
    firstOperand.clear();
    pendingOperation.clear();
    // The next digit starts a new number, while an operator takes the result as its first operand.
    waitingForOperand = true;
    hasResult = true;
}

void CalculatorEngine::clear()
{
    display = QStringLiteral("0");
    firstOperand.clear();
    pendingOperation.clear();
    waitingForOperand = false;
    hasResult = false;
}

void CalculatorEngine::backspace()
{
    // The display never becomes empty here: "12" goes to "1", then to "0".
    if (display.size() < 2)
        display = QStringLiteral("0");
    else
        display.chop(1);
}

QString CalculatorEngine::mainNumber() const
{
    // Both flags are needed: waitingForOperand is set after an operator and after "=" alike, and
    // hasResult tells the two apart.
    return waitingForOperand && !hasResult ? QString() : display;
}

double CalculatorEngine::readNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?\\s*$"));
    const QString t = text.trimmed();
    // The words numberText() writes are read back here, because the number pattern does not match
    // them; a result of "Infinity" can so be the operand of the next step.
    if (t == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    if (!number.match(t).hasMatch())
        return 0;
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever the user's language. The text has
    // already matched the pattern, so "1e999" fails for its size, not its form, and becomes an
    // infinity below.
    const double value = QLocale::c().toDouble(t, &ok);
    if (ok)
        return value;
    // Beyond the range of a double: an infinity of its sign.
    return t.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                          : std::numeric_limits<double>::infinity();
}

QString CalculatorEngine::numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::abs(value);
    QString text;
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        // The shortest form that reads back unchanged is not rounded for looks: 0.1 + 0.2 gives
        // "0.30000000000000004".
        text = QString::number(value, 'f', QLocale::FloatingPointShortest);
        // A negative zero keeps its sign, so -5 × 0 gives "-0"; the minus is added only where the
        // conversion left it out.
        if (value == 0 && std::signbit(value) && !text.startsWith(QLatin1Char('-')))
            text.prepend(QLatin1Char('-'));
    } else {
        // "1e+21", "1.5e-7": the exponent without leading zeros.
        text = QString::number(value, 'e', QLocale::FloatingPointShortest);
        static const QRegularExpression exponent(QStringLiteral("e([+-])0*(\\d)"));
        text.replace(exponent, QStringLiteral("e\\1\\2"));
    }
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

// ---- the overlay's state -------------------------------------------------------------------

FloatingCalculatorState::FloatingCalculatorState(QObject* parent)
    : QObject(parent)
{
}

void FloatingCalculatorState::setExpanded(bool expanded)
{
    // Stops on an equal value, so a binding that writes the value back causes no further signal.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged();
}

void FloatingCalculatorState::press(const QString& key)
{
    m_engine.press(key);
    emit changed();
}

QPointF FloatingCalculatorState::dropPosition(qreal x, qreal y, qreal windowWidth, qreal windowHeight)
{
    // In a window of 400 by 700, x ends at 340 and y at 550, so a drop at (390, -5) lands at (340,
    // 0). The limit is held at 0 or above because std::clamp is undefined when the upper bound is
    // below the lower, as in a window narrower than the bubble.
    const qreal maxX = std::max<qreal>(0, windowWidth - kBubbleSize);
    const qreal maxY = std::max<qreal>(0, windowHeight - kBottomReserve);
    return QPointF(std::clamp<qreal>(x, 0, maxX), std::clamp<qreal>(y, 0, maxY));
}

void FloatingCalculatorState::dropAt(qreal x, qreal y, qreal windowWidth, qreal windowHeight)
{
    const QPointF at = dropPosition(x, y, windowWidth, windowHeight);
    // The clamped place is compared, so drops at different points beyond the same corner signal
    // once.
    if (at == m_position)
        return;
    m_position = at;
    emit positionChanged();
}

void FloatingCalculatorState::copyToClipboard()
{
    // The display's text, also while the large number is hidden after an
    // operator key.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_engine.display);
    // Green without the success icon.
    notices::show(AppSnackbar::Kind::Success, QStringLiteral("تم النسخ"),
                  QStringLiteral("تم نسخ الناتج (%1) للحافظة").arg(m_engine.display),
                  {{QStringLiteral("duration"), kCopyNoticeMs}, {QStringLiteral("margin"), 10}});
}

} // namespace mervato
