/*
 * Shows a run's results in a table whose cells are CResultItem objects that draw their icon, by
 * index, from the list's shared icon list. The IResultList methods hand their body to m_calls,
 * which carries it out on the interface thread and returns its result, so the worker may call them
 * from its own thread; GetItemIcon and the column and icon-list setters run directly.
 * FollowConvertingRow switches following on, SetItemText scrolls a row into view as it turns
 * "Currently converting", and any scroll bar movement that ShowRow does not make switches
 * following off.
 */
#include "convert/ResultListCtrl.h"

#include "wizard/ReportList.h"
#include "wizard/SystemIcons.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

// The icon index lives under its own role past Qt::UserRole, so DecorationRole can be worked out
// from it on each request instead of being stored.
constexpr int kIconRole = Qt::UserRole + 1;

// A cell: draws the icon of its icon index from the list's icon list.
class CResultItem final : public QTableWidgetItem {
public:
    explicit CResultItem(const QString& strText) : QTableWidgetItem(strText) {
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        setData(kIconRole, IResultList::kNoIcon);
    }

    QVariant data(int role) const override {
        if (role != Qt::DecorationRole)
            return QTableWidgetItem::data(role);
        // tableWidget() is null while the item is in no table, which the check below covers.
        const auto* pList = static_cast<const CResultListCtrl*>(tableWidget());
        const int nIcon = QTableWidgetItem::data(kIconRole).toInt();
        if (!pList || !pList->GetImageList() || nIcon == IResultList::kNoIcon)
            return {};
        // The icon is looked up on every request, so a list set by SetImageList shows at the next
        // repaint; a null icon for an index gives no decoration.
        const QIcon icon = SystemListIcon(*pList->GetImageList(), nIcon);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
};

} // namespace

CResultListCtrl::CResultListCtrl(QWidget* pParent) : QTableWidget(pParent) {
    SetUpReportList(*this);
    setFrameShape(QFrame::StyledPanel);
    // Whatever moves the list, but the list itself, is the user: the scroll
    // bars, the wheel, the keys, a click on a row partly out of view. A
    // press on a scroll bar's handle counts at once, before it moves.
    for (QScrollBar* pBar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(pBar, &QScrollBar::valueChanged, this, &CResultListCtrl::OnScrolled);
        connect(pBar, &QScrollBar::sliderPressed, this, &CResultListCtrl::OnScrolled);
    }
}

void CResultListCtrl::FollowConvertingRow() {
    m_bFollowing = true;
}

void CResultListCtrl::OnScrolled() {
    // Scrolls made by ShowRow itself run with m_bShowingRow set, so they leave following on.
    if (!m_bShowingRow)
        m_bFollowing = false;
}

void CResultListCtrl::ShowRow(int nRow) {
    if (!m_bFollowing || rowCount() == 0 || columnCount() == 0)
        return;
    m_bShowingRow = true;
    // EnsureVisible may also scroll sideways towards column 0; the horizontal position is read
    // first and put back, so only the vertical scroll remains.
    const int nLeft = horizontalScrollBar()->value();
    scrollTo(model()->index(nRow, 0), QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(nLeft);
    m_bShowingRow = false;
}

void CResultListCtrl::InsertColumn(int nCol, const QString& strHeading, int nWidth) {
    InsertReportColumn(*this, nCol, strHeading, nWidth, [] { return new CResultItem(QString()); });
}

void CResultListCtrl::SetImageList(const CSystemImageList* pList) {
    m_pImageList = pList;
    // Repainting makes every visible cell ask for its decoration again.
    viewport()->update();
}

bool CResultListCtrl::Valid(int nRow, int nCol) const {
    return nRow >= 0 && nRow < rowCount() && nCol >= 0 && nCol < columnCount();
}

int CResultListCtrl::DoInsertItem(int nRow, const QString& strText, int nIcon) {
    // Clamped as in the memory list: -1 inserts at the top, anything past the end appends.
    nRow = qBound(0, nRow, rowCount());
    insertRow(nRow);
    for (int nCol = 0; nCol < columnCount(); ++nCol)
        setItem(nRow, nCol, new CResultItem(nCol == 0 ? strText : QString()));
    if (columnCount() > 0)
        item(nRow, 0)->setData(kIconRole, nIcon);
    return nRow;
}

int CResultListCtrl::InsertItem(int nRow, const QString& strText, int nIcon) {
    // The lambda captures by reference because the calling thread waits on m_calls until it has
    // run.
    return m_calls.Get([&] { return DoInsertItem(nRow, strText, nIcon); });
}

bool CResultListCtrl::SetItemText(int nRow, int nCol, const QString& strText) {
    return m_calls.Get([&] {
        if (!Valid(nRow, nCol))
            return false;
        item(nRow, nCol)->setText(strText);
        // Only the Result column turning to "Currently converting" brings the row into view; other
        // texts never scroll.
        if (nCol == kColResult && strText == kResultConverting)
            ShowRow(nRow);
        return true;
    });
}

bool CResultListCtrl::SetItemIcon(int nRow, int nCol, int nIcon) {
    return m_calls.Get([&] {
        if (!Valid(nRow, nCol))
            return false;
        item(nRow, nCol)->setData(kIconRole, nIcon);
        return true;
    });
}

QString CResultListCtrl::GetItemText(int nRow, int nCol) const {
    return m_calls.Get([&] { return Valid(nRow, nCol) ? item(nRow, nCol)->text() : QString(); });
}

int CResultListCtrl::GetItemCount() const {
    return m_calls.Get([&] { return rowCount(); });
}

void CResultListCtrl::DeleteAllItems() {
    m_calls.Call([&] { setRowCount(0); });
}

int CResultListCtrl::GetItemIcon(int nRow, int nCol) const {
    // Reads the item directly, not through m_calls, so it belongs to the interface thread.
    if (!Valid(nRow, nCol))
        return kNoIcon;
    return item(nRow, nCol)->data(kIconRole).toInt();
}
