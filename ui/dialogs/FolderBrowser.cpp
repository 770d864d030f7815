/*
 * Builds the folder picker: a file system model that lists only folders, shown as a sorted tree of
 * names. A selection in the tree, by click, key or Select, copies its path into m_selected, the
 * status line and the edit. accept resolves the edit's text against m_selected and closes only on
 * an existing directory, keeping its absolute path in m_folder for Folder().
 */
#include "ui/dialogs/FolderBrowser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

CFolderBrowser::CFolderBrowser(const QString& prompt, const QString& folder, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    m_prompt = new QLabel(prompt, this);
    m_prompt->setWordWrap(true);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_model = new QFileSystemModel(this);
    // Folders only, hidden ones included, without the "." and ".." entries.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // Watching from the file system root lets index(path) find any folder by its path.
    m_model->setRootPath(QDir::rootPath());
    m_tree = new QTreeView(this);
    m_tree->setModel(m_model);
    // Only column 0, the name, stays visible.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->header()->hide();
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_edit = new QLineEdit(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFolderBrowser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFolderBrowser::reject);
    // An invalid index gives an empty path and is ignored, which keeps the last selection. Each
    // new selection overwrites whatever was typed in the edit.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        const QString path = m_model->filePath(index);
        if (path.isEmpty())
            return;
        m_selected = path;
        m_status->setText(QDir::toNativeSeparators(path));
        m_edit->setText(path);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_status);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    resize(360, 420);
    // With no folder given, the picker starts at the home folder.
    Select(folder.isEmpty() ? QDir::homePath() : folder);
}

CFolderBrowser::~CFolderBrowser() = default;

void CFolderBrowser::Select(const QString& folder)
{
    // A path the model cannot find goes into the edit only; the tree selection and m_selected stay
    // as they were, and accept still resolves the typed text.
    const QModelIndex index = m_model->index(folder);
    if (!index.isValid()) {
        m_edit->setText(folder);
        return;
    }
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
}

void CFolderBrowser::accept()
{
    // With "/home/a" selected, "docs" becomes "/home/a/docs", "/tmp" stays as typed and an empty
    // edit takes "/home/a". With nothing selected, a relative name stays relative to the working
    // folder.
    QString typed = m_edit->text().trimmed();
    if (typed.isEmpty())
        typed = m_selected;
    if (!typed.startsWith(QLatin1Char('/')) && !m_selected.isEmpty())
        typed = QDir(m_selected).filePath(typed);
    const QFileInfo info(typed);
    // The dialog stays open on a bad folder, because QDialog::accept is not reached.
    if (typed.isEmpty() || !info.isDir()) {
        m_status->setText(QStringLiteral("The folder \"%1\" does not exist.").arg(typed));
        return;
    }
    m_folder = info.absoluteFilePath();
    QDialog::accept();
}
