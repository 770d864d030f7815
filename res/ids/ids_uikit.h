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

// The report list: its printing and clipboard messages.
#define IDS_PRINT_LIST_FAILED 4214
#define IDS_PRINTER_SETUP_FAILED 4216

// The resizable dialog's size grip.
#define IDC_SIZE_GRIP 17733

// The keyboard map (dialog 4156, "Keyboard Accelerators"): its list, its
// context menu with Print and Copy, its icon, and the texts of its rows
// (the shortcut and what it does).
#define IDD_KEYBOARD_MAP 4156
#define IDC_KEYBOARD_MAP_LIST 1099
#define IDR_KEYBOARD_MAP_MENU 4194
#define IDI_KEYBOARD 4181
#define ID_KEYMAP_PRINT 33103
#define ID_KEYMAP_COPY 33037
#define IDS_KEY_RIGHT_ARROW 4327
#define IDS_KEYDESC_CURSOR_RIGHT 4298
#define IDS_KEY_LEFT_ARROW 4321
#define IDS_KEYDESC_CURSOR_LEFT 4297
#define IDS_KEY_UP_ARROW 4331
#define IDS_KEYDESC_EXPAND_VERTICAL 4291
#define IDS_KEY_DOWN_ARROW 4306
#define IDS_KEYDESC_COMPRESS_VERTICAL 4284
#define IDS_KEY_CTRL_RIGHT_ARROW 4302
#define IDS_KEYDESC_NEXT_ROI 4287
#define IDS_KEY_CTRL_LEFT_ARROW 4301
#define IDS_KEYDESC_PREVIOUS_ROI 4286
#define IDS_KEY_SPACE 4328
#define IDS_KEYDESC_START_STOP 4337
#define IDS_KEY_A 4299
#define IDS_KEYDESC_DELETE_RESET 4289
#define IDS_KEY_D 4305
#define IDS_KEYDESC_DELETE_DATA 4288
#define IDS_KEY_T 4329
#define IDS_KEYDESC_REPEAT_TEST 4333
#define IDS_KEY_L 4320
#define IDS_KEYDESC_CYCLE_SCALES 4339
#define IDS_KEY_K 4319
#define IDS_KEYDESC_SPECTRUM_RIGHT 4336
#define IDS_KEY_J 4318
#define IDS_KEYDESC_SPECTRUM_LEFT 4335
#define IDS_KEY_P 4325
#define IDS_KEYDESC_HALF_PAGE_RIGHT 4293
#define IDS_KEY_O 4324
#define IDS_KEYDESC_HALF_PAGE_LEFT 4292
#define IDS_KEY_M 4322
#define IDS_KEYDESC_COMPRESS_HORIZONTAL 4283
#define IDS_KEY_N 4323
#define IDS_KEYDESC_EXPAND_HORIZONTAL 4290
#define IDS_KEY_U 4330
#define IDS_KEYDESC_MARK_ROI_RIGHT 4296
#define IDS_KEY_Y 4332
#define IDS_KEYDESC_MARK_ROI_LEFT 4295
#define IDS_KEY_CTRL_Y 4304
#define IDS_KEYDESC_UNMARK_ROI_RIGHT 4341
#define IDS_KEY_CTRL_U 4303
#define IDS_KEYDESC_UNMARK_ROI_LEFT 4340
#define IDS_KEY_R 4326
#define IDS_KEYDESC_CLEAR_ALL_ROIS 4281
#define IDS_KEY_E 4307
#define IDS_KEYDESC_CLEAR_CURSOR_ROI 4282
#define IDS_KEY_F1 4308
#define IDS_KEYDESC_HELP 4294
#define IDS_KEY_F2 4310
#define IDS_KEYDESC_CONNECT 4285
#define IDS_KEY_F3 4311
#define IDS_KEY_F4 4312
#define IDS_KEYDESC_UPDATE 4342
#define IDS_KEY_F5 4313
#define IDS_KEYDESC_CALIBRATE 4278
#define IDS_KEY_CTRL_F5 4300
#define IDS_KEYDESC_AUTO_CALIBRATE 4277
#define IDS_KEY_F6 4314
#define IDS_KEYDESC_SPECTRA_LIST 4334
#define IDS_KEY_F7 4315
#define IDS_KEYDESC_CALIBRATED_UNITS 4279
#define IDS_KEY_F8 4316
#define IDS_KEYDESC_THRESHOLD 4338
#define IDS_KEY_F9 4317
#define IDS_KEYDESC_ACQ_SETUP 4276
#define IDS_KEYDESC_REPEAT 4450
#define IDS_KEY_CTRL_T 4446
#define IDS_KEYDESC_NOISE_TEST 4447

// The floating owner-drawn list (dialog 4155) and its list box.
#define IDD_SLIST 4155
#define IDC_SLIST_LIST 1081

// Window captures: the preview dialog (4169), its buttons and the frame
// the picture takes, the button tips and the messages.
#define IDD_SCREEN_CAPTURE 4169
#define IDC_CAPTURE_CLIPBOARD 1061
#define IDC_CAPTURE_PRINT 1063
#define IDC_CAPTURE_SAVE 1066
#define IDC_CAPTURE_SETUP 1069
#define IDC_CAPTURE_FRAME 1137
#define IDS_CAPTURE_TIP_CLIPBOARD 4381
#define IDS_CAPTURE_TIP_PRINT 4382
#define IDS_CAPTURE_TIP_SAVE 4383
#define IDS_CAPTURE_TIP_SETUP 4384
#define IDS_NO_CAPTURE_FILE 4252
#define IDS_ERROR_SAVING_FILE 4256

// The file browse dialog (4154): its message, and its Browse button.
#define IDD_FILE_BROWSE 4154
#define IDC_FILE_BROWSE_MESSAGE 1077
#define IDC_FILE_BROWSE_BUTTON 1059
