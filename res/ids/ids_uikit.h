#pragma once
// Bitmaps of menus and toolbars (16 x 15 pictures, res/bitmaps/).
#define IDB_START_ACQ 4098
#define IDB_STOP_ACQ 4099
#define IDB_COPY 4120
#define IDB_PRINT 4122

// The busy indicator: its dialog, the animation strip (eight 70 x 56
// frames side by side), the frame the animation takes and the message line.
#define IDD_WAIT_DIALOG 4150
#define IDB_WAIT_ANIMATION 4144
#define IDC_WAIT_ANIMATION 1029
#define IDC_WAIT_TEXT 1030

// Status-bar panes of the keyboard lock keys.
#define ID_INDICATOR_CAPS 0xE701
#define ID_INDICATOR_NUM 0xE702
#define ID_INDICATOR_SCRL 0xE703

// Printing and clipboard messages.
#define IDS_NO_DEFAULT_PRINTER 4247
#define IDS_CLIPBOARD_EMPTY_FAILED 4257
#define IDS_CLIPBOARD_MOVE_FAILED 4258
#define IDS_CLIPBOARD_OPEN_FAILED 4259
