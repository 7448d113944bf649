/*
 * Reads and changes CategoryMaster through fixed query texts on the given connection. Names are
 * compared in SQL through the ucase function that the connection registers, and only spaces are
 * trimmed from the given name. Each change opens a Transaction and runs its check and its write
 * inside it. Commit is reached only after both; a failed check returns false before the write.
 */
#include "store/CategoryStore.h"

#include "store/Connection.h"
#include "store/Transaction.h"

namespace CategoryStore {

namespace {

const QString listQuery = QStringLiteral("SELECT CategoryId, Category FROM CategoryMaster");
const QString nameQuery = QStringLiteral("SELECT Category FROM CategoryMaster WHERE CategoryId = ?");
const QString duplicateQuery = QStringLiteral(
    "SELECT Category FROM CategoryMaster WHERE ucase(Category) = ucase(?) AND CategoryId <> ? LIMIT 1");
const QString insertStatement = QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)");
const QString renameStatement = QStringLiteral("UPDATE CategoryMaster SET Category = ? WHERE CategoryId = ?");
const QString useQuery = QStringLiteral("SELECT TaskId FROM TaskMaster WHERE CategoryId = ? LIMIT 1");
const QString deleteStatement = QStringLiteral("DELETE FROM CategoryMaster WHERE CategoryId = ?");

// Blanks only, as the name field's users type them; tabs and the like stay.
QString withoutEndBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Example: "  Home " gives "Home", a leading tab stays as it is, and a name of blanks only
    // gives an empty string.
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

QList<Category> list(Connection &connection)
{
    const ResultSet rows = connection.query(listQuery);
    QList<Category> categories;
    categories.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r)
        categories.append({rows.value(r, 0).toInt(), rows.value(r, 1).toString()});
    return categories;
}

std::optional<QString> nameOf(Connection &connection, int id)
{
    const ResultSet rows = connection.query(nameQuery, {id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.value(0, 0).toString();
}

std::optional<QString> sameName(Connection &connection, const QString &name, int except)
{
    // With the default EXCEPT of 0, every category's name is compared unless one has the key 0.
    const ResultSet rows = connection.query(duplicateQuery, {withoutEndBlanks(name), except});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.value(0, 0).toString();
}

bool add(Connection &connection, const QString &name)
{
    Transaction transaction(connection);
    // Only the check trims: with "HOME" stored, " home" gives false, while a new " Home" is stored
    // with its leading blank.
    if (sameName(connection, name))
        return false;
    connection.execute(insertStatement, {name});
    transaction.commit();
    return true;
}

bool rename(Connection &connection, int id, const QString &name)
{
    Transaction transaction(connection);
    if (sameName(connection, name, id))
        return false;
    connection.execute(renameStatement, {name, id});
    transaction.commit();
    return true;
}

bool isInUse(Connection &connection, int id)
{
    return !connection.query(useQuery, {id}).isEmpty();
}

bool remove(Connection &connection, int id)
{
    Transaction transaction(connection);
    // One task row is enough, since the query stops at LIMIT 1.
    if (isInUse(connection, id))
        return false;
    connection.execute(deleteStatement, {id});
    transaction.commit();
    return true;
}

} // namespace CategoryStore
