#pragma once
// A side of a benchratio::Comparison that lives in another process: started
// once, it answers "ready <what it found>" (or anything else, which tells
// why it cannot), then reads "run N" or "run N WORK" lines and answers each
// with the seconds that N runs took, timed there, so that the pipe does not
// count. "quit" ends it.
#include "bench/BenchRatio.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>

namespace benchratio {

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts the program and waits for its first line; notReady is the
    // reason given when the program says nothing.
    void Start(const QString& program, const QStringList& args, const std::string& notReady)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, args);
        const std::string first = ReadLine(120000);
        if (first.rfind("ready", 0) == 0) {
            m_found = first.size() > 6 ? first.substr(6) : std::string();
            m_ready = true;
        } else {
            m_why = first.empty() ? notReady : first;
        }
    }

    bool Ready() const { return m_ready; }
    const std::string& Why() const { return m_why; }
    const std::string& Found() const { return m_found; }

    // The side for a comparison; work (when not empty) names what to run.
    // The peer must outlive it.
    Timed Run(const std::string& work = std::string())
    {
        return [this, work](long iterations) {
            const std::string ask = "run " + std::to_string(iterations) + (work.empty() ? "" : " " + work) + "\n";
            m_process.write(ask.c_str());
            const std::string answer = ReadLine(600000);
            return answer.empty() ? 1e9 : std::atof(answer.c_str());
        };
    }

private:
    std::string ReadLine(int ms)
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(ms))
                return std::string();
        }
        std::string line = m_process.readLine().toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return line;
    }

    QProcess m_process;
    std::string m_why;
    std::string m_found;
    bool m_ready = false;
};

} // namespace benchratio
