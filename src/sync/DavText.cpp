#include "sync/DavText.h"

namespace {

constexpr char16_t esc = 0x1b;
constexpr char16_t bel = 0x07;
constexpr char16_t stringTerminator = 0x9c;

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// Embedding, override and isolate marks: shown text would read backwards.
bool turnsDirection(char16_t c)
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// The end of a control string (OSC, DCS, SOS, PM, APC) starting at I: after
// its BEL or string terminator, or the end of the text.
qsizetype afterControlString(QStringView text, qsizetype i)
{
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == bel || c == stringTerminator)
            return i + 1;
        if (c == esc && i + 1 < text.size() && text[i + 1] == QLatin1Char('\\'))
            return i + 2;
    }
    return i;
}

// The end of a control sequence's parameters and final byte from I.
qsizetype afterControlSequence(QStringView text, qsizetype i)
{
    while (i < text.size() && text[i].unicode() >= 0x20 && text[i].unicode() <= 0x3f)
        ++i;
    return i < text.size() && text[i].unicode() >= 0x40 && text[i].unicode() <= 0x7e ? i + 1 : i;
}

// The end of the escape sequence whose ESC is at I.
qsizetype afterEscape(QStringView text, qsizetype i)
{
    ++i;
    if (i >= text.size())
        return i;
    const char16_t c = text[i].unicode();
    if (c == u'[')
        return afterControlSequence(text, i + 1);
    if (c == u']' || c == u'P' || c == u'X' || c == u'^' || c == u'_')
        return afterControlString(text, i + 1);
    // Intermediate bytes, then one final byte.
    while (i < text.size() && text[i].unicode() >= 0x20 && text[i].unicode() <= 0x2f)
        ++i;
    return i < text.size() && text[i].unicode() >= 0x30 && text[i].unicode() <= 0x7e ? i + 1 : i;
}

} // namespace

namespace DavText {

QString plain(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool blank = true; // no blank at the start, and none twice
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (c == esc) {
            i = afterEscape(text, i);
            continue;
        }
        if (c == 0x9b) {
            i = afterControlSequence(text, i + 1);
            continue;
        }
        if (c == 0x90 || c == 0x9d || c == 0x98 || c == 0x9e || c == 0x9f) {
            i = afterControlString(text, i + 1);
            continue;
        }
        ++i;
        const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
        if (space) {
            if (!blank)
                result += QLatin1Char(' ');
            blank = true;
        } else if (!isControl(c) && !turnsDirection(c)) {
            result += QChar(c);
            blank = false;
        }
    }
    if (result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result;
}

QString shown(QStringView text, qsizetype maxLength)
{
    QString result = plain(text);
    if (result.size() <= maxLength)
        return result;
    qsizetype cut = maxLength - 1;
    if (cut > 0 && result[cut - 1].isHighSurrogate())
        --cut;
    result.truncate(cut);
    return result + QChar(0x2026);
}

} // namespace DavText
