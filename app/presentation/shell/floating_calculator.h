#pragma once
// The floating calculator's rules: a four-function calculator that chains
// its operations from left to right, and the bubble's place in the window.
// CalculatorEngine holds the arithmetic state on plain values;
// FloatingCalculatorState is what the overlay binds to, made once with the
// root view so that the display, the pending operation and the place stay
// while screens change.
#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QString>

namespace mervato {

class CalculatorEngine {
public:
    // The keys: "0" to "9", ".", "+", "-", "×", "÷", "=", "AC" and "←".
    void press(const QString& key);

    void digit(const QString& key);
    void operation(const QString& op);
    void calculate();
    void clear();
    void backspace();

    // What the display's large number shows: empty right after an operator
    // key (until a digit or "="), else the display.
    QString mainNumber() const;

    // A display text as a number: a decimal number ("5", "-2.5", ".5",
    // "5.", "1e-7", "NaN", "Infinity"); anything else ("", ".", "-",
    // "1.2.3") counts as 0.
    static double readNumber(const QString& text);
    // A result as the display shows it: the shortest decimal that reads back
    // as the same number, plainly written from 1e-6 up to below 1e21 and
    // with an exponent otherwise ("1e+21", "1e-7"), "NaN", "Infinity" or
    // "-Infinity"; a whole number without ".0".
    static QString numberText(double value);

    QString display = QStringLiteral("0");
    QString firstOperand;
    QString pendingOperation;
    bool waitingForOperand = false;
    bool hasResult = false;
};

class FloatingCalculatorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString display READ display NOTIFY changed)
    Q_PROPERTY(QString firstOperand READ firstOperand NOTIFY changed)
    Q_PROPERTY(QString operation READ operation NOTIFY changed)
    Q_PROPERTY(bool waitingForOperand READ waitingForOperand NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString mainNumber READ mainNumber NOTIFY changed)
    // The open calculator instead of the bubble.
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    // Top-left corner of the bubble and of the open calculator, in logical
    // pixels from the window's top-left corner.
    Q_PROPERTY(QPointF position READ position NOTIFY positionChanged)
public:
    static constexpr qreal kBubbleSize = 60;
    // The bubble stays this far above the bottom edge at most.
    static constexpr qreal kBottomReserve = 150;
    static constexpr int kCopyNoticeMs = 1000;

    explicit FloatingCalculatorState(QObject* parent = nullptr);

    QString display() const { return m_engine.display; }
    QString firstOperand() const { return m_engine.firstOperand; }
    QString operation() const { return m_engine.pendingOperation; }
    bool waitingForOperand() const { return m_engine.waitingForOperand; }
    bool hasResult() const { return m_engine.hasResult; }
    QString mainNumber() const { return m_engine.mainNumber(); }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QPointF position() const { return m_position; }

    Q_INVOKABLE void press(const QString& key);
    // The bubble dropped with its corner at (x, y): kept inside the window
    // (x within 0 .. width - 60, y within 0 .. height - 150).
    Q_INVOKABLE void dropAt(qreal x, qreal y, qreal windowWidth, qreal windowHeight);
    static QPointF dropPosition(qreal x, qreal y, qreal windowWidth, qreal windowHeight);
    // Puts the display's text on the clipboard and says so.
    Q_INVOKABLE void copyToClipboard();

signals:
    void changed();
    void expandedChanged();
    void positionChanged();

private:
    CalculatorEngine m_engine;
    bool m_expanded = false;
    // Below the point of sale's header row (its buttons and search field end
    // at 120), clear of its buttons.
    QPointF m_position{20, 132};
};

} // namespace mervato
