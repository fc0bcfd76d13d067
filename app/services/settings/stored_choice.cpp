/*
 * Typed reads of one store entry; the type of a StoredChoice picks which overload is its default
 * reader.
 */
#include "stored_choice.h"

#include "platform/key_value_store.h"

namespace mervato::stored_choices {

QString read(const KeyValueStore& store, const QString& key, const QString& fallback)
{
    return store.readString(key, fallback);
}

bool read(const KeyValueStore& store, const QString& key, const bool& fallback)
{
    return store.readBool(key, fallback);
}

} // namespace mervato::stored_choices
