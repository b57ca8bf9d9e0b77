#include "wizard/ReportList.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>

namespace {

// Draws the cells as the lists always do; on the hover's tooltip request it
// shows a cell's whole text where the cell shows only part of it, and nothing
// where the whole text shows.
class CReportItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (!pEvent || !pView || pEvent->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(pEvent, pView, option, index);
        const QString strText = index.isValid() ? CutText(*pView, option, index) : QString();
        // An empty text hides a tooltip that another cell opened.
        QToolTip::showText(pEvent->globalPos(), strText, pView->viewport(),
                           pView->visualRect(index));
        pEvent->setAccepted(!strText.isEmpty());
        return true;
    }

private:
    // The cell's text where the room it is drawn in, as far as that room
    // lies in view, is narrower than the text: the style draws the text in
    // the item's text rectangle less a margin each side, cut short with an
    // ellipsis where it does not fit, and the list's edge clips a cell that
    // lies partly out of view. Text on more than one line shows its first.
    QString CutText(const QAbstractItemView& view, const QStyleOptionViewItem& viewOption,
                    const QModelIndex& index) const {
        QStyleOptionViewItem opt = viewOption;
        initStyleOption(&opt, index);
        if (opt.text.isEmpty())
            return {};
        const QWidget* pWidget = opt.widget ? opt.widget : &view;
        QStyle* pStyle = pWidget->style();
        const int nMargin = pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pWidget) + 1;
        const QRect room = pStyle->subElementRect(QStyle::SE_ItemViewItemText, &opt, pWidget)
                               .adjusted(nMargin, 0, -nMargin, 0)
                               .intersected(view.viewport()->rect());
        const bool bCut = opt.text.contains(QChar::LineSeparator) || room.isEmpty() ||
                          QFontMetricsF(opt.font).horizontalAdvance(opt.text) > room.width();
        // The whole text as the cell holds it, without the line marks the
        // drawing puts in.
        return bCut ? index.data(Qt::DisplayRole).toString() : QString();
    }
};

} // namespace

void SetUpReportList(QTableWidget& list) {
    list.setItemDelegate(new CReportItemDelegate(&list));
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setTabKeyNavigation(false);
    list.setWordWrap(false);
    list.setShowGrid(true);
    list.setCornerButtonEnabled(false);
    list.verticalHeader()->hide();
    list.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list.verticalHeader()->setDefaultSectionSize(qMax(list.fontMetrics().height(), 16) + 4);
    list.horizontalHeader()->setHighlightSections(false);
    list.horizontalHeader()->setStretchLastSection(false);
    list.horizontalHeader()->setSortIndicatorShown(false);
    list.setIconSize(QSize(16, 16));
}

void InsertReportColumn(QTableWidget& list, int nCol, const QString& strHeading, int nWidth,
                        const std::function<QTableWidgetItem*()>& makeCell) {
    nCol = qBound(0, nCol, list.columnCount());
    list.insertColumn(nCol);
    auto* pHeader = new QTableWidgetItem(strHeading);
    pHeader->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list.setHorizontalHeaderItem(nCol, pHeader);
    list.setColumnWidth(nCol, nWidth);
    for (int nRow = 0; nRow < list.rowCount(); ++nRow)
        list.setItem(nRow, nCol, makeCell());
}
