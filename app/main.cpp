#include "wizard/QtInteraction.h"

#include <QApplication>
#include <QWizard>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zephyra"));
    QtInteraction interaction;
    SetInteraction(&interaction);

    QWizard sheet;
    sheet.setWindowTitle(QStringLiteral("Zephyra"));
    sheet.show();
    const int rc = app.exec();
    SetInteraction(nullptr);
    return rc;
}
