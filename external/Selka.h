#pragma once
// The X-ray tube controller of the same maker, an outside program in two
// generations ("SelkaCtrl.exe", "Selka2.exe"): found by its window titles,
// started on request (asking first, and asking for its location when it is
// not found), and raised. The main window holds one. UI thread.
#include "external/ProcessUtil.h"
#include "external/WindowDirectory.h"

class CSelka : public CProcessUtil {
public:
    static constexpr const char* kProgramV2 = "Selka2.exe";
    static constexpr const char* kProgram = "SelkaCtrl.exe";
    static constexpr const char* kProductV2 = "Velmor Selka2 Controller";
    static constexpr const char* kProduct = "Velmor Selka Controller";
    // The titles it is found by, in the order they are looked for.
    static const std::vector<std::string>& Titles();

    CSelka();
    ~CSelka() override;

    // Asks, starts the newer or the older program, and asks for its location
    // when it is not found; TRUE when a program was started.
    BOOL StartController(BOOL newer);
    // The controller's window, found by the first of its titles that is.
    CWindowDirectory::Window FindController() const;
    // Restores it when minimised and brings it to the top; FALSE when there
    // is none.
    BOOL BringControllerToTop() const;

    CWindowDirectory& Windows() { return m_windows; }

private:
    CWindowDirectory m_windows;
};
