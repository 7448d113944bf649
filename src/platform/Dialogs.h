#pragma once

#include "platform/AppIdentity.h"

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// What a file dialog is asked to show.
struct FileDialogRequest
{
    QString title;
    QString filter;
    QString initialFolder; // "C:" stands for the user's home folder
    bool overwritePrompt = true;
    // Added by a save dialog to a name typed without an extension.
    QString defaultSuffix;
};

// A question with a few answers, one button each.
struct QuestionRequest
{
    QString text;
    QStringList buttons;   // in their order on the screen
    QString defaultButton; // the one Enter picks
    QString cancelButton;  // the one Escape or the close box picks
};

// A question for a password, with a field that shows no characters.
struct PasswordRequest
{
    QString text;
    QString acceptButton; // the one Enter picks
    QString cancelButton; // the one Escape or the close box picks
    // The window the question is modal to; none: modal to no window, so
    // that it never keeps the user from a reminder.
    QWidget *window = nullptr;
};

// The dialogs seam: message boxes (OK only, no icon), the few questions the
// program asks, the password question, and the save and open file dialogs.
// A cancelled file dialog gives no path; a cancelled password question no
// password.
class Dialogs
{
public:
    // The caption of a message box that has no title of its own.
    static inline const QString programTitle = QString::fromLatin1(AppIdentity::name);

    virtual ~Dialogs() = default;
    virtual void message(const QString &text, const QString &title) = 0;
    // The button the user picked.
    virtual QString question(const QuestionRequest &request) = 0;
    virtual std::optional<QString> password(const PasswordRequest &request) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest &request) = 0;
    virtual std::optional<QString> openFile(const FileDialogRequest &request) = 0;

    void message(const QString &text) { message(text, programTitle); }
};
