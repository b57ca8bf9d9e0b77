/*
 * Tests for CShellIcons. GetIconIndex turns a file name into an entry index, and
 * GetSystemImageList returns the 16- or 32-pixel CSystemImageList, whose GetIconNames maps that
 * index to theme icon names. The index depends only on the extension of the name's last part: the
 * file need not exist, case and folders do not count, and related extensions share an entry. The
 * lists are one shared object across CShellIcons instances, so indices agree across instances and
 * threads.
 */
#include "wizard/ShellIcons.h"

#include <QString>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ShellIcons, IndexFollowsTheNameAlone) {
    const CShellIcons icons;
    // The file does not exist, so this index can only come from its name.
    const int nPng = icons.GetIconIndex(QStringLiteral("does-not-exist.png"), true);
    // A name, a path in a folder that does not exist, another case and the
    // large list all give the index of the type.
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("/no/such/folder/Photo.PNG"), true), nPng);
    // false asks for the large list; getting the same index shows both lists number their entries
    // alike.
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("x.png"), false), nPng);
    // Extensions of one type share an entry; other types get their own.
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("a.jpg"), true),
              icons.GetIconIndex(QStringLiteral("b.jpeg"), true));
    EXPECT_NE(icons.GetIconIndex(QStringLiteral("a.jpg"), true), nPng);
    EXPECT_NE(icons.GetIconIndex(QStringLiteral("report.pdf"), true), nPng);
    // A name without a known type still gets an entry.
    const int nPlain = icons.GetIconIndex(QStringLiteral("somefile"), true);
    EXPECT_GE(nPlain, 0);
    // The folder is named dir.png, but only the last part's missing extension counts, so this
    // matches the plain name.
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("/tmp/dir.png/otherfile"), true), nPlain);
}

TEST(ShellIcons, EveryImageTypeTheProgramTakesHasAnImageIcon) {
    const CShellIcons icons;
    const CSystemImageList* pList = icons.GetSystemImageList(true);
    const int nJpeg = icons.GetIconIndex(QStringLiteral("a.jpg"), true);
    for (const char* ext : {"bmp", "jpg", "jpeg", "jpe", "jfif", "jiff", "tif", "tiff", "png",
                            "ico", "JFIF", "Jiff"}) {
        SCOPED_TRACE(ext);
        const QString name = QStringLiteral("/pics/photo.") + QString::fromLatin1(ext);
        EXPECT_TRUE(pList->GetIconNames(icons.GetIconIndex(name, true))
                        .contains(QStringLiteral("image-x-generic")));
    }
    // The names the type database may not know are JPEG files.
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("a.jfif"), true), nJpeg);
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("a.JIFF"), true), nJpeg);
    // Only the file name's own extension counts.
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("/pics.jfif/readme"), true),
              icons.GetIconIndex(QStringLiteral("readme"), true));
}

TEST(ShellIcons, EntriesCarryTheThemeNamesOfTheirType) {
    const CShellIcons icons;
    const CSystemImageList* pSmall = icons.GetSystemImageList(true);
    const CSystemImageList* pLarge = icons.GetSystemImageList(false);
    ASSERT_NE(pSmall, nullptr);
    ASSERT_NE(pLarge, nullptr);
    EXPECT_EQ(pSmall->GetIconSize(), 16);
    EXPECT_EQ(pLarge->GetIconSize(), 32);
    // Both lists are the same program-wide list, every time.
    EXPECT_EQ(icons.GetSystemImageList(true), CShellIcons().GetSystemImageList(true));

    const int nTiff = icons.GetIconIndex(QStringLiteral("scan.tif"), true);
    EXPECT_LT(nTiff, pSmall->GetImageCount());
    EXPECT_EQ(pSmall->GetIconNames(nTiff),
              (QStringList{QStringLiteral("image-tiff"), QStringLiteral("image-x-generic")}));
    EXPECT_EQ(pLarge->GetIconNames(nTiff), pSmall->GetIconNames(nTiff));
    // Indices outside 0 to GetImageCount() - 1 give an empty list; -1 and the count itself are the
    // two nearest such values.
    EXPECT_TRUE(pSmall->GetIconNames(-1).isEmpty());
    EXPECT_TRUE(pSmall->GetIconNames(pSmall->GetImageCount()).isEmpty());
}

TEST(ShellIcons, ThreadsAgreeOnTheIndices) {
    const QStringList names{QStringLiteral("a.bmp"),  QStringLiteral("b.ico"),
                            QStringLiteral("c.xcf"),  QStringLiteral("d.tiff"),
                            QStringLiteral("e.webp"), QStringLiteral("f.svg"),
                            QStringLiteral("g.gif"),  QStringLiteral("h.txt")};
    constexpr int kThreads = 8;
    std::vector<std::vector<int>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Thread t starts at names[t], so threads ask for different new types at once and race to
        // add their entries; each call uses a fresh CShellIcons.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (int i = 0; i < names.size(); ++i)
                    results[t].push_back(
                        CShellIcons().GetIconIndex(names[(i + t) % names.size()], true));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (size_t k = 0; k < results[t].size(); ++k) {
            // The inner loop pushes in order, so i is k % 8; for t = 3 and k = 10 that is names[(2
            // + 3) % 8], "f.svg".
            const QString& name = names[(static_cast<int>(k % names.size()) + t) % names.size()];
            // A lookup made after all threads joined must match what each thread got during the
            // race.
            ASSERT_EQ(results[t][k], CShellIcons().GetIconIndex(name, true)) << name.toStdString();
        }
    }
}
