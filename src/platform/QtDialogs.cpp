#include "platform/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString folderFor(const QString &initialFolder)
{
    if (initialFolder.isEmpty() || initialFolder.compare(QStringLiteral("C:"), Qt::CaseInsensitive) == 0)
        return QDir::homePath();
    return initialFolder;
}

// Window managers elide a title that does not fit beside their buttons
// ("E…!"), and Qt leaves them little room. A box is at least as wide as its
// title in a bold title-bar font beside an icon and up to four buttons and
// the gaps between them, each about as wide as the bar is high.
int widthForTitle(const QString &title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int barHeight = metrics.height() + 8;
    return metrics.horizontalAdvance(title) + 6 * barHeight;
}

// QMessageBox fixes its size from its layout whenever it lays out, so the
// width goes to the layout: the button row spans the whole box.
void makeRoomForTitle(QMessageBox &box)
{
    auto *buttons = box.findChild<QDialogButtonBox *>();
    if (!buttons || !box.layout())
        return;
    const QMargins inner = box.layout()->contentsMargins();
    const QMargins outer = box.contentsMargins();
    buttons->setMinimumWidth(widthForTitle(box.windowTitle()) - inner.left() - inner.right() - outer.left()
                             - outer.right());
}

} // namespace

void QtDialogs::message(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    // Messages may quote file names and other texts: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    makeRoomForTitle(box);
    box.exec();
}

QString QtDialogs::question(const QuestionRequest &request)
{
    QMessageBox box(QMessageBox::NoIcon, Dialogs::programTitle, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    for (const QString &text : request.buttons) {
        QPushButton *button = box.addButton(text, text == request.cancelButton ? QMessageBox::RejectRole
                                                                                : QMessageBox::AcceptRole);
        if (text == request.defaultButton)
            box.setDefaultButton(button);
        if (text == request.cancelButton)
            box.setEscapeButton(button);
        buttons << button;
    }
    makeRoomForTitle(box);
    box.exec();
    const qsizetype picked = buttons.indexOf(box.clickedButton());
    return picked < 0 ? request.cancelButton : request.buttons[picked];
}

std::optional<QString> QtDialogs::password(const PasswordRequest &request)
{
    QDialog dialog(request.window);
    dialog.setWindowTitle(Dialogs::programTitle);
    // Modal to its window only, never to the whole program (exec() would
    // make a dialog without a window so): reminders stay usable.
    dialog.setWindowModality(request.window ? Qt::WindowModal : Qt::NonModal);
    auto *text = new QLabel(request.text, &dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * 60);
    auto *field = new QLineEdit(&dialog);
    field->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *accept = buttons->addButton(request.acceptButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(request.cancelButton, QDialogButtonBox::RejectRole);
    accept->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(field);
    layout->addWidget(buttons);
    QEventLoop answered;
    QObject::connect(&dialog, &QDialog::finished, &answered, &QEventLoop::quit);
    dialog.show();
    field->setFocus();
    answered.exec();
    if (dialog.result() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

std::optional<QString> QtDialogs::saveFile(const FileDialogRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title, folderFor(request.initialFolder),
                       request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog adds the suffix before it asks about overwriting.
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::openFile(const FileDialogRequest &request)
{
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), request.title,
                                                      folderFor(request.initialFolder), request.filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
