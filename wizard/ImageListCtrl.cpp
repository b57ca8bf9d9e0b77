/*
 * Shows the wizard's image list as a table widget in report style. Each cell is an item whose
 * first column keeps only an icon index, which it turns into an icon from the shared icon list
 * each time the view paints. A header click marks columns, which are shaded and given a sort
 * arrow, but no row ever moves. A drop collects the dropped paths and ends the drop, then handles
 * them later: each path with an image type is sent on as droppedFile. The context menu sends the
 * command of the item chosen as menuCommand.
 */
#include "wizard/ImageListCtrl.h"

#include "convert/Interaction.h"
#include "pdf/RunFiles.h"
#include "wizard/ReportList.h"
#include "wizard/Resource.h"
#include "wizard/ShellIcons.h"
#include "wizard/SystemIcons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {

// The icon index lives under this role, not as the decoration. A change of icon list therefore
// changes every row's icon without touching the rows.
constexpr int kImageRole = Qt::UserRole + 1;

const QString kEmptyList = QStringLiteral("There are no files in the list         ");

// A row's cell: the first column draws the icon of the row's icon index from
// the list's icon list; the cells of marked columns are shaded.
class CImageListItem final : public QTableWidgetItem {
public:
    explicit CImageListItem(const QString& strText) : QTableWidgetItem(strText) {
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    // With no icon list or no stored index the cell has no icon, and an index that gives a null
    // icon is treated the same. Cells of marked columns get the base colour slightly darkened,
    // with its value divided by 1.06 (255 becomes about 241).
    QVariant data(int role) const override {
        const auto* pList = static_cast<const CImageListCtrl*>(tableWidget());
        if (role == Qt::DecorationRole && pList && column() == 0) {
            const QVariant image = QTableWidgetItem::data(kImageRole);
            if (!pList->GetImageList() || !image.isValid())
                return {};
            const QIcon icon = SystemListIcon(*pList->GetImageList(), image.toInt());
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        if (role == Qt::BackgroundRole && pList && pList->IsColumnMarked(column()))
            return pList->palette().color(QPalette::Base).darker(106);
        return QTableWidgetItem::data(role);
    }
};

// The context menu's items: text and command, a separator between each two.
struct MenuItem {
    const char* text;
    int nCommand;
};
constexpr MenuItem kContextMenu[] = {
    {"Add &Folder", ID_MENU_ADD_FOLDER},
    {"Add &Images", ID_MENU_ADD_IMAGES},
    {"&Remove", ID_MENU_REMOVE},
    {"Remove &All", ID_MENU_REMOVE_ALL},
    {"&Up", ID_MENU_MOVE_UP},
    {"&Down", ID_MENU_MOVE_DOWN},
};

// Types that a drop accepts, compared with the lower-cased text after the
// path's last dot.
bool IsDroppableType(const QString& strPath) {
    // Example: "C:/a.b/Photo.JPG" lowers to "c:/a.b/photo.jpg", and the text after the last dot,
    // "jpg", is accepted. "C:/dir.v2/readme" gives "v2/readme" and a path with no dot gives an
    // empty type; both are refused.
    static const QStringList kTypes{
        QStringLiteral("bmp"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("jpe"),  QStringLiteral("jiff"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("ico"),  QStringLiteral("png")};
    const QString lower = strPath.toLower();
    const qsizetype nDot = lower.lastIndexOf(QLatin1Char('.'));
    const QString ext = nDot < 0 ? QString() : lower.mid(nDot + 1);
    return kTypes.contains(ext);
}

} // namespace

// Files on another host, and URLs of other kinds, go through toLocalFile. For a local file, the
// fully encoded path is plain ASCII, so toLatin1 loses nothing. It is then decoded to bytes, not
// to text, so the bytes reach NameFromNative unchanged.
QString DroppedFilePath(const QUrl& url) {
    if (!url.isLocalFile() || !url.host().isEmpty())
        return url.toLocalFile();
    return NameFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

CImageListCtrl::CImageListCtrl(QWidget* pParent) : QTableWidget(pParent) {
    SetUpReportList(*this);
    horizontalHeader()->setSectionsClickable(true);
    // Drop events arrive at the viewport, so both the widget and its viewport must accept drops.
    // DropOnly means the list never starts a drag of its own.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CImageListCtrl::OnHeaderClicked);
}

void CImageListCtrl::InsertColumn(int nCol, const QString& strHeading, int nWidth) {
    // Cells created for the new column are this file's item type, so they too shade when their
    // column is marked.
    InsertReportColumn(*this, nCol, strHeading, nWidth,
                       [] { return new CImageListItem(QString()); });
}

int CImageListCtrl::InsertItem(int nRow, const QString& strText, int nImage) {
    // Example: nRow 10 with 3 rows becomes 3, which appends. Every column gets a cell, but only
    // the first holds text and the icon index. With no columns no index is stored, and
    // GetItemImage gives -1.
    nRow = qBound(0, nRow, rowCount());
    insertRow(nRow);
    for (int nCol = 0; nCol < columnCount(); ++nCol)
        setItem(nRow, nCol, new CImageListItem(nCol == 0 ? strText : QString()));
    if (columnCount() > 0)
        item(nRow, 0)->setData(kImageRole, nImage);
    return nRow;
}

bool CImageListCtrl::SetItemText(int nRow, int nCol, const QString& strText) {
    // A row or column out of range is refused with false. A missing cell is created rather than
    // skipped.
    if (nRow < 0 || nRow >= rowCount() || nCol < 0 || nCol >= columnCount())
        return false;
    if (QTableWidgetItem* pItem = item(nRow, nCol))
        pItem->setText(strText);
    else
        setItem(nRow, nCol, new CImageListItem(strText));
    return true;
}

QString CImageListCtrl::GetItemText(int nRow, int nCol) const {
    const QTableWidgetItem* pItem = item(nRow, nCol);
    return pItem ? pItem->text() : QString();
}

int CImageListCtrl::GetItemImage(int nRow) const {
    const QTableWidgetItem* pItem = item(nRow, 0);
    if (!pItem)
        return -1;
    const QVariant image = pItem->data(kImageRole);
    return image.isValid() ? image.toInt() : -1;
}

bool CImageListCtrl::SetItemImage(int nRow, int nImage) {
    QTableWidgetItem* pItem = item(nRow, 0);
    if (!pItem)
        return false;
    pItem->setData(kImageRole, nImage);
    return true;
}

bool CImageListCtrl::DeleteItem(int nRow) {
    if (nRow < 0 || nRow >= rowCount())
        return false;
    removeRow(nRow);
    return true;
}

void CImageListCtrl::DeleteAllItems() {
    // Removes the rows only; the columns and their headings stay.
    setRowCount(0);
}

int CImageListCtrl::GetSelectedRow() const {
    // Only fully selected rows count, and the lowest index wins whatever the order of selection.
    const QModelIndexList rows = selectionModel()->selectedRows();
    int nFirst = -1;
    for (const QModelIndex& index : rows)
        if (nFirst < 0 || index.row() < nFirst)
            nFirst = index.row();
    return nFirst;
}

void CImageListCtrl::SelectRow(int nRow) {
    if (nRow < 0 || nRow >= rowCount()) {
        clearSelection();
        return;
    }
    // The row becomes the current row too, so that the arrow keys go on from
    // it; making it current must not scroll the list.
    const bool bAutoScroll = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model()->index(nRow, 0), QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    setAutoScroll(bAutoScroll);
}

void CImageListCtrl::SetImageList(const CSystemImageList* pList) {
    m_pImageList = pList;
    // The view's icon size follows the list, falling back to 16 pixels without one. The repaint is
    // needed because icons are looked up only when cells are painted.
    setIconSize(pList ? QSize(pList->GetIconSize(), pList->GetIconSize()) : QSize(16, 16));
    viewport()->update();
}

void CImageListCtrl::RemoveSelected() {
    if (rowCount() == 0) {
        Interaction().ShowMessage(kEmptyList, MsgKind::Information);
        return;
    }
    if (GetSelectedRow() < 0) {
        Interaction().ShowMessage(QStringLiteral("Please select a file to remove from the List "),
                                  MsgKind::Information);
        return;
    }
    // Which rows are selected is taken before the walk: deleting the current
    // row makes the view move the current row on, and a single-selection
    // view selects it, which would make the walk delete that row as well.
    QList<bool> selected(rowCount(), false);
    for (const QModelIndex& index : selectionModel()->selectedRows())
        selected[index.row()] = true;
    int nRemembered = -1;
    for (int nRow = 0; nRow < selected.size();) {
        if (selected[nRow]) {
            removeRow(nRow);
            selected.removeAt(nRow);
            nRemembered = nRow;
        } else {
            ++nRow;
        }
    }
    // Example: of rows 0 to 4, rows 1 and 3 are selected. Row 1 goes and the walk stays at 1; the
    // old row 2 is kept; the old row 3, now at 2, goes, so 2 is remembered and selected. Had the
    // last row gone, the new last row is selected instead. If no rows are left, -1 clears the
    // selection.
    if (nRemembered == rowCount())
        --nRemembered;
    SelectRow(nRemembered);
}

void CImageListCtrl::OnContextMenu(const QPoint& ptGlobal, bool bFromKeyboard) {
    QWidget* pOwner = parentWidget() ? parentWidget() : this;
    auto* pMenu = new QMenu(pOwner);
    pMenu->setObjectName(QStringLiteral("contextMenu"));
    // A new menu is built on each call and frees itself when it closes.
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    bool bFirst = true;
    for (const MenuItem& entry : kContextMenu) {
        // A separator goes before each item but the first.
        if (!bFirst)
            pMenu->addSeparator();
        bFirst = false;
        QAction* pAction = pMenu->addAction(QString::fromLatin1(entry.text));
        const int nCommand = entry.nCommand;
        // The command is captured by value, so each action sends its own command.
        connect(pAction, &QAction::triggered, this,
                [this, nCommand] { emit menuCommand(nCommand); });
    }
    const QPoint pt = bFromKeyboard ? pOwner->mapToGlobal(QPoint(5, 5)) : ptGlobal;
    pMenu->popup(pt);
}

void CImageListCtrl::OnDropFiles(const QStringList& paths) {
    for (const QString& strPath : paths) {
        if (IsDroppableType(strPath)) {
            emit droppedFile(strPath);
            continue;
        }
        // With several dropped items, one of another type is skipped in silence. Only a drop of
        // exactly one item gives the message.
        if (paths.size() == 1) {
            Interaction().ShowMessage(
                QStringLiteral(
                    "This is not a valid Image file.\nPlease select a valid Image file     "),
                MsgKind::Information);
            return;
        }
    }
}

void CImageListCtrl::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->key() == Qt::Key_Delete)
        RemoveSelected();
    QTableWidget::keyPressEvent(pEvent);
}

void CImageListCtrl::contextMenuEvent(QContextMenuEvent* pEvent) {
    OnContextMenu(pEvent->globalPos(), pEvent->reason() == QContextMenuEvent::Keyboard);
    pEvent->accept();
}

void CImageListCtrl::dragEnterEvent(QDragEnterEvent* pEvent) {
    if (pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
    else
        pEvent->ignore();
}

void CImageListCtrl::dragMoveEvent(QDragMoveEvent* pEvent) {
    // This repeats the enter test as the cursor moves, so a drop of URLs stays accepted over any
    // part of the view.
    if (pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
    else
        pEvent->ignore();
}

void CImageListCtrl::dropEvent(QDropEvent* pEvent) {
    if (!pEvent->mimeData()->hasUrls()) {
        pEvent->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : pEvent->mimeData()->urls())
        paths << DroppedFilePath(url);
    pEvent->acceptProposedAction();
    // The drop is finished before the files are handled, so that the
    // messages that adding may show do not hold up the program they came from.
    QMetaObject::invokeMethod(
        this, [this, paths] { OnDropFiles(paths); }, Qt::QueuedConnection);
}

void CImageListCtrl::OnHeaderClicked(int nCol) {
    const bool bAdd = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    // Only a click on the column marked last flips the order; any other column starts ascending.
    // Example: clicking column 1 gives ascending and marks [1]. Clicking 1 again gives descending.
    // A Shift-click on 2 gives ascending and marks [1, 2].
    if (!m_markedColumns.isEmpty() && m_markedColumns.last() == nCol)
        m_lastOrder = m_lastOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_lastOrder = Qt::AscendingOrder;
    if (!bAdd)
        m_markedColumns.clear();
    // Removing the column first keeps it from being listed twice and moves it to the end as the
    // last marked.
    m_markedColumns.removeAll(nCol);
    m_markedColumns << nCol;
    // The rows all compare equal, so marking a column moves no row.
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(nCol, m_lastOrder);
    viewport()->update();
}
