#pragma once

#include <QString>
#include <QStringList>

// The program-wide list of file-type icons. Every file type that the program
// meets gets one entry, at an index that never changes while the program
// runs; the small-icon list and the large-icon list share the indices. An
// entry holds the icon-theme names of its type, so this side needs no GUI:
// the list views turn an entry into an icon on the interface thread.
// All operations are safe to call from any thread.
class CSystemImageList {
public:
    int GetIconSize() const { return m_nIconSize; }
    // Number of entries made so far.
    int GetImageCount() const;
    // The theme names of entry nIndex, most specific first (the type's own
    // icon name, then its generic icon name); empty for an index out of range.
    QStringList GetIconNames(int nIndex) const;

private:
    friend class CShellIcons;
    explicit CSystemImageList(int nIconSize) : m_nIconSize(nIconSize) {}
    int m_nIconSize;
};

// Icons for file names, chosen by the name alone: the file need not exist.
// Holds no state of its own, so any instance serves.
class CShellIcons {
public:
    virtual ~CShellIcons() = default;

    // The program-wide list of small (16 pixels) or large (32 pixels) icons.
    const CSystemImageList* GetSystemImageList(bool bSmall) const;

    // The index of the icon of the file type of strName, a bare name or a
    // path, in the program-wide list; the same type always gives the same
    // index. The image types that the program takes always get their image
    // type; any other name without a known type gets the plain file's index.
    int GetIconIndex(QString strName, bool bSmall) const;
};
