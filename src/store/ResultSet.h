#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// A query's result, read whole: the row count is known before the first
// row is looked at, and no statement stays open behind it.
//
// Values are kept as the database gave them (texts in UTF-8) and made into
// a QVariant when asked for: a large result costs little more to read than
// stepping its statement, and a grid shows only the cells it paints. Copies
// share the rows, so a copy costs nothing whatever the result's size.
class ResultSet
{
public:
    ResultSet() = default;
    explicit ResultSet(QStringList columns);

    int rowCount() const { return m_columns.isEmpty() ? 0 : int(m_size / m_columns.size()); }
    int columnCount() const { return int(m_columns.size()); }
    bool isEmpty() const { return m_size == 0; }
    const QStringList &columns() const { return m_columns; }

    // Null, a qint64, a double, a QString or a QByteArray.
    QVariant value(int row, int column) const;
    // Column names match without regard to letter case.
    int columnIndex(const QString &name) const;
    QVariant value(int row, const QString &column) const;

    // Without making a QVariant.
    bool isNull(int row, int column) const { return cell(row, column).kind == Null; }
    bool isText(int row, int column) const { return cell(row, column).kind == Text; }
    // A text cell's UTF-8 bytes as stored; empty for any other kind.
    QByteArrayView utf8(int row, int column) const;

    // The next cell, row by row.
    void appendNull() { append(Cell{{0}, 0, Null}); }
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendText(QByteArrayView utf8) { appendBytes(Text, utf8); }
    void appendBlob(QByteArrayView bytes) { appendBytes(Blob, bytes); }

private:
    // Four bytes wide like the size beside it, so that a cell is written
    // in whole words.
    enum Kind : quint32 { Null, Integer, Real, Text, Blob };
    struct Span
    {
        quint32 block;
        quint32 offset;
    };
    struct Cell
    {
        union {
            qint64 integer;
            double real;
            Span span;
        } value;
        quint32 size;
        Kind kind;
    };
    // Cells and bytes are kept in blocks of one size instead of growing
    // arrays: a large result is never copied as it grows, and the blocks of
    // one result are reused for the next instead of going back to the system.
    struct Data
    {
        std::vector<std::vector<Cell>> cells;
        std::vector<std::vector<char>> bytes;
    };
    static constexpr qsizetype cellsPerBlock = 4096;
    static constexpr qsizetype bytesPerBlock = 65536;

    const Cell &cell(int row, int column) const
    {
        const qsizetype at = qsizetype(row) * m_columns.size() + column;
        return m_data->cells[size_t(at / cellsPerBlock)][size_t(at % cellsPerBlock)];
    }
    QByteArrayView bytes(const Cell &cell) const;
    // Inline, with the rare work apart: a large result appends millions.
    void append(const Cell &cell)
    {
        if (m_size % cellsPerBlock == 0 || m_data.use_count() != 1)
            prepareCells();
        m_data->cells.back().push_back(cell);
        ++m_size;
    }
    void appendBytes(Kind kind, QByteArrayView bytes)
    {
        if (!m_data || m_data.use_count() != 1 || m_data->bytes.empty()
            || m_data->bytes.back().size() + size_t(bytes.size()) > m_data->bytes.back().capacity())
            prepareBytes(size_t(bytes.size()));
        std::vector<char> &block = m_data->bytes.back();
        Cell cell;
        cell.value.span = {quint32(m_data->bytes.size() - 1), quint32(block.size())};
        cell.size = quint32(bytes.size());
        cell.kind = kind;
        block.insert(block.end(), bytes.data(), bytes.data() + bytes.size());
        append(cell);
    }
    // Makes the rows this result's own, and room for the next cell.
    void prepareCells();
    // The same for SIZE more bytes.
    void prepareBytes(size_t size);
    void detach();

    QStringList m_columns;
    std::shared_ptr<Data> m_data;
    qsizetype m_size = 0;
};
