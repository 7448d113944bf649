#pragma once

#include <QByteArray>
#include <libical/ical.h>

// libical's parse of a text, as icalparser_parse_string parses it, with a
// line source that looks for each line break once: libical's own looks
// for the next LF from each 79-byte piece, which for a long line, or for a
// text whose lines end in CRs alone, takes time that grows with the square
// of its length.
namespace IcalParse {

// TEXT's component (an XROOT for several), or null; the caller owns it.
// TEXT ends at its first NUL, as a C string would.
icalcomponent *parse(const QByteArray &text);
icalcomponent *parse(const char *text, qsizetype size);

} // namespace IcalParse
