#pragma once

#include <QIcon>

class CSystemImageList;

// The application's small-icon list: the list that the image list and the
// result list draw their row icons from. Null until the wizard sheet
// attaches it; lists made while it is null show no icons.
const CSystemImageList* AppSysImageList();
void AttachAppSysImageList(const CSystemImageList* pList);

// The icon of entry nIndex of the list: the first of its theme names that the
// icon theme has, else the style's plain file icon; a null icon for an index
// that the list does not hold. Interface thread only; each entry is resolved
// once and kept.
QIcon SystemListIcon(const CSystemImageList& list, int nIndex);
