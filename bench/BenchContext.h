#pragma once

#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "store/DateText.h"

// A clock the benchmarks set: the system's time until set.
class BenchClock final : public Clock
{
public:
    QDateTime now() const override { return m_now.isValid() ? m_now : SystemClock().now(); }
    void set(const QDateTime &now) { m_now = now; }
    void advanceSecs(qint64 seconds) { m_now = now().addSecs(seconds); }

private:
    QDateTime m_now;
};

// Dialogs that never block: messages are counted, the save dialog answers
// with savePath (a cancel while it is empty).
class BenchDialogs final : public Dialogs
{
public:
    using Dialogs::message;
    void message(const QString &, const QString &) override { ++messages; }
    // Questions are answered with their default button.
    QString question(const QuestionRequest &request) override { return request.defaultButton; }
    std::optional<QString> password(const PasswordRequest &) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogRequest &) override
    {
        return savePath.isEmpty() ? std::nullopt : std::optional<QString>(savePath);
    }
    std::optional<QString> openFile(const FileDialogRequest &) override { return std::nullopt; }

    QString savePath;
    int messages = 0;
};

// The context a window gets in a benchmark.
struct BenchContext
{
    explicit BenchContext(const QString &programDir)
        : context{programDir, clock, dialogs, [] {}}
    {
        // The user's own settings stay out of the figures.
        context.settingsFile = programDir + QStringLiteral("/bench-settings.ini");
    }
    BenchClock clock;
    BenchDialogs dialogs;
    AppContext context;
};
