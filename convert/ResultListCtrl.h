#pragma once

#include "convert/InterfaceCalls.h"
#include "convert/ResultList.h"

#include <QTableWidget>

class CSystemImageList;

// The result list of the conversion page: a report-style list with one
// selectable row at a time, full-row selection and grid lines, whose first
// two columns carry the small icon of their file's type from the program's
// icon list. As an IResultList it may be changed from the conversion worker:
// each call is carried out on the interface thread while the worker waits.
// During a run the list keeps the row that reads "Currently converting" in
// view, until the user moves the list.
class CResultListCtrl final : public QTableWidget, public IResultList {
    Q_OBJECT

public:
    explicit CResultListCtrl(QWidget* pParent = nullptr);

    // Appends a column with a left-aligned heading (interface thread).
    void InsertColumn(int nCol, const QString& strHeading, int nWidth);
    // The icon list that the cells' icons come from; null shows no icons. The
    // list is shared and never owned (interface thread).
    void SetImageList(const CSystemImageList* pList);
    const CSystemImageList* GetImageList() const { return m_pImageList; }

    // IResultList, from any thread.
    int InsertItem(int nRow, const QString& strText, int nIcon) override;
    bool SetItemText(int nRow, int nCol, const QString& strText) override;
    bool SetItemIcon(int nRow, int nCol, int nIcon) override;
    QString GetItemText(int nRow, int nCol) const override;
    int GetItemCount() const override;
    void DeleteAllItems() override;

    // The icon index of a cell, or kNoIcon (interface thread).
    int GetItemIcon(int nRow, int nCol) const;

    // A run begins: from now on each row that comes to read "Currently
    // converting" is scrolled into view, as little as it takes, until the
    // user scrolls or moves the list in any way (interface thread).
    void FollowConvertingRow();

private:
    int DoInsertItem(int nRow, const QString& strText, int nIcon);
    bool Valid(int nRow, int nCol) const;
    // Brings the row into view vertically; the columns in view stay.
    void ShowRow(int nRow);
    // The list moved: by the user unless the list moves itself.
    void OnScrolled();

    const CSystemImageList* m_pImageList = nullptr;
    mutable CInterfaceCalls m_calls;
    // Interface thread only.
    bool m_bFollowing = false;
    bool m_bShowingRow = false;
};
