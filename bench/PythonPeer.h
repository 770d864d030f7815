#pragma once
// A peer that lives in a Python program (bench/pymca_peer.py): started once
// with the spectrum written to a file, then asked to run its work a number
// of times per sample, which it times itself. Used as a side of a
// benchratio::Comparison.
#include "bench/BenchRatio.h"

#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchratio {

class PythonPeer {
public:
    // Starts the script with the task's arguments after the spectrum file.
    PythonPeer(const std::string& task, const std::vector<double>& spectrum, const QStringList& args)
    {
        char path[] = "/tmp/pivlar-bench-peer-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0) {
            m_why = "no temporary file for the spectrum";
            return;
        }
        m_file = path;
        const auto bytes = static_cast<ssize_t>(spectrum.size() * sizeof(double));
        const bool written = ::write(fd, spectrum.data(), static_cast<std::size_t>(bytes)) == bytes;
        ::close(fd);
        if (!written) {
            m_why = "could not write the spectrum";
            return;
        }
        // Debian's interpreter, which sees Debian's PyMca, before one that
        // the PATH may put first.
        const QString python = ::access("/usr/bin/python3", X_OK) == 0 ? QStringLiteral("/usr/bin/python3")
                                                                         : QStringLiteral("python3");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, QStringList{QStringLiteral(PIVLAR_BENCH_DIR "/pymca_peer.py"),
                                            QString::fromStdString(task), QString::fromStdString(m_file)}
                                    + args);
        const std::string first = ReadLine(120000);
        if (first.rfind("ready", 0) == 0) {
            m_found = first.size() > 6 ? first.substr(6) : std::string();
            m_ready = true;
        } else {
            m_why = first.empty() ? "python3 with PyMca5 did not answer (scripts/bootstrap --bench)" : first;
        }
    }
    ~PythonPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
        if (!m_file.empty())
            std::remove(m_file.c_str());
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Why() const { return m_why; }
    // What the peer found on its first run ("peaks 1200 3300", "centroid ...").
    const std::string& Found() const { return m_found; }

    // The side for a comparison; the peer must outlive it.
    Timed Run()
    {
        return [this](long iterations) {
            const std::string ask = "run " + std::to_string(iterations) + "\n";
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
    std::string m_file;
    std::string m_why;
    std::string m_found;
    bool m_ready = false;
};

} // namespace benchratio
