#pragma once
// The refusal every write of the data operations throws (a product, a
// category, a person, an edit, a sale, a return): nothing was written
// because the stored data does not allow the write. Its text is the notice
// the screen shows word for word; the data service's writes answer it as
// refused (services/database/write_job.h), never as a failure.
#include <QString>
#include <stdexcept>

namespace mervato::dataops {

class WriteRefused : public std::runtime_error {
public:
    explicit WriteRefused(const QString& notice)
        : std::runtime_error(notice.toStdString())
    {
    }
    QString notice() const { return QString::fromUtf8(what()); }
};

} // namespace mervato::dataops
