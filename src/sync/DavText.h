#pragma once

#include <QString>
#include <QStringView>

// Text a server wrote (reason phrases, hrefs, display names, certificate
// names) is data: before it reaches a message it loses every control
// character and terminal escape sequence, so that it cannot move a
// terminal's cursor, retitle its window or pose as a line of its own.
namespace DavText {

// TEXT without C0 and C1 controls, DEL, escape sequences and the
// characters that reverse the direction of what follows; tabs and line
// breaks become spaces, and runs of blanks one.
QString plain(QStringView text);
// As plain(), cut to at most MAXLENGTH characters, with "…" where it was cut.
QString shown(QStringView text, qsizetype maxLength = 200);

} // namespace DavText
