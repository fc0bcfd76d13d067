// The settings tab's dialogs and the shop profile screen, through their
// controllers, against real services: what is stored, what the notices say,
// and the rules of the logo files.
#include "../views/screen_fixture.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/utils/number_reader.h"
#include "presentation/settings/company_settings_controller.h"
#include "presentation/settings/settings_controller.h"
#include "presentation/shell/app_shell.h"
#include "services/auth/logo_file.h"
#include "unreadable_file.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace mervato;
using testsupport::FakeFileSelector;

namespace {

const QString kDiskError = QStringLiteral("database disk image is malformed");

QVariantMap storedProfile(testsupport::ScreenFixture& f)
{
    f.settle();
    return QJsonDocument::fromJson(f.settingRow(QStringLiteral("company_profile")).toString().toUtf8())
        .object()
        .toVariantMap();
}

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// A small PNG at `path`.
void writeImage(const QString& path, Qt::GlobalColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

QString fileBase64(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toBase64()) : QString();
}

// What a test chooses in the logo's file dialog.
enum class Chosen {
    PictureOf16MB, // a PNG followed by padding, 16 MB in all
    PictureOverTheBound, // the same, one byte more
    Gigabyte, // an empty file of a gigabyte (sparse)
    Folder,
    Pipe,
    TextNamedPng,
    CutPng, // the first half of a PNG
    EmptyFile,
    NotReadable, // a PNG no one but root may read
    ReadFails, // a regular file whose read fails
};

// A PNG of noise, which does not compress.
QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = quint32(x * 2654435761u + y * 40503u);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Makes what `chosen` names in `folder`; its path ("" when it could not be
// made).
QString makeChosen(const QString& folder, Chosen chosen)
{
    const QString path = QDir(folder).filePath(QStringLiteral("chosen logo.png"));
    const auto write = [&path](const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
    };
    const QByteArray png = noisePng(64);
    switch (chosen) {
    case Chosen::PictureOf16MB:
    case Chosen::PictureOverTheBound: {
        // What follows a PNG's end is not read by its readers.
        QByteArray bytes = png;
        bytes.resize(logo::kMaxBytes + (chosen == Chosen::PictureOverTheBound ? 1 : 0), '\0');
        return write(bytes);
    }
    case Chosen::Gigabyte: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30) ? path : QString();
    }
    case Chosen::Folder: return QDir().mkpath(path) ? path : QString();
    case Chosen::Pipe: return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    case Chosen::TextNamedPng: return write("Not a picture: the shop's address, typed into a text file.\n");
    case Chosen::CutPng: return write(png.left(png.size() / 2));
    case Chosen::EmptyFile: return write({});
    case Chosen::NotReadable: return !write(png).isEmpty() && testsupport::refuseEveryone(path) ? path : QString();
    case Chosen::ReadFails: return testsupport::fileWhoseReadFails();
    }
    return QString();
}

// The profile screen on real services, with a file dialog that answers
// what the test says and a fixed clock for the copies' names.
struct ProfileFixture : testsupport::ScreenFixture {
    FakeFileSelector* selector = nullptr;
    QString pictures = testsupport::freshDir(QStringLiteral("pictures"));
    QString oldLogo; // the logo the stored profile points at: one of ours
    std::unique_ptr<CompanySettingsController> controller;
    qint64 clock = 1718000000000;

    ProfileFixture()
    {
        auto fake = std::make_unique<FakeFileSelector>();
        selector = fake.get();
        platform::Platform::setFileSelector(std::move(fake));
        oldLogo = QDir(documents()).filePath(QStringLiteral("company_logo_1700000000000.png"));
        writeImage(oldLogo, Qt::red);
        QVERIFY(!QCoro::waitFor(auth->updateProfile(
            {{QStringLiteral("shop_name"), QStringLiteral("بقالة النور")}, {QStringLiteral("logo_path"), oldLogo}})));
        open();
    }
    ~ProfileFixture()
    {
        controller.reset();
        platform::Platform::setFileSelector(nullptr);
        QFile::remove(oldLogo);
    }
    void open()
    {
        controller = std::make_unique<CompanySettingsController>();
        controller->setClock([this] { return QDateTime::fromMSecsSinceEpoch(clock++); });
    }
    // Picks `file` through the dialog, as a tap on the logo box does.
    QString pick(const QString& file)
    {
        selector->nextOpen = file;
        const QString before = controller->logoPath();
        controller->pickLogo();
        if (!QTest::qWaitFor([&] { return controller->logoPath() != before; }, 20000))
            return QString();
        return controller->logoPath();
    }
    QString picture(const QString& name, Qt::GlobalColor colour = Qt::blue)
    {
        const QString path = QDir(pictures).filePath(name);
        writeImage(path, colour);
        return path;
    }
};

} // namespace

Q_DECLARE_METATYPE(Chosen)

class TestSettingsController : public QObject {
    Q_OBJECT

private slots:
    void init() { AppSnackbar::instance().dismiss(); }

    // ---- the settings tab ------------------------------------------------------

    void thermalFooterIsStoredTrimmed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a footer") << "  شكراً لزيارتكم - هاتف 0100  "
                                  << "شكراً لزيارتكم - هاتف 0100";
        QTest::newRow("only blanks") << "   "
                                     << "";
    }
    void thermalFooterIsStoredTrimmed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        testsupport::ScreenFixture f;
        SettingsController c;
        QSignalSpy saved(&c, &SettingsController::footerSaved);
        QSignalSpy failed(&c, &SettingsController::footerSaveFailed);
        QCOMPARE(QCoro::waitFor(c.saveThermalFooterTask(typed)), std::nullopt);
        QCOMPARE(saved.size(), 1);
        QVERIFY(failed.isEmpty());
        QCOMPARE(c.thermalFooter(), stored);
        QCOMPARE(storedProfile(f).value(QStringLiteral("thermal_footer")).toString(), stored);
        auto& snackbar = AppSnackbar::instance();
        QCOMPARE(snackbar.title(), QStringLiteral("تم الحفظ"));
        QCOMPARE(snackbar.message(), QStringLiteral("تم تحديث تذييل الفاتورة الحرارية بنجاح"));
        QCOMPARE(snackbar.backgroundColor(), AppTheme::instance().success());
        QVERIFY(!snackbar.atBottom());
    }

    void aFooterThatCannotBeStoredKeepsTheDialog()
    {
        testsupport::ScreenFixture f;
        QVERIFY(!QCoro::waitFor(f.auth->updateProfile({{QStringLiteral("thermal_footer"), QStringLiteral("قديم")}})));
        SettingsController c;
        QSignalSpy saved(&c, &SettingsController::footerSaved);
        QSignalSpy failed(&c, &SettingsController::footerSaveFailed);
        f.rows->failing = true;
        const QString expected = QStringLiteral("فشل في الحفظ: ") + kDiskError;
        QCOMPARE(QCoro::waitFor(c.saveThermalFooterTask(QStringLiteral("جديد"))), std::optional<QString>(expected));
        f.rows->failing = false;
        QVERIFY(saved.isEmpty()); // the dialog stays open
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), expected);
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(AppSnackbar::instance().message(), expected);
        // Receipts print what is stored, not what failed to be stored.
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("thermal_footer")).toString(), QStringLiteral("قديم"));
        QCOMPARE(c.thermalFooter(), QStringLiteral("قديم"));
        QCOMPARE(storedProfile(f).value(QStringLiteral("thermal_footer")).toString(), QStringLiteral("قديم"));
        QVERIFY(!c.savingFooter());
    }

    void lowStockThreshold_data()
    {
        const QString wholeNeeded = QStringLiteral("يرجى إدخال رقم صحيح");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored"); // -1: refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("zero") << "0" << 0 << QString();
        QTest::newRow("a number") << "25" << 25 << QString();
        QTest::newRow("blanks around") << " 7 " << 7 << QString();
        QTest::newRow("Arabic-Indic digits") << "١٢" << 12 << QString();
        QTest::newRow("negative") << "-3" << -1 << wholeNeeded;
        QTest::newRow("a fraction") << "2.5" << -1 << wholeNeeded;
        QTest::newRow("empty") << "" << -1 << wholeNeeded;
        // What is no number, or beyond the bound, gets the words of every
        // number field.
        QTest::newRow("letters") << "abc" << -1
                                 << QStringLiteral(
                                        "القيمة في خانة «حد المخزون المنخفض» ليست رقماً، اكتب رقماً مثل 15 أو 2.5");
        QTest::newRow("beyond the bound") << "10000000000000" << -1 << NumberReader::kBeyondLimit;
    }
    void lowStockThreshold()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, refusal);
        testsupport::ScreenFixture f;
        SettingsController c;
        QCOMPARE(c.saveLowStockThreshold(typed), stored >= 0);
        f.settle();
        auto& snackbar = AppSnackbar::instance();
        if (stored >= 0) {
            QCOMPARE(f.settings->lowStockThreshold(), stored);
            QCOMPARE(f.settingRow(QStringLiteral("lowStockThreshold")).toString(), QString::number(stored));
            QTRY_COMPARE(snackbar.title(), QStringLiteral("تم التحديث"));
            QCOMPARE(snackbar.message(), QStringLiteral("تم تحديد حد التنبيه الجديد بـ %1 قطعة").arg(stored));
        } else {
            QCOMPARE(f.settings->lowStockThreshold(), 10);
            QVERIFY(f.settingRow(QStringLiteral("lowStockThreshold")).isNull());
            QCOMPARE(snackbar.title(), QStringLiteral("خطأ"));
            QCOMPARE(snackbar.message(), refusal);
        }
    }

    void a4FontSize_data()
    {
        QTest::addColumn<double>("chosen");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the default, unmoved") << 10.5 << 10.5 << "10.5";
        QTest::newRow("a whole size") << 12.0 << 12.0 << "12.0";
        QTest::newRow("between two steps") << 12.3 << 12.5 << "12.5";
        QTest::newRow("above the slider") << 30.0 << 16.0 << "16.0";
    }
    void a4FontSize()
    {
        QFETCH(double, chosen);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        testsupport::ScreenFixture f;
        SettingsController c;
        c.saveA4FontSize(chosen);
        QCOMPARE(f.settings->a4FontSize(), stored); // at once
        QCOMPARE(SettingsController::fontSizeText(f.settings->a4FontSize()), shown);
        // Its notice once it is kept.
        f.settle();
        QCOMPARE(f.settingRow(QStringLiteral("a4FontSize")).toString().toDouble(), stored);
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("تم الحفظ"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم تغيير حجم الخط إلى ") + shown);
    }

    void companyCardLines()
    {
        testsupport::ScreenFixture f;
        SettingsController c;
        QSignalSpy changed(&c, &SettingsController::profileChanged);
        // A new installation's profile has an empty name: an empty line.
        QCOMPARE(c.companyName(), QString());
        // A profile without the key at all asks to be completed.
        QVariantMap noName = f.auth->companyProfile();
        noName.remove(QStringLiteral("shop_name"));
        f.setRow(QStringLiteral("company_profile"),
                 QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(noName)).toJson()));
        QCoro::waitFor(f.auth->init());
        QCOMPARE(c.companyName(), SettingsController::kCompleteProfile);
        const QString logo = QDir(documents()).filePath(QStringLiteral("card_logo.png"));
        writeImage(logo, Qt::green);
        QVERIFY(!QCoro::waitFor(f.auth->updateProfile({{QStringLiteral("shop_name"), QStringLiteral("بقالة النور")},
                                                       {QStringLiteral("phone"), QStringLiteral("0100")},
                                                       {QStringLiteral("logo_path"), logo}})));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(c.companyName(), QStringLiteral("بقالة النور"));
        QCOMPARE(c.companyPhone(), QStringLiteral("0100"));
        QCOMPARE(c.companyLogo(), logo);
        // A logo file that was removed shows the icon.
        QVERIFY(QFile::remove(logo));
        QCOMPARE(c.companyLogo(), QString());
    }

    void lockingSignsOutAndLeavesOnlyTheSignIn()
    {
        testsupport::ScreenFixture f;
        QVERIFY(!QCoro::waitFor(f.auth->login(f.initialPassword())));
        SettingsController c;
        QSignalSpy closeAll(&AppShell::instance(), &AppShell::closeAllRequested);
        c.lockApp();
        QVERIFY(!f.auth->isLoggedIn());
        QCOMPARE(closeAll.size(), 1);
        f.settle();
        QCOMPARE(f.settingRow(QStringLiteral("is_logged_in")).toString(), QStringLiteral("false"));
    }

    // ---- the shop profile screen -------------------------------------------------

    void profileFieldsAndSwitches()
    {
        ProfileFixture f;
        auto& c = *f.controller;
        QCOMPARE(c.shopName(), QStringLiteral("بقالة النور"));
        QVERIFY(!c.taxEnabled());
        c.setShopName(QStringLiteral("  سوبر ماركت الأمل  "));
        c.setShopAddress(QStringLiteral(" شارع النيل "));
        c.setPhone(QStringLiteral(" 01001234567 "));
        c.setThermalFooter(QStringLiteral(" شكراً "));
        c.setTaxEnabled(true);
        c.setTaxNumber(QStringLiteral(" 123-456 "));
        c.setCrNumber(QStringLiteral("999")); // typed, but its switch stays off
        // Switching off only hides the field: the text stays.
        c.setTaxEnabled(false);
        QCOMPARE(c.taxNumber(), QStringLiteral(" 123-456 "));
        c.setTaxEnabled(true);

        QCOMPARE(QCoro::waitFor(c.saveSettingsTask()), std::nullopt);
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("نجاح"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم حفظ بيانات المؤسسة بنجاح"));
        const QVariantMap stored = storedProfile(f);
        QCOMPARE(stored.value(QStringLiteral("shop_name")).toString(), QStringLiteral("سوبر ماركت الأمل"));
        QCOMPARE(stored.value(QStringLiteral("shop_address")).toString(), QStringLiteral("شارع النيل"));
        QCOMPARE(stored.value(QStringLiteral("phone")).toString(), QStringLiteral("01001234567"));
        QCOMPARE(stored.value(QStringLiteral("thermal_footer")).toString(), QStringLiteral("شكراً"));
        QCOMPARE(stored.value(QStringLiteral("tax_number")).toString(), QStringLiteral("123-456"));
        QCOMPARE(stored.value(QStringLiteral("tax_enabled")).toBool(), true);
        QCOMPARE(stored.value(QStringLiteral("cr_number")).toString(), QString());
        QCOMPARE(stored.value(QStringLiteral("cr_enabled")).toBool(), false);
        QCOMPARE(stored.value(QStringLiteral("logo_path")).toString(), f.oldLogo);
        QVERIFY(QFileInfo::exists(f.oldLogo)); // an unchanged logo stays
        QVERIFY(!c.isSaving());
    }

    void aPickedLogoReplacesTheOldOneOnlyWhenSaved()
    {
        ProfileFixture f;
        auto& c = *f.controller;
        QVERIFY(c.logoShown());
        const QString copy = f.pick(f.picture(QStringLiteral("new logo.png")));
        QCOMPARE(copy, QDir(documents()).filePath(QStringLiteral("company_logo_1718000000000.png")));
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(c.logoShown());
        QCOMPARE(f.selector->titles.last(), CompanySettingsController::kPickTitle);
        // Nothing is stored yet, and the old logo is still there.
        QCOMPARE(storedProfile(f).value(QStringLiteral("logo_path")).toString(), f.oldLogo);
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("logo_path")).toString(), f.oldLogo);
        QVERIFY(QFileInfo::exists(f.oldLogo));

        QCOMPARE(QCoro::waitFor(c.saveSettingsTask()), std::nullopt);
        const QVariantMap stored = storedProfile(f);
        QCOMPARE(stored.value(QStringLiteral("logo_path")).toString(), copy);
        QCOMPARE(stored.value(QStringLiteral("logo_base64")).toString(), fileBase64(copy));
        // Only now the old one goes; the new one stays after the screen closes.
        QVERIFY(!QFileInfo::exists(f.oldLogo));
        f.controller.reset();
        QVERIFY(QFileInfo::exists(copy));
        QFile::remove(copy);
    }

    void aSecondPickDropsTheFirstCopy()
    {
        ProfileFixture f;
        const QString first = f.pick(f.picture(QStringLiteral("a.png")));
        const QString second = f.pick(f.picture(QStringLiteral("b.jpeg")));
        QVERIFY(second.endsWith(QStringLiteral(".jpeg")));
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(second));
        QCOMPARE(f.controller->logoPath(), second);
        QVERIFY(QFileInfo::exists(f.oldLogo));
        f.controller.reset();
        QVERIFY(!QFileInfo::exists(second));
    }

    void leavingWithoutSavingKeepsTheStoredLogo()
    {
        ProfileFixture f;
        const QString copy = f.pick(f.picture(QStringLiteral("a.png")));
        QVERIFY(QFileInfo::exists(copy));
        f.controller.reset(); // the screen closes
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(QFileInfo::exists(f.oldLogo));
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("logo_path")).toString(), f.oldLogo);
        // Opened again, it shows the stored logo.
        f.open();
        QCOMPARE(f.controller->logoPath(), f.oldLogo);
        QVERIFY(f.controller->logoShown());
    }

    void aFailedSaveKeepsBothLogos()
    {
        ProfileFixture f;
        const QString copy = f.pick(f.picture(QStringLiteral("a.png")));
        f.rows->failing = true;
        const QString expected = QStringLiteral("فشل في الحفظ: ") + kDiskError;
        QCOMPARE(QCoro::waitFor(f.controller->saveSettingsTask()), std::optional<QString>(expected));
        f.rows->failing = false;
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(AppSnackbar::instance().message(), expected);
        QVERIFY(!f.controller->isSaving());
        QVERIFY(QFileInfo::exists(f.oldLogo));
        QVERIFY(QFileInfo::exists(copy)); // for another try
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("logo_path")).toString(), f.oldLogo);
        // Leaving now drops the copy nothing points at.
        f.controller.reset();
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(QFileInfo::exists(f.oldLogo));
    }

    void leavingWhileSavingLetsTheSaveDecide_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("the save succeeds") << false;
        QTest::newRow("the save fails") << true;
    }
    void leavingWhileSavingLetsTheSaveDecide()
    {
        QFETCH(bool, saveFails);
        ProfileFixture f;
        const QString copy = f.pick(f.picture(QStringLiteral("a.png")));
        if (saveFails) {
            // The write of the profile row fails on the database's worker.
            for (const char* when : {"INSERT", "UPDATE"})
                f.exec(QStringLiteral("CREATE TRIGGER no_profile_%1 BEFORE %1 ON system_settings "
                                      "WHEN NEW.key = 'company_profile' BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                           .arg(QLatin1String(when)));
        }
        // The worker is held so the row cannot be written before the screen closes.
        const std::shared_ptr<QSemaphore> gate = f.holdWorker();
        QCoro::Task<std::optional<QString>> saving = f.controller->saveSettingsTask();
        QVERIFY(f.controller->isSaving());
        f.controller.reset(); // the screen closes before the row is written
        gate->release();
        QCOMPARE(QCoro::waitFor(std::move(saving)).has_value(), saveFails);
        QCOMPARE(QFileInfo::exists(copy), !saveFails);
        QCOMPARE(QFileInfo::exists(f.oldLogo), saveFails);
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("logo_path")).toString(), saveFails ? f.oldLogo : copy);
        QFile::remove(copy);
    }

    void aLogoThatIsTheUsersOwnFileIsNeverDeleted()
    {
        ProfileFixture f;
        // A copy that could not be made: the profile points at the user's
        // own picture where it lies.
        const QString own = f.picture(QStringLiteral("mine.png"));
        const QString taken = QDir(documents()).filePath(QStringLiteral("company_logo_1718000000000.png"));
        writeImage(taken, Qt::black); // the copy's name is already taken
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error copying logo file: ")));
        QCOMPARE(f.pick(own), own);
        QVERIFY(QFileInfo::exists(taken)); // not ours to remove
        QCOMPARE(QCoro::waitFor(f.controller->saveSettingsTask()), std::nullopt);
        QCOMPARE(storedProfile(f).value(QStringLiteral("logo_path")).toString(), own);
        // Replaced later, the user's own file stays where it was.
        f.controller.reset();
        f.open();
        const QString copy = f.pick(f.picture(QStringLiteral("later.png")));
        QVERIFY(copy.startsWith(documents()));
        QCOMPARE(QCoro::waitFor(f.controller->saveSettingsTask()), std::nullopt);
        QVERIFY(QFileInfo::exists(own));
        QFile::remove(taken);
        QFile::remove(copy);
    }

    // Only a picture the program may read is taken as the logo: anything
    // else is refused as it is picked, in Arabic (a file over 16 MB, no
    // regular file, a file that holds no picture, one the program may not
    // read, one whose read fails). Nothing is copied into the shop's folder
    // then, the logo shown stays, and a save keeps the stored logo. A
    // picture of exactly 16 MB is taken as it is.
    void onlyAReadablePictureIsTakenAsTheLogo_data()
    {
        QTest::addColumn<Chosen>("chosen");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::newRow("a picture of exactly 16 MB") << Chosen::PictureOf16MB << QString();
        QTest::newRow("a picture of 16 MB and one byte")
            << Chosen::PictureOverTheBound << CompanySettingsController::kLogoTooLarge;
        QTest::newRow("a gigabyte") << Chosen::Gigabyte << CompanySettingsController::kLogoTooLarge;
        QTest::newRow("a folder") << Chosen::Folder << CompanySettingsController::kLogoNotAFile;
        QTest::newRow("a pipe") << Chosen::Pipe << CompanySettingsController::kLogoNotAFile;
        QTest::newRow("a text file named .png") << Chosen::TextNamedPng << CompanySettingsController::kLogoNotAFile;
        QTest::newRow("a PNG cut short") << Chosen::CutPng << CompanySettingsController::kLogoNotAFile;
        QTest::newRow("an empty file named .png") << Chosen::EmptyFile << CompanySettingsController::kLogoNotAFile;
        QTest::newRow("a picture the program may not read")
            << Chosen::NotReadable << CompanySettingsController::kLogoNoPermission;
        QTest::newRow("a file whose read fails") << Chosen::ReadFails << CompanySettingsController::kLogoReadFailed;
    }
    void onlyAReadablePictureIsTakenAsTheLogo()
    {
        QFETCH(Chosen, chosen);
        QFETCH(QString, refusal);
        ProfileFixture f;
        // A folder anyone may look into: only the file itself refuses.
        QTemporaryDir open;
        QVERIFY(QFile::setPermissions(open.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QString path = makeChosen(chosen == Chosen::NotReadable ? open.path() : f.pictures, chosen);
        QVERIFY(!path.isEmpty());
        const auto copies = [] {
            return QDir(documents())
                .entryList({CompanySettingsController::kLogoPrefix + QLatin1Char('*')}, QDir::Files);
        };
        const QStringList before = copies();

        if (refusal.isEmpty()) {
            QCOMPARE(f.pick(path), QDir(documents()).filePath(QStringLiteral("company_logo_1718000000000.png")));
            QCOMPARE(testsupport::fileBytes(f.controller->logoPath()), testsupport::fileBytes(path));
            QVERIFY(f.controller->logoShown());
            return;
        }
        {
            // Root reads any file: that pick runs as a shop owner would.
            std::optional<testsupport::AsAnOrdinaryUser> owner;
            if (chosen == Chosen::NotReadable) {
                owner.emplace();
                if (!owner->made())
                    QSKIP("this machine cannot run the pick as an ordinary user");
            }
            f.selector->nextOpen = path;
            f.controller->pickLogo();
            QTRY_VERIFY(AppSnackbar::instance().isShowing());
        }
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(AppSnackbar::instance().message(), refusal);
        QCOMPARE(f.controller->logoPath(), f.oldLogo);
        QVERIFY(f.controller->logoShown());
        QCOMPARE(copies(), before);
        // The stored profile still names the old logo after a save.
        QCOMPARE(QCoro::waitFor(f.controller->saveSettingsTask()), std::nullopt);
        QCOMPARE(storedProfile(f).value(QStringLiteral("logo_path")).toString(), f.oldLogo);
        QCOMPARE(storedProfile(f).value(QStringLiteral("logo_base64")).toString(), fileBase64(f.oldLogo));
    }

    // A save pressed while a picked logo is still being read and copied
    // waits for it, and stores it.
    void aSaveWaitsForTheLogoPickedBeforeIt()
    {
        ProfileFixture f;
        const QString picture = f.picture(QStringLiteral("new.png"));
        QCoro::Task<> picking = f.controller->pickLogoFileTask(picture);
        const std::optional<QString> saved = QCoro::waitFor(f.controller->saveSettingsTask());
        QCoro::waitFor(std::move(picking));

        QCOMPARE(saved, std::nullopt);
        const QString copy = QDir(documents()).filePath(QStringLiteral("company_logo_1718000000000.png"));
        QCOMPARE(f.controller->logoPath(), copy);
        QCOMPARE(storedProfile(f).value(QStringLiteral("logo_path")).toString(), copy);
        QCOMPARE(storedProfile(f).value(QStringLiteral("logo_base64")).toString(), fileBase64(picture));
        QVERIFY(!QFileInfo::exists(f.oldLogo));
        f.controller.reset();
        QVERIFY(QFileInfo::exists(copy));
        QFile::remove(copy);
    }

    // Two pictures chosen one right after the other (the first a large one,
    // still being read when the second is chosen): the last chosen is shown,
    // and the first one's copy goes.
    void picksEndInTheOrderTheyWereChosen()
    {
        ProfileFixture f;
        const QString large = makeChosen(f.pictures, Chosen::PictureOf16MB);
        const QString small = f.picture(QStringLiteral("small.png"));
        QCoro::Task<> first = f.controller->pickLogoFileTask(large);
        QCoro::Task<> second = f.controller->pickLogoFileTask(small);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));

        const QString firstCopy = QDir(documents()).filePath(QStringLiteral("company_logo_1718000000000.png"));
        const QString secondCopy = QDir(documents()).filePath(QStringLiteral("company_logo_1718000000001.png"));
        QCOMPARE(f.controller->logoPath(), secondCopy);
        QCOMPARE(testsupport::fileBytes(secondCopy), testsupport::fileBytes(small));
        QVERIFY(!QFileInfo::exists(firstCopy));
    }

    // A pick still reading when the screen closes leaves no copy behind.
    void aPickEndingAfterTheScreenClosedLeavesNoCopy()
    {
        ProfileFixture f;
        const QString picture = makeChosen(f.pictures, Chosen::PictureOf16MB);
        const QStringList before =
            QDir(documents()).entryList({CompanySettingsController::kLogoPrefix + QLatin1Char('*')}, QDir::Files);
        QCoro::Task<> picking = f.controller->pickLogoFileTask(picture);
        f.controller.reset();
        QCoro::waitFor(std::move(picking));

        QCOMPARE(QDir(documents()).entryList({CompanySettingsController::kLogoPrefix + QLatin1Char('*')}, QDir::Files),
                 before);
        QVERIFY(QFileInfo::exists(f.oldLogo));
    }

    void aCancelledPickChangesNothing()
    {
        ProfileFixture f;
        f.selector->nextOpen.clear();
        f.controller->pickLogo();
        // The dialog is asked once the tap's handler has returned; its
        // empty answer is handed over in the same turn.
        QTRY_COMPARE(f.selector->titles.size(), 1);
        QCOMPARE(f.controller->logoPath(), f.oldLogo);
        QVERIFY(f.controller->logoShown());
    }
};

MERVATO_TEST_MAIN(TestSettingsController)
#include "tst_settings_controller.moc"
