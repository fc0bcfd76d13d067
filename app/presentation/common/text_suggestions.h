#pragma once
// Suggestions of the autocomplete field: every option when the text is
// empty, else the options that contain the text, ignoring case, in their
// order (no trimming); at most `limit` of them when it is not negative.
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

namespace mervato {

QStringList suggestionsFor(const QStringList& options, const QString& text, int limit = -1);

class TextSuggestions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit TextSuggestions(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    Q_INVOKABLE QStringList filter(const QStringList& options, const QString& text) const
    {
        return suggestionsFor(options, text);
    }
};

} // namespace mervato
