#pragma once

#include <QByteArray>
#include <QDate>
#include <QStringList>

class Connection;

// The tasks due in a date range, as the export file holds them.
namespace TaskExport {

const QStringList &header();

// The whole file for the tasks whose due date lies from FROM to TO, both
// included, by due date: the header, then one line per task with its due
// date, subject, start date, category, status and notes. Dates in the US
// text form, a null value as an empty field, every comma of the notes made
// a blank, and the file's lines as CsvWriter writes them, in UTF-8.
QByteArray file(Connection &connection, const QDate &from, const QDate &to);

} // namespace TaskExport
