/*
 * Keeps the application's small-icon list in a file-scope pointer and turns its entries into
 * icons. Each icon is looked up once per index and cached by that index, trying the entry's theme
 * names in order before falling back to the style's file icon.
 */
#include "wizard/SystemIcons.h"

#include "wizard/ShellIcons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace {

const CSystemImageList* g_pSysImageList = nullptr;

} // namespace

const CSystemImageList* AppSysImageList() {
    return g_pSysImageList;
}

void AttachAppSysImageList(const CSystemImageList* pList) {
    g_pSysImageList = pList;
}

QIcon SystemListIcon(const CSystemImageList& list, int nIndex) {
    static QHash<int, QIcon> resolved;
    const auto it = resolved.constFind(nIndex);
    if (it != resolved.constEnd())
        return it.value();
    const QStringList names = list.GetIconNames(nIndex);
    // An entry in range with no theme names still gets the fallback icon; only an index the list
    // does not hold returns a null icon, and that result is not cached.
    if (names.isEmpty() && (nIndex < 0 || nIndex >= list.GetImageCount()))
        return {};
    QIcon icon;
    for (const QString& name : names) {
        icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            break;
    }
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    resolved.insert(nIndex, icon);
    return icon;
}
