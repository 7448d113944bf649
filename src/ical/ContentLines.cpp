/*
 * Splits iCalendar text into unfolded content lines the way libical's reader takes them, and tells
 * BEGIN and END lines apart. nextPiece cuts the raw pieces: up to the last LF, each piece ends at
 * an LF; after it, each ends at a CR, at most 79 bytes at a time, or at the end of the text. next
 * joins a piece to the line before it when that line ended with an LF and the piece starts with a
 * space or tab, and keeps one piece read ahead for the next call. As bytes are appended, classify
 * runs a small state machine over the start of the line.
 */
#include "ical/ContentLines.h"

#include <algorithm>
#include <cstring>

namespace {

// libical's read buffer holds 79 bytes and the NUL.
constexpr qsizetype pieceBytes = 79;

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The blanks libical drops after a property name (iswspace of a byte in the
// C and UTF-8 locales).
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

ContentLines::ContentLines(const QByteArray &text)
    : m_data(text.constData())
{
    const void *nul = std::memchr(m_data, '\0', size_t(text.size()));
    // Bytes from the first NUL onward are never read.
    m_size = nul ? static_cast<const char *>(nul) - m_data : text.size();
    // If the text has no LF at all, m_lastLf is -1 and every piece is cut by CRs.
    m_lastLf = QByteArrayView(m_data, m_size).lastIndexOf('\n');
    if (m_size >= 3 && std::memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
        m_pos = 3;
}

bool ContentLines::nextPiece(Piece &piece)
{
    if (m_pos >= m_size)
        return false;
    piece = Piece{m_pos, 0, false};
    if (m_pos <= m_lastLf) {
        // A piece cut at 79 bytes is only read on with the next one.
        const void *lf = std::memchr(m_data + m_pos, '\n', size_t(m_lastLf + 1 - m_pos));
        // The search always finds an LF, since one lies at or before m_lastLf.
        piece.size = static_cast<const char *>(lf) - (m_data + m_pos) + 1;
    } else {
        // The CR found last serves every piece up to it; the text is searched again only once that
        // CR is passed.
        if (m_nextCr < m_pos) {
            const void *cr = std::memchr(m_data + m_pos, '\r', size_t(m_size - m_pos));
            m_nextCr = cr ? static_cast<const char *>(cr) - m_data : m_size;
        }
        if (m_nextCr < m_size) {
            // A CR at offset 200, with a piece starting at 0, gives pieces of 79, 79 and 43 bytes,
            // the last one ending just past the CR.
            piece.size = std::min(m_nextCr + 1 - m_pos, pieceBytes);
            piece.lastIsLf = true;
        } else {
            piece.size = m_size - m_pos;
        }
    }
    m_pos += piece.size;
    return true;
}

void ContentLines::append(const Piece &piece, qsizetype from)
{
    if (from >= piece.size)
        return;
    m_line->length += piece.size - from;
    // The CRs and LF at the piece's end may still go with a continuation:
    // they are classified only once something follows them.
    const bool lf = byteAt(piece, piece.size - 1) == '\n';
    qsizetype run = lf ? piece.size - 1 : piece.size;
    const qsizetype crsEnd = run;
    while (run > from && byteAt(piece, run - 1) == '\r')
        --run;
    // CRs held from earlier pieces are known to stay in the line only once something other than a
    // line break follows them, so they are classified first, in order.
    if (run > from) {
        classifyHeld();
        for (qsizetype i = from; i < run && m_phase != Phase::Decided; ++i)
            classify(byteAt(piece, i));
        m_trailingCrs = 0;
    }
    m_trailingCrs += crsEnd - run;
    m_endsWithLf = lf;
}

void ContentLines::removeLast()
{
    if (m_endsWithLf)
        m_endsWithLf = false;
    else
        --m_trailingCrs;
    --m_line->length;
}

void ContentLines::classifyHeld()
{
    // Past a value's worth, more blanks change nothing.
    const qsizetype enough = qsizetype(std::tuple_size_v<decltype(Line::valueBytes)>);
    for (qsizetype i = 0; i < m_trailingCrs && i <= enough && m_phase != Phase::Decided; ++i)
        classify('\r');
}

void ContentLines::classify(char c)
{
    static constexpr char begin[] = "BEGIN";
    static constexpr char end[] = "END";
    switch (m_phase) {
    case Phase::Word: {
        const char *word = m_couldBegin ? begin : end;
        if (m_matched == 0) {
            m_couldBegin = upper(c) == 'B';
            m_couldEnd = upper(c) == 'E';
            word = m_couldBegin ? begin : end;
        }
        if ((!m_couldBegin && !m_couldEnd) || upper(c) != word[m_matched]) {
            m_phase = Phase::Decided;
            return;
        }
        if (word[++m_matched] == '\0')
            m_phase = Phase::Blanks;
        return;
    }
    case Phase::Blanks:
        if (isBlank(c))
            return;
        m_phase = Phase::Decided;
        // For example, "end ;x" matches END, skips the blank, and on ';' becomes End with no
        // value. Only BEGIN followed by ':' goes on to collect value bytes.
        if (c == ':' || c == ';') {
            m_line->kind = m_couldBegin ? Kind::Begin : Kind::End;
            if (m_couldBegin && c == ':')
                m_phase = Phase::Value;
        }
        return;
    case Phase::Value:
        m_line->valueBytes[size_t(m_line->valueSize++)] = c;
        if (m_line->valueSize == qsizetype(m_line->valueBytes.size()))
            m_phase = Phase::Decided;
        return;
    case Phase::Decided:
        return;
    }
}

bool ContentLines::next(Line &line)
{
    line = Line{};
    m_line = &line;
    m_trailingCrs = 0;
    m_endsWithLf = false;
    m_phase = Phase::Word;
    m_matched = 0;
    m_couldBegin = true;
    m_couldEnd = true;
    bool started = false;
    bool continuation = false;
    for (;;) {
        if (m_hasPending) {
            m_hasPending = false;
            if (!started) {
                started = true;
                line.begin = m_pending.begin;
                line.firstEnd = m_pending.begin + m_pending.size;
            }
            if (continuation) {
                continuation = false;
                // Unfolding drops the line break before the fold (the LF and one CR, if present)
                // and the blank that starts the continuation.
                removeLast();
                if (m_trailingCrs > 0)
                    removeLast();
                append(m_pending, 1);
                line.folded = true;
            } else {
                append(m_pending, 0);
            }
            line.end = m_pending.begin + m_pending.size;
        }
        Piece piece;
        if (!nextPiece(piece)) {
            if (line.length > 0)
                break;
            m_line = nullptr;
            return false;
        }
        m_pending = piece;
        m_hasPending = true;
        const char first = byteAt(piece, 0);
        // A line made of a lone LF is never continued. A piece that does not continue the line
        // stays pending and starts the next line.
        if (line.length > 1 && m_endsWithLf && (first == ' ' || first == '\t'))
            continuation = true;
        else
            break;
    }
    if (line.length > 1 && m_endsWithLf) {
        removeLast();
        if (m_trailingCrs > 0)
            removeLast();
    }
    // CRs still held at this point are part of the line's content.
    classifyHeld();
    m_line = nullptr;
    // libical's first line is an empty one, before any piece.
    return started || next(line);
}
