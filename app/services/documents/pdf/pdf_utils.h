#pragma once
// Text cleaning and number writing for documents.
//
// Every name, note, unit, label and shop text that a document lays out goes
// through fixArabic(): it unifies line breaks and spaces, folds Persian
// letters and Eastern digits, strips diacritics and invisible characters,
// writes a word-final yeh as alef maksura and drops every character the
// document fonts do not carry. It never reorders characters: direction and
// joining are the text layout's job.
#include <QString>

namespace mervato::pdf {

// What an absent or blank text prints as.
inline const QString kBlank = QStringLiteral("---");

// Cleans a text that may hold several lines; absent or blank gives "---".
QString fixArabic(const QString& text);
// A name (of a product, a customer, a supplier) as documents lay it out:
// at most names::kMaxLength characters. A longer name, stored before names
// were bounded, is cut and ends in "..." (the document fonts carry no "…"),
// so that it wraps into a few lines of a cell or a header and never needs
// more than a page. shortName() cuts, fixName() cuts and cleans.
QString shortName(const QString& name);
QString fixName(const QString& name);
// Cleans one line; a blank line gives the empty text.
QString fixSingleLineArabic(const QString& line);
// Turns a yeh that ends a word (followed by anything outside the Arabic block,
// or by the end of the text) into alef maksura.
QString cleanArabicPdfText(const QString& text);

// Wraps every left-to-right run that holds a digit (dates, times, amounts,
// phones, barcodes, invoice numbers) in a left-to-right isolate pair, so
// that right-to-left text around it cannot reorder its parts. A run that
// starts with a sign also gets a left-to-right mark, so the sign of a
// negative amount stands in front of it in cards and cells alike.
QString isolateNumbers(const QString& text);

// Makes `text` usable as one file-name component: path separators, control
// characters and characters that file systems or shells treat specially become
// "_", leading dots are dropped, and the result is at most 80 characters.
// Arabic and other letters stay. An empty text stays empty; a text that
// cleans down to nothing gives "_".
QString safeFileNamePart(const QString& text);

// Cuts `fileName` so that its UTF-8 form takes at most `maxBytes` bytes (the
// longest name file systems take for one file), keeping its extension and
// cutting only between whole characters (a letter with its marks, a
// surrogate pair).
QString fitFileNameBytes(const QString& fileName, int maxBytes = 255);

} // namespace mervato::pdf
