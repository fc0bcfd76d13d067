#pragma once
// The one floating notice of the application. Controllers and screens raise
// it from C++ or QML; the AppSnackbarHost item draws it. A new notice
// replaces the one showing at once, so at most one is ever on screen, and
// each stays for its own full duration.
//
// A notice is raised by its kind (notify, success, error): the kind takes
// its colours from the theme's tokens, so no caller writes a colour. C++
// raises notices through notices.h, which holds each kind's standard title.
#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantMap>

namespace mervato {

class AppSnackbar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ isShowing NOTIFY changed)
    Q_PROPERTY(int handle READ handle NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
    Q_PROPERTY(int iconSize READ iconSize NOTIFY changed)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY changed)
    Q_PROPERTY(qreal marginHorizontal READ marginHorizontal NOTIFY changed)
    Q_PROPERTY(qreal marginVertical READ marginVertical NOTIFY changed)
    Q_PROPERTY(qreal borderRadius READ borderRadius NOTIFY changed)
    Q_PROPERTY(int duration READ duration NOTIFY changed)
public:
    static constexpr int kDefaultDurationMs = 3000;

    // What a notice says, and so its colours (AppTheme tokens).
    enum class Kind {
        Info, // white on snackbarBackground, as show() without colours
        Success, // white on success
        Error, // white on danger
        ErrorText, // danger on snackbarBackground: a refusal told in red text
        Refusal, // white on refusal with an error icon: an action the rules refuse
        Warning, // white on orange
        Alert, // white on alert: the cash vault's and the expenses' refusals
        ErrorTint, // onDangerTint on dangerTint
        WarningTint, // onWarningTint on warningTint
        SuccessTint, // onSuccessTint on successTint
        DriveSuccess, // white on driveSuccess: the automatic cloud backup
    };
    Q_ENUM(Kind)

    static AppSnackbar& instance();
    static AppSnackbar* create(QQmlEngine*, QJSEngine*);

    // Shows a notice and returns its handle. Options (all optional):
    //  backgroundColor, colorText, duration (ms), snackPosition ("top" or
    //  "bottom"), margin (a number, or {horizontal, vertical}),
    //  borderRadius, icon (a glyph of the icon font, drawn in iconColor or
    //  else the text colour, at iconSize or 22), iconData (a glyph drawn in
    //  the text colour at 22; used only when icon is not given).
    Q_INVOKABLE int show(const QString& title, const QString& message, const QVariantMap& options = {});
    // Shows a notice in the colours of `kind`; `options` as for show() (its
    // colours are the kind's).
    Q_INVOKABLE int notify(mervato::AppSnackbar::Kind kind, const QString& title, const QString& message,
                           const QVariantMap& options = {});
    // Green with a check icon (notices::success).
    Q_INVOKABLE int success(const QString& title, const QString& message);
    // Red with an error icon (notices::error).
    Q_INVOKABLE int error(const QString& title, const QString& message);
    // Closes the notice showing, if any.
    Q_INVOKABLE void dismiss();
    // Closes the notice only while it is the one with `handle`.
    Q_INVOKABLE void close(int handle);

    bool isShowing() const { return m_showing; }
    int handle() const { return m_handle; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QColor backgroundColor() const { return m_background; }
    QColor textColor() const { return m_text; }
    QString icon() const { return m_icon; }
    QColor iconColor() const { return m_iconColor; }
    int iconSize() const { return m_iconSize; }
    bool atBottom() const { return m_atBottom; }
    qreal marginHorizontal() const { return m_marginH; }
    qreal marginVertical() const { return m_marginV; }
    qreal borderRadius() const { return m_radius; }
    int duration() const { return m_duration; }
    // The one timer of the notice showing (tests): started at each notice
    // for its duration, it closes the notice when it runs out.
    const QTimer& timer() const { return m_timer; }

signals:
    void changed();
    // A notice went away (its time ran out, or it was dismissed or replaced).
    void closed(int handle);

private:
    explicit AppSnackbar(QObject* parent = nullptr);
    void hide();

    QTimer m_timer;
    bool m_showing = false;
    int m_handle = 0;
    int m_nextHandle = 1;
    QString m_title;
    QString m_message;
    QColor m_background;
    QColor m_text;
    QString m_icon;
    QColor m_iconColor;
    int m_iconSize = 22;
    bool m_atBottom = false;
    qreal m_marginH = 20;
    qreal m_marginV = 16;
    qreal m_radius = 16;
    int m_duration = kDefaultDurationMs;
};

} // namespace mervato
