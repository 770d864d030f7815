#pragma once
// A peer that lives in a Python program (bench/pymca_peer.py): started once
// with the spectrum written to a file, then asked to run its work a number
// of times per sample, which it times itself. Used as a side of a
// benchratio::Comparison.
#include "bench/PeerProcess.h"

#include <QStringList>

#include <cstdio>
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
        m_file.path = path;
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
        m_peer.Start(python,
                     QStringList{QStringLiteral(PIVLAR_BENCH_DIR "/pymca_peer.py"), QString::fromStdString(task),
                                 QString::fromStdString(m_file.path)}
                         + args,
                     "python3 with PyMca5 did not answer (scripts/bootstrap --bench)");
        m_why = m_peer.Why();
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    bool Ready() const { return m_peer.Ready(); }
    const std::string& Why() const { return m_why; }
    // What the peer found on its first run ("peaks 1200 3300", "centroid ...").
    const std::string& Found() const { return m_peer.Found(); }

    // The side for a comparison; the peer must outlive it.
    Timed Run() { return m_peer.Run(); }

private:
    struct SpectrumFile {
        std::string path;
        ~SpectrumFile()
        {
            if (!path.empty())
                std::remove(path.c_str());
        }
    };
    SpectrumFile m_file; // removed after the peer has ended
    std::string m_why;
    PeerProcess m_peer;
};

} // namespace benchratio
