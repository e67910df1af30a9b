#pragma once

// Shown when there is nothing to install, or the unpacked folder cannot be read.
constexpr const char TEXT_NOT_DOWNLOADED[] =
    "신규버전을 다운로드 하지 못하였습니다. 네트워크를 확인 해 주십시오.";
