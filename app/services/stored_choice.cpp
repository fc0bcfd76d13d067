/*
 * Runs a write and, if the store's file refused it, undoes it in memory before building the error
 * notice.
 */
#include "stored_choice.h"

#include "core/design_system/notices.h"
#include "core/utils/write_causes.h"
#include "platform/key_value_store.h"

namespace mervato {

bool storeChoice(KeyValueStore& store, const QString& what, const std::function<bool()>& write,
                 const std::function<void()>& putBack)
{
    // write() must come first: with no file path its entries still stay in memory, which counts as
    // success.
    if (write() || store.filePath().isEmpty())
        return true;
    putBack();
    const QString path = store.filePath();
    notices::error(QStringLiteral("تعذر حفظ %1 في %2: %3، ولم يتغير شيء.")
                       .arg(what, causes::pathInText(path), causes::ofPath(path).value_or(causes::kUnknown)));
    return false;
}

} // namespace mervato
