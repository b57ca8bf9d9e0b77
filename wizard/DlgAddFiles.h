#pragma once

#include "wizard/ImageListCtrl.h"
#include "wizard/WizardPage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

// Most files that one Add Images or Add Folder action adds.
constexpr int kMaxFilesPerAction = 128;

// The shell's folder chooser: the destination variant (true) for the output
// location, the source variant (false) for Add Folder. Returns the chosen
// folder's path ending in '/', or an empty text when the user cancelled or,
// after a message, when the choice is not a folder.
QString BrowseForFolder(bool bDestination);

// The first page of the wizard: the user gathers the images to convert into
// a list, removes and orders them, and chooses the output location. Next
// refuses an empty list or an unusable location; otherwise it hands the list
// (two parallel arrays that the page owns) and the location to the sheet.
class CDlgAddFiles : public CWizardPage {
    Q_OBJECT

public:
    explicit CDlgAddFiles(QWidget* pParent = nullptr);

    bool OnSetActive() override;
    bool OnQueryCancel() override;
    int OnWizardNext() override;

    // Runs the handler of a button, menu command or the banner; false for an
    // identifier that has none.
    bool OnCommand(int nId);

    void OnAddImages();
    void OnAddFolder();
    void OnRemove();
    void OnRemoveAll();
    void OnMoveUp();
    void OnMoveDown();
    void OnBrowse();
    // Runs the Set View dialog and, on OK, switches to the look chosen.
    void OnSetView();
    // A file dropped on the list; 1 when a row was added, else 0.
    int OnAddDroppedFile(const QString& strPath);

    // True when no row has both the name and the folder; otherwise shows the
    // duplicate message and returns false.
    bool IsNotInList(QString strFileName, QString strFolder);

    CImageListCtrl& GetList() { return m_listImages; }
    QLineEdit& GetOutputEdit() { return m_editOutput; }

protected:
    void OnInitDialog() override;

private:
    void MoveSelected(int nStep);
    // Adds a row at the end of the list for a file that could be opened;
    // false, adding nothing, when it could not.
    bool AddFileRow(const QString& strPath, const QString& strFileName, const QString& strFolder,
                    const QString& strType);

    QPushButton m_btnRemove;
    QPushButton m_btnRemoveAll;
    QPushButton m_btnAddImages;
    QPushButton m_btnUp;
    QPushButton m_btnDown;
    QPushButton m_btnSetView;
    QPushButton m_btnBrowse;
    QPushButton m_btnAddFolder;
    CImageListCtrl m_listImages;
    QLineEdit m_editOutput;
    QString m_strOutput;
    QStringList m_arrFileNames;
    QStringList m_arrFolders;
};
