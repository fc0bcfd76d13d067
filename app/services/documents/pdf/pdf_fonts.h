#pragma once
// The document fonts: three Cairo faces loaded from the program's assets,
// each loaded once and kept for the life of the cache.
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace mervato::pdf {

inline constexpr auto kBoldFontPath = "assets/fonts/Cairo-ExtraBold.ttf";
inline constexpr auto kRegularFontPath = "assets/fonts/Cairo-SemiBold.ttf";
inline constexpr auto kMediumFontPath = "assets/fonts/Cairo-Medium.ttf";

// A loaded face. `font` carries family, style and weight; sizes are set by
// the text that uses it.
struct LoadedFont {
    QString path;
    QFont font;
};

class PdfFonts {
public:
    // `assetRoot` is where "assets/..." paths are looked up: the program's
    // resources by default.
    explicit PdfFonts(QString assetRoot = QStringLiteral(":/"));

    // The cached face for `assetPath`, else the face loaded from the asset.
    // On failure writes "Error loading font <path>: <error>" and gives none,
    // with the error in `error`.
    std::optional<QFont> font(const QString& assetPath, QString* error = nullptr);

    // Titles, names, totals, table heads.
    std::optional<QFont> bold(QString* error = nullptr);
    // Base text of A4 and A5 documents; the bold face when `boldText` is on.
    std::optional<QFont> regular(bool boldText, QString* error = nullptr);
    // Base text of thermal receipts; the bold face when `boldText` is on.
    std::optional<QFont> medium(bool boldText, QString* error = nullptr);

    // Asset paths loaded so far, in loading order.
    QStringList loadedPaths() const { return m_order; }

private:
    QString m_root;
    QHash<QString, QFont> m_cache;
    QStringList m_order;
};

} // namespace mervato::pdf
