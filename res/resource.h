/* Resource ids shared by the program's code and its resource script. */
#pragma once

/* Application: frame title string, frame menu and application icon share id 128. */
#define IDR_MAINFRAME 128
#define IDR_MENU_TRAY 146

#define IDD_ABOUTBOX 100
#define IDD_MODE_ICONS 101
#define IDD_OSD 102
#define IDD_POPUP 145
#define IDD_MAIN_DISPLAY 206
/* The settings window and its pages (each a child dialog shown for its tab). */
#define IDD_SHORTCUTS_PAGE 147
#define IDD_SETTINGS 148
/* The settings window's "Automatic modes" page, and its choice of a program to add. */
#define IDD_SETTINGS_AUTO 150
#define IDD_ADD_PROGRAM 151

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
#define IDC_POPUP_TEXT 1007
#define IDC_OSD_ICON 1100
#define IDC_ABOUT_LINE2 1001
/* The settings window's tabs. */
#define IDC_SETTINGS_TABS 1230
/* The shortcuts page: IDC_HOTKEY_LABEL + slot, IDC_HOTKEY + slot, IDC_HOTKEY_STATUS + slot,
   slot 0 the panel and 1..4 modes 0..3. */
#define IDC_HOTKEY_LABEL 1200
#define IDC_HOTKEY 1210
#define IDC_HOTKEY_STATUS 1220
/* The automatic modes' page (IDD_SETTINGS_AUTO) and its Add dialog (IDD_ADD_PROGRAM). */
#define IDC_AUTO_SWITCH 1300
#define IDC_AUTO_LIST_LABEL 1301
#define IDC_AUTO_LIST 1302
#define IDC_AUTO_LOCKED 1303
#define IDC_AUTO_MODE_LABEL 1304
#define IDC_AUTO_MODE 1305
#define IDC_AUTO_FULL_SCREEN 1306
#define IDC_AUTO_ADD 1307
#define IDC_AUTO_BROWSE 1308
#define IDC_AUTO_REMOVE 1309
#define IDC_ADD_LIST_LABEL 1320
#define IDC_ADD_LIST 1321

/* Mode icons: IDI_MODE_NORMAL + mode. */
#define IDI_MODE_NORMAL 190
#define IDI_MODE_MOVIE 191
#define IDI_MODE_PICTURE 192
#define IDI_MODE_MUSIC 193

/* Texts: IDS_MODE_NORMAL + mode is the mode's name. */
#define IDS_APP_TITLE 128
#define IDS_MODE_NORMAL 129
#define IDS_MODE_MOVIE 130
#define IDS_MODE_PICTURE 131
#define IDS_MODE_MUSIC 132
#define IDS_NOTICE_DISPLAY_DRIVER 134
#define IDS_NOTICE_AUDIO_DRIVER 135
#define IDS_POPUP_EXIT 136
#define IDS_POPUP_START 137
#define IDS_SHORTCUT_NAME 138
#define IDS_SHORTCUT_NAME_UNUSED 139
/* The keyboard shortcuts (block 10); 145 is their page's tab title, 149-150 the settings
   window's buttons. */
#define IDS_HOTKEYS_CAPTION 145
#define IDS_HOTKEYS_PANEL 146
#define IDS_HOTKEYS_IN_USE 147
#define IDS_HOTKEYS_BY_POLICY 148
#define IDS_HOTKEYS_OK 149
#define IDS_HOTKEYS_CANCEL 150
#define IDS_HOTKEYS_NOTICE 151
#define IDS_HOTKEYS_SAME_AS_POLICY 152
#define IDS_HOTKEYS_SAME_AS 153
/* The automatic mode's menu item. */
#define IDS_AUTOSWITCH_MENU 154
/* The settings window: its menu item and its caption. */
#define IDS_SETTINGS_MENU 155
#define IDS_SETTINGS_CAPTION 156
/* The automatic modes' page (block 11). */
#define IDS_AUTO_LIST_LABEL 160
#define IDS_AUTO_MODE_LABEL 161
#define IDS_AUTO_FULL_SCREEN 162
#define IDS_AUTO_ADD 163
#define IDS_AUTO_BROWSE 164
#define IDS_AUTO_REMOVE 165
#define IDS_AUTO_COLUMN_PROGRAM 166
#define IDS_AUTO_COLUMN_MODE 167
#define IDS_AUTO_COLUMN_FULL_SCREEN 168
#define IDS_AUTO_YES 169
#define IDS_AUTO_NO 170
#define IDS_AUTO_COLUMN_SET_BY 171
#define IDS_AUTO_ADMINISTRATOR 172
#define IDS_AUTO_LOCKED 173
#define IDS_ADD_CAPTION 174
#define IDS_ADD_LIST_LABEL 175
#define IDS_AUTO_BROWSE_FILTER 176
#define IDS_AUTO_TITLE 177
#define IDS_AUTO_NOT_SAVED 178
#define IDS_AUTO_SWITCH 179

/* Context menu commands: ID_MODE_NORMAL + mode selects that mode. */
#define ID_MODE_NORMAL 32772
#define ID_MODE_MOVIE 32773
#define ID_MODE_PICTURE 32774
#define ID_MODE_MUSIC 32775
#define ID_TRAY_HIDE 32838
#define ID_TRAY_SETTINGS 32839
#define ID_TRAY_AUTOSWITCH 32840

/* Framework commands used in menu 128. */
#define ID_APP_ABOUT_CMD 57664
#define ID_APP_EXIT_CMD 57665
