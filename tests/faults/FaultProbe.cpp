// dayloom-faultprobe ACTION PROGRAMDIR [PATH]: the main window on
// PROGRAMDIR under the test fakes, run by tst_faults as a user whom the
// permission bits stop. ACTION is "check" (whether the faults hold for this
// user, nothing more), "start" (the load step alone), "save" (a
// new task typed and saved), "backup" or "restore" (through the Tools
// window, the file dialog answering PATH). Prints what happened as one JSON
// object: whether the faults were real for this user, whether the window
// loaded, the messages shown, the end requests and how long the action took.

#include "TestContext.h"
#include "app/frmTaskManager.h"
#include "platform/PictureButton.h"
#include "tools/frmCategory.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <cstdio>

namespace {

bool canCreateIn(const QString &dir)
{
    QFile probe(QDir(dir).filePath(QStringLiteral("probe.tmp")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.remove();
    return true;
}

bool canWrite(const QString &path)
{
    // Opened for writing and closed again: the file is not changed.
    QFile file(path);
    return file.exists() && file.open(QIODevice::ReadWrite);
}

void typeValidTask(frmTaskManager &window, const QDate &today)
{
    window.txtSubject->setText(QStringLiteral("typed while the fault lasts"));
    window.txtStartDate->setDate(today);
    window.txtDueDate->setDate(today.addDays(5));
    window.cmbCategory->setCurrentIndex(window.cmbCategory->findText(QStringLiteral("Work")));
    window.cmbStatus->setCurrentIndex(window.cmbStatus->findText(QStringLiteral("Not Started")));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: dayloom-faultprobe check|start|save|backup|restore PROGRAMDIR [PATH]\n");
        return 2;
    }
    const QString action = args[1];
    const QString programDir = args[2];
    const QString path = args.value(3);

    QJsonObject out;
    out[QStringLiteral("folderWritable")] = canCreateIn(programDir);
    out[QStringLiteral("databaseWritable")] = canWrite(DatabaseFiles::databasePath(programDir));
    if (action == QLatin1String("check")) {
        std::puts(QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        return 0;
    }

    TestContext t(programDir);
    frmTaskManager window(t.context);
    QElapsedTimer timer;
    timer.start();
    const bool loaded = window.Form_Load();
    out[QStringLiteral("loaded")] = loaded;
    if (loaded && action != QLatin1String("start")) {
        if (action == QLatin1String("save")) {
            typeValidTask(window, t.clock.today());
            timer.restart();
            window.Image1->click();
        } else {
            window.btnAddCategory->click();
            frmCategory *tools = window.toolsWindow();
            t.dialogs.answers = {path};
            t.dialogs.buttonAnswers = {QStringLiteral("Restore")};
            timer.restart();
            (action == QLatin1String("backup") ? tools->ImgBackup : tools->ImgRestore)->click();
        }
    }
    out[QStringLiteral("elapsedMs")] = timer.elapsed();
    QJsonArray messages;
    for (const FakeDialogs::Message &message : std::as_const(t.dialogs.messages))
        messages.append(QJsonObject{{QStringLiteral("text"), message.text}, {QStringLiteral("title"), message.title}});
    out[QStringLiteral("messages")] = messages;
    out[QStringLiteral("endRequests")] = t.endRequests;
    window.close();
    std::puts(QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
