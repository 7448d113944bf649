#pragma once

#include <QByteArray>
#include <libical/ical.h>

// One VCALENDAR's text, built a component at a time: each is printed by
// libical as it comes and freed at once, so that a large calendar never
// exists as one tree (libical's tree takes about ten times the text's
// memory). The text is the one libical prints for the whole tree.
class CalendarText
{
public:
    // The calendar's own properties, PRODID naming PRODUCT, VERSION:2.0.
    explicit CalendarText(const QByteArray &product);

    // Room for COUNT more components of the usual size: the text of a large
    // calendar is not copied as it grows.
    void reserve(qsizetype count);
    // Prints COMPONENT inside the calendar and frees it.
    void add(icalcomponent *component);
    QByteArray finish();

private:
    QByteArray m_text;
    QByteArray m_end;
};
