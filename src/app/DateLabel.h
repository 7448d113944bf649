#pragma once

#include <QDate>
#include <QString>

namespace DateLabel {
// "1st January 2024", "22nd March 2024", "13th May 2024": English month names
// on every system.
QString text(const QDate &date);
} // namespace DateLabel
