#pragma once

#include "convert/ResultList.h"

#include <QString>

#include <functional>
#include <utility>

// A result list that hands every call on to another one and runs a hook
// whenever a cell's text is set, just before the text goes in or just after
// it: tests act through it at the very moment a writer or the worker changes
// a row (stop the run, remove a file, raise an error).
class HookedResultList final : public IResultList {
public:
    using Hook = std::function<void(int nRow, int nCol, const QString& strText)>;
    enum class When { Before, After };

    HookedResultList(IResultList& inner, When when, Hook hook)
        : m_inner(inner), m_when(when), m_hook(std::move(hook)) {}

    int InsertItem(int nRow, const QString& strText, int nIcon) override {
        return m_inner.InsertItem(nRow, strText, nIcon);
    }
    bool SetItemText(int nRow, int nCol, const QString& strText) override {
        if (m_when == When::Before)
            m_hook(nRow, nCol, strText);
        const bool bDone = m_inner.SetItemText(nRow, nCol, strText);
        if (m_when == When::After)
            m_hook(nRow, nCol, strText);
        return bDone;
    }
    bool SetItemIcon(int nRow, int nCol, int nIcon) override {
        return m_inner.SetItemIcon(nRow, nCol, nIcon);
    }
    QString GetItemText(int nRow, int nCol) const override {
        return m_inner.GetItemText(nRow, nCol);
    }
    int GetItemCount() const override { return m_inner.GetItemCount(); }
    void DeleteAllItems() override { m_inner.DeleteAllItems(); }

private:
    IResultList& m_inner;
    When m_when;
    Hook m_hook;
};
