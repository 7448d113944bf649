#pragma once

#include "platform/AppContext.h"

#include <QString>
#include <exception>
#include <functional>

// The unexpected-error rule: every event handler runs its body through
// guarded(), which turns anything thrown into a message box with the error's
// number and description and then ends the program in order. No exception
// ever travels through Qt's signal and slot machinery.
namespace EventGuard {

// The number and the description of whatever was thrown.
struct ErrorInfo
{
    int number = 0;
    QString description;
};
ErrorInfo describe(std::exception_ptr error);

void reportUnexpected(AppContext &context, const ErrorInfo &info);

void run(AppContext &context, const std::function<void()> &body) noexcept;

} // namespace EventGuard
