#pragma once

#include <QByteArray>
#include <optional>
#include <vector>

// An iCalendar text cut into the VTODOs of its VCALENDARs and the rest, so
// that libical can parse one VTODO at a time instead of building the tree of
// a whole large calendar (about twelve bytes per byte of text, and slow to
// free). The cut follows the lines as libical's parser reads them:
// the rest, parsed, is the whole file's tree without those VTODOs, and each
// piece parses to the VTODO the whole parse would hold.
//
// Text whose lines libical might read in a way the cut does not follow
// (a component left open or closed twice, a folded BEGIN or END line, a line
// break of a lone CR, BEGIN or END with parameters) is not cut at all.
class CalendarPieces
{
public:
    struct Piece
    {
        qsizetype begin = 0; // the BEGIN:VTODO line
        qsizetype end = 0;   // just past the END line
        int calendar = 0;    // among the file's top-level BEGIN:VCALENDAR, in order
    };

    // The pieces of TEXT (which holds no NUL), or nothing when it is not
    // cut; with no top-level component at all, nothing either.
    static std::optional<CalendarPieces> cut(const QByteArray &text);

    // The text without the pieces: VCALENDARs with their own properties,
    // VTIMEZONEs and other components, and whatever is outside them.
    const QByteArray &rest() const { return m_rest; }
    // In file order.
    const std::vector<Piece> &pieces() const { return m_pieces; }
    // How many top-level components begin with a plain BEGIN:VCALENDAR.
    int calendars() const { return m_calendars; }

private:
    QByteArray m_rest;
    std::vector<Piece> m_pieces;
    int m_calendars = 0;
};
