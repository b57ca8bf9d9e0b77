#pragma once

#include <QString>

#include <array>
#include <mutex>
#include <vector>

// The result list of a conversion run: one row per image, four columns
// addressed by row index and column number.
//   0 "Image File Name", 1 "PDF File Name", 2 "Result", 3 "Error Message"
// The worker changes it from its own thread; the widget implementation
// carries each call out on the interface thread while the worker waits.
class IResultList {
public:
    static constexpr int kColumns = 4;
    static constexpr int kNoIcon = -1;

    virtual ~IResultList() = default;

    // Inserts a row at nRow (clamped to the row count) with the column 0 text
    // and icon; returns the index of the new row.
    virtual int InsertItem(int nRow, const QString& strText, int nIcon) = 0;
    virtual bool SetItemText(int nRow, int nCol, const QString& strText) = 0;
    virtual bool SetItemIcon(int nRow, int nCol, int nIcon) = 0;
    virtual QString GetItemText(int nRow, int nCol) const = 0;
    virtual int GetItemCount() const = 0;
    virtual void DeleteAllItems() = 0;
};

// The columns of the result list.
enum ResultColumn : int { kColImage = 0, kColPdf = 1, kColResult = 2, kColError = 3 };

// The words of the "Result" column, in the order a row goes through them.
inline const QString kResultPending = QStringLiteral("Pending");
inline const QString kResultConverting = QStringLiteral("Currently converting");
inline const QString kResultComplete = QStringLiteral("Complete");
inline const QString kResultFailed = QStringLiteral("Unable to Convert");

// A plain in-memory result list, for headless runs and tests.
class CMemoryResultList final : public IResultList {
public:
    struct Row {
        std::array<QString, kColumns> text;
        std::array<int, kColumns> icon{kNoIcon, kNoIcon, kNoIcon, kNoIcon};
    };

    int InsertItem(int nRow, const QString& strText, int nIcon) override;
    bool SetItemText(int nRow, int nCol, const QString& strText) override;
    bool SetItemIcon(int nRow, int nCol, int nIcon) override;
    QString GetItemText(int nRow, int nCol) const override;
    int GetItemCount() const override;
    void DeleteAllItems() override;

    int GetItemIcon(int nRow, int nCol) const;
    std::vector<Row> Rows() const;

private:
    bool Valid(int nRow, int nCol) const;

    mutable std::mutex m_mutex;
    std::vector<Row> m_rows;
};
