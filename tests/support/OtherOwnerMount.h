#pragma once

#include "support/TestFiles.h"

#include <QString>

// A fresh folder mounted again through bindfs (a file system in user space)
// so that everything in it is reported as owned by the user "nobody" and
// writable by all, whoever made it: the kind of file system (NFS with root
// squash, CIFS or vfat with a fixed owner, sshfs without id mapping) where
// a folder the program has just made seems to belong to someone else. Each
// mount has a mount point of its own; it is unmounted when the object goes.
class OtherOwnerMount {
public:
    OtherOwnerMount();
    ~OtherOwnerMount();
    OtherOwnerMount(const OtherOwnerMount&) = delete;
    OtherOwnerMount& operator=(const OtherOwnerMount&) = delete;

    // Whether the folder is mounted. When it is not, WhyNot() says why: the
    // machine cannot mount (no /dev/fuse, the mount was refused), which a
    // test may skip for. A missing bindfs program fails the test instead:
    // scripts/deps.sh installs it with the test packages.
    bool IsMounted() const { return m_bMounted; }
    const QString& WhyNot() const { return m_strWhyNot; }

    // The mounted folder.
    QString Path() const { return m_strMountPoint; }

private:
    TempFolder m_tmp;
    QString m_strBacking;
    QString m_strMountPoint;
    bool m_bMounted = false;
    QString m_strWhyNot;
};
