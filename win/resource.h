// Resource and control ids of the Win32 window. The first ones are the templates of the window
// and its sheet dialog, its menu and icon; the rest are the commands and controls added to them.
#pragma once

#define IDD_KAVROSYNTAXCHECKERGUI_DIALOG 102
#define IDD_CHOOSE_SHEET 103
#define IDR_MAINFRAME 128
#define IDR_MENU1 129
#define IDR_ACCELERATORS 130

#define IDC_REPORT_EDIT 1000
#define IDC_WORKING_LABEL 1001
#define IDC_SUMMARY_LABEL 1002
#define IDC_HINTS_LABEL 1003
#define IDC_HINTS_CONVERT 1004
#define IDC_TABS 1005
#define IDC_PROGRESS 1006
#define IDC_CANCEL_BUTTON 1007
#define IDC_FINDINGS_LIST 1008
#define IDC_SEVERITY_FILTER 1009
#define IDC_KIND_FILTER 1010
#define IDC_FINDINGS_COUNT 1011
#define IDC_RECORD_VIEW 1012
#define IDC_SEVERITY_CAPTION 1013
#define IDC_KIND_CAPTION 1014
#define IDC_RECORD_FIELDS 1015
#define IDC_NEXT_STEP_LABEL 1016
// One row a side file: its name, "Open" and "Show folder".
#define IDC_SIDE_FILE_NAME 1020
#define IDC_SIDE_FILE_OPEN 1030
#define IDC_SIDE_FILE_FOLDER 1040
// The sheet dialog's question and list.
#define IDC_SHEET_LABEL 1050
#define IDC_SHEET_LIST 1051
// The record editor's window: its texts, the fields, the selected field's value and messages,
// and one button a fix, in the order of shell::allFieldFixes.
#define IDC_EDITOR_HEADING 1060
#define IDC_EDITOR_POSITION 1061
#define IDC_EDITOR_VERDICT 1062
#define IDC_EDITOR_RECORD_MARKS 1063
#define IDC_EDITOR_FIELDS 1064
#define IDC_EDITOR_FIELD_LABEL 1065
#define IDC_EDITOR_VALUE 1066
#define IDC_EDITOR_MESSAGES 1067
#define IDC_EDITOR_FIX_FIRST 1070

#define ID_FILE_LOADFILE 32771
#define ID_FILE_EXIT 32772
#define ID_FILE_SAVEREPORTAS 32773
#define ID_FILE_CONVERTFORIMPORT 32774
#define ID_FILE_EXPORTFINDINGS 32775
#define ID_FINDINGS_COPY 32776
#define ID_FINDINGS_COPY_RECORD 32777
#define ID_FINDINGS_SHOW_RECORD 32778
#define ID_FILE_RECENT_NONE 32779
// The recent files, newest first.
#define ID_FILE_RECENT_FIRST 32780
#define ID_FILE_SAVECORRECTED 32800
#define ID_FILE_EXPORTREJECTS 32801
// The record editor's commands, its buttons' ids as well.
#define ID_EDITOR_PREVIOUS 32802
#define ID_EDITOR_NEXT 32803
#define ID_EDITOR_UNDO 32804
#define ID_EDITOR_REDO 32805
#define ID_EDITOR_CLOSE 32806
// The Help menu.
#define ID_HELP_USERGUIDE 32810
#define ID_HELP_ABOUT 32811
