#pragma once
// Whether another program holds an SQLite file, as SQLite's own locks tell
// it: SQLite locks a database with the system's byte-range locks at fixed
// places of the file (the pending byte at 1 GiB, the reserved byte after
// it, the shared range after that), and a connection in write-ahead-log
// mode locks bytes of the log's index (-shm) too. A journal beside a file
// is a live one while anyone holds the file's reserved lock; a reader holds
// the shared range; a connection to a file kept with a log holds the shared
// range for as long as it is open. Another process's locks are seen through
// locks of the open file itself (open file description locks), which see
// this process's own connections too.
//
// OlderFileHold holds such a file against every other program while the
// export settles what lies beside it and replaces it: no program can begin
// a read or a write of it meanwhile, and one that holds it already keeps the
// export from touching it or anything beside it.
#include <QString>

namespace mervato::backup {

// Who else holds a database file.
enum class Holder {
    None,
    Reading, // it has the file open, reading it (a viewer)
    Writing, // it is writing to it (a write under way, or a lock to write)
};

class OlderFileHold {
public:
    // Holds the file `name` of the folder open as `folder`, when one is
    // there: who() says who else holds it when it could not be held.
    OlderFileHold(int folder, const QString& name);
    ~OlderFileHold();
    OlderFileHold(const OlderFileHold&) = delete;
    OlderFileHold& operator=(const OlderFileHold&) = delete;

    // Who held it when this object tried: None once it is held (or nothing
    // is at the name, or the file system keeps no locks).
    Holder who() const { return m_who; }
    // Lets go of it (SQLite's own connections of this process can lock it
    // then), and takes it again: who() says who held it meanwhile.
    void letGo();
    void take();

private:
    int m_folder;
    QString m_name;
    int m_fd = -1;
    Holder m_who = Holder::None;
};

// Who holds the database file `name` of the folder open as `folder`, now.
Holder holderOf(int folder, const QString& name);

} // namespace mervato::backup
