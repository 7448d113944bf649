/*
 * Implements Dialogs with Qt's widgets: message boxes for messages and questions, a small dialog
 * for passwords, and file dialogs for saving and opening; the base's message overloads stay
 * visible.
 */
#pragma once

#include "platform/Dialogs.h"

// The real dialogs: QMessageBox, a small password dialog and QFileDialog.
class QtDialogs final : public Dialogs
{
public:
    using Dialogs::message;
    void message(const QString &text, const QString &title) override;
    QString question(const QuestionRequest &request) override;
    std::optional<QString> password(const PasswordRequest &request) override;
    std::optional<QString> saveFile(const FileDialogRequest &request) override;
    std::optional<QString> openFile(const FileDialogRequest &request) override;
};
