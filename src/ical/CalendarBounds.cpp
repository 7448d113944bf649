#include "ical/CalendarBounds.h"

#include "ical/ContentLines.h"

#include <optional>

namespace {

// Line numbers as an editor shows them (CR LF, LF or a lone CR ends a
// line), for offsets asked in increasing order.
class LineNumbers
{
public:
    explicit LineNumbers(const QByteArray &text)
        : m_text(text)
    {
    }

    int at(qsizetype offset)
    {
        const char *data = m_text.constData();
        for (; m_at < offset; ++m_at) {
            if (data[m_at] == '\n' || (data[m_at] == '\r' && (m_at + 1 >= m_text.size() || data[m_at + 1] != '\n')))
                ++m_line;
        }
        return m_line;
    }

private:
    const QByteArray &m_text;
    qsizetype m_at = 0;
    int m_line = 1;
};

// A BEGIN's value without blanks, up to a comma (libical takes the first of
// several).
QByteArrayView plainValue(QByteArrayView value)
{
    const qsizetype comma = value.indexOf(',');
    return (comma < 0 ? value : value.first(comma)).trimmed();
}

bool isNamed(QByteArrayView value, QByteArrayView name)
{
    const QByteArrayView plain = plainValue(value);
    return plain.size() == name.size() && qstrnicmp(plain.data(), name.data(), size_t(name.size())) == 0;
}

// The component's name as its BEGIN gives it, when it is a plain one.
QByteArray nameOf(QByteArrayView value)
{
    const QByteArray name = plainValue(value).toByteArray().toUpper();
    constexpr qsizetype longestName = 24;
    bool plain = !name.isEmpty() && name.size() <= longestName;
    for (const char c : name)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
    return plain ? name : QByteArrayLiteral("COMPONENT");
}

QString nestedText()
{
    return QStringLiteral("its components nest more than %1 levels deep").arg(CalendarBounds::maxDepth);
}

QString longLineText(int line)
{
    return QStringLiteral("its line %1 is longer than %2").arg(line).arg(CalendarBounds::lineLimitText());
}

struct Open
{
    ContentLines::Line beginLine; // for its place and name
    bool inCalendar = false;
    QString beyond; // what goes beyond the bounds in it; empty: nothing
    int line = 0;   // where it begins, once it goes beyond them
};

CalendarBounds::Screened screen(const QByteArray &text, bool firstOnly)
{
    CalendarBounds::Screened screened;
    ContentLines lines(text);
    LineNumbers numbers(text);
    ContentLines::Line line;
    int depth = 0;
    bool inCalendar = false;
    std::optional<Open> open; // the component inside a top-level one being read
    const auto beyond = [&](const auto &what) {
        if (!open->beyond.isEmpty())
            return;
        // Counted only for a component left aside: most files have none.
        open->line = numbers.at(open->beginLine.begin);
        open->beyond = what();
    };
    bool cut = false;
    qsizetype keptFrom = 0;
    while (lines.next(line)) {
        if (line.kind == ContentLines::Kind::Begin) {
            ++depth;
            if (depth == 1)
                inCalendar = isNamed(line.value(), "VCALENDAR");
            else if (depth == 2)
                open = Open{line, inCalendar, {}};
            else if (depth > CalendarBounds::maxDepth)
                beyond(nestedText);
        }
        if (line.length > CalendarBounds::maxLineBytes) {
            if (!open) {
                screened.refusal = QStringLiteral("Line %1 is longer than %2, the longest line Dayloom reads.")
                                       .arg(numbers.at(line.begin))
                                       .arg(CalendarBounds::lineLimitText());
                return screened;
            }
            beyond([&] { return longLineText(numbers.at(line.begin)); });
        }
        if (line.kind == ContentLines::Kind::End) {
            // libical ends the innermost component whatever END names, and
            // an END outside any component ends nothing.
            if (depth == 2 && !open->beyond.isEmpty()) {
                const QByteArray name = nameOf(open->beginLine.value());
                screened.leftAside.push_back({name, open->inCalendar,
                                              QStringLiteral("the %1 on line %2: %3")
                                                  .arg(QString::fromLatin1(name))
                                                  .arg(open->line)
                                                  .arg(open->beyond)});
                if (firstOnly)
                    return screened;
                if (!cut)
                    screened.text.reserve(text.size());
                cut = true;
                screened.text.append(text.constData() + keptFrom, open->beginLine.begin - keptFrom);
                keptFrom = line.end;
            }
            if (depth == 2)
                open.reset();
            depth = qMax(0, depth - 1);
        }
    }
    if (open && !open->beyond.isEmpty()) {
        screened.refusal = QStringLiteral("The %1 on line %2 is never closed, and %3.")
                               .arg(QString::fromLatin1(nameOf(open->beginLine.value())))
                               .arg(open->line)
                               .arg(open->beyond);
        return screened;
    }
    if (cut)
        screened.text.append(text.constData() + keptFrom, text.size() - keptFrom);
    else
        screened.text = text;
    return screened;
}

} // namespace

namespace CalendarBounds {

QString lineLimitText()
{
    return QStringLiteral("%1 MB").arg(maxLineBytes / (1024 * 1024));
}

Screened screen(const QByteArray &text)
{
    return ::screen(text, false);
}

QString refusal(const QByteArray &text)
{
    const Screened screened = ::screen(text, true);
    if (!screened.refusal.isEmpty() || screened.leftAside.empty())
        return screened.refusal;
    QString reason = screened.leftAside.front().reason + QLatin1Char('.');
    reason[0] = reason[0].toUpper();
    return reason;
}

} // namespace CalendarBounds
