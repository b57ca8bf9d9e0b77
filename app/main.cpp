#include "app/ConverterApp.h"
#include "wizard/Pictures.h"
#include "wizard/QtInteraction.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    // First of all: the single-instance marker.
    CConverterApp theApp;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    // File-type icons come from the desktop's icon theme; a session without
    // one falls back to a common theme where it is installed.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    QtInteraction interaction;
    SetInteraction(&interaction);
    const int nExitCode = theApp.InitInstance();
    SetInteraction(nullptr);
    return nExitCode;
}
