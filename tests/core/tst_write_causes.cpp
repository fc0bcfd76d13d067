// Why a file could not be written, in the user's words: from the system's
// error number, and from what the path shows once a write has failed (a
// full disk, a folder that is not there, a folder in the file's place, a
// disk mounted read-only).
#include "core/utils/write_causes.h"
#include "read_only_mount.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>

using namespace mervato;
using namespace Qt::StringLiterals;

class TestWriteCauses : public QObject {
    Q_OBJECT
private slots:
    // A read-only mount is made in this program's own mount namespace,
    // entered before any thread starts.
    void initTestCase() { testsupport::enterPrivateMounts(); }

    void ofSystemError_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("cause"); // empty: none
        const QString noSpace = u"لا توجد مساحة كافية على القرص"_s;
        const QString noPermission = u"النظام لا يسمح للبرنامج بالكتابة في هذا المكان"_s;
        const QString noFolder = u"المجلد غير موجود"_s;
        QTest::newRow("no space") << ENOSPC << noSpace;
        QTest::newRow("over the quota") << EDQUOT << noSpace;
        QTest::newRow("read-only disk") << EROFS << u"القرص مفتوح للقراءة فقط"_s;
        QTest::newRow("access refused") << EACCES << noPermission;
        QTest::newRow("not permitted") << EPERM << noPermission;
        QTest::newRow("no such folder") << ENOENT << noFolder;
        QTest::newRow("a file where a folder should be") << ENOTDIR << noFolder;
        QTest::newRow("a folder where the file should be") << EISDIR << u"يوجد مجلد بهذا الاسم في مكان الملف"_s;
        QTest::newRow("disk error") << EIO << u"حدث خطأ في القرص أثناء القراءة أو الكتابة"_s;
        QTest::newRow("file too big") << EFBIG << u"الملف أكبر مما يقبله القرص"_s;
        QTest::newRow("name too long") << ENAMETOOLONG << u"اسم الملف أو المسار أطول مما يقبله النظام"_s;
        QTest::newRow("no memory") << ENOMEM << u"لا توجد ذاكرة كافية"_s;
        QTest::newRow("a rename across two mounts")
            << EXDEV << u"لا يمكن نقل الملف بين هذين المكانين، فهما على قرصين أو موضعي تركيب مختلفين"_s;
        QTest::newRow("a link not followed") << ELOOP << u"في مكان الملف أو في مساره رابط رمزي لا يتبعه البرنامج"_s;
        QTest::newRow("in use") << EBUSY << u"الملف أو المجلد مستخدم الآن من النظام أو من برنامج آخر"_s;
        QTest::newRow("a running program") << ETXTBSY << u"الملف برنامج يعمل الآن، فلا يُكتب فوقه"_s;
        QTest::newRow("nothing went wrong") << 0 << QString();
        QTest::newRow("an error with no cause of its own") << EINTR << QString();
    }
    void ofSystemError()
    {
        QFETCH(int, error);
        QFETCH(QString, cause);
        QCOMPARE(causes::ofSystemError(error).value_or(QString()), cause);
    }

    // A real failed write and the cause its path shows.
    void ofAFailedWrite_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a full disk") << u"/dev/full"_s << u"لا توجد مساحة كافية على القرص"_s;
        QTest::newRow("a folder that is not there") << u"missing/backup.sqlite"_s << u"المجلد غير موجود"_s;
        QTest::newRow("a folder in the file's place") << u"taken"_s << u"يوجد مجلد بهذا الاسم في مكان الملف"_s;
        QTest::newRow("a file in the folder's place") << u"plain/backup.sqlite"_s << u"المجلد غير موجود"_s;
        // A disk mounted read-only is named as such, even where the program
        // may write everything else (it runs as an administrator).
        QTest::newRow("a disk mounted read-only") << u"read-only/backup.sqlite"_s << u"القرص مفتوح للقراءة فقط"_s;
    }
    void ofAFailedWrite()
    {
        QFETCH(QString, target);
        QFETCH(QString, cause);
        if (target == u"/dev/full"_s && !QFile::exists(target))
            QSKIP("this system has no /dev/full");
        const QDir dir(testsupport::freshDir(u"causes"_s));
        QVERIFY(dir.mkpath(u"taken"_s));
        {
            QFile plain(dir.filePath(u"plain"_s));
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        std::unique_ptr<testsupport::ReadOnlyMount> mount;
        if (target.startsWith(u"read-only/"_s)) {
            mount = std::make_unique<testsupport::ReadOnlyMount>(dir.filePath(u"read-only"_s));
            if (!mount->isMounted())
                QSKIP(qPrintable(mount->reason()));
        }
        const QString path = target.startsWith(u'/') ? target : dir.filePath(target);
        // The way the backups and the key-value store write: a plain file
        // for a device, a file saved whole elsewhere.
        QFileDevice::FileError error = QFileDevice::NoError;
        if (target == u"/dev/full"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            QVERIFY(file.write(QByteArray(4096, 'x')) < 0);
            error = file.error();
        } else {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QByteArray(4096, 'x'));
                QVERIFY(!file.commit());
            }
            error = file.error();
        }
        QVERIFY(error != QFileDevice::NoError);

        QCOMPARE(causes::ofFileWrite(path, error), cause);
    }

    // A write that failed where the path shows nothing: the general cause.
    void nothingSeen()
    {
        const QString path = QDir(testsupport::freshDir(u"causes"_s)).filePath(u"backup.sqlite"_s);
        QCOMPARE(causes::ofPath(path), std::nullopt);
        // Words that claim no cause, of the system's or another's.
        QCOMPARE(causes::ofFileWrite(path, QFileDevice::WriteError), u"لم يُعرف السبب"_s);
        // Less room than the write needs is no space.
        QCOMPARE(causes::ofPath(path, std::numeric_limits<qint64>::max()).value_or(QString()),
                 u"لا توجد مساحة كافية على القرص"_s);
    }
};

MERVATO_TEST_MAIN(TestWriteCauses)
#include "tst_write_causes.moc"
