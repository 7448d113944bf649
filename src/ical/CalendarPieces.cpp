#include "ical/CalendarPieces.h"

#include <cstring>

namespace {

// libical's parser reads the text a physical line at a time (up to a LF; a
// CR alone ends a line only where no LF follows), joins a line that begins
// with a space or tab to the one before, and takes a line whose property
// name is BEGIN or END, in any case, as a component's start or end; it does
// not compare END's value with BEGIN's.
class Lines
{
public:
    explicit Lines(const QByteArray &text)
        : m_data(text.constData())
        , m_size(text.size())
    {
        // libical skips a byte order mark.
        if (m_size >= 3 && std::memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
            m_pos = 3;
    }

    bool atEnd() const { return m_pos >= m_size; }

    // The next logical line: [begin, end) with the lines joined to it, and
    // its first physical line's text without the line break. False when the
    // line is folded within its first six characters, where a BEGIN or END
    // could hide.
    bool next(qsizetype &begin, qsizetype &end, const char *&first, qsizetype &firstSize, bool &folded)
    {
        begin = m_pos;
        end = physicalEnd(m_pos);
        first = m_data + begin;
        firstSize = end - begin;
        if (firstSize > 0 && first[firstSize - 1] == '\n')
            --firstSize;
        if (firstSize > 0 && first[firstSize - 1] == '\r')
            --firstSize;
        // After an empty line of a lone LF libical joins nothing.
        const bool joins = end - begin > 1 && m_data[end - 1] == '\n';
        folded = false;
        while (joins && end < m_size && (m_data[end] == ' ' || m_data[end] == '\t')) {
            end = physicalEnd(end);
            folded = true;
        }
        m_pos = end;
        return !(folded && firstSize < 6);
    }

private:
    qsizetype physicalEnd(qsizetype from) const
    {
        const void *lf = std::memchr(m_data + from, '\n', size_t(m_size - from));
        return lf ? static_cast<const char *>(lf) - m_data + 1 : m_size;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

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
    Lines lines(text);
    int depth = 0;
    int topLevel = 0;
    bool inPlainCalendar = false;
    std::optional<Piece> open; // a VTODO being read
    qsizetype restFrom = 0;    // the rest not yet copied
    pieces.m_rest.reserve(4096);
    while (!lines.atEnd()) {
        qsizetype begin = 0;
        qsizetype end = 0;
        const char *first = nullptr;
        qsizetype firstSize = 0;
        bool folded = false;
        if (!lines.next(begin, end, first, firstSize, folded))
            return std::nullopt;
        switch (kindOf(first, firstSize)) {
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
