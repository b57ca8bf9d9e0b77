#pragma once

#include <QList>
#include <QTableWidget>

class CSystemImageList;
class QUrl;

// The path of a file that a drop names. A file URL carries the bytes of the
// file's name, percent-encoded; they are taken as they are, so that a name
// that is no UTF-8 still names its file. A URL of another kind (or of a file
// on another host) gives what Qt makes of it: no local path.
QString DroppedFilePath(const QUrl& url);

// The image list of the first page: a report-style list with one selectable
// row at a time, full-row selection and grid lines, whose rows carry a
// small icon from the program's icon list in their first column. The Delete
// key removes the selected row, the context menu offers the page's
// commands, files dropped on it are handed to the page, and a click on a
// column header marks that column as sorted (Shift adds it to the marked
// ones) without moving any row.
class CImageListCtrl : public QTableWidget {
    Q_OBJECT

public:
    explicit CImageListCtrl(QWidget* pParent = nullptr);

    // Appends a column with a left-aligned heading.
    void InsertColumn(int nCol, const QString& strHeading, int nWidth);

    int GetItemCount() const { return rowCount(); }
    // Inserts a row at nRow (clamped to the row count) with its first
    // column's text and icon; returns the new row's index.
    int InsertItem(int nRow, const QString& strText, int nImage);
    bool SetItemText(int nRow, int nCol, const QString& strText);
    QString GetItemText(int nRow, int nCol) const;
    int GetItemImage(int nRow) const;
    bool SetItemImage(int nRow, int nImage);
    bool DeleteItem(int nRow);
    void DeleteAllItems();

    // The first selected row, or -1.
    int GetSelectedRow() const;
    // Selects the row alone and makes it the current row, the one the arrow
    // keys go on from; -1 clears the selection. Does not scroll.
    void SelectRow(int nRow);

    // The icon list that the rows' icons come from; null shows no icons.
    // The list is shared and never owned.
    void SetImageList(const CSystemImageList* pList);
    const CSystemImageList* GetImageList() const { return m_pImageList; }

    // The columns marked as sorted, in the order they were marked.
    QList<int> GetMarkedColumns() const { return m_markedColumns; }
    bool IsColumnMarked(int nCol) const { return m_markedColumns.contains(nCol); }

    // Removes the selected row, with the messages for an empty list and for
    // no selection, and selects the row now at its place (or the new last
    // row). The Delete key and the page's Remove both run it.
    void RemoveSelected();

    // Shows the context menu, at the position or, for the keyboard, near the
    // page's top-left corner. Returns at once; a chosen command is sent as
    // menuCommand.
    void OnContextMenu(const QPoint& ptGlobal, bool bFromKeyboard);

    // Tests each dropped path's type and hands each accepted one, in order,
    // to the page (droppedFile); a single item of another type is refused
    // with a message.
    void OnDropFiles(const QStringList& paths);

signals:
    void menuCommand(int nCommandId);
    void droppedFile(const QString& strPath);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void OnHeaderClicked(int nCol);

    const CSystemImageList* m_pImageList = nullptr;
    QList<int> m_markedColumns;
    Qt::SortOrder m_lastOrder = Qt::AscendingOrder;
};
