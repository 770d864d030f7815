#pragma once
// Ids shared by the whole program.

// Menus
#define IDR_MAINFRAME 128
