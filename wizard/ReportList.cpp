#include "wizard/ReportList.h"

#include <QHeaderView>
#include <QTableWidget>

void SetUpReportList(QTableWidget& list) {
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
