#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

class Connection;

// A file that cannot be taken in at all; nothing was changed.
class IcsError : public std::runtime_error
{
public:
    explicit IcsError(const QString &reason)
        : std::runtime_error(reason.toStdString())
        , m_reason(reason)
    {
    }
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// Takes the VTODOs of an iCalendar file into the database, in one
// transaction: a known UID updates its task when the file's copy is newer
// (or has no LAST-MODIFIED), a new one adds a task. Other components are
// counted and left.
namespace IcsImport {

// The file is read into memory at once, and one that is not read a VTODO at
// a time becomes libical's tree of it, about twelve bytes per byte of file;
// an export of 100,000 tasks with reminders is about 51 MB.
inline constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
QString sizeLimitText();

struct Result
{
    int added = 0;
    int updated = 0;
    int unchanged = 0; // the task here is as new or newer
    int skipped = 0;
    int otherComponents = 0; // VEVENT, VJOURNAL, ...
    // One per skipped VTODO: those left aside before libical read the file
    // (CalendarBounds) first, then the others in file order.
    QStringList reasons;
    QStringList categoriesAdded;

    // "Added 2 tasks, updated 1, skipped 0." on one line.
    QString line() const;
    // The line and the first few reasons.
    QString summary(int reasonsShown = 3) const;
};

// How libical reads the file: a VTODO at a time, the rest of each
// VCALENDAR (its VTIMEZONEs wherever they are) first, or as one tree of the
// whole file, as it reads a file whose lines the cut does not follow
// (CalendarPieces). The same tasks, counts and messages either way.
enum class Reading { ByVtodo, Whole };

// Throws IcsError for a file that is not an iCalendar file or goes beyond
// the bounds as a whole (nothing changed), and DbError when the database
// fails (nothing changed either). A component that goes beyond the bounds
// is left aside: a VTODO is skipped with its reason.
Result run(Connection &connection, const QByteArray &bytes, Reading reading = Reading::ByVtodo);

// Reads the file at PATH, whatever its kind (a pipe, a device), and runs
// it; more than the size limit is refused after reading one byte past it.
Result runFile(Connection &connection, const QString &path);

} // namespace IcsImport
