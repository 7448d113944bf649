#pragma once

#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

// The context a window gets in a benchmark: the real clock, and dialogs that
// record nothing and never block.
class SilentDialogs final : public Dialogs
{
public:
    using Dialogs::message;
    void message(const QString &, const QString &) override {}
    std::optional<QString> saveFile(const FileDialogRequest &) override { return std::nullopt; }
    std::optional<QString> openFile(const FileDialogRequest &) override { return std::nullopt; }
};

struct BenchContext
{
    explicit BenchContext(const QString &programDir)
        : context{programDir, clock, dialogs, [] {}}
    {
    }
    SystemClock clock;
    SilentDialogs dialogs;
    AppContext context;
};
