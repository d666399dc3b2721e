#pragma once

#include "console/console.h"
#include "plans/planrunner.h"
#include "plans/report.h"
#include "records/runrecorder.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kestrel::session {

// One run of a plan against the console's open port, kept in the bench records as it goes: the
// runner, its recorder and the reports' header, wired the same way for the plan window and for a
// headless run. A plan's request for a coin or a bill goes to the answerer, when there is one (the
// virtual board, given --plan-answers virtual).
class PlanRun : public QObject
{
    Q_OBJECT
public:
    // Tells whether it could do what was asked.
    using Answerer = std::function<bool(const QString &prompt)>;

    PlanRun(console::Console &console, const plans::Plan &plan, records::Store *store,
            Answerer answerer = {}, QObject *parent = nullptr);

    // Writes the run as interrupted, then runs its first step.
    void start();
    void stop() { m_runner.stop(); }
    // Once the run has ended and its reports (`written`) are written: its last state in the records.
    void finish(const QStringList &written = {});
    // A report written after the run ended (the plan window's "Save Report").
    QString saveReport(const QString &path);

    const plans::PlanRunner &runner() const { return m_runner; }
    const records::RunRecorder &recorder() const { return m_recorder; }
    // The header with the unit's earlier runs, for the reports.
    plans::ReportHeader header() const { return m_recorder.header(); }

signals:
    void stepStarted(int index);
    void stepFinished(int index);
    // The plan asks the technician to act; `answered` when the answerer did it.
    void asked(const QString &prompt, bool answered);
    void finished();
    // A state of the run waits for the shop's server.
    void queued();

private:
    plans::PlanRunner m_runner;
    records::RunRecorder m_recorder;
    Answerer m_answerer;
};

} // namespace kestrel::session
