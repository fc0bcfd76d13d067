// Why a file could not be written, in the user's words: from the system's
// error number, and from what the path shows once a write has failed (a
// full disk, a folder that is not there, a folder in the file's place, a
// disk mounted read-only); and a path inside those Arabic sentences, drawn
// to be read from its root.
#include "core/utils/write_causes.h"
#include "read_only_mount.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QSaveFile>
#include <QTextLayout>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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
        QTest::newRow("a folder that changed meanwhile") << ESTALE << u"تغيّر المجلد أثناء الحفظ"_s;
        QTest::newRow("nothing went wrong") << 0 << QString();
        QTest::newRow("an error with no cause of its own") << EINTR << QString();
    }
    void ofSystemError()
    {
        QFETCH(int, error);
        QFETCH(QString, cause);
        QCOMPARE(causes::ofSystemError(error).value_or(QString()), cause);
    }

    // The cause of an error number on a step at a path, as the path shows
    // it after the step failed: each case its own words.
    void ofSystemErrorAtAPath_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("place"); // what stands at the path
        QTest::addColumn<QString>("cause");
        const QString noPermission = causes::kNoPermission;
        QTest::newRow("a file gone from a folder that is there") << ENOENT << u"nothing"_s << causes::kFileGone;
        QTest::newRow("a folder that is not there") << ENOENT << u"no folder"_s << causes::kNoFolder;
        QTest::newRow("a link to itself") << ELOOP << u"a link to itself"_s << causes::kLinkLoop;
        QTest::newRow("a loop of links in the folder's path") << ELOOP << u"a loop in the path"_s << causes::kLinkLoop;
        QTest::newRow("a link not followed") << ELOOP << u"a link to a file"_s << causes::kLinkNotFollowed;
        QTest::newRow("another user's file in a shared folder")
            << EPERM << u"their file, shared folder"_s << causes::kOthersFileInSharedFolder;
        QTest::newRow("another user's file in a folder of one's own")
            << EPERM << u"their file, own sticky folder"_s << noPermission;
        QTest::newRow("one's own file in a shared folder") << EPERM << u"own file, shared folder"_s << noPermission;
        QTest::newRow("a plain refusal") << EPERM << u"a file"_s << noPermission;
        QTest::newRow("a file mounted at the path") << EBUSY << u"a mount"_s << causes::kMountedThere;
        QTest::newRow("in use, nothing mounted there") << EBUSY << u"a file"_s << causes::kInUse;
        QTest::newRow("a disk failing") << EIO << u"a file"_s << causes::kDiskFailed;
    }
    void ofSystemErrorAtAPath()
    {
        QFETCH(int, error);
        QFETCH(QString, place);
        QFETCH(QString, cause);
        const QDir dir(testsupport::freshDir(u"causes"_s));
        QString path = dir.filePath(u"backup.db"_s);
        std::unique_ptr<testsupport::PrivateMount> mount;
        constexpr uid_t nobody = 65534;
        const auto link = [](const QString& to, const QString& at) {
            return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
        };
        if (place == u"no folder"_s) {
            path = dir.filePath(u"missing/backup.db"_s);
        } else if (place == u"a link to itself"_s) {
            QVERIFY(link(path, path));
        } else if (place == u"a loop in the path"_s) {
            QVERIFY(link(dir.filePath(u"b"_s), dir.filePath(u"a"_s)));
            QVERIFY(link(dir.filePath(u"a"_s), dir.filePath(u"b"_s)));
            path = dir.filePath(u"a/backup.db"_s);
        } else if (place == u"a link to a file"_s) {
            testsupport::writeFile(dir.filePath(u"real.db"_s), "a file");
            QVERIFY(link(dir.filePath(u"real.db"_s), path));
        } else if (place.contains(u"folder"_s)) {
            // A folder open to all where each removes only their own (the
            // system's /tmp), and a file at the path.
            const QString folder = dir.filePath(u"shared"_s);
            QVERIFY(dir.mkpath(u"shared"_s));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
            path = QDir(folder).filePath(u"backup.db"_s);
            testsupport::writeFile(path, "a backup");
            if (place.startsWith(u"their"_s)) {
                if (::geteuid() != 0)
                    QSKIP("giving a file to another user needs an administrator");
                QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
            }
            if (place == u"their file, shared folder"_s)
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody, nobody), 0);
        } else if (place == u"a mount"_s) {
            testsupport::writeFile(path, "the file under the mount");
            testsupport::writeFile(dir.filePath(u"source.db"_s), "a file mounted over it");
            mount = std::make_unique<testsupport::PrivateMount>(testsupport::PrivateMount::Kind::BindOf, path,
                                                                dir.filePath(u"source.db"_s));
            if (!mount->isMounted())
                QSKIP(qPrintable(mount->reason()));
        } else if (place == u"a file"_s) {
            testsupport::writeFile(path, "a backup");
        }

        QCOMPARE(causes::ofSystemError(error, path).value_or(QString()), cause);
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

    // A path inside an Arabic sentence, laid out right to left as a label
    // lays it out: every one of its characters but those of an Arabic
    // folder's name, and every separator, follows the one before it from
    // left to right, so that its first "/" is drawn at its left end and the
    // file's name at its right end, whatever stands around it.
    void pathInTextReadsFromItsRoot_data()
    {
        QTest::addColumn<QString>("sentence"); // %1: the path
        QTest::addColumn<QString>("path");
        const QString store = u"/home/salma/Documents/mervato_store.json"_s;
        QTest::newRow("the store's refusal")
            << u"تعذر حفظ المظهر في %1: لم يذكر النظام سبباً، ولم يتغير شيء."_s << store;
        QTest::newRow("the shop's words")
            << u"تعذر الحفظ في ملف بيانات المحل %1: الملف محمي من الكتابة (للقراءة فقط)، ولم يتغير شيء."_s
            << u"/home/salma/Documents/mervato.db.sqlite"_s;
        QTest::newRow("at the start of a line, after a label")
            << u"تعذر فتح بيانات المحل.\n\nالملف: %1"_s << u"/home/salma/Documents/mervato.db.sqlite"_s;
        QTest::newRow("at the sentence's end") << u"تم حفظ الملف «x» في المجلد: %1"_s << u"/home/salma/Documents"_s;
        QTest::newRow("folders with Arabic names")
            << u"تعذر حفظ العملة في %1: القرص مفتوح للقراءة فقط، ولم يتغير شيء."_s
            << u"/home/سلمى/المستندات/mervato_store.json"_s;
        QTest::newRow("an Arabic name first")
            << u"تعذر حفظ العملة في %1: لم يذكر النظام سبباً."_s << u"/المستندات/محل 2/mervato_store.json"_s;
        QTest::newRow("digits and blanks") << u"تم حفظ الملف في المجلد: %1"_s << u"/media/usb 2/2024/12.sqlite"_s;
    }
    void pathInTextReadsFromItsRoot()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, path);
        const QString shown = causes::pathInText(path);
        const QString text = sentence.arg(shown);
        QTextLayout layout(text, QFont(u"DejaVu Sans"_s, 12));
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(4000);
        layout.endLayout();
        // Where each character of the path is drawn (its glyph's left edge).
        const qsizetype start = text.indexOf(path);
        QVERIFY(start >= 0);
        const auto x = [&](qsizetype i) {
            const QList<QGlyphRun> runs = layout.glyphRuns(int(start + i), 1);
            return runs.isEmpty() || runs.first().positions().isEmpty() ? -1.0 : runs.first().positions().first().x();
        };
        // Inside a folder's Arabic name the letters (and the digits after
        // them) run right to left; the name as a whole stands in its place.
        const auto inArabicName = [&path](qsizetype i) {
            if (path.at(i) == u'/')
                return false;
            const qsizetype from = path.lastIndexOf(u'/', i) + 1;
            const qsizetype to = path.indexOf(u'/', i);
            for (const QChar c : path.mid(from, to < 0 ? -1 : to - from)) {
                if (c.direction() == QChar::DirAL || c.direction() == QChar::DirR)
                    return true;
            }
            return false;
        };
        double before = -1;
        for (qsizetype i = 0; i < path.size(); ++i) {
            const QChar c = path.at(i);
            if (inArabicName(i))
                continue;
            const double at = x(i);
            QVERIFY2(at > before, qPrintable(u"%1 at %2, drawn at %3, after %4"_s.arg(c).arg(i).arg(at).arg(before)));
            before = at;
        }
    }
};

MERVATO_TEST_MAIN(TestWriteCauses)
#include "tst_write_causes.moc"
