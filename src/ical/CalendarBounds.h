#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// What Dayloom gives libical, checked on the text before libical sees it:
// libical builds and frees its tree recursively, so that a few hundred
// thousand nested components overflow the stack, and reads a long line in
// time that grows with its square. The lines are read as libical reads
// them (ContentLines).
namespace CalendarBounds {

// A task nests three deep (VCALENDAR, VTODO, VALARM), a time zone as much.
inline constexpr int maxDepth = 16;
// A content line, unfolded, without its line break.
inline constexpr qsizetype maxLineBytes = 1024 * 1024;
QString lineLimitText();

// A component inside a top-level one (a VTODO in a VCALENDAR) that goes
// beyond the bounds, and is left aside whole.
struct LeftAside
{
    QByteArray name;         // as its BEGIN names it, in upper case; "COMPONENT" when unusual
    bool inCalendar = false; // inside a top-level VCALENDAR
    // "the VTODO on line 4: its components nest more than 16 levels deep"
    QString reason;
};

struct Screened
{
    QByteArray text; // the text without the components left aside
    std::vector<LeftAside> leftAside; // in text order
    // Why the text as a whole goes beyond the bounds (a long line outside
    // any such component, or one that is never closed); empty when it
    // does not.
    QString refusal;
};

// TEXT with what goes beyond the bounds cut out, a component at a time.
Screened screen(const QByteArray &text);

// Why TEXT, one calendar object, goes beyond the bounds, as a sentence;
// empty when libical may read it.
QString refusal(const QByteArray &text);

} // namespace CalendarBounds
