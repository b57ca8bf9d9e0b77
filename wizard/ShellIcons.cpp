#include "wizard/ShellIcons.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

#include <mutex>
#include <vector>

namespace {

// The entries shared by the small and the large list: one per MIME type.
struct IconRegistry {
    std::mutex mutex;
    QHash<QString, int> indexByType;
    std::vector<QStringList> names;
};

IconRegistry& Registry() {
    static IconRegistry registry;
    return registry;
}

} // namespace

int CSystemImageList::GetImageCount() const {
    IconRegistry& reg = Registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return static_cast<int>(reg.names.size());
}

QStringList CSystemImageList::GetIconNames(int nIndex) const {
    IconRegistry& reg = Registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (nIndex < 0 || nIndex >= static_cast<int>(reg.names.size()))
        return {};
    return reg.names[static_cast<size_t>(nIndex)];
}

const CSystemImageList* CShellIcons::GetSystemImageList(bool bSmall) const {
    static const CSystemImageList small(16);
    static const CSystemImageList large(32);
    return bSmall ? &small : &large;
}

int CShellIcons::GetIconIndex(QString strName, bool /*bSmall*/) const {
    // By the name's extension only: the file is never looked at.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(strName, QMimeDatabase::MatchExtension);
    QString key = type.name();

    IconRegistry& reg = Registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    const auto it = reg.indexByType.constFind(key);
    if (it != reg.indexByType.constEnd())
        return it.value();
    QStringList names;
    for (const QString& name : {type.iconName(), type.genericIconName()})
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    const int nIndex = static_cast<int>(reg.names.size());
    reg.names.push_back(std::move(names));
    reg.indexByType.insert(std::move(key), nIndex);
    return nIndex;
}
