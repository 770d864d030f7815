#pragma once
// The floating dialog of a CSList ("Dialog" unless a caption is set): one
// owner-drawn list, control 1081, sized by the CSList. Shown modally
// (DoModal) or not (Create); either way it lays itself out when it starts
// and saves its place when it goes. UI thread only.
#include "platform/WinTypes.h"

#include <QDialog>

#include <string>

class CSList;
class QListWidget;

class CSGenList : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kDefaultCaption = "Dialog";

    explicit CSGenList(QWidget* parent = nullptr);
    ~CSGenList() override;

    // Attaches the list to the CSList and lays out; TRUE.
    BOOL OnInitDialog();
    int DoModal();
    // Shown without a modal loop.
    void Create();
    // Sizes the list and the dialog around it, fills and shows it.
    void LayoutWindows();
    // Saves the position, then lays out again.
    void Relayout();

    QListWidget* List() const { return m_list; }
    // The row height the list was given.
    int RowHeight() const { return m_rowHeight; }

    // ---- fields ----
    CSList* m_pList = nullptr;
    std::string m_strCaption;
    int m_bShown = 0;
    int m_bDeleteOnDestroy = 0;
    int m_bModal = 0;

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The dialog goes: position saved, list detached.
    void OnDestroy();

    QListWidget* m_list = nullptr;
    int m_rowHeight = 0;
};
