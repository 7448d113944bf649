#pragma once

#include "store/ResultSet.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>

class Connection;

// The tasks due in a date range, as the export file holds them.
namespace TaskExport {

const QStringList &header();

// The tasks whose due date lies from FROM to TO, both included, by due date.
ResultSet query(Connection &connection, const QDate &from, const QDate &to);
// One row of the file per task: due date, subject, start date, category,
// status and notes. Dates in the US text form, a null value as an empty
// field, and every comma of the notes made a blank.
QList<QStringList> rows(const ResultSet &tasks);
// The whole file for the range.
QByteArray file(Connection &connection, const QDate &from, const QDate &to);

} // namespace TaskExport
