/* The texts of the two dialogs, as literals: the resource compiler reads
   this file for VelmoraUpdater.rc and cannot call a look-up, so the rows of
   window_texts.h take these same macros. UTF-8 here; CP949 once compiled
   as C++, and the script's code page makes windres read it as UTF-8. */
#ifndef VELMORA_RES_DIALOG_TEXTS_H
#define VELMORA_RES_DIALOG_TEXTS_H

/* Dialog 102 */
#define DIALOG_TEXT_UPDATE_CAPTION "Kestrune"
#define DIALOG_TEXT_STATUS_INITIAL "Static"
#define DIALOG_TEXT_HEADING "설치된 프로그램을 최신 버전으로 업데이트 중입니다.\n잠시만 기다려 주십시오."

/* Dialog 100 */
#define DIALOG_TEXT_ABOUT_CAPTION "VelmoraUpdater 정보"
#define DIALOG_TEXT_ABOUT_NAME "VelmoraUpdater, 버전 1.0"
#define DIALOG_TEXT_ABOUT_DETAIL "파일 버전 1.0.0.1"
#define DIALOG_TEXT_ABOUT_OK "확인"

/* String 101; "&" marks the access key. */
#define DIALOG_TEXT_ABOUT_MENU "VelmoraUpdater 정보(&A)..."

#endif
