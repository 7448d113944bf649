#pragma once

#include <QList>
#include <QString>
#include <optional>

class Connection;

// The categories of CategoryMaster: listing, adding, renaming and deleting.
// Names are stored exactly as given; keys are 32-bit.
namespace CategoryStore {

struct Category
{
    int id = 0;
    QString name;
};

// Every category, in the order the database gives them.
QList<Category> list(Connection &connection);
// The name of category ID; nothing when it no longer exists.
std::optional<QString> nameOf(Connection &connection, int id);

// The stored name of a category other than EXCEPT that NAME repeats,
// comparing without regard to case (full Unicode upper-casing) and to blanks
// at the ends of NAME; blanks at the ends of a stored name do count. Nothing
// when NAME is new.
std::optional<QString> sameName(Connection &connection, const QString &name, int except = 0);
// Adds NAME as given, untrimmed; false, and nothing added, when sameName().
bool add(Connection &connection, const QString &name);
// Gives category ID the name NAME; false, and nothing changed, when another
// category has that name (sameName()). A category may change its own case.
bool rename(Connection &connection, int id, const QString &name);

bool isInUse(Connection &connection, int id);
// Deletes category ID; false, and nothing deleted, while a task uses it.
bool remove(Connection &connection, int id);

} // namespace CategoryStore
