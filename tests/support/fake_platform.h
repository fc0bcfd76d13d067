/*
 * Stands in for the file dialogs, identity check, printer, share sheet and link opener, so a test
 * can script each answer and read back what was asked. A test sets the public answer fields first,
 * then runs the code under test, then inspects the recorded arguments. Answers are not used up:
 * one stays in force until the test changes it.
 */
#pragma once
// Fakes of the platform layers, for tests.
#include "platform/platform.h"

#include <functional>
#include <stdexcept>

namespace testsupport {

class FakeFileSelector final : public mervato::platform::FileSelector {
public:
    QString nextOpen, nextSave, nextDirectory;
    QStringList titles;
    QString lastSuggestedName;
    // Runs as each question is asked (a test notes what shows then).
    std::function<void()> asked;
    QString openFile(const QString& title, const QStringList&) override
    {
        // The answer is read after note() returns, so the asked hook can still set it for this
        // very question.
        note(title);
        return nextOpen;
    }
    QString saveFile(const QString& title, const QString& suggested, const QStringList&) override
    {
        note(title);
        lastSuggestedName = suggested;
        return nextSave;
    }
    QString pickDirectory(const QString& title) override
    {
        note(title);
        return nextDirectory;
    }

private:
    void note(const QString& title)
    {
        titles << title;
        // Calling an empty std::function throws std::bad_function_call, so the hook stays
        // optional.
        if (asked)
            asked();
    }
};

class FakeUserVerification final : public mervato::platform::UserVerification {
public:
    bool available = true;
    Result next = Result::Verified;
    // Set: the platform fails with this error (asking for the capability,
    // or asking for the verification itself).
    QString availabilityError;
    QString verifyError;
    int calls = 0;
    QString lastReason;
    bool isAvailable() override
    {
        if (!availabilityError.isEmpty())
            throw std::runtime_error(availabilityError.toStdString());
        return available;
    }
    Result verify(const QString& reason) override
    {
        // Counted before the throw below, so a failing attempt still shows in calls.
        ++calls;
        lastReason = reason;
        if (!verifyError.isEmpty())
            throw std::runtime_error(verifyError.toStdString());
        // Unavailability outranks next: with available false and next Verified, the result is
        // NotAvailable.
        return available ? next : Result::NotAvailable;
    }
};

class FakePrinting final : public mervato::platform::Printing {
public:
    QList<QImage> pages;
    QString jobName;
    int dpi = 0;
    Result next = Result::Printed;
    Result printImages(const QList<QImage>& p, const QString& job, int d, const QPageSize&) override
    {
        // Replaces the previous job, whatever next reports.
        pages = p;
        jobName = job;
        dpi = d;
        return next;
    }
};

class FakeSharing final : public mervato::platform::Sharing {
public:
    QStringList shared;
    QString subject;
    Result next = Result::Shared;
    Result shareFiles(const QStringList& paths, const QString& s) override
    {
        shared = paths;
        subject = s;
        return next;
    }
    QStringList lastSharedPaths() const override { return shared; }
};

class FakeUrlLauncher final : public mervato::platform::UrlLauncher {
public:
    QList<QUrl> launched;
    bool result = true;
    bool canLaunch(const QUrl&) override { return result; }
    bool launch(const QUrl& url) override
    {
        // Recorded even when result is false, so refused launches are listed too.
        launched << url;
        return result;
    }
};

} // namespace testsupport
