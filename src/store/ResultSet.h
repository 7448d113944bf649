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
    bool isNull(int row, int column) const { return kindOf(cell(row, column)) == Null; }
    bool isText(int row, int column) const { return kindOf(cell(row, column)) == Text; }
    // A text cell's UTF-8 bytes as stored; empty for any other kind.
    QByteArrayView utf8(int row, int column) const;

    // The next cell, row by row.
    void appendNull() { append(Null); }
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendText(QByteArrayView utf8) { appendBytes(Text, utf8); }
    void appendBlob(QByteArrayView bytes) { appendBytes(Blob, bytes); }

private:
    // A cell is one word: its kind in the low bits, then an integer small
    // enough, or where its bytes lie. A list of 100,000 tasks is read at
    // every start, and half of what it cost to keep were the cells.
    using Cell = quint64;
    enum Kind : quint64 { Null, Integer, Stored64, Real, Text, Blob };
    static constexpr int kindBits = 3;
    static constexpr Cell kindMask = (Cell(1) << kindBits) - 1;
    static constexpr int offsetBits = 32;
    static constexpr qint64 inlineLimit = qint64(1) << (63 - kindBits);
    // Texts and blobs are stored as a 32-bit size then their bytes, in
    // blocks of one size that never grow, so the bytes never move; a value
    // longer than a block gets a block of its own. A text equal to the one
    // before it in its column is kept once.
    struct Block
    {
        explicit Block(size_t size);
        Block(const Block &other);
        Block &operator=(const Block &) = delete;
        Block(Block &&) noexcept = default;
        Block &operator=(Block &&) noexcept = default;

        // Not cleared when made: every byte is written before it is read.
        std::unique_ptr<char[]> bytes;
        size_t used = 0;
        size_t capacity = 0;
    };
    struct Data
    {
        std::vector<std::vector<Cell>> cells;
        std::vector<Block> bytes;
        // Per column, the last text stored, or Null.
        std::vector<Cell> lastText;
    };
    static constexpr qsizetype cellsPerBlock = 8192;
    static constexpr qsizetype bytesPerBlock = 65536;

    static Kind kindOf(Cell cell) { return Kind(cell & kindMask); }
    Cell cell(int row, int column) const
    {
        const qsizetype at = qsizetype(row) * m_columns.size() + column;
        return m_data->cells[size_t(at / cellsPerBlock)][size_t(at % cellsPerBlock)];
    }
    const char *storedAt(Cell cell) const;
    QByteArrayView bytes(Cell cell) const;
    // Inline, with the rare work apart: a large result appends millions.
    void append(Cell cell)
    {
        if (m_size % cellsPerBlock == 0 || m_data.use_count() != 1)
            prepareCells();
        m_data->cells.back().push_back(cell);
        ++m_size;
        if (++m_column >= m_columns.size())
            m_column = 0;
    }
    void appendBytes(Kind kind, QByteArrayView bytes);
    // Room for SIZE more bytes at the end of the last block; returns their
    // place as a cell of KIND, and where to write them.
    Cell reserveBytes(Kind kind, size_t size, char *&at);
    // Makes the rows this result's own, and room for the next cell.
    void prepareCells();
    void detach();

    QStringList m_columns;
    std::shared_ptr<Data> m_data;
    qsizetype m_size = 0;
    // The column the next cell goes to.
    qsizetype m_column = 0;
};
