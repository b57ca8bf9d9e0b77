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

// The image types that the program takes, by extension. The system's type
// database need not know every one of them (older ones lack .jfif, and
// .jiff is a misspelling of it that drops take), so a name whose type the
// database does not know takes its type from here.
QMimeType ImageTypeOf(const QString& strName) {
    static const struct {
        const char* ext;
        const char* type;
    } kImageTypes[] = {
        {"bmp", "image/bmp"},   {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
        {"jfif", "image/jpeg"}, {"jiff", "image/jpeg"},
        {"tif", "image/tiff"},  {"tiff", "image/tiff"},
        {"png", "image/png"},   {"ico", "image/vnd.microsoft.icon"},
    };
    const QString fileName = strName.mid(strName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype nDot = fileName.lastIndexOf(QLatin1Char('.'));
    if (nDot < 0)
        return {};
    const QString ext = fileName.mid(nDot + 1).toLower();
    for (const auto& entry : kImageTypes)
        if (ext == QLatin1String(entry.ext))
            return QMimeDatabase().mimeTypeForName(QString::fromLatin1(entry.type));
    return {};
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
    QMimeType type = QMimeDatabase().mimeTypeForFile(strName, QMimeDatabase::MatchExtension);
    if (type.isDefault()) {
        const QMimeType image = ImageTypeOf(strName);
        if (image.isValid())
            type = image;
    }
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
