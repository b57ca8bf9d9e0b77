/*
 * Keeps a result list's rows in a vector guarded by one mutex, so the worker and any reader may
 * call it from different threads. Each public method holds the lock for its whole body, and an
 * out-of-range row or column makes a setter return false and a getter return an empty text or
 * kNoIcon.
 */
#include "convert/ResultList.h"

// Takes no lock: it is called only from methods that already hold m_mutex, which is not recursive.
bool CMemoryResultList::Valid(int nRow, int nCol) const {
    return nRow >= 0 && nRow < static_cast<int>(m_rows.size()) && nCol >= 0 && nCol < kColumns;
}

int CMemoryResultList::InsertItem(int nRow, const QString& strText, int nIcon) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int count = static_cast<int>(m_rows.size());
    // Clamps rather than refuses: with 3 rows, -2 inserts at 0 and 7 at 3, the end; the returned
    // index is where the row went.
    const int at = nRow < 0 ? 0 : (nRow > count ? count : nRow);
    Row row;
    // Only column 0 gets text and icon; the other columns keep an empty text and kNoIcon from
    // Row's initializers.
    row.text[0] = strText;
    row.icon[0] = nIcon;
    m_rows.insert(m_rows.begin() + at, std::move(row));
    return at;
}

bool CMemoryResultList::SetItemText(int nRow, int nCol, const QString& strText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Valid(nRow, nCol))
        return false;
    m_rows[static_cast<std::size_t>(nRow)].text[static_cast<std::size_t>(nCol)] = strText;
    return true;
}

bool CMemoryResultList::SetItemIcon(int nRow, int nCol, int nIcon) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Valid(nRow, nCol))
        return false;
    m_rows[static_cast<std::size_t>(nRow)].icon[static_cast<std::size_t>(nCol)] = nIcon;
    return true;
}

QString CMemoryResultList::GetItemText(int nRow, int nCol) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Valid(nRow, nCol))
        return {};
    return m_rows[static_cast<std::size_t>(nRow)].text[static_cast<std::size_t>(nCol)];
}

int CMemoryResultList::GetItemIcon(int nRow, int nCol) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Valid(nRow, nCol))
        return kNoIcon;
    return m_rows[static_cast<std::size_t>(nRow)].icon[static_cast<std::size_t>(nCol)];
}

int CMemoryResultList::GetItemCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_rows.size());
}

void CMemoryResultList::DeleteAllItems() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows.clear();
}

std::vector<CMemoryResultList::Row> CMemoryResultList::Rows() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can read it while the list goes on
    // changing.
    return m_rows;
}
