#include "ical/CalendarText.h"

#include "ical/IcalPtr.h"

namespace {

QByteArray printed(icalcomponent *component)
{
    char *text = icalcomponent_as_ical_string_r(component);
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

} // namespace

CalendarText::CalendarText(const QByteArray &product)
{
    // libical prints a component as BEGIN, its properties, its components
    // in order, then END: the empty calendar, split before its END, holds
    // the text that comes before and after them.
    IcalComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(product.constData()));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    m_text = printed(calendar.get());
    const QByteArray end = QByteArrayLiteral("END:VCALENDAR\r\n");
    Q_ASSERT(m_text.endsWith(end));
    m_end = m_text.right(end.size());
    m_text.chop(end.size());
}

void CalendarText::reserve(qsizetype count)
{
    // A VTODO with an alarm and a line of notes.
    constexpr qsizetype usualSize = 512;
    m_text.reserve(m_text.size() + count * usualSize);
}

void CalendarText::add(icalcomponent *component)
{
    const IcalComponentPtr owned(component);
    char *text = icalcomponent_as_ical_string_r(component);
    m_text.append(text);
    icalmemory_free_buffer(text);
}

QByteArray CalendarText::finish()
{
    m_text.append(m_end);
    return std::move(m_text);
}
