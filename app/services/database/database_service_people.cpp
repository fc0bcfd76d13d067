// People and balances: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_people.h"
#include "services/database/write_job.h"

namespace mervato {

// The filter is taken by value because the coroutine's frame must own it across the await; a
// reference could dangle once the caller moves on. On failure the caller gets an empty list, the
// same as when no person matches, and only the log tells the two apart.
QCoro::Task<QList<PersonModel>> DatabaseService::getPersons(std::optional<QString> type)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([type](SQLite::Database& c) { return dataops::getPersons(c, type); });
        const QList<PersonModel> persons = co_await job;
        co_return persons;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getPersons", failure);
    co_return QList<PersonModel>{};
}

// Errors pass through to the caller, so none is never the sign of a failed read.
QCoro::Task<std::optional<PersonModel>> DatabaseService::getPerson(qint64 personId)
{
    auto job = db().run([personId](SQLite::Database& c) { return dataops::getPerson(c, personId); });
    const std::optional<PersonModel> person = co_await job;
    co_return person;
}

QCoro::Task<WriteResult<void>> DatabaseService::upsertPerson(PersonModel person)
{
    // The braces drop the id that dataops::upsertPerson returns; addPerson is the variant that
    // hands it back.
    return writeResultOf(db().run([person](SQLite::Database& c) { dataops::upsertPerson(c, person); }));
}

QCoro::Task<WriteResult<qint64>> DatabaseService::addPerson(PersonModel person)
{
    // An id the caller left in the model must not select an existing row: a person passed in with
    // id 7 goes to the upsert without one, and the id in the result is the one the job returned.
    person.id.reset();
    return writeResultOf(db().run([person](SQLite::Database& c) { return dataops::upsertPerson(c, person); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::updatePerson(PersonModel person)
{
    return writeResultOf(db().run([person](SQLite::Database& c) { dataops::updatePerson(c, person); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::deletePerson(qint64 personId)
{
    return writeResultOf(db().run([personId](SQLite::Database& c) { dataops::deletePerson(c, personId); }));
}

QCoro::Task<WriteResult<double>> DatabaseService::recalculatePersonBalance(qint64 personId)
{
    // One job in one transaction: two rebuilds of one person never
    // interleave, and a failure leaves nothing half-repaired.
    return writeResultOf(
        db().transaction([personId](SQLite::Database& c) { return dataops::recalculatePersonBalance(c, personId); }));
}

} // namespace mervato
