#pragma once
// Why a file could not be written, in the user's words: each cause the
// system can give (no space left, a disk mounted read-only, no permission,
// a folder that is not there or a file gone from one, a folder where the
// file should go, a disk that fails, a move across mounts, a link not
// followed or a loop of links, a file in use, open in another program or
// another user's in a shared folder, a folder that changed meanwhile) is
// written once here, and every message that says a save failed (the shop's
// file, a backup, a copy for a restore) takes its cause from these
// functions.
#include <QFileDevice>
#include <QString>
#include <optional>

namespace mervato::causes {

inline const QString kNoSpace = QStringLiteral("لا توجد مساحة كافية على القرص");
inline const QString kReadOnlyDisk = QStringLiteral("القرص مفتوح للقراءة فقط");
inline const QString kNoPermission = QStringLiteral("النظام لا يسمح للبرنامج بالكتابة في هذا المكان");
inline const QString kNoFolder = QStringLiteral("المجلد غير موجود");
inline const QString kIsAFolder = QStringLiteral("يوجد مجلد بهذا الاسم في مكان الملف");
inline const QString kDiskFailed = QStringLiteral("حدث خطأ في القرص أثناء القراءة أو الكتابة");
inline const QString kTooBig = QStringLiteral("الملف أكبر مما يقبله القرص");
inline const QString kNameTooLong = QStringLiteral("اسم الملف أو المسار أطول مما يقبله النظام");
inline const QString kNoMemory = QStringLiteral("لا توجد ذاكرة كافية");
inline const QString kAcrossMounts =
    QStringLiteral("لا يمكن نقل الملف بين هذين المكانين، فهما على قرصين أو موضعي تركيب مختلفين");
inline const QString kLinkNotFollowed = QStringLiteral("في مكان الملف أو في مساره رابط رمزي لا يتبعه البرنامج");
inline const QString kLinkLoop = QStringLiteral("في مسار الملف روابط رمزية يقود بعضها إلى بعض في حلقة لا تنتهي");
inline const QString kInUse = QStringLiteral("الملف أو المجلد مستخدم الآن من النظام أو من برنامج آخر");
inline const QString kMountedThere = QStringLiteral("في مكان الملف قرص أو ملف مركّب، فلا يُستبدل ولا يُحذف");
inline const QString kFileGone = QStringLiteral("الملف لم يعد في المجلد: أزاله برنامج آخر أو نقله أثناء الحفظ");
inline const QString kOthersFileInSharedFolder =
    QStringLiteral("الملف بهذا الاسم لمستخدم آخر، وفي هذا المجلد المشترك لا يستبدل أحد إلا ملفاته");
// Another user's file this user may not open (read and write), in a folder
// this user may write to.
inline const QString kOthersFileClosed = QStringLiteral("الملف لمستخدم آخر، ولا يسمح النظام للبرنامج بفتحه");
inline const QString kOpenElsewhere =
    QStringLiteral("الملف بهذا الاسم مفتوح الآن في برنامج آخر يكتب فيه، فأغلقه ثم أعد المحاولة");
// Open in another program that only reads it (a viewer).
inline const QString kOpenElsewhereReading =
    QStringLiteral("الملف بهذا الاسم مفتوح الآن في برنامج آخر، فأغلقه ثم أعد المحاولة");
// The folder changed while the file was saved; when more is known, what
// became of it, and nothing more than is known.
inline const QString kPlaceChanged = QStringLiteral("تغيّر المجلد أثناء الحفظ");
inline const QString kFolderUnmounted = kPlaceChanged + QStringLiteral(": فُصل قرصه");
inline const QString kFolderCovered = kPlaceChanged + QStringLiteral(": رُكّب مكانه قرص آخر");
inline const QString kFolderLinked = kPlaceChanged + QStringLiteral(": وُضع في مكانه رابط رمزي");
inline const QString kFolderMoved = kPlaceChanged + QStringLiteral(": لم يعد في مساره، فقد نُقل أو غُيّر اسمه أو حُذف");
inline const QString kFolderReplaced = kPlaceChanged + QStringLiteral(": وُضع في مكانه مجلد آخر");
// A cause met at a file beside the one saved (a journal SQLite keeps
// beside it): the cause, then that file.
inline const QString kAtFileBeside = QStringLiteral("%1 (الملف %2 بجواره)");
inline const QString kRunningProgram = QStringLiteral("الملف برنامج يعمل الآن، فلا يُكتب فوقه");
// When nothing tells why: claims no cause, of the system's or another's.
inline const QString kUnknown = QStringLiteral("لم يُعرف السبب");

// The cause behind a system error number (errno) of a failed open, write,
// rename or copy; none for a number this does not know.
std::optional<QString> ofSystemError(int error);
// The same for a step on the file at `path`, told more exactly by what the
// path shows now: a file gone from a folder that is there (ENOENT), a loop
// of links or a link not followed (ELOOP), another user's file in a shared
// folder where each removes only their own (EPERM), a mount point (EBUSY).
std::optional<QString> ofSystemError(int error, const QString& path);

// Why writing the file at `path` failed, as far as the path tells once the
// write has failed: a folder in the file's place, no folder, a disk mounted
// read-only, a file or folder the program may not write, no free space
// left (or less than `needed` bytes). None when nothing of that is seen.
std::optional<QString> ofPath(const QString& path, qint64 needed = 0);

// The cause of a failed write of `path` through a QFile or QSaveFile, from
// its error() and the path: a full disk (Qt's ResourceError), else what the
// path tells, else kUnknown.
QString ofFileWrite(const QString& path, QFileDevice::FileError error);

// `path` as these messages name it: with the system's separators, read left
// to right inside the Arabic sentence (an isolate).
QString pathInText(const QString& path);

} // namespace mervato::causes
