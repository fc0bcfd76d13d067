/*
 * Reads font files found below an asset root, registers their bytes with Qt's font database and
 * returns QFont faces cached by asset path. The style getters only pick a path, with bold text
 * overriding the lighter faces, and `font` does the loading. A failure is reported but not cached,
 * so the next call tries the file again.
 */
#include "pdf_fonts.h"

#include "core/utils/log_categories.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>

namespace mervato::pdf {

PdfFonts::PdfFonts(QString assetRoot)
    : m_root(std::move(assetRoot))
{
    // Asset paths are appended to the root as they are, so it must end in a slash.
    if (!m_root.endsWith(QLatin1Char('/')))
        m_root += QLatin1Char('/');
}

std::optional<QFont> PdfFonts::font(const QString& assetPath, QString* error)
{
    if (auto it = m_cache.constFind(assetPath); it != m_cache.cend())
        return *it;

    auto fail = [&](const QString& why) -> std::optional<QFont> {
        qCDebug(lcDocuments).noquote() << QStringLiteral("Error loading font %1: %2").arg(assetPath, why);
        if (error)
            *error = why;
        return std::nullopt;
    };

    QFile file(m_root + assetPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray data = file.readAll();
    const QRawFont raw(data, 12);
    if (!raw.isValid())
        return fail(QStringLiteral("not a TrueType font"));
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0)
        return fail(QStringLiteral("the font could not be registered"));

    // A QFont finds its face by name, so the data has to be registered before this face is used.
    QFont face(raw.familyName());
    face.setStyleName(raw.styleName());
    face.setWeight(QFont::Weight(raw.weight()));
    face.setHintingPreference(QFont::PreferNoHinting);
    face.setKerning(true);
    m_cache.insert(assetPath, face);
    m_order.append(assetPath);
    return face;
}

std::optional<QFont> PdfFonts::bold(QString* error)
{
    return font(QLatin1String(kBoldFontPath), error);
}

std::optional<QFont> PdfFonts::regular(bool boldText, QString* error)
{
    return boldText ? bold(error) : font(QLatin1String(kRegularFontPath), error);
}

std::optional<QFont> PdfFonts::medium(bool boldText, QString* error)
{
    return boldText ? bold(error) : font(QLatin1String(kMediumFontPath), error);
}

} // namespace mervato::pdf
