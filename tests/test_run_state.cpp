/*
 * Tests the settings holder's starting values and how CConversionRun::CopySettings reads it. The
 * image lists are taken by pointer. The layout mode picks which of the fit and stretch fields is
 * copied. Whether width and height come from the list decides the size choices. A default run
 * clears only the choices and leaves earlier copied fields alone. Also covers the busy flag and
 * the bounds rules of the in-memory result list.
 */
#include "convert/ConversionRun.h"
#include "convert/ResultList.h"
#include "wizard/ConversionSettings.h"

#include <gtest/gtest.h>

TEST(ConversionSettings, StartingValuesMatchTheSettingsPage) {
    CSettingsHolder sheet;
    // No image lists are set until SetImageLists is called.
    EXPECT_EQ(sheet.GetFileNames(), nullptr);
    EXPECT_EQ(sheet.GetFolders(), nullptr);
    EXPECT_TRUE(sheet.GetOutputFolder().isEmpty());
    EXPECT_FALSE(sheet.GetUseDefault());
    EXPECT_TRUE(sheet.GetIndividualPdf());
    EXPECT_EQ(sheet.GetLayoutMode(), 1);
    EXPECT_EQ(sheet.GetFitChoice(), 0);
    EXPECT_TRUE(sheet.GetWidthFromList());
    EXPECT_TRUE(sheet.GetHeightFromList());
    EXPECT_EQ(sheet.GetStretchPercent(), 0);
    EXPECT_EQ(sheet.GetWidthChoice(), 0);
    EXPECT_EQ(sheet.GetHeightChoice(), 0);
    EXPECT_EQ(sheet.GetCustomWidth(), 0);
    EXPECT_EQ(sheet.GetCustomHeight(), 0);
    EXPECT_EQ(sheet.GetVertPos(), 0);
    EXPECT_EQ(sheet.GetHorzPos(), 0);
    for (const QString& s : {sheet.GetPageWidth(), sheet.GetPageHeight(), sheet.GetTitle(),
                             sheet.GetAuthor(), sheet.GetSubject(), sheet.GetQuality()})
        EXPECT_TRUE(s.isEmpty());
}

// The holder keeps the pointers it is given, so appends made afterwards are seen through them.
TEST(ConversionSettings, ImageListsAreHandedOverNotCopied) {
    CSettingsHolder sheet;
    QStringList names{QStringLiteral("a.jpg")}, folders{QStringLiteral("/x")};
    sheet.SetImageLists(&names, &folders);
    names << QStringLiteral("b.png");
    folders << QStringLiteral("/y");
    EXPECT_EQ(sheet.GetFileNames(), &names);
    EXPECT_EQ(sheet.GetFolders()->size(), 2);
}

namespace {

// Sets the positions, page size, document texts and quality, which are copied along with the other
// settings.
void SetCommonFields(CSettingsHolder& sheet) {
    sheet.SetVertPos(1);
    sheet.SetHorzPos(2);
    sheet.SetPageWidth(QStringLiteral("8.5"));
    sheet.SetPageHeight(QStringLiteral("11"));
    sheet.SetTitle(QStringLiteral("T"));
    sheet.SetAuthor(QStringLiteral("A"));
    sheet.SetSubject(QStringLiteral("S"));
    sheet.SetQuality(QStringLiteral("Low"));
}

} // namespace

// Layout 3 with a width not taken from the list gives width choice 10 and copies the custom width.
// The height is taken from the list, so its choice is copied and the custom height is left at 0
// instead of 777.
TEST(ConversionRunCopy, UserDefinedCustomWidthAndListHeight) {
    CSettingsHolder sheet;
    QStringList names, folders;
    sheet.SetImageLists(&names, &folders);
    sheet.SetLayoutMode(3);
    sheet.SetWidthFromList(false);
    sheet.SetCustomWidth(321);
    sheet.SetHeightFromList(true);
    sheet.SetHeightChoice(1);
    sheet.SetCustomHeight(777); // stale; not read while the height comes from the list
    SetCommonFields(sheet);
    sheet.SetIndividualPdf(false);

    CConversionRun run;
    run.CopySettings(sheet);
    EXPECT_EQ(run.m_pFileNames, &names);
    EXPECT_EQ(run.m_pFolders, &folders);
    EXPECT_FALSE(run.m_bUseDefault);
    EXPECT_EQ(run.m_nLayoutMode, 3);
    // Width choice 10 paired with a custom width is the outcome checked here.
    EXPECT_EQ(run.m_nWidthChoice, 10);
    EXPECT_EQ(run.m_nCustomWidth, 321);
    EXPECT_EQ(run.m_nHeightChoice, 1);
    EXPECT_EQ(run.m_nCustomHeight, 0);
    EXPECT_EQ(run.m_nVertPos, 1);
    EXPECT_EQ(run.m_nHorzPos, 2);
    EXPECT_EQ(run.m_strPageWidth, QStringLiteral("8.5"));
    EXPECT_EQ(run.m_strPageHeight, QStringLiteral("11"));
    EXPECT_EQ(run.m_strTitle, QStringLiteral("T"));
    EXPECT_EQ(run.m_strAuthor, QStringLiteral("A"));
    EXPECT_EQ(run.m_strSubject, QStringLiteral("S"));
    EXPECT_EQ(run.m_strQuality, QStringLiteral("Low"));
    EXPECT_FALSE(run.m_bIndividualPdf);
}

// The first copy is a custom run, the second a default run from the same holder.
TEST(ConversionRunCopy, DefaultRunAfterCustomRunResetsOnlyTheChoices) {
    CSettingsHolder sheet;
    sheet.SetLayoutMode(3);
    sheet.SetWidthFromList(false);
    sheet.SetCustomWidth(500);
    sheet.SetHeightFromList(false);
    sheet.SetCustomHeight(400);
    SetCommonFields(sheet);

    CConversionRun run;
    run.CopySettings(sheet);
    ASSERT_EQ(run.m_nWidthChoice, 10);

    sheet.SetUseDefault(true);
    sheet.SetIndividualPdf(true);
    sheet.SetTitle(QStringLiteral("new title, not read"));
    // The default run zeroes both size choices and takes the new default and individual-PDF flags.
    // The custom width and the title keep the values from the first copy.
    run.CopySettings(sheet);
    EXPECT_TRUE(run.m_bUseDefault);
    EXPECT_EQ(run.m_nWidthChoice, 0);
    EXPECT_EQ(run.m_nHeightChoice, 0);
    EXPECT_EQ(run.m_nCustomWidth, 500);
    EXPECT_EQ(run.m_strTitle, QStringLiteral("T"));
    EXPECT_TRUE(run.m_bIndividualPdf);
}

// Layout 1 copies only the fit choice and layout 2 only the stretch percent; a field not read
// keeps its earlier value.
TEST(ConversionRunCopy, EachModeReadsOnlyItsOwnField) {
    CSettingsHolder sheet;
    sheet.SetFitChoice(2);
    sheet.SetStretchPercent(150);
    CConversionRun run;

    sheet.SetLayoutMode(1);
    run.CopySettings(sheet);
    EXPECT_EQ(run.m_nFitChoice, 2);
    EXPECT_EQ(run.m_nStretchPercent, 0);

    sheet.SetLayoutMode(2);
    sheet.SetFitChoice(3);
    run.CopySettings(sheet);
    EXPECT_EQ(run.m_nStretchPercent, 150);
    // The fit choice stays 2 even though the holder now says 3.
    EXPECT_EQ(run.m_nFitChoice, 2);
}

TEST(ConversionRun, BusyFlag) {
    CConversionRun run;
    EXPECT_FALSE(run.IsBusy());
    run.SetBusy(true);
    EXPECT_TRUE(run.IsBusy());
    run.SetBusy(false);
    EXPECT_FALSE(run.IsBusy());
}

// An insert past the end is placed at the end, and the new index is returned. Setting text or an
// icon outside the rows or the four columns returns false; reading a missing row gives an empty
// text. An icon never set reads as kNoIcon.
TEST(MemoryResultList, RowsColumnsAndIcons) {
    CMemoryResultList list;
    EXPECT_EQ(list.InsertItem(0, QStringLiteral("/a/x.jpg"), 3), 0);
    EXPECT_EQ(list.InsertItem(5, QStringLiteral("/a/y.jpg"), 4), 1); // clamped to the end
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_TRUE(list.SetItemText(1, 2, QStringLiteral("Pending")));
    EXPECT_TRUE(list.SetItemIcon(1, 1, 9));
    EXPECT_FALSE(list.SetItemText(2, 0, QStringLiteral("no such row")));
    EXPECT_FALSE(list.SetItemText(0, 4, QStringLiteral("no such column")));
    EXPECT_EQ(list.GetItemText(1, 2), QStringLiteral("Pending"));
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("/a/y.jpg"));
    EXPECT_EQ(list.GetItemIcon(1, 1), 9);
    EXPECT_EQ(list.GetItemIcon(1, 2), IResultList::kNoIcon);
    EXPECT_TRUE(list.GetItemText(7, 0).isEmpty());
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
}
