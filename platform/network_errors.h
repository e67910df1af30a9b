#pragma once
// The network error codes, one row each: the code as WinINet numbers it,
// its name, the text the update shows for it (null: none, "(UnKnown)" is
// shown), and whether a flaky link gives it and may take it back, so that
// a request that failed with it is worth another try.

#include <cstdint>

#define VELMORA_NETWORK_ERRORS(X)                                                                          \
    X(ERROR_INTERNET_OUT_OF_HANDLES, 12001, "(Out of handles)", false)                                    \
    X(ERROR_INTERNET_TIMEOUT, 12002, "(Timeout)", true) /* no reply in time, or a stalled body */         \
    X(ERROR_INTERNET_INTERNAL_ERROR, 12004, "(Internal Error)", false)                                    \
    X(ERROR_INTERNET_INVALID_URL, 12005, "(Invalid URL)", false)                                          \
    X(ERROR_INTERNET_UNRECOGNIZED_SCHEME, 12006,                                                          \
      "(Unrecognized Scheme : Please check the URL name in 'Fennaway.ini'.)", false)                      \
    X(ERROR_INTERNET_NAME_NOT_RESOLVED, 12007, "(Service Name Not Resolved)", false)                      \
    X(ERROR_INTERNET_PROTOCOL_NOT_FOUND, 12008, "(Protocol Not Found)", false)                            \
    X(ERROR_INTERNET_INCORRECT_USER_NAME, 12013, "(Incorrect User Name)", false)                          \
    X(ERROR_INTERNET_INCORRECT_PASSWORD, 12014, "(Incorrect Password)", false)                            \
    X(ERROR_INTERNET_LOGIN_FAILURE, 12015, "(Login Failure)", false)                                      \
    X(ERROR_INTERNET_INVALID_OPERATION, 12016, "(Invalid Operation)", false)                              \
    X(ERROR_INTERNET_OPERATION_CANCELLED, 12017, "(Operation Canceled)", false)                           \
    X(ERROR_INTERNET_INCORRECT_HANDLE_STATE, 12019, nullptr, false)                                       \
    X(ERROR_INTERNET_NOT_PROXY_REQUEST, 12020, "(Not Proxy Request)", false)                              \
    X(ERROR_INTERNET_NO_DIRECT_ACCESS, 12023, "(No Direct Access)", false)                                \
    X(ERROR_INTERNET_REQUEST_PENDING, 12026, "(Request Pending)", false)                                  \
    X(ERROR_INTERNET_INCORRECT_FORMAT, 12027, "(Incorrect Format)", false)                                \
    X(ERROR_INTERNET_ITEM_NOT_FOUND, 12028, "(Item not found)", false)                                    \
    X(ERROR_INTERNET_CANNOT_CONNECT, 12029, "(Cannot connect)", true) /* refused or unreachable */        \
    X(ERROR_INTERNET_CONNECTION_ABORTED, 12030, "(Connection Aborted)", true) /* closed early, cut */     \
    X(ERROR_INTERNET_CONNECTION_RESET, 12031, "(Connection Reset)", true)                                 \
    X(ERROR_INTERNET_INVALID_PROXY_REQUEST, 12033, "(Invalid Proxy Request)", false)                      \
    X(ERROR_INTERNET_NEED_UI, 12034, "(Need UI)", false)                                                  \
    X(ERROR_INTERNET_SEC_CERT_DATE_INVALID, 12037, "(Sec Cert Date Invalid)", false)                      \
    X(ERROR_INTERNET_SEC_CERT_CN_INVALID, 12038, "(Sec Cert CN Invalid)", false)                          \
    X(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED, 12044, "(Client Auth Cert Needed)", false)                  \
    X(ERROR_INTERNET_INVALID_CA, 12045, "(Invalid CA Cert)", false)                                       \
    X(ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP, 12046, "(Client Auth Not Setup)", false)                      \
    X(ERROR_HTTP_HEADER_NOT_FOUND, 12150, "(HTTP Header Not Found)", false)                               \
    X(ERROR_HTTP_INVALID_SERVER_RESPONSE, 12152, "(Invalid HTTP Server Response)", true) /* no reply */   \
    X(ERROR_HTTP_INVALID_HEADER, 12153, "(Invalid HTTP Header)", false)                                   \
    X(ERROR_HTTP_INVALID_QUERY_REQUEST, 12154, "(Invalid Query Request)", false)                          \
    X(ERROR_HTTP_REDIRECT_FAILED, 12156, "(Redirect Failed)", false)                                      \
    X(ERROR_INTERNET_TCPIP_NOT_INSTALLED, 12159, "(TCP/IP not installed)", false)

namespace platform {

// Defined before WinINet's headers wherever both are seen: WinINet's macros
// of the same names and values then stand for these.
enum NetworkError : uint32_t {
#define VELMORA_NETWORK_ERROR_CODE(name, code, text, passes) name = code,
    VELMORA_NETWORK_ERRORS(VELMORA_NETWORK_ERROR_CODE)
#undef VELMORA_NETWORK_ERROR_CODE
};

// "ERROR_INTERNET_TIMEOUT" for 12002; "?" for a code without a row.
const char* NetworkErrorName(uint32_t code);

// The row's text; null for a code without a row or without a text.
const char* NetworkErrorText(uint32_t code);

// Whether the row says that the failure may pass; false without a row.
bool NetworkErrorCanPass(uint32_t code);

}  // namespace platform
