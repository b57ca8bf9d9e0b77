#pragma once

#include <QIcon>
#include <QString>

// The program's own pictures, compiled into the program as vector images:
// "banner", "add_folder", "add_images", "remove", "remove_all", "up", "down",
// "set_view", "browse" and "zephyra" (the application icon).
QString PicturePath(const QString& strName);
QIcon PictureIcon(const QString& strName);
