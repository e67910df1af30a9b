#pragma once
// Step 3 with a PUBLIC_KEY set: the package counts only with minisign's
// prehashed signature by that key, fetched right after the package and
// checked before anything is unpacked.

#include <string>

#include "steps/step_host.h"

constexpr const char TEXT_SIGNATURE_NOT_VERIFIED[] = "업데이트 파일의 서명을 확인하지 못하였습니다.";

// Downloads url into destination, hashing it as it is written, then its
// signature from url + ".minisig" with the same request rules. True when the
// signature holds (its trusted comment is logged). Otherwise shows
// TEXT_SIGNATURE_NOT_VERIFIED, logs which check failed with the key ids,
// removes destination and returns false. A publicKey that is not a minisign
// public key fails before anything is requested.
bool DownloadSignedPackage(IStepHost& host, const std::string& publicKey, const std::string& url,
                           const std::string& destination);
