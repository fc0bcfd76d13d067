#include "linux_platform.h"

#include "core/design_system/app_theme.h"
#include "core/design_system/keyboard_keeper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPromise>
#include <QProxyStyle>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace mervato::platform {

namespace {

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The size, type and date columns of Qt's file dialog hold left-to-right
// text ("4.20 KiB", "2026-03-01 10:15"): isolated, a right-to-left row
// cannot turn them into "KiB 4.20".
class IsolatingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() > 0 && !option->text.isEmpty())
            option->text = QChar(0x2066) + option->text + QChar(0x2069);
    }
};

// Paints every text of a widget left to right whatever the program's
// direction: a path "/home/…/Documents" would otherwise read
// "home/…/Documents/".
class LeftToRightText final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override
    {
        QProxyStyle::drawItemText(painter, rect, flags | Qt::TextForceLeftToRight, palette, enabled, text, role);
    }
};

// Buttons wide enough for their Arabic text: beside the style's icons Qt's
// sizes cut "افتح" and "ألغِ" short in a right-to-left dialog, so the
// buttons carry their text alone.
void widenButtons(QWidget* dialog)
{
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            button->setIcon(QIcon());
            button->setMinimumWidth(std::max(112, button->sizeHint().width() + 32));
        }
    }
}

// The colours of Qt's widget dialogs, from the theme's tokens: dark over
// the dark theme, light over the light one, never the platform's own
// light grey.
QPalette themedPalette()
{
    const AppTheme& t = AppTheme::instance();
    const QColor window = t.dialogBackground();
    const QColor field = t.dark() ? t.pageBackground() : t.card();
    const QColor button = t.dark() ? t.tableHeader() : t.chipFill();
    const QColor text = t.textPrimary();
    const QColor muted = t.textSecondary();
    const QColor white(Qt::white);
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, disabled ? t.textDisabled() : text);
        palette.setColor(group, QPalette::Base, field);
        palette.setColor(group, QPalette::AlternateBase, t.tableStripe());
        palette.setColor(group, QPalette::Text, disabled ? t.textDisabled() : text);
        palette.setColor(group, QPalette::PlaceholderText, muted);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, disabled ? t.textDisabled() : text);
        palette.setColor(group, QPalette::BrightText, white);
        palette.setColor(group, QPalette::Highlight, disabled ? t.outline() : t.accent());
        palette.setColor(group, QPalette::HighlightedText, white);
        palette.setColor(group, QPalette::Link, t.accent());
        palette.setColor(group, QPalette::ToolTipBase, t.snackbarBackground());
        palette.setColor(group, QPalette::ToolTipText, white);
        // The edges the style draws its frames and bevels with.
        palette.setColor(group, QPalette::Light, button.lighter(130));
        palette.setColor(group, QPalette::Midlight, button.lighter(115));
        palette.setColor(group, QPalette::Mid, t.outline());
        palette.setColor(group, QPalette::Dark, button.darker(160));
        palette.setColor(group, QPalette::Shadow, QColor(Qt::black));
    }
    return palette;
}

// The free area of the screen a dialog shows on (the panels of the
// desktop left out), and the room its window frame leaves there.
QRect roomFor(const QWidget* dialog)
{
    const QScreen* screen = dialog->screen();
    return screen ? screen->availableGeometry() : QRect();
}

// Moves the dialog's frame within `room`, its top left first when it is
// larger.
void keepWithin(QWidget* dialog, const QRect& room)
{
    QRect placed = dialog->frameGeometry();
    placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height() + 1)));
    if (placed.topLeft() != dialog->frameGeometry().topLeft())
        dialog->move(placed.topLeft());
}

// Keeps a dialog on its screen when it grows (the print dialog's options
// unfolding).
class KeepOnScreen final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* dialog = static_cast<QWidget*>(watched);
            if (const QRect room = roomFor(dialog); room.isValid())
                keepWithin(dialog, room);
        }
        return false;
    }
};

// Makes room on the screen the dialog shows on, once it has its size: it
// is centred over the program's window and kept, size and place, within
// the screen's free area, whatever its widgets ask for, then and later.
void fitToScreen(QDialog* dialog)
{
    const QRect room = roomFor(dialog);
    if (!room.isValid())
        return;
    // The window frame the desktop draws around it.
    const QSize frame = (dialog->frameGeometry().size() - dialog->geometry().size()).expandedTo(QSize(0, 0));
    const QSize most = room.size() - frame;
    // Only a screen smaller than its widgets need squeezes them.
    const QSize least = dialog->minimumSize();
    if (least.width() > most.width() || least.height() > most.height())
        dialog->setMinimumSize(least.boundedTo(most));
    dialog->setMaximumSize(most);
    dialog->resize(dialog->size().boundedTo(most));
    QRect placed = dialog->frameGeometry();
    const QWindow* program = dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr;
    placed.moveCenter(program ? program->frameGeometry().center() : room.center());
    dialog->move(placed.topLeft());
    keepWithin(dialog, room);
    const QString keeper = QStringLiteral("keepOnScreen");
    if (!dialog->findChild<QObject*>(keeper, Qt::FindDirectChildrenOnly)) {
        auto* keep = new KeepOnScreen(dialog);
        keep->setObjectName(keeper);
        dialog->installEventFilter(keep);
    }
}

// Qt's own file dialog (where the desktop offers none), right to left:
// paths, file names and filters stay left to right, sizes and dates are
// isolated, the buttons are not clipped, and the dialog is big enough to
// read. A native dialog has none of these widgets and is left alone.
void fitForArabic(QFileDialog* dialog)
{
    dialog->setLayoutDirection(Qt::RightToLeft);
    if (!dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
        return;
    for (const char* name : {"lookInCombo", "fileNameEdit", "fileTypeCombo"}) {
        if (auto* widget = dialog->findChild<QWidget*>(QString::fromLatin1(name)))
            widget->setLayoutDirection(Qt::LeftToRight);
    }
    // The folder box paints its path itself, in the program's direction.
    if (auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
        auto* style = new LeftToRightText(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(lookIn);
        lookIn->setStyle(style);
    }
    dialog->setItemDelegate(new IsolatingDelegate(dialog));
    // The size, type and date columns as wide as what they show ("4.20
    // KiB", a date and time), the names taking the rest: on a small screen
    // they would be cut short in their middle.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    widenButtons(dialog);
    dialog->resize(std::max(dialog->width(), 860), std::max(dialog->height(), 520));
    fitToScreen(dialog);
}

// Above the program's window, which stays blocked while it shows and takes
// the keyboard back when it closes (Enter and Escape reach the program's
// next dialog at once).
void placeOverProgram(QDialog* dialog)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->winId();
    QPointer<QWindow> program = QGuiApplication::focusWindow();
    if (!program || !dialog->windowHandle() || program == dialog->windowHandle())
        return;
    dialog->windowHandle()->setTransientParent(program);
    QObject::connect(dialog, &QDialog::finished, program, [program] {
        if (program)
            program->requestActivate();
    });
}

enum class Pick { Open, Save, Directory };

QFileDialog* makeFileDialog(Pick pick, const QString& title, const QString& start, const QStringList& filters)
{
    auto* dialog = new QFileDialog(nullptr, title, start, filters.join(QStringLiteral(";;")));
    switch (pick) {
    case Pick::Open:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Pick::Save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case Pick::Directory:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    dialog->setPalette(themedPalette());
    placeOverProgram(dialog);
    // A code a barcode reader types into it is no file name, and its Enter
    // chooses nothing (Qt's own dialog; the desktop's own sees its keys).
    KeyboardKeeper::instance().guardWidgetDialog(dialog);
    return dialog;
}

QString chosenFile(QFileDialog* dialog, int result)
{
    if (result != QDialog::Accepted)
        return QString();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

// Shows the dialog without blocking; `done` gets the choice once, and the
// dialog deletes itself when it closes.
void showFileDialog(QFileDialog* dialog, FileSelector::Done done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto delivered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done), delivered](int result) {
        if (*delivered)
            return;
        *delivered = true;
        done(chosenFile(dialog, result));
    });
    dialog->show(); // modal by placeOverProgram(), without an event loop of its own
    fitForArabic(dialog);
}

// The same, blocking.
QString runFileDialog(QFileDialog* dialog)
{
    std::unique_ptr<QFileDialog> owned(dialog);
    dialog->show();
    fitForArabic(dialog);
    const int result = dialog->exec();
    return chosenFile(dialog, result);
}

// Draws the pages on the printer the print dialog set up.
Printing::Result paintPages(QPrinter& printer, const QList<QImage>& pages)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return Printing::Result::Failed;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            return Printing::Result::Failed;
        const QRect target = painter.viewport();
        const QImage& page = pages.at(i);
        const QSize fitted = page.size().scaled(target.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(target.topLeft(), fitted), page);
    }
    return painter.end() ? Printing::Result::Printed : Printing::Result::Failed;
}

std::shared_ptr<QPrinter> makePrinter(const QString& jobName, int dpi, const QPageSize& pageSize)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setResolution(dpi);
    printer->setPageSize(pageSize);
    printer->setFullPage(true);
    return printer;
}

// Qt's print dialog, right to left: its text boxes hold a file path, page
// numbers and copies, which read left to right; whole buttons; room for the
// Arabic labels.
void fitPrintDialog(QPrintDialog* dialog)
{
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        edit->setLayoutDirection(Qt::LeftToRight);
    widenButtons(dialog);
    dialog->resize(std::max(dialog->width(), 560), dialog->height());
    fitToScreen(dialog);
}

QPrintDialog* makePrintDialog(QPrinter* printer, const QString& jobName)
{
    auto* dialog = new QPrintDialog(printer);
    dialog->setWindowTitle(jobName);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setPalette(themedPalette());
    placeOverProgram(dialog);
    // Nor is a reader's code a number of copies, nor its Enter a print.
    KeyboardKeeper::instance().guardWidgetDialog(dialog);
    return dialog;
}

} // namespace

QString DialogFileSelector::openFile(const QString& title, const QStringList& filters)
{
    return runFileDialog(makeFileDialog(Pick::Open, title, documentsFolder(), filters));
}

QString DialogFileSelector::saveFile(const QString& title, const QString& suggestedName, const QStringList& filters)
{
    return runFileDialog(makeFileDialog(Pick::Save, title, QDir(documentsFolder()).filePath(suggestedName), filters));
}

QString DialogFileSelector::pickDirectory(const QString& title)
{
    return runFileDialog(makeFileDialog(Pick::Directory, title, documentsFolder(), {}));
}

void DialogFileSelector::openFileAsync(const QString& title, const QStringList& filters, Done done)
{
    showFileDialog(makeFileDialog(Pick::Open, title, documentsFolder(), filters), std::move(done));
}

void DialogFileSelector::saveFileAsync(const QString& title, const QString& suggestedName, const QStringList& filters,
                                       Done done)
{
    showFileDialog(makeFileDialog(Pick::Save, title, QDir(documentsFolder()).filePath(suggestedName), filters),
                   std::move(done));
}

void DialogFileSelector::pickDirectoryAsync(const QString& title, Done done)
{
    showFileDialog(makeFileDialog(Pick::Directory, title, documentsFolder(), {}), std::move(done));
}

Printing::Result DialogPrinting::printImages(const QList<QImage>& pages, const QString& jobName, int dpi,
                                             const QPageSize& pageSize)
{
    if (pages.isEmpty())
        return Result::Failed;
    const std::shared_ptr<QPrinter> printer = makePrinter(jobName, dpi, pageSize);
    std::unique_ptr<QPrintDialog> dialog(makePrintDialog(printer.get(), jobName));
    dialog->show();
    fitPrintDialog(dialog.get());
    if (dialog->exec() != QDialog::Accepted)
        return Result::Cancelled;
    return paintPages(*printer, pages);
}

QFuture<Printing::Result> DialogPrinting::printImagesLater(const QList<QImage>& pages, const QString& jobName, int dpi,
                                                           const QPageSize& pageSize)
{
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    if (pages.isEmpty()) {
        promise->addResult(Result::Failed);
        promise->finish();
        return future;
    }
    const std::shared_ptr<QPrinter> printer = makePrinter(jobName, dpi, pageSize);
    QPrintDialog* dialog = makePrintDialog(printer.get(), jobName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The printer outlives the dialog that points at it: the last copy of
    // `printer` goes with the dialog's connections, after its destructor.
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, pages, promise](int result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(result == QDialog::Accepted ? paintPages(*printer, pages) : Result::Cancelled);
        promise->finish();
    });
    dialog->show(); // modal by placeOverProgram(), without an event loop of its own
    fitPrintDialog(dialog);
    return future;
}

QStringList SaveCopySharing::copyInto(const QStringList& paths, const QString& folder)
{
    QStringList written;
    QDir dir(folder);
    for (const QString& path : paths) {
        const QFileInfo info(path);
        QString target = dir.filePath(info.fileName());
        for (int n = 2; QFile::exists(target); ++n) {
            const QString suffix = info.completeSuffix();
            const QString name = suffix.isEmpty()
                ? QStringLiteral("%1 (%2)").arg(info.baseName()).arg(n)
                : QStringLiteral("%1 (%2).%3").arg(info.baseName()).arg(n).arg(suffix);
            target = dir.filePath(name);
        }
        if (QFile::copy(path, target))
            written.append(target);
    }
    return written;
}

QFuture<Sharing::Result> SaveCopySharing::shareFilesLater(const QStringList& paths, const QString& subject)
{
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    m_last.clear();
    FileSelector* selector = m_selector ? m_selector : Platform::fileSelector();
    if (!selector || paths.isEmpty()) {
        promise->addResult(Result::Failed);
        promise->finish();
        return future;
    }
    selector->pickDirectoryAsync(subject,
                                 [this, alive = std::weak_ptr<int>(m_alive), paths, promise](const QString& folder) {
                                     Result result = Result::Cancelled;
                                     if (!folder.isEmpty() && !alive.expired()) {
                                         m_last = copyInto(paths, folder);
                                         result = m_last.size() == paths.size() ? Result::Shared : Result::Failed;
                                     }
                                     promise->addResult(result);
                                     promise->finish();
                                 });
    return future;
}

Sharing::Result SaveCopySharing::shareFiles(const QStringList& paths, const QString& subject)
{
    m_last.clear();
    FileSelector* selector = m_selector ? m_selector : Platform::fileSelector();
    if (!selector || paths.isEmpty())
        return Result::Failed;
    const QString folder = selector->pickDirectory(subject);
    if (folder.isEmpty())
        return Result::Cancelled;
    m_last = copyInto(paths, folder);
    return m_last.size() == paths.size() ? Result::Shared : Result::Failed;
}

QString SystemSqliteLibrary::version() const
{
    return QString::fromLatin1(sqlite3_libversion());
}

bool SystemSqliteLibrary::threadSafe() const
{
    return sqlite3_threadsafe() != 0;
}

bool DesktopUrlLauncher::canLaunch(const QUrl& url)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                        QStringLiteral("tel")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

bool DesktopUrlLauncher::launch(const QUrl& url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}

} // namespace mervato::platform
