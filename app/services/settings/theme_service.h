#pragma once
// Light or dark appearance, kept in the key-value store.
#include "services/settings/stored_choice.h"

#include <QObject>
#include <QQmlEngine>

namespace mervato {

class KeyValueStore;

class ThemeService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(bool darkMode READ darkMode NOTIFY darkModeChanged)
    Q_PROPERTY(QString theme READ theme NOTIFY darkModeChanged)
public:
    static constexpr auto kStorageKey = "isDarkMode";

    explicit ThemeService(KeyValueStore* store = nullptr, QObject* parent = nullptr);

    void onInit();
    bool darkMode() const { return m_darkMode.value(); }
    // "dark" or "light".
    QString theme() const;
    // The other appearance, at once, kept for the next start; when it cannot
    // be stored, a notice says so and why, and the stored one shows again.
    Q_INVOKABLE void switchTheme();

signals:
    void darkModeChanged();

private:
    KeyValueStore* m_store;
    StoredChoice<bool> m_darkMode;
};

} // namespace mervato
