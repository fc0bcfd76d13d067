/*
 * Holds a fixed country list, built on first use, and finds entries in it by equality or by the
 * start of a phone number. Results are positions in that list, so its order is part of what
 * callers see. CountriesQml hands the same list and positions to QML as variants and ints.
 */
#include "countries.h"

namespace mervato {

namespace {

// A flag emoji from the two letters of an ISO 3166 country code.
QString flagOf(const char code[2])
{
    // Each capital letter becomes its regional indicator: 'E' is 4 after 'A', so U+1F1EA, and "EG"
    // gives the pair shown as Egypt's flag. A lowercase letter would land outside that range.
    QString flag;
    for (int i = 0; i < 2; ++i) {
        const char32_t indicator = 0x1F1E6 + char32_t(code[i] - 'A');
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

QList<Country> buildCountries()
{
    struct Row {
        const char16_t* name;
        const char* dialCode;
        const char code[3];
    };
    // The first row is the default country. No dial code here begins another; a longer code that
    // did begin with a listed one would have to stand before it, since splitDialCode() stops at
    // the first match.
    static const Row rows[] = {
        {u"مصر", "+20", "EG"},        {u"السعودية", "+966", "SA"}, {u"الإمارات", "+971", "AE"},
        {u"الكويت", "+965", "KW"},    {u"قطر", "+974", "QA"},      {u"عُمان", "+968", "OM"},
        {u"البحرين", "+973", "BH"},   {u"الأردن", "+962", "JO"},   {u"العراق", "+964", "IQ"},
        {u"اليمن", "+967", "YE"},     {u"فلسطين", "+970", "PS"},   {u"لبنان", "+961", "LB"},
        {u"سوريا", "+963", "SY"},     {u"ليبيا", "+218", "LY"},    {u"تونس", "+216", "TN"},
        {u"الجزائر", "+213", "DZ"},   {u"المغرب", "+212", "MA"},   {u"السودان", "+249", "SD"},
        {u"موريتانيا", "+222", "MR"}, {u"جيبوتي", "+253", "DJ"},   {u"الصومال", "+252", "SO"},
        {u"جزر القمر", "+269", "KM"},
    };
    QList<Country> list;
    list.reserve(std::size(rows));
    for (const Row& row : rows)
        list.append({QString::fromUtf16(row.name), QString::fromLatin1(row.dialCode), flagOf(row.code)});
    return list;
}

} // namespace

const QList<Country>& countries()
{
    static const QList<Country> list = buildCountries();
    return list;
}

const Country& defaultCountry()
{
    return countries().constFirst();
}

qsizetype indexOfCountry(const Country& country)
{
    return countries().indexOf(country);
}

DialSplit splitDialCode(const QString& phone)
{
    const QList<Country>& list = countries();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // "+201001234567" gives position 0 and "1001234567". The plus is part of the match, so
        // "00201001234567" fits no country and comes back whole.
        if (phone.startsWith(list.at(i).dialCode))
            return {i, phone.mid(list.at(i).dialCode.size())};
    }
    return {-1, phone};
}

QVariantMap CountriesQml::splitDialCode(const QString& phone) const
{
    // The qualified name reaches the free function; the bare one would find this member.
    const DialSplit split = mervato::splitDialCode(phone);
    return {{QStringLiteral("country"), int(split.country)}, {QStringLiteral("rest"), split.rest}};
}

QVariantList CountriesQml::all() const
{
    QVariantList list;
    for (const Country& country : countries())
        list.append(QVariant::fromValue(country));
    return list;
}

int CountriesQml::indexOf(const QString& name, const QString& dialCode) const
{
    return int(indexOfCountry({name, dialCode, {}}));
}

} // namespace mervato
