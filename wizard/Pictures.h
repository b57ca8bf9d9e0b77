#pragma once

#include <QIcon>
#include <QString>

// The program's own pictures, compiled into the program as vector images:
// "banner", "add_folder", "add_images", "remove", "remove_all", "up", "down",
// "set_view", "browse", "zephyra" (the application icon), "about" (the About
// button) and "about_box" (the About box's picture).
QString PicturePath(const QString& strName);
QIcon PictureIcon(const QString& strName);

// The application icon drawn at 16, 24, 32 and 48 pixels, the sizes the
// desktop asks for in title bars, task lists and window switchers.
QIcon AppIcon();
