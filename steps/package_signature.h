#pragma once
// Step 3 with a PUBLIC_KEY set: the package counts only with minisign's
// prehashed signature by that key, fetched right after the package and
// checked before anything is unpacked. A refusal shows
// TEXT_SIGNATURE_NOT_VERIFIED and logs one more line: which check failed,
// with the key ids.

#include <string>

#include "sign/minisign_format.h"
#include "sign/package_hash.h"
#include "steps/step_host.h"

constexpr const char TEXT_SIGNATURE_NOT_VERIFIED[] = "업데이트 파일의 서명을 확인하지 못하였습니다.";

// The job's PUBLIC_KEY as a key; false, refused, when it is not a minisign
// public key.
bool ParseUpdateKey(IStepHost& host, MinisignPublicKey& key);

// Fetches signatureUrl as the package was fetched (OpenPackageUrl), tried
// again as the package is after a failure that can pass, and checks it
// against key and the hash of the package as it was kept. True when it
// holds (its trusted comment is logged); false, refused, when it does not, or
// quietly when the user asked to stop meanwhile.
bool SignatureHolds(IStepHost& host, const MinisignPublicKey& key, const std::string& signatureUrl,
                    PackageHash& hash);
