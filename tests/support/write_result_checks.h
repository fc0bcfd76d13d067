#pragma once
// Checks of a data-service write's WriteResult in a test.
#include "services/database/write_result.h"

#include <QString>
#include <QTest>

namespace testsupport {

// How a write ended, for a failing check's message: "done", "refused: <notice>"
// or "failed: <error>".
template <class T>
QString writeResultText(const mervato::WriteResult<T>& result)
{
    return result.isDone()   ? QStringLiteral("done")
        : result.isRefused() ? QStringLiteral("refused: ") + result.refusedText()
                             : QStringLiteral("failed: ") + result.failedText();
}

// What a done write gave back, for a write a test stands on (its set-up, or
// a value it compares): a write that was not done stops the test program
// with how it ended.
template <class T>
T doneValue(const mervato::WriteResult<T>& result)
{
    if (!result.isDone())
        qFatal("a write was not done: %s", qPrintable(writeResultText(result)));
    return result.value();
}
inline void doneValue(const mervato::WriteResult<void>& result)
{
    if (!result.isDone())
        qFatal("a write was not done: %s", qPrintable(writeResultText(result)));
}

} // namespace testsupport

// Runs `write` (an expression giving a WriteResult) once and fails the test
// unless it was done.
#define VERIFY_DONE(write)                                                                                             \
    do {                                                                                                               \
        const auto writeResult_ = (write);                                                                             \
        QVERIFY2(writeResult_.isDone(), qPrintable(testsupport::writeResultText(writeResult_)));                       \
    } while (false)
