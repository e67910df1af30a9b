/*
 * Supplies the Korean status-line texts for the step table, the dialog and the sequencer.
 */
#pragma once
// What the update window says, step by step (CP949 in memory).

constexpr const char TEXT_PLEASE_WAIT[] = "잠시만 기다려 주십시오.";
constexpr const char TEXT_INVALID_ARGUMENTS[] = "잘못된 인수 입니다. 확인 해 주십시오.";
// Ends in a space because showError joins the message straight on.
constexpr const char TEXT_ERROR_PREFIX[] = "에러 - ";
constexpr const char TEXT_PREPARING[] = "업데이트 모듈을 준비 중 입니다.";
constexpr const char TEXT_DOWNLOADING[] = "최신 버전을 다운로드 중 입니다.";
constexpr const char TEXT_UNPACKING[] = "설치 준비 중 입니다.";
constexpr const char TEXT_INSTALLING[] = "최신 버전으로 업데이트 중 입니다.";
constexpr const char TEXT_FINISHING[] = "설치를 마무리 중 입니다.";
// Shown before the last step's work begins.
constexpr const char TEXT_DONE[] = "업데이트를 성공적으로 완료 하였습니다.";
constexpr const char TEXT_FAILED[] = "업데이트 중 에러가 발생하였습니다.";
