#include "wizard/OpenFileDialog.h"

#include "pdf/RunFiles.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The columns of Qt's file list.
enum Column { kName, kSize, kType, kModified };

// A name as Qt would show it: UTF-8, with a replacement mark for each byte
// that is no part of it.
QString Shown(const QByteArray& name) {
    return QString::fromUtf8(name);
}

QString Joined(const QString& strFolder, const QString& strName) {
    return strFolder.endsWith(QLatin1Char('/')) ? strFolder + strName
                                                : strFolder + QLatin1Char('/') + strName;
}

// An entry of a folder whose name is not UTF-8 (so that Qt's listing passes
// it over), with what the file list shows of it.
using UnreadEntry = FolderEntry;

// The folder's entries whose names are not UTF-8, folders among them, in the
// order of their names as shown.
QList<UnreadEntry> UnreadEntriesOf(const QString& strFolder) {
    QList<UnreadEntry> entries = ListFolder(strFolder);
    entries.removeIf(
        [](const UnreadEntry& entry) { return QByteArrayView(entry.name).isValidUtf8(); });
    std::sort(entries.begin(), entries.end(), [](const UnreadEntry& a, const UnreadEntry& b) {
        const int r = Shown(a.name).compare(Shown(b.name), Qt::CaseInsensitive);
        return r != 0 ? r < 0 : a.name < b.name;
    });
    return entries;
}

} // namespace

QString FileShownAs(const QString& strPath) {
    const qsizetype nSlash = strPath.lastIndexOf(QLatin1Char('/'));
    const QString strName = strPath.mid(nSlash + 1);
    if (nSlash < 0 || strName.isEmpty())
        return {};
    const QString strFolder = nSlash == 0 ? QStringLiteral("/") : strPath.left(nSlash);
    const UnreadEntry* pFound = nullptr;
    const QList<UnreadEntry> entries = UnreadEntriesOf(strFolder);
    for (const UnreadEntry& entry : entries) {
        if (Shown(entry.name) != strName)
            continue;
        if (pFound)
            return {};
        pFound = &entry;
    }
    if (!pFound || pFound->bFolder)
        return {};
    return Joined(strFolder, NameFromNative(pFound->name));
}

// Qt's file list with the files that it passes over added: in the folder that
// the dialog shows, after Qt's own rows, each file whose name is not UTF-8
// and that the dialog's filters take. Such a row has no row of Qt's behind
// it; everything else is Qt's list as it is.
class CUnreadNamesModel final : public QIdentityProxyModel {
public:
    explicit CUnreadNamesModel(QObject* pParent) : QIdentityProxyModel(pParent) {}

    bool IsUnread(const QModelIndex& index) const {
        return index.isValid() && index.model() == this && index.internalPointer() == Marker();
    }
    // The true path of a row of ours.
    QString PathOf(const QModelIndex& index) const {
        return Joined(m_strFolder, NameFromNative(EntryOf(index).name));
    }
    // The row of ours of the file at this true path; invalid when it has none.
    QModelIndex RowOf(const QString& strPath) const {
        if (!m_folder.isValid())
            return {};
        const QModelIndex parent = mapFromSource(m_folder);
        const int nFirst = QIdentityProxyModel::rowCount(parent);
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (Joined(m_strFolder, NameFromNative(m_entries[i].name)) == strPath)
                return index(nFirst + int(i), 0, parent);
        return {};
    }

    void setSourceModel(QAbstractItemModel* pSource) override {
        QIdentityProxyModel::setSourceModel(pSource);
        auto* pFiles = qobject_cast<QFileSystemModel*>(pSource);
        if (!pFiles)
            return;
        // A change of the layout of Qt's list (a sort, a new filter) keeps our
        // rows where they are, after Qt's, and so keeps them selected; Qt's
        // own handling knows only rows that it can find in its list. Where
        // that handling cannot be taken off, it stays.
        const bool bOwnLayout =
            disconnect(pSource, &QAbstractItemModel::layoutAboutToBeChanged, this, nullptr) &&
            disconnect(pSource, &QAbstractItemModel::layoutChanged, this, nullptr);
        if (bOwnLayout) {
            connect(pSource, &QAbstractItemModel::layoutAboutToBeChanged, this,
                    &CUnreadNamesModel::OnLayoutAboutToBeChanged);
            connect(pSource, &QAbstractItemModel::layoutChanged, this,
                    &CUnreadNamesModel::OnLayoutChanged);
        }
        // Our rows follow the folder shown, the filters and the folder's
        // content: after any change to Qt's list they are read again.
        connect(pFiles, &QFileSystemModel::rootPathChanged, this, &CUnreadNamesModel::QueueRefresh);
        connect(pFiles, &QFileSystemModel::directoryLoaded, this, &CUnreadNamesModel::QueueRefresh);
        connect(pSource, &QAbstractItemModel::rowsInserted, this, &CUnreadNamesModel::QueueRefresh);
        connect(pSource, &QAbstractItemModel::rowsRemoved, this, &CUnreadNamesModel::QueueRefresh);
        connect(pSource, &QAbstractItemModel::layoutChanged, this,
                &CUnreadNamesModel::QueueRefresh);
        connect(pSource, &QAbstractItemModel::modelReset, this, &CUnreadNamesModel::QueueRefresh);
        Refresh();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        if (IsUnread(parent))
            return 0;
        const int nRows = QIdentityProxyModel::rowCount(parent);
        return HoldsOurRows(parent) ? nRows + int(m_entries.size()) : nRows;
    }
    bool hasChildren(const QModelIndex& parent = {}) const override {
        if (IsUnread(parent))
            return false;
        return (HoldsOurRows(parent) && !m_entries.isEmpty()) ||
               QIdentityProxyModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        return !IsUnread(parent) && QIdentityProxyModel::canFetchMore(parent);
    }
    void fetchMore(const QModelIndex& parent) override {
        if (!IsUnread(parent))
            QIdentityProxyModel::fetchMore(parent);
    }
    QModelIndex index(int nRow, int nCol, const QModelIndex& parent = {}) const override {
        if (IsUnread(parent))
            return {};
        if (HoldsOurRows(parent)) {
            const int nQtRows = QIdentityProxyModel::rowCount(parent);
            if (nRow >= nQtRows) {
                if (nRow - nQtRows >= m_entries.size() || nCol < 0 || nCol >= columnCount(parent))
                    return {};
                return createIndex(nRow, nCol, Marker());
            }
        }
        return QIdentityProxyModel::index(nRow, nCol, parent);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (IsUnread(child))
            return mapFromSource(m_folder);
        return QIdentityProxyModel::parent(child);
    }
    QModelIndex sibling(int nRow, int nCol, const QModelIndex& idx) const override {
        return idx.isValid() ? index(nRow, nCol, parent(idx)) : QModelIndex();
    }
    QModelIndex buddy(const QModelIndex& idx) const override {
        return IsUnread(idx) ? idx : QIdentityProxyModel::buddy(idx);
    }
    QModelIndex mapToSource(const QModelIndex& proxy) const override {
        return IsUnread(proxy) ? QModelIndex() : QIdentityProxyModel::mapToSource(proxy);
    }
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int nHits,
                          Qt::MatchFlags flags) const override {
        // Through our rows as well: the list's type-ahead finds them too.
        return QAbstractItemModel::match(start, role, value, nHits, flags);
    }
    QMap<int, QVariant> itemData(const QModelIndex& idx) const override {
        return IsUnread(idx) ? QAbstractItemModel::itemData(idx)
                             : QIdentityProxyModel::itemData(idx);
    }
    Qt::ItemFlags flags(const QModelIndex& idx) const override {
        if (!IsUnread(idx))
            return QIdentityProxyModel::flags(idx);
        const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        return OfType(EntryOf(idx)) ? flags | Qt::ItemIsEnabled : flags;
    }
    QVariant data(const QModelIndex& idx, int role = Qt::DisplayRole) const override {
        if (!IsUnread(idx))
            return QIdentityProxyModel::data(idx, role);
        const UnreadEntry& entry = EntryOf(idx);
        switch (role) {
        case QFileSystemModel::FilePathRole:
            return Joined(m_strFolder, Shown(entry.name));
        case QFileSystemModel::FileNameRole:
            return Shown(entry.name);
        case Qt::DecorationRole:
            if (idx.column() == kName && Files()->iconProvider())
                return Files()->iconProvider()->icon(QAbstractFileIconProvider::File);
            return {};
        case Qt::TextAlignmentRole:
            return idx.column() == kSize ? QVariant(int(Qt::AlignTrailing | Qt::AlignVCenter))
                                         : QVariant();
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (idx.column()) {
            case kName:
                return Shown(entry.name);
            case kSize:
                return QLocale::system().formattedDataSize(entry.nSize);
            case kType:
                return QMimeDatabase()
                    .mimeTypeForFile(Shown(entry.name), QMimeDatabase::MatchExtension)
                    .comment();
            case kModified:
                return QLocale::system().toString(entry.modified, QLocale::ShortFormat);
            default:
                return {};
            }
        default:
            return {};
        }
    }

private:
    static void* Marker() {
        static char marker;
        return &marker;
    }
    QFileSystemModel* Files() const { return static_cast<QFileSystemModel*>(sourceModel()); }
    // The entry of a row of ours; an index that has outlived its row finds
    // an empty one.
    const UnreadEntry& EntryOf(const QModelIndex& idx) const {
        static const UnreadEntry kNone;
        const qsizetype n = idx.row() - QIdentityProxyModel::rowCount(parent(idx));
        return n >= 0 && n < m_entries.size() ? m_entries.at(n) : kNone;
    }
    // Whether the rows of ours hang below this index of the list: the folder shown.
    bool HoldsOurRows(const QModelIndex& parent) const {
        return m_folder.isValid() && parent.isValid() && !IsUnread(parent) &&
               mapToSource(parent) == m_folder;
    }

    // Whether the dialog offers the entry at all: a file, and a hidden one
    // only while hidden files are shown.
    bool Offered(const UnreadEntry& entry) const {
        const QDir::Filters filter = Files()->filter();
        if (entry.bFolder || !(filter & QDir::Files))
            return false;
        return !entry.name.startsWith('.') || (filter & QDir::Hidden);
    }
    // Whether the entry's name (as shown) is of the type chosen: it fits one
    // of the type's patterns.
    bool OfType(const UnreadEntry& entry) const {
        const QStringList patterns = Files()->nameFilters();
        if (patterns.isEmpty())
            return true;
        const auto sensitivity = Files()->filter() & QDir::CaseSensitive
                                     ? QRegularExpression::NoPatternOption
                                     : QRegularExpression::CaseInsensitiveOption;
        for (const QString& pattern : patterns) {
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                        sensitivity);
            if (re.match(Shown(entry.name)).hasMatch())
                return true;
        }
        return false;
    }

    void QueueRefresh() {
        if (m_bRefreshQueued)
            return;
        m_bRefreshQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bRefreshQueued = false;
                Refresh();
            },
            Qt::QueuedConnection);
    }

    // Reads the folder shown again and brings our rows up to date.
    void Refresh() {
        const QString strFolder = Files()->rootPath();
        const QModelIndex folder = Files()->index(strFolder);
        QList<UnreadEntry> entries;
        if (folder.isValid()) {
            for (const UnreadEntry& entry : UnreadEntriesOf(strFolder))
                // Qt shows the files of other types disabled where it is
                // told to, and leaves them out otherwise.
                if (Offered(entry) && (OfType(entry) || Files()->nameFilterDisables()))
                    entries << entry;
        }
        const auto names = [](const QList<UnreadEntry>& list) {
            QList<QByteArray> out;
            for (const UnreadEntry& entry : list)
                out << entry.name;
            return out;
        };
        if (folder == m_folder && names(entries) == names(m_entries)) {
            if (entries != m_entries) {
                m_entries = entries;
                const QModelIndex parent = mapFromSource(m_folder);
                const int nFirst = QIdentityProxyModel::rowCount(parent);
                emit dataChanged(index(nFirst, 0, parent),
                                 index(nFirst + int(m_entries.size()) - 1, kModified, parent));
            }
            return;
        }
        if (m_folder.isValid() && !m_entries.isEmpty()) {
            const QModelIndex parent = mapFromSource(m_folder);
            const int nFirst = QIdentityProxyModel::rowCount(parent);
            beginRemoveRows(parent, nFirst, nFirst + int(m_entries.size()) - 1);
            m_entries.clear();
            endRemoveRows();
        }
        m_folder = folder;
        m_strFolder = strFolder;
        if (entries.isEmpty()) {
            m_entries.clear();
            return;
        }
        const QModelIndex parent = mapFromSource(m_folder);
        const int nFirst = QIdentityProxyModel::rowCount(parent);
        beginInsertRows(parent, nFirst, nFirst + int(entries.size()) - 1);
        m_entries = entries;
        endInsertRows();
    }

    // Where each lasting index stood before a change of layout: a row of Qt's
    // by Qt's index, a row of ours by its place among ours.
    struct Kept {
        QPersistentModelIndex qt;
        int nOurs = -1;
        int nCol = 0;
    };
    void OnLayoutAboutToBeChanged(const QList<QPersistentModelIndex>& sourceParents,
                                  QAbstractItemModel::LayoutChangeHint hint) {
        emit layoutAboutToBeChanged(Mapped(sourceParents), hint);
        m_keptFrom.clear();
        m_kept.clear();
        for (const QModelIndex& idx : persistentIndexList()) {
            m_keptFrom << idx;
            if (IsUnread(idx))
                m_kept.push_back(
                    Kept{{}, idx.row() - QIdentityProxyModel::rowCount(parent(idx)), idx.column()});
            else
                m_kept.push_back(Kept{mapToSource(idx)});
        }
    }
    void OnLayoutChanged(const QList<QPersistentModelIndex>& sourceParents,
                         QAbstractItemModel::LayoutChangeHint hint) {
        for (qsizetype i = 0; i < m_keptFrom.size(); ++i) {
            const Kept& kept = m_kept[std::size_t(i)];
            QModelIndex to;
            if (kept.nOurs < 0) {
                to = mapFromSource(kept.qt);
            } else if (m_folder.isValid()) {
                const QModelIndex parent = mapFromSource(m_folder);
                to = index(QIdentityProxyModel::rowCount(parent) + kept.nOurs, kept.nCol, parent);
            }
            changePersistentIndex(m_keptFrom[i], to);
        }
        m_keptFrom.clear();
        m_kept.clear();
        emit layoutChanged(Mapped(sourceParents), hint);
    }
    QList<QPersistentModelIndex> Mapped(const QList<QPersistentModelIndex>& sourceParents) const {
        QList<QPersistentModelIndex> parents;
        for (const QPersistentModelIndex& parent : sourceParents)
            parents << QPersistentModelIndex(mapFromSource(parent));
        return parents;
    }

    QPersistentModelIndex m_folder; // in Qt's list
    QString m_strFolder;
    QList<UnreadEntry> m_entries;
    bool m_bRefreshQueued = false;
    QModelIndexList m_keptFrom;
    std::vector<Kept> m_kept;
};

COpenFileDialog::COpenFileDialog(QWidget* pParent, const QString& strCaption, const QString& strDir)
    : QFileDialog(pParent, strCaption, strDir) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    m_pNames = new CUnreadNamesModel(this);
    setProxyModel(m_pNames);
    m_pList = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    m_pDetails = findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    // Qt decides on the Open button first; these come after its own.
    if (m_pList) {
        connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &COpenFileDialog::UpdateOpenButton);
        connect(m_pList->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &COpenFileDialog::UpdateOpenButton);
    }
    if (auto* pEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        connect(pEdit, &QLineEdit::textChanged, this, &COpenFileDialog::SelectTypedFiles);
        connect(pEdit, &QLineEdit::textChanged, this, &COpenFileDialog::UpdateOpenButton);
    }
    // A row of ours that is activated (a double click, Enter) is a file
    // chosen, as Qt's own rows of files are.
    for (QAbstractItemView* pView : {m_pList, m_pDetails}) {
        if (!pView)
            continue;
        pView->installEventFilter(this);
        pView->viewport()->installEventFilter(this);
    }
}

QStringList COpenFileDialog::ChosenFiles() const {
    return m_chosen ? *m_chosen : selectedFiles();
}

std::optional<QStringList> COpenFileDialog::OwnChoice() const {
    if (!m_pList)
        return std::nullopt;
    auto* pFiles = static_cast<QFileSystemModel*>(m_pNames->sourceModel());
    QStringList files;
    bool bOwn = false;
    const QModelIndexList rows = m_pList->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        // The rows chosen, in the order that Qt gives them in.
        for (const QModelIndex& row : rows) {
            if (m_pNames->IsUnread(row)) {
                files << m_pNames->PathOf(row);
                bOwn = true;
                continue;
            }
            const QModelIndex source = m_pNames->mapToSource(row);
            if (pFiles->isDir(source))
                return std::nullopt; // Qt opens the folder
            files << pFiles->filePath(source);
        }
    } else {
        // The names typed, which Qt has made into paths; one that names no
        // file may stand for a file of ours.
        for (const QString& strPath : selectedFiles()) {
            if (QFileInfo::exists(strPath)) {
                files << strPath;
                continue;
            }
            const QString strFile = FileShownAs(strPath);
            if (strFile.isEmpty())
                return std::nullopt;
            files << strFile;
            bOwn = true;
        }
    }
    if (!bOwn)
        return std::nullopt;
    return files;
}

void COpenFileDialog::SelectTypedFiles(const QString& strText) {
    auto* pEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!m_pList || !pEdit || !pEdit->hasFocus() || strText.isEmpty() ||
        strText.startsWith(QLatin1String("//")) || strText.startsWith(QLatin1Char('\\')))
        return;
    // The typed files as Qt reads the name box: what it hands back while no
    // row is selected. The selection is taken off and put back unseen.
    QItemSelectionModel* pSelection = m_pList->selectionModel();
    QStringList typed;
    {
        const QSignalBlocker unseen(pSelection);
        const QItemSelection selected = pSelection->selection();
        pSelection->clearSelection();
        typed = selectedFiles();
        pSelection->select(selected, QItemSelectionModel::Select);
    }
    auto* pFiles = static_cast<QFileSystemModel*>(m_pNames->sourceModel());
    for (const QString& strPath : typed) {
        QModelIndex row = m_pNames->mapFromSource(pFiles->index(strPath));
        // A name that no file has: the row of ours of the one file that it
        // shows, if there is one.
        if (!row.isValid())
            row = m_pNames->RowOf(FileShownAs(strPath));
        if (row.isValid() && !pSelection->isSelected(row))
            pSelection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void COpenFileDialog::UpdateOpenButton() {
    auto* pButtons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* pOpen = pButtons ? pButtons->button(QDialogButtonBox::Open) : nullptr;
    if (pOpen && OwnChoice())
        pOpen->setEnabled(true);
}

void COpenFileDialog::accept() {
    m_chosen = OwnChoice();
    if (!m_chosen) {
        QFileDialog::accept();
        return;
    }
    QDialog::accept();
}

bool COpenFileDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
    for (QAbstractItemView* pView : {m_pList, m_pDetails}) {
        if (!pView)
            continue;
        if (pWatched == pView && pEvent->type() == QEvent::KeyPress) {
            const int nKey = static_cast<QKeyEvent*>(pEvent)->key();
            if ((nKey == Qt::Key_Return || nKey == Qt::Key_Enter) &&
                m_pNames->IsUnread(pView->currentIndex())) {
                accept();
                return true;
            }
        }
        if (pWatched == pView->viewport() && pEvent->type() == QEvent::MouseButtonDblClick) {
            const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            if (pMouse->button() == Qt::LeftButton &&
                m_pNames->IsUnread(pView->indexAt(pMouse->position().toPoint()))) {
                accept();
                return true;
            }
        }
    }
    return QFileDialog::eventFilter(pWatched, pEvent);
}
