/*
 * Turns a network failure code into a short bracketed phrase by scanning a fixed table from the
 * top, with one shared fallback for codes that have no row. Success has no row either, so 0 gives
 * "(UnKnown)", as does 87.
 */
#include "net/internet_error_text.h"

namespace {

struct ErrorText {
    uint32_t code;
    const char* text;
};

// The scan stops at the first match, so rows may stand in any order, but a second row for the same
// code would never be reached. 12152 is also the code for a reply beyond 1 MiB, which therefore
// reads "(Invalid HTTP Server Response)".
constexpr ErrorText kErrorTexts[] = {
    {12001, "(Out of handles)"},
    {12002, "(Timeout)"},
    {12004, "(Internal Error)"},
    {12005, "(Invalid URL)"},
    {12006, "(Unrecognized Scheme : Please check the URL name in 'Fennaway.ini'.)"},
    {12007, "(Service Name Not Resolved)"},
    {12008, "(Protocol Not Found)"},
    {12013, "(Incorrect User Name)"},
    {12014, "(Incorrect Password)"},
    {12015, "(Login Failure)"},
    {12016, "(Invalid Operation)"},
    {12017, "(Operation Canceled)"},
    {12020, "(Not Proxy Request)"},
    {12023, "(No Direct Access)"},
    {12026, "(Request Pending)"},
    {12027, "(Incorrect Format)"},
    {12028, "(Item not found)"},
    {12029, "(Cannot connect)"},
    {12030, "(Connection Aborted)"},
    {12031, "(Connection Reset)"},
    {12033, "(Invalid Proxy Request)"},
    {12034, "(Need UI)"},
    {12037, "(Sec Cert Date Invalid)"},
    {12038, "(Sec Cert CN Invalid)"},
    {12044, "(Client Auth Cert Needed)"},
    {12045, "(Invalid CA Cert)"},
    {12046, "(Client Auth Not Setup)"},
    {12150, "(HTTP Header Not Found)"},
    {12152, "(Invalid HTTP Server Response)"},
    {12153, "(Invalid HTTP Header)"},
    {12154, "(Invalid Query Request)"},
    {12156, "(Redirect Failed)"},
    {12159, "(TCP/IP not installed)"},
};

constexpr const char kUnknown[] = "(UnKnown)";

}  // namespace

std::string InternetErrorText(uint32_t code) {
    for (const ErrorText& row : kErrorTexts) {
        if (row.code == code) return row.text;
    }
    return kUnknown;
}
