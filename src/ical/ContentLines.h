#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>

// An iCalendar text read into content lines exactly as libical's parser
// reads it from a string, in one pass: what Dayloom checks before libical
// sees a text has to see the lines libical will see.
//
// libical takes the text up to its first NUL (after a byte order mark) in
// pieces of at most 79 bytes, each ending at a LF; after the last LF a CR
// ends a piece instead and is read as a LF, and a piece cut at 79 bytes
// there has its last byte read as a LF as well. A piece that begins with a
// space or tab after a line of more than one byte ending in a LF continues
// that line: the LF, a CR before it, and the space or tab go. A line's
// property name ends at its first colon or semicolon, blanks after it
// dropped; BEGIN and END, in any case, begin and end a component.
class ContentLines
{
public:
    enum class Kind { Other, Begin, End };

    struct Line
    {
        qsizetype begin = 0;    // where its first piece begins in the text
        qsizetype end = 0;      // just past its last piece
        qsizetype firstEnd = 0; // just past its first physical line
        qsizetype length = 0;   // in bytes, unfolded, without its line break
        bool folded = false;    // continued by at least one more piece
        Kind kind = Kind::Other;
        // After BEGIN and its colon: the value's first bytes, enough to
        // name the component.
        QByteArrayView value() const { return QByteArrayView(valueBytes.data(), valueSize); }
        std::array<char, 32> valueBytes{};
        qsizetype valueSize = 0;
    };

    explicit ContentLines(const QByteArray &text);

    // The next line, or false at the end of the text.
    bool next(Line &line);

private:
    struct Piece
    {
        qsizetype begin = 0;
        qsizetype size = 0;
        bool lastIsLf = false; // the last byte is read as a LF whatever it is
    };

    bool nextPiece(Piece &piece);
    char byteAt(const Piece &piece, qsizetype i) const
    {
        return i == piece.size - 1 && piece.lastIsLf ? '\n' : m_data[piece.begin + i];
    }
    void append(const Piece &piece, qsizetype from);
    void removeLast();
    void classify(char c);
    void classifyHeld();

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    qsizetype m_lastLf;
    qsizetype m_nextCr = -1; // the next CR at or after m_pos once looked for
    bool m_hasPending = false;
    Piece m_pending;

    // The line being read: its length, and the CRs and LF at its end that a
    // continuation may still take away, not yet classified.
    Line *m_line = nullptr;
    qsizetype m_trailingCrs = 0;
    bool m_endsWithLf = false;

    // The property name and value, read a byte at a time until decided.
    enum class Phase { Word, Blanks, Value, Decided };
    Phase m_phase = Phase::Word;
    int m_matched = 0;
    bool m_couldBegin = true;
    bool m_couldEnd = true;
};
