#pragma once
// Ids shared by the whole program.

// Menus
#define IDR_MAINFRAME 128

// Property sheets' Apply Now and the dialogs' Help buttons.
#define ID_APPLY_NOW 0x3021
#define IDHELP 9
