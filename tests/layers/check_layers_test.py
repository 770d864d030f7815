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
