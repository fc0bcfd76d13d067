#pragma once
// What the root view shows: the splash, then the first screen chosen from the
// services (onboarding, main or login), the theme, and the screens other
// services ask for (document preview, receipt preview, app lock). Also the
// restart after a restore, which rebuilds every service behind a wait dialog.
#include "core/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <chrono>
#include <functional>

namespace mervato {

class SettingsService;
class AuthService;
class ThemeService;

class AppShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString firstScreen READ firstScreen NOTIFY firstScreenChanged)
    Q_PROPERTY(bool darkMode READ darkMode NOTIFY darkModeChanged)
    Q_PROPERTY(bool restarting READ restarting NOTIFY restartingChanged)
public:
    static AppShell& instance();
    static AppShell* create(QQmlEngine*, QJSEngine*);

    // "splash", "onboarding", "main", "login", or "failed" when the shop's
    // data file could not be opened (AppState::startupFailure says why).
    QString firstScreen() const { return m_firstScreen; }
    bool darkMode() const { return m_darkMode; }
    bool restarting() const { return m_restarting; }

    // The first-screen rule: a data file that could not be opened, else
    // first run, else signed in, else login.
    static QString chooseFirstScreen(bool servicesReady, bool isFirstRun, bool isLoggedIn, bool failed = false);

    // Rebuilds every service after a restore (the database file was replaced),
    // behind the wait screen, through the installed rebuild. `sinceStart`
    // (tests) replaces the restart's own clock, which its minimum wait
    // counts on.
    QCoro::Task<> restartApp(std::chrono::milliseconds minimumWait = std::chrono::milliseconds(3000),
                             ElapsedClock sinceStart = {});
    // Disposes every service, registers and starts them again, and settles
    // once `sinceStart` (empty: its own clock, from the rebuild's beginning)
    // reads `minimumWait`. The program's start-up provides it and installs
    // it when the library starts.
    using ServiceRebuild = std::function<QCoro::Task<>(std::chrono::milliseconds minimumWait, ElapsedClock sinceStart)>;
    static void setServiceRebuild(ServiceRebuild rebuild);
    Q_INVOKABLE void restart();
    // Opens a screen (a view file's type name) as a page above the first
    // screen; false, with the failure notice, when the name is not one of
    // the program's screens.
    Q_INVOKABLE bool openPage(const QString& viewName, const QVariantMap& properties = {});
    // A page asked for could not be made (its file did not load, `reason`
    // says why): the failure notice says so, and nothing else changes.
    Q_INVOKABLE void pageFailed(const QString& url, const QString& reason = {});
    static inline const QString kPageFailed = QStringLiteral("تعذر فتح الصفحة المطلوبة");
    // Ends the program through the event loop (the start-up failure's
    // button), with exit code 1. Tests replace the ending.
    Q_INVOKABLE void quitProgram();
    std::function<void()> quitHandler;

signals:
    void firstScreenChanged();
    void darkModeChanged();
    void restartingChanged();
    void pdfPreviewRequested(QObject* controller);
    void thermalPreviewRequested(QObject* preview);
    void lockRequested();
    // Close every dialog and page above the first screen.
    void closeAllRequested();
    void pageRequested(const QString& url, const QVariantMap& properties);

private:
    explicit AppShell(QObject* parent = nullptr);
    void watch(const QString& key);
    void update();

    QString m_firstScreen = QStringLiteral("splash");
    bool m_darkMode = false;
    bool m_restarting = false;
    // Set when a page asked for could not be made.
    bool m_pageFailed = false;
    QPointer<SettingsService> m_settings;
    QPointer<AuthService> m_auth;
    QPointer<ThemeService> m_theme;
};

} // namespace mervato
