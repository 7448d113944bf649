#pragma once

#include <QString>
#include <QStringList>

// What the filter field asks for: every word must be found in a task's text,
// without regard to letter case or accents (muller finds Müller).
class TaskFilter
{
public:
    TaskFilter() = default;
    explicit TaskFilter(const QString &typed);

    bool isEmpty() const { return m_words.isEmpty(); }
    // The same words asked for.
    bool operator==(const TaskFilter &other) const = default;
    // FOLDED as fold() gives it.
    bool matches(QStringView folded) const;

    // TEXT with its accents removed and its case folded; plain ASCII text
    // only has its capitals lowered.
    static QString fold(const QString &text);

private:
    QStringList m_words;
};
