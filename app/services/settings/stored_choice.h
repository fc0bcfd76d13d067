#pragma once
// One choice a screen or a service shows and keeps for the next start (an
// order of a list, an appearance, the columns of a report), held as a
// member of the object that shows it: the value shown, its entry in the
// key-value store, its default, and what runs when the value shown changes.
// A change is shown at once and written through keepChoice
// (services/settings/keep_choice.h); when the file does not take it, the notice
// says so and the stored choice shows again.
#include "services/settings/keep_choice.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

namespace mervato {

class KeyValueStore;

namespace stored_choices {
// The entry as the store holds it, or `fallback` when it holds none or one
// of another kind.
QString read(const KeyValueStore& store, const QString& key, const QString& fallback);
bool read(const KeyValueStore& store, const QString& key, const bool& fallback);
} // namespace stored_choices

template <typename T>
class StoredChoice {
public:
    // Reads the choice the store holds (the default when it holds none).
    using Reader = T (*)(const KeyValueStore& store, const QString& key, const T& fallback);

    // `owner` holds this member; `what` names the choice in the notice of a
    // write the file refused ("ترتيب المنتجات"); `fallback` is the choice
    // shown before one is read and when the store holds none; `shown` runs
    // each time the value shown changes.
    StoredChoice(QObject* owner, QString key, QString what, T fallback, std::function<void()> shown,
                 Reader read = &stored_choices::read)
        : m_owner(owner)
        , m_key(std::move(key))
        , m_what(std::move(what))
        , m_fallback(fallback)
        , m_value(std::move(fallback))
        , m_shown(std::move(shown))
        , m_read(read)
    {
    }
    StoredChoice(const StoredChoice&) = delete;
    StoredChoice& operator=(const StoredChoice&) = delete;

    const T& value() const { return m_value; }
    const QString& key() const { return m_key; }
    T stored(const KeyValueStore& store) const { return m_read(store, m_key, m_fallback); }

    // Shows `value` without storing it. True when it differs from the value
    // shown (and `shown` ran).
    bool show(T value)
    {
        if (value == m_value)
            return false;
        m_value = std::move(value);
        m_shown();
        return true;
    }

    // Shows the choice `store` holds. From here on set() stores each change:
    // one made before (a screen's first value) is only shown, and never
    // overwrites the stored choice.
    void load(const KeyValueStore& store)
    {
        show(stored(store));
        m_loaded = true;
    }

    // Shows `value`, and stores it when it changed once the choice is loaded.
    void set(T value, KeyValueStore& store)
    {
        if (show(std::move(value)) && m_loaded)
            keep(store);
    }

    // Writes the value shown into `store`; when the file does not take it,
    // the notice says why and the stored choice shows again. True once the
    // file holds it.
    QCoro::Task<bool> keep(KeyValueStore& store)
    {
        KeyValueStore* kept = &store;
        return keepChoice(store, m_what, QJsonObject{{m_key, QJsonValue::fromVariant(QVariant::fromValue(m_value))}},
                          m_owner, [this, kept] { show(stored(*kept)); });
    }

private:
    QPointer<QObject> m_owner;
    QString m_key;
    QString m_what;
    T m_fallback;
    T m_value;
    std::function<void()> m_shown;
    Reader m_read;
    bool m_loaded = false;
};

} // namespace mervato
