#pragma once

#include <QStringList>

class Connection;

// The four tables the program needs, and the statements that make them.
namespace Schema {

const QStringList &tables();
// Statements creating the tables and their indexes in an empty file.
const QStringList &createStatements();
// Throws a DbError ("no such table: ...") when a table is missing.
void check(Connection &connection);

} // namespace Schema
