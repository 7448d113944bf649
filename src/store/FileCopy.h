#pragma once

#include <QFileDevice>
#include <QString>
#include <optional>

// Copies of the task file (backups, the safety copy, a damaged file kept
// aside, a safety copy put back): written whole beside the target, put in
// place in one step, and never readable by more people than the file they
// copy, whatever the process's file-creation mask says.
namespace FileCopy {

// The permission bits a copy of SOURCE gets: SOURCE's own, or read and
// write for the owner alone when those cannot be read.
QFileDevice::Permissions modeFor(const QString &source);

struct Failure
{
    bool reading = false; // reading FROM failed, else writing TO
    QString why;
};

// Copies FROM over TO with MODE. Until the copy is whole it is a private
// scratch file beside TO; an earlier TO stays as it was when a step fails.
std::optional<Failure> replace(const QString &from, const QString &to, QFileDevice::Permissions mode);

} // namespace FileCopy
