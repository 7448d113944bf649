#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// A query's result, read whole: the row count is known before the first
// row is looked at, and no statement stays open behind it. Copies share
// the rows, so a copy costs nothing whatever the result's size.
class ResultSet
{
public:
    ResultSet() = default;
    explicit ResultSet(QStringList columns)
        : m_columns(std::move(columns))
    {
    }

    int rowCount() const { return m_columns.isEmpty() ? 0 : int(m_size / m_columns.size()); }
    int columnCount() const { return int(m_columns.size()); }
    bool isEmpty() const { return m_size == 0; }
    const QStringList &columns() const { return m_columns; }

    const QVariant &value(int row, int column) const
    {
        const qsizetype at = qsizetype(row) * m_columns.size() + column;
        return (*m_chunks)[size_t(at / chunkCells)][size_t(at % chunkCells)];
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

    // Adds the next cell, row by row, made in place from VALUE.
    template<typename T>
    void append(T &&value)
    {
        if (!m_chunks)
            m_chunks = std::make_shared<Chunks>();
        else if (m_chunks.use_count() > 1)
            m_chunks = std::make_shared<Chunks>(*m_chunks);
        if (m_size % chunkCells == 0) {
            m_chunks->emplace_back();
            m_chunks->back().reserve(size_t(chunkCells));
        }
        m_chunks->back().emplace_back(std::forward<T>(value));
        ++m_size;
    }

private:
    // Cells are kept in blocks of one size instead of one growing array: a
    // large result needs no copying as it grows, and the blocks of one
    // result are reused for the next instead of going back to the system.
    static constexpr qsizetype chunkCells = 2048;
    using Chunks = std::vector<std::vector<QVariant>>;
    QStringList m_columns;
    std::shared_ptr<Chunks> m_chunks;
    qsizetype m_size = 0;
};
