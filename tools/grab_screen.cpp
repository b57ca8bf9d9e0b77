// grab-screen: saves what the X display shows now as a PNG file, for looking
// at the program's windows in a real X server (see tests/support/run-in-x.sh).
//
//   grab-screen FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: grab-screen FILE.png\n");
        return 2;
    }
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (!pScreen || !pScreen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "grab-screen: cannot grab or save the screen\n");
        return 1;
    }
    return 0;
}
