#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

// Dates and times as the program writes and reads them.
//
// Stored values are local wall-clock text "yyyy-MM-dd HH:mm:ss" (dates at
// 00:00:00), which sorts and compares as text. In memory a wall-clock value
// is a QDateTime in Qt::UTC, used as a zone-free wall time, so that adding
// days or hours never meets a daylight-saving gap.
namespace DateText {

// Digits at [from, from + count) as a number; -1 when any is not a digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count);

// A wall-clock value from its date and time of day.
QDateTime wallClock(const QDate &date, const QTime &time = QTime(0, 0));

QString toStored(const QDate &date);
QString toStored(const QDateTime &value);
// Reads the stored form by hand; an invalid value for anything else.
QDateTime parseStored(QStringView text);
QDate parseStoredDate(QStringView text);
// The same from the stored UTF-8 bytes, without making a QString.
QDateTime parseStoredUtf8(QByteArrayView utf8);

// The US text form shown to the user: 3/7/2024, or 3/7/2024 8:30:00 AM when
// the time of day is not midnight.
QString usText(const QDate &date);
QString usText(const QDateTime &value);

// "Sun" .. "Sat", in English on every system.
QString weekdayAbbreviation(const QDate &date);
// "January" .. "December", in English on every system.
QString monthName(int month);
// "dd-MMM-yyyy", as the date pickers and the reminder window show dates.
QString pickerText(const QDate &date);
// A reminder time: hour without leading zero, two-digit minutes, AM or PM.
QString reminderTimeText(const QTime &time);

} // namespace DateText
