// Saving a new task with a reminder at 100,000 tasks, the grid's refresh
// included, against the grid reload alone.
#include "BenchContext.h"
#include "BenchSuites.h"
#include "ResultTable.h"

#include "app/frmTaskManager.h"
#include "platform/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace SaveBench {

namespace {

// Used before and after the loop to check that each save added exactly one row to TaskMaster.
int taskCount(Connection &connection)
{
    return connection.query(QStringLiteral("SELECT COUNT(*) FROM TaskMaster")).value(0, 0).toInt();
}

// The editor as the user leaves it before clicking SAVE TASK.
void fillEditor(frmTaskManager &window, int n)
{
    const QDate today = window.context().clock.today();
    // n gives each saved task its own subject.
    window.txtSubject->setText(QStringLiteral("Collect the new passport #%1").arg(n));
    window.txtStartDate->setDate(today);
    window.txtDueDate->setDate(today.addDays(7));
    window.cmbCategory->setCurrentIndex(3);
    // The status is chosen by its text rather than by position.
    window.cmbStatus->setCurrentIndex(window.cmbStatus->findText(QStringLiteral("Not Started")));
    window.txtNotes->setPlainText(QStringLiteral("Bring the old one and two photos."));
    window.chkReminder->setChecked(true);
    window.cmbReminderTime->setCurrentIndex(18);
}

// The clock is fixed, so every run saves the same dates; filling the editor is untimed, and only
// the click on Image1 (the save, with the grid's refresh) is timed.
void saveTask(benchmark::State &state, const QString &programDir)
{
    BenchContext bench(programDir);
    bench.clock.set(DateText::wallClock(QDate(2026, 6, 1), QTime(10, 0)));
    frmTaskManager window(bench.context);
    if (!window.Form_Load()) {
        state.SkipWithError("the window did not load");
        return;
    }
    const int before = taskCount(window.MainConnection);
    int saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillEditor(window, saved++);
        state.ResumeTiming();
        // A failed save shows up below as a missing row or as a counted dialog message.
        window.Image1->click();
    }
    if (taskCount(window.MainConnection) != before + saved || bench.dialogs.messages > 0)
        state.SkipWithError("not every save added its task");
}

} // namespace

void add(const BenchSets &sets, ResultTable &table)
{
    // A scratch copy, because each save adds a row; the shared data set stays as it was.
    const QString dir = BenchData::scratchCopy(sets.tasks(figureTasks), sets.scratchRoot);
    benchmark::RegisterBenchmark("save_new_task_with_reminder/100000", saveTask, dir)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(figureRepetitions)
        ->ReportAggregatesOnly(true);
    // The save passes if it takes at most 0.1 × the grid reload of the same number of tasks.
    table.addFigure({QStringLiteral("Saving a new task with a reminder, 100,000 tasks, refresh included"),
                     "save_new_task_with_reminder/100000", QStringLiteral("the grid reload, 100,000 tasks"),
                     {BenchNames::reload(figureTasks)}, 0.1, 0, QStringLiteral("≤ 0.1 × reload")});
}

} // namespace SaveBench
