#pragma once
// Numbers typed by people: an Arabic keyboard types Arabic-Indic (٠-٩) or
// Eastern Arabic-Indic (۰-۹) digits and "٫" for the decimal point, which are
// read like ASCII digits and ".". Blanks around the text are ignored.
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

namespace mervato::typed {

// The text with every Arabic digit and decimal point made ASCII.
QString asciiDigits(const QString& text);
// A whole number ("12", "+3", "-4", "١٢"); nothing for anything else
// ("2.5", "abc", "").
std::optional<qint64> readWhole(const QString& text);
// A finite decimal number ("2.5", "٢٫٥"); nothing for anything else.
std::optional<double> readDecimal(const QString& text);

} // namespace mervato::typed

namespace mervato {

// The same reading for QML fields.
class TypedNumberQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TypedNumber)
    QML_SINGLETON
public:
    explicit TypedNumberQml(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    // The decimal number the text holds, or NaN when it holds none.
    Q_INVOKABLE double decimal(const QString& text) const;
};

} // namespace mervato
