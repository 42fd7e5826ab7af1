#pragma once

#include <QString>

// The processes running on this computer, looked up by program name.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Whether a process runs whose program file has exactly this name (no folder).
    virtual bool isRunning(const QString& programName) = 0;
};

// A scan of <procDir>/<pid>/exe: the program file's own name, never the kernel's command name, which is
// cut to 15 characters. Processes of other users hide their exe link from us; for those the first word
// of the command line stands in.
class ProcProcessTable final : public ProcessTable {
public:
    explicit ProcProcessTable(QString procDir = QStringLiteral("/proc"));
    bool isRunning(const QString& programName) override;

private:
    QString programNameOf(const QString& pidDir) const;

    QString procDir_;
};
