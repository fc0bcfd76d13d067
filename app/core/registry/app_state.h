#pragma once
// The two app-wide observable values of the start-up: whether the services
// are ready, and the status text the splash shows meanwhile.
#include <QObject>
#include <QQmlEngine>

namespace mervato {

class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool servicesReady READ servicesReady WRITE setServicesReady NOTIFY servicesReadyChanged)
    Q_PROPERTY(QString loadingStatus READ loadingStatus WRITE setLoadingStatus NOTIFY loadingStatusChanged)
public:
    static inline const QString kInitialStatus = QStringLiteral("بدء النظام...");

    static AppState& instance();
    static AppState* create(QQmlEngine*, QJSEngine*);

    bool servicesReady() const { return m_servicesReady; }
    void setServicesReady(bool ready);
    QString loadingStatus() const { return m_loadingStatus; }
    void setLoadingStatus(const QString& status);

signals:
    void servicesReadyChanged();
    void loadingStatusChanged();

private:
    explicit AppState(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    bool m_servicesReady = false;
    QString m_loadingStatus = kInitialStatus;
};

} // namespace mervato
