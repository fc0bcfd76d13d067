#pragma once
// Small helpers shared by the synchronous data operations (dataops): every
// function takes the open connection and runs on the calling thread, so a
// caller can compose several of them inside one AppDatabase::transaction job.
// They throw on failure (DatabaseError / SQLite::Exception); the async
// wrappers of DatabaseService decide how a failure reaches their caller.
#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>

namespace mervato::dataops {

// A new random version-4 UUID in its 36-character text form.
QString newSyncId();
// The given sync id when it is not empty, else a new one.
QString syncIdOrNew(const std::optional<QString>& syncId);
// The debug line of a failure that is logged: "<operation> error: <text>".
void logOperationError(const char* operation, std::exception_ptr error);
// The text of a failure (what() of the exception).
QString failureText(std::exception_ptr error);

// An optional text with surrounding white space removed; empty -> none.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text);

} // namespace mervato::dataops
