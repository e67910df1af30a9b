#pragma once
// Every text the update window and the About box show, and the log repeats
// (CP949 in memory): one row an id. The dialogs' own texts come from
// dialog_texts.h, which the Windows resource script reads too.

#include "res/dialog_texts.h"
#include "res/text_table.h"

// X(id, text): what the window says, step by step, then the dialogs.
#define VELMORA_WINDOW_TEXTS(X)                                                              \
    X(PleaseWait, "잠시만 기다려 주십시오.")                                                 \
    X(InvalidArguments, "잘못된 인수 입니다. 확인 해 주십시오.")                             \
    X(ErrorPrefix, "에러 - ")                                                                \
    X(Preparing, "업데이트 모듈을 준비 중 입니다.")                                          \
    X(NetworkError, "네트워크 오류입니다. 네트워크 상태를 확인해 주세요. ")                  \
    X(Downloading, "최신 버전을 다운로드 중 입니다.")                                        \
    X(RetryWaiting, "재시도 대기 중")                                                        \
    X(Ellipsis, "…")                                                                         \
    X(SignatureNotVerified, "업데이트 파일의 서명을 확인하지 못하였습니다.")                 \
    X(NotDownloaded, "신규버전을 다운로드 하지 못하였습니다. 네트워크를 확인 해 주십시오.") \
    X(Unpacking, "설치 준비 중 입니다.")                                                     \
    X(Installing, "최신 버전으로 업데이트 중 입니다.")                                       \
    X(Finishing, "설치를 마무리 중 입니다.")                                                 \
    X(Done, "업데이트를 성공적으로 완료 하였습니다.")                                        \
    X(Failed, "업데이트 중 에러가 발생하였습니다.")                                          \
    X(UpdateCaption, DIALOG_TEXT_UPDATE_CAPTION)                                             \
    X(StatusInitial, DIALOG_TEXT_STATUS_INITIAL)                                             \
    X(Heading, DIALOG_TEXT_HEADING)                                                          \
    X(AboutCaption, DIALOG_TEXT_ABOUT_CAPTION)                                               \
    X(AboutName, DIALOG_TEXT_ABOUT_NAME)                                                     \
    X(AboutDetail, DIALOG_TEXT_ABOUT_DETAIL)                                                 \
    X(AboutOk, DIALOG_TEXT_ABOUT_OK)                                                         \
    X(AboutMenu, DIALOG_TEXT_ABOUT_MENU)                                                     \
    X(MenuClose, "닫기(&C)")  /* GTK's window menu: the system's close command */

namespace res {

enum class Text { VELMORA_WINDOW_TEXTS(VELMORA_ID_OF_ROW) };

// The text of id; "" for a number that is no id, so a stray cast shows
// nothing rather than reading past the table.
const char* WindowText(Text id);

}  // namespace res
