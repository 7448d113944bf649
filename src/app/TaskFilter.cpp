/*
 * Splits typed text into words and matches a task text when it contains every word. Both sides go
 * through fold(), so case and accents are ignored, and a filter with no words matches every text.
 */
#include "app/TaskFilter.h"

#include <QRegularExpression>
#include <algorithm>

TaskFilter::TaskFilter(const QString &typed)
{
    const QString folded = fold(typed);
    m_words = folded.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Longest first: the rarest word usually rules a task out soonest.
    std::sort(m_words.begin(), m_words.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

bool TaskFilter::matches(QStringView folded) const
{
    return std::all_of(m_words.cbegin(), m_words.cend(),
                       [folded](const QString &word) { return folded.contains(word); });
}

QString TaskFilter::fold(const QString &text)
{
    // Text of only ASCII characters skips normalisation, since lowering alone already folds it.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toLower();
    // Compatibility decomposition splits "ü" into "u" plus a non-spacing diaeresis, which the loop
    // drops, so "Müller" folds to "muller".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c);
    }
    return bare.toCaseFolded();
}
