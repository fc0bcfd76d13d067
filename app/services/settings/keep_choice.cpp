#include "keep_choice.h"

#include "core/design_system/notices.h"
#include "core/utils/write_causes.h"
#include "platform/key_value_store.h"

#include <QCoro/QCoroFuture>

namespace mervato {

QCoro::Task<bool> keepChoice(KeyValueStore& store, QString what, QJsonObject entries, QPointer<QObject> owner,
                             std::function<void()> showStored)
{
    QPointer<KeyValueStore> kept(&store);
    const QString path = store.filePath();
    QFuture<KeyValueStore::Commit> writing = store.write(entries);
    const KeyValueStore::Commit commit = co_await writing;
    if (commit.stored)
        co_return true;
    notices::error(
        QStringLiteral("تعذر حفظ %1 في %2: %3، ولم يتغير شيء.").arg(what, causes::pathInText(path), commit.cause));
    // The store reads as the file holds the choice, or as a later change of
    // it still on its way has it.
    if (kept && owner)
        showStored();
    co_return false;
}

} // namespace mervato
