#pragma once

#include "app/InstanceMarker.h"
#include "wizard/ShellIcons.h"

#include <QByteArray>
#include <QString>

// The application: the single-instance rule and the run of the wizard as the
// program's one window. Made before anything else in main, so that the
// marker is taken first; one at a time.
class CConverterApp {
public:
    // The application title, the caption of the program's windows and
    // message boxes.
    static QString Title();
    // What a second copy shows before it ends.
    static QString AnotherInstanceText();

    // Takes the single-instance marker of the given name.
    explicit CConverterApp(const QByteArray& markerName = CInstanceMarker::ProgramName());
    ~CConverterApp();
    CConverterApp(const CConverterApp&) = delete;
    CConverterApp& operator=(const CConverterApp&) = delete;

    // The application object, or null when there is none (widget tests build
    // windows without one).
    static CConverterApp* Get();

    // Needs the QApplication. A second copy shows the message and returns 0
    // at once. Otherwise runs the wizard until it closes and returns the
    // exit code of the program's event loop: 0 when the wizard closed
    // (Cancel, the close box), or what the program asked for with
    // QCoreApplication::exit (1 after Finish).
    int InitInstance();

    const CInstanceMarker& GetMarker() const { return m_marker; }

    // The file-type icons; the wizard takes the program's small-icon list
    // from here when its window is created.
    CShellIcons m_shellIcons;

private:
    CInstanceMarker m_marker;
};
