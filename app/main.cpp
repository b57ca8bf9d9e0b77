#include "wizard/ConverterSheet.h"
#include "wizard/Pictures.h"
#include "wizard/QtInteraction.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zephyra"));
    QApplication::setWindowIcon(PictureIcon(QStringLiteral("zephyra")));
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
