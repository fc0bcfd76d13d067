#pragma once
// The app-wide observable values of the start-up: whether the services are
// ready, the status text the splash shows meanwhile, why the start-up
// stopped when the shop's data file could not be opened, and the words for
// what a start could not read, which the first screen tells once.
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <utility>

namespace mervato {

class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool servicesReady READ servicesReady WRITE setServicesReady NOTIFY servicesReadyChanged)
    Q_PROPERTY(QString loadingStatus READ loadingStatus WRITE setLoadingStatus NOTIFY loadingStatusChanged)
    // Empty unless the database file could not be opened: then the message
    // the root view shows (what happened, and that the file was not changed).
    Q_PROPERTY(QString startupFailure READ startupFailure NOTIFY startupFailureChanged)
    // The screen the root view shows ("splash", "main", ...), written by the
    // root view as each is made; empty while no root view shows one.
    Q_PROPERTY(QString shownScreen READ shownScreen WRITE setShownScreen NOTIFY shownScreenChanged)
    // True while the splash says the program is still starting (a slow
    // start, past its patience), until the first screen shows.
    Q_PROPERTY(bool stillStarting READ stillStarting NOTIFY stillStartingChanged)
public:
    static inline const QString kInitialStatus = QStringLiteral("بدء النظام...");

    static AppState& instance();
    static AppState* create(QQmlEngine*, QJSEngine*);

    bool servicesReady() const { return m_servicesReady; }
    void setServicesReady(bool ready);
    QString loadingStatus() const { return m_loadingStatus; }
    void setLoadingStatus(const QString& status);
    QString startupFailure() const { return m_startupFailure; }
    void setStartupFailure(const QString& message);
    QString shownScreen() const { return m_shownScreen; }
    void setShownScreen(const QString& screen);
    bool stillStarting() const { return m_stillStarting; }
    void setStillStarting(bool still);
    // Words for the first screen after the splash (what could not be read,
    // and what the program does meanwhile), each given once.
    void addStartupNotice(const QString& text) { m_startupNotices << text; }
    QStringList takeStartupNotices() { return std::exchange(m_startupNotices, {}); }

signals:
    void servicesReadyChanged();
    void loadingStatusChanged();
    void startupFailureChanged();
    void shownScreenChanged();
    void stillStartingChanged();

private:
    explicit AppState(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    bool m_servicesReady = false;
    QString m_loadingStatus = kInitialStatus;
    QString m_startupFailure;
    QString m_shownScreen;
    bool m_stillStarting = false;
    QStringList m_startupNotices;
};

} // namespace mervato
