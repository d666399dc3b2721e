#include "session/planrun.h"

#include <QDateTime>

namespace kestrel::session {

PlanRun::PlanRun(console::Console &console, const plans::Plan &plan, records::Store *store,
                 Answerer answerer, QObject *parent)
    : QObject(parent)
    , m_runner(console, plan)
    , m_recorder(store, m_runner, {console.portName(), QDateTime::currentDateTime(), {}})
    , m_answerer(std::move(answerer))
{
    connect(&m_recorder, &records::RunRecorder::queued, this, &PlanRun::queued);
    connect(&m_runner, &plans::PlanRunner::stepStarted, this, &PlanRun::stepStarted);
    connect(&m_runner, &plans::PlanRunner::stepFinished, this, &PlanRun::stepFinished);
    connect(&m_runner, &plans::PlanRunner::finished, this, &PlanRun::finished);
    connect(&m_runner, &plans::PlanRunner::asked, this, [this](const QString &prompt) {
        emit asked(prompt, m_answerer && m_answerer(prompt));
    });
}

void PlanRun::start()
{
    m_recorder.begin();
    m_runner.start();
}

void PlanRun::finish(const QStringList &written)
{
    m_recorder.finish(written);
}

QString PlanRun::saveReport(const QString &path)
{
    const QString error = plans::writeReport(m_runner, m_recorder.header(), path);
    if (error.isEmpty())
        m_recorder.addReport(path);
    return error;
}

} // namespace kestrel::session
