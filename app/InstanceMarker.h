#pragma once

#include <QByteArray>

// The machine-wide sign that a copy of the program is running: a name in the
// abstract namespace of local (Unix domain) sockets, which every user of the
// machine shares. The name is taken for the life of the process; the kernel
// lets go of it when the process ends, however it ends. It is no file, so no
// one can put anything in its place for the program to write through.
class CInstanceMarker {
public:
    enum class Outcome {
        Taken,         // this process holds the name now
        HeldElsewhere, // another process holds it: a copy is running
        Failed,        // the system refused or does not offer the marker
    };

    // The name of the program's marker.
    static QByteArray ProgramName();

    // Takes the name at once; an empty name or one too long for a socket
    // address fails.
    explicit CInstanceMarker(const QByteArray& name);
    ~CInstanceMarker();
    CInstanceMarker(const CInstanceMarker&) = delete;
    CInstanceMarker& operator=(const CInstanceMarker&) = delete;

    Outcome GetOutcome() const { return m_outcome; }
    // The system's error number when the outcome is not Taken.
    int GetError() const { return m_nError; }

private:
    int m_fd = -1;
    Outcome m_outcome = Outcome::Failed;
    int m_nError = 0;
};
