#include "wizard/Pictures.h"

// Outside any namespace, as the resource macro needs.
static void RegisterPictures() {
    Q_INIT_RESOURCE(zephyra);
}

QString PicturePath(const QString& strName) {
    // The resources live in a static library: register them on first use.
    static const bool bRegistered = [] {
        RegisterPictures();
        return true;
    }();
    Q_UNUSED(bRegistered);
    return QStringLiteral(":/pictures/") + strName + QStringLiteral(".svg");
}

QIcon PictureIcon(const QString& strName) {
    return QIcon(PicturePath(strName));
}

QIcon AppIcon() {
    const QIcon scalable = PictureIcon(QStringLiteral("zephyra"));
    QIcon icon;
    for (const int nSize : {16, 24, 32, 48})
        icon.addPixmap(scalable.pixmap(QSize(nSize, nSize), 1.0));
    return icon;
}
