#!/usr/bin/env python3
"""The layering check on small trees of its own: each case builds a tree of
source folders, runs scripts/check-layers on it and compares the problems it
reports (file:line and what) with the expected ones."""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# The script loaded once and run in this process: a new interpreter for
# each case costs more than the case.
_loader = importlib.machinery.SourceFileLoader("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(importlib.util.spec_from_loader(_loader.name, _loader))
_loader.exec_module(check_layers)

# A tree that keeps its layers: folder -> {file: text}.
CLEAN = {
    "platform/CMakeLists.txt": "pivlar_library(platform DEPS Qt6::Core)\n",
    "platform/Clock.h": "#pragma once\n#include <QObject>\n",
    "platform/Clock.cpp": '#include "platform/Clock.h"\n',
    "res/CMakeLists.txt": "pivlar_library(res DEPS Qt6::Core)\n",
    "res/resource.h": "#pragma once\n",
    "core/CMakeLists.txt": "pivlar_library(core DEPS pivlar_platform pivlar_res)\n",
    "core/Heap.h": '#pragma once\n#include "platform/Clock.h"\n#include "res/resource.h"\n',
    "core/Heap.cpp": '#include "core/Heap.h"\n',
    "spectrum/CMakeLists.txt": "pivlar_library(spectrum DEPS pivlar_core)\n",
    "spectrum/Spectrum.cpp": '#include "core/Heap.h"\n#include "spectrum/Spectrum.h"\n',
    "spectrum/Spectrum.h": "#pragma once\n",
    "ui/CMakeLists.txt": "pivlar_library(ui DEPS pivlar_spectrum)\n",
    "ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\n',
    "procedures/CMakeLists.txt": "pivlar_library(procedures DEPS pivlar_ui)\n",
    "external/CMakeLists.txt": "pivlar_library(external DEPS pivlar_ui)\n",
    "spectrum/dialogs/CMakeLists.txt": "pivlar_library(spectrum_dialogs DEPS pivlar_ui)\n",
    "spectrum/dialogs/Calibrate.cpp": '#include <QDialog>\n#include "ui/Button.h"\n',
    "sim/CMakeLists.txt": "pivlar_library(sim DEPS pivlar_platform)\n",
    "sim/Device.cpp": '#include "device/DppConstants.h"\n#include "platform/Clock.h"\n',
    "hub/CMakeLists.txt": "pivlar_library(hub DEPS pivlar_spectrum)\n",
    "hub/GlobalData.h": '#pragma once\n#include "spectrum/Spectrum.h"\nextern int& g_Data;\n',
    "hub/GlobalData.cpp": '#include "hub/GlobalData.h"\n',
    "app/CMakeLists.txt": "pivlar_library(app DEPS pivlar_hub pivlar_ui)\n",
    "app/Frame.cpp": '#include "hub/GlobalData.h"\n#include "ui/Button.h"\n'
                     '// WM_SERIAL_DATA is the session\'s\nint Read() { return g_Data; }\n',
}

# The main window still handling a link message.
LINK_MESSAGE_HANDLED = {
    "app/Frame.cpp": '#include "hub/GlobalData.h"\n#include "ui/Button.h"\n'
                     'int Proc(int m) {\n  switch (m) {\n  case WM_SERIAL_DATA:\n    return g_Data;\n  }\n'
                     '  return m == WM_DEVICECHANGE; /* WM_SOCKET_DATA */\n}\n',
}



class Link(str):
    """A symbolic link in a tree, to the path it holds."""


def ring(names, folder="app", beside=False):
    """Files of a folder that include one another round a circle: each
    source its own header and the next one's (a source and its header are
    one file to the circle check), named from the top or, beside, by the
    file name alone."""
    files = {}
    for i, name in enumerate(names):
        mine, next_one = ("%s.h" % n if beside else "%s/%s.h" % (folder, n) for n in (name, names[(i + 1) % len(names)]))
        files["%s/%s.h" % (folder, name)] = "#pragma once\n"
        files["%s/%s.cpp" % (folder, name)] = '#include "%s"\n#include "%s"\n' % (mine, next_one)
    return files


# A window of the procedures that reaches the plot of app/ by a relative name.
PLOT = {"app/plot/Plot.h": "#pragma once\n",
        "procedures/dialogs/CMakeLists.txt": "pivlar_library(procedures_dialogs DEPS pivlar_ui)\n"}


# The device session and its chooser window, as the layers have them.
DEVICE = {
    "device/CMakeLists.txt": "pivlar_library(device DEPS pivlar_spectrum)\n",
    "device/AcqSession.h": '#pragma once\n#include "spectrum/Spectrum.h"\n'
                           "class CAcqSession {\n  friend struct CAcqSessionTestAccess;\n  void Lost();\n};\n",
    "device/AcqSession.cpp": '#include "device/AcqSession.h"\nint Handle(int m) { return m == WM_SERIAL_DATA; }\n'
                             "void CAcqSession::Lost() {}\n",
    "device/dialogs/CMakeLists.txt": "pivlar_library(device_dialogs DEPS pivlar_ui)\n",
    "device/dialogs/SelectTQ4.cpp": '#include "ui/Button.h"\n// WM_SERIAL_LINK_LOST is the session\'s\n',
}

# A call from a lower layer up into the main window through a declaration of
# its own; and a clean tree where names alike in several layers are not
# such calls.
UP_CALLS = dict(DEVICE, **{
    "device/AcqSession.cpp": '#include "device/AcqSession.h"\nvoid NotifyMainWindow(int code);\n'
                             "void CAcqSession::Lost() { NotifyMainWindow(3); }\n",
    "spectrum/Spectrum.cpp": '#include "core/Heap.h"\n#include "spectrum/Spectrum.h"\n'
                             "int Count(int n)\n{\n  bool Confirm(int);\n  return Confirm(n) ? n : 0;\n}\n",
    "ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\n'
                     "class CMainFrame {\npublic:\n  void OnLinkLost();\n};\n"
                     "void Press(CMainFrame* f) { f->OnLinkLost(); }\n",
    "hub/GlobalData.cpp": '#include "hub/GlobalData.h"\nnamespace frame {\nvoid Repaint();\n}\n'
                          "void Changed() { frame::Repaint(); }\n",
    "app/Frame.cpp": '#include "hub/GlobalData.h"\n#include "ui/Button.h"\n'
                     "void NotifyMainWindow(int code) { (void)code; }\n"
                     "bool Confirm(int n)\n{\n  return n > 0;\n}\n"
                     "class CMainFrame {\npublic:\n  void OnLinkLost();\n};\n"
                     "void CMainFrame::OnLinkLost() {}\n"
                     "void frame::Repaint() {}\n",
})
ALIKE_NAMES = dict(DEVICE, **{
    # Declared and defined below; the main window has one of its own name.
    "platform/Clock.h": "#pragma once\n#include <QObject>\nint Tick();\nnamespace platform { void Refresh(); }\n",
    "platform/Clock.cpp": '#include "platform/Clock.h"\nint Tick() { return 1; }\n'
                          "void platform::Refresh() {}\n",
    # An interface below that the main window implements.
    "device/AcqSession.h": '#pragma once\n#include "spectrum/Spectrum.h"\n'
                           "struct IFrameSeam {\n  virtual ~IFrameSeam() = default;\n  virtual void OnLost() = 0;\n};\n"
                           "class CAcqSession {\n  friend struct CAcqSessionTestAccess;\n  void Lost();\n"
                           "  IFrameSeam* m_seam;\n};\n",
    "device/AcqSession.cpp": '#include "device/AcqSession.h"\nvoid CAcqSession::Lost() { m_seam->OnLost(); }\n'
                             "int Unused();\n",
    # Of one layer, beside each other.
    "procedures/Run.cpp": '#include "ui/Button.h"\nint Wizard(int);\nint Run() { return Wizard(1); }\n',
    "procedures/CMakeLists.txt": "pivlar_library(procedures DEPS pivlar_ui)\n",
    "external/Wizard.cpp": '#include "ui/Button.h"\nint Wizard(int n) { return n; }\n',
    "app/Frame.cpp": '#include "hub/GlobalData.h"\n#include "ui/Button.h"\n#include "device/AcqSession.h"\n'
                     "static int Tick() { return 2; }\nvoid Refresh() {}\n"
                     "namespace {\nint Unused() { return 0; }\n}\n"
                     "class CMainFrame : public IFrameSeam {\n  void OnLost() override;\n};\n"
                     "void CMainFrame::OnLost() { Refresh(); }\n"
                     "int Read() { return g_Data + Tick(); }\n",
    "app/CMakeLists.txt": "pivlar_library(app DEPS pivlar_hub pivlar_ui pivlar_device)\n",
    "hub/CMakeLists.txt": "pivlar_library(hub DEPS pivlar_spectrum)\n",
})

# The main window's doors to the whole session, the main window and the
# application that may call them, and names alike that are not the doors.
DOORS = dict(DEVICE, **{
    "app/CMakeLists.txt": "pivlar_library(app DEPS pivlar_hub pivlar_ui pivlar_device)\n",
    "app/frame/DeviceDoor.h": '#pragma once\n#include "device/AcqSession.h"\n'
                              "IDeviceSession& Device();\nIDeviceConnection& DeviceConnection();\n",
    "app/frame/HubSeams.cpp": '#include "app/frame/DeviceDoor.h"\n#include "hub/GlobalData.h"\n'
                              "IDeviceSession& Device() { return g_Data.session; }\n"
                              "IDeviceConnection& DeviceConnection() { return g_Data.session; }\n",
    "app/frame/MainFrame.cpp": '#include "app/frame/DeviceDoor.h"\n#include "ui/Button.h"\n'
                               "void Create() { MakeInfo(Device()); DeviceConnection().Reset(); }\n",
    "app/start/OvikApp.cpp": '#include "app/frame/DeviceDoor.h"\nvoid Start() { DeviceConnection().Begin(); }\n',
    # A member of the same name, a name of another scope, a comment and a text.
    "app/info/Info.cpp": '#include "device/AcqSession.h"\n#include "ui/Button.h"\n'
                         "class CInfoHost {\npublic:\n  IDeviceState& Device();\n};\n"
                         "// Device() is the main window's\n"
                         'int Rows(CInfoHost* h, CInfoHost& g) { return h->Device().Rows() + g.Device().Rows()'
                         ' + sim::Device().Rows() + Label("Device()"); }\n',
})
# Panes reaching for the doors: through the door header, through a
# declaration of their own, by the global name, by address.
DOORS_REACHED = dict(DOORS, **{
    "app/info/Info.cpp": '#include "app/frame/DeviceDoor.h"\n#include "ui/Button.h"\n'
                         "int Rows()\n{\n  return Device().IsConnected() ? 2 : 1;\n}\n",
    "app/plot/Plot.cpp": '#include "device/AcqSession.h"\n#include "ui/Button.h"\n'
                         "IDeviceConnection& DeviceConnection();\n"
                         "void Stop() { ::DeviceConnection().StopDataTimer(); }\n"
                         "auto* const door = &Device;\n",
    "app/prefs/Prefs.cpp": '#include "app/frame/DeviceDoor.h"\n#include "ui/Button.h"\n'
                           "class CPrefs {\n  void Apply() { Use(Device); }\n};\n",
})

# The session showing message boxes; its chooser window may.
BOXES = dict(DEVICE, **{
    "device/AcqSession.cpp": '#include "device/AcqSession.h"\n#include "platform/Prompter.h"\n'
                             "void CAcqSession::Lost()\n{\n  AfxMessageBox(\"Lost\", MB_OK);\n"
                             "  platform::GetPrompter().MessageBox(\"Lost\", \"\", MB_OK);\n}\n"
                             '// no MessageBox here: "AfxMessageBox" is a text\nconst char* kWhy = "AfxMessageBox";\n',
    "device/Status.h": "#pragma once\n#include <QMessageBox>\nint Ask() { return QMessageBox::question(0, 0, 0); }\n",
    "device/dialogs/SelectTQ4.cpp": '#include "ui/Button.h"\nvoid Bad() { AfxMessageBox("Invalid port"); }\n',
})

# The CMake files: the root's include folders, a helper that links what it
# is given, programs that link their folder's library.
CMAKE = {
    "CMakeLists.txt": "project(P)\n# Every source includes from the top.\n"
                      "include_directories(${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)\n"
                      "add_subdirectory(core)\n",
    "cmake/Helpers.cmake": "function(lib name)\n  target_link_libraries(${name} PUBLIC ${ARG_DEPS})\n"
                           "  target_link_libraries(test_${name} PRIVATE pivlar_testsupport GTest::gtest)\nendfunction()\n",
    "app/CMakeLists.txt": "pivlar_library(app DEPS pivlar_hub pivlar_ui)\n"
                          "add_executable(pivlar main/main.cpp)\ntarget_link_libraries(pivlar PRIVATE pivlar_app)\n",
    "tools/CMakeLists.txt": "add_executable(pivlar-msg msg/main.cpp)\n"
                            "target_link_libraries(pivlar-msg PRIVATE pivlar_platform)\n",
    "sim/CMakeLists.txt": "pivlar_library(sim DEPS pivlar_platform)\nadd_executable(pivlar-devsim devsim/main.cpp)\n"
                          "target_link_libraries(pivlar-devsim PRIVATE pivlar_sim)\n",
    "ui/CMakeLists.txt": "set(UI_X11)\nif(X11_FOUND)\n  set(UI_X11 X11::X11)\nendif()\n"
                         "pivlar_library(ui DEPS pivlar_spectrum ${UI_X11})\n"
                         "target_compile_definitions(pivlar_ui PRIVATE HAVE_X11=1)\n",
}
CMAKE_BYPASSED = dict(CMAKE, **{
    "CMakeLists.txt": "project(P)\ninclude_directories(${CMAKE_SOURCE_DIR}\n  ${CMAKE_BINARY_DIR}/generated\n"
                      "  ${CMAKE_SOURCE_DIR}/app/frame)\n",
    "cmake/Helpers.cmake": "function(lib name)\n  target_link_libraries(${name} PUBLIC ${ARG_DEPS} pivlar_hub)\n"
                           "endfunction()\n",
    "core/CMakeLists.txt": "pivlar_library(core DEPS pivlar_platform pivlar_res)\n"
                           "target_include_directories(pivlar_core PRIVATE ${CMAKE_SOURCE_DIR}/spectrum)\n"
                           "include_directories(../app)\n"
                           "target_compile_options(pivlar_core PRIVATE -I${CMAKE_SOURCE_DIR}/ui)\n",
    "spectrum/CMakeLists.txt": "pivlar_library(spectrum DEPS pivlar_core)\n"
                               "target_link_libraries(pivlar_spectrum PUBLIC pivlar_ui)\n"
                               "set_property(TARGET pivlar_spectrum APPEND PROPERTY\n  INTERFACE_LINK_LIBRARIES pivlar_hub)\n",
    "ui/CMakeLists.txt": "set(MORE pivlar_hub)\npivlar_library(ui DEPS pivlar_spectrum ${MORE})\nlink_libraries(pivlar_app)\n",
    "app/CMakeLists.txt": "pivlar_library(app DEPS pivlar_hub pivlar_ui)\nadd_executable(pivlar main/main.cpp)\n"
                          "target_link_libraries(pivlar PRIVATE pivlar_app\n  pivlar_spectrum)\n",
    "sim/CMakeLists.txt": "pivlar_library(sim DEPS pivlar_platform)\nadd_executable(pivlar-devsim devsim/main.cpp)\n"
                          "target_link_libraries(pivlar-devsim PRIVATE pivlar_sim pivlar_core)\n",
    "tools/CMakeLists.txt": "add_executable(pivlar-msg msg/main.cpp)\n"
                            "target_link_libraries(pivlar-msg PRIVATE pivlar_platform pivlar_sim)\n",
})

# Variables that hold a function: declared below, assigned above.
HOOKS = dict(DEVICE, **{
    "device/Notify.h": "#pragma once\nextern void (*g_linkLost)(int code);\n"
                       "struct CSessionHooks {\n  static std::function<void()> s_onStopped;\n"
                       "  std::function<void()> onSaved;\n};\n",
    "device/Notify.cpp": '#include "device/Notify.h"\nvoid (*g_linkLost)(int) = nullptr;\n'
                         "std::function<void()> CSessionHooks::s_onStopped;\n",
    "spectrum/Hooks.h": "#pragma once\nusing RepaintFn = void (*)();\ntypedef RepaintFn Repainter;\n"
                        "namespace spectrum {\nextern Repainter g_repaint;\n"
                        "extern void (* const g_fixed)();\nextern Repainter g_other;\n}\n",
    "core/Ask.h": "#pragma once\nnamespace core {\ninline std::function<bool(int)> askOperator;\n}\n",
    "app/CMakeLists.txt": "pivlar_library(app DEPS pivlar_hub pivlar_ui pivlar_device)\n",
})
HOOKS_SET_ABOVE = dict(HOOKS, **{
    "app/Frame.cpp": '#include "hub/GlobalData.h"\n#include "ui/Button.h"\n#include "device/Notify.h"\n'
                     "void OnLost(int) {}\n"
                     "void Wire()\n{\n  g_linkLost = &OnLost;\n  CSessionHooks::s_onStopped = [] {};\n}\n",
    "ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\n#include "spectrum/Hooks.h"\n'
                     "namespace spectrum {\nRepainter g_repaint{&Repaint};\nRepainter g_other(&Repaint);\n}\n",
    "hub/GlobalData.cpp": '#include "hub/GlobalData.h"\nvoid Install() { ::core::askOperator = [](int) { return true; }; }\n',
})
# Assigned where they are declared, or a member of an object, a constant,
# variables of the same names that are other variables, or a comparison.
HOOKS_SET_BELOW = dict(HOOKS, **{
    "device/AcqSession.cpp": '#include "device/AcqSession.h"\n#include "device/Notify.h"\n'
                             "void CAcqSession::Lost() { g_linkLost = nullptr; CSessionHooks::s_onStopped = {}; }\n",
    "app/Frame.cpp": '#include "hub/GlobalData.h"\n#include "ui/Button.h"\n#include "device/Notify.h"\n'
                     "void Wire(CSessionHooks& hooks)\n{\n  hooks.onSaved = [] {};\n"
                     "  if (g_linkLost == nullptr) return;\n}\n",
    "ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\n#include "spectrum/Hooks.h"\n'
                     "namespace spectrum {\nvoid (* const g_fixed)() = nullptr;\n}\n",
    # variables of their own under the same names: file-local, local
    "app/Other.cpp": '#include "ui/Button.h"\nstatic void (*g_linkLost)(int) = nullptr;\n'
                     "namespace {\nstd::function<bool(int)> askOperator = [](int) { return false; };\n}\n"
                     "int Run()\n{\n  auto g_repaint = 3;\n  return g_repaint;\n}\n",
})

# Link messages and device requests under other names.
ALIASES = dict(DEVICE, **{
    "device/Links.h": "#pragma once\n#define LINK_DATA WM_SERIAL_DATA\n"
                      "#define IS_LINK_LOST(m) \\\n  ((m) == WM_SERIAL_LINK_LOST)\n"
                      "constexpr UINT kSocketData = WM_SOCKET_DATA;\n"
                      "enum : UINT { kFirst = 1, kChange = WM_DEVICECHANGE, kOther = 3 };\n"
                      "struct CLinks {\n  static constexpr UINT kData = LINK_DATA + 0;\n};\n"
                      "const UINT kAsk{WM_SEND_CONFIGURATION};\n"
                      "const UINT kMessages[] = {WM_SERIAL_DATA, WM_SOCKET_DATA};\n",
    "app/CMakeLists.txt": "pivlar_library(app DEPS pivlar_hub pivlar_ui pivlar_device)\n",
    "external/CMakeLists.txt": "pivlar_library(external DEPS pivlar_ui pivlar_device)\n",
})
ALIASES_USED = dict(ALIASES, **{
    "app/Frame.cpp": '#include "hub/GlobalData.h"\n#include "ui/Button.h"\n#include "device/Links.h"\n'
                     "int Proc(int m)\n{\n  switch (m) {\n  case LINK_DATA:\n    return 1;\n"
                     "  case kSocketData: case kChange:\n    return 2;\n  case CLinks::kData:\n    return 3;\n  }\n"
                     "  return IS_LINK_LOST(m) || m == kOther || m == kMessages[0];\n}\n",
    "external/Run.cpp": '#include "ui/Button.h"\n#include "device/Links.h"\nint ask = kAsk;\n',
    # the same name of its own, the alias's header not included
    "ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\nint kSocketData = 4;\n',
    # the session names them as it likes
    "device/AcqSession.cpp": '#include "device/AcqSession.h"\n#include "device/Links.h"\n'
                             "int Handle(int m) { return m == LINK_DATA || m == kSocketData; }\n"
                             "void CAcqSession::Lost() {}\n",
})

CASES = [
    # (name, files changed or added (None removes one), expected problem lines (prefixes))
    ("a tree that keeps its layers", {}, []),
    ("an include of a higher layer", {"core/Heap.cpp": '#include "core/Heap.h"\n\n#include "spectrum/Spectrum.h"\n'},
     ["core/Heap.cpp:3: core/ includes spectrum/Spectrum.h of the higher layer spectrum/",
      "core/Heap.cpp:3: include cycle: core/ -> spectrum/ (core/Heap.cpp:3); spectrum/ -> core/ (spectrum/Spectrum.cpp:1)",
      "core/Heap.cpp:3: core/ includes spectrum/ but does not link pivlar_spectrum"]),
    ("a cycle between folders of one layer",
     {"procedures/Run.cpp": '#include "external/Wizard.h"\n',
      "external/Wizard.cpp": '// the wizard\n#include "procedures/Run.h"\n'},
     ["external/Wizard.cpp:2: include cycle: external/ -> procedures/ (external/Wizard.cpp:2); "
      "procedures/ -> external/ (procedures/Run.cpp:1)",
      "external/CMakeLists.txt:1: pivlar_external links pivlar_ui but includes nothing of it",
      "procedures/CMakeLists.txt:1: pivlar_procedures links pivlar_ui but includes nothing of it",
      "external/Wizard.cpp:2: external/ includes procedures/ but does not link pivlar_procedures",
      "procedures/Run.cpp:1: procedures/ includes external/ but does not link pivlar_external"]),
    ("the main window including the application",
     {"app/frame/MainFrame.cpp": '#include "app/frame/MainFrame.h"\n#include "app/start/OvikApp.h"\n',
      "app/frame/MainFrame.h": "#pragma once\n",
      "app/start/OvikApp.h": '#pragma once\n#include "app/frame/MainFrame.h"\n'},
     ["app/frame/MainFrame.cpp:2: app/frame/ includes app/start/OvikApp.h of app/start/; "
      "the application hands the main window IFrameApp and alone calls into it"]),
    ("a window header in a folder without windows", {"spectrum/Spectrum.h": "#pragma once\n#include <QtGui/QImage>\n"},
     ["spectrum/Spectrum.h:2: spectrum/ holds no windows but includes the window header <QtGui/QImage>"]),
    ("a library that links a higher layer", {"core/CMakeLists.txt": "pivlar_library(core DEPS pivlar_platform pivlar_res pivlar_spectrum)\n"},
     ["core/CMakeLists.txt:1: pivlar_core links pivlar_spectrum of a higher layer"]),
    ("a library that does not link what it includes",
     {"spectrum/CMakeLists.txt": "pivlar_library(spectrum)\n"},
     ["spectrum/Spectrum.cpp:1: spectrum/ includes core/ but does not link pivlar_core"]),
    ("the simulator reaching past the protocol constants", {"sim/Device.cpp": '#include "device/DppStatus.h"\n'},
     ["sim/Device.cpp:1: the simulator includes device/DppStatus.h; it shares only device/DppConstants.h"]),
    ("the hub seen below app",
     {"ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\n#include "hub/GlobalData.h"\n',
      "external/Run.cpp": '#include "ui/Button.h"\n// g_Data is not for here, nor is "g_Data"\nint n = g_Data + 1;\n',
      "spectrum/dialogs/CMakeLists.txt": "pivlar_library(spectrum_dialogs DEPS pivlar_ui pivlar_hub)\n"},
     ["ui/Button.cpp:3: ui/ includes the data hub (hub/GlobalData.h); only app/ and tools/ see it",
      "external/Run.cpp:3: external/ names g_Data; only app/ and tools/ see the data hub",
      "spectrum/dialogs/CMakeLists.txt:1: pivlar_spectrum_dialogs links the data hub pivlar_hub"]),
    # The check is on without the option: the session owns its links.
    ("a link message in app", LINK_MESSAGE_HANDLED,
     ["app/Frame.cpp:5: app/ names the link message WM_SERIAL_DATA",
      "app/Frame.cpp:8: app/ names the link message WM_DEVICECHANGE"]),
    ("a circle of six files in app", ring("ABCDEF"), []),
    ("a circle of seven files in app", ring("ABCDEFG"),
     ["app/A.cpp:2: a circle of 7 files of app/ includes itself (at most 6): app/A -> app/B (app/A.cpp:2); "
      "app/B -> app/C (app/B.cpp:2); app/C -> app/D (app/C.cpp:2); app/D -> app/E (app/D.cpp:2); "
      "app/E -> app/F (app/E.cpp:2); app/F -> app/G (app/F.cpp:2); app/G -> app/A (app/G.cpp:2)"]),
    # The sub-folders by concern of app/ and ui/ are their parent's layer.
    ("the hub and a higher layer seen from a sub-folder of ui",
     {"ui/menu/Menu.cpp": '#include <QWidget>\n#include "hub/GlobalData.h"\n#include "app/frame/Frame.h"\n'},
     ["ui/menu/Menu.cpp:2: ui/ includes the data hub (hub/GlobalData.h); only app/ and tools/ see it",
      "ui/menu/Menu.cpp:3: ui/ includes app/frame/Frame.h of the higher layer app/",
      "app/Frame.cpp:2: include cycle: app/ -> ui/ (app/Frame.cpp:2); ui/ -> app/ (ui/menu/Menu.cpp:3)",
      "ui/menu/Menu.cpp:3: ui/ includes app/ but does not link pivlar_app"]),
    ("a link message in a sub-folder of app",
     {"app/frame/Window.cpp": '#include "ui/menu/Menu.h"\nint Proc(int m) { return m == WM_SOCKET_DATA; }\n'},
     ["app/frame/Window.cpp:2: app/ names the link message WM_SOCKET_DATA"]),
    # The windows call the acquisition session; its own handle (and the hub
    # beside it) may name the requests.
    ("device requests in the window folders",
     {"app/frame/Window.cpp": '#include "ui/menu/Menu.h"\n// WM_SCOPE_POLL is the session\'s\n'
                              'void Ask(int w) { PostMessage(w, WM_SEND_CONFIGURATION, 0, 0); }\n',
      "ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\nint notes = WM_WRITE_DEVICE_NOTES;\n',
      "external/Run.cpp": '#include "ui/Button.h"\nint sca = WM_READBACK_SCA;\n',
      "hub/GlobalData.cpp": '#include "hub/GlobalData.h"\nint save = WM_SAVE_DEVICE_SPECTRUM;\n'},
     ["app/frame/Window.cpp:3: app/ names the device request WM_SEND_CONFIGURATION",
      "ui/Button.cpp:3: ui/ names the device request WM_WRITE_DEVICE_NOTES",
      "external/Run.cpp:2: external/ names the device request WM_READBACK_SCA"]),
    ("device requests in the configuration pages and the procedures' windows",
     {"dppconfig/pages/CMakeLists.txt": "pivlar_library(dppconfig_pages DEPS pivlar_ui)\n",
      "dppconfig/pages/Page.cpp": '#include "ui/Button.h"\nvoid Send(int w) { PostMessage(w, WM_SEND_CONFIGURATION, 0, 0); }\n',
      "procedures/dialogs/CMakeLists.txt": "pivlar_library(procedures_dialogs DEPS pivlar_ui)\n",
      "procedures/dialogs/Scope.cpp": '#include "ui/Button.h"\nint arm = WM_ARM_SCOPE_TRIGGER;\n'
                                      'int poll = WM_SCOPE_POLL; // "WM_READBACK_SCA"\n',
      "spectrum/dialogs/Calibrate.cpp": '#include <QDialog>\n#include "ui/Button.h"\nint r = WM_READBACK_SCA;\n',
      "procedures/Run.cpp": '#include "ui/Button.h"\nint save = WM_SAVE_DEVICE_SPECTRUM;\n',
      "procedures/CMakeLists.txt": "pivlar_library(procedures DEPS pivlar_ui)\n"},
     ["dppconfig/pages/Page.cpp:2: dppconfig/pages/ names the device request WM_SEND_CONFIGURATION",
      "procedures/dialogs/Scope.cpp:2: procedures/dialogs/ names the device request WM_ARM_SCOPE_TRIGGER",
      "procedures/dialogs/Scope.cpp:3: procedures/dialogs/ names the device request WM_SCOPE_POLL",
      "spectrum/dialogs/Calibrate.cpp:3: spectrum/dialogs/ names the device request WM_READBACK_SCA"]),
    # An include is judged by the file it reaches, however it is named.
    ("a higher layer reached by a relative name",
     dict(PLOT, **{"procedures/dialogs/Scope.cpp": '#include "ui/Button.h"\n#include "../../app/plot/Plot.h"\n'}),
     ["procedures/dialogs/Scope.cpp:2: procedures/dialogs/ includes app/plot/Plot.h as \"../../app/plot/Plot.h\" "
      "of the higher layer app/",
      "procedures/dialogs/Scope.cpp:2: procedures/dialogs/ includes app/ but does not link pivlar_app"]),
    ("a higher layer reached in brackets, by a dotted name and across a line end",
     dict(PLOT, **{"procedures/dialogs/Scope.cpp": '#include "ui/Button.h"\n#include <app/plot/Plot.h>\n'
                                                   '#include "ui/./../app//plot/Plot.h"\n# include \\\n  "app/plot/Plot.h"\n'
                                                   '/* #include "app/plot/Plot.h" */\n'}),
     ["procedures/dialogs/Scope.cpp:2: procedures/dialogs/ includes app/plot/Plot.h of the higher layer app/",
      "procedures/dialogs/Scope.cpp:3: procedures/dialogs/ includes app/plot/Plot.h as \"ui/./../app//plot/Plot.h\" "
      "of the higher layer app/",
      "procedures/dialogs/Scope.cpp:4: procedures/dialogs/ includes app/plot/Plot.h of the higher layer app/",
      "procedures/dialogs/Scope.cpp:2: procedures/dialogs/ includes app/ but does not link pivlar_app"]),
    ("a higher layer reached through a file of another name it includes",
     dict(PLOT, **{"procedures/dialogs/Scope.cpp": '#include "ui/Button.h"\n#include "Scope.parts"\n',
                   "procedures/dialogs/Scope.parts": '\n#include "../../app/plot/Plot.h"\n'}),
     ["procedures/dialogs/Scope.parts:2: procedures/dialogs/ includes app/plot/Plot.h as \"../../app/plot/Plot.h\" "
      "of the higher layer app/",
      "procedures/dialogs/Scope.parts:2: procedures/dialogs/ includes app/ but does not link pivlar_app"]),
    ("the hub, the application and a window header by names beside the file",
     {"ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\n#include "../hub/GlobalData.h"\n',
      "app/frame/MainFrame.cpp": '#include "MainFrame.h"\n#include "../start/OvikApp.h"\n',
      "app/frame/MainFrame.h": "#pragma once\n",
      "app/start/OvikApp.h": "#pragma once\n",
      "spectrum/Spectrum.cpp": '#include "core/Heap.h"\n#include "spectrum/Spectrum.h"\n#include "QWidget"\n'},
     ["ui/Button.cpp:3: ui/ includes the data hub (hub/GlobalData.h as \"../hub/GlobalData.h\")",
      "app/frame/MainFrame.cpp:2: app/frame/ includes app/start/OvikApp.h as \"../start/OvikApp.h\" of app/start/",
      'spectrum/Spectrum.cpp:3: spectrum/ holds no windows but includes the window header "QWidget"']),
    ("a higher layer reached through a link in the tree",
     dict(PLOT, **{"procedures/dialogs/Scope.cpp": '#include "ui/Button.h"\n#include "procedures/dialogs/Plot.h"\n',
                   "procedures/dialogs/Plot.h": Link("../../app/plot/Plot.h")}),
     ["procedures/dialogs/Scope.cpp:2: procedures/dialogs/ includes app/plot/Plot.h as \"procedures/dialogs/Plot.h\" "
      "of the higher layer app/",
      "procedures/dialogs/Scope.cpp:2: procedures/dialogs/ includes app/ but does not link pivlar_app"]),
    ("a higher layer reached through a file outside the source folders",
     dict(PLOT, **{"procedures/dialogs/Scope.cpp": '#include "ui/Button.h"\n#include "tests/support/Plot.h"\n',
                   "tests/support/Plot.h": '#include "app/plot/Plot.h"\n'}),
     ["procedures/dialogs/Scope.cpp:2: procedures/dialogs/ includes tests/support/Plot.h, a file outside the source "
      "folders"]),
    ("an include by a macro", {"core/Heap.cpp": '#include "core/Heap.h"\n#define PLOT "app/plot/Plot.h"\n#include PLOT\n'},
     ["core/Heap.cpp:3: an include by a macro (PLOT); the check cannot follow it"]),
    ("a circle of six files in ui", ring("ABCDEF", "ui"), []),
    ("a circle of seven files in procedures/dialogs, named beside them",
     dict(ring("ABCDEFG", "procedures/dialogs", beside=True),
          **{"procedures/dialogs/CMakeLists.txt": "pivlar_library(procedures_dialogs DEPS pivlar_ui)\n",
             "procedures/dialogs/A.cpp": '#include "A.h"\n#include "B.h"\n#include "ui/Button.h"\n'}),
     ["procedures/dialogs/A.cpp:2: a circle of 7 files of procedures/dialogs/ includes itself (at most 6): "
      "procedures/dialogs/A -> procedures/dialogs/B (procedures/dialogs/A.cpp:2); ",
      ]),
    # The links are the session's: no window names their messages, the
    # connection dialog (device/dialogs) among them.
    ("the session's own link messages, and a mention in the connection dialog's comment", DEVICE, []),
    ("link messages in the connection dialog and the other window folders",
     dict(DEVICE, **{
         "device/dialogs/SelectTQ4.cpp": '#include "ui/Button.h"\nvoid Proc(int m)\n{\n'
                                         "  if (m == WM_SERIAL_LINK_LOST || m == WM_SOCKET_DATA)\n    return;\n}\n",
         "ui/Button.cpp": '#include <QWidget>\n#include "spectrum/Spectrum.h"\nint data = WM_SERIAL_DATA;\n',
         "dppconfig/pages/CMakeLists.txt": "pivlar_library(dppconfig_pages DEPS pivlar_ui)\n",
         "dppconfig/pages/Page.cpp": '#include "ui/Button.h"\nint change = WM_DEVICECHANGE;\n'}),
     ["device/dialogs/SelectTQ4.cpp:4: device/dialogs/ names the link message WM_SERIAL_LINK_LOST; "
      "the acquisition session handles its links",
      "ui/Button.cpp:3: ui/ names the link message WM_SERIAL_DATA",
      "dppconfig/pages/Page.cpp:2: dppconfig/pages/ names the link message WM_DEVICECHANGE"]),
    # The layers are object libraries of one program: a declaration of its
    # own lets a lower layer call a function of a higher one, and it links.
    ("calls up into app through declarations of a lower layer's own", UP_CALLS,
     ["device/AcqSession.cpp:2: device/ declares NotifyMainWindow, which only app/ defines (app/Frame.cpp:3): "
      "a call through it reaches up into the higher layer app/",
      "spectrum/Spectrum.cpp:5: spectrum/ declares Confirm, which only app/ defines (app/Frame.cpp:4)",
      "ui/Button.cpp:5: ui/ declares CMainFrame::OnLinkLost, which only app/ defines (app/Frame.cpp:12)",
      "hub/GlobalData.cpp:3: hub/ declares frame::Repaint, which only app/ defines (app/Frame.cpp:13)"]),
    ("names alike in several layers: defined below, file-local above, an interface, one layer's neighbours",
     ALIKE_NAMES, []),
    # Only the tests may define their way into the session's state.
    ("the tests' access to the session defined in production code",
     dict(DEVICE, **{
         "device/SessionProbe.cpp": '#include "device/AcqSession.h"\nstruct CAcqSessionTestAccess\n{\n'
                                    "  static int State(const CAcqSession& s);\n};\n",
         "app/Debug.cpp": '#include "device/AcqSession.h"\n'
                          "int CAcqSessionTestAccess::State(const CAcqSession& s) { return 0; }\n",
         "hub/Peek.h": "#pragma once\nstruct Peek;\nusing CAcqSessionTestAccess = Peek;\n",
         "ui/Peek.h": "#pragma once\n#define CAcqSessionTestAccess Peek\n",
         "external/Peek.h": "#pragma once\ntemplate <class T>\nstruct CAcqSessionTestAccess : T {};\n",
         "app/CMakeLists.txt": "pivlar_library(app DEPS pivlar_hub pivlar_ui pivlar_device)\n"}),
     ["device/SessionProbe.cpp:2: device/ defines CAcqSessionTestAccess, the tests' way into the acquisition "
      "session; only tests/ may define it",
      "app/Debug.cpp:2: app/ defines CAcqSessionTestAccess",
      "hub/Peek.h:3: hub/ defines CAcqSessionTestAccess",
      "ui/Peek.h:2: ui/ defines CAcqSessionTestAccess",
      "external/Peek.h:2: external/ defines CAcqSessionTestAccess",
      # and the member the session's probe declares is the main window's
      "device/SessionProbe.cpp:4: device/ declares CAcqSessionTestAccess::State, which only app/ defines"]),
    # Only the main window and the application call the doors to the whole
    # session; the panes are handed narrow ones.
    ("the doors called by the main window and the application, members alike elsewhere", DOORS, []),
    ("panes reaching for the main window's doors", DOORS_REACHED,
     ["app/info/Info.cpp:5: app/ reaches Device(), the main window's door to the whole acquisition session; "
      "only app/frame/ and app/start/ call it",
      "app/plot/Plot.cpp:3: app/ reaches DeviceConnection()",
      "app/plot/Plot.cpp:4: app/ reaches DeviceConnection()",
      "app/plot/Plot.cpp:5: app/ reaches Device()",
      "app/prefs/Prefs.cpp:4: app/ reaches Device()"]),
    # The session announces through its listener; its window may ask.
    ("message boxes in the session", BOXES,
     ["device/AcqSession.cpp:5: device/ shows a message box (AfxMessageBox); the acquisition session tells its "
      "listener what happened, and the main window shows it",
      "device/AcqSession.cpp:6: device/ shows a message box (GetPrompter)",
      "device/Status.h:3: device/ shows a message box (QMessageBox)",
      "device/Status.h:2: device/ holds no windows but includes the window header <QMessageBox>"]),
    ("the root's include folders, a helper's links and programs linking their folder's library", CMAKE, []),
    ("include folders and links added beside the declared dependencies", CMAKE_BYPASSED,
     ["CMakeLists.txt:4: include_directories adds the include folder ${CMAKE_SOURCE_DIR}/app/frame; sources "
      "include from the top of the tree",
      "cmake/Helpers.cmake:2: cmake/Helpers.cmake links pivlar_hub to ${name} outside the DEPS of a folder's library",
      "core/CMakeLists.txt:2: target_include_directories adds pivlar_core PRIVATE ${CMAKE_SOURCE_DIR}/spectrum "
      "outside the declared dependencies",
      "core/CMakeLists.txt:3: include_directories adds the include folder ../app",
      "core/CMakeLists.txt:4: target_compile_options adds the include folder -I${CMAKE_SOURCE_DIR}/ui through a "
      "compiler option",
      "spectrum/CMakeLists.txt:2: target_link_libraries links pivlar_ui to pivlar_spectrum outside its DEPS",
      "spectrum/CMakeLists.txt:4: set_property sets INTERFACE_LINK_LIBRARIES outside the declared dependencies",
      "ui/CMakeLists.txt:2: pivlar_ui links the data hub pivlar_hub",
      "ui/CMakeLists.txt:3: link_libraries adds pivlar_app outside the declared dependencies",
      "app/CMakeLists.txt:4: the program pivlar links pivlar_spectrum; it links its folder's library pivlar_app",
      "sim/CMakeLists.txt:3: the program pivlar-devsim links pivlar_core; it links its folder's library pivlar_sim",
      "tools/CMakeLists.txt:2: the program pivlar-msg of tools/ links pivlar_sim of a higher layer"]),
    # A variable holding a function lets a lower layer call up as a
    # declaration of its own does.
    ("variables holding functions assigned by higher layers", HOOKS_SET_ABOVE,
     ["device/Notify.h:2: device/ declares g_linkLost, a variable holding a function, which app/ assigns "
      "(app/Frame.cpp:7): a call through it reaches up into the higher layer app/",
      "device/Notify.h:4: device/ declares CSessionHooks::s_onStopped, a variable holding a function, which app/ "
      "assigns (app/Frame.cpp:8)",
      "device/Notify.cpp:2: device/ declares g_linkLost, a variable holding a function, which app/ assigns "
      "(app/Frame.cpp:7)",
      "device/Notify.cpp:3: device/ declares CSessionHooks::s_onStopped",
      "spectrum/Hooks.h:5: spectrum/ declares spectrum::g_repaint, a variable holding a function, which ui/ "
      "assigns (ui/Button.cpp:5)",
      "spectrum/Hooks.h:7: spectrum/ declares spectrum::g_other, a variable holding a function, which ui/ "
      "assigns (ui/Button.cpp:6)",
      "core/Ask.h:3: core/ declares core::askOperator, a variable holding a function, which hub/ assigns "
      "(hub/GlobalData.cpp:2)"]),
    ("variables holding functions assigned where declared, members, constants and comparisons above",
     HOOKS_SET_BELOW, []),
    # The session's link messages and requests stay the session's under
    # any name.
    ("link messages and device requests under other names", ALIASES_USED,
     ["app/Frame.cpp:7: app/ names LINK_DATA, the link message WM_SERIAL_DATA under another name "
      "(device/Links.h:2); the acquisition session handles its links",
      "app/Frame.cpp:9: app/ names kSocketData, the link message WM_SOCKET_DATA under another name (device/Links.h:5)",
      "app/Frame.cpp:11: app/ names kData, the link message WM_SERIAL_DATA under another name (device/Links.h:8)",
      "app/Frame.cpp:14: app/ names IS_LINK_LOST, the link message WM_SERIAL_LINK_LOST under another name "
      "(device/Links.h:3)",
      "external/Run.cpp:3: external/ names kAsk, the device request WM_SEND_CONFIGURATION under another name "
      "(device/Links.h:10); it calls the acquisition session instead"]),
    ("a library whose sources are all in sub-folders links what it does not include",
     {"ui/Button.cpp": None,
      "ui/controls/Button.cpp": '#include <QWidget>\n',
      "ui/CMakeLists.txt": "pivlar_library(ui SUBDIRS controls DEPS pivlar_spectrum)\n"},
     ["ui/CMakeLists.txt:1: pivlar_ui links pivlar_spectrum but includes nothing of it"]),
]


def run(tree, *options):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if isinstance(text, Link):
                os.symlink(text, full)
                continue
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = check_layers.main(["--root", root, *options])
        return code, out.getvalue().splitlines()


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name):
                tree = dict(CLEAN)
                for path, text in changes.items():
                    if text is None:
                        tree.pop(path, None)
                    else:
                        tree[path] = text
                code, lines = run(tree)
                self.assertEqual(code, 1 if expected else 0, lines)
                self.assertEqual(len(lines), len(expected), lines)
                for want in expected:
                    self.assertTrue(any(line.startswith(want) for line in lines), "%r not in %r" % (want, lines))

    def test_link_messages_switched_on(self):
        expected = [
            "app/Frame.cpp:5: app/ names the link message WM_SERIAL_DATA; the acquisition session handles its links",
            "app/Frame.cpp:8: app/ names the link message WM_DEVICECHANGE; the acquisition session handles its links",
        ]
        for name, tree, want in [("handled", dict(CLEAN, **LINK_MESSAGE_HANDLED), expected),
                                 ("only in a comment", CLEAN, [])]:
            with self.subTest(name):
                code, lines = run(tree, "--link-messages")
                self.assertEqual(code, 1 if want else 0, lines)
                self.assertEqual(sorted(lines), want)


if __name__ == "__main__":
    unittest.main()
