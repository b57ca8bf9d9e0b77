#include "app/ConverterApp.h"

#include "convert/Interaction.h"
#include "wizard/ConverterSheet.h"
#include "wizard/SystemIcons.h"

#include <QCoreApplication>

namespace {

CConverterApp* g_pApp = nullptr;

} // namespace

QString CConverterApp::Title() {
    return QStringLiteral("Zephyra");
}

QString CConverterApp::AnotherInstanceText() {
    return QStringLiteral("Another Instance of \"Zephyra\" is running");
}

CConverterApp::CConverterApp(const QByteArray& markerName) : m_marker(markerName) {
    Q_ASSERT(!g_pApp);
    g_pApp = this;
    QCoreApplication::setApplicationName(Title());
}

CConverterApp::~CConverterApp() {
    // The list belongs to the program-wide icon index; let go of it only.
    AttachAppSysImageList(nullptr);
    g_pApp = nullptr;
}

CConverterApp* CConverterApp::Get() {
    return g_pApp;
}

int CConverterApp::InitInstance() {
    // Any other outcome of taking the marker, a refusal included, lets this
    // copy run.
    if (m_marker.GetOutcome() == CInstanceMarker::Outcome::HeldElsewhere) {
        Interaction().ShowMessage(AnotherInstanceText(), MsgKind::Plain);
        return 0;
    }

    // The wizard is the one window, modal to the whole program, and the
    // program's event loop is its loop: closing it ends the loop with 0,
    // while the conversion page's Finish ends it with its own code.
    CConverterSheet sheet;
    sheet.setWindowModality(Qt::ApplicationModal);
    QObject::connect(&sheet, &QDialog::finished, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    sheet.show();
    return QCoreApplication::exec();
}
