/*
 * Brings a product picture into the app's images folder, remembers which copy is picked, and
 * deletes image files from that folder. A pick runs from pickImage to pickImageTask, which waits
 * for the file dialog, then to pickImageFile, which copies the file through saveImageToLocal and
 * stores the result with setPickedImagePath. After a pick, m_pickedImagePath therefore names the
 * copy and not the user's own file. Deleting a file does not clear that path, so pickedImageSource
 * looks at the disk each time it is asked.
 */
#include "inventory_controller.h"

#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace mervato {

// ---- images ------------------------------------------------------------------------------------

void InventoryController::setPickedImagePath(const QString& path)
{
    if (path == m_pickedImagePath)
        return;
    m_pickedImagePath = path;
    emit pickedImagePathChanged();
}

QString InventoryController::pickedImageSource() const
{
    // No signal is sent when the file itself disappears; the empty result is seen only when the
    // source is read again.
    if (m_pickedImagePath.isEmpty() || !QFileInfo::exists(m_pickedImagePath))
        return QString();
    return QUrl::fromLocalFile(m_pickedImagePath).toString();
}

QString InventoryController::imagesFolder()
{
    return AppDatabase::productImagesFolder();
}

bool InventoryController::isImageExtension(const QString& fileName)
{
    static const QSet<QString> known{QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    const QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Covers both a missing dot (-1) and a name that is only an extension (0): "photo.PNG" passes
    // through toLower(), while ".png" and "photo" are refused.
    if (dot <= 0)
        return false;
    return known.contains(base.mid(dot + 1).toLower());
}

std::optional<QString> InventoryController::saveImageToLocal(const QString& sourcePath, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo source(sourcePath);
    // The extension comes from the file's own name, never from its folders.
    const QString base = source.fileName();
    if (!isImageExtension(base))
        return fail(QStringLiteral("not an image file: %1").arg(base));
    if (!source.isFile() || !source.isReadable())
        return fail(QStringLiteral("cannot read %1").arg(sourcePath));
    // Keeps the dot and the original case, so "Photo.JPG" gives ".JPG". The check above has
    // already proved that there is a dot to find.
    const QString extension = base.mid(base.lastIndexOf(QLatin1Char('.')));
    const QString folder = imagesFolder();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString target;
    // Two pictures saved in the same millisecond must not share a name: if product_1000.png
    // exists, the next try is product_1001.png.
    do {
        target = QDir(folder).filePath(QStringLiteral("product_%1%2").arg(stamp++).arg(extension));
    } while (QFileInfo::exists(target));
    // QFile::copy does not overwrite, so a target that appears after the loop makes the copy fail
    // instead of replacing another product's picture.
    if (!QFile::copy(sourcePath, target))
        return fail(QStringLiteral("cannot copy %1").arg(sourcePath));
    return QFileInfo(target).absoluteFilePath();
}

bool InventoryController::deleteImageFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    // Rows can come from a restored backup: a path outside the images
    // folder (or a link leading out of it) is never deleted.
    const QString folder = QDir(imagesFolder()).canonicalPath();
    // The canonical path has links and ".." resolved, so the comparison below is between real
    // places. It wants the images folder as the direct parent; a file in a subfolder is refused
    // too.
    const QString real = file.canonicalFilePath();
    if (folder.isEmpty() || !file.isFile() || QFileInfo(real).absolutePath() != folder) {
        qCDebug(lcInventory).noquote()
            << QStringLiteral("Error deleting image file: %1 is not in %2").arg(path, kImagesFolder);
        return false;
    }
    if (!QFile::remove(real)) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error deleting image file: cannot remove %1").arg(path);
        return false;
    }
    qCDebug(lcInventory).noquote() << QStringLiteral("Deleted unused image: %1").arg(path);
    return true;
}

void InventoryController::pickImage(const QString& source)
{
    if (source == QLatin1String("camera")) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error picking image: no camera is available");
        AppSnackbar::instance().show(QStringLiteral("تنبيه"),
                                     QStringLiteral("الكاميرا غير متاحة على هذا الجهاز، اختر صورة من المعرض"));
        return;
    }
    runAction(pickImageTask(), lcInventory, QStringLiteral("pickImage"));
}

QCoro::Task<> InventoryController::pickImageTask()
{
    // The controller can be destroyed while the dialog is open, so after the co_await it is
    // reached only through this pointer.
    QPointer<InventoryController> self(this);
    platform::FileSelector* selector = platform::Platform::fileSelector();
    if (!selector) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error picking image: no file selector");
        co_return;
    }
    // The dialog opens after the button's handler has returned.
    QFuture<QString> choice =
        platform::openFileLater(*selector, QStringLiteral("اختر صورة المنتج"),
                                {QStringLiteral("الصور (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")});
    const QString chosen = co_await choice;
    if (!self || chosen.isEmpty())
        co_return;
    self->pickImageFile(chosen);
}

std::optional<QString> InventoryController::pickImageFile(const QString& sourcePath)
{
    QString error;
    const std::optional<QString> copy = saveImageToLocal(sourcePath, &error);
    // The log gets the exact cause and the user a general notice. The picture picked earlier stays
    // as it was.
    if (!copy) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error picking image: %1").arg(error);
        notices::failure(QStringLiteral("تعذر استخدام الملف المختار كصورة للمنتج"));
        return std::nullopt;
    }
    setPickedImagePath(*copy);
    return copy;
}

} // namespace mervato
