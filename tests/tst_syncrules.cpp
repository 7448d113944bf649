/*
 * Table-driven tests of the two sync rules. One test covers decide, which turns the state of a
 * task on each side, plus whether it was known at a previous sync, into one action. The other
 * covers merge, which combines a local and a server copy field by field against the last synced
 * copy, using modification times to settle conflicts. Each merge row also gives the fields to
 * write locally and the fields to send to the server. This pins down both the merged result and
 * the direction of every change.
 */
#include "sync/SyncRules.h"

#include <QTest>

using SyncRules::Action;
using SyncRules::Fields;
using SyncRules::Side;

Q_DECLARE_METATYPE(SyncRules::Action)
Q_DECLARE_METATYPE(SyncRules::Side)
Q_DECLARE_METATYPE(std::optional<Fields>)

namespace {

// Fixed UTC instants on one day that differ only by hour, so a row's times compare by hour alone:
// at(11) is later than at(10).
QDateTime at(int hour)
{
    return QDateTime(QDate(2026, 12, 13), QTime(hour, 0), Qt::UTC);
}

// The last synced copy that most merge rows start from; renamed and moved each change one field of
// it.
const Fields base{{QStringLiteral("SUMMARY"), QStringLiteral("buy milk")},
                  {QStringLiteral("DUE"), QStringLiteral("2026-12-20")},
                  {QStringLiteral("STATUS"), QStringLiteral("NEEDS-ACTION")}};

// Returns a modified copy of FIELDS; an empty VALUE removes NAME instead of storing it, which is
// how rows model a cleared property. For example, with(base, STATUS, "") leaves only SUMMARY and
// DUE.
Fields with(Fields fields, const QString &name, const QString &value)
{
    if (value.isEmpty())
        fields.remove(name);
    else
        fields.insert(name, value);
    return fields;
}

} // namespace

class TestSyncRules : public QObject
{
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void merge_data();
    void merge();
};

void TestSyncRules::decide_data()
{
    QTest::addColumn<Side>("local");
    QTest::addColumn<Side>("server");
    // False rows model a first sync, where no earlier state of the task is on record.
    QTest::addColumn<bool>("known");
    QTest::addColumn<Action>("expected");

    QTest::newRow("changed here only") << Side::Changed << Side::Unchanged << true << Action::SendToServer;
    QTest::newRow("changed there only") << Side::Unchanged << Side::Changed << true << Action::TakeFromServer;
    QTest::newRow("changed on both") << Side::Changed << Side::Changed << true << Action::Merge;
    QTest::newRow("nothing changed") << Side::Unchanged << Side::Unchanged << true << Action::Nothing;
    QTest::newRow("deleted here, unchanged there") << Side::Absent << Side::Unchanged << true << Action::DeleteOnServer;
    QTest::newRow("deleted there, unchanged here") << Side::Unchanged << Side::Absent << true << Action::DeleteLocal;
    // A deletion loses to a change on the other side: the changed copy wins and is restored where
    // it was deleted.
    QTest::newRow("deleted here, changed there: comes back")
        << Side::Absent << Side::Changed << true << Action::TakeFromServer;
    QTest::newRow("deleted there, changed here: sent again")
        << Side::Changed << Side::Absent << true << Action::SendToServer;
    QTest::newRow("deleted on both") << Side::Absent << Side::Absent << true << Action::Forget;
    // A first sync never deletes: whatever one side has, the other gets.
    QTest::newRow("first sync, only here") << Side::Changed << Side::Absent << false << Action::SendToServer;
    QTest::newRow("first sync, only there") << Side::Absent << Side::Changed << false << Action::TakeFromServer;
    QTest::newRow("first sync, on both") << Side::Changed << Side::Changed << false << Action::Merge;
    // Without a previous sync, a missing copy cannot count as a deletion, so even an unchanged
    // copy is sent over to the side that lacks it.
    QTest::newRow("first sync, unchanged here, gone there")
        << Side::Unchanged << Side::Absent << false << Action::SendToServer;
    QTest::newRow("first sync, gone here, unchanged there")
        << Side::Absent << Side::Unchanged << false << Action::TakeFromServer;
}

void TestSyncRules::decide()
{
    QFETCH(Side, local);
    QFETCH(Side, server);
    QFETCH(bool, known);
    QFETCH(Action, expected);
    QCOMPARE(SyncRules::decide(local, server, known), expected);
}

void TestSyncRules::merge_data()
{
    QTest::addColumn<std::optional<Fields>>("last");
    QTest::addColumn<Fields>("local");
    QTest::addColumn<Fields>("server");
    QTest::addColumn<QDateTime>("localModified");
    QTest::addColumn<QDateTime>("serverModified");
    QTest::addColumn<Fields>("expected");
    // QStringList comparison is order-sensitive, so the rows also fix the order in which merge
    // lists field names; the last row expects DUE before SUMMARY.
    QTest::addColumn<QStringList>("toLocal");
    QTest::addColumn<QStringList>("toServer");

    const QString summary = QStringLiteral("SUMMARY");
    const QString due = QStringLiteral("DUE");
    const QString status = QStringLiteral("STATUS");
    const Fields renamed = with(base, summary, QStringLiteral("buy oat milk"));
    const Fields moved = with(base, due, QStringLiteral("2026-12-22"));

    // The changes do not overlap, so both survive whatever the times: SUMMARY from here goes to
    // the server and DUE from the server comes here.
    QTest::newRow("different fields on each side")
        << std::optional(base) << renamed << moved << at(9) << at(10) << with(renamed, due, QStringLiteral("2026-12-22"))
        << QStringList{due} << QStringList{summary};
    // Both sides changed SUMMARY differently, and the server's 10:00 is later than the local 9:00.
    // Its value wins and is written only locally.
    QTest::newRow("same field, server later")
        << std::optional(base) << renamed << with(base, summary, QStringLiteral("buy soy milk")) << at(9) << at(10)
        << with(base, summary, QStringLiteral("buy soy milk")) << QStringList{summary} << QStringList{};
    QTest::newRow("same field, here later")
        << std::optional(base) << renamed << with(base, summary, QStringLiteral("buy soy milk")) << at(11) << at(10)
        << renamed << QStringList{} << QStringList{summary};
    // When either modification time is missing, the server's value wins. This holds even when only
    // the server lacks a time, as in the next row.
    QTest::newRow("same field, no time here: the server's")
        << std::optional(base) << renamed << with(base, summary, QStringLiteral("buy soy milk")) << QDateTime()
        << at(10) << with(base, summary, QStringLiteral("buy soy milk")) << QStringList{summary} << QStringList{};
    QTest::newRow("same field, no time there: the server's")
        << std::optional(base) << renamed << with(base, summary, QStringLiteral("buy soy milk")) << at(11)
        << QDateTime() << with(base, summary, QStringLiteral("buy soy milk")) << QStringList{summary} << QStringList{};
    // The same new value on both sides is no conflict, so nothing is written in either direction.
    QTest::newRow("same change on both sides")
        << std::optional(base) << renamed << renamed << at(9) << at(10) << renamed << QStringList{} << QStringList{};
    // Removing a field counts as a change. The local clearing of STATUS beats the unchanged server
    // copy and goes to the server.
    QTest::newRow("cleared here, kept there")
        << std::optional(base) << with(base, status, QString()) << base << at(9) << at(10)
        << with(base, status, QString()) << QStringList{} << QStringList{status};
    // With no last copy, every differing field is a conflict. Local is later (11 against 10), so
    // its SUMMARY and its older DUE both go to the server, and nothing is written locally.
    QTest::newRow("first sync, no last copy: the later side for each difference")
        << std::optional<Fields>() << renamed << moved << at(11) << at(10) << renamed << QStringList{}
        << QStringList{due, summary};
}

void TestSyncRules::merge()
{
    QFETCH(std::optional<Fields>, last);
    QFETCH(Fields, local);
    QFETCH(Fields, server);
    QFETCH(QDateTime, localModified);
    QFETCH(QDateTime, serverModified);
    QFETCH(Fields, expected);
    QFETCH(QStringList, toLocal);
    QFETCH(QStringList, toServer);

    // An empty optional for last stands for a task never synced before, as in the first-sync row.
    const SyncRules::Merged merged = SyncRules::merge(last, local, server, localModified, serverModified);
    QCOMPARE(merged.fields, expected);
    QCOMPARE(merged.toLocal, toLocal);
    QCOMPARE(merged.toServer, toServer);
}

QTEST_GUILESS_MAIN(TestSyncRules)
#include "tst_syncrules.moc"
