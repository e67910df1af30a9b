/* The numbers of the Windows resources in VelmoraUpdater.rc. Plain #defines:
   the resource compiler reads this file too, and it knows no C++. Included
   by resource.h for the C++ side. */
#ifndef VELMORA_RES_RESOURCE_IDS_H
#define VELMORA_RES_RESOURCE_IDS_H

#define IDD_ABOUTBOX 100       /* dialog: the About box */
#define IDS_ABOUTBOX 101       /* string: the About item of the window menu */
#define IDD_UPDATE_DIALOG 102  /* dialog: the update window */
#define IDR_MAINFRAME 128      /* group icon: the window's and the About box's icon */
#define IDB_LOGO 130           /* bitmap: the picture of the update window */

/* Controls of the update window; the status line and the picture are -1. */
#define IDC_PROGRESS 1001
#define IDC_HEADING 1002

#endif
