#pragma once
// The design tokens of every screen: colours of the light and dark themes,
// spacing, corner radii and type sizes. Screens read them from QML as the
// singleton `AppTheme`; the theme service flips `dark`.
#include <QColor>
#include <QObject>
#include <QQmlEngine>

// One colour token: a property that follows `dark`, with its two ARGB values.
#define MERVATO_THEME_COLOR(name, light, darkValue)                                                                    \
    Q_PROPERTY(QColor name READ name NOTIFY darkChanged)                                                               \
public:                                                                                                                \
    QColor name() const                                                                                                \
    {                                                                                                                  \
        return QColor::fromRgba(m_dark ? (darkValue) : (light));                                                       \
    }                                                                                                                  \
                                                                                                                       \
private:

// A token that is the same in both themes.
#define MERVATO_THEME_CONSTANT(type, name, value)                                                                      \
    Q_PROPERTY(type name READ name CONSTANT)                                                                           \
public:                                                                                                                \
    static type name()                                                                                                 \
    {                                                                                                                  \
        return value;                                                                                                  \
    }                                                                                                                  \
                                                                                                                       \
private:

namespace mervato {

class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

    // Material-style scheme from the seed 0xFF6366F1 (light) / 0xFF818CF8 (dark).
    MERVATO_THEME_COLOR(primary, 0xFF414ED4, 0xFFC2C1FF)
    MERVATO_THEME_COLOR(onPrimary, 0xFFFFFFFF, 0xFF002A76)
    MERVATO_THEME_COLOR(primaryContainer, 0xFFE5DEFF, 0xFF193F9E)
    MERVATO_THEME_COLOR(onPrimaryContainer, 0xFF001454, 0xFFE1E0FE)
    MERVATO_THEME_COLOR(secondary, 0xFF605B75, 0xFFC5C4E2)
    MERVATO_THEME_COLOR(onSecondary, 0xFFFFFFFF, 0xFF2E2E46)
    MERVATO_THEME_COLOR(secondaryContainer, 0xFFE5DFFD, 0xFF45445D)
    MERVATO_THEME_COLOR(onSecondaryContainer, 0xFF1B192E, 0xFFE1E0FE)
    MERVATO_THEME_COLOR(tertiary, 0xFF834F60, 0xFFF0B7CC)
    MERVATO_THEME_COLOR(tertiaryContainer, 0xFFFFD9E3, 0xFF67384B)
    MERVATO_THEME_COLOR(onTertiaryContainer, 0xFF370A1D, 0xFFFFD9E6)
    MERVATO_THEME_COLOR(surface, 0xFFFAF9FE, 0xFF131318)
    MERVATO_THEME_COLOR(onSurface, 0xFF1C1B20, 0xFFE2E2E9)
    MERVATO_THEME_COLOR(surfaceVariant, 0xFFE4E1F0, 0xFF464652)
    MERVATO_THEME_COLOR(onSurfaceVariant, 0xFF484551, 0xFFC6C5D4)
    MERVATO_THEME_COLOR(background, 0xFFFCFCFF, 0xFF131318)
    MERVATO_THEME_COLOR(onBackground, 0xFF1C1B20, 0xFFE2E2E9)
    MERVATO_THEME_COLOR(outline, 0xFF787583, 0xFF908F9D)
    MERVATO_THEME_COLOR(outlineVariant, 0xFFC8C5D3, 0xFF464652)
    MERVATO_THEME_COLOR(error, 0xFFEF4444, 0xFFEF4444)
    MERVATO_THEME_COLOR(onError, 0xFFFFFFFF, 0xFFFFFFFF)

    // The colours the screens use by meaning.
    MERVATO_THEME_COLOR(accent, 0xFF6366F1, 0xFF6366F1)
    MERVATO_THEME_COLOR(success, 0xFF10B981, 0xFF10B981)
    MERVATO_THEME_COLOR(danger, 0xFFEF4444, 0xFFEF4444)
    // The deeper red of a refused action (the point of sale's refusals).
    MERVATO_THEME_COLOR(refusal, 0xFFC62828, 0xFFC62828)
    MERVATO_THEME_COLOR(warning, 0xFFF59E0B, 0xFFF59E0B)
    MERVATO_THEME_COLOR(orange, 0xFFFF9800, 0xFFFF9800)
    // The deeper orange of the cash vault's and the expenses' refusals.
    MERVATO_THEME_COLOR(alert, 0xFFF97316, 0xFFF97316)
    MERVATO_THEME_COLOR(info, 0xFF2196F3, 0xFF2196F3)
    MERVATO_THEME_COLOR(teal, 0xFF0D9488, 0xFF14B8A6)
    // Kinds of account entries and invoices, and the account page's actions.
    MERVATO_THEME_COLOR(purple, 0xFF9C27B0, 0xFFBA68C8)
    MERVATO_THEME_COLOR(violet, 0xFF7C3AED, 0xFF8B5CF6)
    MERVATO_THEME_COLOR(pink, 0xFFE91E63, 0xFFF06292)
    MERVATO_THEME_COLOR(indigo, 0xFF3F51B5, 0xFF7986CB)
    MERVATO_THEME_COLOR(amber, 0xFFFFA000, 0xFFFFB300)
    MERVATO_THEME_COLOR(skyBlue, 0xFF0EA5E9, 0xFF38BDF8)
    // The confirming green of the shared dialogs (done, update, net sale).
    MERVATO_THEME_COLOR(green, 0xFF4CAF50, 0xFF4CAF50)
    // Money into and out of the cash vault.
    MERVATO_THEME_COLOR(income, 0xFF059669, 0xFF059669)
    MERVATO_THEME_COLOR(expense, 0xFFB91C1C, 0xFFB91C1C)
    MERVATO_THEME_COLOR(archived, 0xFF9E9E9E, 0xFF757575)
    MERVATO_THEME_COLOR(pageBackground, 0xFFF8FAFC, 0xFF0F172A)
    MERVATO_THEME_COLOR(card, 0xFFFFFFFF, 0xFF1E293B)
    MERVATO_THEME_COLOR(dialogBackground, 0xFFFFFFFF, 0xFF1E293B)
    MERVATO_THEME_COLOR(textPrimary, 0xFF0F172A, 0xFFFFFFFF)
    MERVATO_THEME_COLOR(textSecondary, 0xFF64748B, 0xFF94A3B8)
    MERVATO_THEME_COLOR(textDisabled, 0xFFCBD5E1, 0xFF475569)
    MERVATO_THEME_COLOR(border, 0xFFE2E8F0, 0x1AFFFFFF)
    MERVATO_THEME_COLOR(divider, 0xFFF1F5F9, 0x1AFFFFFF)
    MERVATO_THEME_COLOR(inputFill, 0x1A9E9E9E, 0x0DFFFFFF)
    // A panel set into a card or sheet (totals, a summary, a note), and its edge.
    MERVATO_THEME_COLOR(insetFill, 0xFFF8FAFC, 0x08FFFFFF)
    MERVATO_THEME_COLOR(insetBorder, 0xFFE2E8F0, 0x14FFFFFF)
    // A choice not chosen: a month, a year, a filter chip, a toggle.
    MERVATO_THEME_COLOR(chipFill, 0xFFF1F5F9, 0x0DFFFFFF)
    MERVATO_THEME_COLOR(hover, 0x0A0F172A, 0x0FFFFFFF)
    MERVATO_THEME_COLOR(tableHeader, 0xFFF1F5F9, 0xFF273449)
    MERVATO_THEME_COLOR(tableStripe, 0xFFF8FAFC, 0xFF172033)
    MERVATO_THEME_COLOR(selection, 0x1F6366F1, 0x336366F1)
    MERVATO_THEME_COLOR(snackbarBackground, 0xFF0F172A, 0xFF1E293B)
    // Notices drawn in a pale tint with dark text of the same colour.
    MERVATO_THEME_COLOR(dangerTint, 0xFFFFEBEE, 0xFFFFEBEE)
    MERVATO_THEME_COLOR(onDangerTint, 0xFFC62828, 0xFFC62828)
    MERVATO_THEME_COLOR(warningTint, 0xFFFFF3E0, 0xFFFFF3E0)
    MERVATO_THEME_COLOR(onWarningTint, 0xFFE65100, 0xFFE65100)
    MERVATO_THEME_COLOR(successTint, 0x1A4CAF50, 0x1A4CAF50)
    MERVATO_THEME_COLOR(onSuccessTint, 0xFF2E7D32, 0xFF2E7D32)
    // The cloud drive's green, slightly see-through (the automatic backup's notice).
    MERVATO_THEME_COLOR(driveSuccess, 0xC834A853, 0xC834A853)
    MERVATO_THEME_COLOR(scrim, 0x80000000, 0x99000000)
    MERVATO_THEME_COLOR(shadow, 0x2E000000, 0x66000000)
    // Soft shadows under a card, a raised button, a suggestion list, a floating panel.
    MERVATO_THEME_COLOR(cardShadow, 0x0D0F172A, 0x26000000)
    MERVATO_THEME_COLOR(buttonShadow, 0x33000000, 0x33000000)
    MERVATO_THEME_COLOR(popupShadow, 0x26000000, 0x26000000)
    MERVATO_THEME_COLOR(dialogShadow, 0x22000000, 0x22000000)
    MERVATO_THEME_COLOR(floatShadow, 0x1F0F172A, 0x40000000)
    // A coloured card pressed (darker) or hovered (lighter).
    MERVATO_THEME_COLOR(pressShade, 0x22000000, 0x22000000)
    MERVATO_THEME_COLOR(hoverGlow, 0x11FFFFFF, 0x11FFFFFF)
    // The bar across the top of a screen: tinted in light, none in dark.
    MERVATO_THEME_COLOR(headerBackground, 0xFFF8FAFC, 0x00000000)
    // The light/dark switch's icon (a sun in dark).
    MERVATO_THEME_COLOR(themeToggleIcon, 0xFF0F172A, 0xFFFBBF24)
    // A dialog's title and text where they are not the card's usual text colours.
    MERVATO_THEME_COLOR(dialogTitle, 0xFF1F2937, 0xFFFFFFFF)
    MERVATO_THEME_COLOR(dialogText, 0xFF475569, 0xFFCBD5E1)
    MERVATO_THEME_COLOR(documentText, 0xFF111827, 0xFFE2E8F0)
    // Fills that are see-through white in dark: a switch's off track, a key, a
    // row divider, a sheet's drag handle, a pressed action, a grey tab bar.
    MERVATO_THEME_COLOR(switchTrackOff, 0xFFCBD5E1, 0x29FFFFFF)
    MERVATO_THEME_COLOR(keyFill, 0xFFE2E8F0, 0x14FFFFFF)
    MERVATO_THEME_COLOR(rowDivider, 0xFFEEEEEE, 0x1AFFFFFF)
    MERVATO_THEME_COLOR(sheetHandle, 0xFFD1D5DB, 0x3DFFFFFF)
    MERVATO_THEME_COLOR(actionFill, 0xFFF8FAFC, 0x0AFFFFFF)
    MERVATO_THEME_COLOR(segmentFill, 0x1F9E9E9E, 0x0DFFFFFF)
    // The cash vault's balance card: its gradient and the income/expense figures on it.
    MERVATO_THEME_COLOR(balanceGradientStart, 0xFF4F46E5, 0xFF312E81)
    MERVATO_THEME_COLOR(balanceGradientEnd, 0xFF6366F1, 0xFF1E3A8A)
    MERVATO_THEME_COLOR(incomeOnAccent, 0xFF6EE7B7, 0xFF6EE7B7)
    MERVATO_THEME_COLOR(expenseOnAccent, 0xFFFCA5A5, 0xFFFCA5A5)
    // The lighter and deeper ends of the accent's gradients.
    MERVATO_THEME_COLOR(accentSoft, 0xFF818CF8, 0xFF818CF8)
    MERVATO_THEME_COLOR(indigoDeep, 0xFF4F46E5, 0xFF4F46E5)
    MERVATO_THEME_COLOR(violetBright, 0xFF8B5CF6, 0xFF8B5CF6)
    // Colours kept the same in both themes (kinds of movements and sales, feature cards).
    MERVATO_THEME_COLOR(materialPurple, 0xFF9C27B0, 0xFF9C27B0)
    MERVATO_THEME_COLOR(materialGrey, 0xFF9E9E9E, 0xFF9E9E9E)
    MERVATO_THEME_COLOR(materialRed, 0xFFF44336, 0xFFF44336)
    MERVATO_THEME_COLOR(materialTeal, 0xFF009688, 0xFF009688)
    MERVATO_THEME_COLOR(materialAmber, 0xFFFFC107, 0xFFFFC107)
    MERVATO_THEME_COLOR(blueGrey, 0xFF607D8B, 0xFF607D8B)
    // The chat and the social page links, in their own colours; the cloud drive's green.
    MERVATO_THEME_COLOR(chatGreen, 0xFF25D366, 0xFF25D366)
    MERVATO_THEME_COLOR(pageBlue, 0xFF1877F2, 0xFF1877F2)
    MERVATO_THEME_COLOR(driveGreen, 0xFF34A853, 0xFF34A853)
    // The medals of the reports' top three.
    MERVATO_THEME_COLOR(medalGold, 0xFFF5B400, 0xFFF5B400)
    MERVATO_THEME_COLOR(medalSilver, 0xFF94A3B8, 0xFF94A3B8)
    MERVATO_THEME_COLOR(medalBronze, 0xFFC2783A, 0xFFC2783A)

    // Type.
    MERVATO_THEME_CONSTANT(QString, fontFamily, QStringLiteral("Tajawal"))
    MERVATO_THEME_CONSTANT(QString, iconFontFamily, QStringLiteral("Material Icons"))
    MERVATO_THEME_CONSTANT(int, fontCaption, 10)
    MERVATO_THEME_CONSTANT(int, fontSmall, 12)
    MERVATO_THEME_CONSTANT(int, fontBody, 14)
    // A step above body text: a row's title, a total, a notice's line.
    MERVATO_THEME_CONSTANT(int, fontBodyPlus, 15)
    MERVATO_THEME_CONSTANT(int, fontBodyLarge, 16)
    MERVATO_THEME_CONSTANT(int, fontTitle, 18)
    MERVATO_THEME_CONSTANT(int, fontTitleLarge, 20)
    MERVATO_THEME_CONSTANT(int, fontHeadline, 24)
    MERVATO_THEME_CONSTANT(int, fontDisplay, 32)

    // Spacing, margins and paddings. The "Plus" steps sit between two steps
    // of the scale (a tight row, a roomy card's padding).
    MERVATO_THEME_CONSTANT(int, spacingXxs, 2)
    MERVATO_THEME_CONSTANT(int, spacingXs, 4)
    MERVATO_THEME_CONSTANT(int, spacingXsPlus, 6)
    MERVATO_THEME_CONSTANT(int, spacingSm, 8)
    MERVATO_THEME_CONSTANT(int, spacingSmPlus, 10)
    MERVATO_THEME_CONSTANT(int, spacingMd, 12)
    MERVATO_THEME_CONSTANT(int, spacingMdPlus, 14)
    MERVATO_THEME_CONSTANT(int, spacingLg, 16)
    MERVATO_THEME_CONSTANT(int, spacingLgPlus, 20)
    MERVATO_THEME_CONSTANT(int, spacingXl, 24)
    MERVATO_THEME_CONSTANT(int, spacingXlPlus, 28)
    MERVATO_THEME_CONSTANT(int, spacingXxl, 32)
    // The inset of a dialog's fields and buttons from its edges.
    MERVATO_THEME_CONSTANT(int, dialogMargin, 22)

    // Corner radii.
    MERVATO_THEME_CONSTANT(int, radiusXs, 8)
    MERVATO_THEME_CONSTANT(int, radiusSm, 12)
    MERVATO_THEME_CONSTANT(int, radiusCard, 16)
    MERVATO_THEME_CONSTANT(int, radiusLg, 20)
    MERVATO_THEME_CONSTANT(int, radiusDialog, 24)
    MERVATO_THEME_CONSTANT(int, radiusSheet, 28)

    // Sizes.
    MERVATO_THEME_CONSTANT(int, controlHeight, 44)
    // A text field's, a combo box's and a field-like picker's (a date) height.
    MERVATO_THEME_CONSTANT(int, fieldHeight, 48)
    // Icon sizes: the glyph of a small badge or a hint (Xxs, Xs), beside a
    // label or in a button (Sm, SmPlus), the usual one, a row's or a field's
    // (Md), a title's or a tile's (Lg, Xl).
    MERVATO_THEME_CONSTANT(int, iconSizeXxs, 12)
    MERVATO_THEME_CONSTANT(int, iconSizeXs, 14)
    MERVATO_THEME_CONSTANT(int, iconSizeSm, 16)
    MERVATO_THEME_CONSTANT(int, iconSizeSmPlus, 18)
    MERVATO_THEME_CONSTANT(int, iconSize, 20)
    MERVATO_THEME_CONSTANT(int, iconSizeMd, 22)
    MERVATO_THEME_CONSTANT(int, iconSizeLg, 24)
    MERVATO_THEME_CONSTANT(int, iconSizeXl, 26)
    // The tinted square (or disc) an icon sits on beside a title or a row's text.
    MERVATO_THEME_CONSTANT(int, iconTileSize, 44)
    MERVATO_THEME_CONSTANT(int, dialogMaxWidth, 550)
    MERVATO_THEME_CONSTANT(int, sheetMaxWidth, 680)
    MERVATO_THEME_CONSTANT(int, tableRowHeight, 44)
    // The tints of the spreadsheet import's numbered columns, in column order.
    Q_PROPERTY(QList<QColor> columnTints READ columnTints CONSTANT)
    // Lines a wheel notch scrolls, as the desktop sets it.
    Q_PROPERTY(int wheelScrollLines READ wheelScrollLines CONSTANT)

public:
    static AppTheme& instance();
    static AppTheme* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return m_dark; }
    static int wheelScrollLines();
    static QList<QColor> columnTints();
    void setDark(bool dark);

    // `color` with its alpha replaced by `alpha` (0..1).
    Q_INVOKABLE static QColor alpha(const QColor& color, qreal alpha);

signals:
    void darkChanged();

private:
    explicit AppTheme(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    bool m_dark = false;
};

} // namespace mervato
