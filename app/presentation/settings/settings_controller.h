#pragma once
// The settings tab's own rules, so its screen only binds: the company
// card's lines, the thermal footer, A4 font size and low-stock dialogs with
// their notices, and locking the program. Every value the tab shows lives in
// a long-lived service; this controller holds nothing between visits.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace mervato {

class AuthService;

class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The company card: the shop name ("اضغط لإكمال البيانات" when the
    // profile has no "shop_name" at all), the phone, and the logo's path
    // ("" when none is set or its file is gone: the card shows an icon).
    Q_PROPERTY(QString companyName READ companyName NOTIFY profileChanged)
    Q_PROPERTY(QString companyPhone READ companyPhone NOTIFY profileChanged)
    Q_PROPERTY(QString companyLogo READ companyLogo NOTIFY profileChanged)
    // The same file as an address for an image (empty when none).
    Q_PROPERTY(QUrl companyLogoUrl READ companyLogoUrl NOTIFY profileChanged)
    // The footer dialog's starting text ("" when there is none).
    Q_PROPERTY(QString thermalFooter READ thermalFooter NOTIFY profileChanged)
    // A footer save is running: the dialog's "حفظ" waits.
    Q_PROPERTY(bool savingFooter READ savingFooter NOTIFY savingFooterChanged)
    // The currency picker's rows, in the table's order: each a `currencyInfo`.
    Q_PROPERTY(QVariantList currencyChoices READ currencyChoices CONSTANT)
    // The thermal paper width in mm (80 or 58), held by the receipt service.
    Q_PROPERTY(int paperSize READ paperSize NOTIFY paperSizeChanged)
public:
    static inline const QString kCompleteProfile = QStringLiteral("اضغط لإكمال البيانات");
    static inline const QString kSavedTitle = QStringLiteral("تم الحفظ");
    static inline const QString kFooterSaved = QStringLiteral("تم تحديث تذييل الفاتورة الحرارية بنجاح");
    static inline const QString kSaveFailedPrefix = QStringLiteral("فشل في الحفظ: ");
    static inline const QString kUpdatedTitle = QStringLiteral("تم التحديث");
    static inline const QString kWholeNumberNeeded = QStringLiteral("يرجى إدخال رقم صحيح");
    static constexpr double kMinA4FontSize = 8.0;
    static constexpr double kMaxA4FontSize = 16.0;

    explicit SettingsController(QObject* parent = nullptr);

    QString companyName() const;
    QString companyPhone() const;
    QString companyLogo() const;
    QUrl companyLogoUrl() const;
    QString thermalFooter() const;
    bool savingFooter() const { return m_savingFooter; }
    int paperSize() const;
    static QVariantList currencyChoices();

    // The drop-down's choice: 80 or 58 (anything else is ignored), stored by
    // the receipt service.
    Q_INVOKABLE void setPaperSize(int width);

    // The footer dialog's "حفظ": the trimmed text goes into the profile.
    // footerSaved() (the dialog closes, "تم الحفظ" shows) or, when storing
    // fails, "خطأ" / "فشل في الحفظ: <error>" and footerSaveFailed() (the
    // dialog stays open with its text). A press while a save runs does
    // nothing.
    Q_INVOKABLE void saveThermalFooter(const QString& text);
    // The same, awaitable: nothing on success, else the message shown.
    QCoro::Task<std::optional<QString>> saveThermalFooterTask(QString text);

    // The low-stock dialog's "حفظ": a whole number of 0 or more (Arabic
    // digits too) is stored and true returned (the dialog closes; its notice
    // shows once the limit is kept); anything else shows "خطأ" / "يرجى
    // إدخال رقم صحيح", stores nothing and returns false (the dialog stays).
    Q_INVOKABLE bool saveLowStockThreshold(const QString& text);

    // The A4 dialog's "حفظ": the size (8 to 16, on steps of 0.5) is stored
    // and, once it is kept, "تم تغيير حجم الخط إلى <size>" shown.
    Q_INVOKABLE void saveA4FontSize(double size);
    // A size as the tab and the dialog show it: one decimal ("10.5", "12.0").
    Q_INVOKABLE static QString fontSizeText(double size);

    // "قفل الآن": signs out and goes back to the first screen (the sign-in
    // screen), closing every page and dialog above it.
    Q_INVOKABLE void lockApp();

signals:
    void profileChanged();
    void savingFooterChanged();
    void paperSizeChanged();
    void footerSaved();
    void footerSaveFailed(const QString& message);

private:
    QVariantMap profile() const;
    void setSavingFooter(bool saving);

    QPointer<AuthService> m_auth;
    bool m_savingFooter = false;
};

} // namespace mervato
