#pragma once

#include <QFileDialog>
#include <QStringList>

#include <optional>

class QAbstractItemView;
class CUnreadNamesModel;

// Qt's own dialog for choosing existing files, which offers the files whose
// names are not UTF-8 as well. Qt reads every name in a folder as UTF-8 and
// passes over each one that is not, so that a file named in Latin-1, say,
// could be neither seen nor chosen. This dialog lists such files after the
// others of the folder shown, filtered by the chosen type as they are, under
// their names as UTF-8 shows them (a replacement mark for each byte that is
// no part of it), and hands a chosen one back under its true name (the
// program's text of its bytes, see NameFromNative). Two such files whose
// names look alike are two rows, each of which hands back its own file.
class COpenFileDialog final : public QFileDialog {
public:
    COpenFileDialog(QWidget* pParent, const QString& strCaption, const QString& strDir);

    // Once the dialog is accepted: the paths of the chosen files, in the
    // dialog's order.
    QStringList ChosenFiles() const;

protected:
    void accept() override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // What the choice stands for when Qt's own handling cannot see it: the
    // files chosen, in order, where at least one of them is a file that Qt's
    // listing passes over; nothing otherwise (Qt's handling stands).
    std::optional<QStringList> OwnChoice() const;
    // After Qt has decided on the Open button: enabled as well for a choice
    // that only this dialog can see.
    void UpdateOpenButton();
    // After Qt has followed a change of the name box: the files typed are
    // selected, all of them, such a file of ours that a typed name shows
    // among them. (Qt selects the typed files and unselects the rest; behind
    // a list model of the dialog's own, such as ours, it tells the typed files
    // from the rest by comparing rows of the two lists, which never match,
    // and so unselects the typed files that were selected already.)
    void SelectTypedFiles(const QString& strText);

    CUnreadNamesModel* m_pNames;
    QAbstractItemView* m_pList;
    QAbstractItemView* m_pDetails;
    std::optional<QStringList> m_chosen;
};

// The file that a typed path stands for when no file has that path: the one
// entry of its folder whose name is not UTF-8 and reads, as UTF-8 shows it,
// as the typed name. Empty when there is no such entry, when it is a folder,
// and when there are more (which of them was meant cannot be told).
QString FileShownAs(const QString& strPath);
