/*
 * Turns whatever an event handler throws into a number and a description, shows it once in a
 * message box and asks the program to end; context.ending keeps later errors and later handlers
 * silent after that.
 */
#include "platform/EventGuard.h"

#include "platform/Dialogs.h"
#include "platform/FileOps.h"
#include "store/DbError.h"

namespace EventGuard {

ErrorInfo describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DbError &e) {
        return {e.code(), e.description()};
    } catch (const FileError &e) {
        // FileError is caught before std::exception, which it derives from, so its own number is
        // kept.
        return {e.number(), e.description()};
    } catch (const std::bad_alloc &) {
        return {7, QStringLiteral("Out of memory")};
    } catch (const std::exception &e) {
        return {-1, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return {-1, QStringLiteral("Unknown error")};
    }
}

void reportUnexpected(AppContext &context, const ErrorInfo &info)
{
    if (context.ending)
        return;
    context.ending = true;
    context.dialogs.message(QStringLiteral("Error %1: %2").arg(info.number).arg(info.description));
    if (context.endProgram)
        context.endProgram();
}

void run(AppContext &context, const std::function<void()> &body) noexcept
{
    if (context.ending)
        return;
    try {
        body();
    } catch (...) {
        try {
            reportUnexpected(context, describe(std::current_exception()));
        } catch (...) {
            // If reporting itself throws, the program ends at once, since run may not let an
            // exception out.
            std::terminate();
        }
    }
}

} // namespace EventGuard
