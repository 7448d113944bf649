#pragma once

#include <QString>
#include <QTime>
#include <optional>

// The reminder time as the user types it into the editor.
namespace ReminderTime {

// Reads a time of day: h:mm or h:mm:ss with h from 1 to 12 and AM or PM
// after it (any letter case, one blank before it or none), or a 24-hour
// H:mm with H from 0 to 23. Blanks around the whole text are ignored.
// Seconds are dropped, since reminders fall on whole minutes. Anything
// else, a date included, gives no time.
std::optional<QTime> read(const QString &text);

// The minute a reminder is stored at: never midnight itself, which
// becomes 12:01 AM.
QTime savedMinute(const QTime &time);

} // namespace ReminderTime
