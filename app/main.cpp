#include "wizard/ConverterSheet.h"
#include "wizard/Pictures.h"
#include "wizard/QtInteraction.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zephyra"));
    QApplication::setWindowIcon(PictureIcon(QStringLiteral("zephyra")));
    // File-type icons come from the desktop's icon theme; a session without
    // one falls back to a common theme where it is installed.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    QtInteraction interaction;
    SetInteraction(&interaction);

    {
        // The program's one window: the program ends when the wizard closes.
        CConverterSheet sheet;
        sheet.exec();
    }
    SetInteraction(nullptr);
    return 0;
}
