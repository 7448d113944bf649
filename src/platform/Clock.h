#pragma once

#include <QDate>
#include <QDateTime>

// The clock seam: the only place the program reads the time. Values are
// local wall-clock times (see DateText::wallClock).
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};
