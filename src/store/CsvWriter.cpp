/*
 * Writes CSV fields from QString text (field, line) or from UTF-8 bytes (appendField) by the same
 * rules. A formula guard is added first, and when quoting is needed the guard sits inside the
 * quotes.
 */
#include "store/CsvWriter.h"

namespace CsvWriter {

namespace {

constexpr char formulaGuard = '\'';

bool needsQuotes(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

} // namespace

bool startsFormula(char16_t first)
{
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

QString field(const QString &text)
{
    QString guarded = text;
    // The guard is added before the quote check, so =1+2 becomes '=1+2 unquoted, while =a,b
    // becomes "'=a,b" quoted.
    if (!text.isEmpty() && startsFormula(text.front().unicode()))
        guarded.prepend(QLatin1Char(formulaGuard));
    if (!needsQuotes(guarded))
        return guarded;
    guarded.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + guarded + QLatin1Char('"');
}

void appendField(QByteArray &out, QByteArrayView utf8)
{
    // These are single bytes in UTF-8 and never part of a longer character.
    const bool guard = !utf8.isEmpty() && startsFormula(static_cast<unsigned char>(utf8.front()));
    bool quoted = false;
    for (const char c : utf8) {
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            quoted = true;
            break;
        }
    }
    if (quoted)
        out.append('"');
    if (guard)
        out.append(formulaGuard);
    if (!quoted) {
        out.append(utf8);
        return;
    }
    // Runs between quotes go out whole: notes often hold a comma.
    qsizetype from = 0;
    // Each run up to and including a quote is copied, and a second quote follows it, so a"b goes
    // out as a""b.
    for (qsizetype quote = utf8.indexOf('"'); quote >= 0; quote = utf8.indexOf('"', from)) {
        out.append(utf8.sliced(from, quote + 1 - from));
        out.append('"');
        from = quote + 1;
    }
    out.append(utf8.sliced(from));
    out.append('"');
}

QString line(const QStringList &fields)
{
    QString text;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Fields are joined by commas, and no line end is added.
        if (i > 0)
            text += QLatin1Char(',');
        text += field(fields[i]);
    }
    return text;
}

} // namespace CsvWriter
