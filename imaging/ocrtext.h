#pragma once

#include <QString>

class QRegularExpression;

// Pieces shared by the text clean-up and the guesses.
namespace OcrText {

// Characters that carry meaning in a reading: Hangul syllables, Latin letters,
// digits, circled digits and superscripts.
const QString& meanCls();
// Non-overlapping matches of rx in text, left to right.
int countRe(const QString& text, const QRegularExpression& rx);

} // namespace OcrText
