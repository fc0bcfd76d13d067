#pragma once
#include <QString>
#include <QStringList>

namespace mervato::backup {

// The shop's files beside its database that a backup the user keeps never
// writes over (target.h, mayReplace), by any path or link, or by their
// names where they are not there yet: its settings (the key-value store's
// file and its backup copy), the logo its profile names, and the product
// pictures (what stands in their folder).
struct ShopFiles {
    QStringList settings;
    QString logo;
    QString pictures;
};

} // namespace mervato::backup
