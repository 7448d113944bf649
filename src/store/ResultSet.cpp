/*
 * Keeps each cell as one 64-bit word and makes a QVariant only when one is read. The low three
 * bits give the kind; small integers sit above them, and other values go into byte blocks, the
 * word holding the block index from bit 35 up and the offset in the 32 bits below it. Every append
 * goes through detach, which deep-copies Data while another ResultSet still shares it, so copies
 * made earlier keep their rows unchanged.
 */
#include "store/ResultSet.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t sizeBytes = sizeof(quint32);

} // namespace

ResultSet::ResultSet(QStringList columns)
    : m_columns(std::move(columns))
{
}

QVariant ResultSet::value(int row, int column) const
{
    const Cell c = cell(row, column);
    switch (kindOf(c)) {
    // For example 5 is stored as 5 << 3 | Integer, which is 41, and -2 becomes -15 as a qint64,
    // which the shift by three turns back into -2.
    case Integer:
        // The value sits above the kind; the shift keeps its sign.
        return QVariant(qint64(c) >> kindBits);
    case Stored64: {
        qint64 integer;
        // Stored64 and Real values carry no length: storedAt points straight at their eight bytes,
        // copied out with memcpy because an offset in a block need not be aligned.
        std::memcpy(&integer, storedAt(c), sizeof integer);
        return QVariant(integer);
    }
    case Real: {
        double real;
        std::memcpy(&real, storedAt(c), sizeof real);
        return QVariant(real);
    }
    case Text: {
        const QByteArrayView text = bytes(c);
        return QVariant(QString::fromUtf8(text.data(), text.size()));
    }
    case Blob: {
        // SQLite gives no bytes at all for an empty blob.
        const QByteArrayView blob = bytes(c);
        return QVariant(blob.isEmpty() ? QByteArray() : QByteArray(blob.data(), blob.size()));
    }
    case Null:
        break;
    }
    return QVariant();
}

int ResultSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ResultSet::value(int row, const QString &column) const
{
    const int index = columnIndex(column);
    return index < 0 ? QVariant() : value(row, index);
}

QByteArrayView ResultSet::utf8(int row, int column) const
{
    const Cell c = cell(row, column);
    return kindOf(c) == Text ? bytes(c) : QByteArrayView();
}

const char *ResultSet::storedAt(Cell cell) const
{
    // For example (1 << 35) | (100 << 3) | Text names byte 100 of block 1, where the four-byte
    // length is followed by the text.
    const size_t block = size_t(cell >> (kindBits + offsetBits));
    const size_t offset = size_t((cell >> kindBits) & ((Cell(1) << offsetBits) - 1));
    return m_data->bytes[block].bytes.get() + offset;
}

QByteArrayView ResultSet::bytes(Cell cell) const
{
    const char *at = storedAt(cell);
    quint32 size;
    std::memcpy(&size, at, sizeBytes);
    return QByteArrayView(at + sizeBytes, qsizetype(size));
}

void ResultSet::detach()
{
    // lastText gets one Null per column, and at least one entry, so a result without columns can
    // still index it with m_column 0.
    if (!m_data)
        m_data = std::make_shared<Data>();
    else if (m_data.use_count() != 1)
        m_data = std::make_shared<Data>(*m_data);
    if (m_data->lastText.empty())
        m_data->lastText.assign(size_t(std::max<qsizetype>(1, m_columns.size())), Cell(Null));
}

void ResultSet::prepareCells()
{
    detach();
    // A new chunk every 8192 cells, reserved at once, so cell 8192 is the first of chunk 1, as
    // cell() computes it.
    if (m_size % cellsPerBlock == 0) {
        m_data->cells.emplace_back();
        m_data->cells.back().reserve(size_t(cellsPerBlock));
    }
}

ResultSet::Block::Block(size_t size)
    : bytes(std::make_unique_for_overwrite<char[]>(size))
    , capacity(size)
{
}

ResultSet::Block::Block(const Block &other)
    : Block(other.capacity)
{
    used = other.used;
    if (used > 0)
        std::memcpy(bytes.get(), other.bytes.get(), used);
}

ResultSet::Cell ResultSet::reserveBytes(Kind kind, size_t size, char *&at)
{
    detach();
    // A block is filled up to its capacity and never grown.
    std::vector<Block> &blocks = m_data->bytes;
    // A value that does not fit in the rest of the last block starts a new block of 65536 bytes,
    // or of its own size when larger; the old block's tail stays unused.
    if (blocks.empty() || blocks.back().used + size > blocks.back().capacity)
        blocks.emplace_back(std::max(size_t(bytesPerBlock), size));
    Block &block = blocks.back();
    const Cell place = (Cell(blocks.size() - 1) << (kindBits + offsetBits)) | (Cell(block.used) << kindBits) | kind;
    at = block.bytes.get() + block.used;
    block.used += size;
    return place;
}

void ResultSet::appendInteger(qint64 value)
{
    // From -2^60 to 2^60 - 1 a value fits above the kind bits; any other takes eight bytes in a
    // block.
    if (value >= -inlineLimit && value < inlineLimit) {
        append((Cell(value) << kindBits) | Integer);
        return;
    }
    char *at = nullptr;
    const Cell place = reserveBytes(Stored64, sizeof value, at);
    std::memcpy(at, &value, sizeof value);
    append(place);
}

void ResultSet::appendReal(double value)
{
    char *at = nullptr;
    const Cell place = reserveBytes(Real, sizeof value, at);
    std::memcpy(at, &value, sizeof value);
    append(place);
}

void ResultSet::appendBytes(Kind kind, QByteArrayView value)
{
    // Only the previous text of the same column is reused, so 'Work', 'Work', 'Home', 'Work'
    // stores 'Work' twice; blobs are never shared, and nothing is compared while the data is
    // absent or shared with a copy.
    if (kind == Text && m_data && m_data.use_count() == 1) {
        const Cell last = m_data->lastText[size_t(m_column)];
        if (last != Cell(Null)) {
            const QByteArrayView before = bytes(last);
            if (before.size() == value.size()
                && (value.isEmpty() || std::memcmp(before.data(), value.data(), size_t(value.size())) == 0)) {
                append(last);
                return;
            }
        }
    }
    const quint32 size = quint32(value.size());
    char *at = nullptr;
    const Cell place = reserveBytes(kind, sizeBytes + size, at);
    std::memcpy(at, &size, sizeBytes);
    if (size > 0)
        std::memcpy(at + sizeBytes, value.data(), size);
    if (kind == Text)
        m_data->lastText[size_t(m_column)] = place;
    append(place);
}
