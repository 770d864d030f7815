#pragma once
// A page of the configuration sheet: a child window the sheet shows in its
// page area. Its controls are built once, registered under their ids; the
// page comes into use (OnInitDialog) the first time it is activated. Mouse
// moves over the page reach the sheet's status-bar rule.
//
// A page lays its blocks out in CPageColumns, so that it is never wider than
// the window it is shown in: the columns stand side by side where the window
// has room for them, and go under one another where it has not.
#include "platform/WinTypes.h"
#include "ui/layout/ControlMap.h"

#include <QLayout>
#include <QWidget>

#include <vector>

class CCfgPropSheet;
class QMouseEvent;

class CCfgPropPage : public QWidget {
    Q_OBJECT
public:
    explicit CCfgPropPage(QWidget* parent = nullptr);
    ~CCfgPropPage() override;

    // Builds the controls, once.
    void EnsureControls();
    // The page comes into use in sheet: controls, then OnInitDialog, once.
    void Create(CCfgPropSheet* sheet);
    bool IsCreated() const { return m_bCreated; }

    virtual void BuildControls() {}
    virtual BOOL OnInitDialog() { return TRUE; }
    // The page becomes the active one / stops being it.
    virtual BOOL OnSetActive() { return TRUE; }
    virtual BOOL OnKillActive() { return TRUE; }
    // OK and Apply Now reach every page in use; FALSE keeps the sheet open.
    virtual BOOL OnApply() { return TRUE; }
    // Cancel reaches every page in use.
    virtual void OnCancel() {}
    // The page's help topic.
    virtual UINT HelpContext() const { return 0; }
    void OnHelp();

    // The page's modified mark (the sheet's Apply Now follows it).
    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return m_bModified; }

    void SetSheet(CCfgPropSheet* sheet) { m_pSheet = sheet; }
    CCfgPropSheet* Sheet() const { return m_pSheet; }
    ui::CControlMap& Controls() { return m_controls; }
    const ui::CControlMap& Controls() const { return m_controls; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

    ui::CControlMap m_controls;

private:
    CCfgPropSheet* m_pSheet = nullptr;
    bool m_bBuilt = false;
    bool m_bCreated = false;
    BOOL m_bModified = FALSE;
};

// Columns of a page, each a layout of blocks under one another: on one line
// as far as they fit at the width they ask for, the rest on further lines
// below, each line's columns sharing its whole width; as narrow as its
// widest column, and as tall as that width makes it.
class CPageColumns : public QLayout {
public:
    explicit CPageColumns(int spacing);
    ~CPageColumns() override;
    CPageColumns(const CPageColumns&) = delete;
    CPageColumns& operator=(const CPageColumns&) = delete;

    // A column. alignUnder: the heading of a column before it, which it
    // continues; beside that column it starts below the heading, and at the
    // start of a line it starts at the top.
    void AddColumn(QLayout* column, const QWidget* alignUnder = nullptr);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    struct Column {
        QLayoutItem* item;
        const QWidget* alignUnder;
    };
    // Places the columns in a width from (0, 0) (into places, by column,
    // when given; an empty column gets none); the height they take.
    int Arrange(int width, std::vector<QRect>* places) const;
    int HintWidth() const;

    std::vector<Column> m_columns;
};
