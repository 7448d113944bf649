#pragma once

#include <QByteArray>
#include <QDate>
#include <QStringList>

class Connection;

// The tasks due in a date range, as the export file holds them.
namespace TaskExport {

const QStringList &header();

struct File
{
    QByteArray bytes;
    // The task lines it holds.
    qint64 tasks = 0;
};

// The whole file for the tasks whose due date lies from FROM to TO, both
// included, by due date: the header, then one line per task with its due
// date, subject, start date, category, status and notes, every line ending
// in CRLF. Dates in the US text form, a null value as an empty field, and
// the text as CsvWriter writes it.
File file(Connection &connection, const QDate &from, const QDate &to);

} // namespace TaskExport
