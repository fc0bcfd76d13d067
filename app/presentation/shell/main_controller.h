#pragma once
// The main screen's state: which of the three tabs is selected.
#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <functional>

namespace mervato {

class MainController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentIndexChanged)
public:
    static constexpr int kTabCount = 3;

    explicit MainController(QObject* parent = nullptr);

    // Makes the point of sale with the main screen: its lists are read while
    // the home tab shows, so its tab opens on them (its page is made on the
    // tab's first visit).
    void onInit();

    int currentIndex() const { return m_currentIndex; }
    QString currentTitle() const;
    static QString titleOf(int index);
    // The screen file of a tab ("DashboardView", "SalesView", "SettingsView").
    static QString pageNameOf(int index);
    // The tab's screen, or an empty URL while the program has no such screen
    // (the main screen then shows a placeholder with the tab's title).
    Q_INVOKABLE QUrl pageSource(int index) const;

    // Selects a tab (0 home, 1 point of sale, 2 settings). Bringing the point
    // of sale forward refreshes its customer choice.
    Q_INVOKABLE void navigateTo(int index);
    // The platform's back action on the main screen: back to the home tab
    // first; true when the exit confirmation should be shown instead.
    Q_INVOKABLE bool handleBack();
    // Ends the program after the pending database writes are on disk.
    Q_INVOKABLE void exitApplication();

    // How the program ends with exit code 0; replaceable for tests.
    std::function<void()> exitHandler;

signals:
    void currentIndexChanged();

private:
    int m_currentIndex = 0;
};

} // namespace mervato
