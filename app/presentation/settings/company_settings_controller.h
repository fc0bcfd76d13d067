#pragma once
// The shop profile screen's state and rules, so its screen only binds: the
// fields loaded once when the screen opens, the tax and register switches,
// the logo, and the save of the ten profile keys.
//
// The logo rules. A pick copies the chosen image into Documents as
// "company_logo_<ms><ext>" and shows the copy; the stored profile is not
// touched. The logo the stored profile pointed at is deleted only after a
// save that points elsewhere has succeeded, and only when the program made
// that file. A copy that is picked but never saved is deleted when another
// logo is picked or when the screen closes without saving; a failed save
// keeps everything, so it can be tried again.
//
// A pick reads the chosen file and decodes it beside the screen thread
// (a logo may be 16 MB): only a picture the program may read is taken.
// Picks run one after another, and a save waits for the picks asked
// before it.
#include "core/utils/clock.h"
#include "core/utils/turns.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace mervato {

class AuthService;

class CompanySettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString shopName READ shopName WRITE setShopName NOTIFY fieldsChanged)
    Q_PROPERTY(QString shopAddress READ shopAddress WRITE setShopAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString thermalFooter READ thermalFooter WRITE setThermalFooter NOTIFY fieldsChanged)
    Q_PROPERTY(QString taxNumber READ taxNumber WRITE setTaxNumber NOTIFY fieldsChanged)
    Q_PROPERTY(QString crNumber READ crNumber WRITE setCrNumber NOTIFY fieldsChanged)
    // Switching off only hides the number's field; its text stays.
    Q_PROPERTY(bool taxEnabled READ taxEnabled WRITE setTaxEnabled NOTIFY fieldsChanged)
    Q_PROPERTY(bool crEnabled READ crEnabled WRITE setCrEnabled NOTIFY fieldsChanged)
    // The logo file the profile will point to ("" for none).
    Q_PROPERTY(QString logoPath READ logoPath NOTIFY logoPathChanged)
    // The logo box shows the image (else the add-photo icon and caption).
    Q_PROPERTY(bool logoShown READ logoShown NOTIFY logoPathChanged)
    // The logo file as an address for an image (empty when not shown).
    Q_PROPERTY(QUrl logoUrl READ logoUrl NOTIFY logoPathChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
public:
    static inline const QString kLogoPrefix = QStringLiteral("company_logo_");
    static inline const QString kPickTitle = QStringLiteral("اختر شعار الشركة");
    static inline const QString kSaved = QStringLiteral("تم حفظ بيانات المؤسسة بنجاح");
    static inline const QString kSaveFailedPrefix = QStringLiteral("فشل في الحفظ: ");
    static inline const QString kSystemErrorTitle = QStringLiteral("خطأ في النظام");
    static inline const QString kPickerFailedPrefix = QStringLiteral("تعذر الوصول لمستعرض الملفات: ");
    // A chosen file that no document would show as the logo: nothing is
    // copied and the logo stays as it was.
    static inline const QString kLogoTooLarge =
        QStringLiteral("حجم الصورة المختارة أكبر من 16 ميغابايت، فلا تظهر شعاراً في المستندات. اختر صورة أصغر");
    // No file, or a file that holds no picture.
    static inline const QString kLogoNotAFile =
        QStringLiteral("الملف المختار ليس ملف صورة يمكن قراءته، فلا يُستخدم شعاراً. اختر ملف صورة");
    static inline const QString kLogoNoPermission =
        QStringLiteral("النظام لا يسمح للبرنامج بقراءة الملف المختار، فلا يُستخدم شعاراً. اختر ملفاً آخر");
    static inline const QString kLogoReadFailed =
        QStringLiteral("تعذرت قراءة الملف المختار من القرص، فلا يُستخدم شعاراً. اختر ملفاً آخر");

    // Loads the fields from the profile as it is now (later changes by
    // other screens do not reach an open screen).
    explicit CompanySettingsController(QObject* parent = nullptr);
    // Closing without saving: onClose().
    ~CompanySettingsController() override;

    QString shopName() const { return m_shopName; }
    QString shopAddress() const { return m_shopAddress; }
    QString phone() const { return m_phone; }
    QString thermalFooter() const { return m_thermalFooter; }
    QString taxNumber() const { return m_taxNumber; }
    QString crNumber() const { return m_crNumber; }
    bool taxEnabled() const { return m_taxEnabled; }
    bool crEnabled() const { return m_crEnabled; }
    QString logoPath() const { return m_logoPath; }
    bool logoShown() const;
    QUrl logoUrl() const;
    bool isSaving() const { return m_saving; }

    void setShopName(const QString& value);
    void setShopAddress(const QString& value);
    void setPhone(const QString& value);
    void setThermalFooter(const QString& value);
    void setTaxNumber(const QString& value);
    void setCrNumber(const QString& value);
    void setTaxEnabled(bool value);
    void setCrEnabled(bool value);

    // A tap on the logo box: the open-file dialog, shown from the event loop
    // once the tap's handler has returned; then pickLogoFile().
    Q_INVOKABLE void pickLogo();
    // What follows the dialog for a chosen file: the crop (no crop dialog on
    // this platform: the file is used as chosen), the copy into Documents. A
    // file the documents would leave out is refused at once with "خطأ" and
    // its words: over 16 MB (kLogoTooLarge), no regular file or no picture
    // (kLogoNotAFile), a file the program may not read (kLogoNoPermission)
    // or whose read fails (kLogoReadFailed). Nothing is copied then, and the
    // logo shown stays.
    void pickLogoFile(const QString& chosen);
    // The same, awaitable: ends once the logo shown is the copy, or the
    // refusal is shown.
    QCoro::Task<> pickLogoFileTask(QString chosen);

    // "حفظ كافة البيانات": the ten keys go into the profile. "نجاح" /
    // "تم حفظ بيانات المؤسسة بنجاح", or "خطأ" / "فشل في الحفظ: <error>".
    // A press while a save runs does nothing.
    Q_INVOKABLE void saveSettings();
    // The same, awaitable: nothing on success, else the message shown.
    QCoro::Task<std::optional<QString>> saveSettingsTask();
    // The map the save merges into the profile.
    QVariantMap profileChanges() const;

    // The screen closes: a picked copy that was never saved is deleted
    // (after the save when one is still running and fails).
    void onClose();

    // Whether `path` is a logo file the program made in the Documents folder
    // (a picked copy, or one rebuilt from the stored copy at start-up).
    static bool isOwnLogoFile(const QString& path);

    // The clock whose milliseconds since the epoch name the copy (tests
    // fix it).
    void setClock(WallClock clock) { m_clock = std::move(clock); }

signals:
    void fieldsChanged();
    void logoPathChanged();
    void isSavingChanged();

private:
    WallClock m_clock;
    void loadInitialData();
    void setLogoPath(const QString& path);
    void setSaving(bool saving);
    // Deletes a picked copy that is no longer wanted.
    static void dropCopy(const QString& path);

    QPointer<AuthService> m_auth;
    QString m_fullName;
    QString m_shopName;
    QString m_shopAddress;
    QString m_phone;
    QString m_thermalFooter;
    QString m_taxNumber;
    QString m_crNumber;
    bool m_taxEnabled = false;
    bool m_crEnabled = false;
    QString m_logoPath;
    // The logo path the stored profile holds.
    QString m_savedLogoPath;
    // The copy made by the last pick and not saved yet ("" when none).
    QString m_unsavedCopy;
    // One pick at a time, in the order the files were chosen.
    Turns m_picks;
    bool m_saving = false;
    bool m_closed = false;
};

} // namespace mervato
