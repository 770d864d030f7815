#pragma once
// Bitmaps of menus and toolbars (16 x 15 pictures, res/bitmaps/).
#define IDB_START_ACQ 4098
#define IDB_STOP_ACQ 4099
#define IDB_COPY 4120
#define IDB_PRINT 4122

// Status-bar panes of the keyboard lock keys.
#define ID_INDICATOR_CAPS 0xE701
#define ID_INDICATOR_NUM 0xE702
#define ID_INDICATOR_SCRL 0xE703

// Printing and clipboard messages.
#define IDS_NO_DEFAULT_PRINTER 4247
#define IDS_CLIPBOARD_EMPTY_FAILED 4257
#define IDS_CLIPBOARD_MOVE_FAILED 4258
#define IDS_CLIPBOARD_OPEN_FAILED 4259
