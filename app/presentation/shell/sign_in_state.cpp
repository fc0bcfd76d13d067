/*
 * Turns a caught exception into text for display by throwing it again inside.
 */
#include "sign_in_state.h"

#include <QString>
#include <stdexcept>

namespace mervato {

QString signInErrorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what()).trimmed();
        if (!text.isEmpty())
            return text;
    } catch (...) {
    }
    // Reached alike by a null pointer, a blank what() and a non-standard exception.
    return QStringLiteral("حدث خطأ غير متوقع");
}

} // namespace mervato
