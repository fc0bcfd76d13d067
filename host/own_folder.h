#pragma once
// This user's own folder for the start-up guard's lock files and sockets:
// one no other user can write in, read or reach.
//
// A place qualifies when it is a real folder (not a link) of this user's
// that no one else may write in, in a folder (`base`) no other user may
// rename it in: one of this user's closed to others, or a sticky one of
// this user's or the system's (/tmp). One found open to others is closed
// first (so that nothing more comes in), then whatever is in it that this
// user did not make (another user's files, links, sockets, folders, and a
// second name of a file) is removed before any of it counts; one whose
// leftovers cannot be removed is not used.
#include <QList>
#include <QString>

namespace host {

// The folders a program of this user may use as its own, in the order they
// are preferred: the session's runtime folder, the shared temporary folder,
// the home's cache.
struct FolderPlace {
    QString base;
    QString name;
};
QList<FolderPlace> ownFolderPlaces();

// `name` in `base` (made mode 0700 when missing and `make`): its path when
// it qualifies as this user's own folder, emptied of what others put in it;
// else empty, and nothing changed.
QString ownFolderAt(const QString& base, const QString& name, bool make);

} // namespace host
