// The answers the sync client parses: any bytes as a WebDAV multistatus,
// and the calendar data in it read as the sync reads a server object.
// Nothing beyond the bounds reaches libical and a refused object is never
// a task; the lines checked are the lines libical reads; a task read is
// written back as a merge writes it, field by field into the server's
// copy, and that copy reads back as the same task (its dates aside where
// libical cannot print its zone back).

#include "FuzzCheck.h"
#include "LibicalLines.h"
#include "ical/CalendarBounds.h"
#include "ical/IcalPtr.h"
#include "ical/VtodoFields.h"
#include "ical/VtodoMapping.h"
#include "sync/Multistatus.h"

#include <QDateTime>
#include <cstddef>
#include <cstdint>

namespace {

// A server object as the sync's own reader reads it.
struct Read
{
    IcalComponentPtr calendar;
    icalcomponent *vtodo = nullptr;
    bool damaged = false;
    std::optional<VtodoTask> task;
};

Read read(const QString &calendarData)
{
    Read read;
    read.vtodo = VtodoFields::firstVtodo(calendarData, read.calendar, &read.damaged);
    FUZZ_CHECK(!(read.damaged && read.vtodo));
    if (read.vtodo) {
        VtodoMapping::ReadContext context;
        context.calendar = read.calendar.get();
        read.task = VtodoMapping::fromVtodo(read.vtodo, context).task;
    }
    return read;
}

void readObject(const QString &calendarData)
{
    const QByteArray text = calendarData.toUtf8();
    FUZZ_CHECK(LibicalLines::agree(text));
    const Read first = read(calendarData);
    if (!CalendarBounds::refusal(text).isEmpty())
        FUZZ_CHECK(first.damaged);
    if (!first.task)
        return;

    VtodoMapping::WriteContext context;
    context.stamp = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    VtodoFields::patch(first.vtodo, *first.task, VtodoFields::names(), context);
    char *printed = icalcomponent_as_ical_string_r(first.calendar.get());
    const QString copy = QString::fromUtf8(printed);
    icalmemory_free_buffer(printed);

    const Read back = read(copy);
    FUZZ_CHECK(!back.damaged);
    FUZZ_CHECK(back.task.has_value());
    FUZZ_CHECK(back.task->uid == first.task->uid);
    // A date in a zone libical cannot print back as it read it (an offset
    // past a day, say) may move; every other field reads back as written.
    QMap<QString, QString> written = VtodoFields::of(*first.task);
    QMap<QString, QString> readBack = VtodoFields::of(*back.task);
    for (const char *zoned : {"DTSTART", "DUE"}) {
        written.remove(QLatin1String(zoned));
        readBack.remove(QLatin1String(zoned));
    }
    FUZZ_CHECK(readBack == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Multistatus answer =
        Multistatus::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const DavResponse &response : answer.responses) {
        FUZZ_CHECK(response.hasCalendarData || response.calendarData.isEmpty());
        if (response.hasCalendarData)
            readObject(response.calendarData);
    }
    return 0;
}
