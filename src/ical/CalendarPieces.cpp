#include "ical/CalendarPieces.h"

#include "ical/ContentLines.h"

#include <cstring>

namespace {

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Whether TEXT begins with WORD (upper case), ignoring ASCII case.
bool startsWith(const char *text, qsizetype size, const char *word)
{
    const qsizetype length = qsizetype(std::strlen(word));
    if (size < length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (upper(text[i]) != word[i])
            return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Whether the line, its trailing blanks dropped as libical drops them, is
// exactly LINE (upper case), ignoring ASCII case.
bool isPlain(const char *text, qsizetype size, const char *line)
{
    while (size > 0 && isBlank(text[size - 1]))
        --size;
    return size == qsizetype(std::strlen(line)) && startsWith(text, size, line);
}

enum class Kind { Other, Begin, End, Unusual };

// BEGIN or END by its property name, as libical finds it: the name ends at
// the first colon or semicolon (none can be quoted before it).
Kind kindOf(const char *text, qsizetype size)
{
    if (startsWith(text, size, "BEGIN") && size > 5) {
        if (text[5] == ':')
            return Kind::Begin;
        if (text[5] == ';')
            return Kind::Unusual;
    }
    if (startsWith(text, size, "END") && size > 3) {
        if (text[3] == ':')
            return Kind::End;
        if (text[3] == ';')
            return Kind::Unusual;
    }
    return Kind::Other;
}

} // namespace

std::optional<CalendarPieces> CalendarPieces::cut(const QByteArray &text)
{
    // After the last LF libical breaks lines at CRs as well.
    const qsizetype lastLf = text.lastIndexOf('\n');
    if (text.indexOf('\r', lastLf + 1) >= 0)
        return std::nullopt;

    CalendarPieces pieces;
    ContentLines lines(text);
    ContentLines::Line line;
    int depth = 0;
    int topLevel = 0;
    bool inPlainCalendar = false;
    std::optional<Piece> open; // a VTODO being read
    qsizetype restFrom = 0;    // the rest not yet copied
    pieces.m_rest.reserve(4096);
    while (lines.next(line)) {
        const qsizetype begin = line.begin;
        const qsizetype end = line.end;
        const bool folded = line.folded;
        // BEGIN and END are told by the first physical line: one folded
        // within its first six characters, where they could hide, is left
        // to libical.
        const char *first = text.constData() + begin;
        qsizetype firstSize = line.firstEnd - begin;
        if (firstSize > 0 && first[firstSize - 1] == '\n')
            --firstSize;
        if (firstSize > 0 && first[firstSize - 1] == '\r')
            --firstSize;
        if (folded && firstSize < 6)
            return std::nullopt;
        const Kind kind = kindOf(first, firstSize);
        // Nor one libical reads as BEGIN or END the first line does not
        // plainly show (blanks before the colon).
        if (kind == Kind::Other && line.kind != ContentLines::Kind::Other)
            return std::nullopt;
        switch (kind) {
        case Kind::Unusual:
            return std::nullopt;
        case Kind::Other:
            break;
        case Kind::Begin:
            if (depth == 0) {
                ++topLevel;
                inPlainCalendar = !folded && isPlain(first, firstSize, "BEGIN:VCALENDAR");
                if (inPlainCalendar)
                    ++pieces.m_calendars;
            } else if (depth == 1 && inPlainCalendar && !folded && isPlain(first, firstSize, "BEGIN:VTODO")) {
                open = Piece{begin, 0, pieces.m_calendars - 1};
            }
            ++depth;
            break;
        case Kind::End:
            // libical's own handling of an END without its BEGIN is left to it.
            if (--depth < 0)
                return std::nullopt;
            if (depth == 1 && open) {
                open->end = end;
                pieces.m_rest.append(text.constData() + restFrom, open->begin - restFrom);
                restFrom = end;
                pieces.m_pieces.push_back(*open);
                open.reset();
            }
            break;
        }
    }
    // A component left open is dropped by libical without a word: the file's
    // own check finds it in the whole tree.
    if (depth != 0 || topLevel == 0)
        return std::nullopt;
    pieces.m_rest.append(text.constData() + restFrom, text.size() - restFrom);
    return pieces;
}
