#pragma once
// The folder picker behind the prompter's folder dialog: a prompt above a
// tree of folders, the chosen folder's path as a status line, and an edit
// box where a folder can be typed (a name without a leading '/' is taken
// inside the folder selected in the tree). OK takes a folder only when it
// exists; otherwise the status line says so and the picker stays open.
// UI thread only.
#include <QDialog>
#include <QString>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QTreeView;

class CFolderBrowser : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Browse For Folder";

    CFolderBrowser(const QString& prompt, const QString& folder, QWidget* parent = nullptr);
    ~CFolderBrowser() override;

    // The folder chosen (after Accepted).
    QString Folder() const { return m_folder; }
    // Selects a folder in the tree, as a click would.
    void Select(const QString& folder);

    QLabel* Prompt() const { return m_prompt; }
    QLabel* Status() const { return m_status; }
    QLineEdit* Edit() const { return m_edit; }

public slots:
    void accept() override;

private:
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_edit = nullptr;
    QString m_selected;
    QString m_folder;
};
