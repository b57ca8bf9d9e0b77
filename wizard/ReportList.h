#pragma once

#include <QString>

#include <functional>

class QTableWidget;
class QTableWidgetItem;

// What the program's two report lists (the image list and the result list)
// share: one selectable row at a time, selected whole; no editing; grid
// lines; no row headings; rows as high as a small icon and a line of text;
// headings that do not light up with the selection; and Tab and Shift+Tab
// moving the focus on to the page's other controls, as in any list, instead
// of from cell to cell. Hovering over a cell that shows only part of its text
// (too narrow for it, or partly out of view) shows the whole text as the
// cell's tooltip.
void SetUpReportList(QTableWidget& list);

// Inserts a column with a left-aligned heading, nWidth pixels wide; the rows
// already there get an empty cell made by makeCell.
void InsertReportColumn(QTableWidget& list, int nCol, const QString& strHeading, int nWidth,
                        const std::function<QTableWidgetItem*()>& makeCell);
