// A shop whose file, or whose folder, the system does not let the program
// write, driven through the real root view: signing in and selling answer in
// Arabic that the shop's file cannot be written and why, and nothing else
// changes (the file's bytes, the cart, the signed-out state). A read-only
// shop the program never opened does not ask for a restart that cannot
// mend it. A choice kept for the next start (the point of sale's order, the
// theme) that cannot be stored says so and why, and what shows stays what
// the next start loads.
#include "core/design_system/app_snackbar.h"
#include "data/database/database_error.h"
#include "platform/key_value_store.h"
#include "pos_shop.h"
#include "presentation/shell/login_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth_service.h"
#include "services/database_service.h"
#include "services/database_setting_rows.h"
#include "services/settings_service.h"
#include "services/theme_service.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace mervato;
using namespace Qt::StringLiterals;
using testsupport::RootView;
using testsupport::snackbar;

namespace {

// Makes a file or a folder one the program may not write while it lives,
// as the system would: by its permissions for an ordinary user, and for
// root (who writes past permissions) by the file system's immutable flag.
// `made` is false when neither can be had here.
class WriteProtected {
public:
    explicit WriteProtected(QString path)
        : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(m_path);
            made = QFile::setPermissions(
                m_path,
                m_permissions & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
            m_byPermissions = made;
            return;
        }
        made = setImmutable(true);
    }
    ~WriteProtected()
    {
        if (!made)
            return;
        if (m_byPermissions)
            QFile::setPermissions(m_path, m_permissions);
        else
            setImmutable(false);
    }
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;

    bool made = false;

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    bool m_byPermissions = false;
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The words for `path` with the cause the system gives.
QString cannotWrite(const QString& path, const QString& cause)
{
    return QStringLiteral("تعذر الحفظ في ملف بيانات المحل %1: %2، ولم يتغير شيء.")
        .arg(QChar(0x2066) + path + QChar(0x2069), cause);
}

const QString kFileCause = QStringLiteral("الملف محمي من الكتابة (للقراءة فقط)");
const QString kFolderCause =
    QStringLiteral("المجلد الذي فيه الملف لا يسمح بالكتابة، والبرنامج يكتب بجوار الملف أثناء الحفظ");

// A shop left by an earlier run of the program, made read-only (the file,
// or its folder) before this run opens it. What the earlier run stored: the
// password when `withPassword`, the signed-in state when `signedIn`, the
// products given.
struct ReadOnlyShop {
    QString path;
    std::unique_ptr<WriteProtected> protection;
    QByteArray bytes;

    bool made() const { return protection && protection->made; }

    RootView::Options options(RootView::Start start, bool folder, bool withPassword, bool signedIn,
                              QList<ProductModel> products = {})
    {
        RootView::Options o{.start = start};
        o.registerFirst = [=, this](RootView&) {
            path = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                       .filePath(QString::fromLatin1(AppDatabase::kFileName));
            QDir().mkpath(QFileInfo(path).absolutePath());
            {
                DatabaseService earlier(path);
                earlier.ready().waitForFinished();
                auto rows = std::make_shared<DatabaseSettingRows>(&earlier);
                if (withPassword) {
                    const AuthService auth(rows);
                    QCoro::waitFor(rows->saveSetting(QStringLiteral("local_password_hash"),
                                                     AuthService::saltedDigest(auth.initialPassword())));
                }
                if (signedIn)
                    QCoro::waitFor(rows->saveSetting(QStringLiteral("is_logged_in"), QStringLiteral("true")));
                for (const ProductModel& p : products)
                    QCoro::waitFor(earlier.upsertProduct(p));
                earlier.onClose();
            }
            bytes = bytesOf(path);
            protection = std::make_unique<WriteProtected>(folder ? QFileInfo(path).absolutePath() : path);
        };
        return o;
    }
};

} // namespace

class TestReadOnlyShop : public QObject {
    Q_OBJECT

    testsupport::OneRootView m_root;

private slots:
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // Signing in writes the signed-in state: on a shop that cannot be
    // written it says so and why, and the file is as it was. (The run goes
    // on signed in, as it does when that write fails: the shop reads.)
    void signInOnAReadOnlyShop_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the file is read-only") << false;
        QTest::newRow("its folder is read-only") << true;
    }
    void signInOnAReadOnlyShop()
    {
        QFETCH(bool, folder);
        ReadOnlyShop shop;
        RootView& app = m_root.fresh(shop.options(RootView::Start::Login, folder, true, false));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        QVERIFY(!app.service<AuthService>()->isLoggedIn());

        app.find(QStringLiteral("passwordField"))->setProperty("text", app.service<AuthService>()->initialPassword());
        app.click(QStringLiteral("signInButton"));

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
        QCOMPARE(snackbar().message(), cannotWrite(shop.path, folder ? kFolderCause : kFileCause));
        app.flushWrites();
        QCOMPARE(bytesOf(shop.path), shop.bytes);
    }

    // A shop file the program never opened (copied from another machine,
    // no password stored in it yet) and read-only: signing in says the file
    // cannot be written and why, not that a restart would help.
    void aReadOnlyShopNeverOpened()
    {
        ReadOnlyShop shop;
        RootView& app = m_root.fresh(shop.options(RootView::Start::Login, false, false, false));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");

        app.find(QStringLiteral("passwordField"))->setProperty("text", app.service<AuthService>()->initialPassword());
        app.click(QStringLiteral("signInButton"));

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().message(), cannotWrite(shop.path, kFileCause));
        QVERIFY(!app.service<AuthService>()->isLoggedIn());
        QCOMPARE(bytesOf(shop.path), shop.bytes);
    }

    // A sale on a read-only shop: the checkout says the file cannot be
    // written and why; the cart keeps its line and its payment, and the
    // file is as it was.
    void aSaleOnAReadOnlyShop_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the file is read-only") << false;
        QTest::newRow("its folder is read-only") << true;
    }
    void aSaleOnAReadOnlyShop()
    {
        QFETCH(bool, folder);
        ReadOnlyShop shop;
        const ProductModel oil{.name = QStringLiteral("زيت عباد الشمس"), .price = 85, .costPrice = 70, .stock = 6};
        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, folder, true, true, {oil}));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        QVERIFY(postest::openPointOfSale(app));
        SalesController* c = postest::sales(app);
        QTRY_COMPARE(c->allProducts().size(), 1);
        QVERIFY(c->addToCart(c->allProducts().first(), false));
        c->setPaymentType(QStringLiteral("cash"));

        c->completeSale();

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().message(),
                 QStringLiteral("فشل في العملية: ") + cannotWrite(shop.path, folder ? kFolderCause : kFileCause));
        QVERIFY(!app.shown(QStringLiteral("postSaleDialog")));
        QCOMPARE(c->cartItems().size(), 1);
        QCOMPARE(c->cartItems().first()->product().name, oil.name);
        QCOMPARE(c->paymentType().value_or(QString()), QStringLiteral("cash"));
        app.flushWrites();
        QCOMPARE(bytesOf(shop.path), shop.bytes);
    }

    // A choice the program keeps for its next start, made on a read-only
    // shop: a notice says it cannot be stored and why, the screen shows the
    // choice as it was (what the next start loads), and no file changed.
    void aChoiceOnAReadOnlyShop_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("folder");
        QTest::newRow("the point of sale's order, the file read-only") << u"order"_s << false;
        QTest::newRow("the point of sale's order, its folder read-only") << u"order"_s << true;
        QTest::newRow("the theme, its folder read-only") << u"theme"_s << true;
    }
    void aChoiceOnAReadOnlyShop()
    {
        QFETCH(QString, choice);
        QFETCH(bool, folder);
        ReadOnlyShop shop;
        RootView& app = m_root.fresh(shop.options(RootView::Start::Main, folder, true, true));
        if (!shop.made())
            QSKIP("this machine cannot make a file read-only for the program");
        const QString store = KeyValueStore::instance().filePath();
        const QByteArray storeBytes = bytesOf(store);

        if (choice == u"order"_s) {
            QVERIFY(postest::openPointOfSale(app));
            SalesController* c = postest::sales(app);
            QCOMPARE(c->sortOption(), u"name_asc"_s);
            app.click(QStringLiteral("posDisplayButton"));
            QTRY_VERIFY(app.shown("sort_price_desc"));
            app.click(QStringLiteral("sort_price_desc"));

            QTRY_VERIFY(snackbar().isShowing());
            QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
            QCOMPARE(snackbar().message(), cannotWrite(shop.path, folder ? kFolderCause : kFileCause));
            QTRY_COMPARE(c->sortOption(), u"name_asc"_s);
            QCOMPARE(app.service<SettingsService>()->posSortOption(), u"name_asc"_s);
        } else {
            ThemeService* theme = app.service<ThemeService>();
            const bool dark = theme->darkMode();
            app.click(QStringLiteral("themeButton"));

            QTRY_VERIFY(snackbar().isShowing());
            QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
            QCOMPARE(snackbar().message(),
                     QStringLiteral("تعذر حفظ المظهر في %1: النظام لا يسمح للبرنامج بالكتابة في هذا المكان، ولم "
                                    "يتغير شيء.")
                         .arg(QChar(0x2066) + store + QChar(0x2069)));
            QCOMPARE(theme->darkMode(), dark);
            QCOMPARE(KeyValueStore::instance().readBool(QString::fromLatin1(ThemeService::kStorageKey), false), dark);
        }
        app.flushWrites();
        QCOMPARE(bytesOf(shop.path), shop.bytes);
        QCOMPARE(bytesOf(store), storeBytes);
    }
};

MERVATO_TEST_MAIN(TestReadOnlyShop)
#include "tst_read_only_shop.moc"
