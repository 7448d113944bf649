#pragma once

#include <QString>
#include <QStringList>

// Creates a new, ready database file: the four tables, their indexes, the
// statuses and a few starting categories. Never touches an existing file.
namespace NewDatabase {

const QStringList &statuses();
const QStringList &startingCategories();

// Throws DbError when PATH exists or the file cannot be made. The file is
// built under a scratch name beside PATH and only then given its name.
void create(const QString &path);

} // namespace NewDatabase
