#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// A query's result, read whole: the row count is known before the first
// row is looked at, and no statement stays open behind it.
class ResultSet
{
public:
    ResultSet() = default;
    ResultSet(QStringList columns, QVariantList cells)
        : m_columns(std::move(columns))
        , m_cells(std::move(cells))
    {
    }

    int rowCount() const { return m_columns.isEmpty() ? 0 : int(m_cells.size() / m_columns.size()); }
    int columnCount() const { return int(m_columns.size()); }
    bool isEmpty() const { return m_cells.empty(); }
    const QStringList &columns() const { return m_columns; }

    const QVariant &value(int row, int column) const
    {
        return m_cells[qsizetype(row) * m_columns.size() + column];
    }

    // Column names match without regard to letter case.
    int columnIndex(const QString &name) const
    {
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QVariant value(int row, const QString &column) const
    {
        const int index = columnIndex(column);
        return index < 0 ? QVariant() : value(row, index);
    }

private:
    QStringList m_columns;
    // A QList grows by reallocating in place, without moving each value.
    QVariantList m_cells;
};
