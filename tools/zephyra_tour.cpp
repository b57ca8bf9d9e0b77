// zephyra-tour: the program's window with its first page already filled, for
// taking screenshots of every page (tools/take-screenshots.sh). It makes a
// few sample images in FOLDER/images, puts them in the image list, sets the
// output location to FOLDER/out and then runs the wizard as the program
// does, so that Next leads on to the other pages.
//
//   zephyra-tour FOLDER
//
// Once the window is up it writes to FOLDER/places where the script points
// the mouse: the Set View button (for its tooltip) and the list's second row.
#include "wizard/ConverterSheet.h"
#include "wizard/Pictures.h"
#include "wizard/QtInteraction.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

// A small landscape: sky, sun and hills, in the given colours.
QImage SamplePicture(QSize size, QColor sky, QColor hills) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky.lighter(130));
    gradient.setColorAt(1, sky);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xffd54f));
    painter.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.3), size.height() * 0.12,
                        size.height() * 0.12);
    painter.setBrush(hills);
    painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.1), size.width() * 0.5,
                        size.height() * 0.5);
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zephyra-tour FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.filePath(QStringLiteral("images")));
    QDir().mkpath(folder.filePath(QStringLiteral("out")));
    const struct {
        const char* name;
        QSize size;
        QColor sky, hills;
    } samples[] = {
        {"harbour.png", {640, 480}, QColor(0x4f8fd8), QColor(0x2e7d32)},
        {"meadow.jpg", {800, 500}, QColor(0x7ab6e8), QColor(0x7cb342)},
        {"dunes.bmp", {300, 400}, QColor(0xf0a860), QColor(0xc68b4a)},
        {"night.png", {500, 500}, QColor(0x1a2340), QColor(0x263238)},
    };
    QStringList paths;
    for (const auto& sample : samples) {
        const QString path =
            folder.filePath(QStringLiteral("images/") + QLatin1String(sample.name));
        if (!SamplePicture(sample.size, sample.sky, sample.hills).save(path)) {
            std::fprintf(stderr, "zephyra-tour: cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    // As the program starts.
    QApplication::setApplicationName(QStringLiteral("Zephyra"));
    QApplication::setWindowIcon(PictureIcon(QStringLiteral("zephyra")));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    QtInteraction interaction;
    SetInteraction(&interaction);
    {
        CConverterSheet sheet;
        QTimer::singleShot(0, &sheet, [&] {
            CDlgAddFiles& page = sheet.GetAddFilesPage();
            for (const QString& path : paths)
                page.OnAddDroppedFile(path);
            page.GetOutputEdit().setText(folder.filePath(QStringLiteral("out")));
            // Where the script points: "name x y" a line, in pixels from the
            // window's top left corner.
            QByteArray places;
            const auto place = [&sheet, &places](const char* name, QWidget* pWidget, QPoint at) {
                const QPoint point = pWidget->mapTo(&sheet, at) * sheet.devicePixelRatioF();
                places += QByteArray(name) + ' ' + QByteArray::number(point.x()) + ' ' +
                          QByteArray::number(point.y()) + '\n';
            };
            if (auto* pButton = page.findChild<QPushButton*>(QStringLiteral("m_btnSetView")))
                place("set-view-button", pButton, pButton->rect().center());
            CImageListCtrl& list = page.GetList();
            place("second-row", list.viewport(),
                  list.visualRect(list.model()->index(1, 0)).center());
            QFile file(folder.filePath(QStringLiteral("places")));
            if (file.open(QIODevice::WriteOnly))
                file.write(places);
        });
        sheet.exec();
    }
    SetInteraction(nullptr);
    return 0;
}
