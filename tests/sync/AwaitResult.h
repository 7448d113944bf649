#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// Runs an asynchronous call and the event loop until its callback comes,
// for at most LIMITMS; nothing when it did not come.
template<typename Result>
std::optional<Result> awaitResult(const std::function<void(std::function<void(const Result &)>)> &call,
                                  int limitMs = 30000)
{
    // Shared: a callback that comes after the limit finds its place intact.
    auto result = std::make_shared<std::optional<Result>>();
    auto loop = std::make_shared<QEventLoop>();
    call([result, loop](const Result &value) {
        *result = value;
        loop->quit();
    });
    if (!result->has_value()) {
        QTimer::singleShot(limitMs, loop.get(), &QEventLoop::quit);
        loop->exec();
    }
    return *result;
}
